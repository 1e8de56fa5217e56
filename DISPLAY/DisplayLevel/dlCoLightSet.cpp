/*
 * Keeps the list of light nodes an entity's meshes are drawn with, next to the designer's choices
 * that steer it. RebuildStaticLights starts the list from the choices of kind 2 and AddLight
 * appends to it, refusing in a static set what a choice already holds. Both lists point to nodes
 * they do not own, so ForgetLight has to run before a node goes away. In a stream a light is an
 * owner UID and a name: OwnerOf gives the UID when writing, and s_FindLightNode turns the pair
 * back into a node when reading.
 */
#include "DISPLAY/DisplayLevel/dlCoLightSet.h"

#include "DISPLAY/DisplayLevel/dlCoLight.h"
#include "DISPLAY/DisplayLevel/dlLightSetManager.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <algorithm>

namespace
{
constexpr uint32_t MAX_NAME = 4096;

// A user word below sgUSER_DATA_ENTITY_MIN is no pointer and gives 0, the owner s_FindLightNode
// takes for the sun. From that limit on the word is followed as a weEntity, which must still be
// alive.
uint32_t OwnerOf(const sgINode* light)
{
    const uintptr_t user = light ? light->GetUserData() : 0;
    return user >= sgUSER_DATA_ENTITY_MIN ? reinterpret_cast<weEntity*>(user)->GetUID() : 0;
}
} // namespace

dlCoLightSet::dlCoLightSet() = default;
dlCoLightSet::~dlCoLightSet() = default;

bool dlCoLightSet::Setup(weEntity* entity, wpPropertySet* props)
{
    weComponent::Init(entity, props, weCOMP_DL_LIGHT_SET);
    if (props)
        props->DeclareBool("LIGHTSET", "Static", &m_static, wpFLAG_KEPT | wpFLAG_HIDDEN,
                           "true is lightset is static (else dynamic) ");
    return true;
}

// The property is bound to m_static, so it is taken out of the set before the base class lets go
// of the component.
void dlCoLightSet::Release()
{
    m_editLights.clear();
    m_lights.clear();
    if (m_props)
        m_props->RemoveProperty("LIGHTSET", "Static");
    weComponent::Release();
}

// Kind 4 does not hold a light. A choice whose light was forgotten has a null pointer and matches
// no node.
bool dlCoLightSet::IsHeldByEditLight(const sgINode* light) const
{
    for (const auto& e : m_editLights)
        if (e->light == light && (e->kind == dlEDIT_LIGHT_EXCLUDED || e->kind == dlEDIT_LIGHT_ALWAYS ||
                                  e->kind == dlEDIT_LIGHT_NEVER_AUTO))
            return true;
    return false;
}

// A choice of kind 2 whose light was forgotten is passed over, so the list holds no null from
// here.
void dlCoLightSet::RebuildStaticLights()
{
    m_lights.clear();
    if (!m_static)
        return;
    for (const auto& e : m_editLights)
        if (e->kind == dlEDIT_LIGHT_ALWAYS && e->light)
            m_lights.push_back(e->light);
}

// A static set refuses lights of kind 2 as well, because RebuildStaticLights has already put them
// in and they would be drawn with twice.
void dlCoLightSet::AddLight(sgINode* light)
{
    if (!light || (m_static && IsHeldByEditLight(light)))
        return;
    m_lights.push_back(light);
}

// The choices keep their entry with a null light; Serialize writes their stored owner and name, so
// a forgotten choice is still saved.
void dlCoLightSet::ForgetLight(sgINode* light)
{
    if (!light)
        return;
    m_lights.erase(std::remove(m_lights.begin(), m_lights.end(), light), m_lights.end());
    for (auto& e : m_editLights)
        if (e->light == light)
            e->light = nullptr;
}

void dlCoLightSet::AddEditLight(sgINode* light, uint32_t kind)
{
    if (light)
        m_editLights.push_back(std::make_unique<dlEditLight>(light, kind));
}

// Owner 0 matches just the current sun, and only under the same name, so a sun that was renamed or
// replaced is not found. For other owners the light comes from the entity's dlCoLight records; the
// trace is written only when the entity and that component exist but the name does not.
sgINode* dlCoLightSet::s_FindLightNode(uint32_t ownerUID, const char* name)
{
    if (!name)
        return nullptr;
    if (ownerUID == 0)
    {
        dlLightSetManager* manager = dlLightSetManager::s_Get();
        sgINode* sun = manager ? manager->GetSunLight() : nullptr;
        return sun && kxStrICmp(sun->GetName().GetText(), name) == 0 ? sun : nullptr;
    }
    wbUIDController* uids = wbUIDController::s_Get();
    auto* entity = uids ? dynamic_cast<weEntity*>(uids->FindObject(wbUID_GROUP_LEVEL, ownerUID)) : nullptr;
    if (!entity)
        return nullptr;
    auto* component = dynamic_cast<dlCoLight*>(entity->GetComponent(weCOMP_DL_LIGHT));
    if (!component)
        return nullptr;
    if (sgLight* light = component->FindLight(name))
        return light;
    kxERROR(kxERR_TRACE, "Light %s don't exist anymore for entity %s (%d)", name, entity->GetName().GetText(),
            static_cast<int32_t>(ownerUID));
    return nullptr;
}

bool dlCoLightSet::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (!weComponent::Serialize(stream, version))
        return false;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t v = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &v))
        return false;
    if (v >= 1)
    {
        // The count is checked against what the stream can still hold before the loop, so a
        // damaged count fails here instead of driving the loop.
        uint32_t count = static_cast<uint32_t>(m_lights.size());
        // Each light: its owner and a name of at least one byte.
        if (!stream.Move(count) || !stream.CanRead(9, count, "light set count"))
            return false;
        if (reading)
        {
            m_lights.clear();
            if (m_static)
                for (const auto& e : m_editLights)
                    if (e->kind == dlEDIT_LIGHT_ALWAYS && e->light)
                        m_lights.push_back(e->light);
        }
        kxVector<sgINode*> written = m_lights;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t owner = reading ? 0 : OwnerOf(written[i]);
            kxString name;
            if (!reading)
                name = written[i]->GetName();
            // Owner and name are moved even for a light that will not be found, which keeps the
            // stream in step for the next one.
            if (!stream.Move(owner) || !stream.MoveText(name, MAX_NAME, "light name"))
                return false;
            if (!reading)
                continue;
            sgINode* node = s_FindLightNode(owner, name.GetText());
            if (node && !(m_static && IsHeldByEditLight(node)))
                m_lights.push_back(node);
        }
    }
    if (v >= 2 && !stream.MoveBool(m_static))
        return false;
    if (v >= 3)
    {
        // Choices of kind 4 are left out before counting, so the count matches the entries: kinds
        // 2, 4, 8 give a count of 2.
        kxVector<dlEditLight*> saved;
        for (const auto& e : m_editLights)
            if (e->kind != dlEDIT_LIGHT_UNSAVED)
                saved.push_back(e.get());
        uint32_t count = static_cast<uint32_t>(saved.size());
        // Each edit light: owner, a name of at least one byte, kind.
        if (!stream.Move(count) || !stream.CanRead(13, count, "edit light count"))
            return false;
        // Cleared only once a block of version 3 or later has a plausible count; an older block
        // leaves the present choices alone.
        if (reading)
            m_editLights.clear();
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t owner = reading ? 0 : saved[i]->ownerUID;
            uint32_t kind = reading ? 0 : saved[i]->kind;
            kxString name;
            if (!reading)
                name = saved[i]->name;
            if (!stream.Move(owner) || !stream.MoveText(name, MAX_NAME, "edit light name") || !stream.Move(kind))
                return false;
            if (!reading)
                continue;
            if (kind == dlEDIT_LIGHT_EXCLUDED && v < 4)
                kind = dlEDIT_LIGHT_NEVER_AUTO;
            // The dlEditLight constructor takes name and owner from the node again, so the values
            // read serve only to find it.
            if (sgINode* node = s_FindLightNode(owner, name.GetText()))
                m_editLights.push_back(std::make_unique<dlEditLight>(node, kind));
        }
    }
    // The computation waits until here because the static switch and the choices, on which it
    // depends, follow the lights in the block.
    if (reading)
        if (dlLightSetManager* manager = dlLightSetManager::s_Get())
            if (wbUIDController* uids = wbUIDController::s_Get())
                if (auto* owner = dynamic_cast<weEntity*>(uids->FindObject(wbUID_GROUP_LEVEL, m_ownerUID)))
                    manager->UpdateEntityLightSet(owner);
    return wbSerializeTag(stream, wbTAG_END);
}
