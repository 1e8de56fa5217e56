// A screenshot of the demo level as the game takes one: the level with the fire truck and a fireman,
// its meshes given their game shaders by the game's material loaders (water loader first, then the
// game loader, in the engine's shader bank), drawn through the graph engine from "Camera01" at
// 320 x 240 on a real device (Mesa's llvmpipe under SDL's offscreen driver) with the waves updated,
// a marker quad in the top-left corner, and the back buffer captured at the frame's end by the frame
// capture: to "DemoLevelShot.png" in the test's folder (its path printed) and to the frame list.
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Fx/fxEngine.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Water.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2WaterLoader.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphBuilder.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "KXLIB/SceneObject/sgCamera.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/support/tsEngineFixture.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const std::string kData = BRIGADE_DATA_FOLDER;
constexpr int32_t kWidth = 320, kHeight = 240;
constexpr uint32_t kSky = 0xFF405878;
constexpr uint32_t kMarkerColour = 0xFFFF00FF;
constexpr int32_t kMarker = 6; // pixels on a side
constexpr uint32_t VS_2_0 = 0xFFFE0200u, PS_1_0 = 0xFFFF0100u, PS_2_0 = 0xFFFF0200u;
// The engine clock the frame is drawn at (ms), and the seed of the C library's generator.
constexpr float kTimeMs = 41250.0f;
constexpr unsigned kSeed = 1234;
// The fixed camera: where it stands and the point it looks at.
const mmPnt3<float> kEye(2600, 9400, 800), kLookAt(4900, 5800, 200);
// The pond's middle: its node's place on the ground, 3 cm up.
const mmPnt3<float> kPond(3500, 6400, 3);

// A frame's pixels, 0xRRGGBB, rows top first.
struct Picture
{
    int32_t width = 0, height = 0;
    unsigned bits = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// As FreeImage reads the file (its rows go bottom up).
Picture ReadPng(const std::string& path)
{
    Picture picture;
    FIBITMAP* bitmap = FreeImage_Load(FIF_PNG, path.c_str(), 0);
    if (!bitmap)
        return picture;
    picture.bits = FreeImage_GetBPP(bitmap);
    picture.width = int32_t(FreeImage_GetWidth(bitmap));
    picture.height = int32_t(FreeImage_GetHeight(bitmap));
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
        {
            RGBQUAD c{};
            FreeImage_GetPixelColor(bitmap, unsigned(x), unsigned(picture.height - 1 - y), &c);
            picture.pixels.push_back(uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue);
        }
    FreeImage_Unload(bitmap);
    return picture;
}

// A captured R8G8B8 image (bytes blue, green, red).
Picture FromImage(const mgImageClass& image)
{
    Picture picture;
    picture.width = image.GetWidth();
    picture.height = image.GetHeight();
    picture.bits = 24;
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
        {
            const uint8_t* p = image.GetPixels() + size_t(y) * size_t(image.GetPitch()) + size_t(x) * 3;
            picture.pixels.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    return picture;
}

int Channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); }

// The largest difference of one channel.
int Distance(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(Channel(a, shift) - Channel(b, shift)));
    return most;
}

std::string Hex(uint32_t rgb)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%06X", rgb & 0xFFFFFF);
    return text;
}

// A pixel rectangle, right and bottom included.
struct Bounds
{
    int32_t left = 1 << 20, top = 1 << 20, right = -(1 << 20), bottom = -(1 << 20);
    bool IsEmpty() const { return right < left || bottom < top; }
    int32_t Area() const { return IsEmpty() ? 0 : (right - left + 1) * (bottom - top + 1); }
};

class sgDemoShot : public ::testing::Test
{
protected:
    void TearDown() override
    {
        helper.reset();
        graph.reset();
        ctrl.reset();
        water.reset();
        game.reset();
        mshBank::s_GetEngine().RemoveUnused();
        m_fixture.Close();
        m_engine = nullptr;
        mgEngineDx::s_SetCaptureRoutine(nullptr);
        mgEngineDx::s_SetEffectsFactory(nullptr, nullptr);
        pl3DInterface::ClearOverrides();
    }

    // The device at the pixel-shader version given, made as the game makes it (its post-effect engine
    // beside it), the game loaders in the shader bank, the graph engine with its helper (which hands
    // the frame capture to the graphics engine).
    void Open(uint32_t pixelShaderVersion)
    {
        pl3DInterface::ClearOverrides();
        mgEngineDx::s_SetEffectsFactory([]() -> void* { return new (std::nothrow) fxEngine; },
                                        [](void* effects) { delete static_cast<fxEngine*>(effects); });
        tsDeviceOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.vertexShaderVersion = VS_2_0;
        options.pixelShaderVersion = pixelShaderVersion;
        ASSERT_TRUE(m_fixture.Open(options)) << m_fixture.GetError();
        m_engine = m_fixture.GetEngine();
        ASSERT_EQ(m_engine->GetBackBufferWidth(), kWidth);
        ASSERT_EQ(m_engine->GetBackBufferHeight(), kHeight);
        ASSERT_EQ(m_engine->GetPixelShaderVersion(), pixelShaderVersion);
        device = m_engine->GetDevice();
        ASSERT_NE(m_engine->GetDraw2D(), nullptr);

        // The loaders name their effect files from the game's working folder.
        std::error_code ignored;
        if (!fs::exists("Data"))
            fs::create_directory_symlink(kData, "Data", ignored);
        dispDev* dev = m_engine->GetDispDev();
        water = std::make_shared<shdVN2WaterLoader>(dev, kxString(""));
        game = std::make_shared<shdVN2Loader>(dev, kxString(""));
        shdBank& bank = m_engine->GetEngineBank()->GetShaderBank();
        bank.AddLoader(water);
        bank.AddLoader(game);

        ctrl = std::make_unique<sgActionCtrl>(41);
        graph = std::make_unique<sgGraphEngine>(ctrl.get());
        helper = std::make_unique<sgGraphHelper>(graph.get());
        ASSERT_EQ(mgEngineDx::s_GetCaptureRoutine(), &CaptureFrame);
        context.Resize(7);
    }

    // The nodes of a scene file under `parent`, made by the graph builder; the game loaders' compliance
    // reports and any failure kept under the scene's name.
    void Build(const char* scene, sgINode* parent)
    {
        const std::string path = kData + "/" + scene;
        kxErrorCapture capture({kxERR_TRACE, kxERR_FAILED});
        sgGraphBuilder builder;
        ASSERT_TRUE(builder.BuildHierarchy(kxString(path.c_str()), parent, graph.get(), nullptr)) << path;
        std::vector<std::string>& kept = reports[scene];
        for (const std::string& text : capture.Texts(kxERR_TRACE))
            if (text.find("compliant") != std::string::npos || text.find("Missing") != std::string::npos)
                kept.push_back(text);
        for (const std::string& text : capture.Texts(kxERR_FAILED))
            kept.push_back(text);
    }
    sgNode* Place(const char* scene, const char* name, float x, float y)
    {
        auto* unit = new sgNode;
        unit->SetName(kxString(name));
        unit->SetLocalPosition(mmPnt3<float>(x, y, 0));
        unit->SetParent(graph->GetRoot());
        Build(scene, unit);
        return unit;
    }
    void BuildDemo()
    {
        Build("Gfx/Demo/DemoLevel.sg", graph->GetRoot());
        camera = static_cast<sgCamera*>(graph->FindNodeByName(kxString("Camera01"), nullptr));
        ASSERT_NE(camera, nullptr);
        // Nearer and lower than the level's own view, over the pond toward the building, the sky above.
        sgINode* target = graph->FindNodeByName(kxString("Camera01.Target"), nullptr);
        ASSERT_EQ(camera->GetTarget(), target);
        camera->SetLocalPosition(kEye);
        target->SetLocalPosition(kLookAt);
        pond = graph->FindNodeByName(kxString("Demo_Water"), nullptr);
        ASSERT_NE(pond, nullptr);
        truck = Place("Gfx/Unit/FireVehicle/Truck.sg", "Truck01", 4200, 6000);
        fireman = Place("Gfx/Unit/Fireman/Fireman.sg", "Fireman01", 5300, 6500);
        // The skin on the bones of its own scene.
        kxVector<sgINode*> found;
        graph->PickByClassID(sgCLASS_MESH, &found, fireman);
        for (sgINode* node : found)
        {
            auto* mesh = static_cast<sgMesh*>(node);
            if (mesh->HasSkin())
                for (uint32_t i = 0; i < mesh->GetBoneCount(); ++i)
                {
                    sgINode* bone = graph->FindNodeByName(mesh->GetBoneName(i), fireman);
                    ASSERT_NE(bone, nullptr) << mesh->GetBoneName(i).GetText();
                    mesh->SetBoneNode(i, bone);
                }
        }
    }

    // One frame as the display draws it, the same every time: the generator seeded, the waves at the
    // fixed time, the view culled and lit, cleared to the sky, drawn pass by pass, the marker over it;
    // a capture of `mode` (to `file` for mode 1) at the frame's end.
    void Frame(int32_t mode, const std::string& file = "")
    {
        std::srand(kSeed);
        camera->Update();
        const mmPnt3<float> eye = camera->GetCamera().position;
        graph->SelectLod(&eye, 1.0f, nullptr);
        mmFrustum frustum;
        camera->GetCamera().GetFrustum(frustum);
        graph->Cull(frustum, nullptr);
        graph->UpdateLights(nullptr);
        context.m_cameraPosition[0] = eye.x, context.m_cameraPosition[1] = eye.y, context.m_cameraPosition[2] = eye.z;
        m_engine->SetCaptureMode(mode);
        m_engine->SetCaptureRect(pl3DRect{0, 0, kWidth, kHeight});
        m_engine->SetCaptureFileName(kxString(file.c_str()));
        m_engine->BeginFrame();
        water->UpdateWaves(kTimeMs);
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, kSky, 1.0f, 0), pl3D_OK);
        game->SetCharacterPassMode(2); // as the display around its normal lists: people and vehicles drawn
        drawn = graph->Render(context, nullptr);
        game->SetCharacterPassMode(0);
        m_engine->GetDraw2D()->DrawRect(mgDraw2D::Rect{0, 0, float(kMarker), float(kMarker)}, 0.0f,
                                        mgColor(255, 0, 255, 255), true);
        m_engine->EndFrame();
        EXPECT_EQ(m_engine->GetCaptureMode(), mgEngineDx::CAPTURE_NONE);
    }
    // A frame captured to the list, taken out of it.
    Picture ListFrame()
    {
        m_engine->GetCapturedFrames().clear();
        Frame(mgEngineDx::CAPTURE_LIST);
        if (m_engine->GetCapturedFrames().size() != 1)
            return {};
        Picture picture = FromImage(m_engine->GetCapturedFrames()[0]);
        m_engine->GetCapturedFrames().clear();
        return picture;
    }
    // The frame with a node taken out of the graph for the time of one frame.
    Picture Without(sgINode* node)
    {
        sgINode* parent = node->GetParent();
        node->SetParent(nullptr);
        Picture picture = ListFrame();
        node->SetParent(parent);
        return picture;
    }

    void Project(const mmPnt3<float>& world, int32_t& x, int32_t& y)
    {
        mmPnt3<float> screen;
        camera->GetCamera().Project(world, screen);
        x = int32_t(std::lround(screen.x * kWidth - 0.5f));
        y = int32_t(std::lround(screen.y * kHeight - 0.5f));
    }
    // The pixels that the world boxes of a unit's meshes cover on the screen, clipped to it.
    Bounds Projected(sgINode* unit)
    {
        Bounds b;
        kxVector<sgINode*> found;
        graph->PickByClassID(sgCLASS_MESH, &found, unit);
        for (sgINode* node : found)
        {
            mmPnt3<float> corners[8];
            static_cast<sgMesh*>(node)->GetWorldBoxCorners(corners);
            for (const mmPnt3<float>& corner : corners)
            {
                int32_t x, y;
                Project(corner, x, y);
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            }
        }
        b.left = std::max(b.left, 0), b.top = std::max(b.top, 0);
        b.right = std::min(b.right, kWidth - 1), b.bottom = std::min(b.bottom, kHeight - 1);
        return b;
    }

    tsEngineFixture m_fixture;
    mgEngineDx* m_engine = nullptr; // the fixture's, while open
    pl3DDevice* device = nullptr;
    std::shared_ptr<shdVN2WaterLoader> water;
    std::shared_ptr<shdVN2Loader> game;
    std::unique_ptr<sgActionCtrl> ctrl;
    std::unique_ptr<sgGraphEngine> graph;
    std::unique_ptr<sgGraphHelper> helper;
    dispPluginList context;
    sgCamera* camera = nullptr;
    sgINode* pond = nullptr;
    sgNode* truck = nullptr;
    sgNode* fireman = nullptr;
    std::map<std::string, std::vector<std::string>> reports; // by scene file
    int32_t drawn = 0;
};
} // namespace

TEST_F(sgDemoShot, TheCapturedScreenshotShowsTheSkyTheMarkerAndBothUnitsAndRendersAlike)
{
    ASSERT_NO_FATAL_FAILURE(Open(PS_2_0));
    ASSERT_NO_FATAL_FAILURE(BuildDemo());
    for (const auto& [scene, texts] : reports)
        for (const std::string& text : texts)
            std::printf("%s: %s\n", scene.c_str(), text.c_str());
    // Every part of the level and the units has what its game shader draws with.
    EXPECT_EQ(reports["Gfx/Demo/DemoLevel.sg"], std::vector<std::string>{});
    EXPECT_EQ(reports["Gfx/Unit/FireVehicle/Truck.sg"], std::vector<std::string>{});
    EXPECT_EQ(reports["Gfx/Unit/Fireman/Fireman.sg"], std::vector<std::string>{});

    // Kept in the test's folder (beside the process's own, which goes at exit), for a person to see.
    const fs::path shot = fs::current_path().parent_path() / "DemoLevelShot.png";
    fs::remove(shot);
    Frame(mgEngineDx::CAPTURE_FILE, shot.string());
    std::printf("demo level captured to %s\n", shot.c_str());
    EXPECT_GT(drawn, 5);

    const Picture png = ReadPng(shot.string());
    ASSERT_EQ(png.width, kWidth);
    ASSERT_EQ(png.height, kHeight);
    EXPECT_EQ(png.bits, 24u);

    // The top of the view is sky, in the clear colour exactly.
    for (const int32_t x : {kWidth / 2, kWidth - 1})
        EXPECT_EQ(Hex(png.At(x, 0)), Hex(kSky)) << x;
    // The marker covers the top-left corner and nothing beyond it: the rows are not flipped.
    for (int32_t y = 0; y < kMarker; ++y)
        for (int32_t x = 0; x < kMarker; ++x)
            ASSERT_EQ(Hex(png.At(x, y)), Hex(kMarkerColour)) << x << ", " << y;
    EXPECT_NE(Hex(png.At(kMarker, 0)), Hex(kMarkerColour));
    EXPECT_NE(Hex(png.At(0, kMarker)), Hex(kMarkerColour));
    EXPECT_NE(Hex(png.At(0, kHeight - 1)), Hex(kMarkerColour));

    // The same back buffer captured to the frame list is the file's picture.
    m_engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
    ASSERT_EQ(CaptureFrame(m_engine), pl3D_OK);
    ASSERT_EQ(m_engine->GetCapturedFrames().size(), 1u);
    const Picture listed = FromImage(m_engine->GetCapturedFrames()[0]);
    EXPECT_TRUE(listed.pixels == png.pixels) << "the list's image differs from the file";

    // Each unit shows inside its projected bounds: there the frame differs from the frame without it.
    struct
    {
        const char* name;
        sgNode* unit;
    } const units[] = {{"truck", truck}, {"fireman", fireman}};
    for (const auto& u : units)
    {
        SCOPED_TRACE(u.name);
        const Bounds bounds = Projected(u.unit);
        ASSERT_GT(bounds.Area(), 4);
        const Picture bare = Without(u.unit);
        ASSERT_EQ(bare.pixels.size(), png.pixels.size());
        int unlike = 0, outside = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
            {
                const bool in = x >= bounds.left && x <= bounds.right && y >= bounds.top && y <= bounds.bottom;
                if (Distance(png.At(x, y), bare.At(x, y)) > 24)
                    ++(in ? unlike : outside);
            }
        std::printf("%s: bounds (%d, %d)-(%d, %d), %d of %d pixels unlike the ground, %d outside\n", u.name,
                    bounds.left, bounds.top, bounds.right, bounds.bottom, unlike, bounds.Area(), outside);
        EXPECT_GE(unlike * 4, bounds.Area()) << "a quarter of the bounds at least";
    }

    // Two renders of the same seeded frame are identical, and equal the file.
    const Picture first = ListFrame(), second = ListFrame();
    ASSERT_EQ(first.pixels.size(), png.pixels.size());
    EXPECT_TRUE(first.pixels == second.pixels);
    EXPECT_TRUE(first.pixels == png.pixels);
}

// On a device below pixel shader 1.1 the pond is one flat colour, (64, 64, 180) at alpha 150, over
// what lies below it: the same frame drawn without the pond.
TEST_F(sgDemoShot, BelowPixelShader11ThePondIsFlatBlueAtAlpha150OverWhatLiesBelow)
{
    ASSERT_NO_FATAL_FAILURE(Open(PS_1_0));
    ASSERT_NO_FATAL_FAILURE(BuildDemo());
    EXPECT_FALSE(water->IsProgrammable());
    const Picture shot = ListFrame();
    const Picture below = Without(pond);
    ASSERT_EQ(shot.pixels.size(), size_t(kWidth) * kHeight);
    ASSERT_EQ(below.pixels.size(), shot.pixels.size());
    int32_t cx, cy;
    Project(kPond, cx, cy);
    ASSERT_TRUE(shot.Inside(cx, cy)) << cx << ", " << cy;
    for (int32_t y = cy - 1; y <= cy + 1; ++y)
        for (int32_t x = cx - 1; x <= cx + 1; ++x)
        {
            const uint32_t under = below.At(x, y);
            const auto blend = [&](int shift, int water) { return uint32_t((water * 150 + Channel(under, shift) * 105 + 127) / 255) << shift; };
            const uint32_t expected = blend(16, 64) | blend(8, 64) | blend(0, 180);
            EXPECT_LE(Distance(shot.At(x, y), expected), 2)
                << x << ", " << y << ": " << Hex(shot.At(x, y)) << " not " << Hex(expected) << " over " << Hex(under);
        }
}
