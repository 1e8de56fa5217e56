#pragma once
// The game's settings: named texts in the global settings (wbGlobalSettings) with their defaults,
// each but UseMenu and UseInterface also a console variable of the same name, so that the console
// and the lines of "Start.ini" change them. The user options of "UserConfig.ini" give the requested
// display mode and join the global settings.
#include "KXLIB/Core/kxVString.h"

#include <cstdint>

class amaMainApplication;

struct amaSettingDecl
{
    const char* name;
    const char* defaultText;
};

constexpr int32_t amaSETTING_COUNT = 36;
constexpr int32_t amaFIRST_CONSOLE_VARIABLE = 2; // UseMenu and UseInterface are no console variables
extern const amaSettingDecl amaSettings[amaSETTING_COUNT]; // in declaration order

// Registers every setting with its default, in order, each from AutoSaveDelay on followed by its
// console variable (one value; the application as context; the name as help text). False when there
// are no global settings.
bool amaDeclareSettings(amaMainApplication* application);

// The console variables' callback: words[0] is the name as typed, words[1] the value.
// - AutoSaveDelay (any case): the setting takes the value; read back as a float, negative as 0, times
//   60 is the application's autosave delay in seconds.
// - LimitFPS (any case): the setting takes the value; read back as an integer n, negative as 0:
//   0 -> menu item 40026 and no limit; 1, 5, 10, 20, 30, 60 -> their menu items and 1000 / n ms;
//   any other n -> menu item 0 and 1000 / n ms.
// - any other name: the setting of that name takes the value.
// The application's fields change only when context is the live application.
void amaOnSettingCommand(const kxVString& words, void* context);

// The start-up's reading of the settings, after amaDeclareSettings: "Start.ini" of the configuration
// folder run as console instructions; UseMenu set to "1"; "User Game Setup" traced; the user options
// read from "UserConfig.ini" of the same folder; their display size put into both size pairs of the
// engine's requested mode, and the back-buffer format from their bit depth (32 -> 22, 16 -> 23,
// anything else -> 0); the options copied into the global settings. True when "Start.ini" ran.
bool amaReadSettingsFiles();

// The size the game's window opens at, from the size the user options ask for (width, height, changed
// in place): a size below the minimum (the options' minimum full-screen size) is raised to it; a size
// larger than the usable area of the screen (usable sizes below 1: not known) is lowered to the
// largest that fits, never below the minimum. Each change is reported once on channel 0 ("Warning")
// with the size asked for and the size given.
void amaFitWindowSize(int32_t& width, int32_t& height, int32_t minWidth, int32_t minHeight, int32_t usableWidth,
                      int32_t usableHeight);

// The back-buffer format of a bit depth: 22 for 32, 23 for 16, else 0.
uint32_t amaBackBufferFormat(int32_t bitDepth);
