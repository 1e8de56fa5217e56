/*
 * Turns an options file into plain fields in two steps: the file names a quality level, and the
 * name of that level selects the three sections that give the display, quality and option values.
 * The constructor's settings stand until the file or its backup can be read. Names and indexes are
 * converted through one table, and what does not match falls back to MEDIUM.
 */
#include "KXLIB/Game/gamOption.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"

#include <cstring>
#include <string>

namespace
{
// Indexed by gamEQuality, so the order must follow the enum, and a new level needs its name here.
const char* const kQualityNames[] = {"LOW", "MEDIUM", "HIGH", "CUSTOM"};
} // namespace

gamOption::gamOption()
    : computeQuality(4)
    , quality(gamQUALITY_MEDIUM)
    , useHardwareSound(true)
    , videoCard{}
    , displayWidth(800)
    , displayHeight(600)
    , displayDepth(16)
    , textureQuality(1)
    , shadowQuality(0)
    , characterQuality(1)
    , particleQuality(2)
    , particleClipping(true)
    , glow(true)
    , destroyEnvironment(true)
    , reflection(true)
    , shaderQuality(2)
    , minFullScreenWidth(800)
    , minFullScreenHeight(600)
    , defaultsRestored(true)
{
}

gamOption::~gamOption() = default;

const char* gamOption::s_QualityName(int32_t level)
{
    return (level >= 0 && level <= gamQUALITY_CUSTOM) ? kQualityNames[level] : kQualityNames[gamQUALITY_MEDIUM];
}

int32_t gamOption::s_ConvertQuality(const char* name)
{
    for (int32_t i = 0; i <= gamQUALITY_CUSTOM; ++i)
        if (name && kxStrICmp(name, kQualityNames[i]) == 0)
            return i;
    kxERROR(kxERR_ASSERT, "Error in Convert()");
    return gamQUALITY_MEDIUM;
}

bool gamOption::Load(const kxString& name)
{
    fileName = name;
    kxINI ini;
    if (ini.Load(name, false, true))
        defaultsRestored = false;
    else
    {
        // Set before the second attempt, so it stays true even when the backup then loads. The
        // file name too has already changed when this returns false.
        defaultsRestored = true;
        kxString backup;
        kxRemoveExtension(backup, name);
        backup += ".sav";
        kxCopyFile(name, backup);
        if (!ini.Load(name, false, true))
            return false;
    }
    ini.GetValue("GFX", "gfxComputeQuality", "MEDIUM");
    computeQuality = s_ConvertQuality(ini.GetLastValue().GetText());
    ini.GetValue("GFX", "gfxQuality", "MEDIUM");
    quality = s_ConvertQuality(ini.GetLastValue().GetText());
    useHardwareSound = ini.GetBool("SND", "sndUseHardwareSound", true);
    LoadLevelSettings(ini, quality);
    minFullScreenWidth = ini.GetInt("INIT", "MIN_FULLSCREENSIZEWIDTH", 800);
    minFullScreenHeight = ini.GetInt("INIT", "MIN_FULLSCREENSIZEHEIGHT", 600);
    return true;
}

void gamOption::LoadLevelSettings(kxINI& ini, int32_t level)
{
    // A level outside 0 to 3 reads the MEDIUM sections, by way of s_QualityName.
    const std::string name = s_QualityName(level);
    const std::string display = name + "_DISPLAY", qualitySection = name + "_QUALITY", option = name + "_OPTION";

    ini.GetValue(display.c_str(), "dispVideocard", "Unknown");
    std::strncpy(videoCard, ini.GetLastValue().GetText(), sizeof(videoCard) - 1);
    // strncpy writes no terminator when the text fills the 511 characters it may copy, so the last
    // byte is set by hand.
    videoCard[sizeof(videoCard) - 1] = 0;
    displayWidth = ini.GetInt(display.c_str(), "dispResolutionWidth", 800);
    displayHeight = ini.GetInt(display.c_str(), "dispResolutionHeight", 600);
    displayDepth = ini.GetInt(display.c_str(), "dispDepth", 16);

    // These fallbacks serve a key missing from the file and are not all the constructor's values:
    // without ShadowQuality a loaded file gives 3, while an object never loaded has 0.
    textureQuality = ini.GetInt(qualitySection.c_str(), "TexQuality", 2);
    shadowQuality = ini.GetInt(qualitySection.c_str(), "ShadowQuality", 3);
    particleQuality = ini.GetInt(qualitySection.c_str(), "ParticleQuality", 2);
    particleClipping = ini.GetBool(qualitySection.c_str(), "ParticleClipping", true);
    characterQuality = ini.GetInt(qualitySection.c_str(), "CharacterQuality", 1);
    shaderQuality = ini.GetInt(qualitySection.c_str(), "ShaderQuality", 2);

    glow = ini.GetBool(option.c_str(), "Glow", true);
    destroyEnvironment = ini.GetBool(option.c_str(), "DestroyEnv", true);
    reflection = ini.GetBool(option.c_str(), "Reflection", true);
}
