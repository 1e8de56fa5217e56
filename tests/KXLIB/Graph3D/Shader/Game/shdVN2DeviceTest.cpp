// The game shaders on a real device: the cursor's two passes, and the ground's material form, burn
// stream, pass choice and fixed-function pixels (the device set to pixel shader 1.0 for those).
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Building.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Cursor.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Fireman.h"
#include "KXLIB/Graph3D/Mesh/mshSkinMdl.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2ReflectionBuilding.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Vehicle.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Item.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Ground.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/shdDebugViewShader.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/SceneObject/lmSettings.h"
#include "PLATFORM/Device3D/pl3DTexture.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgSquareDeviceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
// Runs the game shaders against a real device with a 32 by 32 target and checks which render
// passes they join, which effect passes they draw, what they send to the effect and, in some
// tests, the resulting pixel. Device tests call MakeLoader first, because the loader's modes steer
// every shader here, then describe a mesh, fill a material, load a shader and drive Begin,
// RenderPass and End. The loader keeps geometry buffers shared between loads of one mesh, so tests
// that load several shaders release them in between. Static switches outlive a test and have to be
// put back.
constexpr int32_t kSize = 32;
// The high word 0xFFFF marks a pixel shader version; below it come the major and the minor byte,
// so 0x0200 is 2.0.
constexpr uint32_t PS_1_0 = 0xFFFF0100u, PS_2_0 = 0xFFFF0200u;

// Shipped effects are named from the source root, while files the tests write themselves, such as
// lm128.tga, use bare names.
const kxString Effect(const char* name)
{
    return kxString((std::string(BRIGADE_SOURCE_DIR) + "/Data/Shader/" + name).c_str());
}

const kxString GroundEffect()
{
    return kxString((std::string(BRIGADE_SOURCE_DIR) + "/Data/Shader/VN2Ground.fx.bin").c_str());
}

// A grey image file of one colour, for light maps that must exist on disk.
void WriteGrey(const char* path, uint8_t grey)
{
    mgImageClass image;
    // The ASSERT macros return from the function they stand in, so this helper must be void. A
    // failure here leaves the helper but not the calling test.
    ASSERT_TRUE(image.Create(4, 4, 10));
    for (int32_t i = 0; i < 16; ++i)
    {
        uint8_t* p = image.GetPixels() + i * 4;
        // The three colour bytes are equal, so their order in memory does not matter.
        p[0] = p[1] = p[2] = grey;
        p[3] = 255;
    }
    ASSERT_TRUE(image.Save(kxString(path)));
}

// The slot takes ownership and drops any map it held before. The returned pointer is only borrowed
// and lives as long as the slot keeps the map. A file name of the form "@ r g b a" gives a flat
// colour instead of a file.
shdTexmapBitmap* Bitmap(shdStdmatSlot& slot, const char* file)
{
    auto* map = new shdTexmapBitmap;
    map->m_fileName = file;
    slot.m_map.reset(map);
    return map;
}

// Records which effect pass each draw asked for.
class RecordingGround : public shdVN2Ground
{
public:
    // The number logged is the effect's own pass, which can differ from the index given to
    // RenderPass: with shadows on, RenderPass(2) logs 3 or 2. The real method still runs, so
    // drawing is unchanged.
    void UpdateTransforms(int32_t pass) override
    {
        passes.push_back(pass);
        shdVN2Ground::UpdateTransforms(pass);
    }
    std::vector<int32_t> passes;
};

// The same log for any shader family. The override keyword makes the compiler refuse a Base that
// has no virtual UpdateTransforms taking an int32_t.
template <class Base>
class Recording : public Base
{
public:
    void UpdateTransforms(int32_t pass) override
    {
        passes.push_back(pass);
        // The call has to name Base; without it the method would call itself without end.
        Base::UpdateTransforms(pass);
    }
    std::vector<int32_t> passes;
};

// A building material: slot 0 a two-slot map of (diffuse, burn) mix and dirt; slot 6 a light map.
void BuildingMaterial(shdStdmat& mat, const char* diffuse, const char* lightMap, bool reflection)
{
    auto* mix = new shdTexmapMix;
    Bitmap(mix->m_slots[0], diffuse);
    Bitmap(mix->m_slots[1], "@ 0 0 0 255");
    // The reflection family takes the mix directly in slot 0 and so has no dirt layer; the plain
    // family wraps the mix in a multi map.
    if (reflection)
        mat.m_slots[0].m_map.reset(mix);
    else
    {
        auto* multi = new shdTexmapMulti;
        multi->m_slots[0].m_map.reset(mix);
        Bitmap(multi->m_slots[1], "@ 255 255 255 255");
        mat.m_slots[0].m_map.reset(multi);
    }
    // A null lightMap leaves slot 6 empty, which is a different case from naming a file that does
    // not exist: the second is reported on the trace channel.
    if (lightMap)
        Bitmap(mat.m_slots[6], lightMap);
}

// Holds the loader and one mesh description that each test refills. Tests that need two meshes at
// once must build the first one's buffers before they refill it.
class shdVN2Device : public mgSquareDevice
{
protected:
    shdVN2Device() : mgSquareDevice(kSize) {}
    void SetUp() override
    {
        // The engine comes from the base SetUp, so dev can only be fetched afterwards; without an
        // engine dev stays null.
        mgSquareDevice::SetUp();
        if (m_engine)
            dev = m_engine->GetDispDev();
    }
    void TearDown() override
    {
        // The loader was built on the engine's display device, so it has to go before the base
        // tears the engine down.
        loader.reset();
        mgSquareDevice::TearDown();
    }
    void MakeLoader(uint32_t pixelShaderVersion)
    {
        // The version is set before the loader is built, so its construction already sees the
        // chosen one.
        m_engine->SetPixelShaderVersion(pixelShaderVersion);
        // Exact texels: 32-bit textures, no cache files.
        m_engine->GetTextureCtrl()->SetFormatMode(1);
        m_engine->GetTextureCtrl()->SetSettingsFlag(false);
        // Shaders are never handed this object by the tests, yet the modes set on it decide what
        // their Begin returns, so it must exist before a shader is loaded.
        loader = std::make_unique<shdVN2Loader>(dev, kxString(""));
    }
    // A full-screen quad at depth z, vertices 100 to 103 of a mesh of 104 (clip space: every
    // transform identity).
    void Quad(float z)
    {
        // Only the last four of 104 vertices are filled. A piece that starts at 100 shows up code
        // that counts from the piece's start where it should count from the mesh's.
        data.positions.resize(104);
        data.normals.resize(104);
        data.texCoords[0].resize(104);
        data.texCoords[1].resize(104);
        const float xy[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (int i = 0; i < 4; ++i)
        {
            data.positions[100 + i] = mmPnt3<float>(xy[i][0], xy[i][1], z);
            data.normals[100 + i] = mmPnt3<float>(0, 0, -1);
            // All four corners share one texture coordinate, so the whole quad samples a single
            // spot and any covered pixel can be checked.
            data.texCoords[0][100 + i] = mmPnt2<float>{0.5f, 0.5f};
            data.texCoords[1][100 + i] = mmPnt2<float>{0.5f, 0.5f};
        }
        // Emptied first, because tests call Quad several times and the indices would pile up
        // otherwise.
        indices.clear();
        for (uint16_t i : {100, 101, 102, 100, 102, 103})
            indices.push_back(i);
        desc.meshData = &data;
        desc.indices = &indices;
        desc.firstIndex = 0;
        // endIndex is one past the last index, while lastVertex is the last vertex itself: indices
        // 0 to 5 make two triangles over vertices 100 to 103.
        desc.endIndex = 6;
        desc.firstVertex = 100;
        desc.lastVertex = 103;
    }
    void Clear()
    {
        // Depth 1 is the far end, so whatever is drawn next passes the depth test. The colour is
        // black, so a pixel nobody drew reads as 0.
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    }
    static void NoCulling(shdShader& shader)
    {
        // Changes only the passes the shader has at this moment, so it must be called after Build
        // or Load has made them.
        for (uint32_t i = 0; i < shader.GetPassCount(); ++i)
            shader.GetPass(i)->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    }
    static void Draw(shdShader& shader, dispPluginList* context = nullptr)
    {
        // Begin returns how many passes to draw. A count of 0 means the shader sits out this
        // render pass, and then neither RenderPass nor End is called.
        const int32_t n = shader.Begin(context);
        for (int32_t i = 0; i < n; ++i)
            shader.RenderPass(i);
        if (n > 0)
            shader.End();
    }
    static bool Near(uint32_t pixel, uint32_t expected, int tolerance = 2)
    {
        // Compares the three low bytes and leaves alpha out. The tolerance takes up rounding: a
        // light map of 128 doubled is 256/255, which turns a red of 200 into about 201.
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((pixel >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
                return false;
        return true;
    }
    // The burn stream's colour of mesh vertex v.
    static uint32_t BurnOf(const shdVN2Ground& ground, uint32_t v)
    {
        // v counts from the start of the mesh, not of the piece, so the quad's corners are 100 to
        // 103.
        const auto& buffer = ground.GetBurnStream().GetBuffer();
        // Burn colours here are one byte repeated four times, so this value cannot be mistaken for
        // a real one.
        if (!buffer)
            return 0xDEADBEEF;
        auto* colours = static_cast<const uint32_t*>(buffer->Lock(0, 0, 0));
        // The value is copied out before Unlock, since the pointer may not be used after it.
        const uint32_t value = colours ? colours[v] : 0xDEADBEEF;
        buffer->Unlock();
        return value;
    }

    // Borrowed from the engine, which owns it; valid between SetUp and TearDown.
    dispDev* dev = nullptr;
    std::unique_ptr<shdVN2Loader> loader;
    mgTriMeshdata data;
    kxVector<uint16_t> indices;
    // Holds plain pointers to data and indices above, so another call of Quad changes what the
    // next load reads. Pointers to a test's locals, such as modifiers or objectSuffix, have to be
    // cleared once those locals are gone.
    shdLoadDesc desc;
};

// ------------------------------------------------------------------------------------------ cursor
TEST_F(shdVN2Device, TheCursorDrawsOnlyInACursorPassWhileItsSwitchIsOn)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    shdVN2Cursor cursor;
    cursor.Build(nullptr, &desc, nullptr, nullptr);
    EXPECT_EQ(cursor.GetFlags(), 1u);
    // Both passes exist from Build on, but Begin offers just one of them in mode 1; the loader's
    // mode says which.
    ASSERT_EQ(cursor.GetPassCount(), 2u);
    loader->SetCursorPassMode(0);
    EXPECT_EQ(cursor.Begin(nullptr), 0);
    loader->SetCursorPassMode(1);
    EXPECT_EQ(cursor.Begin(nullptr), 1);
    // The switch overrules the loader: with it off, modes 1 and 2 both give no pass.
    shdVN2Cursor::s_display = 0;
    EXPECT_EQ(cursor.Begin(nullptr), 0);
    loader->SetCursorPassMode(2);
    EXPECT_EQ(cursor.Begin(nullptr), 0);
    // The switch is static and shared by every cursor, so it goes back on for later tests.
    shdVN2Cursor::s_display = 1;
}

TEST_F(shdVN2Device, TheCursorsFirstPassShowsThroughANearerQuadItsSecondDoesNot)
{
    MakeLoader(PS_2_0);
    // A red quad nearer the eye, written into the depth buffer.
    Quad(0.2f);
    shdShader wall;
    auto pass = std::make_shared<shdPass>();
    pass->SetRenderState(pl3DRS_LIGHTING, 0);
    pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    pass->SetRenderState(pl3DRS_TEXTUREFACTOR, 0xFFFF0000u);
    // SELECTARG1 takes the first argument alone, so the pixel is exactly the texture factor, with
    // no texture, light or vertex colour mixed in.
    pass->SetColorOp(0, pl3DTA_TFACTOR, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
    wall.AddPass(pass);
    wall.GetDeclaration().AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    // The buffer must be made now, while the mesh still holds the quad at depth 0.2; the next Quad
    // overwrites the same vertices.
    wall.CreateBuffer(desc);

    mgTriMeshdata cursorData;
    Quad(0.6f);
    shdVN2Cursor cursor;
    cursor.Build(nullptr, &desc, nullptr, nullptr);
    NoCulling(cursor);
    for (int32_t mode : {1, 2})
    {
        // Cleared in each round, or the yellow left by mode 1 would still stand when mode 2 is
        // checked.
        Clear();
        Draw(wall);
        ASSERT_EQ(Pixel(16, 16), 0xFF0000u);
        loader->SetCursorPassMode(mode);
        Draw(cursor);
        // The cursor lies at 0.6, behind the wall at 0.2. Mode 1 draws yellow over the wall all
        // the same, while mode 2 respects depth and leaves the red.
        EXPECT_EQ(Pixel(16, 16), mode == 1 ? 0xFFFF00u : 0xFF0000u) << "cursor pass mode " << mode;
    }
}

// ------------------------------------------------------------------------------------------ ground
TEST_F(shdVN2Device, AGroundWithoutAnAlphaMapIsOpaqueTo254AndAMissingLightMapTurnsGrey)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    data.name = "GroundTile";
    shdStdmat mat;
    Bitmap(mat.m_slots[0], "@ 200 100 50 255");
    Bitmap(mat.m_slots[6], "NoSuchLightMap.tga");
    // Has to exist before Load, because the reports are made during loading.
    kxErrorCapture capture({kxERR_TRACE});
    shdVN2Ground ground;
    ground.Load(mat, &desc, GroundEffect(), kxString(""));
    ASSERT_TRUE(ground.IsProgrammable());
    ASSERT_TRUE(ground.IsValid());

    // The reports, in this order, on the trace channel.
    std::vector<std::string> texts;
    for (const auto& r : capture.Reports())
        if (r.code == kxERR_TRACE && r.text.find("( Ground Shader)") == 0)
            texts.push_back(r.text);
    // ASSERT and not EXPECT, because the next lines index both entries.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "( Ground Shader) Node [GroundTile] : Lightmap [NoSuchLightMap.tga] doesn't exists ");
    EXPECT_EQ(texts[1], "( Ground Shader) Node [GroundTile] : Load default color for lightmap ");

    // Diffuse alpha 254 everywhere; the light map grey 128.
    for (const auto& [texture, expected] : {std::pair{ground.GetDiffuseTexture(), 0xFEC86432u},
                                            std::pair{ground.GetLightTexture(), 0x808080u}})
    {
        ASSERT_NE(texture, nullptr);
        void* bits = nullptr;
        uint32_t pitch = 0;
        pl3DSurfaceDesc surface{};
        ASSERT_TRUE(texture->LockSurface(0, bits, pitch, surface));
        uint32_t texel = 0;
        // The map is one flat colour, so its first texel speaks for all of them.
        std::memcpy(&texel, bits, 4);
        texture->UnlockSurface();
        // An expected value above 0xFFFFFF carries an alpha byte and is compared whole: 0xFEC86432
        // is alpha 254 with 200, 100, 50. The grey 0x808080 has none, so the texel's alpha is
        // masked off.
        EXPECT_EQ(texel & (expected > 0xFFFFFF ? 0xFFFFFFFFu : 0xFFFFFFu), expected);
    }
    // The light-mapped vertex shader still draws it.
    Draw(ground);
    EXPECT_EQ(ground.GetCurrentVertexShader(), 1);
    EXPECT_EQ(ground.GetCurrentPixelShader(), 4);
}

TEST_F(shdVN2Device, GroundPassesFollowTheCubeAndTheShadowMapKind)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    shdStdmat mat;
    Bitmap(mat.m_slots[0], "@ 200 100 50 255");
    RecordingGround ground;
    ground.Load(mat, &desc, GroundEffect(), kxString(""));
    ASSERT_TRUE(ground.IsValid());

    // Begin counts the reflection pass even without a cube; it is RenderPass that leaves it out,
    // which is why the log shows only pass 0.
    EXPECT_EQ(ground.Begin(nullptr), 2);
    ground.RenderPass(0);
    ground.RenderPass(1); // no reflection cube: skipped
    ground.End();
    EXPECT_EQ(ground.passes, std::vector<int32_t>{0});

    // Receiving with a shadow texture: a third pass, the depth-map one with depth shadow maps.
    dispPluginList list;
    list.Resize(7);
    auto shadow = std::make_shared<dispShadowPlugin>();
    // The list shares the plugin, so later changes made through shadow are seen by the next Begin
    // without setting it again.
    list.SetPlugin(shadow);
    EXPECT_EQ(ground.Begin(&list), 2); // no shadow texture
    ground.End();
    // Begin asks for two things, a shadow texture and the receive switch. The texture's content
    // does not matter here, since no pixel is read.
    shadow->m_shadowTexture = ground.GetDiffuseTexture();
    shadow->SetReceiveShadow(false);
    EXPECT_EQ(ground.Begin(&list), 2);
    ground.End();
    shadow->SetReceiveShadow(true);
    // Drops the earlier entry, so the log holds only the two shadow draws that follow.
    ground.passes.clear();
    // The second flag stands for depth shadow maps. Index 2 then leads to effect pass 3, and with
    // the flags swapped to effect pass 2.
    loader->SetShadowMapModes(false, true);
    ASSERT_EQ(ground.Begin(&list), 3);
    ground.RenderPass(2);
    ground.End();
    loader->SetShadowMapModes(true, false);
    ASSERT_EQ(ground.Begin(&list), 3);
    ground.RenderPass(2);
    ground.End();
    EXPECT_EQ(ground.passes, (std::vector<int32_t>{3, 2}));

    // The burn tiling sent by default.
    float tiles[4] = {};
    // Read back from the effect itself, after drawing, so this checks what was really sent and not
    // what the shader holds.
    ASSERT_EQ(ground.GetEffect()->GetFloatArray(ground.GetEffect()->GetParameterByName(nullptr, "NbBurnTiles"), tiles, 4), pl3D_OK);
    EXPECT_EQ(std::vector<float>(tiles, tiles + 4), (std::vector<float>{10, 10, 0, 1}));
}

TEST_F(shdVN2Device, ABurnParameterFillsTheGroundsOwnVerticesAndNeverReadsPastItsBytes)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    shdStdmat mat;
    Bitmap(mat.m_slots[0], "@ 200 100 50 255");
    shdVN2Ground ground;
    ground.Load(mat, &desc, GroundEffect(), kxString(""));
    for (uint32_t v : {99u, 100u, 103u})
        EXPECT_EQ(BurnOf(ground, v), 0u) << "unburnt from the start";

    shdColorDataPlugin burn;
    burn.Allocate(data);
    // Each vertex gets its own number as burn, so a shift by even one vertex changes the result:
    // vertex 100 must give 0x64 in all four bytes, vertex 103 must give 0x67.
    for (uint32_t v = 0; v < 104; ++v)
        burn.GetData()[v] = uint8_t(v);
    ground.SetParameter(burn);
    EXPECT_EQ(BurnOf(ground, 99), 0u); // outside the piece: untouched
    EXPECT_EQ(BurnOf(ground, 100), 0x64646464u);
    EXPECT_EQ(BurnOf(ground, 103), 0x67676767u);

    // Bytes the parameter lacks count as unburnt.
    shdColorDataPlugin shorter;
    // 102 bytes reach vertices 0 to 101. Vertex 101 therefore takes 0xAB, while 102 and 103 fall
    // back to 0; 103 held 0x67 from the earlier parameter, so old values are overwritten and not
    // kept.
    shorter.GetData().assign(102, 0xAB);
    ground.SetParameter(shorter);
    EXPECT_EQ(BurnOf(ground, 101), 0xABABABABu);
    EXPECT_EQ(BurnOf(ground, 102), 0u);
    EXPECT_EQ(BurnOf(ground, 103), 0u);
}

TEST_F(shdVN2Device, FixedFunctionGroundTakesTwiceTheLightMapAndBlackensWhereBurnt)
{
    // With pixel shader 1.0 the ground does without its effect and draws through the two
    // fixed-function passes checked below.
    MakeLoader(PS_1_0);
    EXPECT_FALSE(loader->IsItemProgrammable());
    EXPECT_FALSE(loader->IsGroundProgrammable());
    WriteGrey("lm128.tga", 128);
    WriteGrey("lm64.tga", 64);
    // The light map counts double. 128 gives 256/255, about 1, and leaves 200, 100, 50 as they are
    // (C8 64 32); 64 gives about 0.5 and halves them to 100, 50, 25 (64 32 19). Full burn turns
    // the pixel black whatever the light.
    const struct
    {
        const char* lightMap;
        uint8_t burn;
        uint32_t expected;
    } cases[] = {
        {"lm128.tga", 0, 0xC86432},
        {"lm64.tga", 0, 0x643219},
        {"lm128.tga", 255, 0x000000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lightMap);
        Quad(0.5f);
        shdStdmat mat;
        Bitmap(mat.m_slots[0], "@ 200 100 50 255");
        Bitmap(mat.m_slots[6], c.lightMap);
        shdVN2Ground ground;
        ground.Load(mat, &desc, GroundEffect(), kxString(""));
        ASSERT_FALSE(ground.IsProgrammable());
        ASSERT_EQ(ground.GetPassCount(), 2u);
        NoCulling(ground);
        shdColorDataPlugin burn;
        burn.Allocate(data);
        // Set in every case, also when it is 0, so that all cases go through the same path.
        std::fill(burn.GetData().begin(), burn.GetData().end(), c.burn);
        ground.SetParameter(burn);
        Clear();
        EXPECT_EQ(ground.Begin(nullptr), 2);
        Draw(ground);
        const uint32_t pixel = Pixel(16, 16);
        EXPECT_TRUE(Near(pixel, c.expected)) << std::hex << pixel;
    }
}

// --------------------------------------------------------------------------------------- buildings
TEST(shdVN2BuildingGlow, PulsesFromAThreeEighthsStartAndNeverPassesThreeQuarters)
{
    // The start value is the middle of the range from 0 to 0.75 that the loop checks.
    EXPECT_FLOAT_EQ(shdVN2Building::BurnOffset(0), 0.375f);
    float highest = 0;
    for (int64_t t = 0; t < 20000; t += 7)
    {
        const float b = shdVN2Building::BurnOffset(t);
        EXPECT_GE(b, 0.0f);
        EXPECT_LE(b, 0.75f);
        highest = std::max(highest, b);
    }
    // The bounds alone would also hold for a constant; this shows that the pulse really climbs to
    // its top.
    EXPECT_GT(highest, 0.749f);
}

TEST_F(shdVN2Device, BuildingsReportAMissingLightMapThenTakeTheGreyOne)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    data.name = "Wall01";
    for (bool reflection : {false, true})
    {
        shdStdmat mat;
        BuildingMaterial(mat, "@ 200 100 50 255", "Missing_lm.tga", reflection);
        // Made anew for each family, so the reports of the first round are not counted in the
        // second.
        kxErrorCapture capture({kxERR_TRACE});
        std::unique_ptr<shdVN2Building> shader = reflection ? std::make_unique<shdVN2ReflectionBuilding>()
                                                            : std::make_unique<shdVN2Building>();
        shader->Load(mat, &desc, Effect(reflection ? "VN2ReflectionBuilding.fx" : "VN2Building.fx"), kxString(""));
        EXPECT_TRUE(shader->IsValid());
        const std::string family = reflection ? "( ReflectionBuilding Shader)" : "( Building Shader)";
        std::vector<std::string> texts;
        // rfind with position 0 can match only at the very start of the text, so this is a test
        // for the prefix.
        for (const auto& r : capture.Reports())
            if (r.text.rfind(family, 0) == 0)
                texts.push_back(r.text);
        ASSERT_EQ(texts.size(), 2u) << family;
        EXPECT_EQ(texts[0], family + " Node [Wall01] : Lightmap [Missing_lm.tga] doesn't exists ");
        EXPECT_EQ(texts[1], family + " Node [Wall01] : Load default color for lightmap ");
        EXPECT_NE(shader->GetLightTexture(), nullptr);
        // Both rounds use the same mesh, so the buffers shared for the first family are let go
        // before the second loads.
        loader->ReleaseSharedBuffers();
    }
}

// The light-map settings name a light map after its mesh (the game's settings give every ground tile
// the one ground light map by the tile's name): the loader asks them with the mesh's file title,
// never the material's map.
TEST_F(shdVN2Device, TheLightMapSettingsAreAskedWithTheMeshsTitle)
{
    // Notes every node name it is asked about and answers with a file that does not exist; the
    // test is about the question, not the light map that results.
    struct Asked : lmSettings
    {
        std::vector<std::string> names;
        kxString GetLightMapFileName(const kxString& nodeName, void*, const kxString&) override
        {
            names.push_back(nodeName.GetText());
            return kxString("NoSuchFolder/light.dds");
        }
    } settings;
    MakeLoader(PS_2_0);
    // The loader keeps a plain pointer to this local object and outlives it until TearDown, which
    // is why it is set back to null at the end.
    loader->SetLightMapSettings(&settings);
    Quad(0.5f);
    // The title is the path without its folders and extension: "Data/Gfx/Demo/House_Walls.mesh" is
    // asked for as "House_Walls".
    const struct
    {
        const char* mesh;
        bool ground;
        const char* asked;
    } cases[] = {{"Cache/Gfx/Demo/VGD_Level_tile_0_1.mesh", true, "VGD_Level_tile_0_1"},
                 {"Data/Gfx/Demo/House_Walls.mesh", false, "House_Walls"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mesh);
        settings.names.clear();
        // The mesh data holds its game shader's name; the mesh's own name is its bank name.
        const kxString bankName(c.mesh);
        data.name = c.ground ? "VN2Ground" : "VN2Building";
        // Points at a string that lives for one round only, so it is cleared again before the
        // round ends.
        desc.objectSuffix = &bankName;
        shdStdmat mat;
        if (c.ground)
        {
            Bitmap(mat.m_slots[0], "@ 200 100 50 255");
            Bitmap(mat.m_slots[6], "ground_lm.tga");
            shdVN2Ground ground;
            ground.Load(mat, &desc, GroundEffect(), kxString(""));
        }
        else
        {
            BuildingMaterial(mat, "@ 200 100 50 255", "brick_lm.tga", false);
            shdVN2Building building;
            building.Load(mat, &desc, Effect("VN2Building.fx"), kxString(""));
        }
        // Exactly one question per load; the material's own map names, ground_lm.tga and
        // brick_lm.tga, must not show up.
        ASSERT_EQ(settings.names.size(), 1u);
        EXPECT_EQ(settings.names[0], c.asked);
        desc.objectSuffix = nullptr;
        loader->ReleaseSharedBuffers();
    }
    loader->SetLightMapSettings(nullptr);
}

TEST_F(shdVN2Device, BuildingsNeverCastAndDrawTheirShadowAfterTheirMainPass)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    // The flags are a mask of the render passes a piece joins, with the same bits as m_passId.
    // Opaque gives 1, an opacity map moves it to 2, transparency mode 1 gives 4, and mode 2 counts
    // as opaque again.
    const struct
    {
        uint32_t transparency;
        bool opacity;
        uint32_t mask;
    } masks[] = {{0, false, 1}, {0, true, 2}, {1, false, 4}, {2, false, 1}};
    for (const auto& m : masks)
    {
        shdStdmat mat;
        BuildingMaterial(mat, "@ 200 100 50 255", nullptr, false);
        mat.m_transparencyMode = m.transparency;
        if (m.opacity)
            Bitmap(mat.m_slots[1], "@ 255 255 255 255");
        shdVN2Building building;
        building.Load(mat, &desc, Effect("VN2Building.fx"), kxString(""));
        EXPECT_EQ(building.GetFlags(), m.mask);
        // Bit 8 is the shadow-caster pass; no kind of building material asks for it.
        EXPECT_EQ(building.GetFlags() & 8u, 0u);
        loader->ReleaseSharedBuffers();
    }

    shdStdmat mat;
    BuildingMaterial(mat, "@ 200 100 50 255", nullptr, false);
    Recording<shdVN2Building> building;
    building.Load(mat, &desc, Effect("VN2Building.fx"), kxString(""));
    dispPluginList list;
    list.Resize(7);
    auto shadow = std::make_shared<dispShadowPlugin>();
    shadow->m_shadowTexture = building.GetDiffuseTexture();
    list.SetPlugin(shadow);
    for (bool depth : {false, true})
    {
        // Exactly one of the two shadow map kinds is on in each round.
        loader->SetShadowMapModes(!depth, depth);
        building.passes.clear();
        const int32_t n = building.Begin(&list);
        ASSERT_EQ(n, 2);
        EXPECT_TRUE(building.IsReceivingShadow());
        for (int32_t i = 0; i < n; ++i)
            building.RenderPass(i);
        building.End();
        // The main pass 0 comes first. The shadow pass follows as effect pass 2 for depth maps and
        // as 1 for the other kind.
        EXPECT_EQ(building.passes, (std::vector<int32_t>{0, depth ? 2 : 1}));
    }
    // The shadow-caster render pass: nothing unless the object casts.
    list.m_passId = 8;
    shadow->SetCastShadow(false);
    EXPECT_EQ(building.Begin(&list), 0);
    // Though its flags never ask for pass 8, a building that is sent through it still answers by
    // the cast switch.
    shadow->SetCastShadow(true);
    EXPECT_EQ(building.Begin(&list), 1);
    EXPECT_TRUE(building.IsCastingShadow());
    building.End();
}

TEST_F(shdVN2Device, InstancesOfOneBuildingPieceShareGeometryButBurnApart)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    shdStdmat mat;
    BuildingMaterial(mat, "@ 200 100 50 255", nullptr, false);
    shdVN2Building a, b;
    // Loading the same piece twice is the case under test: the second load must find the first
    // one's buffers in the loader instead of making its own.
    a.Load(mat, &desc, Effect("VN2Building.fx"), kxString(""));
    b.Load(mat, &desc, Effect("VN2Building.fx"), kxString(""));
    ASSERT_EQ(a.GetVertexBuffers().size(), 1u);
    EXPECT_EQ(a.GetVertexBuffers()[0], b.GetVertexBuffers()[0]);
    EXPECT_EQ(a.GetIndexBuffers()[0], b.GetIndexBuffers()[0]);
    // The vertex and index buffers of one piece count together as one entry.
    EXPECT_EQ(loader->GetSharedBufferCount(), 1u);
    // The burn stream has to stay private, since it is the only vertex data that differs between
    // instances.
    EXPECT_NE(a.GetBurnStream().GetBuffer(), b.GetBurnStream().GetBuffer());
    shdColorDataPlugin burn;
    burn.Allocate(data);
    std::fill(burn.GetData().begin(), burn.GetData().end(), 200);
    a.SetParameter(burn);
    // Vertex 101 lies inside the piece. The buffer is used without a null check, as the comparison
    // of the two streams comes before.
    auto colourOf = [](const shdVN2Building& s) {
        auto* colours = static_cast<const uint32_t*>(s.GetBurnStream().GetBuffer()->Lock(0, 0, 0));
        const uint32_t value = colours[101];
        s.GetBurnStream().GetBuffer()->Unlock();
        return value;
    };
    // 200 is 0xC8, repeated in all four bytes; the other instance stays at 0 although it shares
    // the geometry.
    EXPECT_EQ(colourOf(a), 0xC8C8C8C8u);
    EXPECT_EQ(colourOf(b), 0u);
    loader->ReleaseSharedBuffers();
    EXPECT_EQ(loader->GetSharedBufferCount(), 0u);
}

TEST_F(shdVN2Device, FixedFunctionBuildingsTakeTwiceTheLightMapAndBlackenWhereBurnt)
{
    MakeLoader(PS_1_0);
    WriteGrey("blm128.tga", 128);
    for (uint8_t burnt : {0, 255})
    {
        Quad(0.5f);
        shdStdmat mat;
        BuildingMaterial(mat, "@ 200 100 50 255", "blm128.tga", false);
        shdVN2Building building;
        building.Load(mat, &desc, Effect("VN2Building.fx"), kxString(""));
        ASSERT_FALSE(building.IsProgrammable());
        NoCulling(building);
        shdColorDataPlugin burn;
        burn.Allocate(data);
        std::fill(burn.GetData().begin(), burn.GetData().end(), burnt);
        building.SetParameter(burn);
        Clear();
        Draw(building);
        const uint32_t pixel = Pixel(16, 16);
        // Unburnt, the light map of 128 doubles to about 1 and keeps 200, 100, 50; burnt, the
        // pixel goes black.
        EXPECT_TRUE(Near(pixel, burnt ? 0x000000u : 0xC86432u)) << std::hex << pixel;
        loader->ReleaseSharedBuffers();
    }
}

// --------------------------------------------------------------------------------------------- people
TEST(shdVN2FiremanSettings, GhostDecayAndAmbientFollowTheDisplaySettings)
{
    // The decay is static, so its value is saved here and put back before the test goes on.
    const float decay = shdVN2Fireman::s_ghostAlphaZDecay;
    shdVN2Fireman::s_ghostAlphaZDecay = 0;
    EXPECT_EQ(shdVN2Fireman::InverseGhostDecay(), 1.0f);
    // Zero and negative decay both give 1, so no division by zero or negative factor comes out. A
    // positive decay gives its inverse: 100 becomes 0.01.
    shdVN2Fireman::s_ghostAlphaZDecay = -5;
    EXPECT_EQ(shdVN2Fireman::InverseGhostDecay(), 1.0f);
    shdVN2Fireman::s_ghostAlphaZDecay = 100;
    EXPECT_FLOAT_EQ(shdVN2Fireman::InverseGhostDecay(), 0.01f);
    shdVN2Fireman::s_ghostAlphaZDecay = decay;

    // Each value is quartered and then gets a floor of 50/255, or of 1 for alpha. So 0.4 gives 0.1
    // plus 50/255, black still gives 50/255, and an alpha of 1 gives 1.25.
    const float ambient[4] = {0.4f, 0.8f, 0.0f, 1.0f};
    float out[4];
    shdVN2Fireman::AmbientLight(ambient, out);
    EXPECT_FLOAT_EQ(out[0], 0.1f + 50 / 255.0f);
    EXPECT_FLOAT_EQ(out[1], 0.2f + 50 / 255.0f);
    EXPECT_FLOAT_EQ(out[2], 50 / 255.0f);
    EXPECT_FLOAT_EQ(out[3], 0.25f + 1.0f);
}

TEST_F(shdVN2Device, PeopleFollowTheCharacterPassModeAndTheGhostAlwaysDrawsPassOne)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    shdStdmat mat;
    Bitmap(mat.m_slots[0], "@ 200 100 50 255");
    Recording<shdVN2Fireman> fireman;
    fireman.Load(mat, &desc, Effect("VN2Fireman.fx.bin"), kxString(""));
    ASSERT_TRUE(fireman.IsValid());
    EXPECT_EQ(fireman.GetFlags(), 2u | 8u);
    dispPluginList list;
    list.m_passId = 2;
    // In render pass 2 the character mode decides: 0 draws nothing, 2 draws the person normally,
    // and 1 draws the ghost, provided the ghost switch is on.
    loader->SetCharacterPassMode(0);
    EXPECT_EQ(fireman.Begin(&list), 0);
    loader->SetCharacterPassMode(2);
    EXPECT_EQ(fireman.Begin(&list), 1);
    EXPECT_FALSE(fireman.IsGhostPass());
    fireman.End();
    loader->SetCharacterPassMode(1);
    // With the switch off, mode 1 does not skip the person but draws him the normal way.
    shdVN2Fireman::s_ghostSwitch = 0;
    EXPECT_EQ(fireman.Begin(&list), 1);
    EXPECT_FALSE(fireman.IsGhostPass());
    fireman.End();
    shdVN2Fireman::s_ghostSwitch = 1;
    ASSERT_EQ(fireman.Begin(&list), 1);
    EXPECT_TRUE(fireman.IsGhostPass());
    fireman.RenderPass(0);
    fireman.End();
    // The caller renders index 0, yet the effect pass used is 1.
    EXPECT_EQ(fireman.passes, std::vector<int32_t>{1});
    loader->SetCharacterPassMode(0);
}

TEST_F(shdVN2Device, APeopleEffectOfAnotherVersionIsReportedAndStillDraws)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    std::ifstream in(std::string(BRIGADE_SOURCE_DIR) + "/Data/Shader/VN2Fireman.fx.bin", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("int Version = 102;");
    // The test depends on this exact text; if the effect's version line changes, it stops here
    // instead of editing at a wrong place.
    ASSERT_NE(at, std::string::npos);
    // The searched text is 18 characters long and so is its replacement, so nothing after it
    // moves.
    text.replace(at, 18, "int Version = 101;");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Load opens it.
    std::ofstream("Fireman101.fx", std::ios::binary) << text;
    shdStdmat mat;
    Bitmap(mat.m_slots[0], "@ 200 100 50 255");
    kxErrorCapture capture({kxERR_STREAM});
    shdVN2Fireman fireman;
    fireman.Load(mat, &desc, kxString("Fireman101.fx"), kxString(""));
    EXPECT_TRUE(capture.Has(kxERR_STREAM, "Failed to load .fx file <Fireman101.fx> : wrong version"));
    ASSERT_TRUE(fireman.IsValid());
    // The counter runs on from earlier work, so only its growth is compared.
    const uint32_t draws = m_engine->GetDrawCount();
    Draw(fireman);
    EXPECT_GT(m_engine->GetDrawCount(), draws);
}

// A skin of 30 bones over ten triangles, each triangle's three vertices moved by three bones of
// their own (vertex 3t + k by bone 3t + k).
void ThirtyBoneSkin(mshSkinMdl& skin, mgTriMeshdata& data, kxVector<uint16_t>& indices, shdLoadDesc& desc,
                    uint32_t influencesOfVertexZero = 1)
{
    data.positions.resize(30);
    data.normals.resize(30);
    data.texCoords[0].resize(30);
    skin.GetBones().resize(30);
    skin.GetVertices().resize(30);
    for (uint32_t v = 0; v < 30; ++v)
    {
        // The three corners of a triangle share one y and so cover no area. That is enough here,
        // because the skin tests count draws and primitives and read no pixels.
        const float x = float(v % 3) - 1.0f, y = float(v / 3) * 0.1f - 0.5f;
        data.positions[v] = mmPnt3<float>(x, y, 0.5f);
        mshSkinInfluence influence;
        influence.bone = v;
        influence.weight = 1.0f;
        skin.GetVertices()[v].influences.push_back(influence);
        indices.push_back(uint16_t(v));
    }
    // Starts at 1 because vertex 0 already has bone 0. The extra influences weigh nothing and
    // would not move the vertex, but their bones still count towards a palette.
    for (uint32_t b = 1; b < influencesOfVertexZero; ++b)
    {
        mshSkinInfluence influence;
        influence.bone = b % 30;
        influence.weight = 0.0f;
        skin.GetVertices()[0].influences.push_back(influence);
    }
    desc.meshData = &data;
    desc.indices = &indices;
    desc.firstIndex = 0;
    desc.endIndex = 30;
    desc.firstVertex = 0;
    desc.lastVertex = 29;
}

TEST_F(shdVN2Device, ASkinOfMoreThanTwentyBonesDrawsInPalettesOfTheirOwn)
{
    MakeLoader(PS_2_0);
    mshSkinMdl skin;
    ThirtyBoneSkin(skin, data, indices, desc);
    kxVector<void*> modifiers;
    // The list holds void pointers, so the skin is first cast to its base: a pointer that went in
    // as mshModifier must come out as the same type to keep the right address.
    modifiers.push_back(static_cast<mshModifier*>(&skin));
    desc.modifiers = &modifiers;
    shdStdmat mat;
    Bitmap(mat.m_slots[0], "@ 200 100 50 255");
    shdVN2Fireman fireman;
    fireman.Load(mat, &desc, Effect("VN2Fireman.fx.bin"), kxString(""));
    // A palette holds at most 20 bones, so 30 bones need at least two.
    ASSERT_GE(fireman.GetPaletteCount(), 2u);
    EXPECT_FALSE(skin.IsEnabled()); // no processor skinning any more
    EXPECT_FALSE(fireman.IsDynamic());
    // A set, because one bone may be needed by several palettes; what counts is that together they
    // cover all 30.
    std::set<uint32_t> seen;
    for (size_t p = 0; p < fireman.GetPaletteCount(); ++p)
    {
        EXPECT_LE(fireman.GetPaletteBones(p).size(), 20u);
        seen.insert(fireman.GetPaletteBones(p).begin(), fireman.GetPaletteBones(p).end());
    }
    EXPECT_EQ(seen.size(), 30u);
    const uint32_t draws = m_engine->GetDrawCount(), primitives = m_engine->GetPrimitiveCount();
    ASSERT_EQ(fireman.Begin(nullptr), 1);
    fireman.RenderPass(0);
    fireman.End();
    // One draw for each palette. The primitives add up to the 10 triangles of the mesh, so none is
    // lost or drawn twice.
    EXPECT_EQ(m_engine->GetDrawCount() - draws, fireman.GetPaletteCount());
    EXPECT_EQ(m_engine->GetPrimitiveCount() - primitives, 10u);
}

TEST_F(shdVN2Device, ATriangleNoPaletteHoldsSkinsThePieceOnTheProcessor)
{
    MakeLoader(PS_2_0);
    mshSkinMdl skin;
    // The first triangle now needs bones 0 to 24 by itself, more than the 20 a palette can hold,
    // and a triangle cannot be split between palettes.
    ThirtyBoneSkin(skin, data, indices, desc, 25); // vertex 0 moved by 25 bones
    kxVector<void*> modifiers;
    modifiers.push_back(static_cast<mshModifier*>(&skin));
    desc.modifiers = &modifiers;
    shdStdmat mat;
    Bitmap(mat.m_slots[0], "@ 200 100 50 255");
    shdVN2Fireman fireman;
    fireman.Load(mat, &desc, Effect("VN2Fireman.fx.bin"), kxString(""));
    // One triangle that does not fit sends the whole piece to the processor: no palettes at all,
    // buffers that can be rewritten, and the skin modifier left on.
    EXPECT_EQ(fireman.GetPaletteCount(), 0u);
    EXPECT_TRUE(fireman.IsDynamic());
    EXPECT_TRUE(skin.IsEnabled());
    ASSERT_EQ(fireman.GetIndexBuffers().size(), 1u);
    EXPECT_EQ(fireman.GetIndexBuffers()[0]->GetCount(), 30u); // every triangle kept
}

TEST_F(shdVN2Device, TheGhostColourShowsOnlyWhereAWallHidesThePerson)
{
    // Pixel shader 1.1, where the people effect is still programmable, as is asserted below.
    MakeLoader(0xFFFF0101u);
    // A wall over the left half, nearer the eye.
    data.positions.resize(4);
    // x from -1 to 0 covers pixel columns 0 to 15, so column 8 is behind the wall and column 24 is
    // in the open.
    const float wall[4][2] = {{-1, -1}, {-1, 1}, {0, 1}, {0, -1}};
    for (int i = 0; i < 4; ++i)
        data.positions[i] = mmPnt3<float>(wall[i][0], wall[i][1], 0.2f);
    for (uint16_t i : {0, 1, 2, 0, 2, 3})
        indices.push_back(i);
    desc.meshData = &data;
    desc.indices = &indices;
    desc.firstIndex = 0, desc.endIndex = 6, desc.firstVertex = 0, desc.lastVertex = 3;
    shdShader wallShader;
    auto pass = std::make_shared<shdPass>();
    pass->SetRenderState(pl3DRS_LIGHTING, 0);
    pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    pass->SetRenderState(pl3DRS_TEXTUREFACTOR, 0xFF0000FFu);
    pass->SetColorOp(0, pl3DTA_TFACTOR, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
    wallShader.AddPass(pass);
    wallShader.GetDeclaration().AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    // Made before the swap below empties the mesh data that desc points to.
    wallShader.CreateBuffer(desc);

    mgTriMeshdata personData;
    kxVector<uint16_t> personIndices;
    shdLoadDesc personDesc;
    // After the two swaps personData and personIndices hold the wall's quad, despite their names,
    // and the fixture's members are empty for Quad to fill with the person's. desc points at the
    // members and needs no change.
    std::swap(personData, data);
    std::swap(personIndices, indices);
    Quad(0.5f);
    shdStdmat mat;
    Bitmap(mat.m_slots[0], "@ 200 100 50 255");
    shdVN2Fireman fireman;
    fireman.Load(mat, &desc, Effect("VN2Fireman.fx.bin"), kxString(""));
    ASSERT_TRUE(fireman.IsProgrammable());
    NoCulling(fireman);
    // The value is a colour in ARGB order, so 0xFF00FF00 is opaque green.
    fireman.SetParameter(shdValuePlugin(3, 0xFF00FF00u, 1));
    EXPECT_EQ(fireman.GetGhostColor()[1], 1.0f);
    // The ghost is drawn nearer the eye by the offset (20 cm in the game; here 0.1 of the clip space,
    // where the eye is at the origin): a wall 0.3 before the person hides him.
    pl3DEffect* fx = fireman.GetEffect().get();
    const pl3DHandle offset = fx->GetParameterByName(nullptr, "GhostDepthOffset");
    ASSERT_NE(offset, pl3DHandle{});
    float standard[1] = {0.0f};
    ASSERT_EQ(fx->GetFloatArray(offset, standard, 1), pl3D_OK);
    EXPECT_EQ(standard[0], 20.0f) << "20 cm in the game";
    ASSERT_EQ(fx->SetFloat(offset, 0.1f), pl3D_OK);

    Clear();
    Draw(wallShader);
    ASSERT_EQ(Pixel(8, 16), 0x0000FFu);
    dispPluginList list;
    list.m_passId = 2;
    loader->SetCharacterPassMode(1);
    Draw(fireman, &list);
    loader->SetCharacterPassMode(0);
    // Moved by the offset, the ghost sits at about 0.4, still behind the wall at 0.2, and it shows
    // only where something lies in front of it.
    EXPECT_EQ(Pixel(8, 16), 0x00FF00u);  // behind the wall: the ghost
    EXPECT_EQ(Pixel(24, 16), 0x000000u); // in the open: nothing in the ghost pass

    // A surface the person touches or dips into (the floor at his feet), within the offset before
    // him: no ghost.
    mgTriMeshdata nearData = personData; // the wall's quad, moved up to the person
    // 0.47 is nearer than the person at 0.5 but farther than the ghost at about 0.4, so nothing
    // hides the ghost and it must not show.
    for (int i = 0; i < 4; ++i)
        nearData.positions[i].z = 0.47f;
    shdLoadDesc nearDesc = personDesc;
    nearDesc.meshData = &nearData;
    nearDesc.indices = &personIndices;
    nearDesc.firstIndex = 0, nearDesc.endIndex = 6, nearDesc.firstVertex = 0, nearDesc.lastVertex = 3;
    shdShader nearShader;
    // The same pass object serves both blue shaders; only their buffers differ.
    nearShader.AddPass(pass);
    nearShader.GetDeclaration().AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    nearShader.CreateBuffer(nearDesc);
    Clear();
    Draw(nearShader);
    ASSERT_EQ(Pixel(8, 16), 0x0000FFu);
    loader->SetCharacterPassMode(1);
    Draw(fireman, &list);
    loader->SetCharacterPassMode(0);
    EXPECT_EQ(Pixel(8, 16), 0x0000FFu) << "no ghost through what he stands on";
}

// -------------------------------------------------------------------------------------------- vehicles
// Says "unit" for owners whose user data is 1.
class UnitCallback : public shdVN2VehicleCallback
{
public:
    // The owner is compared as a plain number and not followed as a pointer.
    bool IsUnit(void* owner) override { return owner == reinterpret_cast<void*>(1); }
};

// The diffuse and burn mix sits directly in slot 0, with no dirt layer and no light map.
void VehicleMaterial(shdStdmat& mat)
{
    auto* mix = new shdTexmapMix;
    Bitmap(mix->m_slots[0], "@ 200 100 50 255");
    Bitmap(mix->m_slots[1], "@ 0 0 0 255");
    mat.m_slots[0].m_map.reset(mix);
}

TEST_F(shdVN2Device, VehiclesOfOtherOwnersDrawInTheirTransparencyPassAndNeverAsGhosts)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    UnitCallback callback;
    // A static pointer to a local object; it goes back to null at the end so that no later vehicle
    // asks a callback that is gone.
    shdVN2Vehicle::s_callback = &callback;
    // Owner 0 follows the transparency mode: 0 gives 2, 1 gives 4 and 2 gives 1. A unit gets 2
    // even with mode 1. Each of them also joins the caster pass 8.
    const struct
    {
        uintptr_t owner;
        uint32_t transparency;
        uint32_t mask;
    } cases[] = {{0, 0, 2 | 8}, {0, 1, 4 | 8}, {0, 2, 1 | 8}, {1, 1, 2 | 8}};
    dispPluginList list;
    list.m_passId = 2;
    for (const auto& c : cases)
    {
        shdStdmat mat;
        VehicleMaterial(mat);
        mat.m_transparencyMode = c.transparency;
        // Set before Load, so the owner is known when the flags and the unit state are settled.
        desc.ownerUserData = reinterpret_cast<void*>(c.owner);
        shdVN2Vehicle vehicle;
        vehicle.Load(mat, &desc, Effect("VN2Vehicle.fx.bin"), kxString(""));
        EXPECT_EQ(vehicle.GetFlags(), c.mask) << c.owner << " " << c.transparency;
        EXPECT_EQ(vehicle.IsUnit(), c.owner == 1);
        loader->SetCharacterPassMode(1);
        const int32_t n = vehicle.Begin(&list);
        // The same mode that turns a unit into a ghost leaves other vehicles as they are.
        EXPECT_EQ(vehicle.IsGhostPass(), c.owner == 1);
        if (n > 0)
            vehicle.End();
        loader->SetCharacterPassMode(0);
        // In mode 0 units give no pass, just as people do, while other vehicles ignore the mode
        // and draw.
        EXPECT_EQ(vehicle.Begin(&list), c.owner == 1 ? 0 : 1); // units wait for their mode
        if (c.owner != 1)
            vehicle.End();
        loader->ReleaseSharedBuffers();
    }
    shdVN2Vehicle::s_callback = nullptr;
    desc.ownerUserData = nullptr;
}

TEST_F(shdVN2Device, VehiclesShareGeometryBurnApartAndStartUnburntWithAnOrangeGhost)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    shdStdmat mat;
    VehicleMaterial(mat);
    shdVN2Vehicle a, b;
    a.Load(mat, &desc, Effect("VN2Vehicle.fx.bin"), kxString(""));
    b.Load(mat, &desc, Effect("VN2Vehicle.fx.bin"), kxString(""));
    ASSERT_TRUE(a.IsValid());
    EXPECT_EQ(a.GetVertexBuffers()[0], b.GetVertexBuffers()[0]);
    EXPECT_EQ(a.GetIndexBuffers()[0], b.GetIndexBuffers()[0]);
    EXPECT_EQ(std::vector<float>(a.GetGhostColor(), a.GetGhostColor() + 4), (std::vector<float>{1, 0.5f, 0, 1}));
    auto burnOf = [](const shdVN2Vehicle& s, uint32_t v) {
        auto* colours = static_cast<const uint32_t*>(s.GetBurnStream().GetBuffer()->Lock(0, 0, 0));
        const uint32_t value = colours[v];
        s.GetBurnStream().GetBuffer()->Unlock();
        return value;
    };
    EXPECT_EQ(burnOf(a, 101), 0u);
    shdColorDataPlugin burn;
    burn.Allocate(data);
    std::fill(burn.GetData().begin(), burn.GetData().end(), 9);
    b.SetParameter(burn);
    EXPECT_EQ(burnOf(a, 101), 0u);
    // Only b was given the burn, so 9 repeated in four bytes appears there, while a stays at 0 on
    // the same shared geometry.
    EXPECT_EQ(burnOf(b, 101), 0x09090909u);
    b.SetParameter(shdValuePlugin(3, 0x80FF0000u, 0));
    // The parameter is in ARGB order and the stored colour in RGBA from 0 to 1, so 0x80FF0000
    // becomes red 1 with alpha 128/255.
    EXPECT_EQ(std::vector<float>(b.GetGhostColor(), b.GetGhostColor() + 4), (std::vector<float>{1, 0, 0, 128 / 255.0f}));
    EXPECT_FALSE(b.IsUnit());
    loader->ReleaseSharedBuffers();
}

TEST_F(shdVN2Device, DirectionalLightsReachVehiclesAsFarPoints)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    shdStdmat mat;
    VehicleMaterial(mat);
    shdVN2Vehicle vehicle;
    vehicle.Load(mat, &desc, Effect("VN2Vehicle.fx.bin"), kxString(""));
    auto sun = std::make_shared<lgtLight>();
    sun->SetType(lgtLightMdl::DIRECTIONAL);
    sun->m_position = mmPnt3<float>(0, 0, 0);
    // The light shines from the origin towards negative z. As a point light it must stand on the
    // opposite side, far enough for its rays to be almost parallel, hence z 100000.
    sun->SetTarget(mmPnt3<float>(0, 0, -1));
    dev->AddLight(sun, false);
    ASSERT_EQ(vehicle.Begin(nullptr), 1);
    vehicle.RenderPass(0);
    vehicle.End();
    float position[4] = {};
    pl3DEffect* fx = vehicle.GetEffect().get();
    ASSERT_EQ(fx->GetFloatArray(fx->GetParameterByName(nullptr, "LightArray[0].PosWorldSpace"), position, 4), pl3D_OK);
    EXPECT_FLOAT_EQ(position[0], 0.0f);
    EXPECT_FLOAT_EQ(position[2], 100000.0f);
    // The device keeps its lights until they are removed, whatever happens to the shader.
    dev->RemoveLights(false);
    loader->ReleaseSharedBuffers();
}

// People and vehicles light themselves with the hardware lights only: a projector that the device
// keeps apart from them is listed among all lights but never counted in the vertex key or sent.
TEST_F(shdVN2Device, PeopleAndVehiclesCountOnlyTheHardwareLights)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    dev->SetAllowKind3(true);
    auto lamp = std::make_shared<lgtLight>();
    lamp->m_position = mmPnt3<float>(10, 20, 30);
    lamp->SetRange(200);
    auto projector = std::make_shared<lgtLight>();
    projector->SetType(lgtLightMdl::PROJECTOR);
    projector->m_position = mmPnt3<float>(-10, -20, 30);
    dev->AddLight(lamp, false);
    dev->AddLight(projector, false);
    // These two counts must differ, or the test could not tell which of them the shaders use.
    ASSERT_EQ(dev->GetLightCount(), 2u);
    ASSERT_EQ(dev->GetHardwareLightCount(), 1u);
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<shdFXShader>()> make;
        std::function<int32_t(shdVN2Loader&)> expected; // the vertex shader of one light, nothing else
    } cases[] = {
        {"fireman",
         [this]() -> std::unique_ptr<shdFXShader> {
             // The material dies when the lambda returns, while the shader is still to be drawn,
             // so Load must have taken all it needs from it.
             shdStdmat mat;
             Bitmap(mat.m_slots[0], "@ 200 100 50 255");
             auto fireman = std::make_unique<shdVN2Fireman>();
             fireman->Load(mat, &desc, Effect("VN2Fireman.fx.bin"), kxString(""));
             return fireman;
         },
         [](shdVN2Loader& l) {
             // The first byte is the number of lights and the rest are zero. Had the projector
             // been counted, it would be 2 and another shader would be chosen.
             uint8_t key[shdVN2Key::FV_SIZE] = {1};
             return l.GetFiremanVertexShader(key);
         }},
        {"vehicle",
         [this]() -> std::unique_ptr<shdFXShader> {
             shdStdmat mat;
             VehicleMaterial(mat);
             auto vehicle = std::make_unique<shdVN2Vehicle>();
             vehicle->Load(mat, &desc, Effect("VN2Vehicle.fx.bin"), kxString(""));
             return vehicle;
         },
         [](shdVN2Loader& l) {
             uint8_t key[shdVN2Key::VV_SIZE] = {1};
             return l.GetVehicleVertexShader(key);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<shdFXShader> shader = c.make();
        ASSERT_TRUE(shader->IsValid());
        ASSERT_EQ(shader->Begin(nullptr), 1);
        shader->RenderPass(0);
        shader->End();
        pl3DEffect* fx = shader->GetEffect().get();
        // Starts at -1 so that a value left unread cannot pass for shader 0.
        int32_t current = -1;
        ASSERT_EQ(fx->GetInt(fx->GetParameterByName(nullptr, "CurrentVertexShader"), &current), pl3D_OK);
        EXPECT_EQ(current, c.expected(*loader));
        float position[4] = {};
        ASSERT_EQ(fx->GetFloatArray(fx->GetParameterByName(nullptr, "LightArray[1].PosWorldSpace"), position, 4), pl3D_OK);
        // The lamp takes entry 0, so a projector that was sent would show up in entry 1.
        EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{0, 0, 0})) << "the projector is not sent";
    }
    dev->RemoveLights(false);
    loader->ReleaseSharedBuffers();
}

// ----------------------------------------------------------------------------------------------- items
uint32_t FirstTexel(const std::shared_ptr<mgTextureDx>& texture)
{
    void* bits = nullptr;
    uint32_t pitch = 0;
    pl3DSurfaceDesc surface{};
    // The null check comes first, so a missing texture gives the marker value instead of a crash.
    // Its top byte, 0xDE, also differs from the alphas the tests expect.
    if (!texture || !texture->LockSurface(0, bits, pitch, surface))
        return 0xDEADBEEF;
    uint32_t texel = 0;
    std::memcpy(&texel, bits, 4);
    texture->UnlockSurface();
    return texel;
}

TEST_F(shdVN2Device, AnItemWithAnEnvironmentIsOpaqueWithTheSpecularMapsAlpha)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    for (bool withSpecular : {true, false})
    {
        shdStdmat mat;
        Bitmap(mat.m_slots[0], "@ 200 100 50 255");
        Bitmap(mat.m_slots[1], "@ 0 0 0 255"); // opacity: ignored beside the environment
        Bitmap(mat.m_slots[3], "@ 10 20 30 255");
        if (withSpecular)
            Bitmap(mat.m_slots[5], "@ 100 100 100 100"); // a grey of 100 (an opaque colour name counts as opaque)
        shdVN2Item item;
        item.Load(mat, &desc, Effect("VN2Item.fx.bin"), kxString(""));
        // An opacity map alone would normally move a piece to bit 2, as it does for buildings; bit
        // 1 shows that the environment map wins.
        EXPECT_EQ(item.GetFlags(), 1u | 8u);
        EXPECT_NE(item.GetEnvTexture(), nullptr);
        EXPECT_EQ(item.GetSelfTexture(), nullptr);
        // The top byte is alpha: the specular map's 100 when there is one, otherwise fully opaque.
        EXPECT_EQ(FirstTexel(item.GetDiffuseTexture()) >> 24, withSpecular ? 100u : 255u) << std::hex << FirstTexel(item.GetDiffuseTexture());
    }
}

// A map named by a colour ("@ r g b a") is that colour whatever the texture folder of the material:
// the folder goes only in front of file names.
TEST_F(shdVN2Device, ColourMapsStayColoursBelowATextureFolder)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    for (const char* folder : {"", "Data/Gfx/Textures/"})
    {
        SCOPED_TRACE(folder);
        kxErrorCapture capture;
        shdStdmat mat;
        Bitmap(mat.m_slots[0], "@ 200 100 50 255");
        Bitmap(mat.m_slots[3], "@ 10 20 30 255");
        shdVN2Item item;
        item.Load(mat, &desc, Effect("VN2Item.fx.bin"), kxString(folder));
        ASSERT_NE(item.GetEnvTexture(), nullptr);
        EXPECT_EQ(FirstTexel(item.GetDiffuseTexture()), 0xFFC86432u) << std::hex << FirstTexel(item.GetDiffuseTexture());
        // The message is built only when the check fails, so Reports()[0] is not touched while the
        // list is empty.
        EXPECT_TRUE(capture.Reports().empty()) << capture.Reports()[0].text;
    }
}

TEST_F(shdVN2Device, AnAdditiveItemHasNoLightsAndAQuarterAmbient)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    auto lamp = std::make_shared<lgtLight>();
    lamp->m_position = mmPnt3<float>(10, 20, 30);
    lamp->SetRange(200);
    dev->AddLight(lamp, false);
    // The additive item goes first, before any item of this test has sent the lamp's position, so
    // a zero there means it was left out.
    for (uint32_t transparency : {1u, 0u})
    {
        shdStdmat mat;
        Bitmap(mat.m_slots[0], "@ 200 100 50 255");
        mat.m_transparencyMode = transparency;
        shdVN2Item item;
        item.Load(mat, &desc, Effect("VN2Item.fx.bin"), kxString(""));
        ASSERT_TRUE(item.IsValid());
        EXPECT_EQ(item.GetFlags(), (transparency == 1 ? 4u : 1u) | 8u);
        ASSERT_EQ(item.Begin(nullptr), 1);
        item.RenderPass(0);
        item.End();
        pl3DEffect* fx = item.GetEffect().get();
        float ambient[4] = {}, position[4] = {};
        ASSERT_EQ(fx->GetFloatArray(fx->GetParameterByName(nullptr, "AmbientLight"), ambient, 4), pl3D_OK);
        ASSERT_EQ(fx->GetFloatArray(fx->GetParameterByName(nullptr, "LightPos[0]"), position, 4), pl3D_OK);
        // The first byte is the light count: none for the additive item although the lamp is on
        // the device, one for the other.
        uint8_t key[6] = {uint8_t(transparency == 1 ? 0 : 1), 0, 0, 0, 0, 0};
        EXPECT_EQ(item.GetCurrentVertexShader(), loader->GetTable(shdVN2_ITEM_VS).Find(key));
        if (transparency == 1)
        {
            EXPECT_EQ(std::vector<float>(ambient, ambient + 4), (std::vector<float>{0.25f, 0.25f, 0.25f, 1.0f}));
            EXPECT_EQ(position[0], 0.0f); // never sent
        }
        else
        {
            EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{10, 20, 30}));
            // The fourth component is one over the range squared: a range of 200 gives 1/40000.
            EXPECT_FLOAT_EQ(position[3], 1.0f / 40000.0f);
        }
    }
    dev->RemoveLights(false);
}

TEST_F(shdVN2Device, ASelfIlluminatedItemGlowsOnlyInTheGlowPass)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    shdStdmat mat;
    Bitmap(mat.m_slots[0], "@ 200 100 50 255");
    Bitmap(mat.m_slots[4], "@ 0 255 0 255");
    shdVN2Item item;
    item.Load(mat, &desc, Effect("VN2Item.fx.bin"), kxString(""));
    EXPECT_EQ(item.GetFlags(), 1u | 8u | 64u);
    NoCulling(item);
    dispPluginList list;
    // Bit 64 is the glow pass. There the item shows just its self-illumination map, pure green on
    // black; in the main pass 1 the pixel must be something else.
    for (uint32_t passId : {64u, 1u})
    {
        list.m_passId = passId;
        Clear();
        Draw(item, &list);
        if (passId == 64)
            EXPECT_EQ(Pixel(16, 16), 0x00FF00u);
        else
            EXPECT_NE(Pixel(16, 16), 0x00FF00u);
    }
}

TEST_F(shdVN2Device, OnlyASkinMakesItemBuffersDynamic)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    // The number is the modifier's kind, with 0 for a skin. The third case puts the skin second in
    // the list, so looking at the first modifier alone would not be enough.
    mshModifier skin(0), morph(1);
    const struct
    {
        std::vector<mshModifier*> modifiers;
        bool dynamic;
    } cases[] = {{{}, false}, {{&morph}, false}, {{&morph, &skin}, true}};
    for (const auto& c : cases)
    {
        kxVector<void*> list;
        for (mshModifier* m : c.modifiers)
            list.push_back(m);
        // The list lives for one round only, so desc is cleared after the loop.
        desc.modifiers = &list;
        shdStdmat mat;
        Bitmap(mat.m_slots[0], "@ 200 100 50 255");
        shdVN2Item item;
        item.Load(mat, &desc, Effect("VN2Item.fx.bin"), kxString(""));
        EXPECT_EQ(item.IsDynamic(), c.dynamic) << c.modifiers.size();
    }
    desc.modifiers = nullptr;
}

TEST_F(shdVN2Device, TheItemFamilyIsNotProgrammableOnAPixelShader10Device)
{
    MakeLoader(PS_2_0);
    EXPECT_TRUE(loader->IsItemProgrammable());
    // Changed after the loader was made, so its answers must follow the engine's present version
    // and not one remembered from the start.
    m_engine->SetPixelShaderVersion(PS_1_0);
    EXPECT_FALSE(loader->IsItemProgrammable()); // whatever its byte says
    EXPECT_FALSE(loader->IsVehicleProgrammable());
}
} // namespace

namespace
{
// A committed material of the demo, read from the source tree.
bool ReadDemoMaterial(const std::string& path, shdStdmat& mat)
{
    std::ifstream in(std::string(BRIGADE_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened also ends up as no bytes, so a missing and an empty file both
    // return false.
    if (bytes.empty())
        return false;
    kxStreamBin stream;
    // The bytes are declared before the stream and so outlive it.
    stream.Attach(bytes.data(), uint32_t(bytes.size()), uint32_t(bytes.size()));
    stream.SetDirection(kxSTREAM_READ);
    return mat.Serialize(stream);
}

kxString DemoFolder(const char* folder)
{
    return kxString((std::string(BRIGADE_SOURCE_DIR) + "/" + folder).c_str());
}

// The reports a game shader family made about its own maps.
std::vector<std::string> FamilyReports(const kxErrorCapture& capture)
{
    std::vector<std::string> texts;
    // Looks for the words shared by all families anywhere in the text, so one filter catches
    // ground, building and vehicle reports alike.
    for (const auto& r : capture.Reports())
        if (r.text.find(" Shader) ") != std::string::npos)
            texts.push_back(r.text);
    return texts;
}
} // namespace

// The demo's ground, walls and truck load through their game shaders with every map they name found
// beside them: no default light map, the burn and dirt layers present.
TEST_F(shdVN2Device, TheDemoMaterialsLoadThroughTheirFamiliesWithEveryMapFound)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    data.name = "DemoPiece";
    const kxString demo = DemoFolder("Data/Gfx/Demo/Textures/"), truck = DemoFolder("Data/Gfx/Unit/FireVehicle/Textures/");
    // One capture spans all the loads below and is checked once at the end.
    kxErrorCapture capture({kxERR_TRACE});
    {
        shdStdmat mat;
        ASSERT_TRUE(ReadDemoMaterial("Data/Gfx/Demo/Shaders/ground.stdmat", mat));
        shdVN2Ground ground;
        ground.Load(mat, &desc, GroundEffect(), demo);
        EXPECT_TRUE(ground.IsValid());
        EXPECT_NE(ground.GetDiffuseTexture(), nullptr);
        EXPECT_NE(ground.GetDirtTexture(), nullptr);
        EXPECT_NE(ground.GetBurnTexture(), nullptr);
        ASSERT_NE(ground.GetLightTexture(), nullptr);
        // The light map's corner, not the default grey.
        void* bits = nullptr;
        uint32_t pitch = 0;
        pl3DSurfaceDesc surface{};
        ASSERT_TRUE(ground.GetLightTexture()->LockSurface(0, bits, pitch, surface));
        uint32_t texel = 0;
        std::memcpy(&texel, bits, 4);
        ground.GetLightTexture()->UnlockSurface();
        // The default light map would read 0x808080 here, so this colour proves that the demo's
        // own file was used.
        EXPECT_EQ(texel & 0xFFFFFFu, 0xEBEBDFu);
        Draw(ground);
        EXPECT_EQ(ground.GetCurrentVertexShader(), 1) << "light-mapped";
    }
    {
        shdStdmat mat;
        ASSERT_TRUE(ReadDemoMaterial("Data/Gfx/Demo/Shaders/wall.stdmat", mat));
        shdVN2Building wall;
        wall.Load(mat, &desc, Effect("VN2Building.fx"), demo);
        EXPECT_TRUE(wall.IsValid());
        EXPECT_NE(wall.GetDiffuseTexture(), nullptr);
        EXPECT_NE(wall.GetDirtTexture(), nullptr);
        EXPECT_NE(wall.GetLightTexture(), nullptr);
        loader->ReleaseSharedBuffers();
    }
    for (const char* name : {"truck_body.stdmat", "truck_glass.stdmat"})
    {
        SCOPED_TRACE(name);
        shdStdmat mat;
        ASSERT_TRUE(ReadDemoMaterial(std::string("Data/Gfx/Unit/FireVehicle/Shaders/") + name, mat));
        shdVN2Vehicle vehicle;
        vehicle.Load(mat, &desc, Effect("VN2Vehicle.fx.bin"), truck);
        EXPECT_TRUE(vehicle.IsValid());
        loader->ReleaseSharedBuffers();
    }
    EXPECT_EQ(FamilyReports(capture), std::vector<std::string>{}) << "a map named by a demo material is missing";
}

// The display's selection record reaches the people, vehicle and item shaders: its colour (ARGB bytes
// to 0..1) goes out as "SelectionColor" while selected, black otherwise; an additive vehicle or item
// is never drawn selected.
TEST_F(shdVN2Device, TheSelectionRecordGivesTheSelectionColourUnlessAdditive)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    const std::vector<float> green{0.0f, 1.0f, 0.0f, 1.0f}, black{0.0f, 0.0f, 0.0f, 1.0f};
    // Draws once and reads the colour back from the effect. Because the lambda returns a value,
    // only the EXPECT macros can be used inside it.
    auto sent = [](shdFXShader& shader, dispPluginList* list) {
        float colour[4] = {};
        EXPECT_NE(shader.Begin(list), 0);
        shader.RenderPass(0);
        shader.End();
        pl3DEffect* fx = shader.GetEffect().get();
        EXPECT_EQ(fx->GetFloatArray(fx->GetParameterByName(nullptr, "SelectionColor"), colour, 4), pl3D_OK);
        return std::vector<float>(colour, colour + 4);
    };
    dispSelection selection;
    selection.selected = 1;
    // In ARGB order, so this is the opaque green listed above as 0, 1, 0, 1.
    selection.selectionColour = 0xFF00FF00u;
    dispPluginList list;
    list.m_passId = 1;

    shdStdmat plain;
    Bitmap(plain.m_slots[0], "@ 200 100 50 255");
    shdVN2Fireman fireman;
    fireman.Load(plain, &desc, Effect("VN2Fireman.fx.bin"), kxString(""));
    ASSERT_TRUE(fireman.IsValid());
    EXPECT_EQ(sent(fireman, &list), black) << "no selection record: not selected";
    // The list keeps a pointer to the record, so clearing selected further down takes effect
    // without setting it again.
    list.m_displayRecord = &selection;
    EXPECT_EQ(sent(fireman, &list), green);

    shdStdmat vehicleMat;
    VehicleMaterial(vehicleMat);
    shdVN2Vehicle vehicle;
    vehicle.Load(vehicleMat, &desc, Effect("VN2Vehicle.fx.bin"), kxString(""));
    ASSERT_TRUE(vehicle.IsValid());
    EXPECT_EQ(sent(vehicle, &list), green);

    for (uint32_t transparency : {0u, 1u}) // 1: additive
    {
        shdStdmat mat;
        Bitmap(mat.m_slots[0], "@ 200 100 50 255");
        mat.m_transparencyMode = transparency;
        shdVN2Item item;
        item.Load(mat, &desc, Effect("VN2Item.fx.bin"), kxString(""));
        ASSERT_TRUE(item.IsValid());
        EXPECT_EQ(sent(item, &list), transparency == 1 ? black : green) << transparency;
    }
    selection.selected = 0;
    EXPECT_EQ(sent(fireman, &list), black) << "a record that is not selected";
    loader->ReleaseSharedBuffers();
}

// ------------------------------------------------------------------------------------ debug views
// Every game family hands its diffuse texture to the effect shader as the texture the debug views
// compare against: the texel-density view then makes its colour texture for that size.
TEST_F(shdVN2Device, TheDensityViewComparesAgainstEachFamilysDiffuseTexture)
{
    MakeLoader(PS_2_0);
    Quad(0.5f);
    {
        mgImageClass image; // 128 x 64: the density texture is named after the next powers of two of 127 and 63
        ASSERT_TRUE(image.Create(128, 64, 10));
        std::fill(image.GetPixels(), image.GetPixels() + 128 * 64 * 4, uint8_t(128));
        ASSERT_TRUE(image.Save(kxString("density128x64.tga")));
    }
    const char* const file = "density128x64.tga";
    auto plain = [&](shdStdmat& mat) { Bitmap(mat.m_slots[0], file); };
    auto mixed = [&](shdStdmat& mat) {
        auto* mix = new shdTexmapMix;
        Bitmap(mix->m_slots[0], file);
        Bitmap(mix->m_slots[1], "@ 0 0 0 255");
        mat.m_slots[0].m_map.reset(mix);
    };
    const struct
    {
        const char* family;
        std::function<std::unique_ptr<shdFXShader>()> make;
        std::function<void(shdStdmat&)> material;
        const char* effect;
    } cases[] = {
        {"ground", [] { return std::make_unique<shdVN2Ground>(); }, plain, "VN2Ground.fx.bin"},
        {"people", [] { return std::make_unique<shdVN2Fireman>(); }, plain, "VN2Fireman.fx.bin"},
        {"vehicle", [] { return std::make_unique<shdVN2Vehicle>(); }, mixed, "VN2Vehicle.fx.bin"},
        {"building", [] { return std::make_unique<shdVN2Building>(); },
         [&](shdStdmat& mat) { BuildingMaterial(mat, file, nullptr, false); }, "VN2Building.fx"},
        {"reflection building", [] { return std::make_unique<shdVN2ReflectionBuilding>(); },
         [&](shdStdmat& mat) { BuildingMaterial(mat, file, nullptr, true); }, "VN2ReflectionBuilding.fx"},
        {"item", [] { return std::make_unique<shdVN2Item>(); }, plain, "VN2Item.fx.bin"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.family);
        shdStdmat mat;
        c.material(mat);
        std::unique_ptr<shdFXShader> shader = c.make();
        kxErrorCapture capture({kxERR_TRACE}); // buildings report their missing light map
        // Load is called on the concrete type, so each family is tried in turn. The reflection
        // building derives from the building and is caught by that branch.
        auto* family = dynamic_cast<shdVN2Ground*>(shader.get());
        if (family)
            family->Load(mat, &desc, Effect(c.effect), kxString(""));
        else if (auto* people = dynamic_cast<shdVN2Fireman*>(shader.get()))
            people->Load(mat, &desc, Effect(c.effect), kxString(""));
        else if (auto* vehicle = dynamic_cast<shdVN2Vehicle*>(shader.get()))
            vehicle->Load(mat, &desc, Effect(c.effect), kxString(""));
        else if (auto* building = dynamic_cast<shdVN2Building*>(shader.get()))
            building->Load(mat, &desc, Effect(c.effect), kxString(""));
        else if (auto* item = dynamic_cast<shdVN2Item*>(shader.get()))
            item->Load(mat, &desc, Effect(c.effect), kxString(""));
        ASSERT_TRUE(shader->IsValid());
        shader->SetParameter(shdValuePlugin(6, 1));  // debug views on
        shader->SetParameter(shdValuePlugin(10, 1)); // the texel-density view
        shdDebugViewShader* debug = shader->GetDebugShader();
        ASSERT_NE(debug, nullptr);
        // The density texture is made while the view is rendered, so it can only be looked up
        // after this.
        debug->RenderPass(0);
        ASSERT_NE(debug->GetDensityTexture(), nullptr);
        // Finding the same object under that name shows that the view took the size from the
        // family's diffuse texture.
        EXPECT_EQ(m_engine->GetTextureCtrl()->Find(kxString("DeltaTex128x64")), debug->GetDensityTexture());
        loader->ReleaseSharedBuffers();
    }
}
