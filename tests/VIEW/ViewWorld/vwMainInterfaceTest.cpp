/*
 * Drives the static window-message hook of the main interface with hand-made key messages and
 * checks where each key ends up: in the console's line while the console is shown, otherwise in
 * the key mapper's bound callbacks. Modifier keys are set directly in the shared keyboard state,
 * since no message here reports them. Console, interface and keyboard state are global, so the key
 * tests reset or destroy them at the end. A last test checks which localisation file path a
 * language code gives.
 */
#include "VIEW/ViewWorld/vwMainInterface.h"

#include "CORE/CoreConsole/ccConsole.h"
#include "CORE/CoreKeyMap/ckKeyMapper.h"
#include "PLATFORM/System/plKeyboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
constexpr plLPARAM kGraveKey = 0x00290001; // scan code 0x29 in bits 16-23

TEST(vwMainInterface, KeysOfTheMainWindowReachTheConsole)
{
    vwMainInterface::s_OnWindowMessage(1, plWM_KEYDOWN, plVK_OEM_3, kGraveKey); // no console yet: nothing
    ccConsole* console = ccConsole::s_Create();
    ASSERT_NE(console, nullptr);
    plResetKeyboard();
    plSetKeyDown(plVK_LCONTROL, true);

    // Sent while Ctrl is already down, so the message type is the sole difference from the press
    // that opens the console below.
    vwMainInterface::s_OnWindowMessage(1, plWM_KEYUP, plVK_OEM_3, kGraveKey);
    EXPECT_FALSE(console->IsVisible()); // only key presses
    vwMainInterface::s_OnWindowMessage(1, plWM_KEYDOWN, plVK_OEM_3, kGraveKey);
    EXPECT_TRUE(console->IsVisible()); // Ctrl with the key left of "1"
    plSetKeyDown(plVK_LCONTROL, false);

    vwMainInterface::s_OnWindowMessage(1, plWM_KEYDOWN, 'K', 0x00250001);
    EXPECT_STREQ(console->GetLine().GetText(), "k");
    // The text comes from the key press alone: if the character message were typed too, each key
    // would appear twice.
    vwMainInterface::s_OnWindowMessage(1, plWM_CHAR, 'x', 0x002D0001);
    EXPECT_STREQ(console->GetLine().GetText(), "k");

    ccConsole::s_Destroy();
    plResetKeyboard();
}
} // namespace

namespace
{
int g_pauses = 0;
int g_camLeft = 0;
void OnPause(uint32_t, void*) { ++g_pauses; }
void OnCamLeft(uint32_t, void*) { ++g_camLeft; }

TEST(vwMainInterface, KeysReachTheKeyMapperWhileTheConsoleIsHidden)
{
    std::filesystem::create_directories("Data/Config");
    // The literal is split after \xE8 because a hex escape takes every hex digit that follows, and
    // the "c" would be read as part of it. The temporary stream closes at the end of the
    // statement, so the file is complete before the interface is created.
    std::ofstream("Data/Config/KeyMapper.ini") << "PauseGame KeyDown p\nCamLeft KeyRepeat Fl\xE8" "cheGauche\n";
    plResetKeyboard();
    g_pauses = g_camLeft = 0;
    vwMainInterface* main = vwMainInterface::s_CreateInstance();
    ckKeyMapper* keys = main->GetKeyMapper();
    ASSERT_NE(keys, nullptr);
    ASSERT_TRUE(keys->BindAction("PauseGame", OnPause, nullptr));
    ASSERT_TRUE(keys->BindAction("CamLeft", OnCamLeft, nullptr));

    vwMainInterface::s_OnWindowMessage(1, plWM_KEYDOWN, 'P', 0x00190001);
    vwMainInterface::s_OnWindowMessage(1, plWM_KEYUP, 'P', 0x00190001);
    EXPECT_EQ(g_pauses, 1);

    // A held repeat key fires at the press and at every update of the interface.
    vwMainInterface::s_OnWindowMessage(1, plWM_KEYDOWN, 37, 0x004B0001);
    main->Update(nullptr);
    main->Update(nullptr);
    vwMainInterface::s_OnWindowMessage(1, plWM_KEYUP, 37, 0x004B0001);
    main->Update(nullptr);
    // One call at the press plus one for each of the two updates while held makes 3; the update
    // after the release adds none.
    EXPECT_EQ(g_camLeft, 3);

    // With the console shown, key presses are typed into it, not played.
    ccConsole* console = ccConsole::s_Create();
    plSetKeyDown(plVK_LCONTROL, true);
    vwMainInterface::s_OnWindowMessage(1, plWM_KEYDOWN, plVK_OEM_3, kGraveKey);
    // Ctrl goes up before P is sent, so the console gets a plain key.
    plSetKeyDown(plVK_LCONTROL, false);
    ASSERT_TRUE(console->IsVisible());
    vwMainInterface::s_OnWindowMessage(1, plWM_KEYDOWN, 'P', 0x00190001);
    vwMainInterface::s_OnWindowMessage(1, plWM_KEYUP, 'P', 0x00190001);
    EXPECT_EQ(g_pauses, 1);

    ccConsole::s_Destroy();
    vwMainInterface::s_DestroyInstance();
    plResetKeyboard();
}
} // namespace

#include "tests/KXLIB/Core/kxErrorCapture.h"

namespace
{
TEST(vwMainInterface, TheLanguageFileIsTheLanguageFolderOnesElseTheLocaliseFolderOnesElseEnglish)
{
    namespace fs = std::filesystem;
    fs::remove_all("Data/Localize");
    fs::create_directories("Data/Localize/Lang_FRA");
    // FRA exists in both places, which proves the language folder wins; GER exists only in the
    // outer folder.
    std::ofstream("Data/Localize/Lang_FRA/GameTraductionDB_FRA.loc") << "x";
    std::ofstream("Data/Localize/GameTraductionDB_FRA.loc") << "x";
    std::ofstream("Data/Localize/GameTraductionDB_GER.loc") << "x";
    // This file is not created here, so the fallback path is returned even when nothing is there.
    const char* const english = "Data/Localize/Lang_ENG/GameTraductionDB_ENG.loc";
    struct Case
    {
        const char* code;
        const char* file;
        const char* report; // "" for none
    } const cases[] = {
        {"FRA", "Data/Localize/Lang_FRA/GameTraductionDB_FRA.loc", ""},
        {"GER", "Data/Localize/GameTraductionDB_GER.loc", ""},
        {"ITA", english, "Localization file 'Data/Localize/Lang_ITA/GameTraductionDB_ITA.loc' not found."},
        {"../FRA", english, "Invalid language key '../FRA' ignored"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        // A new capture for each case keeps one language's report from counting for the next.
        kxErrorCapture reports({kxERR_FAILED});
        EXPECT_STREQ(vwMainInterface::s_LanguageFilePath(c.code).GetText(), c.file);
        if (*c.report)
            EXPECT_TRUE(reports.Has(kxERR_FAILED, c.report));
        else
            EXPECT_TRUE(reports.Texts(kxERR_FAILED).empty());
    }
    fs::remove_all("Data/Localize");
}
} // namespace
