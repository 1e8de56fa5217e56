// A unit model in an overlay widget on the real device: the demo fireman walking inside his widget
// only, framed by a camera and lit by a light the view makes, the interface drawn after him not
// hidden, names the view must refuse, and the shadow a light that casts shadows throws.
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/OverlayWidget/moSceneGraphView.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgCamera.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "PLATFORM/System/plFileSystem.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgDrawDeviceFixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace
{
namespace fs = std::filesystem;
constexpr uint32_t kClear = 0x102030;

// A scene file of mesh records (class 5) of those names under a root record, without mesh files: the
// meshes are built without geometry, so the model has no size.
void WriteMeshScene(const std::string& path, const std::vector<const char*>& meshes)
{
    siGraph graph;
    auto* root = new siNode;
    root->name = "Scene";
    graph.AddNode(root);
    for (const char* name : meshes)
    {
        auto* node = new siNode;
        node->name = name;
        node->classId = 5;
        node->parentName = "Scene";
        graph.AddNode(node);
    }
    kxFile out(path.c_str(), "wb");
    ASSERT_TRUE(out.IsOpen() && graph.Serialize(out, false)) << path;
}

struct Quad
{
    mmPnt3<float> corners[4]; // counter-clockwise seen from outside
    mmPnt3<float> normal;
};

// A material of one solid colour ("@ R G B A") in the scene folder's "Shaders".
void WriteMaterial(const std::string& folder, const char* name, const char* colour)
{
    shdStdmat mat;
    mat.m_name = name;
    auto* bitmap = new shdTexmapBitmap;
    bitmap->m_fileName = colour;
    mat.m_slots[shdStdmat::SLOT_DIFFUSE].m_map.reset(bitmap);
    kxFile file;
    ASSERT_TRUE(file.Open(kxString((folder + "/Shaders/" + name + ".stdmat").c_str()), "wb"));
    file.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(mat.Serialize(file));
}

// A mesh of quads drawn by the people shader (its mesh data named "VN2Fireman"), without a skin.
void WriteQuadMesh(const std::string& folder, const char* name, const std::vector<Quad>& quads)
{
    mgTriMeshdata data;
    data.name = "VN2Fireman";
    kxVector<uint16_t> indices;
    mmPnt3<float> lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (const Quad& q : quads)
    {
        const uint16_t first = uint16_t(data.positions.size());
        for (int i = 0; i < 4; ++i)
        {
            data.positions.push_back(q.corners[i]);
            data.normals.push_back(q.normal);
            data.texCoords[0].push_back({i == 1 || i == 2 ? 1.0f : 0.0f, i >= 2 ? 1.0f : 0.0f});
            lo = mmPnt3<float>(std::min(lo.x, q.corners[i].x), std::min(lo.y, q.corners[i].y), std::min(lo.z, q.corners[i].z));
            hi = mmPnt3<float>(std::max(hi.x, q.corners[i].x), std::max(hi.y, q.corners[i].y), std::max(hi.z, q.corners[i].z));
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(uint16_t(first + i));
    }
    const std::string dataFile = std::string(name) + ".meshdata";
    {
        kxFile file;
        ASSERT_TRUE(file.Open(kxString((folder + "/" + dataFile).c_str()), "wb"));
        file.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(data.Serialize(file));
    }
    mshTriMesh mesh;
    mesh.GetIndices() = indices;
    mesh.AddMaterial(kxString((std::string(name) + ".stdmat").c_str()),
                     mshVertexRange{0, uint32_t(data.positions.size() - 1)}, mshIndexRange{0, uint32_t(indices.size())});
    mesh.GetBankName() = dataFile.c_str();
    mesh.SetBoundingBox(mmAABB(lo.x, lo.y, lo.z, hi.x, hi.y, hi.z));
    const mmPnt3<float> centre = (lo + hi) * 0.5f;
    const mmPnt3<float> half = hi - centre;
    mesh.SetBoundingSphere(mmSphere(centre, std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z)));
    kxFile file;
    ASSERT_TRUE(file.Open(kxString((folder + "/" + name + ".mesh").c_str()), "wb"));
    file.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(mesh.Serialize(file, false));
}

// A grey floor of 8000 cm that casts no shadow and a blue box (400 cm wide, kBoxTop tall) on it that
// does, as the scene "Data/ViewYard/Yard.sg" (a folder of its own: the unit test folder links the
// shipped model's folders).
// With a roof ("Data/ViewYard/RoofedYard.sg"): a 400 cm square slab kRoofHeight above the box, casting too.
constexpr float kBoxHalf = 200.0f, kBoxTop = 600.0f, kRoofHeight = 3000.0f;
void WriteYard(bool roof = false)
{
    const std::string folder = "Data/ViewYard";
    fs::remove_all(folder);
    fs::create_directories(folder + "/Shaders");
    WriteMaterial(folder, "Floor", "@ 200 200 200 255");
    WriteMaterial(folder, "Box", "@ 60 60 220 255");
    const float f = 4000.0f, h = kBoxHalf, t = kBoxTop;
    WriteQuadMesh(folder, "Floor", {{{{-f, -f, 0}, {f, -f, 0}, {f, f, 0}, {-f, f, 0}}, {0, 0, 1}}});
    WriteQuadMesh(folder, "Box",
                  {{{{-h, -h, t}, {h, -h, t}, {h, h, t}, {-h, h, t}}, {0, 0, 1}},
                   {{{-h, -h, 0}, {h, -h, 0}, {h, -h, t}, {-h, -h, t}}, {0, -1, 0}},
                   {{{h, -h, 0}, {h, h, 0}, {h, h, t}, {h, -h, t}}, {1, 0, 0}},
                   {{{h, h, 0}, {-h, h, 0}, {-h, h, t}, {h, h, t}}, {0, 1, 0}},
                   {{{-h, h, 0}, {-h, -h, 0}, {-h, -h, t}, {-h, h, t}}, {-1, 0, 0}}});
    const float r = kRoofHeight;
    WriteQuadMesh(folder, "Roof", {{{{-h, -h, r}, {h, -h, r}, {h, h, r}, {-h, h, r}}, {0, 0, 1}},
                                   {{{-h, h, r}, {h, h, r}, {h, -h, r}, {-h, -h, r}}, {0, 0, -1}}});
    WriteMaterial(folder, "Roof", "@ 200 60 60 255");
    siGraph graph;
    auto* root = new siNode;
    root->name = "Scene";
    graph.AddNode(root);
    std::vector<std::pair<const char*, int>> meshes = {{"Floor", 0}, {"Box", 1}};
    if (roof)
        meshes.push_back({"Roof", 1});
    for (const auto& [name, casts] : meshes)
    {
        auto* node = new siNode;
        node->name = name;
        node->classId = 5;
        node->parentName = "Scene";
        node->castShadow = uint8_t(casts);
        graph.AddNode(node);
    }
    {
        kxFile out((folder + (roof ? "/RoofedYard.sg" : "/Yard.sg")).c_str(), "wb"); // scenes are kept by name
        ASSERT_TRUE(out.IsOpen() && graph.Serialize(out, false));
    }
    plFlushDirectoryCache(); // the folder's listing may be kept from an earlier yard
}

class moSceneGraphViewDraw : public mgDrawDevice
{
protected:
    void SetUp() override
    {
        mgDrawDevice::SetUp();
        // The shipped data seen from the test's folder, beside folders of the test's own.
        fs::create_directories("Data");
        for (const auto& entry : fs::directory_iterator(BRIGADE_DATA_FOLDER))
        {
            const fs::path link = fs::path("Data") / entry.path().filename();
            if (!fs::exists(fs::symlink_status(link)))
                fs::create_directory_symlink(entry.path(), link);
        }
        // A unit whose animation is found by its scene's name.
        fs::remove_all("Data/ViewTest");
        fs::create_directories("Data/ViewTest");
        for (const auto& entry : fs::directory_iterator(fs::path(BRIGADE_DATA_FOLDER) / "Gfx/Unit/Fireman"))
            fs::create_symlink(entry.path(), fs::path("Data/ViewTest") / entry.path().filename());
        fs::create_symlink(fs::path(BRIGADE_DATA_FOLDER) / "Gfx/Anim/Fireman/fm_walk.anim", "Data/ViewTest/Fireman.anim");
    }
    void TearDown() override
    {
        view.reset();
        manager.Shutdown();
        mgDrawDevice::TearDown(); // the engine, its shader bank and the loader in it
        game.reset();
        fs::remove_all("Data/ViewTest");
        fs::remove_all("Data/ViewYard");
    }
    bool OpenOverlay()
    {
        if (!Open(480, 360))
            return false;
        game = std::make_shared<shdVN2Loader>(m_engine->GetDispDev(), kxString(""));
        m_engine->GetEngineBank()->GetShaderBank().AddLoader(game);
        manager.Init();
        return manager.GetGraphicCtrl()->CreateVertexBuffer();
    }
    moWidget* Make(const char* name, float x, float y, float width, float height)
    {
        moWidget* widget = manager.GetWidget(manager.CreateWidget(manager.GetRoot()));
        widget->SetName(name);
        widget->SetVisibleEnabled(true);
        widget->SetSize(width, height);
        widget->Move(x, y, false);
        return widget;
    }
    std::vector<uint32_t> Frame()
    {
        Clear(0xFF000000 | kClear);
        m_engine->GetDevice()->BeginScene();
        manager.Update();
        manager.Render();
        m_engine->GetDevice()->EndScene();
        return Read();
    }
    static moSceneGraphViewDesc Fireman(const char* anim = "Data/Gfx/Anim/Fireman/fm_walk.anim")
    {
        moSceneGraphViewDesc desc;
        desc.sceneFile = "Data/Gfx/Unit/Fireman/Fireman.sg";
        desc.animFile = anim;
        return desc;
    }

    moWidgetManager manager;
    std::shared_ptr<shdVN2Loader> game;
    std::unique_ptr<moSceneGraphView> view = std::make_unique<moSceneGraphView>();
};
} // namespace

TEST_F(moSceneGraphViewDraw, TheFiremanWalksInsideHisWidgetOnlyAndTheInterfaceAfterHimStaysVisible)
{
    ASSERT_TRUE(OpenOverlay());
    Make("Portrait", 40, 30, 400, 300);
    ASSERT_TRUE(view->Init(kxString("Portrait"), true, Fireman()));
    EXPECT_FALSE(view->IsVehicle());
    EXPECT_GT(view->GetModelSize(), 0.0f);
    ASSERT_NE(view->GetActor(), nullptr);
    EXPECT_STREQ(view->GetActor()->GetName().GetText(), "MainActor");
    ASSERT_NE(view->GetCamera(), nullptr) << "the model has no Camera01: the view makes one";
    EXPECT_NE(view->GetTarget(), nullptr);
    ASSERT_EQ(view->GetLights().size(), 1u) << "the model has no light: one on the camera";
    EXPECT_EQ(view->GetLights()[0]->GetParent(), view->GetCamera());
    EXPECT_NE(view->GetActor()->GetPlaylist(), nullptr) << "the walk plays";

    uint32_t ambientBefore = 0x12345678;
    m_engine->GetDispDev()->SetRenderState(pl3DRS_AMBIENT, ambientBefore);
    const std::vector<uint32_t> first = Frame();
    EXPECT_EQ(view->GetLastStep(), 0.0f) << "the first frame advances by nothing";
    EXPECT_NEAR(view->GetCamera()->GetCamera().aspect, 400.0f / 300.0f, 1e-5f);
    EXPECT_EQ(m_engine->GetDispDev()->GetRenderState(pl3DRS_AMBIENT), ambientBefore);
    int inside = 0, outside = 0;
    for (int32_t y = 0; y < 360; ++y)
        for (int32_t x = 0; x < 480; ++x)
            if (At(first, x, y) != kClear)
                ++((x >= 40 && x < 440 && y >= 30 && y < 330) ? inside : outside);
    EXPECT_GT(inside, 500) << "the fireman is drawn";
    EXPECT_EQ(outside, 0) << "and only inside his widget";

    // A later frame moves the walk on by the clock's time, and the pose changes.
    m_clock.now += 250;
    const std::vector<uint32_t> second = Frame();
    EXPECT_FLOAT_EQ(view->GetLastStep(), 250.0f);
    EXPECT_FLOAT_EQ(view->GetAnimTime(), 250.0f);
    EXPECT_NE(first, second);

    // A widget drawn after the view, over it, is not hidden by the scene's depths.
    moWidget* cover = Make("Cover", 200, 100, 40, 200);
    cover->SetBackColor(255, 0, 255, 255);
    const std::vector<uint32_t> covered = Frame();
    EXPECT_EQ(At(covered, 220, 200), 0xFF00FFu);
}

TEST_F(moSceneGraphViewDraw, AScenesAnimationIsFoundByItsNameWhenTheDescriptionGivesNone)
{
    ASSERT_TRUE(OpenOverlay());
    Make("Portrait", 0, 0, 200, 200);
    moSceneGraphViewDesc desc;
    desc.sceneFile = "Data/ViewTest/Fireman.sg";
    ASSERT_TRUE(view->Init(kxString("Portrait"), false, desc));
    EXPECT_STREQ(view->GetAnimFile().GetText(), "Data/ViewTest/Fireman.anim");
    EXPECT_NE(view->GetActor()->GetPlaylist(), nullptr);
}

TEST_F(moSceneGraphViewDraw, NamesTheViewRefusesAreReportedAndDrawNothing)
{
    ASSERT_TRUE(OpenOverlay());
    Make("Portrait", 40, 30, 400, 300);
    struct Case
    {
        const char* what;
        const char* widget;
        moSceneGraphViewDesc desc;
        bool built;
        bool animated;
    } const cases[] = {
        {"a widget the tree lacks", "Nobody", Fireman(), false, false},
        {"a widget name in another case", "PORTRAIT", Fireman(), false, false},
        {"a scene above the data root", "Portrait", [] { auto d = Fireman(); d.sceneFile = "../Fireman.sg"; return d; }(),
         false, false},
        {"an absolute scene", "Portrait", [] { auto d = Fireman(); d.sceneFile = "/tmp/Fireman.sg"; return d; }(), false,
         false},
        {"an animation above the data root", "Portrait", Fireman("../Data/Gfx/Anim/Fireman/fm_walk.anim"), true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        view = std::make_unique<moSceneGraphView>();
        kxErrorCapture reports({kxERR_FAILED, int32_t(0x80000021)});
        EXPECT_EQ(view->Init(kxString(c.widget), true, c.desc), c.built);
        EXPECT_FALSE(reports.Reports().empty());
        EXPECT_EQ(view->GetActor() && view->GetActor()->GetPlaylist(), c.animated);
        const std::vector<uint32_t> pixels = Frame();
        if (!c.built)
            for (int32_t y = 0; y < 360; y += 3)
                for (int32_t x = 0; x < 480; x += 3)
                    ASSERT_EQ(At(pixels, x, y), kClear) << x << ", " << y;
    }
}

TEST_F(moSceneGraphViewDraw, AVehicleShowsItsFirstLevelPlaysNothingAndWithoutSizeIsSeenFrom100Back)
{
    ASSERT_TRUE(OpenOverlay());
    Make("Portrait", 40, 30, 400, 300);
    ASSERT_NO_FATAL_FAILURE(WriteMeshScene("Data/ViewTest/Hull.sg", {"Hull_e1", "Hull_e2", "Hull_e3"}));
    fs::create_symlink(fs::path(BRIGADE_DATA_FOLDER) / "Gfx/Anim/Fireman/fm_walk.anim", "Data/ViewTest/Hull.anim");
    moSceneGraphViewDesc desc;
    desc.sceneFile = "Data/ViewTest/Hull.sg";
    kxErrorCapture reports({kxERR_WARNING, kxERR_FAILED, kxERR_ASSERT, int32_t(0x80000020)});
    ASSERT_TRUE(view->Init(kxString("Portrait"), true, desc));
    EXPECT_TRUE(view->IsVehicle()) << "a mesh named _e1";
    EXPECT_EQ(view->GetActor()->GetPlaylist(), nullptr) << "a vehicle plays no animation, even with its file there";
    const struct
    {
        const char* mesh;
        bool hidden;
    } meshes[] = {{"Hull_e1", false}, {"Hull_e2", true}, {"Hull_e3", true}};
    for (const auto& m : meshes)
    {
        auto* node = static_cast<sgGraphic*>(view->GetGraphEngine()->FindNodeByName(kxString(m.mesh), nullptr));
        ASSERT_NE(node, nullptr) << m.mesh;
        EXPECT_EQ(node->IsHidden(), m.hidden) << m.mesh;
    }

    EXPECT_EQ(view->GetModelSize(), 0.0f);
    bool told = false;
    for (const std::string& text : reports.Texts(kxERR_WARNING))
        told = told || text.find("no sized mesh") != std::string::npos;
    EXPECT_TRUE(told);
    const mmPnt3<float> eye = view->GetCamera()->GetLocalPosition(), look = view->GetTarget()->GetLocalPosition();
    EXPECT_FLOAT_EQ(eye.x, look.x);
    EXPECT_FLOAT_EQ(eye.y, look.y - 100.0f);
    EXPECT_FLOAT_EQ(eye.z, look.z);
    Frame();
    const mgCamera& lens = view->GetCamera()->GetCamera();
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(std::isfinite((&lens.view.m[0][0])[i])) << "no NaN reaches the camera";
}

// However wide or tall its widget, the view shows the standing fireman whole: he reaches neither the
// top nor the bottom row of a wide view, nor the sides of a tall one, and still fills much of the
// narrower side.
TEST_F(moSceneGraphViewDraw, TheWholeStandingFiremanFitsAWideAndATallView)
{
    ASSERT_TRUE(OpenOverlay());
    const struct
    {
        const char* what;
        int32_t x, y, width, height;
    } views[] = {{"wide", 10, 80, 460, 200}, {"tall", 140, 10, 200, 340}};
    moWidget* portrait = Make("Portrait", 0, 0, 10, 10);
    for (const auto& v : views)
    {
        SCOPED_TRACE(v.what);
        portrait->SetSize(float(v.width), float(v.height));
        portrait->Move(float(v.x), float(v.y), false);
        view = std::make_unique<moSceneGraphView>();
        ASSERT_TRUE(view->Init(kxString("Portrait"), true, Fireman("Data/Gfx/Anim/Fireman/fm_wait1.anim")));
        Frame();
        const std::vector<uint32_t> pixels = Frame();
        int32_t top = v.y + v.height, bottom = -1, left = v.x + v.width, right = -1;
        for (int32_t y = v.y; y < v.y + v.height; ++y)
            for (int32_t x = v.x; x < v.x + v.width; ++x)
                if (At(pixels, x, y) != kClear)
                    top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
        ASSERT_GE(bottom, 0) << "the fireman is drawn";
        EXPECT_GT(top, v.y) << "his head is cut by the top edge";
        EXPECT_LT(bottom, v.y + v.height - 1) << "his feet are cut by the bottom edge";
        EXPECT_GT(left, v.x);
        EXPECT_LT(right, v.x + v.width - 1);
        const int32_t narrower = std::min(v.width, v.height);
        EXPECT_GT(std::max(bottom - top, right - left), narrower / 2) << "and fills much of the view";
        view.reset();
    }
}

// The yard seen from above and the south, lit by the view's light moved up to the west of the box and
// aimed at its foot. While the light casts no shadow, no map is rendered and the floor is evenly lit;
// once it casts, the widget's draw renders its map before the scene, so that the very next frame
// shows the floor darker behind the box (east of it), and nowhere else on the floor.
TEST_F(moSceneGraphViewDraw, ALightThatCastsShadowsDarkensTheFloorBehindTheBoxAndOneThatDoesNotRendersNoMap)
{
    ASSERT_TRUE(OpenOverlay());
    mgShadowMapCtrl* maps = m_engine->GetShadowMapCtrl();
    ASSERT_NE(maps, nullptr);
    ASSERT_TRUE(maps->IsSupported()) << "llvmpipe has depth textures";
    Make("Portrait", 40, 30, 400, 300);
    ASSERT_NO_FATAL_FAILURE(WriteYard());
    moSceneGraphViewDesc desc;
    desc.sceneFile = "Data/ViewYard/Yard.sg";
    desc.shadowDepthOffset = -1.0f; // what the station page gives
    desc.shadowDepthBias = 1001.25f;
    ASSERT_TRUE(view->Init(kxString("Portrait"), true, desc));
    view->GetCamera()->SetLocalPosition(mmPnt3<float>(0.0f, -3000.0f, 3500.0f));
    view->GetTarget()->SetLocalPosition(mmPnt3<float>(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(view->GetLights().size(), 1u);
    auto* lamp = static_cast<sgLight*>(view->GetLights()[0]);
    lamp->SetParent(view->GetGraphEngine()->GetRoot());
    lamp->SetLocalPosition(mmPnt3<float>(-2000.0f, 0.0f, 4000.0f)); // the box's top falls 300 cm east
    lamp->SetTarget(view->GetTarget());
    lgtLight& light = *lamp->GetLight();
    light.SetRange(20000.0f);
    light.m_outerAngle = light.m_innerAngle = 60.0f;
    ASSERT_FALSE(light.GetCastShadow());

    Frame();
    const std::vector<uint32_t> without = Frame();
    EXPECT_EQ(view->GetShadowRenders(), 0u) << "a light that casts no shadow renders no map";
    EXPECT_EQ(light.GetShadowMap(), nullptr);
    EXPECT_TRUE(maps->GetPool().empty());

    light.SetCastShadow(true);
    const std::vector<uint32_t> with = Frame();
    EXPECT_EQ(view->GetShadowRenders(), 1u);
    ASSERT_NE(light.GetShadowMap(), nullptr) << "the light keeps its map";
    EXPECT_EQ(light.GetShadowMap()->GetWidth(), 1024);
    EXPECT_EQ(light.GetShadowMap()->GetHeight(), 1024);
    EXPECT_FALSE(light.GetShadowMap()->IsInUse()) << "the map goes back to the pool after the pass";
    EXPECT_FLOAT_EQ(light.GetShadowStrength(), 0.5f);
    EXPECT_FLOAT_EQ(maps->GetDepthOffset(), -0.001f);
    EXPECT_FLOAT_EQ(maps->GetDepthBias(), 1.00125f);

    // Screen rectangles of floor boxes, through the view's camera, inside the widget.
    mgCamera& lens = view->GetCamera()->GetCamera();
    struct Rect
    {
        int32_t x0, y0, x1, y1;
        bool Holds(int32_t x, int32_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    };
    auto project = [&](const mmPnt3<float>& lo, const mmPnt3<float>& hi, int32_t margin) {
        Rect out{480, 360, -1, -1};
        for (int i = 0; i < 8; ++i)
        {
            const mmPnt3<float> corner(i & 4 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 1 ? hi.z : lo.z);
            mmPnt3<float> screen;
            lens.Project(corner, screen);
            const int32_t x = 40 + int32_t(std::floor(screen.x * 400.0f)), y = 30 + int32_t(std::floor(screen.y * 300.0f));
            out = {std::min(out.x0, x - margin), std::min(out.y0, y - margin), std::max(out.x1, x + margin),
                   std::max(out.y1, y + margin)};
        }
        return out;
    };
    auto brightness = [](uint32_t p) { return int32_t(p >> 16 & 0xFF) + int32_t(p >> 8 & 0xFF) + int32_t(p & 0xFF); };
    const float shift = kBoxTop * 2000.0f / 4000.0f;
    const Rect box = project({-kBoxHalf, -kBoxHalf, 0.0f}, {kBoxHalf, kBoxHalf, kBoxTop}, 3);
    const Rect shadowed = project({-kBoxHalf, -kBoxHalf, 0.0f}, {kBoxHalf + shift + 40.0f, kBoxHalf, 0.0f}, 4);
    const Rect inShadow = project({kBoxHalf + 30.0f, -kBoxHalf + 60.0f, 0.0f}, {kBoxHalf + shift - 60.0f, kBoxHalf - 60.0f, 0.0f}, 0);
    int darker = 0, area = 0, elsewhere = 0;
    for (int32_t y = 30; y < 330; ++y)
        for (int32_t x = 40; x < 440; ++x)
        {
            const int32_t lit = brightness(At(without, x, y)), shaded = brightness(At(with, x, y));
            if (inShadow.Holds(x, y) && !box.Holds(x, y))
                ++area, darker += shaded + 30 < lit;
            else if (!shadowed.Holds(x, y) && !box.Holds(x, y) && shaded != lit)
                ++elsewhere;
        }
    EXPECT_GT(area, 100);
    EXPECT_EQ(darker, area) << "the floor behind the box is in its shadow";
    EXPECT_EQ(elsewhere, 0) << "no floor outside the shadow changes";

    // Casting no longer, the light renders no more maps.
    light.SetCastShadow(false);
    Frame();
    EXPECT_EQ(view->GetShadowRenders(), 1u);
}

// The roof hangs above the top of the view (the view's cull leaves it out) under a light high above
// the yard: the shadow pass culls with the light's own view volume, so the roof still shades the
// floor it overhangs.
TEST_F(moSceneGraphViewDraw, ACasterOutOfTheViewsSightStillShadesTheFloorUnderIt)
{
    ASSERT_TRUE(OpenOverlay());
    ASSERT_TRUE(m_engine->GetShadowMapCtrl() && m_engine->GetShadowMapCtrl()->IsSupported());
    Make("Portrait", 40, 30, 400, 300);
    ASSERT_NO_FATAL_FAILURE(WriteYard(true));
    moSceneGraphViewDesc desc;
    desc.sceneFile = "Data/ViewYard/RoofedYard.sg";
    ASSERT_TRUE(view->Init(kxString("Portrait"), true, desc));
    view->GetCamera()->SetLocalPosition(mmPnt3<float>(0.0f, -3000.0f, 3500.0f));
    view->GetTarget()->SetLocalPosition(mmPnt3<float>(0.0f, 0.0f, 0.0f));
    auto* lamp = static_cast<sgLight*>(view->GetLights()[0]);
    lamp->SetParent(view->GetGraphEngine()->GetRoot());
    lamp->SetLocalPosition(mmPnt3<float>(-1000.0f, 0.0f, 8000.0f)); // the roof's shadow falls 375 cm east
    lamp->SetTarget(view->GetTarget());
    lgtLight& light = *lamp->GetLight();
    light.SetRange(20000.0f);
    light.m_outerAngle = light.m_innerAngle = 60.0f;

    const std::vector<uint32_t> without = Frame();
    auto* roof = static_cast<sgGraphic*>(view->GetGraphEngine()->FindNodeByName(kxString("Roof"), nullptr));
    ASSERT_NE(roof, nullptr);
    EXPECT_FALSE(roof->IsInView()) << "the roof is out of the view";
    light.SetCastShadow(true);
    Frame();
    const std::vector<uint32_t> with = Frame();
    ASSERT_EQ(view->GetShadowRenders(), 2u);

    // The floor under the roof's shadow, well inside it, east of the box's top.
    mgCamera& lens = view->GetCamera()->GetCamera();
    const float shift = kRoofHeight * 1000.0f / 8000.0f;
    int darker = 0, area = 0;
    for (float x = -kBoxHalf + shift + 240.0f; x <= kBoxHalf + shift - 40.0f; x += 20.0f)
        for (float y = -kBoxHalf + 40.0f; y <= kBoxHalf - 40.0f; y += 20.0f)
        {
            mmPnt3<float> screen;
            lens.Project(mmPnt3<float>(x, y, 0.0f), screen);
            const int32_t px = 40 + int32_t(screen.x * 400.0f), py = 30 + int32_t(screen.y * 300.0f);
            auto brightness = [](uint32_t p) { return int32_t(p >> 16 & 0xFF) + int32_t(p >> 8 & 0xFF) + int32_t(p & 0xFF); };
            ++area;
            darker += brightness(At(with, px, py)) + 30 < brightness(At(without, px, py));
        }
    EXPECT_GT(area, 50);
    EXPECT_EQ(darker, area) << "the roof out of sight shades the floor";
}
