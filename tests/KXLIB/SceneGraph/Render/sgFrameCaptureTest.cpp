// Frame capture on a real device (Mesa's llvmpipe under SDL's offscreen driver): a known picture is
// put in the back buffer (a pattern copied in, a marker cleared into the top-left corner by GL), the
// frame's end captures it to a PNG or to the frame list, and FreeImage reads the file back.
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/Engine/mgEngineFrame.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Window/plWindow.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Not square, so that a swapped width and height shows.
constexpr int32_t kWidth = 48, kHeight = 32;
// The marker covers columns and rows 0 to 3 of the back buffer. Expected tests against this same
// constant, so the cleared rectangle and the expected pixels change together.
constexpr int32_t kMarker = 4; // pixels on a side
// Opaque magenta. Its red of 255 is above the highest red in the pattern (47 * 5 = 235), so a
// marker pixel can't be mistaken for a pattern pixel.
constexpr uint32_t kMarkerColour = 0xFFFF00FF;

// The pattern's colour at a pixel, 0xRRGGBB: every pixel of the back buffer differs.
uint32_t Pattern(int32_t x, int32_t y)
{
    // Each term must stay within its own byte at the current size. The last pixel (47, 31) gives
    // 235, 217 and 140, that is 0xEBD98C. A wider or taller picture could carry red or green into
    // the next channel, so check the factors when kWidth or kHeight change.
    return uint32_t(x * 5) << 16 | uint32_t(y * 7) << 8 | uint32_t((x + 3 * y) & 0xFF);
}

// What the back buffer holds after DrawKnown, 0xRRGGBB.
uint32_t Expected(int32_t x, int32_t y)
{
    return x < kMarker && y < kMarker ? (kMarkerColour & 0xFFFFFF) : Pattern(x, y);
}

// An R8G8B8 image's pixel, 0xRRGGBB (bytes blue, green, red).
uint32_t At(const mgImageClass& image, int32_t x, int32_t y)
{
    // Rows are stepped by the image's pitch, not by width * 3, so padding at the end of a row does
    // no harm.
    const uint8_t* p = image.GetPixels() + size_t(y) * size_t(image.GetPitch()) + size_t(x) * 3;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// A file's pixels as FreeImage reads them, rows top first, 0xRRGGBB; its bit depth and size.
struct Picture
{
    unsigned bits = 0, width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // There is no range check here. Callers assert the picture's size or pixel count first, which
    // also stops them from indexing a picture that failed to load.
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * width + size_t(x)]; }
};

// A file that can't be loaded gives a Picture with zero sizes and no pixels, which the callers'
// assertions turn into a test failure.
Picture ReadPicture(const std::string& path)
{
    Picture picture;
    // The type is detected from the file's content, not its extension, so a file that holds no
    // known image format fails to load.
    FIBITMAP* bitmap = FreeImage_Load(FreeImage_GetFileType(path.c_str(), 0), path.c_str(), 0);
    if (!bitmap)
        return picture;
    picture.bits = FreeImage_GetBPP(bitmap);
    picture.width = FreeImage_GetWidth(bitmap);
    picture.height = FreeImage_GetHeight(bitmap);
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x)
        {
            // Zeroed first because FreeImage_GetPixelColor leaves the colour untouched when it
            // fails, as it does for palette images.
            RGBQUAD c{};
            FreeImage_GetPixelColor(bitmap, x, picture.height - 1 - y, &c); // the library's rows go bottom up
            picture.pixels.push_back(uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue);
        }
    FreeImage_Unload(bitmap);
    return picture;
}

// A missing file reads as an empty string, which then differs from the text the test expects.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own engine, window and device, so captured frames and pending requests don't
// carry over. The capture routine is different: it is static on mgEngineDx, so SetUp installs it
// and TearDown takes it out again.
class sgFrameCapture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pl3DInterface::ClearOverrides();
        mgEngineDx::s_SetCaptureRoutine(&CaptureFrame);
        mgEngineFrame::s_RegisterWithDevice();
        m_engine = std::make_unique<mgEngineDx>();
        m_engine->CreateManagers();
        ASSERT_TRUE(m_engine->CreateInterface());
        plWindowDesc desc;
        desc.width = kWidth;
        desc.height = kHeight;
        m_window = plCreateWindow(desc);
        ASSERT_NE(m_window, 0u);
        mgRequestedMode mode;
        // Windowed and full-screen sizes are the same, so the back buffer is expected to be 48 x
        // 32 in either mode.
        mode.windowWidth = mode.fullScreenWidth = kWidth;
        mode.windowHeight = mode.fullScreenHeight = kHeight;
        mode.backBufferFormat = mgD3DFMT_X8R8G8B8;
        mode.minStencilBits = 8;
        m_engine->SetRequestedMode(mode);
        mgDeviceParameters parameters;
        parameters.window = m_window;
        ASSERT_TRUE(m_engine->DeviceInit() && m_engine->Begin3D(&parameters));
        // The pattern, the expected pixels and kWhole all assume this exact size, so a device that
        // chose another one must stop the test here.
        ASSERT_EQ(m_engine->GetBackBufferWidth(), kWidth);
        ASSERT_EQ(m_engine->GetBackBufferHeight(), kHeight);
        // Relative to the working folder. A folder left by an earlier run is no error.
        fs::create_directories("Capture");
    }
    void TearDown() override
    {
        // The engine goes before the window, since its device presents into that window.
        m_engine.reset();
        // GoogleTest runs TearDown even after a failed assertion in SetUp, so the window may never
        // have been created and the handle may still be 0.
        if (m_window)
            plDestroyWindow(m_window);
        mgEngineDx::s_SetCaptureRoutine(nullptr);
    }

    // The pattern copied into the back buffer, then the marker cleared into its top-left corner.
    void DrawKnown()
    {
        // The order matters: the pattern covers the whole back buffer and would overwrite a marker
        // drawn before it.
        DrawPattern();
        DrawMarker();
    }
    void DrawPattern()
    {
        mgImageClass pattern;
        ASSERT_TRUE(pattern.Create(kWidth, kHeight, mgImageClass::FORMAT_X8R8G8B8));
        auto* pixels = reinterpret_cast<uint32_t*>(pattern.GetPixels());
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                pixels[y * kWidth + x] = Pattern(x, y);
        m_engine->BlitImageToBackBuffer(pattern, 0, 0);
    }
    void DrawMarker()
    {
        // Right and bottom are exclusive, so this clears 4 x 4 pixels, the same ones for which
        // Expected returns the marker's colour.
        const pl3DRect marker{0, 0, kMarker, kMarker};
        ASSERT_EQ(m_engine->GetDevice()->Clear(1, &marker, pl3DCLEAR_TARGET, kMarkerColour, 1.0f, 0), pl3D_OK);
    }

    // A frame with the request set; the capture runs at its end.
    // The marker is cleared inside that frame when asked.
    void CaptureAtFrameEnd(int32_t mode, const pl3DRect& rect, const std::string& file = "", bool marker = false)
    {
        // Mode, rectangle and file name are all set before the frame begins, because EndFrame is
        // what runs the capture routine with them.
        m_engine->SetCaptureMode(mode);
        m_engine->SetCaptureRect(rect);
        m_engine->SetCaptureFileName(kxString(file.c_str()));
        m_engine->BeginFrame();
        if (marker)
            DrawMarker();
        m_engine->EndFrame();
    }

    static constexpr pl3DRect kWhole{0, 0, kWidth, kHeight};
    std::unique_ptr<mgEngineDx> m_engine;
    uint32_t m_window = 0;
};
} // namespace

TEST_F(sgFrameCapture, AFileCaptureWritesTheFramesPixelsAsA24BitPngWithTheMarkerTopLeft)
{
    // Only the pattern is drawn here. The marker is cleared later, between BeginFrame and
    // EndFrame, so finding it in the file shows that the capture includes what the frame itself
    // drew.
    DrawPattern();
    // Kept beside the test's working folder, so that a person can look at it.
    const fs::path kept = fs::current_path().parent_path() / "Capture" / "sgFrameCapture.png";
    fs::create_directories(kept.parent_path());
    // A file from an earlier run would let the test pass without a capture. Removing one that
    // isn't there is no error.
    fs::remove(kept);
    CaptureAtFrameEnd(mgEngineDx::CAPTURE_FILE, kWhole, kept.string(), true);
    std::printf("frame captured to %s\n", kept.c_str());
    // A request serves one frame: the mode is back to none once the capture has run.
    EXPECT_EQ(m_engine->GetCaptureMode(), mgEngineDx::CAPTURE_NONE);
    EXPECT_TRUE(m_engine->GetCapturedFrames().empty()) << "a file capture adds no frame";

    const Picture picture = ReadPicture(kept.string());
    ASSERT_EQ(picture.bits, 24u);
    ASSERT_EQ(picture.width, unsigned(kWidth));
    ASSERT_EQ(picture.height, unsigned(kHeight));
    // Every mismatch is counted, but only the first four are printed. The increment sits behind
    // the comparison, so equal pixels don't raise it.
    int wrong = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (picture.At(x, y) != Expected(x, y) && ++wrong < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << picture.At(x, y) << " not "
                              << Expected(x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(picture.At(0, 0), kMarkerColour & 0xFFFFFF) << "rows are not flipped";
    // The bottom-left pixel lies outside the marker and should be 0x00D95D (green 31 * 7 = 217,
    // blue 3 * 31 = 93). In a vertically flipped file the marker would be here instead.
    EXPECT_EQ(picture.At(0, kHeight - 1), Pattern(0, kHeight - 1));
}

TEST_F(sgFrameCapture, TwoListCapturesLeaveTwoImagesEqualToTheFilesPixels)
{
    DrawKnown();
    // The file made from the same back buffer serves as the reference for both list captures.
    CaptureAtFrameEnd(mgEngineDx::CAPTURE_FILE, kWhole, "Capture/frame.png");
    const Picture picture = ReadPicture("Capture/frame.png");
    ASSERT_EQ(picture.pixels.size(), size_t(kWidth * kHeight));
    // The mode 7 is expected to act as a list capture too: each pass must add one image, which
    // gives the two counted below.
    for (int32_t mode : {int32_t(mgEngineDx::CAPTURE_LIST), 7})
    {
        CaptureAtFrameEnd(mode, kWhole);
        EXPECT_EQ(m_engine->GetCaptureMode(), mgEngineDx::CAPTURE_NONE);
    }
    // This refers to the engine's own list and is no copy, so the last check of the test sees
    // whatever the extra frame might have added.
    const kxVector<mgImageClass>& frames = m_engine->GetCapturedFrames();
    ASSERT_EQ(frames.size(), 2u);
    for (const mgImageClass& frame : frames)
    {
        ASSERT_EQ(frame.GetFormat(), mgImageClass::FORMAT_R8G8B8);
        ASSERT_EQ(frame.GetWidth(), kWidth);
        ASSERT_EQ(frame.GetHeight(), kHeight);
        int wrong = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                wrong += At(frame, x, y) != picture.At(x, y);
        EXPECT_EQ(wrong, 0);
    }
    m_engine->BeginFrame();
    m_engine->EndFrame();
    EXPECT_EQ(frames.size(), 2u) << "a frame without a request captures nothing";
}

TEST_F(sgFrameCapture, TheRectangleIsClampedToTheBackBuffer)
{
    DrawKnown();
    const struct
    {
        // Right and bottom are exclusive in both rectangles. For example {40, 20, 100, 100} is cut
        // to {40, 20, 48, 32}, an image of 8 x 12 pixels.
        pl3DRect asked, read; // read: what of the back buffer lands in the image
    } cases[] = {
        {{0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight}},
        {{10, 5, 20, 9}, {10, 5, 20, 9}},
        {{-5, -3, 10, 8}, {0, 0, 10, 8}},
        {{40, 20, 100, 100}, {40, 20, kWidth, kHeight}},
        {{-100, -100, 1000, 1000}, {0, 0, kWidth, kHeight}},
        {{10, 10, 5, 5}, {10, 10, 10, 10}},          // inverted: empty
        {{60, 40, 80, 50}, {kWidth, kHeight, kWidth, kHeight}}, // beyond the corner: empty
        {{-10, -10, -1, -1}, {0, 0, 0, 0}},          // before the corner: empty
        {{5, 5, 5, 20}, {5, 5, 5, 20}},              // no column: empty
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.asked.left) + "," + std::to_string(c.asked.top) + "," +
                     std::to_string(c.asked.right) + "," + std::to_string(c.asked.bottom));
        // Emptied for each case, so that the count of one and the image at index 0 belong to this
        // rectangle.
        m_engine->GetCapturedFrames().clear();
        m_engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
        m_engine->SetCaptureRect(c.asked);
        // The routine is called directly, outside a frame, to see its result code. Nothing is
        // drawn between the cases, so they all read the same back buffer.
        EXPECT_EQ(CaptureFrame(m_engine.get()), pl3D_OK);
        EXPECT_EQ(m_engine->GetCaptureMode(), mgEngineDx::CAPTURE_NONE);
        ASSERT_EQ(m_engine->GetCapturedFrames().size(), 1u);
        const mgImageClass& frame = m_engine->GetCapturedFrames()[0];
        const int32_t width = c.read.right - c.read.left, height = c.read.bottom - c.read.top;
        // An empty rectangle still succeeds and still adds an entry to the list, but the image in
        // it holds no pixels.
        if (width == 0 || height == 0)
        {
            EXPECT_TRUE(frame.IsEmpty());
            // The product is tested because one side alone may be zero: {5, 5, 5, 20} has no
            // columns but 15 rows.
            EXPECT_EQ(frame.GetWidth() * frame.GetHeight(), 0);
            continue;
        }
        ASSERT_EQ(frame.GetWidth(), width);
        ASSERT_EQ(frame.GetHeight(), height);
        // Image pixel (0, 0) is the rectangle's top-left corner after clamping. For {40, 20, 100,
        // 100} that is back buffer pixel (40, 20), colour 0xC88C64.
        int wrong = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                wrong += At(frame, x, y) != Expected(c.read.left + x, c.read.top + y);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(sgFrameCapture, AFailedSaveIsReportedAnswersAnErrorAndKeepsTheOlderFile)
{
    DrawKnown();
    // The file is written beside its target first: a folder in that place makes the write fail.
    const std::string older = "an older capture";
    for (const char* name : {"Capture/blocked.png"})
    {
        // The stream is a temporary that closes at the end of the statement, so the old content is
        // on disk before any capture runs.
        std::ofstream(name, std::ios::binary) << older;
        fs::create_directories(std::string(name) + "~new");
    }
    const struct
    {
        const char* file;
        bool keeps; // an older file is there and must stay
    } cases[] = {
        {"Capture/blocked.png", true},
        {"Capture/NoSuchFolder/frame.png", false},
        {"Capture/frame.nosuchtype", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        // Made anew for each case, so a report from the previous case can't satisfy the check
        // below.
        kxErrorCapture reports({kxERR_STREAM});
        m_engine->SetCaptureMode(mgEngineDx::CAPTURE_FILE);
        m_engine->SetCaptureRect(kWhole);
        m_engine->SetCaptureFileName(kxString(c.file));
        EXPECT_EQ(CaptureFrame(m_engine.get()), sgERR_CAPTURE_SAVE);
        // A failed save drops the request as well, so the next frame's end doesn't try it again.
        EXPECT_EQ(m_engine->GetCaptureMode(), mgEngineDx::CAPTURE_NONE);
        EXPECT_TRUE(reports.Has(kxERR_STREAM, std::string("Frame capture: cannot write <") + c.file + ">"));
        if (c.keeps)
        {
            EXPECT_EQ(ReadBytes(c.file), older);
        }
        else if (*c.file)
        {
            EXPECT_FALSE(fs::exists(c.file));
        }
        // A failed file capture doesn't fall back to the frame list.
        EXPECT_TRUE(m_engine->GetCapturedFrames().empty());
    }
}

TEST_F(sgFrameCapture, AnUnreadableBackBufferCapturesNothingAndDropsTheRequest)
{
    // The back buffer is locked already: the capture's own lock is refused.
    pl3DSurface* back = nullptr;
    // GetBackBuffer hands out a reference that this test owns and must release before TearDown
    // destroys the device.
    ASSERT_EQ(m_engine->GetDevice()->GetBackBuffer(0, 0, 0, &back), pl3D_OK);
    pl3DLockedRect locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, pl3DLOCK_READONLY), pl3D_OK);
    m_engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
    m_engine->SetCaptureRect(kWhole);
    // Any error code will do here; the test only requires that the refused lock isn't answered
    // with success.
    EXPECT_NE(CaptureFrame(m_engine.get()), pl3D_OK);
    EXPECT_EQ(m_engine->GetCaptureMode(), mgEngineDx::CAPTURE_NONE);
    EXPECT_TRUE(m_engine->GetCapturedFrames().empty());
    // Unlocked first, then released, while the device still exists.
    back->UnlockRect();
    back->Release();
}

TEST_F(sgFrameCapture, WithoutARoutineTheFrameEndDropsTheRequest)
{
    mgEngineDx::s_SetCaptureRoutine(nullptr);
    CaptureAtFrameEnd(mgEngineDx::CAPTURE_LIST, kWhole);
    EXPECT_EQ(m_engine->GetCaptureMode(), mgEngineDx::CAPTURE_NONE);
    EXPECT_TRUE(m_engine->GetCapturedFrames().empty());
    {
        // Constructing the helper is enough to install the routine, even with a null argument.
        sgGraphHelper helper(nullptr);
        EXPECT_EQ(mgEngineDx::s_GetCaptureRoutine(), &CaptureFrame) << "a graph helper hands the routine over";
    }
    // The helper is already destroyed here, so this capture also shows that the routine outlives
    // it.
    CaptureAtFrameEnd(mgEngineDx::CAPTURE_LIST, kWhole);
    // Exactly one image: the request dropped earlier was not kept for later.
    EXPECT_EQ(m_engine->GetCapturedFrames().size(), 1u);
}

TEST(sgFrameCaptureWithoutDevice, AnEngineWithoutADeviceDropsTheRequest)
{
    // A null engine is answered with an error code and isn't dereferenced.
    EXPECT_EQ(CaptureFrame(nullptr), pl3DERR_INVALIDCALL);
    // This engine never gets managers, an interface or a device. The call must fail, yet still
    // clear the mode and leave the list empty.
    mgEngineDx engine;
    engine.SetCaptureMode(mgEngineDx::CAPTURE_LIST);
    EXPECT_EQ(CaptureFrame(&engine), pl3DERR_INVALIDCALL);
    EXPECT_EQ(engine.GetCaptureMode(), mgEngineDx::CAPTURE_NONE);
    EXPECT_TRUE(engine.GetCapturedFrames().empty());
}
