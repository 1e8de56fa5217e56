/*
 * Owns the current mission and replaces, updates, saves and frees it. LoadMission passes on the
 * entity list from Init and the fire manager from SetFireManager, so both have to be set before
 * the load that needs them.
 */
#include "SIMU/SimuWorld/swCampaignManager.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "SIMU/SimuWorld/swMission.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbTag.h"

swCampaignManager::~swCampaignManager()
{
    Release();
    // Cleared only when it still points here, so a manager initialised later stays current.
    if (s_current == this)
        s_current = nullptr;
}

bool swCampaignManager::Init(sacActiveEntityList* activeEntities)
{
    s_current = this;
    m_active = activeEntities;
    return LoadMission(EMPTY_MISSION);
}

bool swCampaignManager::SetFireManager(sfiFireManager* fireManager)
{
    m_fire = fireManager;
    return true;
}

bool swCampaignManager::LoadMission(const char* path)
{
    // A null path becomes an empty name.
    const kxString name(path ? path : "");
    if (!kxFileExists(name, true))
    {
        kxERROR(kxERR_FAILED, "File not found : '%s'", name.GetText());
        return false;
    }
    // Released only after the file check, which is what keeps the old mission on a failed load.
    Release();
    kxERROR(kxERR_TRACE, "Use Mission Settings : %s", name.GetText());
    m_mission = new swMission();
    m_mission->Init(name.GetText(), m_active, m_fire);
    return true;
}

void swCampaignManager::Update(const cglSFrameInfo* step)
{
    if (m_mission)
        m_mission->Update(step);
}

void swCampaignManager::Release()
{
    if (!m_mission)
        return;
    m_mission->Release();
    delete m_mission;
    // The null makes a second Release, such as the destructor's, do nothing.
    m_mission = nullptr;
}

bool swCampaignManager::Serialize(kxStreamIO& stream, uint32_t)
{
    uint8_t stored = VERSION;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}

bool swCampaignManager::LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t flags)
{
    if (!wbSerializeTag(stream, wbTAG_BEGIN))
        return false;
    uint8_t stored = VERSION;
    if (!wbSerializeVersion(stream, VERSION, &stored))
        return false;
    const wbGlobalSettings* globals = wbGlobalSettings::s_Get();
    const bool saveGame = globals && globals->saveGameMode == 1;
    if (stored == 0 || saveGame)
    {
        // The block needs an object to read into, so one is created when no mission is held.
        if (!m_mission)
            m_mission = new swMission();
        if (!m_mission->LevelSerialize(levelType, stream, flags))
            return false;
    }
    return wbSerializeTag(stream, wbTAG_END);
}
