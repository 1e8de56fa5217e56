#include "APPLI/AppliData/adtMultiplayerProfile.h"

#include "APPLI/AppliData/adtGameData.h"
#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "WORLD/WorldBase/wbTag.h"

#include <cstdio>

namespace
{
// The localised text of a key without its carriage returns; "&NoName"'s when the key has none, empty
// before the interface's texts are loaded.
void LocalizedText(const char* key, kxWString& out)
{
    out = kxWString();
    moWidgetManager* widgets = moWidgetManager::s_Get();
    if (!widgets)
        return;
    widgets->GetText(key, out);
    if (out.IsEmpty())
        widgets->GetText("&NoName", out);
    for (int32_t i = out.GetLength() - 1; i >= 0; --i)
        if (out[i] == u'\r')
            out.Erase(i, 1);
}
} // namespace

adtMultiplayerProfile::adtMultiplayerProfile() : m_address(DEFAULT_ADDRESS)
{
}

void adtMultiplayerProfile::Load()
{
    LocalizedText("&DefaultAlias", m_alias);
    m_address = DEFAULT_ADDRESS;
    LocalizedText("&DefaultGameDesc", m_description);
    m_gameMode = 0;
    m_sharedMission = 0;
    m_coopMission = 0;
    m_difficulty = 1;
    BuildStationLists();
    for (int32_t& station : m_chosenStations)
        station = 0;
    adtReadSaveFile(PROFILE_FILE, [this](kxStreamIO& stream) { return Serialize(stream); });
}

void adtMultiplayerProfile::BuildStationLists()
{
    m_stationFiles.clear();
    m_stationNames.clear();
    kxINI base;
    base.Load(kxString(BASE_MISSION), false, true); // a missing file offers no station
    for (int32_t n = 0; n < MAX_STATIONS; ++n)
    {
        char key[32];
        std::snprintf(key, sizeof key, "Station%d", n);
        base.GetValue("COOPERATIVE", key, "");
        const kxString file = base.GetLastValue();
        if (file.IsEmpty())
            break;
        m_stationFiles.push_back(file);
        kxString path(swFireStation::FOLDER);
        path.Append(file);
        path += ".cfg";
        kxINI station;
        if (station.Load(path, false, false))
        {
            station.GetValue("FIRESTATION", "Name", "");
            m_stationNames.push_back(station.GetLastValue());
        }
    }
}

bool adtMultiplayerProfile::Save()
{
    return adtWriteSaveFile(PROFILE_FILE, [this](kxStreamIO& stream) { return Serialize(stream); });
}

bool adtMultiplayerProfile::Serialize(kxStreamIO& stream)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    if (stored >= 1 && stream.Serialize(m_chosenStations, 4, SLOTS) != static_cast<uint32_t>(SLOTS))
        return false;
    if (!m_alias.Serialize(stream) || !m_address.Serialize(stream) || !m_description.Serialize(stream))
        return false;
    if (stream.Serialize(&m_gameMode, 4, 1) != 1 || stream.Serialize(&m_sharedMission, 4, 1) != 1 ||
        stream.Serialize(&m_coopMission, 4, 1) != 1 || stream.Serialize(&m_difficulty, 4, 1) != 1)
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}

void adtMultiplayerProfile::SetAlias(const kxWString& alias)
{
    m_alias = alias;
    (void)Save(); // a failed save is reported; the profile keeps the value
}

void adtMultiplayerProfile::SetAddress(const kxString& address)
{
    m_address = address;
    (void)Save(); // a failed save is reported; the profile keeps the value
}

void adtMultiplayerProfile::SetGameDescription(const kxWString& description)
{
    m_description = description;
    (void)Save(); // a failed save is reported; the profile keeps the value
}

void adtMultiplayerProfile::SetGameMode(int32_t mode)
{
    m_gameMode = mode;
    (void)Save(); // a failed save is reported; the profile keeps the value
}

void adtMultiplayerProfile::SetSharedMission(int32_t index)
{
    m_sharedMission = index;
    (void)Save(); // a failed save is reported; the profile keeps the value
}

void adtMultiplayerProfile::SetCoopMission(int32_t index)
{
    m_coopMission = index;
    (void)Save(); // a failed save is reported; the profile keeps the value
}

void adtMultiplayerProfile::SetDifficulty(int32_t difficulty)
{
    m_difficulty = difficulty;
    (void)Save(); // a failed save is reported; the profile keeps the value
}

void adtMultiplayerProfile::SetChosenStation(int32_t slot, int32_t station)
{
    if (slot < 0 || slot >= SLOTS)
        return;
    m_chosenStations[slot] = station;
    (void)Save(); // a failed save is reported; the profile keeps the value
}

int32_t adtMultiplayerProfile::GetChosenStation(int32_t slot) const
{
    return slot >= 0 && slot < SLOTS ? m_chosenStations[slot] : 0;
}
