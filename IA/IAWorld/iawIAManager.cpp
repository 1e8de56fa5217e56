#include "IA/IAWorld/iawIAManager.h"

#include "IA/IADecision/iadCoActor.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

iawIAManager::iawIAManager()
{
    SetName("IAManager");
}

iawIAManager::~iawIAManager() = default;

void iawIAManager::Init(void* entityTable, swSimuManager* simuManager)
{
    m_entityTable = entityTable;
    m_simuManager = simuManager;
}

void iawIAManager::UpdateActors(const cglSFrameInfo* step)
{
    if (m_paused || !step)
        return;
    // An actor's step may make its entity leave the level (and the list): walk a copy.
    const kxVector<Entry> actors = m_actors;
    for (const Entry& entry : actors)
    {
        bool listed = false;
        for (const Entry& current : m_actors)
            listed = listed || current.actor == entry.actor;
        if (listed)
            entry.actor->Update(step);
    }
}

bool iawIAManager::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = 0;
    return wmBaseManager::Serialize(stream, version) && wbSerializeTag(stream, wbTAG_BEGIN) &&
           wbSerializeVersion(stream, SERIALIZE_VERSION, &stored) && wbSerializeTag(stream, wbTAG_END);
}

void iawIAManager::Release()
{
    m_actors.clear();
    weComponentManager::Release();
}

void iawIAManager::LevelRelease(uint32_t levelType)
{
    // The entities of the layer are going away; those that stay enter again when a level starts.
    m_actors.clear();
    weComponentManager::LevelRelease(levelType);
}

void iawIAManager::DestroyComponents(weEntity* entity)
{
    if (entity)
        RemoveActor(static_cast<iadCoActor*>(entity->GetComponent(weCOMP_IAD_ACTOR)));
}

void iawIAManager::OnEntityEnterLevel(uint32_t, weEntity* entity)
{
    if (entity)
        AddActor(static_cast<iadCoActor*>(entity->GetComponent(weCOMP_IAD_ACTOR)), entity->GetUID());
}

void iawIAManager::OnEntityLeaveLevel(uint32_t, weEntity* entity)
{
    if (entity)
        RemoveActor(static_cast<iadCoActor*>(entity->GetComponent(weCOMP_IAD_ACTOR)));
}

void iawIAManager::AddActor(iadCoActor* actor, uint32_t entityUID)
{
    if (!actor)
        return;
    for (const Entry& entry : m_actors)
        if (entry.actor == actor)
            return;
    size_t at = 0;
    while (at < m_actors.size() && m_actors[at].uid <= entityUID)
        ++at;
    m_actors.insert(m_actors.begin() + static_cast<std::ptrdiff_t>(at), Entry{entityUID, actor});
}

bool iawIAManager::RemoveActor(const iadCoActor* actor)
{
    if (!actor)
        return false;
    for (size_t i = 0; i < m_actors.size(); ++i)
        if (m_actors[i].actor == actor)
        {
            m_actors.erase(m_actors.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}
