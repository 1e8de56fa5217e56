/*
 * Builds a mission's fire stations from its configuration, decides which of them the player may
 * call, and forwards ticks, calls and save data to them. Init must run first, because every other
 * path works on the stations it creates. Ground stations become callable through a first-in,
 * first-out queue: GrantReinforcements adds an entry, ProcessGrants offers the front one by
 * changing station states, and a player's call through CallReinforcement removes it and offers the
 * next. Air support bypasses that queue and is dispatched with a scattered target. LevelSerialize
 * saves and restores the stations, the queue and the dispatch counter, and still accepts older
 * block layouts.
 */
#include "SIMU/SimuWorld/swFireStationManager.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldEntity/weConfig.h"

#include <cstdlib>

namespace
{
// The text of a key of the mission settings' configuration; empty when absent.
kxString ConfigText(const char* group, const char* key)
{
    // Missing settings, a missing property set and a missing property all end in the same empty
    // text, so callers need only test IsEmpty.
    kxString text;
    sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    weConfig* config = settings ? settings->GetPropertySet() : nullptr;
    if (config)
        if (wpProperty* p = config->GetProperty(group, key))
            p->ToString(&text);
    return text;
}

int32_t ConfigInt(const char* group, const char* key)
{
    // An absent key reads as 0, because atoi returns 0 for empty text. Parsing stops at the first
    // character that is not part of a whole number, so "12.5" gives 12 and an ETA has no fraction.
    return static_cast<int32_t>(std::atoi(ConfigText(group, key).GetText()));
}

int32_t LocalPlayer()
{
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    return settings ? settings->localPlayer : 0;
}
} // namespace

swFireStationManager::~swFireStationManager()
{
    Release();
}

void swFireStationManager::Init(sacActiveEntityList* activeEntities, sfiFireManager* fireManager)
{
    m_active = activeEntities;
    m_fire = fireManager;

    const kxString initial = ConfigText("FIRESTATION", "InitialDispatch");
    if (!initial.IsEmpty() && !m_initial)
    {
        // In a network game the initial dispatch belongs to the host's slot 0 on every peer: an owner
        // that differed between peers would let one peer accept an order that the others refuse. In
        // shared mode every player commands it all the same (sbMayCommand).
        const sbSimuSettings* sim = sbSimuSettings::s_Get();
        const int32_t owner = sim && sim->networkGame ? 0 : LocalPlayer();
        m_initial = new swFireStation();
        // The station receives the address of m_starts, not a copy, so start locations registered
        // after Init are visible to it. The set must therefore stay in place for as long as the
        // station lives.
        m_initial->Init(initial.GetText(), ConfigInt("FIRESTATION", "InitialDispatchSpawnPoint"), 0.0f, m_active,
                        &m_starts, owner, m_fire);
        m_dispatchExists = true;
    }

    const sbSimuSettings* sim = sbSimuSettings::s_Get();
    const bool perPlayer = sim && sim->networkGame && sim->perPlayerStations;
    sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    // Numbering starts at 1 and stops at the first empty name, so a gap hides what follows: with
    // Reinforcement1 and Reinforcement3 set but not Reinforcement2, only one station is built. Key
    // n ends up at list index n - 1.
    for (int32_t n = 1; m_reinforcements.size() < MAX_REINFORCEMENTS; ++n)
    {
        m_keyName.Format("Reinforcement%d", n);
        m_keySpawnPoint.Format("Reinforcement%dSpawnPoint", n);
        m_keyETA.Format("Reinforcement%dETA", n);
        kxString name;
        // As the initial dispatch: in a network game a station's owner is the same slot on every
        // peer (the host's in shared mode, where every player commands every unit).
        int32_t owner = sim && sim->networkGame ? 0 : LocalPlayer();
        if (perPlayer)
        {
            // The settings arrays are indexed with n - 1, so the bound has to be tested before
            // they are read. Only name and owner come from these arrays; spawn point and ETA are
            // still read from the keys with the same n.
            if (!settings || n > sbMissionSettings::NETWORK_STATIONS)
                break;
            name = settings->networkStations[n - 1];
            owner = settings->networkStationOwners[n - 1];
        }
        else
            name = ConfigText("FIRESTATION", m_keyName.GetText());
        if (name.IsEmpty())
            break;
        auto* station = new swFireStation();
        station->Init(name.GetText(), ConfigInt("FIRESTATION", m_keySpawnPoint.GetText()),
                      static_cast<float>(ConfigInt("FIRESTATION", m_keyETA.GetText())), m_active, &m_starts, owner,
                      m_fire);
        // Gives 1001 for the first reinforcement, 1002 for the second and so on, above the 999 a
        // station is created with. CallReinforcement later replaces it with the running counter.
        station->SetDispatchOrder(REINFORCEMENT_ORDER_BASE + n);
        m_reinforcements.push_back(station);
        m_dispatchExists = true;
    }
}

void swFireStationManager::Release()
{
    // The pointer is nulled because Init builds an initial station only when there is none. This
    // also makes a second Release harmless, for instance an explicit call followed by the
    // destructor.
    delete m_initial;
    m_initial = nullptr;
    for (swFireStation* station : m_reinforcements)
        delete station;
    m_reinforcements.clear();
    m_grants.clear();
    m_dispatchExists = false;
    m_starts.clear();
    m_ends.clear();
}

void swFireStationManager::Update(const cglSFrameInfo* step)
{
    // Runs before the dispatch test, so a shown marker keeps animating in a mission without
    // stations.
    if (s_selection && s_selection->IsShown())
        s_selection->AdvanceAnimation(step);
    if (!m_dispatchExists)
        return;
    if (m_initial)
        m_initial->Update(step);
    for (swFireStation* station : m_reinforcements)
        station->Update(step);
}

swFireStation* swFireStationManager::GetReinforcement(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(m_reinforcements.size()))
        return nullptr;
    return m_reinforcements[index];
}

void swFireStationManager::CallInitialDispatch()
{
    if (m_initial)
        m_initial->Dispatch();
}

void swFireStationManager::CallReinforcement(int32_t index, bool immediate)
{
    swFireStation* station = GetReinforcement(index);
    if (!station)
        return;
    // The station has to leave the granted state before ProcessGrants runs. Left in state 0, it
    // would be set back to 4 there and could be offered again by the next grant.
    station->Dispatch();
    station->SetDispatchOrder(m_dispatchCounter++);
    if (!immediate)
    {
        // An immediate call skips this and leaves the queue as it is. The test is needed because
        // pop_front on an empty deque is undefined.
        if (!m_grants.empty())
            m_grants.pop_front();
        ProcessGrants();
    }
}

bool swFireStationManager::FlagsCallableGround(const Grant& grant) const
{
    // Flags beyond the built stations are ignored: with two stations, flags 2 and 3 have no
    // effect. A station already granted also counts, so a second grant for it can wait in the
    // queue for a later turn.
    for (uint32_t i = 0; i < MAX_REINFORCEMENTS && i < m_reinforcements.size(); ++i)
    {
        const swFireStation* s = m_reinforcements[i];
        if (grant[i] && !s->IsAirSupport() &&
            (s->GetState() == swSTATION_GRANTED || s->GetState() == swSTATION_NOT_GRANTED))
            return true;
    }
    return false;
}

void swFireStationManager::GrantReinforcements(const Grant& grant)
{
    if (!FlagsCallableGround(grant))
        return;
    m_grants.push_back(grant);
    // A size of 1 means the new grant is itself the front. With more entries an earlier offer is
    // still open, and this one waits until CallReinforcement removes those ahead of it.
    if (m_grants.size() == 1)
        ProcessGrants();
}

void swFireStationManager::ProcessGrants()
{
    // Withdraws the previous offer first, since the test below counts only stations in state 4 as
    // waiting. Example: two grants flag stations 0 and 1, and the player calls 0. Station 0 is
    // travelling, station 1 falls back to 4, and the second grant then offers station 1 alone.
    for (swFireStation* s : m_reinforcements)
        if (!s->IsAirSupport() && s->GetState() == swSTATION_GRANTED)
            s->SetState(swSTATION_NOT_GRANTED);
    auto frontFlagsWaiting = [this](const Grant& grant) {
        for (uint32_t i = 0; i < m_reinforcements.size(); ++i)
            if (grant[i] && m_reinforcements[i]->GetState() == swSTATION_NOT_GRANTED)
                return true;
        return false;
    };
    // A grant whose flagged stations are all under way or on site is discarded, not postponed
    // until they are free again.
    while (!m_grants.empty() && !frontFlagsWaiting(m_grants.front()))
        m_grants.pop_front();
    if (m_grants.empty())
        return;
    // The front grant stays in the queue while its stations are on offer; CallReinforcement
    // removes it once the player has chosen.
    const Grant& front = m_grants.front();
    for (uint32_t i = 0; i < m_reinforcements.size(); ++i)
    {
        swFireStation* s = m_reinforcements[i];
        if (front[i] && !s->IsAirSupport() && s->GetState() == swSTATION_NOT_GRANTED)
            s->SetState(swSTATION_GRANTED);
    }
}

void swFireStationManager::GrantAirSupport()
{
    // Takes effect at once without queueing, and ProcessGrants skips air support, so a later
    // ground grant does not withdraw it.
    for (swFireStation* s : m_reinforcements)
        if (s->IsAirSupport() && s->GetState() == swSTATION_NOT_GRANTED)
            s->SetState(swSTATION_GRANTED);
}

void swFireStationManager::CallAirSupport(const mmPnt3<float>& point)
{
    if (s_multiplayer)
        return; // the game-command manager carries the order to every peer
    PerformAirSupport(point);
}

void swFireStationManager::PerformAirSupport(const mmPnt3<float>& point)
{
    for (swFireStation* s : m_reinforcements)
    {
        if (!s->IsAirSupport())
            continue;
        // The two draws are separate statements to fix their order. Peers share the simulation's
        // random sequence, so swapping, merging or skipping a draw would give them different
        // targets and shift later draws.
        const int32_t ry = sbSimUtil::s_Rand();
        const int32_t rx = sbSimUtil::s_Rand();
        const float radius = s->GetRandomRadius();
        mmPnt3<float> target = point;
        // Maps a draw of 0 to +radius and 32767 to -radius; with a radius of 50, the offset runs
        // from +50 to -50. The axes are independent, so the scatter fills a square, and a corner
        // lies further away than the radius.
        target.y += radius * (1.0f - static_cast<float>(ry) * 2.0f / 32767.0f);
        target.x += radius * (1.0f - static_cast<float>(rx) * 2.0f / 32767.0f);
        s->SetTarget(target);
        s->Dispatch();
        const int32_t pair[2] = {0, 0};
        sbHookVocalMessage("VOCAL_AIR_SUPPORT_CALLED", "&AirSupportCalled", pair);
        s_targeting = false;
        if (s_selection)
            s_selection->Hide();
    }
}

void swFireStationManager::CollectUnitsOfType(uint16_t type, kxVector<uint32_t>& out) const
{
    if (m_initial)
        m_initial->CollectUnitsOfType(type, out);
    for (const swFireStation* s : m_reinforcements)
        s->CollectUnitsOfType(type, out);
}

bool swFireStationManager::SerializeStation(swFireStation* station, uint32_t levelType, kxStreamIO& stream,
                                            uint32_t flags)
{
    // Even an unwanted block has to be parsed in full, because its length depends on its version
    // and unit count, and the next block starts right after it.
    if (station)
        return station->Serialize(levelType, stream, flags);
    swFireStation scratch; // a stored station this mission does not have
    return scratch.Serialize(levelType, stream, flags);
}

bool swFireStationManager::LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t flags)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    if (!wbSerializeTag(stream, wbTAG_BEGIN))
        return false;
    uint8_t stored = VERSION;
    if (!wbSerializeVersion(stream, VERSION, &stored))
        return false;
    if (stored >= 3)
    {
        // Each value is preloaded with the current state, so the same call writes it or overwrites
        // it on reading. A stored 0 skips the whole body, leaving the stations as Init built them.
        uint8_t exists = m_dispatchExists ? 1 : 0;
        if (stream.Serialize(&exists, 1, 1) != 1)
            return false;
        if (exists == 1)
        {
            // Version 3 has no such flag and always holds an initial block, hence the default of
            // 1.
            uint8_t hasInitial = 1;
            if (stored >= 4)
            {
                hasInitial = m_initial ? 1 : 0;
                if (stream.Serialize(&hasInitial, 1, 1) != 1)
                    return false;
            }
            if (hasInitial && !SerializeStation(m_initial, levelType, stream, flags))
                return false;
            uint32_t count = static_cast<uint32_t>(m_reinforcements.size());
            if (stream.Serialize(&count, 4, 1) != 1)
                return false;
            // Every block takes at least one byte, so a count above the bytes left cannot be
            // genuine. Refusing it here avoids a huge loop over damaged data.
            if (reading && count > stream.GetRemaining())
            {
                kxERROR(kxERR_FAILED, "Fire stations: %u stored stations do not fit in the stream", count);
                return false;
            }
            // The stored count drives the loop, not the list size. With 4 stored and 2 built,
            // blocks 2 and 3 go to the scratch station; with fewer stored than built, the
            // remaining stations keep their state.
            for (uint32_t i = 0; i < count; ++i)
                if (!SerializeStation(i < m_reinforcements.size() ? m_reinforcements[i] : nullptr, levelType,
                                      stream, flags))
                    return false;
            uint32_t grants = static_cast<uint32_t>(m_grants.size());
            if (stream.Serialize(&grants, 4, 1) != 1)
                return false;
            if (reading)
            {
                // Dividing the bytes left avoids the 32-bit wrap that multiplying the count could
                // cause. With 10 bytes left, at most 2 grants are accepted.
                if (grants > stream.GetRemaining() / MAX_REINFORCEMENTS)
                {
                    kxERROR(kxERR_FAILED, "Fire stations: %u stored grants do not fit in the stream", grants);
                    return false;
                }
                // The loaded grants replace the queue without being processed, since each
                // station's own block already restores whether it is on offer.
                m_grants.clear();
                for (uint32_t g = 0; g < grants; ++g)
                {
                    uint8_t bytes[MAX_REINFORCEMENTS];
                    if (stream.Serialize(bytes, 1, MAX_REINFORCEMENTS) != MAX_REINFORCEMENTS)
                        return false;
                    Grant grant{};
                    for (uint32_t i = 0; i < MAX_REINFORCEMENTS; ++i)
                        grant[i] = bytes[i] != 0;
                    m_grants.push_back(grant);
                }
            }
            else
                for (const Grant& grant : m_grants)
                {
                    uint8_t bytes[MAX_REINFORCEMENTS];
                    for (uint32_t i = 0; i < MAX_REINFORCEMENTS; ++i)
                        bytes[i] = grant[i] ? 1 : 0;
                    if (stream.Serialize(bytes, 1, MAX_REINFORCEMENTS) != MAX_REINFORCEMENTS)
                        return false;
                }
            if (stream.Serialize(&m_dispatchCounter, 4, 1) != 1)
                return false;
        }
    }
    else if (m_dispatchExists)
    {
        // These older layouts carry no flag for an existing dispatch, so the stations built by
        // Init decide whether blocks are expected.
        if (!SerializeStation(m_initial, levelType, stream, flags))
            return false;
        uint8_t unused = 0;
        if (stream.Serialize(&unused, 1, 1) != 1)
            return false;
        uint32_t count = static_cast<uint32_t>(m_reinforcements.size());
        // Version 1 stores no count, so the number of stations built from the settings is used
        // instead.
        if (stored == 2 && stream.Serialize(&count, 4, 1) != 1)
            return false;
        if (reading && count > stream.GetRemaining())
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!SerializeStation(i < m_reinforcements.size() ? m_reinforcements[i] : nullptr, levelType, stream,
                                  flags))
                return false;
    }
    return wbSerializeTag(stream, wbTAG_END);
}
