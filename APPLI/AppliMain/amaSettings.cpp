/*
 * Registers the settings with their default texts, then lets console instructions and the start-up
 * files change them. Declaration has to come before the files are read, because it installs the
 * command through which a line such as "LimitFPS 30" reaches its setting. Two settings also act on
 * the application at once; the others are only stored. The display options take a separate path,
 * from the user configuration to the engine's requested mode and the global settings. Two helpers
 * work out a window size that fits and a back-buffer format.
 */
#include "APPLI/AppliMain/amaSettings.h"

#include "APPLI/AppliMain/amaConstants.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "CORE/CoreConsole/ccConsole.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Game/gamOption.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"

#include <algorithm>
#include <cstring>

// The order matters: entries before amaFIRST_CONSOLE_VARIABLE are registered as settings but get
// no console command.
const amaSettingDecl amaSettings[amaSETTING_COUNT] = {
    {"UseMenu", "1"},
    {"UseInterface", "1"},
    {"AutoSaveDelay", "0"},
    {"LimitFPS", "0"},
    {"Language", "ENG"},
    {"Country", "_us"},
    {"UseTutorial", "1"},
    {"sndUseSound", "1"},
    {"sndStreamVolume", "80"},
    {"snd2DVolume", "80"},
    {"snd3DVolume", "80"},
    {"sndMasterVolume", "100"},
    {"sndListenerCoeff", "0.75"},
    {"sndDopplerFactor", "1.00"},
    {"sndRolloffFactor", "1.00"},
    {"dispHardwareCursor", "1"},
    {"FxFireEnable", "1"},
    {"FxHeatEnable", "0"},
    {"FxAlphaRefEnable", "1"},
    {"FxGlowEnable", "1"},
    {"FxGlowTexturesEnable", "1"},
    {"FxGhostEnable", "1"},
    {"FxGhostVehicleEnable", "0"},
    {"FxOpeningsGhostEnable", "1"},
    {"FxMipMapBias", "0.0"},
    {"LightmapsLoading", "1"},
    {"DynamicShadows", "1"},
    {"OptimizedDynShadows", "0"},
    {"AttackCoef", "1.0"},
    {"NetworkType", "client"},
    {"NetworkAddress", "127.0.0.1:28999"},
    {"NetworkName", "Player"},
    {"NetworkLevel", "unknown"},
    {"NetworkPlayers", "16"},
    {"NetworkCheckSynchro", "0"},
    {"NetworkStallSeconds", "30"}, // how long the host waits for a player's frames before it drops him
};

namespace
{
// The console keeps a pointer to each record's help text: the records live as long as the program.
kxInstructionDeclWithData s_variables[amaSETTING_COUNT];

struct FpsLimit
{
    int32_t framesPerSecond;
    uint32_t menuItem;
};
// Frame rates that have a menu item of their own; another rate still sets the limit but selects
// item 0.
constexpr FpsLimit kFpsLimits[] = {
    {1, amaMainApplication::MENU_FPS_1},   {5, amaMainApplication::MENU_FPS_5},
    {10, amaMainApplication::MENU_FPS_10}, {20, amaMainApplication::MENU_FPS_20},
    {30, amaMainApplication::MENU_FPS_30}, {60, amaMainApplication::MENU_FPS_60},
};
} // namespace

bool amaDeclareSettings(amaMainApplication* application)
{
    wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    if (!settings)
        return false;
    for (int32_t i = 0; i < amaSETTING_COUNT; ++i)
    {
        const amaSettingDecl& decl = amaSettings[i];
        settings->Register(decl.name, decl.defaultText);
        if (i < amaFIRST_CONSOLE_VARIABLE)
            continue;
        kxInstructionDeclWithData& record = s_variables[i];
        // Clearing the record first keeps both texts zero-terminated, since strncpy copies at most
        // one byte less than each array holds.
        std::memset(&record, 0, sizeof(record));
        std::strncpy(record.name, decl.name, sizeof(record.name) - 1);
        record.callback = amaOnSettingCommand;
        record.minParams = 1;
        record.maxParams = 1;
        record.userData = application;
        std::strncpy(record.help, decl.name, sizeof(record.help) - 1);
        ccConsole::RegisterCommand(record);
    }
    return true;
}

// words[0] is the setting's name and words[1] its new value; fewer than two words change nothing.
void amaOnSettingCommand(const kxVString& words, void* context)
{
    wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    if (!settings || words.size() < 2)
        return;
    const char* name = words[0].GetText();
    const char* value = words[1].GetText();
    // The context is cast only while it is still the current application. Otherwise the setting is
    // stored and nothing is applied.
    amaMainApplication* application =
        context && context == amaMainApplication::s_GetApplication() ? static_cast<amaMainApplication*>(context) : nullptr;

    if (kxStrICmp(name, "AutoSaveDelay") == 0)
    {
        settings->Set("AutoSaveDelay", value);
        // The value is read back as a number of minutes, and the application takes seconds: 1.5
        // becomes 90, and a negative value counts as 0.
        float minutes = settings->GetFloat("AutoSaveDelay");
        if (minutes < 0.0f)
            minutes = 0.0f;
        if (application)
            application->SetAutoSaveDelay(minutes * 60.0f);
    }
    else if (kxStrICmp(name, "LimitFPS") == 0)
    {
        settings->Set("LimitFPS", value);
        int32_t n = settings->GetInt("LimitFPS");
        if (n < 0)
            n = 0;
        uint32_t item = n == 0 ? static_cast<uint32_t>(amaMainApplication::MENU_FPS_NO_LIMIT) : 0u;
        for (const FpsLimit& limit : kFpsLimits)
            if (limit.framesPerSecond == n)
                item = limit.menuItem;
        // The limit is passed on as a frame time: 30 gives item MENU_FPS_30 and about 33.3 ms, 45
        // gives item 0 and about 22.2 ms, and 0 or less gives the no-limit item and 0 ms.
        const float milliseconds = n == 0 ? 0.0f : 1000.0f / static_cast<float>(n);
        if (application)
            application->SetFpsLimit(item, milliseconds);
    }
    else
        settings->Set(name, value);
}

void amaFitWindowSize(int32_t& width, int32_t& height, int32_t minWidth, int32_t minHeight, int32_t usableWidth,
                      int32_t usableHeight)
{
    if (width < minWidth || height < minHeight)
    {
        // Kept in locals so that the warning can still print the size that was asked for.
        const int32_t raisedWidth = std::max(width, minWidth);
        const int32_t raisedHeight = std::max(height, minHeight);
        kxERROR(kxERR_WARNING, "Display size %d x %d is below the minimum %d x %d: the window is %d x %d", width,
                height, minWidth, minHeight, raisedWidth, raisedHeight);
        width = raisedWidth;
        height = raisedHeight;
    }
    // The minimum is applied last, so it wins over a smaller screen. With a minimum of 800, a
    // width of 1600 becomes 1280 on a usable 1280, but 800 on a usable 700. A usable size of 0 or
    // less sets no upper bound.
    const int32_t fitWidth = usableWidth > 0 ? std::max(std::min(width, usableWidth), minWidth) : width;
    const int32_t fitHeight = usableHeight > 0 ? std::max(std::min(height, usableHeight), minHeight) : height;
    if (fitWidth != width || fitHeight != height)
    {
        kxERROR(kxERR_WARNING, "Display size %d x %d does not fit the screen's usable area %d x %d: the window is %d x %d",
                width, height, usableWidth, usableHeight, fitWidth, fitHeight);
        width = fitWidth;
        height = fitHeight;
    }
}

// 0 for a depth other than 16 or 32.
uint32_t amaBackBufferFormat(int32_t bitDepth)
{
    if (bitDepth == 32)
        return mgD3DFMT_X8R8G8B8;
    if (bitDepth == 16)
        return mgD3DFMT_R5G6B5;
    return 0;
}

// The result tells only whether the main start-up file ran; the player's file and the user options
// do not affect it.
bool amaReadSettingsFiles()
{
    wbGlobalSettings* settings = wbGlobalSettings::s_Get();

    // 2. The start-up file, one console instruction a line.
    kxString path(amaConfigFolder);
    path += amaStartFile;
    bool ran = false;
    if (kxInstruction* table = kxInstruction::s_GetInstance())
    {
        ran = table->ExecuteFile(path);
        // The player's own start-up file (the settings the game wrote back) runs after it: its values win.
        const kxString player("Save\\Config\\Start.ini");
        if (kxFileExistsOnDisk(player, true))
            table->ExecuteFile(player);
    }
    else
        kxERROR(kxERR_FAILED, "Can't read %s", path.GetText());

    // 3. Only the command line turns the menu off.
    if (settings)
        settings->Set("UseMenu", "1");

    // 4.-5.
    kxERROR(kxERR_TRACE, "User Game Setup");
    gamOption options;
    kxString userConfig(amaConfigFolder);
    userConfig += amaUserConfigFile;
    (void)options.Load(userConfig); // missing user options leave the defaults

    // 6. The display mode asked of the device.
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
    {
        // Starting from the engine's current request keeps the fields that are not set here.
        // Window and full-screen sizes both take the one display size from the options.
        mgRequestedMode mode = engine->GetRequestedMode();
        mode.windowWidth = options.displayWidth;
        mode.windowHeight = options.displayHeight;
        mode.fullScreenWidth = options.displayWidth;
        mode.fullScreenHeight = options.displayHeight;
        mode.backBufferFormat = amaBackBufferFormat(options.displayDepth);
        engine->SetRequestedMode(mode);
    }

    // 7.
    if (settings)
        settings->options = options;
    return ran;
}
