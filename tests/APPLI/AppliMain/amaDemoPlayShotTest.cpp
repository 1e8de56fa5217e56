// The demo level played in process, as "brigade -load mission_demo.level" starts it on a headless
// 640 x 480 device, seen from the play camera and captured with the engine's frame capture to a PNG
// (its path printed) with the device's own pixel shader 2.0 and with none: the sky shows the level's
// background colour, the ground is lit without burning out near the camera, and a second start in the
// same folder rebuilds none of the prepared ground files; neither start writes below Data/.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Window/plWindow.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "tests/support/tsGameFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The demo mission's DISPLAY.BackgroundColor.
constexpr uint32_t kSky = 0x78A0D2; // 120, 160, 210

struct Frame
{
    int32_t width = 0, height = 0;
    std::vector<uint32_t> rgb; // rows from the top
    uint32_t At(int32_t x, int32_t y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

// Every file below Data/ with its size and last write.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> Snapshot(const fs::path& data)
{
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data))
        if (entry.is_regular_file())
            files[entry.path().string()] = {entry.file_size(), entry.last_write_time()};
    return files;
}

class amaDemoPlayShot : public tsGameFixture
{
protected:
    void SetUp() override
    {
        tsGameFixture::SetUp();
        // The game's screen: 640 x 480.
        const fs::path config = "Data/Config/UserConfig.ini";
        std::ifstream in(config, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        in.close();
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"dispResolutionWidth = 1024", "dispResolutionWidth = 640"},
                                       {"dispResolutionHeight = 768", "dispResolutionHeight = 480"}})
        {
            const size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        std::ofstream(config, std::ios::binary) << text;
    }
    void TearDown() override
    {
        pl3DInterface::ClearOverrides();
        tsGameFixture::TearDown();
        kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
    }

    // Starts the game on the demo level, plays until the mission runs from the play camera, writes
    // the frame to the PNG and gives it back.
    Frame Play(const std::string& png)
    {
        Frame frame;
        amaMainApplication application;
        const char* argv[] = {"brigade", "-load", "mission_demo.level"};
        EXPECT_TRUE(application.Startup(3, argv, plSW_SHOWNORMAL, 20)) << application.GetStartupError();
        amaMainController* controller = application.GetController();
        dwDisplayManager* display = dwDisplayManager::s_GetInstance();
        mgEngineDx* engine = mgEngineDx::s_GetEngine();
        if (!controller || !display || !engine || !engine->HasDevice())
        {
            ADD_FAILURE() << "the game did not start";
            return frame;
        }
        for (int i = 0; i < 60; ++i)
            controller->Frame();
        EXPECT_EQ(display->GetLevelLoaded(), 1) << "the level display loaded the level";
        EXPECT_GT(display->GetLevelManager()->GetGroundManager()->GetPieceCount(), 0u) << "the ground's tiles";
        // The player brings the play camera over the ground's middle, 60 m away, facing north-east.
        v3CameraManager::s_GetInstance()->GetPlayCamera()->FullTeleport(5000.0f, 5000.0f, 6000.0f, 0.785f);
        for (int i = 0; i < 5; ++i)
            controller->Frame();
        const pl3DRect all{0, 0, engine->GetBackBufferWidth(), engine->GetBackBufferHeight()};
        engine->SetCaptureRect(all);
        engine->SetCaptureFileName(kxString(png.c_str()));
        engine->SetCaptureMode(mgEngineDx::CAPTURE_FILE);
        controller->Frame();
        engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
        controller->Frame();
        std::printf("demo play shot: %s\n", png.c_str());
        if (engine->GetCapturedFrames().empty())
        {
            ADD_FAILURE() << "no frame captured";
            return frame;
        }
        const mgImageClass& image = engine->GetCapturedFrames()[0];
        frame.width = image.GetWidth();
        frame.height = image.GetHeight();
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x)
            {
                const uint8_t* p = image.GetPixels() + size_t(y) * size_t(image.GetPitch()) + size_t(x) * 3;
                frame.rgb.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
            }
        engine->GetCapturedFrames().clear();
        return frame;
    }
};

TEST_F(amaDemoPlayShot, TheSkyAndTheGroundShowFromThePlayCamera)
{
    const struct
    {
        const char* what;
        bool fixedFunction;
        const char* png;
    } cases[] = {
        {"pixel shader 2.0", false, "DemoPlayShot_ps20.png"},
        {"no pixel shader", true, "DemoPlayShot_ps0.png"},
    };
    const auto dataBefore = Snapshot("Data");
    fs::file_time_type stampWritten;
    bool second = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        pl3DInterface::ClearOverrides();
        if (c.fixedFunction)
            pl3DInterface::SetShaderVersionsOverride(0, 0);
        const fs::path shots = fs::path(BRIGADE_SHOT_FOLDER);
        fs::create_directories(shots);
        const Frame frame = Play((shots / c.png).string());
        ASSERT_EQ(frame.width, 640);
        ASSERT_EQ(frame.height, 480);

        // The top row looks past the ground's far edge: the level's background colour.
        int sky = 0;
        for (int32_t x = 0; x < frame.width; ++x)
            sky += frame.At(x, 0) == kSky ? 1 : 0;
        EXPECT_GT(sky, frame.width / 2) << "the top row shows the sky";

        // The lower quarter is ground near the camera: lit, not burnt out.
        int ground = 0, burnt = 0;
        for (int32_t y = frame.height * 3 / 4; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x)
            {
                const uint32_t p = frame.At(x, y);
                if (p == kSky || p == 0)
                    continue;
                ++ground;
                if ((p >> 16 & 0xFF) == 255 || (p >> 8 & 0xFF) == 255 || (p & 0xFF) == 255)
                    ++burnt;
            }
        EXPECT_GT(ground, frame.width * frame.height / 8) << "the ground fills the lower quarter";
        EXPECT_LT(burnt * 50, ground) << burnt << " of " << ground << " ground pixels have a channel at 255";

        const fs::path stamp = "Cache/Gfx/Demo/VGD_DemoLevel.dat";
        ASSERT_TRUE(fs::exists(stamp));
        EXPECT_TRUE(Snapshot("Data") == dataBefore) << "the game wrote below Data/";
        if (second)
            EXPECT_EQ(fs::last_write_time(stamp), stampWritten) << "the second start rebuilt the ground";
        stampWritten = fs::last_write_time(stamp);
        second = true;
    }
}
} // namespace
