#include "VIEW/ViewWorld/vwMainInterface.h"

#include "CORE/CoreConsole/ccConsole.h"
#include "PLATFORM/System/plKeyboard.h"

#include <gtest/gtest.h>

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

    vwMainInterface::s_OnWindowMessage(1, plWM_KEYUP, plVK_OEM_3, kGraveKey);
    EXPECT_FALSE(console->IsVisible()); // only key presses
    vwMainInterface::s_OnWindowMessage(1, plWM_KEYDOWN, plVK_OEM_3, kGraveKey);
    EXPECT_TRUE(console->IsVisible()); // Ctrl with the key left of "1"
    plSetKeyDown(plVK_LCONTROL, false);

    vwMainInterface::s_OnWindowMessage(1, plWM_KEYDOWN, 'K', 0x00250001);
    EXPECT_STREQ(console->GetLine().GetText(), "k");
    vwMainInterface::s_OnWindowMessage(1, plWM_CHAR, 'x', 0x002D0001);
    EXPECT_STREQ(console->GetLine().GetText(), "k");

    ccConsole::s_Destroy();
    plResetKeyboard();
}
} // namespace
