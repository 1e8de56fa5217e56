/*
 * Ties the light nodes of an entity's scene graph to editable properties and saved state. Setup
 * builds a directional light under an actor of its own for light entities, and BuildLights turns
 * the light nodes found below a node into records whose fields are declared in the "LIGHT"
 * property group. A property change then reaches the node through the observer, and Serialize
 * moves the same values through a stream, matching lights by name. Properties and observers point
 * into the records, so the properties must be removed before the records are freed.
 */
#include "DISPLAY/DisplayLevel/dlCoLight.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmSphere.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr uint8_t KEPT = wpFLAG_KEPT;
constexpr uint32_t MAX_NAME = 4096;
// Entry 0, the name, has no observer; the loop in BuildLights starts at 1 and relies on this
// order.
const char* const FIELDS[] = {"Name", "Ambient", "Diffuse", "Multiplier", "Active"};

// Index 3 with "Ambient" gives "Light03_Ambient". The index is the record's position in m_lights,
// so the same list order must hold when properties are declared and removed.
kxString LightKey(uint32_t index, const char* field)
{
    char key[64];
    std::snprintf(key, sizeof key, "Light%02u_%s", static_cast<unsigned>(index), field);
    return kxString(key);
}

// Depth first, the node itself before its children; a null node adds nothing.
void CollectLights(sgINode* node, kxVector<sgINode*>& out)
{
    if (!node)
        return;
    if (node->GetClassId() == sgCLASS_LIGHT)
        out.push_back(node);
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        CollectLights(node->GetChild(i), out);
}
} // namespace

dlCoLight::dlCoLight() = default;

dlCoLight::~dlCoLight() { FreeAll(); }

bool dlCoLight::Setup(sgGraphEngine* graph, weEntity* entity, wpPropertySet* props)
{
    weComponent::Init(entity, props, weCOMP_DL_LIGHT);
    if (props)
        props->DeclareEnum("LIGHT", "LightType", &m_lightType, KEPT | wpFLAG_LABEL, "light type");
    // Other entities get only the "LightType" property here and still succeed; they have no
    // records until BuildLights is called with a node.
    if (!entity || entity->GetType() != sbENTITY_LIGHT)
        return true;
    auto* actor = new sgActor;
    actor->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), NODE_RADIUS));
    mmAABB box;
    box.min = mmPnt3<float>(-150, -150, -150);
    box.max = mmPnt3<float>(150, 150, 150);
    actor->SetBoundingBox(box);
    auto* light = new sgLight;
    light->SetName(kxString("VN2_LIGHT"));
    light->SetLightType(lgtLightMdl::DIRECTIONAL);
    light->SetLocalPosition(mmPnt3<float>(0, 0, -100000));
    light->GetLight()->SetCastShadow(true);
    light->SetParent(actor);
    BuildLights(entity, actor, graph);
    // BuildLights has just stored the actor in m_node, and this flag is what makes FreeAll delete
    // it. BuildLights itself never sets the flag.
    m_ownsNode = true;
    return true;
}

void dlCoLight::BuildLights(weEntity* entity, sgINode* node, sgGraphEngine* graph)
{
    // Must come before the clear: the keys to remove are counted from m_lights, and the properties
    // point into its records.
    RemoveLightProperties();
    m_lights.clear();
    kxVector<sgINode*> found;
    if (node && graph)
        graph->PickByClassID(sgCLASS_LIGHT, &found, node);
    else
        CollectLights(node, found);
    for (sgINode* n : found)
    {
        // Each record has its own heap allocation, so the field addresses given to the property
        // set stay valid while the vector grows.
        auto record = std::make_unique<dlLight>();
        record->SetFromLight(static_cast<sgLight*>(n));
        n->SetUserData(reinterpret_cast<uintptr_t>(entity));
        m_lights.push_back(std::move(record));
    }
    for (uint32_t i = 0; m_props && i < m_lights.size(); ++i)
    {
        dlLight& r = *m_lights[i];
        // Copies of the node's values, taken first because the declarations below may overwrite
        // the fields in place. Comparing afterwards shows which setters have to run.
        const mgColor ambient = r.ambient, diffuse = r.diffuse;
        const float multiplier = r.multiplier;
        const bool active = r.active;
        // The class file's values, when it has some, replace the node's; the node follows them.
        m_props->DeclareString("LIGHT", LightKey(i, "Name").GetText(), &r.name, KEPT, "name of light");
        m_props->DeclareRGBA("LIGHT", LightKey(i, "Ambient").GetText(), &r.ambient, KEPT, "ambient color of light");
        m_props->DeclareRGBA("LIGHT", LightKey(i, "Diffuse").GetText(), &r.diffuse, KEPT, "diffuse color of light");
        m_props->DeclareF32("LIGHT", LightKey(i, "Multiplier").GetText(), &r.multiplier, KEPT,
                            "color multiplier of light");
        m_props->DeclareBool("LIGHT", LightKey(i, "Active").GetText(), &r.active, KEPT, "Activation of light");
        for (int f = 1; f < 5; ++f)
            m_props->AddObserver("LIGHT", LightKey(i, FIELDS[f]).GetText(), &s_OnLightProperty, &r);
        if (!(r.ambient == ambient))
            r.SetAmbient(r.ambient);
        if (!(r.diffuse == diffuse))
            r.SetDiffuse(r.diffuse);
        if (r.multiplier != multiplier)
            r.SetMultiplier(r.multiplier);
        if (r.active != active)
            r.SetActive(r.active);
    }
    m_node = node;
}

void dlCoLight::RemoveLightProperties()
{
    if (!m_props)
        return;
    for (uint32_t i = 0; i < m_lights.size(); ++i)
        for (const char* field : FIELDS)
            m_props->RemoveProperty("LIGHT", LightKey(i, field).GetText());
}

void dlCoLight::FreeAll()
{
    if (m_ownsNode && m_node)
    {
        // Shapes hung under the light entity belong to their own components.
        for (int32_t i = m_node->GetChildCount() - 1; i >= 0; --i)
            if (sgINode* child = m_node->GetChild(i); child && child->GetClassId() == sgCLASS_GE_BASE)
                child->SetParent(nullptr);
        delete m_node;
    }
    m_node = nullptr;
    m_ownsNode = false;
    // Does nothing for an empty list, so a second FreeAll, from the destructor after Release,
    // finds no node and no records left to handle.
    RemoveLightProperties();
    m_lights.clear();
}

void dlCoLight::Release()
{
    FreeAll();
    if (m_props)
        m_props->RemoveProperty("LIGHT", "LightType");
    weComponent::Release();
}

// Ignores case and compares the scene node's own name, whereas Serialize compares the record's
// name, which a property may have replaced. A null name is treated as empty.
sgLight* dlCoLight::FindLight(const char* name) const
{
    for (const auto& r : m_lights)
        if (r->light && kxStrICmp(r->light->GetName().GetText(), name ? name : "") == 0)
            return r->light;
    return nullptr;
}

bool dlCoLight::s_OnLightProperty(const kxString* /*group*/, const kxString* key, const void* value, void* user)
{
    auto* record = static_cast<dlLight*>(user);
    if (!record || !key || !value)
        return false;
    const char* k = key->GetText();
    // The index in the key varies, so only the field part is tested; the record itself arrives
    // through the user pointer. A key with none of the four endings changes nothing and still
    // returns true.
    if (std::strstr(k, "_Ambient"))
        record->SetAmbient(*static_cast<const mgColor*>(value));
    else if (std::strstr(k, "_Diffuse"))
        record->SetDiffuse(*static_cast<const mgColor*>(value));
    else if (std::strstr(k, "_Multiplier"))
        record->SetMultiplier(*static_cast<const float*>(value));
    else if (std::strstr(k, "_Active"))
        record->SetActive(*static_cast<const bool*>(value));
    return true;
}

bool dlCoLight::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (!weComponent::Serialize(stream, version))
        return false;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    // When reading, this becomes the stored version, which decides whether the active byte is
    // present.
    uint8_t v = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &v))
        return false;
    uint32_t count = static_cast<uint32_t>(m_lights.size());
    // Each record holds at least a one-byte name and its three values.
    if (!stream.Move(count) || !stream.CanRead(17, count, "light count"))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        dlLight stored;
        if (!reading)
            stored = *m_lights[i];
        uint32_t ambient = dlLight::s_ToWord(stored.ambient), diffuse = dlLight::s_ToWord(stored.diffuse);
        uint8_t active = stored.active ? 1 : 0;
        if (!stream.MoveText(stored.name, MAX_NAME, "light name") || !stream.Move(ambient) || !stream.Move(diffuse) ||
            !stream.Move(stored.multiplier) || (v >= 2 && !stream.Move(active)))
            return false;
        // Writing ends here for each record. When reading, a name that matches no light is dropped
        // after its bytes were consumed, so the next record still starts at the right place.
        if (!reading)
            continue;
        for (const auto& r : m_lights)
            if (kxStrICmp(r->name.GetText(), stored.name.GetText()) == 0)
            {
                r->SetAmbient(dlLight::s_FromWord(ambient));
                r->SetDiffuse(dlLight::s_FromWord(diffuse));
                r->SetMultiplier(stored.multiplier);
                // Version 1 data carries no active byte, so its lights are switched on; from
                // version 2 the stored byte decides.
                r->SetActive(v < 2 || active != 0);
                break;
            }
    }
    return wbSerializeTag(stream, wbTAG_END);
}
