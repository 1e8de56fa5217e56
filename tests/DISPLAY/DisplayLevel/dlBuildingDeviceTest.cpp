// The building display on a real device (Mesa's llvmpipe under SDL's offscreen driver), at pixel
// shader 2.0 and without shaders: a building scene written here (ground, a roof over a room, a fade
// porch between the camera and the ground) loaded through the level display and drawn; the pixels
// read back show what the roof command and the play camera's fade change.
#include "DISPLAY/DisplayLevel/dlBuildingManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/math/mmFrustum.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/support/tsEngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kWidth = 320, kHeight = 240;
// The clear colour has more blue (0x40) than green (0x30), so a pixel where nothing was drawn
// fails the checks that expect green over blue.
constexpr uint32_t kSky = 0xFF203040;
// The last part of this path must match the start of the background property set in SetUp.
// TearDown deletes the whole folder.
const char* const kFolder = "Data/Gfx/dlBuildingPixels";

// A flat square of side `side` at height z in its node's space, of one self-lit colour.
struct Piece
{
    const char* name;
    float side, z;
    float x, y; // the node's place
    float r, g, b;
};
// SetUp expects exactly one roof and one fade object from these names. The tests repeat the roof's
// and porch's extents as world boxes, so a change of place, side or height here has to be made
// there too: the roof at x 1500 with side 800 gives x 1100 to 1900.
const Piece kPieces[] = {
    {"Ground", 6000.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.7f, 0.2f},
    {"House_ROOF", 800.0f, 600.0f, 1500.0f, 0.0f, 0.8f, 0.1f, 0.1f},
    {"Room01_ROOM", 800.0f, 10.0f, 1500.0f, 0.0f, 0.9f, 0.9f, 0.2f},
    {"Porch_FADE", 500.0f, 800.0f, 0.0f, -1800.0f, 0.1f, 0.2f, 0.9f},
};

// Writes the material that the piece's mesh refers to by file name. The helpers return void
// because ASSERT_TRUE needs that, and a failed one leaves only the helper it is in.
void WriteMaterial(const Piece& p)
{
    shdStdmat mat;
    mat.m_name = p.name;
    const float colour[4] = {p.r, p.g, p.b, 1.0f};
    // One colour goes into the diffuse, ambient and self-lit terms alike, so the hue that the
    // tests compare does not hang on which term dominates.
    std::copy(colour, colour + 4, mat.m_diffuse);
    std::copy(colour, colour + 4, mat.m_ambient);
    std::copy(colour, colour + 4, mat.m_selfIllumColor);
    mat.m_selfIllumColorMode = 1;
    kxFile file;
    ASSERT_TRUE(file.Open(kxString((std::string(kFolder) + "/Shaders/" + p.name + ".stdmat").c_str()), "wb"));
    file.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(mat.Serialize(file));
}

// Writes a piece as two files: the vertices in a .meshdata file, and a .mesh file with the
// indices, material and bounds that names the first through its bank name.
void WriteMesh(const Piece& p)
{
    mgTriMeshdata data;
    data.name = p.name;
    const float h = p.side * 0.5f;
    // The corners run round the square, counter-clockwise seen from above, and the index list
    // below relies on that order.
    for (const auto& c : {mmPnt3<float>(-h, -h, p.z), mmPnt3<float>(h, -h, p.z), mmPnt3<float>(h, h, p.z),
                          mmPnt3<float>(-h, h, p.z)})
    {
        data.positions.push_back(c);
        data.normals.push_back(mmPnt3<float>(0, 0, 1));
        data.texCoords[0].push_back({0.0f, 0.0f});
    }
    const std::string dataFile = std::string(p.name) + ".meshdata";
    {
        kxFile file;
        ASSERT_TRUE(file.Open(kxString((std::string(kFolder) + "/" + dataFile).c_str()), "wb"));
        file.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(data.Serialize(file));
    }
    mshTriMesh mesh;
    mesh.GetIndices() = kxVector<uint16_t>{0, 1, 2, 0, 2, 3};
    // The vertex range ends on the last vertex, 3, while the index range ends with the number of
    // indices, 6.
    mesh.AddMaterial(kxString((std::string(p.name) + ".stdmat").c_str()), mshVertexRange{0, 3}, mshIndexRange{0, 6});
    mesh.GetBankName() = dataFile.c_str();
    mesh.SetBoundingBox(mmAABB(-h, -h, p.z, h, h, p.z));
    // The factor is just above the square root of two, so the corners lie inside the sphere: for h
    // = 400 the radius is 565.72 and a corner is about 565.69 away.
    mesh.SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, p.z), h * 1.4143f));
    kxFile file;
    ASSERT_TRUE(file.Open(kxString((std::string(kFolder) + "/" + p.name + ".mesh").c_str()), "wb"));
    file.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(mesh.Serialize(file, false));
}

// The building scene of the level "dlBuildingPixels/Level", its meshes beside it.
void WriteBuildingScene()
{
    // This creates the scene folder and its Shaders subfolder in one call, and has to come before
    // the writers below open files in them.
    std::filesystem::create_directories(std::string(kFolder) + "/Shaders");
    siGraph graph;
    auto* root = new siNode;
    root->classId = 3;
    root->name = "[ROOT OBJECT]";
    graph.AddNode(root);
    for (const Piece& p : kPieces)
    {
        WriteMaterial(p);
        WriteMesh(p);
        auto* node = new siNode;
        node->classId = sgCLASS_MESH;
        node->name = p.name;
        // The parent is given by name, so this string must equal the root node's name above.
        node->parentName = "[ROOT OBJECT]";
        // The height stays 0 here because the mesh's vertices already carry it; adding p.z would
        // raise the piece twice.
        node->localMatrix.SetTranslationMatrix(mmPnt3<float>(p.x, p.y, 0.0f));
        graph.AddNode(node);
    }
    kxFile file;
    // The file name is the last part of the background property, Level, with a VBD_ prefix, so the
    // two have to change together.
    ASSERT_TRUE(file.Open(kxString((std::string(kFolder) + "/VBD_Level.sg").c_str()), "wb"));
    file.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(graph.Serialize(file, false));
}

// A rectangle of pixels that includes both its ends, so x1 and y1 are still inside.
struct Box
{
    int32_t x0, y0, x1, y1;
    bool Holds(int32_t x, int32_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Builds the scene files, device and level afresh for each test. The parameter is the pixel shader
// version, with 0 for a run without shaders. A test sets visibility through the building manager,
// calls Draw for the pixels and uses Project to find where a piece lies in them.
class dlBuildingDevice : public ::testing::TestWithParam<uint32_t>
{
protected:
    void SetUp() override
    {
        pl3DInterface::ClearOverrides();
        // The versions are overridden before the fixture opens the device. A zero parameter zeroes
        // the vertex shader version as well, so neither kind is on offer in that run.
        pl3DInterface::SetShaderVersionsOverride(GetParam() ? 0xFFFE0200u : 0u, GetParam());
        tsDeviceOptions options;
        options.width = kWidth;
        options.height = kHeight;
        ASSERT_TRUE(m_fixture.Open(options)) << m_fixture.GetError();
        device = m_fixture.GetEngine()->GetDevice();
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        ASSERT_TRUE(level.Init(nullptr, &displayProps, &loaded));
        WriteBuildingScene();
        // The property is bound to the member's address, so the string assigned on the next line
        // is what LoadLevel finds through levelProps.
        levelProps.DeclareString("DISPLAY", "Background", &background, wpFLAG_KEPT);
        background = "dlBuildingPixels/Level";
        // The prepared building scene is written above, without a source scene for the level manager to
        // prepare it from: the building manager loads it as the level's load does after the preparation.
        buildings = level.GetBuildingManager();
        ASSERT_TRUE(buildings->LoadLevel(&levelProps));
        ASSERT_EQ(buildings->GetRoofs().size(), 1u);
        ASSERT_EQ(buildings->GetFades().size(), 1u);
        context.Resize(7);

        // The sight line to the origin passes through the porch: it drops from 1500 to 800 after
        // 700/1500 of the way, at y = -3500 + 1633 = -1867, which lies between the porch's edges
        // at -2050 and -1550.
        camera.position = mmPnt3<float>(0.0f, -3500.0f, 1500.0f);
        camera.target = mmPnt3<float>(0.0f, 0.0f, 0.0f);
        camera.up = mmPnt3<float>(0.0f, 0.0f, 1.0f);
        camera.SetProjection(0.9f, float(kWidth) / float(kHeight), 10.0f, 20000.0f);
        // The matrices are built from the position, target, up vector and projection, so this call
        // comes after all of them; Project and the frustum in Draw depend on it.
        camera.UpdateMatrices();
    }
    // The level lets go of its meshes first, so the shared mesh bank can drop them while the
    // device is still open. Clearing the overrides keeps the forced shader versions out of later
    // tests.
    void TearDown() override
    {
        level.Shutdown();
        mshBank::s_GetEngine().RemoveUnused();
        m_fixture.Close();
        pl3DInterface::ClearOverrides();
        std::filesystem::remove_all(kFolder);
    }

    // Renders one frame and returns the back buffer as rows of kWidth pixels without padding.
    // Visibility is left as it stands, so the caller sets it beforehand.
    std::vector<uint32_t> Draw()
    {
        m_fixture.GetEngine()->SetCamera(camera);
        mmFrustum frustum;
        camera.GetFrustum(frustum);
        context.m_cameraPosition[0] = camera.position.x;
        context.m_cameraPosition[1] = camera.position.y;
        context.m_cameraPosition[2] = camera.position.z;
        EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, kSky, 1.0f, 0), pl3D_OK);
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
            // Rows are copied one at a time because the surface's pitch may be larger than the
            // 1280 bytes of a 320-pixel row.
            for (int32_t y = 0; y < kHeight; ++y)
                std::memcpy(&pixels[size_t(y) * kWidth], static_cast<const uint8_t*>(locked.bits) + size_t(y) * locked.pitch,
                            size_t(kWidth) * 4);
            back->UnlockRect();
        }
        // The surface is released even when the lock failed, since fetching the back buffer took a
        // reference.
        if (back)
            back->Release();
        return pixels;
    }

    // The screen box of a world box, widened by a pixel.
    Box Project(const mmPnt3<float>& lo, const mmPnt3<float>& hi)
    {
        // The box starts inside out, so the first corner replaces all four limits.
        Box box{kWidth, kHeight, -1, -1};
        for (int i = 0; i < 8; ++i)
        {
            // The three bits of i choose the high or low end of each axis: i = 5 takes hi.x, lo.y
            // and hi.z.
            const mmPnt3<float> corner(i & 4 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 1 ? hi.z : lo.z);
            mmPnt3<float> screen;
            camera.Project(corner, screen);
            // Projected coordinates are fractions of the image, so 0.5 becomes column 160 or row
            // 120. Rounding down, not toward zero, keeps a point just off the left or top edge at
            // -1 instead of moving it onto the image.
            const int32_t x = int32_t(std::floor(screen.x * kWidth)), y = int32_t(std::floor(screen.y * kHeight));
            box = {std::min(box.x0, x - 1), std::min(box.y0, y - 1), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
        }
        return box;
    }
    // Drops the top byte so that alpha plays no part in comparisons. There is no range check: x
    // and y must lie inside the image.
    static uint32_t At(const std::vector<uint32_t>& pixels, int32_t x, int32_t y)
    {
        return pixels[size_t(y) * kWidth + x] & 0xFFFFFFu;
    }

    tsEngineFixture m_fixture;
    pl3DDevice* device = nullptr;
    dlLevelManager level;
    wpPropertySet displayProps;
    wpPropertySet levelProps;
    kxString background;
    uint8_t loaded = 0;
    // Borrowed from level, so it is not to be used after the level's Shutdown.
    dlBuildingManager* buildings = nullptr;
    dispPluginList context;
    mgCamera camera;
};

// Draws the same view twice with only the roof command in between, so a differing pixel can come
// from nothing else.
TEST_P(dlBuildingDevice, HidingTheRoofChangesOnlyThePixelsOfItsBox)
{
    buildings->UpdateVisibility(&camera, 0); // another camera: the porch stays
    const std::vector<uint32_t> with = Draw();
    kxVString words;
    words.push_back(kxString("HideRoof"));
    // The piece is named House_ROOF; the lower case shows that the command ignores case when it
    // looks for a roof.
    words.push_back(kxString("house_roof"));
    ASSERT_TRUE(dlBuildingManager::s_HideRoof(words, buildings));
    const std::vector<uint32_t> without = Draw();

    const Box roof = Project(mmPnt3<float>(1100, -400, 600), mmPnt3<float>(1900, 400, 600));
    int changed = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (At(with, x, y) != At(without, x, y))
            {
                ++changed;
                EXPECT_TRUE(roof.Holds(x, y)) << "a pixel changed outside the roof's box at " << x << ", " << y;
            }
    // Without a minimum count the loop above would also pass if the command did nothing, since no
    // pixel would then be checked.
    EXPECT_GT(changed, 100) << "the roof covers the room below it";
    const int32_t cx = (roof.x0 + roof.x1) / 2, cy = (roof.y0 + roof.y1) / 2;
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in the lowest eight. Only the order of
    // the channels is compared, so the two shader paths may differ slightly in shade.
    const uint32_t roofPixel = At(with, cx, cy), roomPixel = At(without, cx, cy);
    EXPECT_GT(roofPixel >> 16 & 0xFF, roofPixel >> 8 & 0xFF) << "red roof";
    EXPECT_GT(roomPixel >> 8 & 0xFF, roomPixel & 0xFF) << "yellow room";
}

TEST_P(dlBuildingDevice, TheGroundShowsBehindTheFadeObjectUnderThePlayCamera)
{
    // The porch's square in world space: centre (0, -1800), half side 250, height 800.
    const Box porch = Project(mmPnt3<float>(-250, -2050, 800), mmPnt3<float>(250, -1550, 800));
    const int32_t cx = (porch.x0 + porch.x1) / 2, cy = (porch.y0 + porch.y1) / 2;
    // The centre pixel is read without a range check, so the test stops here if it falls outside
    // the image.
    ASSERT_TRUE(cx > 0 && cx < kWidth && cy > 0 && cy < kHeight);

    buildings->UpdateVisibility(&camera, 0);
    const std::vector<uint32_t> other = Draw();
    const uint32_t shown = At(other, cx, cy);
    EXPECT_GT(shown & 0xFF, shown >> 8 & 0xFF) << "the blue porch under another camera";

    // The camera looks at the ground through the porch: under the play camera it fades.
    buildings->UpdateVisibility(&camera, dlBuildingManager::PLAY_CAMERA);
    // One call is enough to hide the object, with no further frames needed for the fade.
    EXPECT_TRUE(static_cast<sgGraphic*>(buildings->GetFades()[0])->IsHidden());
    const std::vector<uint32_t> play = Draw();
    const uint32_t ground = At(play, cx, cy);
    EXPECT_GT(ground >> 8 & 0xFF, ground & 0xFF) << "green ground where the porch was";
    EXPECT_GT(ground >> 8 & 0xFF, ground >> 16 & 0xFF);
    // Rows count downward, so y1 is the porch's lower edge, and four rows more is clear of the
    // widened box. Exact equality is possible because the ground is one flat self-lit colour.
    EXPECT_EQ(ground, At(play, cx, porch.y1 + 4)) << "the same ground as just below the porch";
}

// Runs each test once per shader level. The names avoid a dot because test names may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ShaderVersions, dlBuildingDevice, ::testing::Values(0xFFFF0200u, 0u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return info.param ? std::string("PixelShader20") : std::string("FixedFunction");
                         });
} // namespace
