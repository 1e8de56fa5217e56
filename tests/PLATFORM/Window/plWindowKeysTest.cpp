#include "PLATFORM/Window/plWindowKeys.h"

#include "PLATFORM/System/plKeyboard.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

namespace
{
TEST(plWindowKeys, KeysMapToTheOriginalVirtualKeysAndScanCodes)
{
    const struct
    {
        SDL_Scancode sdl;
        int vk;
        int side;
        int scan;
        bool extended;
    } cases[] = {
        {SDL_SCANCODE_A, 'A', 'A', 0x1E, false},
        {SDL_SCANCODE_Q, 'Q', 'Q', 0x10, false},
        {SDL_SCANCODE_Z, 'Z', 'Z', 0x2C, false},
        {SDL_SCANCODE_1, '1', '1', 0x02, false},
        {SDL_SCANCODE_0, '0', '0', 0x0B, false},
        {SDL_SCANCODE_GRAVE, plVK_OEM_3, plVK_OEM_3, 0x29, false}, // the console's key
        {SDL_SCANCODE_ESCAPE, plVK_ESCAPE, plVK_ESCAPE, 0x01, false},
        {SDL_SCANCODE_RETURN, plVK_RETURN, plVK_RETURN, 0x1C, false},
        {SDL_SCANCODE_KP_ENTER, plVK_RETURN, plVK_RETURN, 0x1C, true},
        {SDL_SCANCODE_LSHIFT, plVK_SHIFT, plVK_LSHIFT, 0x2A, false},
        {SDL_SCANCODE_RSHIFT, plVK_SHIFT, plVK_RSHIFT, 0x36, false},
        {SDL_SCANCODE_LCTRL, plVK_CONTROL, plVK_LCONTROL, 0x1D, false},
        {SDL_SCANCODE_RCTRL, plVK_CONTROL, plVK_RCONTROL, 0x1D, true},
        {SDL_SCANCODE_LALT, plVK_MENU, plVK_LMENU, 0x38, false},
        {SDL_SCANCODE_RALT, plVK_MENU, plVK_RMENU, 0x38, true},
        {SDL_SCANCODE_UP, plVK_UP, plVK_UP, 0x48, true},
        {SDL_SCANCODE_DELETE, plVK_DELETE, plVK_DELETE, 0x53, true},
        {SDL_SCANCODE_PAGEDOWN, plVK_NEXT, plVK_NEXT, 0x51, true},
        {SDL_SCANCODE_F1, plVK_F1, plVK_F1, 0x3B, false},
        {SDL_SCANCODE_F10, plVK_F10, plVK_F10, 0x44, false},
        {SDL_SCANCODE_F12, plVK_F12, plVK_F12, 0x58, false},
        {SDL_SCANCODE_KP_5, plVK_NUMPAD0 + 5, plVK_NUMPAD0 + 5, 0x4C, false},
        {SDL_SCANCODE_KP_DIVIDE, plVK_DIVIDE, plVK_DIVIDE, 0x35, true},
        {SDL_SCANCODE_SEMICOLON, plVK_OEM_1, plVK_OEM_1, 0x27, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(SDL_GetScancodeName(c.sdl));
        plKeyCode code{};
        ASSERT_TRUE(plMapScancode(c.sdl, &code));
        EXPECT_EQ(code.virtualKey, c.vk);
        EXPECT_EQ(code.sideKey, c.side);
        EXPECT_EQ(code.scanCode, c.scan);
        EXPECT_EQ(code.extended, c.extended);
    }
}

TEST(plWindowKeys, AKeyTheOriginalDidNotHaveIsNotMapped)
{
    plKeyCode code{7, 7, 7, true};
    EXPECT_FALSE(plMapScancode(SDL_SCANCODE_AUDIONEXT, &code));
    EXPECT_EQ(code.virtualKey, 7); // untouched
    EXPECT_FALSE(plMapScancode(SDL_SCANCODE_A, nullptr));
}
} // namespace
