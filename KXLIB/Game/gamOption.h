#pragma once
// The user's display, quality and sound options, read at start-up from an options file in the INI
// format ("UserConfig.ini" for the game). The file chooses a quality level; the display mode and the
// detailed quality settings then come from the sections of that level ("HIGH_DISPLAY",
// "HIGH_QUALITY", "HIGH_OPTION", ...). A backup with the extension ".sav" restores the file when it
// cannot be read. The application reads the fields directly.
#include "KXLIB/Core/kxINI.h"

// Quality levels, the index of their names in the files.
enum gamEQuality : int32_t
{
    gamQUALITY_LOW = 0,
    gamQUALITY_MEDIUM = 1,
    gamQUALITY_HIGH = 2,
    gamQUALITY_CUSTOM = 3,
};

class gamOption
{
public:
    gamOption();          // the defaults below
    virtual ~gamOption();

    // Reads the options; when the file cannot be read, copies the backup over it and reads again.
    // False when neither can be read (the fields keep their values).
    [[nodiscard]] bool Load(const kxString& fileName);
    // The display, quality and option sections of one quality level.
    void LoadLevelSettings(kxINI& ini, int32_t level);

    static const char* s_QualityName(int32_t level); // "LOW" .. "CUSTOM"; "MEDIUM" outside the range
    // Index of a level name (any case); an unknown name reports "Error in Convert()" on channel -4
    // and gives MEDIUM.
    static int32_t s_ConvertQuality(const char* name);

    int32_t computeQuality;    // [4] level index of "gfxComputeQuality"
    int32_t quality;           // [1] level index of "gfxQuality": chooses the sections read
    bool useHardwareSound;     // [true]
    char videoCard[512];       // [""] at most 511 characters
    int32_t displayWidth;      // [800] pixels
    int32_t displayHeight;     // [600] pixels
    int32_t displayDepth;      // [16] bits per pixel
    int32_t textureQuality;    // [1]
    int32_t shadowQuality;     // [0]
    int32_t characterQuality;  // [1]
    int32_t particleQuality;   // [2]
    bool particleClipping;     // [true]
    bool glow;                 // [true]
    bool destroyEnvironment;   // [true]
    bool reflection;           // [true]
    int32_t shaderQuality;     // [2]
    int32_t minFullScreenWidth;  // [800] pixels
    int32_t minFullScreenHeight; // [600] pixels
    kxString fileName;         // the options file last loaded
    bool defaultsRestored;     // [true] the file could not be read at the first attempt
};
