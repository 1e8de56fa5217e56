// The mouse cursor on a real device: its 23 frames cut from the generated atlas, the frame index and
// its refusals, the drawn cursor's pixels where the test puts it, a missing atlas, and the cursor the
// cursor manager chooses (the tests' offscreen driver shows no hardware pointer).
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwMouseCursor.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "PLATFORM/Device3D/pl3DCursor.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DTypes.h"
#include "PLATFORM/Window/plWindowCursor.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/support/tsEngineFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
// Large enough to hold a whole 32 x 32 frame at the positions used below, with clear pixels around
// it.
constexpr int32_t kWidth = 160, kHeight = 120;
// Captured pixels carry no alpha, so comparisons mask this down to its lower 24 bits.
constexpr uint32_t kClear = 0xFF204060u;

// The committed atlas's pixels (0xAARRGGBB) from its TGA file: 18-byte header, BGRA rows top first.
struct Atlas
{
    int32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    // Does no range check: x and y must lie inside an atlas that was really read.
    uint32_t At(int32_t x, int32_t y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};
Atlas ReadAtlas()
{
    // Uses the source folder's full path, so the reference pixels do not depend on the working
    // directory, unlike the cursor's own loading.
    std::ifstream in(std::string(BRIGADE_SOURCE_DIR) + "/" + dwMouseCursor::ATLAS_FILE, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Atlas atlas;
    // A missing or short file gives an atlas of size 0, which the size checks in the frame test
    // turn into a failure.
    if (bytes.size() < 18)
        return atlas;
    // Sizes are stored low byte first: a width of 256 is the bytes 0 and 1.
    atlas.width = bytes[12] | bytes[13] << 8;
    atlas.height = bytes[14] | bytes[15] << 8;
    for (size_t i = 18; i + 3 < bytes.size(); i += 4)
        atlas.argb.push_back(uint32_t(bytes[i + 3]) << 24 | uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 1]) << 8 |
                             bytes[i]);
    return atlas;
}

class dwMouseCursorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tsDeviceOptions options;
        options.width = kWidth;
        options.height = kHeight;
        ASSERT_TRUE(device.Open(options)) << device.GetError();
        engine = device.GetEngine();
        engine->SetClearColor(kClear);
        // The capture routine is static and would outlast this device, so TearDown takes it out
        // again before closing.
        mgEngineDx::s_SetCaptureRoutine(&CaptureFrame);
        std::error_code ignored;
        // The cursor finds its atlas relative to the working directory, so Data is linked there
        // once. A failed link does not stop the set-up; it shows later as missing frames.
        if (!fs::exists("Data"))
            fs::create_directory_symlink(std::string(BRIGADE_SOURCE_DIR) + "/Data", "Data", ignored);
    }
    void TearDown() override
    {
        mgEngineDx::s_SetCaptureRoutine(nullptr);
        device.Close();
    }

    // One frame: cleared, the cursor drawn at the position, captured (0xRRGGBB, rows top first).
    std::vector<uint32_t> Frame(dwMouseCursor& cursor, float x, float y)
    {
        // Dropping older pictures first lets the count after Present prove that exactly this frame
        // was captured.
        engine->GetCapturedFrames().clear();
        engine->SetCaptureRect(pl3DRect{0, 0, kWidth, kHeight});
        engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
        engine->BeginFrame();
        engine->GetDevice()->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        const float position[2] = {x, y};
        cursor.Draw(position);
        engine->EndFrame();
        engine->Present(nullptr, nullptr, nullptr);
        std::vector<uint32_t> pixels;
        // A failed capture returns an empty list, which AllClear counts as false, so a frame that
        // was never captured cannot pass for an empty screen.
        if (engine->GetCapturedFrames().size() != 1)
            return pixels;
        const mgImageClass& image = engine->GetCapturedFrames()[0];
        for (int32_t row = 0; row < image.GetHeight(); ++row)
            for (int32_t col = 0; col < image.GetWidth(); ++col)
            {
                // Rows are stepped by the pitch, which may be larger than three bytes per pixel,
                // and blue comes first in each pixel.
                const uint8_t* p = image.GetPixels() + size_t(row) * size_t(image.GetPitch()) + size_t(col) * 3;
                pixels.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
            }
        engine->GetCapturedFrames().clear();
        engine->SetCaptureMode(mgEngineDx::CAPTURE_NONE);
        return pixels;
    }
    static bool AllClear(const std::vector<uint32_t>& pixels)
    {
        for (uint32_t p : pixels)
            if (p != (kClear & 0xFFFFFF))
                return false;
        return !pixels.empty();
    }

    tsEngineFixture device;
    mgEngineDx* engine = nullptr;
};
} // namespace

TEST_F(dwMouseCursorTest, TheFramesAreCutFromTheAtlasInRowsOfEight)
{
    const Atlas atlas = ReadAtlas();
    ASSERT_EQ(atlas.width, 256);
    ASSERT_EQ(atlas.height, 96);
    dwMouseCursorSW cursor;
    ASSERT_TRUE(cursor.Init());
    ASSERT_EQ(cursor.GetFrames().size(), 23u);
    EXPECT_EQ(cursor.GetCursorIndex(), 0);
    // The first and last frame of each row; the third row ends at 22, since only 23 of the 24
    // cells are used.
    for (int32_t i : {0, 7, 8, 15, 16, 22})
    {
        SCOPED_TRACE(i);
        int32_t ox = 0, oy = 0;
        dwMouseCursor::s_GetFrameOrigin(i, ox, oy);
        const auto& texture = cursor.GetFrames()[size_t(i)].texture;
        ASSERT_NE(texture, nullptr);
        void* bits = nullptr;
        uint32_t pitch = 0;
        pl3DSurfaceDesc desc{};
        ASSERT_TRUE(texture->LockSurface(0, bits, pitch, desc));
        EXPECT_EQ(desc.width, 32u);
        // Counting the differences gives one result per frame instead of up to 1024 separate
        // failures.
        int differing = 0;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x)
                differing += reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(bits) + size_t(y) * pitch)[x] !=
                             atlas.At(ox + x, oy + y);
        texture->UnlockSurface();
        EXPECT_EQ(differing, 0);
    }
    int32_t x = 0, y = 0;
    // Frame 22 sits in column 22 % 8 = 6 and row 22 / 8 = 2, so its origin is 6 x 32 = 192 and 2 x
    // 32 = 64.
    dwMouseCursor::s_GetFrameOrigin(22, x, y);
    EXPECT_EQ(x, 192);
    EXPECT_EQ(y, 64);
    cursor.Release();
    EXPECT_TRUE(cursor.GetFrames().empty());
}

TEST_F(dwMouseCursorTest, AnIndexOutsideTheFramesIsReportedAndRefused)
{
    dwMouseCursorSW cursor;
    ASSERT_TRUE(cursor.Init());
    // Created after Init, so only the reports of SetCursorIndex are counted.
    kxErrorCapture errors{kxERR_FAILED};
    for (int32_t i : {0, 1, 22})
    {
        EXPECT_TRUE(cursor.SetCursorIndex(i));
        EXPECT_EQ(cursor.GetCursorIndex(), i);
    }
    EXPECT_TRUE(errors.Reports().empty());
    // The values just outside either end and one far away; a refusal keeps the index 22 left by
    // the loop above.
    for (int32_t i : {-1, 23, 1000})
    {
        SCOPED_TRACE(i);
        errors.Clear();
        EXPECT_FALSE(cursor.SetCursorIndex(i));
        EXPECT_EQ(cursor.GetCursorIndex(), 22);
        ASSERT_EQ(errors.Reports().size(), 1u);
        EXPECT_NE(errors.Reports()[0].text.find("no cursor frame"), std::string::npos);
    }
    cursor.Release();
}

TEST_F(dwMouseCursorTest, TheDrawnCursorShowsItsFrameTexelForPixelOnlyWhileShown)
{
    const Atlas atlas = ReadAtlas();
    dwMouseCursorSW cursor;
    ASSERT_TRUE(cursor.Init());
    cursor.SetCursorIndex(22);
    // Whole numbers, so that each texel falls on exactly one pixel and can be compared without
    // filtering.
    const float px = 60.0f, py = 40.0f;
    EXPECT_TRUE(AllClear(Frame(cursor, px, py))) << "nothing before Show (true)";
    cursor.Show(true);
    const std::vector<uint32_t> shown = Frame(cursor, px, py);
    ASSERT_EQ(shown.size(), size_t(kWidth * kHeight));
    // Every opaque texel of frame 22 lands on its pixel; transparent texels leave the clear colour.
    int32_t ox = 0, oy = 0, differing = 0, opaque = 0;
    dwMouseCursor::s_GetFrameOrigin(22, ox, oy);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
        {
            const uint32_t texel = atlas.At(ox + x, oy + y);
            // Any alpha other than 0 is expected to show the texel's full colour; a half
            // transparent texel blended with the background would count as a difference.
            const uint32_t expected = (texel >> 24) ? (texel & 0xFFFFFF) : (kClear & 0xFFFFFF);
            opaque += (texel >> 24) != 0;
            const uint32_t got = shown[size_t(py + float(y)) * kWidth + size_t(px + float(x))];
            differing += got != expected;
        }
    // Guards the comparison: a fully transparent frame would match the clear colour everywhere and
    // prove nothing.
    EXPECT_GT(opaque, 100);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(shown[size_t(py - 2) * kWidth + size_t(px)], kClear & 0xFFFFFF) << "nothing above the hot spot";
    // The frame covers rows 40 to 71, so row 74 must still be clear.
    EXPECT_EQ(shown[size_t(py + 34) * kWidth + size_t(px + 20)], kClear & 0xFFFFFF) << "nothing below the frame";
    cursor.Show(false);
    EXPECT_TRUE(AllClear(Frame(cursor, px, py))) << "nothing after Show (false)";
    cursor.Release();
}

TEST_F(dwMouseCursorTest, AMissingAtlasIsReportedAndItsFramesDrawNothing)
{
    const fs::path previous = fs::current_path();
    // The process id keeps test runs at the same time from sharing, and deleting, one folder.
    const fs::path empty = fs::temp_directory_path() / ("dwMouseCursorTest" + std::to_string(::getpid()));
    fs::create_directories(empty);
    fs::current_path(empty);
    {
        kxErrorCapture errors{kxERR_FAILED};
        dwMouseCursorSW cursor;
        // A missing atlas does not make Init fail: it still sets up 23 frames, only without
        // textures, so indices stay valid and drawing has to cope with null textures.
        EXPECT_TRUE(cursor.Init());
        bool reported = false;
        // Other errors may be reported along the way, so the text is searched for among all
        // reports.
        for (const kxCapturedReport& r : errors.Reports())
            reported |= r.text.find("cannot load the cursor pictures") != std::string::npos;
        EXPECT_TRUE(reported);
        ASSERT_EQ(cursor.GetFrames().size(), 23u);
        for (const auto& frame : cursor.GetFrames())
            EXPECT_EQ(frame.texture, nullptr);
        cursor.Show(true);
        EXPECT_TRUE(AllClear(Frame(cursor, 10, 10)));
        cursor.Release();
    }
    // The working directory belongs to the whole process; it must be put back for later tests, and
    // before the folder is removed.
    fs::current_path(previous);
    fs::remove_all(empty);
}

TEST_F(dwMouseCursorTest, TheManagerDrawsTheCursorWithoutAHardwarePointerAndTakesFrameOneOnModesAndResets)
{
    dwCursorManager cursors;
    cursors.Init(nullptr, nullptr, nullptr, nullptr, nullptr);
    dwMouseCursor* mouse = cursors.GetMouseCursor();
    ASSERT_NE(mouse, nullptr);
    EXPECT_EQ(mouse->IsHardware(), (pl3DGetCursorCaps(engine->GetDevice()) & pl3DCURSORCAPS_COLOR) != 0 && false)
        << "no global settings here: the hardware cursor needs dispHardwareCursor";
    EXPECT_EQ(pl3DGetCursorCaps(engine->GetDevice()) != 0, plCanMakeColorCursor());
    EXPECT_EQ(pl3DGetCursorCaps(nullptr), 0u);
    // Modes 2, 4 and 5 switch to frame 1; the others listed, the unknown 9 among them, leave the
    // index alone.
    const struct
    {
        int32_t mode;
        int32_t index;
    } cases[] = {{0, 5}, {1, 5}, {2, 1}, {3, 5}, {4, 1}, {5, 1}, {9, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Set again before each mode, because a frame 1 left by the previous case would hide
        // whether this mode changed anything.
        mouse->SetCursorIndex(5);
        cursors.SetCursorMode(c.mode);
        EXPECT_EQ(mouse->GetCursorIndex(), c.index);
    }
    // Any index other than 1 would do; it makes the change by the reset visible.
    mouse->SetCursorIndex(7);
    dwCursorManager::s_OnDeviceReset(&cursors);
    EXPECT_EQ(mouse->GetCursorIndex(), 1) << "after a device reset";
    // Release gives up the mouse cursor, so the pointer taken above must not be used from here on.
    cursors.Release();
    EXPECT_EQ(cursors.GetMouseCursor(), nullptr);
}
