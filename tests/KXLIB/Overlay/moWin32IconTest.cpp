// Icon resources: the data's icon files read into the window layer's icons, the main window given its
// icon at creation, and every failed load said as the window layer's failures are.
#include "KXLIB/Overlay/moWin32Manager.h"

#include "PLATFORM/Window/plWindow.h"
#include "PLATFORM/Window/plWindowIcon.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"
#include "tests/support/tsMessageBoxes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Low byte first, the order icon files use: 0x0128 is stored as 28 01. Bits above the low sixteen
// are dropped.
void PutU16(std::string& out, uint32_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8 & 0xFF);
}
// The low half goes out before the high half, so together with PutU16 the four bytes are
// little-endian: 4264 (0x10A8) becomes A8 10 00 00.
void PutU32(std::string& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// An icon file of square 32-bit pictures of the sizes given; pixel (x, y) of a picture of size n is
// 0xFF000000 | n << 16 | y << 8 | x.
std::string IconFile(const std::vector<int>& sizes)
{
    std::string out;
    PutU16(out, 0);
    PutU16(out, 1);
    PutU16(out, uint32_t(sizes.size()));
    // Pictures start after the 6-byte header and one 16-byte directory entry for each size, so
    // with two sizes the first lies at 6 + 32 = 38.
    uint32_t offset = 6 + 16 * uint32_t(sizes.size());
    for (const int n : sizes)
    {
        // A 40-byte bitmap header, four bytes a pixel, then a one-bit mask whose rows are padded
        // to 32 bits. Size 32 gives 40 + 4096 + 128 = 4264 and size 64 gives 40 + 16384 + 512 =
        // 16936, so for {32, 64} the second picture lies at 38 + 4264 = 4302.
        const uint32_t bytes = 40 + uint32_t(n * n * 4) + uint32_t((n + 31) / 32 * 4 * n);
        // Width and height have one byte each in the directory, so sizes here must stay below 256
        // to be stored as they are.
        out += char(n);
        out += char(n);
        out += std::string(2, '\0');
        PutU16(out, 1);
        PutU16(out, 32);
        PutU32(out, bytes);
        PutU32(out, offset);
        offset += bytes;
    }
    for (const int n : sizes)
    {
        PutU32(out, 40);
        PutU32(out, uint32_t(n));
        // An icon's bitmap header counts the colour rows and the mask rows together, hence twice
        // the picture's height.
        PutU32(out, uint32_t(2 * n));
        PutU16(out, 1);
        PutU16(out, 32);
        // The fields written so far take 16 bytes; these zeros fill the header up to the 40 it
        // declares.
        out += std::string(24, '\0');
        for (int y = n - 1; y >= 0; --y) // rows from the bottom
            for (int x = 0; x < n; ++x)
                PutU32(out, 0xFF000000u | uint32_t(n) << 16 | uint32_t(y) << 8 | uint32_t(x));
        // A mask of zeros masks out no pixel. It must have the length counted in the directory, or
        // the next picture would not start at its offset.
        out += std::string(size_t((n + 31) / 32 * 4 * n), '\0');
    }
    return out;
}

class moWin32Icon : public kxFileTestFolder
{
};

TEST_F(moWin32Icon, AnIconResourceIsTheDatasIconFileWithEveryPicture)
{
    WriteFile("Data/Resource/Icon107.ico", IconFile({32, 64}));
    kxErrorCapture capture({kxERR_FAILED});
    // The id's low 16 bits name the file.
    for (const int32_t id : {107, 0x10000 + 107})
    {
        SCOPED_TRACE(id);
        const uint32_t icon = moWin32Manager::LoadIcon(id);
        ASSERT_NE(icon, 0u);
        ASSERT_EQ(plGetIconImageCount(icon), 2);
        int32_t w = 0, h = 0;
        EXPECT_TRUE(plGetIconImageSize(icon, 0, &w, &h));
        EXPECT_EQ(w, 32);
        EXPECT_EQ(h, 32);
        EXPECT_TRUE(plGetIconImageSize(icon, 1, &w, &h));
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 64);
        // A true result shows that the handle was still live, and destroying it here leaves
        // nothing behind for the next id.
        EXPECT_TRUE(plDestroyIcon(icon));
    }
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());
    // The system's application icon is the desktop's own: nothing is loaded and nothing reported.
    EXPECT_EQ(moWin32Manager::LoadIcon(moWin32Manager::SYSTEM_ICON), 0u);
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());
}

TEST_F(moWin32Icon, AFailedLoadIsReportedWithItsReason)
{
    const std::string good = IconFile({32});
    std::string wrongDepth = good;
    // Past the 6-byte header and the single 16-byte entry, 14 bytes into the bitmap header (4 + 4
    // + 4 + 2), lies the low byte of the bit count. The directory entry still says 32, so the
    // reader has to look at the picture itself.
    wrongDepth[6 + 16 + 14] = 24; // the picture's bits a pixel
    struct Case
    {
        const char* name;
        // Only tested for null. What is written comes from content, so an empty string here
        // together with empty content gives a file of no bytes.
        const char* bytes; // null: no file
        std::string content;
        const char* reason;
    };
    // The good file is 22 + 4264 = 4286 bytes long. Its first 12 bytes hold the header and just 6
    // of the entry's 16; without its last 100 bytes the file ends at 4186, short of the end the
    // entry gives for picture 0.
    const Case cases[] = {
        {"missing", nullptr, "", "Data\\Resource\\Icon108.ico is missing"},
        {"not an icon", "", "BM not an icon at all", "it is not an icon file"},
        {"empty", "", "", "it is not an icon file"},
        {"directory past the end", "", good.substr(0, 12), "directory of 1 pictures does not fit the file"},
        {"picture past the end", "", good.substr(0, good.size() - 100), "picture 0 lies outside the file"},
        {"not 32 bits", "", wrongDepth, "picture 0 is not a 32 x 32 bitmap of 32 bits a pixel"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts without the file of the one before, which the case with null bytes
        // depends on.
        std::filesystem::remove_all("Data");
        if (c.bytes)
            WriteFile("Data/Resource/Icon108.ico", c.content);
        kxErrorCapture capture({kxERR_FAILED});
        EXPECT_EQ(moWin32Manager::LoadIcon(108), 0u);
        const std::vector<std::string> texts = capture.Texts(kxERR_FAILED);
        ASSERT_EQ(texts.size(), 1u);
        // rfind with position 0 can match only at the start, so a result of 0 means that the text
        // begins with this prefix.
        EXPECT_EQ(texts[0].rfind("FormatErrorMessage : moWin32Manager::LoadIcon () : icon 108 cannot be loaded", 0), 0u)
            << texts[0];
        EXPECT_NE(texts[0].find(c.reason), std::string::npos) << texts[0];
    }
    // In front of a player the failure is said in the window layer's box.
    std::filesystem::remove_all("Data");
    kxErrorCapture capture({kxERR_FAILED});
    // While this object lives, the report goes to a box and the captured channel stays empty.
    tsMessageBoxes boxes;
    EXPECT_EQ(moWin32Manager::LoadIcon(108), 0u);
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "FormatErrorMessage");
    EXPECT_EQ(boxes.Shown()[0].icon, plMB_ICONERROR);
    EXPECT_NE(boxes.Shown()[0].text.find("Icon108.ico is missing"), std::string::npos);
}

moWin32CreateParams Params(int32_t icon, int32_t smallIcon)
{
    moWin32CreateParams params;
    params.title = "Brigade icon test";
    params.style = plWS_OVERLAPPEDWINDOW;
    params.width = 160;
    params.height = 120;
    params.iconId = icon;
    params.smallIconId = smallIcon;
    return params;
}

TEST_F(moWin32Icon, TheMainWindowCarriesItsIconsLargestPicture)
{
    WriteFile("Data/Resource/Icon107.ico", IconFile({32, 64}));
    WriteFile("Data/Resource/Icon109.ico", IconFile({16}));
    struct Case
    {
        int32_t icon, smallIcon;
        // Both the expected width and height of the window's icon, which is the largest picture in
        // the file: 64 for Icon107, which also holds a 32.
        int32_t size; // 0: no icon given, the desktop's own
        size_t reports;
    };
    const Case cases[] = {
        {107, 107, 64, 0}, // as the game makes its window
        {0, 109, 16, 0},   // only a small icon
        {0, 0, 0, 0},      // none asked for
        {108, 108, 0, 1},  // missing: said once, the window is still made
        {108, 109, 16, 1}, // the big icon missing: the small one shows
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.icon) + " " + std::to_string(c.smallIcon));
        // Counted before the manager exists, so that the count after the inner block shows whether
        // any icon loaded for the window outlived it.
        const uint32_t icons = plGetIconCount();
        kxErrorCapture capture({kxERR_FAILED});
        {
            moWin32Manager manager;
            ASSERT_TRUE(manager.Create(Params(c.icon, c.smallIcon))) << plGetWindowError();
            int32_t w = 0, h = 0;
            // With size 0 the call must answer false, and w and h keep the zeros they were given
            // above.
            EXPECT_EQ(plGetWindowIconSize(manager.GetMainWindowHandle(), &w, &h), c.size != 0);
            EXPECT_EQ(w, c.size);
            EXPECT_EQ(h, c.size);
            // The window goes first and the manager at the end of this block; the icon count is
            // compared after both.
            plDestroyWindow(manager.GetMainWindowHandle());
        }
        EXPECT_EQ(capture.Texts(kxERR_FAILED).size(), c.reports);
        EXPECT_EQ(plGetIconCount(), icons) << "the loaded icons are given back";
    }
}

TEST(plWindowIcon, AWindowTakesOnlyAKnownIconOnItsOwnSystemWindow)
{
    plWindowDesc desc;
    desc.width = 40;
    desc.height = 30;
    const uint32_t window = plCreateWindow(desc);
    ASSERT_NE(window, 0u) << plGetWindowError();
    const uint32_t child = plCreateChildWindow(window, 0, 0, 10, 10, true);
    ASSERT_NE(child, 0u);
    const uint32_t pixels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    const plIconImage image{pixels, 2, 2, 2};
    const uint32_t icon = plCreateIcon(&image, 1);
    ASSERT_NE(icon, 0u);

    EXPECT_FALSE(plSetWindowIcon(child, icon)) << "a child window has no system window of its own";
    EXPECT_FALSE(plSetWindowIcon(window, icon + 1000)) << "an unknown icon";
    EXPECT_NE(std::string(plGetIconError()), "");
    // No icon has been accepted yet, since both calls above were refused, so there is no size to
    // give.
    EXPECT_FALSE(plGetWindowIconSize(window, nullptr, nullptr));
    EXPECT_TRUE(plSetWindowIcon(window, icon));
    int32_t w = 0, h = 0;
    EXPECT_TRUE(plGetWindowIconSize(window, &w, &h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);

    // The same pixels with a zero measure: a picture without extent makes no icon, and neither
    // does an empty list of pictures.
    const plIconImage empty{pixels, 0, 2, 2};
    EXPECT_EQ(plCreateIcon(&empty, 1), 0u);
    EXPECT_EQ(plCreateIcon(nullptr, 0), 0u);
    // The icon can be destroyed while the window still carries it. The second call finds the
    // handle gone and answers false.
    EXPECT_TRUE(plDestroyIcon(icon));
    EXPECT_FALSE(plDestroyIcon(icon));
    plDestroyWindow(window);
    EXPECT_FALSE(plGetWindowIconSize(window, &w, &h)) << "a window gone has no icon";
}
} // namespace
