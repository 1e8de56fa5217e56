// The status gauges on the real device: bars measured in the captured frame.
#include "DISPLAY/DisplayWorld/dwDisplayStatusManager.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/support/tsEngineFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The capture rectangle, the camera's aspect ratio and the row indexing in Run all use this size,
// so they stay in step when it changes.
constexpr int32_t kWidth = 400, kHeight = 120;
constexpr uint32_t kClear = 0xFF000000u;

// All three channels must agree: 0xFF8000 gives 255, 128, 0 and passes, while white fails on green
// and blue and the black clear colour fails on red.
bool IsOrange(uint32_t rgb) // the item-life stripe over the dark background
{
    const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    return r > 150 && g > 50 && g < 160 && b < 60;
}
} // namespace

// Each test puts items with a known life into the shared status manager, draws one frame through
// the real engine and reads the result back as pixels. Item builds an entity with the position,
// item and damage components, Frame draws and captures, Centre predicts where a gauge lands and
// Run measures the bar there. The camera given to the manager is also the one used for the
// prediction, so both follow the same view.
class dwDisplayStatusDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        tsDeviceOptions options;
        options.width = kWidth;
        options.height = kHeight;
        ASSERT_TRUE(device.Open(options)) << device.GetError();
        engine = device.GetEngine();
        engine->SetClearColor(kClear);
        // The routine is set through a static function rather than on this engine object, so
        // TearDown sets it back to null.
        mgEngineDx::s_SetCaptureRoutine(&CaptureFrame);
        std::error_code ignored;
        // The path is relative to the working directory, and a Data entry already there is kept.
        // Passing an error code makes a failed link return instead of throw.
        if (!fs::exists("Data"))
            fs::create_directory_symlink(std::string(BRIGADE_SOURCE_DIR) + "/Data", "Data", ignored);
        // The manager is a single instance that outlives the fixture, so entries and modes from an
        // earlier test must be reset before this one draws.
        status.ClearLists();
        status.firePointMode = false;
        ASSERT_TRUE(status.Init(nullptr));
        // Looking along +y from y = -1000 at the ground's height: x grows to the right of the screen.
        camera.position = mmPnt3<float>(0, -1000, 50);
        camera.target = mmPnt3<float>(0, 0, 50);
        camera.up = mmPnt3<float>(0, 0, 1);
        camera.fov = 1.2f;
        camera.aspect = float(kWidth) / float(kHeight);
        camera.nearDist = 10.0f;
        camera.farDist = 10000.0f;
    }
    void TearDown() override
    {
        // Teardown goes from users to what they use: the manager drops its lists before the
        // entities go, and the device closes after both. This also runs when an assertion in SetUp
        // fails, so nothing here goes through the engine pointer.
        status.ClearLists();
        status.firePointMode = true;
        status.Release();
        // The position components were attached to scene nodes, so they are destroyed while those
        // nodes still exist.
        for (auto& e : entities)
            e->DestroyComponents();
        entities.clear();
        nodes.clear();
        mgEngineDx::s_SetCaptureRoutine(nullptr);
        device.Close();
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
    }

    // An item at x (cm) on the ground with that fraction of its life.
    weEntity* Item(float x, float life)
    {
        // The vector holds pointers to the entities, so the raw pointer returned stays valid when
        // later items make the vector grow.
        entities.push_back(std::make_unique<weEntity>());
        weEntity* e = entities.back().get();
        e->SetType(sbENTITY_ITEM);
        nodes.push_back(std::make_unique<sgGraphic>());
        sgGraphic* node = nodes.back().get();
        node->SetLocalPosition(mmPnt3<float>(x, 0, 0));
        auto* position = new sbCoSimplePosition;
        position->Init(e, e->GetPropertySet(), weCOMP_SB_SIMPLE_POSITION);
        (void)e->AddComponent(position);
        position->AttachNode(node);
        auto* item = new sacCoItem;
        item->Init(e, e->GetPropertySet(), weCOMP_SAC_ITEM);
        (void)e->AddComponent(item);
        auto* damage = new sacCoDamageState;
        damage->Init(e, e->GetPropertySet(), weCOMP_SAC_DAMAGE_STATE);
        (void)e->AddComponent(damage);
        // Life is a fraction of 200 points: 0.25 gives 50 of 200, a bar one quarter full.
        damage->SetMaxLifePoints(200.0f);
        damage->SetLifePoints(200.0f * life);
        return e;
    }

    // One frame of the gauges, captured as 0xRRGGBB rows, top first.
    std::vector<uint32_t> Frame()
    {
        // Leftover images are dropped first so that the size check below counts this frame alone.
        engine->GetCapturedFrames().clear();
        engine->SetCaptureRect(pl3DRect{0, 0, kWidth, kHeight});
        engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
        engine->BeginFrame();
        engine->GetDevice()->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        status.Draw(&camera);
        engine->EndFrame();
        engine->Present(nullptr, nullptr, nullptr);
        std::vector<uint32_t> pixels;
        // Any count other than one leaves the result empty, so a caller should check the size
        // before indexing into it.
        if (engine->GetCapturedFrames().size() == 1)
        {
            const mgImageClass& image = engine->GetCapturedFrames()[0];
            for (int32_t row = 0; row < image.GetHeight(); ++row)
                for (int32_t col = 0; col < image.GetWidth(); ++col)
                {
                    // Rows are stepped by the pitch, which may exceed width times three. Pixels
                    // are three bytes with blue first: bytes 00, 80, FF become 0xFF8000.
                    const uint8_t* p = image.GetPixels() + size_t(row) * size_t(image.GetPitch()) + size_t(col) * 3;
                    pixels.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
                }
        }
        engine->GetCapturedFrames().clear();
        engine->SetCaptureMode(mgEngineDx::CAPTURE_NONE);
        return pixels;
    }
    // Where the item's gauge centre lands on the screen (pixels).
    void Centre(float x, float& sx, float& sy)
    {
        // The projected x and y are scaled as fractions of the screen, so 0.5 across becomes
        // column 200 and 0.5 down becomes row 60. The height of 50 equals that of the camera and
        // its target.
        mmPnt3<float> screen;
        camera.Project(mmPnt3<float>(x, 0, 50), screen);
        sx = screen.x * kWidth;
        sy = screen.y * kHeight;
    }
    // The orange run on the row: its first column and its length (0 when none).
    static void Run(const std::vector<uint32_t>& pixels, int32_t row, int32_t from, int32_t to, int32_t& first,
                    int32_t& length)
    {
        // The range is half open and clamped to the image width, so a negative start becomes
        // column 0. The row is not clamped and must lie inside the image. Length counts every
        // orange column in the range, even after a gap, and first stays -1 when there is none.
        first = -1;
        length = 0;
        for (int32_t col = std::max(0, from); col < std::min(kWidth, to); ++col)
            if (IsOrange(pixels[size_t(row) * kWidth + size_t(col)]))
            {
                if (first < 0)
                    first = col;
                ++length;
            }
    }

    tsEngineFixture device;
    mgEngineDx* engine = nullptr;
    dwDisplayStatusManager& status = dwDisplayStatusManager::s_Get();
    mgCamera camera;
    std::vector<std::unique_ptr<weEntity>> entities;
    std::vector<std::unique_ptr<sgGraphic>> nodes;
};

TEST_F(dwDisplayStatusDeviceTest, ABarOfValueFSpansSixtyTwoFPixelsFromThirtyOneLeftAndAllGaugesTakeOneDraw)
{
    const float lives[] = {1.0f, 0.5f, 0.25f};
    const float xs[] = {-500.0f, 0.0f, 500.0f};
    for (int i = 0; i < 3; ++i)
        status.AddEntity(Item(xs[i], lives[i]));
    // The counter keeps running across frames, so only its difference over this frame is
    // meaningful.
    const uint32_t callsBefore = status.GetDrawCalls();
    const std::vector<uint32_t> pixels = Frame();
    // A fatal check, because Run would index past the end of an empty capture.
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
    EXPECT_EQ(status.GetDrawCalls() - callsBefore, 1u) << "every gauge of the frame in one indexed draw";
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(lives[i]);
        float sx = 0.0f, sy = 0.0f;
        Centre(xs[i], sx, sy);
        int32_t first = 0, length = 0;
        // Forty pixels either side leaves room for a full bar, which reaches 31 pixels each way
        // from the centre.
        Run(pixels, int32_t(sy), int32_t(sx) - 40, int32_t(sx) + 40, first, length);
        EXPECT_NEAR(first, sx - 31.0f, 1.0f);
        // Bars keep their left edge and shrink from the right: half life gives 31 pixels, and a
        // quarter gives 15.5, which the tolerance accepts as 15 or 16.
        EXPECT_NEAR(length, 62.0f * lives[i], 1.0f);
    }
}

TEST_F(dwDisplayStatusDeviceTest, NothingIsDrawnBehindTheCameraNorWhenHiddenNorForPointsWithTheirSwitchesOff)
{
    status.AddEntity(Item(0.0f, 1.0f));
    // This first frame shows that the item is drawn under normal conditions; without it, the
    // unchanged counters below would prove nothing.
    const std::vector<uint32_t> shown = Frame();
    float sx = 0.0f, sy = 0.0f;
    Centre(0.0f, sx, sy);
    int32_t first = 0, length = 0;
    Run(shown, int32_t(sy), 0, kWidth, first, length);
    EXPECT_GT(length, 50);

    camera.target = mmPnt3<float>(0, -2000, 50); // turned away
    // One baseline serves all three checks, since none of the following frames may add a draw
    // call.
    const uint32_t calls = status.GetDrawCalls();
    Frame();
    EXPECT_EQ(status.GetDrawCalls(), calls) << "a gauge behind the camera is not queued";
    // The view is restored so that the next frame can only be empty because of the hidden flag.
    camera.target = mmPnt3<float>(0, 0, 50);

    status.hidden = true;
    Frame();
    EXPECT_EQ(status.GetDrawCalls(), calls);
    status.hidden = false;

    // Fire-point mode with both switches off draws nothing, whatever the lists hold.
    status.firePointMode = true;
    // The item is still in the entity list as well, so both lists have an entry when the frame is
    // drawn.
    status.AddFirePoint(entities[0].get());
    Frame();
    EXPECT_EQ(status.GetDrawCalls(), calls);
}
