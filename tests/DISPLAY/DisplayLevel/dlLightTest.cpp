// The light components of items and light entities: records and properties from the scene's light
// nodes, property changes reaching the nodes, the saved values coming back by name, the light
// entity's own node, and the sun's direction and block.
#include "DISPLAY/DisplayLevel/dlCoLight.h"
#include "DISPLAY/DisplayLevel/dlCoSunLight.h"
#include "GRAPHIC/GraphicElement/geBase.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wbBasicProperty.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Owns what the tests build, so the helpers can hand out raw pointers that stay valid until
// TearDown: the vectors may grow, but the objects behind their unique_ptrs do not move.
class dlLightTest : public weWorldFixture
{
protected:
    void TearDown() override
    {
        // The order is spelled out because implicit member destruction runs in reverse of
        // declaration and would take the scenes first and the components last, while components
        // still refer to both.
        components.clear();
        entities.clear();
        scenes.clear();
        weWorldFixture::TearDown();
    }

    weEntity* MakeEntity(uint16_t type)
    {
        auto entity = std::make_unique<weEntity>();
        entity->SetType(type);
        entity->SetGroup(2);
        // The UID comes from the number of entities made so far ("light0", then "light1"), so it
        // is unique within a test as long as nothing is removed from the list.
        EXPECT_TRUE(entity->AssignUID(("light" + std::to_string(entities.size())).c_str()));
        entities.push_back(std::move(entity));
        return entities.back().get();
    }
    // A scene node holding lamps of the given names.
    sgINode* Lamps(std::initializer_list<const char*> names)
    {
        auto root = std::make_unique<sgNode>();
        for (const char* name : names)
        {
            // Lamps are parented in the order of the names, and the tests rely on child index i
            // being name i.
            auto* light = new sgLight;
            light->SetName(kxString(name));
            light->SetParent(root.get());
        }
        scenes.push_back(std::move(root));
        return scenes.back().get();
    }
    // An item whose component bound the lamps of a scene.
    dlCoLight* Item(sgINode* scene, weEntity** out = nullptr)
    {
        // Setup runs before BuildLights, which creates the records from the scene's lamps. A null
        // scene is allowed and gives an item with no records.
        weEntity* entity = MakeEntity(sbENTITY_ITEM);
        auto light = std::make_unique<dlCoLight>();
        EXPECT_TRUE(light->Setup(nullptr, entity, entity->GetPropertySet()));
        light->BuildLights(entity, scene, nullptr);
        // The entity gets the raw pointer, while the owning one goes into the fixture's list
        // below.
        entity->AddComponent(light.get());
        if (out)
            *out = entity;
        components.push_back(std::move(light));
        return static_cast<dlCoLight*>(components.back().get());
    }
    // The cast is unchecked: it holds for scenes made by Lamps, whose direct children are all
    // sgLight.
    static sgLight* LightOf(sgINode* scene, int32_t i) { return static_cast<sgLight*>(scene->GetChild(i)); }

    std::vector<std::unique_ptr<weComponent>> components; // before the entities and scenes they name
    std::vector<std::unique_ptr<weEntity>> entities;
    std::vector<std::unique_ptr<sgNode>> scenes;
};

// Collects the names in the set's own iteration order, keeping just the LIGHT group, so properties
// that other groups put on the entity do not disturb the counts.
std::vector<std::string> LightKeys(wpPropertySet& props)
{
    std::vector<std::string> keys;
    for (wpPropertySetIterator it = props.Begin(); !it.IsEnd(); it.Next())
        if (std::string(it.GetProperty()->GetGroup()) == "LIGHT")
            keys.push_back(it.GetProperty()->GetName());
    return keys;
}

// Sets a property the way an edit would, so the component's reaction to the change is what gets
// tested. T must be the property's exact value type, since the cast is unchecked: mgColor for
// colours, float for multipliers, bool for activation.
template <class T>
void Propose(wpPropertySet& props, const char* name, const T& value)
{
    auto* property = static_cast<wbBasicProperty<T>*>(props.GetProperty("LIGHT", name));
    // A fatal assertion leaves this helper only; the calling test carries on after it.
    ASSERT_NE(property, nullptr) << name;
    property->SetValue(value);
}

// The version is the data version handed to Serialize, not the version byte inside a component's
// own block. Passing 7 instead of 18, for example, leaves out the sun block.
std::vector<uint8_t> Write(weComponent& component, uint32_t version = 18)
{
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    EXPECT_TRUE(component.Serialize(stream, version));
    // The bytes are copied out, because the stream and its buffer end with this function.
    return {stream.GetBuffer(), stream.GetBuffer() + stream.GetSize()};
}

// Returns what Serialize returns instead of asserting it, so a test can also expect a damaged
// block to be refused.
bool Read(weComponent& component, const std::vector<uint8_t>& bytes, uint32_t version = 18)
{
    kxStreamBin stream;
    stream.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    stream.SetDirection(kxSTREAM_READ);
    return component.Serialize(stream, version);
}

// Length of the component header block the writers put first.
size_t HeaderSize()
{
    // A plain weComponent writes nothing but the header, so its size is measured here and follows
    // any change to the header's layout.
    weComponent header;
    return Write(header).size();
}
} // namespace

TEST_F(dlLightTest, ThreeLampsGiveThreeRecordsWhosePropertiesReachTheirNodesAtOnce)
{
    sgINode* scene = Lamps({"Lamp_A", "Lamp_B", "Lamp_C"});
    // Set on the node before the component binds it, so the 2.5 found in the record below can only
    // have been read from the scene.
    LightOf(scene, 1)->GetLight()->SetMultiplier(2.5f);
    weEntity* entity = nullptr;
    dlCoLight* light = Item(scene, &entity);
    ASSERT_EQ(light->GetLightCount(), 3u);
    EXPECT_EQ(light->GetNode(), scene);
    EXPECT_EQ(std::string(light->GetLight(1)->name.GetText()), "Lamp_B");
    EXPECT_EQ(light->GetLight(1)->multiplier, 2.5f);
    // The bound node carries its entity's address as user data, which leads from a lamp back to
    // its item.
    EXPECT_EQ(LightOf(scene, 2)->GetUserData(), reinterpret_cast<uintptr_t>(entity));

    wpPropertySet& props = *entity->GetPropertySet();
    std::vector<std::string> keys = LightKeys(props);
    // One LightType plus Name, Diffuse, Ambient, Multiplier and Active for each of three lamps: 1
    // + 3 * 5 = 16.
    EXPECT_EQ(keys.size(), 16u) << "LightType and five per light";
    for (const char* key : {"LightType", "Light00_Name", "Light01_Diffuse", "Light02_Active", "Light02_Multiplier"})
        EXPECT_NE(props.GetProperty("LIGHT", key), nullptr) << key;
    EXPECT_EQ(props.GetProperty("LIGHT", "Light03_Name"), nullptr);

    // Colour bytes reach the node as fractions of 255: 255 becomes 1.0, 0 stays 0.0 and 51 becomes
    // 51 / 255 = 0.2.
    Propose(props, "Light01_Diffuse", mgColor(255, 0, 51, 255));
    EXPECT_FLOAT_EQ(LightOf(scene, 1)->GetDiffuse().r, 1.0f);
    EXPECT_FLOAT_EQ(LightOf(scene, 1)->GetDiffuse().g, 0.0f);
    EXPECT_FLOAT_EQ(LightOf(scene, 1)->GetDiffuse().b, 0.2f);
    EXPECT_FLOAT_EQ(LightOf(scene, 0)->GetDiffuse().g, LightOf(scene, 2)->GetDiffuse().g) << "the others keep theirs";
    EXPECT_EQ(light->GetLight(1)->diffuse, mgColor(255, 0, 51, 255));
    Propose(props, "Light02_Ambient", mgColor(0, 255, 0, 255));
    EXPECT_FLOAT_EQ(LightOf(scene, 2)->GetAmbient().g, 1.0f);
    Propose(props, "Light00_Multiplier", 4.0f);
    EXPECT_EQ(LightOf(scene, 0)->GetLight()->GetMultiplier(), 4.0f);
    Propose(props, "Light00_Active", false);
    EXPECT_FALSE(LightOf(scene, 0)->IsActive());
    EXPECT_FALSE(light->GetLight(0)->active);
    // The lookup ignores case, and an unknown name gives null.
    EXPECT_EQ(light->FindLight("lamp_c"), LightOf(scene, 2));
    EXPECT_EQ(light->FindLight("Lamp_D"), nullptr);

    // The entity and its property set outlive this call, so the emptiness checked next comes from
    // Release taking its properties out.
    light->Release();
    EXPECT_TRUE(LightKeys(props).empty()) << "the properties go with the records";
}

TEST_F(dlLightTest, AnItemWithoutLightsHasOnlyItsLightType)
{
    weEntity* entity = nullptr;
    dlCoLight* light = Item(nullptr, &entity);
    EXPECT_EQ(light->GetLightCount(), 0u);
    EXPECT_EQ(light->GetLightType(), 1u);
    EXPECT_FALSE(light->IsSun());
    // Even with no records the type property is present, so an item without lamps still shows one
    // LIGHT entry.
    EXPECT_EQ(LightKeys(*entity->GetPropertySet()), std::vector<std::string>{"LightType"});
}

TEST_F(dlLightTest, SavedValuesComeBackByNameAndUnknownNamesAreSkipped)
{
    dlCoLight* saved = Item(Lamps({"First", "Second"}));
    saved->GetLight(0)->SetDiffuse(mgColor(1, 2, 3, 4));
    saved->GetLight(1)->SetAmbient(mgColor(10, 20, 30, 255));
    saved->GetLight(1)->SetMultiplier(3.0f);
    saved->GetLight(1)->SetActive(false);
    const std::vector<uint8_t> bytes = Write(*saved);

    // One lamp whose name differs from the saved "Second" in case only. The saved "First" finds no
    // lamp here and must be read past without shifting the values that follow it.
    sgINode* scene = Lamps({"SECOND"});
    dlCoLight* loaded = Item(scene);
    ASSERT_TRUE(Read(*loaded, bytes));
    ASSERT_EQ(loaded->GetLightCount(), 1u) << "the scene decides the records";
    EXPECT_EQ(loaded->GetLight(0)->ambient, mgColor(10, 20, 30, 255));
    EXPECT_EQ(LightOf(scene, 0)->GetLight()->GetMultiplier(), 3.0f);
    EXPECT_FALSE(LightOf(scene, 0)->IsActive());
    EXPECT_FLOAT_EQ(LightOf(scene, 0)->GetAmbient().b, 30.0f / 255.0f);

    // Version 1 has no activation: the light is on.
    const size_t at = HeaderSize() + 4;
    // The offset skips the component header and the four bytes of the begin tag to land on the
    // block's version byte. The edits further down depend on it, so it is checked before use.
    ASSERT_EQ(bytes[at], dlCoLight::VERSION);
    // The hand-made block needs a genuine component header in front, so that part is taken from
    // the saved bytes.
    std::vector<uint8_t> v1(bytes.begin(), bytes.begin() + HeaderSize());
    {
        kxStreamBin block;
        block.SetDirection(kxSTREAM_WRITE);
        uint8_t version = 1;
        uint32_t count = 1, colour = 0xFF000000u;
        float multiplier = 1.0f;
        kxString name("second");
        // The version 1 layout: begin tag, version, count, then per light the name, two colours
        // and the multiplier, then the end tag. No activation byte follows the multiplier.
        ASSERT_TRUE(wbSerializeTag(block, wbTAG_BEGIN) && block.Move(version) && block.Move(count) &&
                    block.MoveText(name, 64, "name") && block.Move(colour) && block.Move(colour) &&
                    block.Move(multiplier) && wbSerializeTag(block, wbTAG_END));
        v1.insert(v1.end(), block.GetBuffer(), block.GetBuffer() + block.GetSize());
    }
    ASSERT_TRUE(Read(*loaded, v1));
    // The read before this one switched the lamp off, so finding it on shows that a version 1
    // block sets the activation rather than leaving it alone.
    EXPECT_TRUE(LightOf(scene, 0)->IsActive());
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());

    // A newer version is reported and read on; counts beyond the bytes stop the read.
    std::vector<uint8_t> newer = bytes;
    newer[at] = 3;
    EXPECT_TRUE(Read(*loaded, newer));
    EXPECT_EQ(capture.Texts(kxERR_FAILED), std::vector<std::string>{"Incompatible file version. Unable to load file"});
    std::vector<uint8_t> huge = bytes;
    // These are three of the four bytes of the light count, which follows the version byte. The
    // count then far exceeds what the buffer could hold, and Serialize must return false.
    huge[at + 1] = huge[at + 2] = huge[at + 3] = 0xFF;
    EXPECT_FALSE(Read(*loaded, huge));
}

TEST_F(dlLightTest, ALightEntityMakesItsDirectionalLightAndReleasesIt)
{
    weEntity* entity = MakeEntity(sbENTITY_LIGHT);
    auto light = std::make_unique<dlCoLight>();
    // For a light entity Setup alone creates the node and its lamp; there is no BuildLights call
    // as there is for an item.
    ASSERT_TRUE(light->Setup(nullptr, entity, entity->GetPropertySet()));
    sgINode* node = light->GetNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetClassId(), sgCLASS_ACTOR);
    EXPECT_EQ(static_cast<sgGraphic*>(node)->GetBoundingSphere().radius, 300.0f);
    EXPECT_EQ(static_cast<sgGraphic*>(node)->GetBoundingBox().max.z, 150.0f);
    ASSERT_EQ(light->GetLightCount(), 1u);
    sgLight* sun = light->GetLight(0)->light;
    EXPECT_EQ(std::string(sun->GetName().GetText()), "VN2_LIGHT");
    EXPECT_EQ(sun->GetLightType(), lgtLightMdl::DIRECTIONAL);
    EXPECT_EQ(sun->GetLocalPosition().z, -100000.0f);
    EXPECT_TRUE(sun->GetLight()->GetCastShadow());

    // A shape hung under the entity's node outlives it.
    geBase shape;
    // The shape lives on the stack, so Release has to detach it from the node: deleting it as a
    // child would destroy an object that was never allocated with new.
    shape.SetParent(node);
    light->Release();
    EXPECT_EQ(light->GetNode(), nullptr);
    EXPECT_EQ(shape.GetParent(), nullptr);
}

TEST_F(dlLightTest, LongitudeAndLatitudeTurnTheSunEntity)
{
    // Angles are in degrees, and the expected vectors follow (cos lon * sin lat, sin lon * sin
    // lat, -cos lat). Latitude is thus measured from straight down: 0 gives (0, 0, -1) whatever
    // the longitude, and 180, 30 gives (-0.5, 0, -0.866).
    const struct
    {
        float longitude, latitude;
        mmPnt3<float> direction;
    } cases[] = {{90, 45, {0, 0.7071068f, -0.7071068f}}, {0, 0, {0, 0, -1}}, {0, 90, {1, 0, 0}}, {180, 30, {-0.5f, 0, -0.8660254f}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.longitude << ", " << c.latitude);
        const mmPnt3<float> d = dlCoSunLight::s_SunDirection(c.longitude, c.latitude);
        EXPECT_NEAR(d.x, c.direction.x, 1e-5f);
        EXPECT_NEAR(d.y, c.direction.y, 1e-5f);
        EXPECT_NEAR(d.z, c.direction.z, 1e-5f);
    }

    weEntity* entity = MakeEntity(sbENTITY_LIGHT);
    // The position component is where the turn is read back from: the sun's properties change, and
    // the entity's pose must follow.
    auto position = std::make_unique<sbCoSimplePosition>();
    position->Init(entity, entity->GetPropertySet(), weCOMP_SB_SIMPLE_POSITION);
    entity->AddComponent(position.get());
    auto sun = std::make_unique<dlCoSunLight>();
    ASSERT_TRUE(sun->Setup(nullptr, entity, entity->GetPropertySet()));
    sun->Link(entity->GetUID());
    position->AttachNode(sun->GetNode());
    // Longitude is proposed while latitude still has its earlier value, so the pose is checked
    // only after both. Together they make the first case of the table, 90 and 45.
    Propose(*entity->GetPropertySet(), "Longitude", 90.0f);
    Propose(*entity->GetPropertySet(), "Latitude", 45.0f);
    EXPECT_EQ(sun->longitude, 90.0f);
    EXPECT_EQ(sun->latitude, 45.0f);
    sbSPosition pose;
    position->GetPosition(pose);
    const mmPnt3<float> expected = geVectorToAngles(mmPnt3<float>(0, 0.7071068f, -0.7071068f));
    EXPECT_NEAR(pose.rotation.x, expected.x, 1e-4f);
    EXPECT_NEAR(pose.rotation.y, expected.y, 1e-4f);
    EXPECT_EQ(pose.rotation.z, 0.0f);
    // The node belongs to the sun, so the position component lets go of it before both are handed
    // over to be destroyed in TearDown.
    position->AttachNode(nullptr);
    entity->RemoveComponent(position.get());
    components.push_back(std::move(sun));
    components.push_back(std::move(position));
}

TEST_F(dlLightTest, OlderSunBlocksAreBroughtForward)
{
    weEntity* entity = MakeEntity(sbENTITY_LIGHT);
    dlCoSunLight sun;
    ASSERT_TRUE(sun.Setup(nullptr, entity, entity->GetPropertySet()));
    // The light block alone (data version 7), then a sun block of version 5.
    std::vector<uint8_t> bytes = Write(sun, 7);
    kxStreamBin block;
    block.SetDirection(kxSTREAM_WRITE);
    uint8_t version = 5, cast = 0;
    uint32_t ambient = 0xFF50A0C8u, diffuse = 0xFFFFFFFFu; // red 80, green 160, blue 200
    // The values differ from one another, so a field read out of order would show up in the checks
    // below.
    float multiplier = 1.5f, opacity = 0.25f, nvidia = 5.0f, ati = 7.0f, longitude = 10.0f, latitude = 20.0f,
          scale = 0.5f, length = 3000.0f, shadowMultiplier = 2.0f;
    uint32_t shadow = 0xFF010203u; // replaced: blocks up to version 6 take twice the light-map ambient
    ASSERT_TRUE(wbSerializeTag(block, wbTAG_BEGIN) && block.Move(version) && block.Move(ambient) &&
                block.Move(diffuse) && block.Move(multiplier) && block.Move(cast) && block.Move(opacity) &&
                block.Move(nvidia) && block.Move(ati) && block.Move(longitude) && block.Move(latitude) &&
                block.Move(scale) && block.Move(length) && block.Move(shadow) && block.Move(shadowMultiplier) &&
                wbSerializeTag(block, wbTAG_END));
    bytes.insert(bytes.end(), block.GetBuffer(), block.GetBuffer() + block.GetSize());

    dlCoSunLight loaded;
    // The loading sun gets its own entity, and so its own property set, apart from that of the sun
    // that wrote the bytes.
    weEntity* other = MakeEntity(sbENTITY_LIGHT);
    ASSERT_TRUE(loaded.Setup(nullptr, other, other->GetPropertySet()));
    ASSERT_TRUE(Read(loaded, bytes));
    // The biases written as 5 and 7 are not kept: a version 5 block yields -1 and 1001.25.
    EXPECT_EQ(loaded.nvidiaBias, -1.0f);
    EXPECT_EQ(loaded.atiBias, 1001.25f);
    // Per channel: 80 * 2 = 160, while 160 * 2 = 320 and 200 * 2 = 400 both stop at 255.
    EXPECT_EQ(loaded.shadowColor, mgColor(160, 255, 255, 255)) << "twice the light-map ambient, saturated";
    // The block's multiplier of 1.5 is doubled on the way in.
    EXPECT_EQ(loaded.lightMapMultiplier, 3.0f);
    EXPECT_FALSE(loaded.castShadows);
    EXPECT_EQ(loaded.shadowOpacity, 0.25f);
    EXPECT_EQ(loaded.latitude, 20.0f);
    EXPECT_EQ(loaded.shadowMinFrustumLength, 3000.0f);
    EXPECT_EQ(loaded.shadowMultiplier, 2.0f);
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());

    // The current version comes back as written.
    sun.nvidiaBias = -3.0f;
    sun.shadowColor = mgColor(1, 2, 3, 4);
    sun.lightMapMultiplier = 0.75f;
    ASSERT_TRUE(Read(loaded, Write(sun)));
    EXPECT_EQ(loaded.nvidiaBias, -3.0f);
    EXPECT_EQ(loaded.shadowColor, mgColor(1, 2, 3, 4));
    EXPECT_EQ(loaded.lightMapMultiplier, 0.75f);

    // Before data version 8 there is no sun block: the light-map values are those of the light.
    loaded.GetLight(0)->SetDiffuse(mgColor(9, 8, 7, 255));
    ASSERT_TRUE(Read(loaded, Write(sun, 7), 7));
    EXPECT_EQ(loaded.lightMapDiffuse, sun.GetLight(0)->diffuse);
    // Both suns are locals, released while the fixture's entities and their property sets still
    // exist.
    loaded.Release();
    sun.Release();
}
