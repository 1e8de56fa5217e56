/*
 * Exercises the life of an entity: setup from a class file, moves between layers, the choice of
 * its main scene node, release and serialization. The usual path is to write a class file, fill
 * the nodes and componentsByType maps of the fixture's component manager, call Load, and then read
 * back the entity, its components and the calls log. The maps must be filled before Load, because
 * components and nodes are picked up inside LoadClass. Setup itself adds to the log, so tests that
 * care about later events clear it first. Failures show up as texts returned by Reports.
 */
#include "APPLI/AppliEntity/aenEntity.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "aenTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class aenEntityTest : public aenWorldFixture
{
protected:
    // Releases every entity before the first one is destroyed, so none is deleted while another is
    // still set up. The list can also hold entities that a test has already released or that never
    // went through LoadClass, so Release has to accept both.
    void ReleaseWorld() override
    {
        for (auto& entity : entities)
            entity->Release();
        entities.clear();
    }

    // Gives a bare entity without LoadClass, as the serialization test needs for reading back. The
    // list holds pointers, so the returned address stays valid when the list grows; it ends with
    // ReleaseWorld.
    aenEntity* NewEntity()
    {
        entities.push_back(std::make_unique<aenEntity>());
        return entities.back().get();
    }

    // An entity of the class, set up with the fixture's hub.
    aenEntity* Load(const char* classPath, uint16_t type = 0, uint32_t flags = 0xFFFF, sgINode* node = nullptr)
    {
        aenEntity* entity = NewEntity();
        // The entity is handed back whatever became of the class file, which lets the
        // missing-class test look at the defaults.
        entity->LoadClass(classPath, hub.get(), type, flags, nullptr, node);
        return entity;
    }

    std::vector<std::unique_ptr<aenEntity>> entities;
};
} // namespace

TEST_F(aenEntityTest, ClassPathsAreStoredLowerCaseWithoutDataFolderAndExtension)
{
    const struct
    {
        const char* path;
        const char* stored;
    } cases[] = {
        {"Data\\Design\\Unit\\Fireman.class", "design\\unit\\fireman"},
        {"./data/fire.cfg", "fire"},
        {"\\DATA\\Design\\Truck.CLASS", "design\\truck"},
        {"design/unit/truck", "design/unit/truck"},
        {".hidden.class", "hidden"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        kxString stored;
        aenEntity::s_NormalizeClassPath(stored, c.path);
        EXPECT_STREQ(stored.GetText(), c.stored);
    }
}

TEST_F(aenEntityTest, LoadClassTakesTheClassFilesValuesButTheFeatureFlagsArgumentWins)
{
    // The file says 3 for the flags while Load passes 0xFFFF, so the result tells which of the two
    // was used.
    WriteClass("Design/Unit/Fireman", "FIREMAN", "FeaturesFlags = 3\nFeaturesAuto = 1\n");
    aenEntity* entity = Load("Data\\Design\\Unit\\Fireman.class", 0, 0xFFFF);
    EXPECT_EQ(entity->GetType(), sbENTITY_FIREMAN) << "type 0: the class decides";
    EXPECT_EQ(entity->GetFeatureFlags(), 0xFFFFu);
    EXPECT_TRUE(entity->GetFeaturesAuto());
    EXPECT_STREQ(entity->GetClassFile().GetText(), "design\\unit\\fireman");
    EXPECT_STREQ(entity->GetPropertySet()->GetName().GetText(), "Fireman");
    EXPECT_EQ(entity->GetLevelType(), uint32_t(sbLEVEL_NONE));
    EXPECT_EQ(entity->GetBuildState(), uint32_t(weBUILD_DECLARED));
    EXPECT_EQ(entity->GetPropertySet()->GetTemplate(), nullptr) << "the template is let go";
    EXPECT_EQ(entity->GetPropertySet()->GetIniFile(), nullptr);
    EXPECT_EQ(components->calls, std::vector<std::string>{"Create Fireman"});
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());

    // Flags of 0 are taken literally and end up as 0, whereas a type of 0 means that none was
    // given.
    aenEntity* typed = Load("data/design/unit/fireman.class", sbENTITY_CIVIL, 0);
    EXPECT_EQ(typed->GetType(), sbENTITY_CIVIL) << "a given type wins over the class";
    EXPECT_EQ(typed->GetFeatureFlags(), 0u);
}

TEST_F(aenEntityTest, WithoutTheDatabaseTheClassFileIsReadAsAnIni)
{
    WriteClass("Design/Unit/Truck", "FIREVEHICLE", "FeaturesAuto = 1\n");
    // With the database gone, LoadClass has to open the file itself; type and FeaturesAuto must
    // come out as they would from a template.
    wpPropertySetDatabase::s_Destroy();
    aenEntity* entity = Load("Data\\Design\\Unit\\Truck.class");
    EXPECT_EQ(entity->GetType(), sbENTITY_FIREVEHICLE);
    EXPECT_TRUE(entity->GetFeaturesAuto());
    EXPECT_EQ(entity->GetPropertySet()->GetIniFile(), nullptr) << "the INI is deleted once read";
    // The set is named after the attached file as after a template: its title is the class name.
    EXPECT_STREQ(entity->GetPropertySet()->GetName().GetText(), "Truck");
    // The property set keeps the path exactly as it was passed, unlike GetClassFile, which returns
    // the normalized form.
    EXPECT_STREQ(entity->GetPropertySet()->GetPath().GetText(), "Data\\Design\\Unit\\Truck.class");
    // Puts a database back and renews the fixture's pointer, which would otherwise still refer to
    // the destroyed one.
    classes = wpPropertySetDatabase::s_Create();
}

TEST_F(aenEntityTest, AMissingClassIsReportedAndTheEntityIsSetUpWithDefaults)
{
    aenEntity* entity = Load("Data\\Design\\Unit\\Nobody.class");
    // The report quotes the path as the caller wrote it, while the class file stored below is
    // already normalized.
    EXPECT_EQ(Reports(kxERR_FAILED), std::vector<std::string>{"File 'Data\\Design\\Unit\\Nobody.class' not found"});
    EXPECT_EQ(entity->GetType(), sbENTITY_INVALID);
    EXPECT_EQ(entity->GetFeatureFlags(), 0xFFFFu);
    EXPECT_STREQ(entity->GetClassFile().GetText(), "design\\unit\\nobody");
    EXPECT_STREQ(entity->GetPropertySet()->GetName().GetText(), "Nobody") << "generated names start with it";
    EXPECT_EQ(components->calls.size(), 1u) << "its components are still created";
}

TEST_F(aenEntityTest, LevelTypeChangesReachTheManagersInTheirOrder)
{
    WriteClass("Item", "ITEM");
    aenEntity* entity = Load("Data\\Item.class");
    entity->SetName("crate");
    // Drops the Create entry that Load has logged, so the final comparison holds layer events
    // alone.
    components->calls.clear();

    entity->SetLevelType(255);
    EXPECT_EQ(entity->GetLevelType(), 255u);
    EXPECT_TRUE(components->calls.empty()) << "255 is no layer";

    // Going from layer 0 to 1 is logged as one Change, not as a Leave followed by an Enter.
    entity->SetLevelType(0);
    entity->ChangeLevel(1);
    EXPECT_EQ(entity->GetLevelType(), 1u);
    // Takes the entity out of its layer: the level type ends at 255, yet the managers are told 1.
    entity->NotifyObservers();
    EXPECT_EQ(entity->GetLevelType(), 255u);
    // ChangeLevel tells the managers first; leaving reports the layer the entity was in.
    EXPECT_EQ(components->calls, (std::vector<std::string>{"Enter 0 crate", "Change 1 crate", "Leave 1 crate"}));
}

TEST_F(aenEntityTest, NotifyObserversCallsTheEntityObserversBeforeTheManagers)
{
    WriteClass("Item", "ITEM");
    aenEntity* entity = Load("Data\\Item.class");
    entity->SetLevelType(0);
    // The observer is a lambda without captures, so it reaches the log through this static
    // pointer. It is assigned in a separate statement because a static initializer would run only
    // once and leave a stale pointer if the test is repeated in one process.
    static std::vector<std::string>* log;
    log = &components->calls;
    // Observer and managers write into the same log, which makes their relative order visible.
    entity->AddObserver(weEntityObserver{[](weEntity*, void*) { log->push_back("observer"); }, nullptr});
    components->calls.clear();
    entity->NotifyObservers();
    // "NO NAME" appears because this entity never got a name through SetName.
    EXPECT_EQ(components->calls, (std::vector<std::string>{"observer", "Leave 0 NO NAME"}));
}

TEST_F(aenEntityTest, TheMainNodeComesFromTheDisplayComponentOfTheType)
{
    const struct
    {
        const char* type;
        uint16_t component;
    } cases[] = {{"ITEM", weCOMP_DI_ITEM},           {"WAYPOINT", weCOMP_DED_SHAPE},  {"HOTPOINT", weCOMP_DF_FIRE},
                 {"SMOKEPOINT", weCOMP_DF_FIRE},     {"FIREMAN", weCOMP_DU_UNIT},     {"FIREVEHICLE", weCOMP_DU_UNIT},
                 {"CIVIL", weCOMP_DU_UNIT},          {"LIGHT", weCOMP_DL_LIGHT}};
    // Runs parallel to cases: types[i] is the enum value of the class type named in cases[i]. A
    // new row needs an entry at the same place in both, since the loop is bounded by cases alone
    // and would read past a shorter types.
    const uint16_t types[] = {sbENTITY_ITEM,    sbENTITY_WAYPOINT,    sbENTITY_HOTPOINT, sbENTITY_SMOKEPOINT,
                              sbENTITY_FIREMAN, sbENTITY_FIREVEHICLE, sbENTITY_CIVIL,    sbENTITY_LIGHT};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].type);
        WriteClass(std::string("Kind") + cases[i].type, cases[i].type);
        sgGraphic* node = NewNode(cases[i].type);
        components->nodes[cases[i].component] = node;
        // The display component of the type and, as a decoy, every other display component without node.
        components->componentsByType[types[i]] = {cases[i].component, weCOMP_SB_ENTITY_POSITION};
        // A waypoint also gets its waypoint component, so that setup can link the editor shape to
        // it; the link is checked further down.
        if (types[i] == sbENTITY_WAYPOINT)
            components->componentsByType[types[i]].push_back(weCOMP_SB_WAYPOINT);
        aenEntity* entity = Load((std::string("Data\\Kind") + cases[i].type + ".class").c_str());
        EXPECT_EQ(entity->GetMainNode(), node);
        auto* position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
        // The position component must work on the very node that became the main node.
        EXPECT_EQ(position->GetNode(), node);
        if (types[i] == sbENTITY_WAYPOINT)
        {
            auto* shape = static_cast<dedCoShape*>(entity->GetComponent(weCOMP_DED_SHAPE));
            EXPECT_EQ(shape->GetWaypoint(), entity->GetComponent(weCOMP_SB_WAYPOINT));
        }
        // Removes this round's node, so the next type can only find the one set for it.
        components->nodes.clear();
    }
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());

    // A given node wins over the display component's.
    WriteClass("Other", "ITEM");
    components->nodes[weCOMP_DI_ITEM] = NewNode("display");
    components->componentsByType[sbENTITY_ITEM] = {weCOMP_DI_ITEM};
    sgGraphic* given = NewNode("given");
    // Type and flags repeat their defaults just to reach the node argument.
    EXPECT_EQ(Load("Data\\Other.class", 0, 0xFFFF, given)->GetMainNode(), given);
}

TEST_F(aenEntityTest, TheEditorShapeGoesUnderTheMainNodeWhichTakesItsLargerSphere)
{
    WriteClass("Barrel", "ITEM");
    sgGraphic* main = NewNode("main", 10.0f);
    // Has to be created after the main node: the release of nodes.back() below gives up the last
    // node made, which must be the one that the main node has taken over. In the other order the
    // fixture would still delete the shape as well.
    sgGraphic* shape = NewNode("shape", 40.0f);
    components->nodes[weCOMP_DI_ITEM] = main;
    components->nodes[weCOMP_DED_SHAPE] = shape;
    components->componentsByType[sbENTITY_ITEM] = {weCOMP_DI_ITEM, weCOMP_DED_SHAPE};
    aenEntity* entity = Load("Data\\Barrel.class");
    EXPECT_EQ(entity->GetMainNode(), main);
    EXPECT_EQ(shape->GetParent(), main);
    // The sphere grows from 10 to the shape's 40.
    EXPECT_EQ(main->GetBoundingSphere().radius, 40.0f);
    nodes.back().release(); // the main node owns the shape now

    // A smaller shape leaves the sphere alone; without a main node the shape becomes it.
    sgGraphic* big = NewNode("big", 100.0f);
    // Created last for the same reason as the shape above. Its radius of 5 is below 100, so the
    // main node keeps its own sphere.
    sgGraphic* small = NewNode("small", 5.0f);
    components->nodes[weCOMP_DI_ITEM] = big;
    components->nodes[weCOMP_DED_SHAPE] = small;
    Load("Data\\Barrel.class");
    EXPECT_EQ(big->GetBoundingSphere().radius, 100.0f);
    nodes.back().release();

    sgGraphic* alone = NewNode("alone");
    // The item's display component is still created but has no node to offer. The shape then gets
    // no parent, so the fixture keeps owning it and nothing is released here.
    components->nodes.erase(weCOMP_DI_ITEM);
    components->nodes[weCOMP_DED_SHAPE] = alone;
    EXPECT_EQ(Load("Data\\Barrel.class")->GetMainNode(), alone);
}

TEST_F(aenEntityTest, APositionWithoutMainNodeIsReportedAndALightAloneIsNot)
{
    WriteClass("Lamp", "LIGHT");
    // Without any component nothing depends on a node, so its absence is no error.
    components->componentsByType[sbENTITY_LIGHT] = {};
    aenEntity* lamp = Load("Data\\Lamp.class");
    EXPECT_EQ(lamp->GetMainNode(), nullptr);
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());

    WriteClass("Box", "ITEM");
    // A position component needs a node to work on, so here the missing one is reported, under the
    // class name because the entity has no other.
    components->componentsByType[sbENTITY_ITEM] = {weCOMP_SB_SIMPLE_POSITION};
    aenEntity* box = Load("Data\\Box.class");
    EXPECT_EQ(box->GetMainNode(), nullptr);
    EXPECT_EQ(Reports(kxERR_FAILED), std::vector<std::string>{"No main node found for entity 'Box'"});
    EXPECT_EQ(static_cast<sbCoSimplePosition*>(box->GetComponent(weCOMP_SB_SIMPLE_POSITION))->GetNode(), nullptr);
}

TEST_F(aenEntityTest, AnItemsLampsAreTheLightsOfItsMainNode)
{
    WriteClass("Lamp", "ITEM");
    sgGraphic* node = NewNode("lamp");
    // Allocated without an owner in the test, since the parent node owns it once SetParent has
    // run.
    auto* bulb = new sgLight;
    bulb->SetName(kxString("Bulb"));
    bulb->SetParent(node);
    components->nodes[weCOMP_DI_ITEM] = node;
    components->componentsByType[sbENTITY_ITEM] = {weCOMP_DI_ITEM, weCOMP_DL_LIGHT};
    aenEntity* lamp = Load("Data\\Lamp.class");
    auto* light = static_cast<dlCoLight*>(lamp->GetComponent(weCOMP_DL_LIGHT));
    // The light component is given the whole main node and finds the lamps among its children.
    EXPECT_EQ(light->GetNode(), node);
    ASSERT_EQ(light->GetLightCount(), 1u);
    EXPECT_EQ(light->GetLight(0)->light, bulb);
    // The user data holds the entity's address, which leads from a scene light back to its entity.
    EXPECT_EQ(bulb->GetUserData(), reinterpret_cast<uintptr_t>(lamp));
    // Properties are numbered from 00 like the lights, so light 0 gets "Light00_Diffuse".
    EXPECT_NE(lamp->GetPropertySet()->GetProperty("LIGHT", "Light00_Diffuse"), nullptr);
}

TEST_F(aenEntityTest, SetupCollectsTheDummiesOfTheMainNode)
{
    WriteClass("Design/Unit/Truck", "FIREVEHICLE");
    sgGraphic* model = NewNode("Truck");
    auto* ladder = new sgGraphic;
    // Found below as "ladder": the prefix, the capital and the trailing number do not matter to
    // that lookup.
    ladder->SetName("Dum_Ladder01");
    ladder->SetParent(model);
    components->nodes[weCOMP_DU_UNIT] = model;
    components->componentsByType[sbENTITY_FIREVEHICLE] = {weCOMP_SB_ENTITY_POSITION, weCOMP_SB_COMMUN_ENTITY,
                                                          weCOMP_DU_UNIT};
    aenEntity* truck = Load("Data\\Design\\Unit\\Truck.class");
    auto* commun = static_cast<sbCoCommunEntity*>(truck->GetComponent(weCOMP_SB_COMMUN_ENTITY));
    ASSERT_EQ(commun->GetDummyCount(), 1u);
    EXPECT_EQ(commun->FindDummy("ladder")->GetNode(), ladder);
    // Each collected dummy is tied to the position component of the entity that owns the model.
    EXPECT_EQ(commun->GetDummy(0)->GetPositionComponent(), truck->GetComponent(weCOMP_SB_ENTITY_POSITION));
}

TEST_F(aenEntityTest, ReleaseLetsTheNodeGoAndEndsTheComponentsThroughTheHub)
{
    WriteClass("Design/Unit/Fireman", "FIREMAN");
    sgGraphic* node = NewNode("Fireman");
    components->nodes[weCOMP_DU_UNIT] = node;
    components->componentsByType[sbENTITY_FIREMAN] = {weCOMP_SB_ENTITY_POSITION, weCOMP_DU_UNIT};
    aenEntity* fireman = Load("Data\\Design\\Unit\\Fireman.class");
    // Used only before Release; afterwards the component is gone and the pointer must not be
    // followed.
    auto* position = static_cast<sbCoSimplePosition*>(fireman->GetComponent(weCOMP_SB_ENTITY_POSITION));
    ASSERT_EQ(position->GetNode(), node);
    fireman->SetName("bob");
    components->calls.clear();
    fireman->Release();
    EXPECT_EQ(fireman->GetMainNode(), nullptr);
    EXPECT_EQ(fireman->GetBuildState(), uint32_t(weBUILD_RELEASED));
    // The name is still available while the components are being destroyed, and the hub is told
    // just once.
    EXPECT_EQ(components->calls, std::vector<std::string>{"Destroy bob"});
    EXPECT_EQ(fireman->GetComponent(weCOMP_SB_ENTITY_POSITION), nullptr) << "no component is left behind";
}

TEST_F(aenEntityTest, TheBlockWrapsTheEntityBlockInAVersionOneBlock)
{
    WriteClass("Item", "ITEM");
    aenEntity* entity = Load("Data\\Item.class");
    entity->SetGroup(2);
    ASSERT_TRUE(entity->AssignUID("Crate_1"));
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(entity->Serialize(out, 18));
    const std::vector<uint8_t> bytes = Bytes(out);
    // Stops the test on a short block before the iterator arithmetic below could leave the buffer.
    ASSERT_GT(bytes.size(), 14u);
    // Four marker bytes open the block and the version follows; four other marker bytes close it.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5),
              (std::vector<uint8_t>{0xAA, 0xAA, 0xFF, 0xFF, 1}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0xCC, 0xCC, 0xBB, 0xBB}));

    // Never sees LoadClass, so its name and UID can only come from the stream. The name returns in
    // lower case, "Crate_1" as "crate_1".
    aenEntity* copy = NewEntity();
    kxStreamBin in;
    ForReading(in, bytes);
    ASSERT_TRUE(copy->Serialize(in, 18));
    EXPECT_STREQ(copy->GetName().GetText(), "crate_1");
    EXPECT_EQ(copy->GetUID(), entity->GetUID());
    // Reading must consume the closing marker too, or whatever follows in a longer stream would be
    // read from the wrong place.
    EXPECT_EQ(in.GetRemaining(), 0u);

    // Two bytes less cuts into the closing marker only, so the contents are complete and the
    // failure has to come from checking the end.
    kxStreamBin cut;
    ForReading(cut, std::vector<uint8_t>(bytes.begin(), bytes.end() - 2));
    EXPECT_FALSE(NewEntity()->Serialize(cut, 18)) << "a block cut short fails";
}

TEST_F(aenEntityTest, TheGamesClassFilesGiveTheirTypes)
{
    namespace fs = std::filesystem;
    const struct
    {
        const char* file;
        const char* path; // as the game names it
        uint16_t type;
    } cases[] = {
        {"Design/base_StaticItem.class", "Data/Design/base_StaticItem.class", sbENTITY_STATIC_ITEM},
        {"Design/Unit/Fireman.class", "data\\Design\\Unit\\Fireman.class", sbENTITY_FIREMAN},
        {"Design/Unit/Truck.class", "data\\design\\unit\\truck.class", sbENTITY_FIREVEHICLE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const fs::path target = fs::path("Data") / c.file;
        fs::create_directories(target.parent_path());
        // Copies into the Data folder below the working directory. Without overwrite_existing,
        // copy_file would throw if a file of that name is already there.
        fs::copy_file(fs::path(BRIGADE_DATA_FOLDER) / c.file, target, fs::copy_options::overwrite_existing);
        aenEntity* entity = Load(c.path);
        EXPECT_EQ(entity->GetType(), c.type);
    }
    // Checked once after the loop, so a report from any of the files fails the test; warnings
    // count here as well.
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
    EXPECT_TRUE(Reports(kxERR_WARNING).empty());
}
