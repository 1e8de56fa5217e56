// The selected hot point's zones on the real device: the ring texture on two quads, read back as
// pixels. Seen from above, each zone is a soft ring: a bright rim at its range, a faint inside,
// nothing in the centre or beyond the range (the quads' corners).
#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/support/tsEngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int32_t kSize = 128;  // pixels
constexpr float kSpan = 500.0f; // cm from the centre of the screen to its edge

struct Rgb
{
    int r, g, b;
};
} // namespace

// A working folder whose Data holds the committed interface textures; the engine on a square window
// looking straight down on the ground (x to the right, y up, kSpan cm to each edge); the fire display
// initialised on it; a hot point at the origin with a heat range of 400 cm and a damage range of 200 cm.
class dfFireZonesDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/dfzones_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_root = folder;
        m_previous = fs::current_path();
        fs::current_path(m_root);
        fs::create_directories("Data/Gfx");
        fs::create_directory_symlink(fs::path(BRIGADE_DATA_FOLDER) / "Gfx" / "Interface", "Data/Gfx/Interface");
        m_globals.emplace(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
        tsDeviceOptions options;
        options.width = options.height = kSize;
        ASSERT_TRUE(m_fixture.Open(options)) << m_fixture.GetError();
        m_engine = m_fixture.GetEngine();
        m_engine->GetTextureCtrl()->SetFormatMode(1); // 32-bit texels, no cache files
        m_engine->GetTextureCtrl()->SetSettingsFlag(false);
        m_manager = std::make_unique<dfDisplayFireManager>();
        ASSERT_TRUE(m_manager->Init(nullptr));

        m_point = std::make_unique<weEntity>();
        m_point->SetType(sbENTITY_HOTPOINT);
        auto* position = new sbCoSimplePosition;
        position->Init(m_point.get(), nullptr, weCOMP_SB_SIMPLE_POSITION);
        m_point->AddComponent(position);
        auto* hot = new sfiCoHotPoint;
        hot->Init(m_point.get(), nullptr, weCOMP_SFI_HOT_POINT);
        hot->SetHeatRangeMax(400.0f);
        hot->SetLifeDamageRange(200.0f);
        m_point->AddComponent(hot);
    }
    void TearDown() override
    {
        if (m_manager)
            m_manager->Release();
        m_manager.reset();
        if (m_point)
            m_point->DestroyComponents();
        m_point.reset();
        m_fixture.Close();
        m_globals.reset();
        std::error_code ec;
        fs::current_path(m_previous, ec);
        fs::remove_all(m_root, ec);
    }

    // The zones of the selected point drawn over black, as the render passes draw them.
    std::vector<uint32_t> Draw()
    {
        pl3DDevice* device = m_engine->GetDevice();
        pl3DMatrix view{}, projection{};
        for (int32_t i = 0; i < 4; ++i)
            view.m[i][i] = projection.m[i][i] = 1.0f;
        projection.m[0][0] = projection.m[1][1] = 1.0f / kSpan;
        device->SetTransform(pl3DTS_VIEW, &view);
        device->SetTransform(pl3DTS_PROJECTION, &projection);
        EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
        EXPECT_EQ(device->BeginScene(), pl3D_OK);
        m_manager->SetSelectedPoint(m_point.get());
        m_manager->RenderZones(nullptr);
        EXPECT_EQ(device->EndScene(), pl3D_OK);
        return m_fixture.Read();
    }
    // The pixel at (x, y) cm from the point, x to the right, y up.
    static Rgb At(const std::vector<uint32_t>& pixels, float x, float y)
    {
        const float perCm = float(kSize) / (2.0f * kSpan);
        const int32_t column = int32_t(std::floor(kSize / 2 + x * perCm));
        const int32_t row = int32_t(std::floor(kSize / 2 - y * perCm));
        const uint32_t p = pixels[size_t(row) * kSize + size_t(column)];
        return {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
    }

    fs::path m_root, m_previous;
    std::optional<weWorldGlobals> m_globals;
    tsEngineFixture m_fixture;
    mgEngineDx* m_engine = nullptr;
    std::unique_ptr<dfDisplayFireManager> m_manager;
    std::unique_ptr<weEntity> m_point;
};

TEST_F(dfFireZonesDevice, EachZoneIsASoftRingOfItsColourAtItsRange)
{
    ASSERT_TRUE(m_manager->HasZoneBuffers());
    const std::vector<uint32_t> pixels = Draw();
    ASSERT_NE(pixels[0], 0xDEADBEEFu);
    const struct
    {
        const char* where;
        float x, y;
        int minRed, maxRed; // the red channel, blended over black
        bool orange;        // the heat zone's orange (some green), else the damage zone's red (none)
    } cases[] = {
        // The heat zone (orange 255, 80, 0 at half opacity): its rim 320 to 400 cm out.
        {"heat rim, right", 360, 0, 90, 140, true},
        {"heat rim, up", 0, 360, 90, 140, true},
        {"heat rim, diagonal", 255, -255, 90, 140, true},
        {"inside the heat zone", 260, 0, 1, 40, true},
        {"heat quad's corner, beyond the range", 380, 380, 0, 0, true},
        {"beyond the heat range on the axis", 0, -470, 0, 0, true},
        // The damage zone (red 200, 0, 0 at half opacity) over it: its rim 160 to 200 cm out.
        {"damage rim", 180, 0, 80, 130, false},
        {"damage rim, diagonal", -127, 127, 80, 130, false},
        {"inside the damage zone", 0, -100, 1, 40, false},
        {"the centre", 0, 0, 0, 12, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        const Rgb p = At(pixels, c.x, c.y);
        EXPECT_GE(p.r, c.minRed);
        EXPECT_LE(p.r, c.maxRed);
        EXPECT_EQ(p.b, 0);
        if (c.minRed > 60 && c.orange)
        {
            EXPECT_GT(p.g, 20) << "orange";
        }
        if (c.minRed > 60 && !c.orange)
        {
            EXPECT_LT(p.g, 12) << "red";
        }
    }
}

TEST_F(dfFireZonesDevice, HiddenZonesOrNoSelectionDrawNothing)
{
    const struct
    {
        const char* name;
        bool hide, select, zones;
    } cases[] = {{"hidden", true, true, true}, {"switched off", false, true, false}, {"nothing selected", false, false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_manager->SetHideZones(c.hide);
        *m_manager->GetZoneSwitch() = c.zones;
        pl3DDevice* device = m_engine->GetDevice();
        EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
        m_manager->SetSelectedPoint(c.select ? m_point.get() : nullptr);
        const uint32_t draws = m_engine->GetDrawCount();
        m_manager->RenderZones(nullptr);
        EXPECT_EQ(m_engine->GetDrawCount(), draws);
    }
}
