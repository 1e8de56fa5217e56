// The sun's dynamic shadow on a real device (Mesa's llvmpipe under SDL's offscreen driver) at pixel
// shader 2.0: a floor drawn by the game's ground shader and a box drawn by the item shader under a
// slanted sun, seen from straight above. The shadow map the level display renders darkens the floor
// where the box hides the sun, and nowhere else, at both map sizes.
#include "DISPLAY/DisplayItem/diCoItem.h"
#include "DISPLAY/DisplayItem/diItemManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Vehicle.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "KXLIB/math/mmFrustum.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/support/tsEngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kWidth = 320, kHeight = 240;
const char* const kFolder = "Data/Gfx/dlShadowPixels";
constexpr float kBoxHalf = 200.0f, kBoxTop = 600.0f;
// The sun shines along normalise(1, 0, -2): the box's top falls kBoxTop / 2 further along x.
const mmPnt3<float> kSun(1.0f, 0.0f, -2.0f);

struct Quad
{
    mmPnt3<float> corners[4]; // counter-clockwise seen from outside
    mmPnt3<float> normal;
};

// A material of one diffuse colour; a vehicle's diffuse is the first map of a mix with its burn, and
// it has a reflection cube.
void WriteMaterial(const char* name, const char* colour, bool vehicle = false)
{
    shdStdmat mat;
    mat.m_name = name;
    auto* bitmap = new shdTexmapBitmap;
    bitmap->m_fileName = colour;
    if (vehicle)
    {
        auto* mix = new shdTexmapMix;
        mix->m_slots[0].m_map.reset(bitmap);
        auto* burn = new shdTexmapBitmap;
        burn->m_fileName = "@ 0 0 0 255";
        mix->m_slots[1].m_map.reset(burn);
        mix->m_enabled[0] = mix->m_enabled[1] = 1; // written to the file
        mat.m_slots[shdStdmat::SLOT_DIFFUSE].m_map.reset(mix);
        auto* cube = new shdTexmapCube; // black: reflects nothing
        cube->m_faces.assign(6, kxString("@ 0 0 0 255"));
        mat.m_slots[shdStdmat::SLOT_REFLECTION].m_map.reset(cube);
    }
    else
        mat.m_slots[shdStdmat::SLOT_DIFFUSE].m_map.reset(bitmap);
    kxFile file;
    ASSERT_TRUE(file.Open(kxString((std::string(kFolder) + "/Shaders/" + name + ".stdmat").c_str()), "wb"));
    file.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(mat.Serialize(file));
}

// A mesh of quads whose mesh data carries the name the game loader chooses its shader by.
void WriteMesh(const char* name, const char* dataName, const std::vector<Quad>& quads)
{
    mgTriMeshdata data;
    data.name = dataName;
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
            data.texCoords[1].push_back({0.5f, 0.5f});
            lo = mmPnt3<float>(std::min(lo.x, q.corners[i].x), std::min(lo.y, q.corners[i].y), std::min(lo.z, q.corners[i].z));
            hi = mmPnt3<float>(std::max(hi.x, q.corners[i].x), std::max(hi.y, q.corners[i].y), std::max(hi.z, q.corners[i].z));
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(uint16_t(first + i));
    }
    const std::string dataFile = std::string(name) + ".meshdata";
    {
        kxFile file;
        ASSERT_TRUE(file.Open(kxString((std::string(kFolder) + "/" + dataFile).c_str()), "wb"));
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
    ASSERT_TRUE(file.Open(kxString((std::string(kFolder) + "/" + name + ".mesh").c_str()), "wb"));
    file.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(mesh.Serialize(file, false));
}

void WriteScene()
{
    std::filesystem::create_directories(std::string(kFolder) + "/Shaders");
    WriteMaterial("Floor", "@ 200 200 200 255");
    WriteMaterial("Box", "@ 60 60 220 255");
    const float f = 4000.0f;
    WriteMesh("Floor", "VN2Ground", {{{{-f, -f, 0}, {f, -f, 0}, {f, f, 0}, {-f, f, 0}}, {0, 0, 1}}});
    const float h = kBoxHalf, t = kBoxTop;
    WriteMesh("Box", "Box",
              {{{{-h, -h, t}, {h, -h, t}, {h, h, t}, {-h, h, t}}, {0, 0, 1}},
               {{{-h, -h, 0}, {h, -h, 0}, {h, -h, t}, {-h, -h, t}}, {0, -1, 0}},
               {{{h, -h, 0}, {h, h, 0}, {h, h, t}, {h, -h, t}}, {1, 0, 0}},
               {{{h, h, 0}, {-h, h, 0}, {-h, h, t}, {h, h, t}}, {0, 1, 0}},
               {{{-h, h, 0}, {-h, -h, 0}, {-h, -h, t}, {-h, h, t}}, {-1, 0, 0}}});
    // Receivers of the other game shaders: a flat piece just above the floor, from inside the box's
    // shadow (x up to 500) out into the sun.
    WriteMaterial("Truck", "@ 200 160 120 255", true);
    WriteMaterial("Person", "@ 220 200 180 255");
    const Quad piece{{{250, -100, 2}, {700, -100, 2}, {700, 100, 2}, {250, 100, 2}}, {0, 0, 1}};
    WriteMesh("Truck", "VN2Vehicle", {piece});
    WriteMesh("Person", "VN2Fireman", {piece});
}

struct Box
{
    int32_t x0, y0, x1, y1;
    bool Holds(int32_t x, int32_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

class dlShadowDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pl3DInterface::ClearOverrides();
        pl3DInterface::SetShaderVersionsOverride(0xFFFE0200u, 0xFFFF0200u);
        tsDeviceOptions options;
        options.width = kWidth;
        options.height = kHeight;
        ASSERT_TRUE(m_fixture.Open(options)) << m_fixture.GetError();
        engine = m_fixture.GetEngine();
        device = engine->GetDevice();
        maps = engine->GetShadowMapCtrl();
        ASSERT_NE(maps, nullptr);
        ASSERT_TRUE(maps->IsSupported()) << "llvmpipe has depth textures";
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        settings = wbGlobalSettings::s_Create();
        // The game's effect files, read where the data puts them.
        std::error_code ignored;
        std::filesystem::create_directories("Data", ignored);
        if (!std::filesystem::exists("Data/Shader"))
            std::filesystem::create_directory_symlink(std::string(BRIGADE_SOURCE_DIR) + "/Data/Shader", "Data/Shader", ignored);

        auto loader = std::make_shared<shdVN2Loader>(engine->GetDispDev(), kxString(""));
        loader->SetGroundProgrammable(true);
        loader->SetItemProgrammable(true);
        loader->SetVehicleProgrammable(true);
        loader->SetShadowMapModes(maps->IsFloatMode(), maps->IsDepthMode());
        engine->GetEngineBank()->GetShaderBank().AddLoader(loader);

        ASSERT_TRUE(level.Init(nullptr, &displayProps, &loaded));
        level.SetDynamicShadows(true);
        // The default sun, a point light far away aiming at the origin.
        sgLight* sun = level.GetLightSetManager()->GetSunLight();
        sun->SetLocalPosition(kSun * -100000.0f);
        sun->GetLight()->SetTarget(mmPnt3<float>(0.0f, 0.0f, 0.0f));

        WriteScene();
        sgRoot* root = level.GetGraphEngine()->GetRoot();
        floor = new sgMesh;
        floor->Load(kxString((std::string(kFolder) + "/Floor.mesh").c_str()));
        floor->SetCastShadow(false);
        floor->SetReceiveShadow(true);
        floor->SetParent(root);
        box = new sgMesh;
        box->Load(kxString((std::string(kFolder) + "/Box.mesh").c_str()));
        box->SetCastShadow(true);
        box->SetReceiveShadow(false);
        box->SetParent(root);

        context.Resize(7);
        plugin = std::make_shared<dispShadowPlugin>();
        context.SetPlugin(plugin);

        camera.position = mmPnt3<float>(0.0f, 0.0f, 4000.0f);
        camera.target = mmPnt3<float>(0.0f, 0.0f, 0.0f);
        camera.up = mmPnt3<float>(0.0f, 1.0f, 0.0f);
        camera.SetProjection(0.9f, float(kWidth) / float(kHeight), 10.0f, 20000.0f);
        camera.UpdateMatrices();
    }
    void TearDown() override
    {
        context.ClearPlugin(dispShadowPlugin::ID);
        plugin.reset();
        level.Shutdown(); // the meshes go with the scene
        mshBank::s_GetEngine().RemoveUnused();
        m_fixture.Close();
        wbGlobalSettings::s_Destroy();
        pl3DInterface::ClearOverrides();
        std::filesystem::remove_all(kFolder);
    }

    // The frame: with shadows, the shadow map first, as the world display's render does.
    std::vector<uint32_t> Draw(bool shadows)
    {
        plugin->m_shadowTexture.reset();
        plugin->m_hasShadowData = false;
        if (shadows)
        {
            level.UpdateDynamicShadows(&camera, nullptr, 0.4f, 0.8f);
            level.RenderShadowMap(context, nullptr);
        }
        engine->SetCamera(camera);
        mmFrustum frustum;
        camera.GetFrustum(frustum);
        context.m_cameraPosition[0] = camera.position.x;
        context.m_cameraPosition[1] = camera.position.y;
        context.m_cameraPosition[2] = camera.position.z;
        EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), pl3D_OK);
        EXPECT_EQ(device->BeginScene(), pl3D_OK);
        level.RenderScene(frustum, context, level.GetGraphEngine()->GetRenderPasses());
        EXPECT_EQ(device->EndScene(), pl3D_OK);
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0xDEADBEEF);
        pl3DSurface* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, 0, &back), pl3D_OK);
        pl3DLockedRect locked{};
        const pl3DRect rect{0, 0, kWidth, kHeight};
        if (back && back->LockRect(&locked, &rect, pl3DLOCK_READONLY) == pl3D_OK)
        {
            for (int32_t y = 0; y < kHeight; ++y)
                std::memcpy(&pixels[size_t(y) * kWidth],
                            static_cast<const uint8_t*>(locked.bits) + size_t(y) * locked.pitch, size_t(kWidth) * 4);
            back->UnlockRect();
        }
        if (back)
            back->Release();
        return pixels;
    }

    // The screen box of a world box, widened by `margin` pixels.
    Box Project(const mmPnt3<float>& lo, const mmPnt3<float>& hi, int32_t margin)
    {
        Box out{kWidth, kHeight, -1, -1};
        for (int i = 0; i < 8; ++i)
        {
            const mmPnt3<float> corner(i & 4 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 1 ? hi.z : lo.z);
            mmPnt3<float> screen;
            camera.Project(corner, screen);
            const int32_t x = int32_t(std::floor(screen.x * kWidth)), y = int32_t(std::floor(screen.y * kHeight));
            out = {std::min(out.x0, x - margin), std::min(out.y0, y - margin), std::max(out.x1, x + margin),
                   std::max(out.y1, y + margin)};
        }
        return out;
    }
    // The pixel where a world point shows.
    uint32_t PixelAt(const std::vector<uint32_t>& pixels, const mmPnt3<float>& point)
    {
        mmPnt3<float> screen;
        camera.Project(point, screen);
        const int32_t x = std::clamp(int32_t(std::floor(screen.x * kWidth)), 0, kWidth - 1);
        const int32_t y = std::clamp(int32_t(std::floor(screen.y * kHeight)), 0, kHeight - 1);
        return pixels[size_t(y) * kWidth + x];
    }
    static int32_t Brightness(const std::vector<uint32_t>& pixels, int32_t x, int32_t y)
    {
        const uint32_t p = pixels[size_t(y) * kWidth + x];
        return int32_t(p >> 16 & 0xFF) + int32_t(p >> 8 & 0xFF) + int32_t(p & 0xFF);
    }

    tsEngineFixture m_fixture;
    mgEngineDx* engine = nullptr;
    pl3DDevice* device = nullptr;
    mgShadowMapCtrl* maps = nullptr;
    wbGlobalSettings* settings = nullptr;
    dlLevelManager level;
    wpPropertySet displayProps;
    uint8_t loaded = 0;
    sgMesh* floor = nullptr;
    sgMesh* box = nullptr;
    dispPluginList context;
    std::shared_ptr<dispShadowPlugin> plugin;
    mgCamera camera;
};

TEST_F(dlShadowDevice, TheBoxDarkensTheFloorInItsShadowAndNowhereElseAtBothMapSizes)
{
    const float shift = kBoxTop * kSun.x / -kSun.z;
    // The floor the shadow may cover (the box's foot to its top's shadow) and the box seen from above.
    const Box shadowed = Project(mmPnt3<float>(-kBoxHalf, -kBoxHalf, 0.0f),
                                 mmPnt3<float>(kBoxHalf + shift, kBoxHalf, 0.0f), 3);
    const Box boxOnScreen = Project(mmPnt3<float>(-kBoxHalf, -kBoxHalf, 0.0f),
                                    mmPnt3<float>(kBoxHalf, kBoxHalf, kBoxTop), 2);
    // Floor that only the shadow covers: beyond the box, well inside the shadow of its top.
    const Box inShadow = Project(mmPnt3<float>(kBoxHalf + 40.0f, -kBoxHalf + 60.0f, 0.0f),
                                 mmPnt3<float>(kBoxHalf + shift - 60.0f, kBoxHalf - 60.0f, 0.0f), 0);
    for (const auto& [quality, side] : {std::pair{2, 512}, {3, 1024}})
    {
        SCOPED_TRACE("ShadowQuality " + std::to_string(quality));
        settings->options.shadowQuality = quality;
        const std::vector<uint32_t> without = Draw(false);
        const uint32_t renders = level.GetShadowMapRenders();
        const std::vector<uint32_t> with = Draw(true);
        ASSERT_EQ(level.GetShadowMapRenders(), renders + 1);
        ASSERT_NE(plugin->m_shadowTexture, nullptr);
        uint32_t width = 0, height = 0;
        plugin->m_shadowTexture->GetSize(width, height);
        EXPECT_EQ(width, uint32_t(side));
        EXPECT_EQ(height, uint32_t(side));
        bool pooled = false;
        for (const auto& map : maps->GetPool())
            pooled = pooled || (map->GetWidth() == side && map->GetHeight() == side && !map->IsInUse());
        EXPECT_TRUE(pooled) << "the map goes back to the pool after the pass";

        int darker = 0, elsewhere = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
            {
                const int32_t lit = Brightness(without, x, y), shaded = Brightness(with, x, y);
                if (inShadow.Holds(x, y))
                    darker += shaded + 30 < lit;
                else if (!shadowed.Holds(x, y) && !boxOnScreen.Holds(x, y) && shaded != lit)
                    ++elsewhere;
            }
        const int area = (inShadow.x1 - inShadow.x0 + 1) * (inShadow.y1 - inShadow.y0 + 1);
        EXPECT_GT(area, 100);
        EXPECT_EQ(darker, area) << "every floor pixel of the shadow is darker";
        EXPECT_EQ(elsewhere, 0) << "no floor outside the shadow changes";
        // The floor before the box, on the sun's side, stays lit.
        const Box sunSide = Project(mmPnt3<float>(-kBoxHalf - 300.0f, -100.0f, 0.0f),
                                    mmPnt3<float>(-kBoxHalf - 60.0f, 100.0f, 0.0f), 0);
        EXPECT_EQ(Brightness(with, (sunSide.x0 + sunSide.x1) / 2, (sunSide.y0 + sunSide.y1) / 2),
                  Brightness(without, (sunSide.x0 + sunSide.x1) / 2, (sunSide.y0 + sunSide.y1) / 2));
    }
}

// Each game shader that receives the sun's shadow darkens by its whole shadow factor where the map
// says the box hides the sun (the map's comparison is 0 or 1, never the stored depth), and not at all
// in the sun: the ground by the plug-in's density towards the shadow colour, a vehicle by the
// plug-in's density, a person by the shadow value of the sun's light model.
TEST_F(dlShadowDevice, EveryReceiverDarkensByItsWholeShadowFactorInTheShadowOnly)
{
    class NotAUnit : public shdVN2VehicleCallback
    {
    public:
        bool IsUnit(void*) override { return false; }
    } notAUnit;
    shdVN2Vehicle::s_callback = &notAUnit;
    sgLight* sun = level.GetLightSetManager()->GetSunLight();
    sun->GetLight()->SetShadowStrength(0.3f);
    shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
    ASSERT_NE(loader, nullptr);
    loader->SetCharacterPassMode(2); // people drawn as the world display draws its units
    const struct
    {
        const char* mesh; // null: the floor itself
        bool ground;
        bool person;
    } cases[] = {{nullptr, true, false}, {"Person", false, true}, {"Truck", false, false}};
    const mmPnt3<float> shaded(350.0f, 0.0f, 2.0f), sunny(650.0f, 0.0f, 2.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mesh ? c.mesh : "Floor");
        sgMesh* piece = nullptr;
        if (c.mesh)
        {
            piece = new sgMesh;
            piece->Load(kxString((std::string(kFolder) + "/" + c.mesh + ".mesh").c_str()));
            piece->SetCastShadow(false);
            piece->SetReceiveShadow(true);
            piece->GetLightSet().Add(1.0f, sun); // as the light-set manager gives a unit in the open
            piece->SetParent(level.GetGraphEngine()->GetRoot());
        }
        const std::vector<uint32_t> without = Draw(false);
        const std::vector<uint32_t> with = Draw(true);
        const float density = plugin->m_density;
        for (int channel = 0; channel < 3; ++channel)
        {
            SCOPED_TRACE("channel " + std::to_string(channel));
            const int shift = 16 - 8 * channel;
            const int lit = int(PixelAt(without, shaded) >> shift & 0xFF);
            ASSERT_GT(lit, 30) << "the receiver shows";
            float factor = 1.0f - density; // a vehicle
            if (c.ground)
                factor = 1.0f - density * (1.0f - loader->m_shadowAmbientColor[channel]);
            else if (c.person)
                factor = 0.3f;
            EXPECT_NEAR(int(PixelAt(with, shaded) >> shift & 0xFF), float(lit) * factor, 4.0f);
            EXPECT_EQ(PixelAt(with, sunny) >> shift & 0xFF, PixelAt(without, sunny) >> shift & 0xFF) << "in the sun";
        }
        if (piece)
        {
            piece->SetParent(nullptr);
            delete piece;
        }
    }
    shdVN2Vehicle::s_callback = nullptr;
}

// In optimized mode the casters are gathered each frame. A crate casts, then goes with its item; the
// next frame has no view camera: its map is drawn without the crate, and so is the map after the
// level's unload.
TEST_F(dlShadowDevice, AGoneCasterIsNeverDrawnAgain)
{
    level.SetOptimizedShadows(true);
    diItemManager items;
    weEntity entity;
    entity.SetType(sbENTITY_ITEM);
    auto* item = new diCoItem;
    item->Init(&entity, entity.GetPropertySet(), weCOMP_DI_ITEM);
    entity.AddComponent(item);
    auto* crate = new sgMesh;
    crate->Load(kxString((std::string(kFolder) + "/Box.mesh").c_str()));
    crate->SetCastShadow(true);
    crate->SetParent(level.GetGraphEngine()->GetRoot());
    item->SetNode(crate);
    items.AddActive(&entity);
    for (const bool unload : {false, true})
    {
        SCOPED_TRACE(unload ? "the level unloaded" : "a frame without a view");
        level.UpdateDynamicShadows(&camera, &items, 0.4f, 0.8f);
        ASSERT_EQ(level.GetShadowCasters().size(), 1u);
        ASSERT_EQ(level.GetShadowCasters()[0], crate);
        if (unload)
            level.Unload();
        else
            level.UpdateDynamicShadows(nullptr, &items, 0.4f, 0.8f);
        EXPECT_TRUE(level.GetShadowCasters().empty());
    }
    items.RemoveActive(&entity);
    item->SetNode(nullptr);
    crate->SetParent(nullptr);
    delete crate;
    const uint32_t renders = level.GetShadowMapRenders();
    level.RenderShadowMap(context, nullptr);
    EXPECT_EQ(level.GetShadowMapRenders(), renders + 1);
    entity.DestroyComponents();
}

// The level's unload frees what only the level held (a crate's mesh, its node gone), keeps what the
// scene still draws, which draws as before; the shutdown frees the rest with the scene.
TEST_F(dlShadowDevice, TheUnloadFreesWhatOnlyTheLevelHeldAndTheSceneLeftDrawsAsBefore)
{
    const std::vector<uint32_t> before = Draw(true);
    const std::string folder(kFolder);
    std::filesystem::copy_file(folder + "/Box.mesh", folder + "/Crate.mesh");
    auto* crate = new sgMesh;
    crate->Load(kxString((folder + "/Crate.mesh").c_str()));
    delete crate;
    mshBank& meshes = mshBank::s_GetEngine();
    auto has = [&](const char* key) { return meshes.Find(kxString(key)) != meshes.end(); };
    ASSERT_TRUE(has("CRATE.MESH"));
    level.Unload();
    EXPECT_FALSE(has("CRATE.MESH")) << "only the bank held it";
    EXPECT_TRUE(has("BOX.MESH")) << "the scene still holds it";
    EXPECT_TRUE(has("FLOOR.MESH")) << "the scene still holds it";
    EXPECT_TRUE(Draw(true) == before) << "the scene left draws as before";
    level.Shutdown();
    EXPECT_FALSE(has("BOX.MESH")) << "gone with the scene";
    EXPECT_FALSE(has("FLOOR.MESH")) << "gone with the scene";
}

TEST_F(dlShadowDevice, ASunWithoutShadowsRendersNoMap)
{
    level.SetDynamicShadows(false);
    const std::vector<uint32_t> without = Draw(false);
    EXPECT_EQ(Draw(true), without);
    EXPECT_EQ(level.GetShadowMapRenders(), 0u);
    EXPECT_EQ(plugin->m_shadowTexture, nullptr);

    // The shadow plug-in is what the map is rendered for: without it, nothing either.
    level.SetDynamicShadows(true);
    context.ClearPlugin(dispShadowPlugin::ID);
    level.RenderShadowMap(context, nullptr);
    EXPECT_EQ(level.GetShadowMapRenders(), 0u);
}

// A node of the scene that notes, when drawn, whether a given light is among the device's lights.
class LightProbe : public sgGraphic
{
public:
    bool IsRenderable() const override { return true; }
    void Draw(dispPluginList& context) override
    {
        sgGraphic::Draw(context);
        const dispDev* dev = mgEngineDx::s_GetEngine()->GetDispDev();
        for (size_t i = 0; i < dev->GetLightCount(); ++i)
            sawStray = sawStray || dev->GetLight(i) == stray;
        ++draws;
    }
    std::shared_ptr<lgtLight> stray;
    bool sawStray = false;
    int draws = 0;
};

// A light an earlier draw left in the device (the shadow map's, the trees') lights nothing of the
// level's scene: the scene is drawn with the device's lights removed.
TEST_F(dlShadowDevice, ALightLeftInTheDeviceLightsNothingOfTheScene)
{
    // The probe alone is drawn: the meshes' light sets, which put their own lights, stay out.
    floor->Hide();
    box->Hide();
    auto* probe = new LightProbe;
    probe->SetParent(level.GetGraphEngine()->GetRoot()); // the scene owns it
    probe->stray = std::make_shared<lgtLight>();
    dispDev* dev = engine->GetDispDev();
    dev->AddLight(probe->stray, true);
    ASSERT_EQ(dev->GetLight(dev->GetLightCount() - 1), probe->stray);
    Draw(false);
    EXPECT_GT(probe->draws, 0);
    EXPECT_FALSE(probe->sawStray);
    dev->RemoveLights(true);
}
} // namespace
