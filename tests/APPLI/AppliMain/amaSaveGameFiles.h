#pragma once
// Test helper: reading the fields of save games and level files, editing their header, and writing a
// save game in the layout of any readable version with the game's own writers of the world, the
// interface and the scripts.
#include "APPLI/AppliScript/ascScriptManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxHDFile.h"
#include "VIEW/ViewMenu/vmPageLoadGame.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"

#include <cstdint>
#include <cstring>
#include <string>

// Reads the fields of a file's bytes in order; ok turns false at the first field that is not there.
struct amaFileReader
{
    explicit amaFileReader(std::string data) : bytes(std::move(data)) {}

    std::string Text()
    {
        const uint32_t length = U32();
        if (!ok || length == 0 || bytes.size() - at < length)
        {
            ok = false;
            return "";
        }
        std::string text(bytes.data() + at, length - 1);
        at += length;
        return text;
    }
    uint32_t U32()
    {
        uint32_t value = 0;
        if (bytes.size() - at < 4)
        {
            ok = false;
            return 0;
        }
        std::memcpy(&value, bytes.data() + at, 4);
        at += 4;
        return value;
    }

    std::string bytes;
    size_t at = 0;
    bool ok = true;
};

inline std::string amaTextField(const std::string& text)
{
    const uint32_t length = static_cast<uint32_t>(text.size() + 1);
    std::string field(4, '\0');
    std::memcpy(field.data(), &length, 4);
    return field + text + std::string(1, '\0');
}

// Bytes of the header of a version-18 file: kind, version, version text and step count.
inline size_t amaHeaderSize(const std::string& bytes)
{
    amaFileReader reader(bytes);
    reader.Text();
    reader.Text();
    reader.Text();
    reader.U32();
    return reader.ok ? reader.at : 0;
}

// The file with its kind and version texts replaced; the rest of the header and the data kept.
inline std::string amaReplaceHeader(const std::string& bytes, const char* kind, const char* version)
{
    amaFileReader reader(bytes);
    reader.Text();
    reader.Text();
    return amaTextField(kind) + amaTextField(version) + bytes.substr(reader.at);
}

// A save game in the layout of the version: step count 42 (v >= 5), a summary (v >= 13), country
// "_de" (v >= 16), the mission "Harbour", the world (its save-game block from v 18), difficulty 0
// (v >= 14), the interface, the totals 1.5 and 2.5 and the times 30 s simulated and 40 s real
// (v >= 17), the scripts. True when every field was written.
inline bool amaWriteSaveGame(const char* path, uint32_t version, awdWorldManager& world, vwMainInterface& main,
                             ascScriptManager& scripts)
{
    kxHDFile file;
    if (!file.OpenFile(kxString(path), kxString("wb")))
        return false;
    if (wbGlobalSettings* settings = wbGlobalSettings::s_Get())
        settings->saveGameMode = 1; // the mission's own block goes into save games only
    bool ok = kxString("SAVEGAME").Write(file) && kxString(std::to_string(version).c_str()).Write(file);
    if (version >= 12)
        ok = ok && kxString("V1.04c").Write(file);
    uint32_t steps = 42;
    if (version >= 5)
        ok = ok && file.Write(&steps, 4, 1) == 1;
    if (version >= 13)
    {
        kxString title("&Harbour");
        kxDateTime date(2005, 7, 14, 10, 20, 0);
        ok = ok && vmPageLoadGame::s_SerializeSaveHeader(file, title, date);
    }
    if (version >= 16)
        ok = ok && kxString("_de").Write(file);
    ok = ok && kxString("Data\\Design\\Mission\\Harbour.mis").Write(file);
    ok = ok && world.SaveMission(path, &file, version, true);
    if (version >= 18)
        ok = ok && world.Serialize(file, version);
    uint32_t difficulty = 0;
    if (version >= 14)
        ok = ok && file.Write(&difficulty, 4, 1) == 1;
    ok = ok && main.Serialize(file, 18);
    const float totals[4] = {1.5f, 2.5f, 30.0f, 40.0f};
    if (version >= 17)
        ok = ok && file.Write(totals, 4, 4) == 4;
    ok = ok && scripts.Serialize(file, 18);
    file.Close();
    return ok;
}
