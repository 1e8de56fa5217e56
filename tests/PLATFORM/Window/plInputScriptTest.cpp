// The input script of headless runs: lines appended to the file named by BRIGADE_INPUT_SCRIPT reach
// the window as the messages a mouse and a keyboard give, in order, a line at a time as it is ended.
#include "PLATFORM/Window/plInputScript.h"
#include "PLATFORM/Window/plWindow.h"

#include "PLATFORM/System/plKeyboard.h"
#include "PLATFORM/Window/plWindowKeys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
std::vector<plMessage> g_input;

plLRESULT KeepInput(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    if (message == plWM_MOUSEMOVE || (message >= plWM_LBUTTONDOWN && message <= plWM_MBUTTONDBLCLK) ||
        message == plWM_KEYDOWN || message == plWM_KEYUP || message == plWM_MOUSEWHEEL)
        g_input.push_back({window, message, wParam, lParam, 0});
    return 0;
}

class plInputScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plResetKeyboard();
        g_input.clear();
        std::ofstream(m_file, std::ios::trunc);
        plWindowDesc desc;
        desc.title = "script";
        desc.style = plWS_OVERLAPPEDWINDOW;
        desc.width = 320;
        desc.height = 200;
        desc.procedure = KeepInput;
        m_window = plCreateWindow(desc);
        ASSERT_NE(m_window, 0u) << plGetWindowError();
        ::setenv("BRIGADE_INPUT_SCRIPT", m_file.c_str(), 1);
        Pump();
        g_input.clear();
    }
    void TearDown() override
    {
        ::unsetenv("BRIGADE_INPUT_SCRIPT");
        plDestroyWindow(m_window);
        Pump();
        plTakeInputScriptShot(nullptr);
        std::remove(m_file.c_str());
        plResetKeyboard();
    }
    void Append(const std::string& text) const { std::ofstream(m_file, std::ios::app) << text; }
    static void Pump()
    {
        plMessage m;
        while (plPeekMessage(&m, 0, plPM_REMOVE))
            plDispatchMessage(m);
    }

    std::string m_file = "input_script.txt";
    uint32_t m_window = 0;
};

TEST_F(plInputScriptTest, LinesBecomeTheMessagesOfAMouseAndAKeyboardInOrder)
{
    Append("move 40 30\ndown left\nup left\nmove 50 60\ndown right\nup right\nwheel 1\nkey Escape down\nkey Escape up\n");
    Pump();
    struct Expected
    {
        uint32_t message;
        plLPARAM point; // -1: not a pointer message
    };
    const std::vector<Expected> expected = {
        {plWM_MOUSEMOVE, plMakeLParam(40, 30)}, {plWM_LBUTTONDOWN, plMakeLParam(40, 30)},
        {plWM_LBUTTONUP, plMakeLParam(40, 30)}, {plWM_MOUSEMOVE, plMakeLParam(50, 60)},
        {plWM_RBUTTONDOWN, plMakeLParam(50, 60)}, {plWM_RBUTTONUP, plMakeLParam(50, 60)},
        {plWM_MOUSEWHEEL, -1}, {plWM_KEYDOWN, -1}, {plWM_KEYUP, -1}};
    ASSERT_EQ(g_input.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_input[i].message, expected[i].message);
        if (expected[i].point != -1)
        {
            EXPECT_EQ(g_input[i].lParam, expected[i].point);
        }
    }
    EXPECT_EQ(g_input[1].wParam & plMK_LBUTTON, plMK_LBUTTON); // the button down as it went down
    EXPECT_EQ(static_cast<uint32_t>(g_input[6].wParam) >> 16, 120u); // one notch away from the user
    EXPECT_EQ(g_input[7].wParam, static_cast<plWPARAM>(plVK_ESCAPE));
}

TEST_F(plInputScriptTest, ALineWaitsForItsEndAndALineNotUnderstoodIsSkipped)
{
    Append("move 12 3");
    Pump();
    EXPECT_TRUE(g_input.empty()); // the driver may be writing it still
    Append("4\njump 1 2\nkey NoSuchKey down\ndown thumb\n\nkey T down\n");
    Pump();
    ASSERT_EQ(g_input.size(), 2u);
    EXPECT_EQ(g_input[0].message, plWM_MOUSEMOVE);
    EXPECT_EQ(g_input[0].lParam, plMakeLParam(12, 34));
    EXPECT_EQ(g_input[1].message, plWM_KEYDOWN);
    EXPECT_EQ(g_input[1].wParam, static_cast<plWPARAM>('T'));
    Pump();
    EXPECT_EQ(g_input.size(), 2u); // each line is read once
}

TEST_F(plInputScriptTest, AShotIsAskedForOnceAfterTheInputBeforeItAndWrittenAsAPortablePixmap)
{
    std::string path;
    EXPECT_FALSE(plTakeInputScriptShot(&path));
    Append("shot frames/one.ppm\n");
    Pump();
    ASSERT_TRUE(plTakeInputScriptShot(&path));
    EXPECT_EQ(path, "frames/one.ppm");
    EXPECT_FALSE(plTakeInputScriptShot(&path)); // taken

    // A shot after input waits until the game has taken that input from the queue.
    Append("move 3 4\nshot frames/two.ppm\n");
    plMessage waiting;
    ASSERT_TRUE(plPeekMessage(&waiting, 0, plPM_NOREMOVE)); // the lines read, the move queued
    EXPECT_FALSE(plTakeInputScriptShot(&path));
    Pump();
    ASSERT_TRUE(plTakeInputScriptShot(&path));
    EXPECT_EQ(path, "frames/two.ppm");

    const unsigned char rgb[2 * 3 * 2 + 2] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12}; // pitch 8
    ASSERT_TRUE(plWriteInputScriptShot("shot.ppm", rgb, 2, 2, 8));
    std::ifstream in("shot.ppm", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file, std::string("P6\n2 2\n255\n") + std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12));
    EXPECT_FALSE(plWriteInputScriptShot("no/such/folder/shot.ppm", rgb, 2, 2, 8));
}

TEST_F(plInputScriptTest, ATextLineTypesItsCharactersAsAKeyboardDoes)
{
    Append("text \xc5\x81uk A.\xc4\x8c\n");
    // The game's loop: each message taken, translated and handed on.
    std::vector<plWPARAM> typed;
    plMessage m;
    while (plPeekMessage(&m, 0, plPM_REMOVE))
    {
        plTranslateMessage(m);
        if (m.message == plWM_CHAR)
            typed.push_back(m.wParam);
        plDispatchMessage(m);
    }
    EXPECT_EQ(typed, (std::vector<plWPARAM>{0x141, 'u', 'k', ' ', 'A', '.', 0x10C}));
    // The ASCII characters come by their keys: "A" with Shift held.
    size_t keys = 0;
    for (const plMessage& m : g_input)
        keys += m.message == plWM_KEYDOWN ? 1 : 0;
    EXPECT_EQ(keys, 6u); // u, k, space, Shift, A, period
}

TEST_F(plInputScriptTest, WithoutTheVariableNothingIsRead)
{
    ::unsetenv("BRIGADE_INPUT_SCRIPT");
    Append("move 5 5\n");
    Pump();
    EXPECT_TRUE(g_input.empty());
}
} // namespace
