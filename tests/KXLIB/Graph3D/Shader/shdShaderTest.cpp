// Passes and their state rules, shaders and plug-ins, the standard material file, the loader's
// arrangements and the shader bank's names, without a device.
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdDebugViewShader.h"
#include "KXLIB/Graph3D/Shader/shdFXShader.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/math/mmMatrix44.h"
#include "PLATFORM/Device3D/pl3DStateDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
// The documented device defaults, as the render-state cache holds them.
const dispStateSet& Defaults()
{
    // Built once, on the first call, and kept to the end of the program. Passes and shaders are
    // given its address, so it has to outlive them.
    static dispStateSet set = [] {
        dispStateSet s;
        for (uint32_t i = 0; i < dispRENDER_STATE_COUNT; ++i)
            s.render[i] = pl3DDefaultRenderState(i, true);
        for (uint32_t st = 0; st < dispMAX_STAGES; ++st)
        {
            // Stage defaults depend on the stage number as well as the state, while sampler
            // defaults are the same for each stage, hence the different arguments.
            for (uint32_t i = 0; i < dispSTAGE_STATE_COUNT; ++i)
                s.stage[st][i] = pl3DDefaultStageState(st, i);
            for (uint32_t i = 0; i < dispSAMPLER_STATE_COUNT; ++i)
                s.sampler[st][i] = pl3DDefaultSamplerState(i);
        }
        return s;
    }();
    return set;
}

// The first entry for this stage and type decides. The answer is false both when the value differs
// and when nothing is listed, so a false result does not by itself tell which.
bool HasStage(const shdPass& pass, uint32_t stage, uint32_t type, uint32_t value)
{
    for (const auto& e : pass.GetStates().stage)
        if (e.stage == stage && e.state == type)
            return e.value == value;
    return false;
}

bool HasRender(const shdPass& pass, uint32_t state, uint32_t value)
{
    for (const auto& e : pass.GetStates().render)
        if (e.state == state)
            return e.value == value;
    return false;
}

// Tells whether a state is listed at all, whatever its value. Tests that expect no entry use this,
// because HasRender is also false for an entry with another value.
bool ListsRender(const shdPass& pass, uint32_t state)
{
    for (const auto& e : pass.GetStates().render)
        if (e.state == state)
            return true;
    return false;
}

TEST(shdPass, StatesAreKeptAsDifferencesFromTheDefaults)
{
    shdPass pass(&Defaults());
    // A new pass: (i, TEXCOORDINDEX, 0) for every stage from 1.
    ASSERT_EQ(pass.GetStates().stage.size(), 7u);
    EXPECT_TRUE(HasStage(pass, 1, pl3DTSS_TEXCOORDINDEX, 0));
    EXPECT_FALSE(HasStage(pass, 0, pl3DTSS_TEXCOORDINDEX, 0));
    pass.SetTextureStageState(2, pl3DTSS_TEXCOORDINDEX, 2); // back to its default: removed
    EXPECT_EQ(pass.GetStates().stage.size(), 6u);

    pass.SetRenderState(pl3DRS_ZENABLE, 1); // the default: nothing
    EXPECT_TRUE(pass.GetStates().render.empty());
    pass.SetRenderState(pl3DRS_ZENABLE, 0);
    // Render states differ from the stage states above: returning to the default keeps the entry
    // and writes the default into it. Code that counts entries must not take each one for a real
    // difference.
    pass.SetRenderState(pl3DRS_ZENABLE, 1); // set then reset: the entry stays with the default
    ASSERT_EQ(pass.GetStates().render.size(), 1u);
    EXPECT_EQ(pass.GetStates().render[0].value, 1u);

    // The four fog values are dropped without an entry, so the size stays at the one entry left
    // from before. The fog table mode, in contrast, is kept.
    for (uint32_t fog : {pl3DRS_FOGCOLOR, pl3DRS_FOGSTART, pl3DRS_FOGEND, pl3DRS_FOGDENSITY})
        pass.SetRenderState(fog, 0x12345678);
    EXPECT_EQ(pass.GetStates().render.size(), 1u);
    pass.SetRenderState(pl3DRS_FOGTABLEMODE, 3);
    EXPECT_TRUE(HasRender(pass, pl3DRS_FOGTABLEMODE, 3));

    pass.SetSamplerState(0, pl3DSAMP_MINFILTER, pl3DTEXF_POINT); // the default
    EXPECT_TRUE(pass.GetStates().sampler.empty());

    // Letters count in either case: r is 1, g is 2, b is 4 and a is 8, and other characters are
    // passed over. "RgB" gives 1 + 2 + 4 = 7 and "x-r" gives 1.
    struct Mask
    {
        const char* text;
        uint32_t value;
    } masks[] = {{"RgB", 7}, {"", 0}, {"a", 8}, {"rgba", 15}, {"x-r", 1}};
    for (const Mask& m : masks)
    {
        // A new pass for each mask, since an entry once made stays in the list and would spoil the
        // check for the full mask.
        shdPass p(&Defaults());
        p.SetColorWriteMask(m.text);
        SCOPED_TRACE(m.text);
        // All four channels are the default, so the full mask must leave no entry at all.
        if (m.value == 15)
            EXPECT_FALSE(ListsRender(p, pl3DRS_COLORWRITEENABLE));
        else
            EXPECT_TRUE(HasRender(p, pl3DRS_COLORWRITEENABLE, m.value));
    }
}

TEST(shdPass, ColourOperationsPutTheOperationBetweenItsArguments)
{
    shdPass pass(&Defaults());
    // After the stage come the first argument, the operation, the second argument and, last, the
    // optional third operand, which is stored as argument 0.
    pass.SetColorOp(1, pl3DTA_TFACTOR, pl3DTOP_MULTIPLYADD, pl3DTA_TEXTURE, pl3DTA_DIFFUSE);
    EXPECT_TRUE(HasStage(pass, 1, pl3DTSS_COLOROP, pl3DTOP_MULTIPLYADD));
    EXPECT_TRUE(HasStage(pass, 1, pl3DTSS_COLORARG1, pl3DTA_TFACTOR));
    EXPECT_TRUE(HasStage(pass, 1, pl3DTSS_COLORARG2, pl3DTA_TEXTURE));
    EXPECT_TRUE(HasStage(pass, 1, pl3DTSS_COLORARG0, pl3DTA_DIFFUSE));
}

TEST(shdStage, FramesWrapAndTransformsMoveScaleAndTurn)
{
    shdStage stage;
    EXPECT_EQ(stage.GetMode(), uint32_t(shdStage::MODE_UV));
    EXPECT_TRUE(stage.GetTransform().IsIdentity());
    shdUVTransform t;
    // The matrix works on (u, v, 1) with its offsets in row 2. For (0.5, 0.25) the result is 0.5 +
    // 0.25 = 0.75 and 0.25 x 2 = 0.5.
    t.m_offsetU = 0.25f;
    t.m_tilingV = 2.0f;
    mmMatrix44 m;
    t.BuildMatrix(m);
    // (u, v, 1): u + 0.25, v x 2.
    const float u = 0.5f, v = 0.25f;
    EXPECT_NEAR(u * m.m[0][0] + v * m.m[1][0] + m.m[2][0], 0.75f, 1e-6);
    EXPECT_NEAR(u * m.m[0][1] + v * m.m[1][1] + m.m[2][1], 0.5f, 1e-6);
    // Starting again from a default transform drops the offset and tiling set above. The turn is
    // about (0.5, 0.5) and not the origin, which is why that point must map to itself.
    t = shdUVTransform();
    t.m_angle = 1.5707964f; // a quarter turn about the centre keeps the centre
    t.BuildMatrix(m);
    EXPECT_NEAR(0.5f * m.m[0][0] + 0.5f * m.m[1][0] + m.m[2][0], 0.5f, 1e-6);
    EXPECT_NEAR(0.5f * m.m[0][1] + 0.5f * m.m[1][1] + m.m[2][1], 0.5f, 1e-6);
}

TEST(shdShader, PassesCountOnlyWhenEnabledAndPluginsOverrideStates)
{
    shdShader shader(&Defaults());
    auto a = std::make_shared<shdPass>(&Defaults());
    auto b = std::make_shared<shdPass>(&Defaults());
    shader.AddPass(a);
    shader.AddPass(b);
    EXPECT_EQ(shader.Begin(nullptr), 2);
    a->SetEnabled(false);
    EXPECT_EQ(shader.Begin(nullptr), 1);

    shdModifyRenderStatePlugin states;
    // The first number is the pass index, counted over all passes: entry 0 reaches the first pass
    // although it is disabled at this moment. Index 5 names no pass and is ignored, so the second
    // pass stays as it was.
    states.m_states = {{0, pl3DRS_TEXTUREFACTOR, 0xFF0000FF}, {5, pl3DRS_TEXTUREFACTOR, 0x11111111}};
    shader.SetParameter(states);
    EXPECT_TRUE(HasRender(*a, pl3DRS_TEXTUREFACTOR, 0xFF0000FF));
    EXPECT_FALSE(ListsRender(*b, pl3DRS_TEXTUREFACTOR));

    // Value 5 sets the flags. 12 is 8 + 4, so a mask of 4 shares a bit with it and a mask of 1
    // does not.
    shader.SetParameter(shdValuePlugin(5, 12));
    EXPECT_EQ(shader.GetFlags(), 12u);
    EXPECT_TRUE(shader.MatchesPassMask(4));
    EXPECT_FALSE(shader.MatchesPassMask(1));
}

TEST(shdShader, ABadDescriptorMakesNoBuffers)
{
    mgTriMeshdata data;
    data.positions.resize(4);
    kxVector<uint16_t> indices;
    indices.push_back(0), indices.push_back(1), indices.push_back(9);
    shdLoadDesc desc;
    desc.meshData = &data;
    desc.indices = &indices;
    desc.firstIndex = 0;
    desc.endIndex = 3;
    desc.firstVertex = 0;
    desc.lastVertex = 3;
    shdShader shader(&Defaults());
    // The index range itself is in order; it is the third index's value that fails. Copying vertex
    // 9 would read past the four positions.
    shader.CreateBuffer(desc); // index 9 lies outside vertices 0..3
    EXPECT_TRUE(shader.GetIndexBuffers().empty());
    // The mesh has four positions, so a last vertex of 7 asks for data that does not exist. The
    // vertex range is checked against the mesh as well as against the indices.
    desc.lastVertex = 7; // beyond the mesh data
    shader.CreateBuffer(desc);
    EXPECT_TRUE(shader.GetVertexBuffers().empty());
}

TEST(shdColorDataPlugin, HoldsOneClearedBytePerVertex)
{
    mgTriMeshdata data;
    data.positions.resize(300);
    shdColorDataPlugin plugin;
    plugin.Allocate(data);
    // The size follows the number of positions, one byte for each, so a mesh must have its
    // positions before Allocate is called.
    ASSERT_EQ(plugin.GetSize(), 300u);
    for (uint8_t b : plugin.GetData())
        EXPECT_EQ(b, 0);
}

// The bytes are per-vertex mesh data: counted on "Graph meshes" while the plug-in holds them.
TEST(shdColorDataPlugin, ItsBytesLiveOnTheGraphMeshesHeapWhileItHoldsThem)
{
    mgTriMeshdata data;
    data.positions.resize(300);
    kxMem* mem = kxGetMem();
    // Other objects may already be on this heap, so the test compares with the counts taken now
    // and does not expect zero. The inner scope destroys the plug-in before the last two checks.
    const int32_t blocks = mem->GetHeapBlocks(mgHEAP_GRAPH_MESHES);
    const uint32_t bytes = mem->GetHeapBytes(mgHEAP_GRAPH_MESHES);
    {
        shdColorDataPlugin plugin;
        plugin.Allocate(data);
        EXPECT_EQ(mem->GetHeapBlocks(mgHEAP_GRAPH_MESHES), blocks + 1);
        EXPECT_EQ(mem->GetHeapBytes(mgHEAP_GRAPH_MESHES), bytes + 300);
    }
    EXPECT_EQ(mem->GetHeapBlocks(mgHEAP_GRAPH_MESHES), blocks);
    EXPECT_EQ(mem->GetHeapBytes(mgHEAP_GRAPH_MESHES), bytes);
}

// An effect shader's debug view is a shader of its own: made on "Graph" by the first plug-in id 6
// (with its passes, as any debug view makes them), made once, and given back with the effect shader.
TEST(shdFXShader, ItsDebugViewLivesOnTheGraphHeapWhileTheShaderHoldsIt)
{
    kxMem* mem = kxGetMem();
    const auto blocks = [mem] { return mem->GetHeapBlocks(mgHEAP_GRAPH); };
    const auto bytes = [mem] { return mem->GetHeapBytes(mgHEAP_GRAPH); };
    // What a debug view's construction itself puts on "Graph", from one that lives outside the heaps.
    int32_t passBlocks = 0;
    uint32_t passBytes = 0;
    {
        const int32_t b = blocks();
        const uint32_t y = bytes();
        // The probe is a local variable, so its own object is not counted on the heap and the
        // differences show what its construction allocates. They are taken while it still lives.
        shdDebugViewShader probe(256, 256);
        passBlocks = blocks() - b;
        passBytes = bytes() - y;
    }

    const int32_t outsideBlocks = blocks();
    const uint32_t outsideBytes = bytes();
    {
        shdFXShader shader(&Defaults());
        // Counted after the effect shader exists, so whatever its own construction allocated is
        // left out of the sums below.
        const int32_t b = blocks();
        const uint32_t y = bytes();
        shader.SetParameter(shdValuePlugin(7, 2)); // before id 6: no debug view
        EXPECT_EQ(shader.GetDebugShader(), nullptr);
        shader.SetParameter(shdValuePlugin(6, 1));
        ASSERT_NE(shader.GetDebugShader(), nullptr);
        // One block more than the probe caused, because here the debug view itself is on the heap
        // too. Its size is the sizeof added in the next line.
        EXPECT_EQ(blocks(), b + passBlocks + 1);
        EXPECT_EQ(bytes(), y + passBytes + uint32_t(sizeof(shdDebugViewShader)));
        // Value 0 for the same plug-in neither deletes the view nor makes another; the block count
        // stays as it was until the effect shader goes.
        shader.SetParameter(shdValuePlugin(6, 0));
        EXPECT_EQ(blocks(), b + passBlocks + 1) << "made once";
    }
    EXPECT_EQ(blocks(), outsideBlocks);
    EXPECT_EQ(bytes(), outsideBytes);
}

// The bytes of a material written by the current version.
std::vector<uint8_t> Write(shdStdmat& mat)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    EXPECT_TRUE(mat.Serialize(out));
    // The bytes are copied out because the stream and its buffer end with this function.
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

bool Read(const std::vector<uint8_t>& bytes, shdStdmat& mat)
{
    // Attach needs memory it may write to, so the stream gets a copy. The copy is declared before
    // the stream and is therefore destroyed after it. Serialize serves both ways and follows the
    // direction set here.
    std::vector<uint8_t> copy = bytes;
    kxStreamBin in;
    in.Attach(copy.data(), uint32_t(copy.size()), uint32_t(copy.size()));
    in.SetDirection(kxSTREAM_READ);
    return mat.Serialize(in);
}

template <class T>
T* Put(shdStdmat& mat, uint32_t slot)
{
    // The slot owns the new map. The returned pointer is borrowed for filling in fields and
    // becomes invalid when the slot's map is replaced or the material is destroyed.
    auto* map = new T();
    mat.m_slots[slot].m_map.reset(map);
    return map;
}

TEST(shdStdmat, WrittenMaterialsReadBackEqual)
{
    shdStdmat mat;
    mat.m_name = "brick";
    mat.m_diffuse[1] = 0.5f;
    mat.m_selfIllumColorMode = 1;
    auto* bitmap = Put<shdTexmapBitmap>(mat, 0);
    bitmap->m_fileName = "brick.tga";
    bitmap->m_set = 2;
    bitmap->m_transform.m_tilingU = 3;
    bitmap->m_frames = {"a.tga", "b.tga"};
    auto* cube = Put<shdTexmapCube>(mat, 3);
    cube->m_faces = {"1", "2", "3", "4", "5", "6"};
    auto* multi = Put<shdTexmapMulti>(mat, 4);
    multi->m_slots[1].m_map.reset(new shdTexmapVertexColor());
    auto* mix = Put<shdTexmapMix>(mat, 5);
    mix->m_enabled[1] = 1;
    mix->m_slots[1].m_map.reset(new shdTexmapNamed());
    auto* composite = Put<shdComposite>(mat, 6);
    composite->m_maps.emplace_back(new shdTexmapBitmap());
    // An empty place in a composite is allowed and has to survive the round trip along with the
    // filled one before it.
    composite->m_maps.emplace_back(nullptr);
    mat.m_secondName = "second";
    const std::vector<uint8_t> bytes = Write(mat);

    shdStdmat back;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_STREQ(back.m_name.GetText(), "brick");
    EXPECT_EQ(back.m_diffuse[1], 0.5f);
    ASSERT_NE(back.GetBitmap(0), nullptr);
    EXPECT_EQ(back.GetBitmap(0)->m_set, 2u);
    EXPECT_EQ(back.GetBitmap(0)->m_transform.m_tilingU, 3.0f);
    EXPECT_EQ(back.GetBitmap(0)->m_frames.size(), 2u);
    ASSERT_NE(back.GetCube(3), nullptr);
    EXPECT_TRUE(back.m_slots[4].UsesVertexColor());
    ASSERT_NE(back.GetMix(5), nullptr);
    EXPECT_TRUE(back.GetMix(5)->m_slots[1].IsNamed());
    EXPECT_STREQ(back.m_secondName.GetText(), "second");
    // Writing the copy again and comparing all bytes covers the fields that the checks above do
    // not name, as far as they are part of the file.
    EXPECT_EQ(Write(back), bytes);
}

// The maps of a material are graphics memory: they are counted on the "Graph" heap while the
// material holds them and given back when it goes, and when a read replaces them.
TEST(shdStdmat, TextureMapsLiveOnTheGraphHeapAndGoBackWithTheMaterialOrARead)
{
    const int32_t before = kxGetMem()->GetHeapBlocks(mgHEAP_GRAPH);
    std::vector<uint8_t> bytes;
    {
        shdStdmat mat;
        Put<shdTexmapBitmap>(mat, 0);
        auto* composite = Put<shdComposite>(mat, 1);
        composite->m_maps.emplace_back(new shdTexmapBitmap());
        auto* mix = Put<shdTexmapMix>(mat, 2);
        mix->m_enabled[0] = 1;
        mix->m_slots[0].m_map.reset(new shdTexmapNamed());
        // Five maps: the bitmap, the composite and the bitmap inside it, the mix and the named map
        // inside that. Nested maps count like those placed directly in a slot.
        EXPECT_EQ(kxGetMem()->GetHeapBlocks(mgHEAP_GRAPH), before + 5);
        bytes = Write(mat);
    }
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(mgHEAP_GRAPH), before) << "given back with the material";
    shdStdmat back;
    ASSERT_TRUE(Read(bytes, back));
    const int32_t read = kxGetMem()->GetHeapBlocks(mgHEAP_GRAPH);
    EXPECT_EQ(read, before + 5);
    // Reading into a material that already holds maps must free the old ones; if it added to them
    // the count would end at ten above the start, not five.
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(mgHEAP_GRAPH), read) << "a second read replaces the maps";
}

TEST(shdStdmat, VersionsDecideTheFields)
{
    // An empty slot: version, amount and a zero byte.
    shdStdmat empty;
    const std::vector<uint8_t> bytes = Write(empty);
    // An empty slot takes 4 bytes of version, 4 of amount and 1 zero byte, so the seven slots take
    // 63.
    const size_t slots = 7 * 9;
    // version, name (4 + 1), 3 colours, level, gloss, colour, amount, mode, float, byte, colour mode, slots, name.
    EXPECT_EQ(bytes.size(), 4u + 5 + 48 + 4 + 4 + 16 + 4 + 4 + 4 + 1 + 1 + slots + 5);

    // Version 100: six slots and no colour-mode byte.
    std::vector<uint8_t> v100(bytes.begin(), bytes.end());
    // The version is the first field and its low byte comes first, so changing one byte is enough
    // for version numbers below 256.
    v100[0] = 100;
    // The fields before the colour mode add up to 94, its offset. It has to be cut out, because a
    // version 100 reader goes from the field before it straight to the slots.
    v100.erase(v100.begin() + 4 + 5 + 48 + 4 + 4 + 16 + 4 + 4 + 4 + 1); // the colour-mode byte
    v100.resize(v100.size() - 9 - 5);                                     // slot 6 and the second name
    shdStdmat old;
    EXPECT_TRUE(Read(v100, old));
    EXPECT_TRUE(old.m_slots[6].IsEmpty());
    EXPECT_EQ(old.m_selfIllumColorMode, 0);

    // A later version reads as 103.
    std::vector<uint8_t> v200 = bytes;
    v200[0] = 200;
    shdStdmat later;
    EXPECT_TRUE(Read(v200, later));

    shdTexmapBitmap bitmap;
    bitmap.m_fileName = "smoke.tga";
    kxString frame;
    // A frame number is set as three digits before the extension, so 7 gives 007; frame 0 leaves
    // the name as it is.
    bitmap.GetFrameFileName(frame, 7);
    EXPECT_STREQ(frame.GetText(), "smoke007.tga");
    bitmap.GetFrameFileName(frame, 0);
    EXPECT_STREQ(frame.GetText(), "smoke.tga");

    shdStdmat amount;
    // The amount travels as the fourth component of the self-illumination colour.
    amount.m_selfIllumAmount = 0.3f;
    EXPECT_EQ(amount.GetSelfIllumColor()[3], 0.3f);
}

TEST(shdStdmat, BadRecordsStopTheMaterialWithoutACrash)
{
    shdStdmat mat;
    Put<shdTexmapBitmap>(mat, 0)->m_value1 = 5;
    std::vector<uint8_t> bytes = Write(mat);
    // The bitmap's version (after the slot header, kind, base name and kind) set to 101: value 1 forced to 0.
    const size_t slot0 = 4 + 5 + 48 + 4 + 4 + 16 + 4 + 4 + 4 + 1 + 1;
    const size_t bitmapVersion = slot0 + 9 + 4 + 5 + 4;
    // Byte 95 + 22 = 117 must hold the bitmap's version. If the layout moves, the test stops here
    // and does not patch some other field.
    ASSERT_EQ(bytes[bitmapVersion], 104);
    {
        shdStdmat back;
        EXPECT_TRUE(Read(bytes, back));
        EXPECT_EQ(back.GetBitmap(0)->m_value1, 5u);
    }
    std::vector<uint8_t> v101 = bytes;
    v101[bitmapVersion] = 101;
    // The five bytes cut out, at 117 + 57 = 174, are a one-byte and a four-byte field that the
    // version 101 record does not carry. Without the cut, what follows would be read from the
    // wrong place.
    v101.erase(v101.begin() + ptrdiff_t(bitmapVersion + 4 + 5 + 12 + 28 + 8), v101.begin() + ptrdiff_t(bitmapVersion + 4 + 5 + 12 + 28 + 8 + 1 + 4));
    {
        shdStdmat back;
        Read(v101, back);
        ASSERT_NE(back.GetBitmap(0), nullptr);
        EXPECT_EQ(back.GetBitmap(0)->m_value1, 0u);
    }
    // An unknown kind: the slot stays empty and reading stops.
    std::vector<uint8_t> bad = bytes;
    // The map's kind follows the slot's 9-byte header. No map has kind 42, so the reader cannot
    // know how long the record is and has to give up.
    bad[slot0 + 9] = 42;
    shdStdmat back;
    EXPECT_FALSE(Read(bad, back));
    EXPECT_TRUE(back.m_slots[0].IsEmpty());
    // A truncated file stops where it ends.
    std::vector<uint8_t> shortBytes(bytes.begin(), bytes.begin() + 40);
    shdStdmat cut;
    EXPECT_FALSE(Read(shortBytes, cut));
}

TEST(shdStdmat, NestingIsBounded)
{
    // Multi maps nested nine deep are refused.
    shdStdmat mat;
    shdStdmatSlot* slot = &mat.m_slots[0];
    // Each round puts a multi map into the current slot and then steps into that map's own first
    // slot, so ten maps hang one inside the other.
    for (int i = 0; i < 10; ++i)
    {
        auto* multi = new shdTexmapMulti();
        slot->m_map.reset(multi);
        slot = &multi->m_slots[0];
    }
    // Writing accepts the depth and only reading refuses it. The limit bounds how far the reader
    // calls itself on a file that nests maps.
    const std::vector<uint8_t> bytes = Write(mat);
    shdStdmat back;
    EXPECT_FALSE(Read(bytes, back));
}

class shdLoaderTest : public ::testing::Test
{
protected:
    std::shared_ptr<shdStdShader> Build(const shdStdmat& mat)
    {
        // With neither a device nor a descriptor the loader makes just the passes and the
        // declaration, which is all these tests inspect. The cast answers null if the result is
        // not a standard shader.
        shdStdmatLoader loader(nullptr, kxString("T/"));
        std::shared_ptr<shdShader> out;
        loader.BuildFromStdmat(out, mat, nullptr);
        return std::dynamic_pointer_cast<shdStdShader>(out);
    }
};

TEST_F(shdLoaderTest, AMaterialWithoutMapsIsOneOpaquePassOfTwoStages)
{
    shdStdmat mat;
    auto shader = Build(mat);
    ASSERT_NE(shader, nullptr);
    // The flags tell the kind of surface: 1 is opaque here, and the transparency test below gets 2
    // and 4 for the blended kinds.
    EXPECT_EQ(shader->GetFlags(), 1u);
    ASSERT_EQ(shader->GetPassCount(), 1u);
    const shdPass& pass = *shader->GetPass(0);
    EXPECT_EQ(pass.GetStages().size(), 2u);
    EXPECT_TRUE(HasStage(pass, 0, pl3DTSS_COLOROP, pl3DTOP_MODULATE4X));
    EXPECT_TRUE(HasStage(pass, 1, pl3DTSS_COLOROP, pl3DTOP_BLENDTEXTUREALPHA));
    // 0x01010101 x 255 is 0xFFFFFFFF: each of the four channels is full.
    EXPECT_TRUE(HasRender(pass, pl3DRS_TEXTUREFACTOR, 0x01010101u * 255));
    EXPECT_FLOAT_EQ(pass.GetMaterial().power, 100.0f);
    EXPECT_TRUE(HasRender(pass, pl3DRS_CULLMODE, pl3DCULL_CW));
    // Position and normal take three floats each and one set of texture coordinates two: 12 + 12 +
    // 8 = 32 bytes.
    EXPECT_EQ(shader->GetDeclaration().GetStride(0), 12u + 12u + 8u);
}

TEST_F(shdLoaderTest, ASelfIlluminationMapOnTheSecondSetIsALightMap)
{
    shdStdmat mat;
    auto* light = Put<shdTexmapBitmap>(mat, 4);
    light->m_set = 2;
    light->m_transform.m_set = 2;
    auto shader = Build(mat);
    const shdPass& pass = *shader->GetPass(0);
    EXPECT_TRUE(HasStage(pass, 0, pl3DTSS_COLOROP, pl3DTOP_MULTIPLYADD));
    EXPECT_TRUE(HasStage(pass, 0, pl3DTSS_COLORARG0, pl3DTA_DIFFUSE));
    EXPECT_TRUE(HasStage(pass, 1, pl3DTSS_COLOROP, pl3DTOP_MODULATE4X));
    // Sets count from 1 in the material and from 0 on the device, so set 2 becomes coordinate
    // index 1. The declaration then needs two sets.
    EXPECT_TRUE(HasStage(pass, 0, pl3DTSS_TEXCOORDINDEX, 1));
    // Each channel is 64 / 255, about a quarter. It scales the light map in stage 0, and the
    // fourfold modulate of stage 1 brings the product back to full strength.
    EXPECT_TRUE(HasRender(pass, pl3DRS_TEXTUREFACTOR, 0x40404040));
    EXPECT_NEAR(pass.GetMaterial().ambient.r, 16 / 255.0f, 1e-6);
    EXPECT_EQ(shader->CountTexCoordSets(), 2u);
}

TEST_F(shdLoaderTest, TransparencyDecidesFlagsBlendingAndDepthWrites)
{
    struct Case
    {
        uint32_t mode;
        bool opacity;
        float amount;
        uint32_t flags;
        // In this table 0 for alphaRef and pl3DBLEND_ZERO for destBlend mean that the value is not
        // checked. A zwrite of 0 means depth writes are expected to be off.
        uint32_t blend, alphaRef, zwrite, destBlend;
    } cases[] = {
        {1, false, 1.0f, 4, 1, 0, 0, pl3DBLEND_ONE},
        {0, true, 1.0f, 2, 1, 8, 1, pl3DBLEND_INVSRCALPHA},
        {0, true, 0.5f, 2, 0, 128, 1, pl3DBLEND_ZERO},
        {2, false, 1.0f, 1, 0, 0, 1, pl3DBLEND_ZERO},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode * 10 + c.opacity);
        shdStdmat mat;
        mat.m_transparencyMode = c.mode;
        if (c.opacity)
        {
            Put<shdTexmapBitmap>(mat, 1);
            // The amount decides how an opacity map is used: at 1.0 the pass blends with a low
            // alpha reference of 8, at 0.5 it does not blend and cuts at 128. Both keep depth
            // writes and flag 2.
            mat.m_slots[1].m_amount = c.amount;
        }
        auto shader = Build(mat);
        const shdPass& pass = *shader->GetPass(0);
        EXPECT_EQ(shader->GetFlags(), c.flags);
        EXPECT_EQ(HasRender(pass, pl3DRS_ALPHABLENDENABLE, 1), c.blend == 1);
        if (c.alphaRef)
        {
            EXPECT_TRUE(HasRender(pass, pl3DRS_ALPHAREF, c.alphaRef));
        }
        EXPECT_EQ(HasRender(pass, pl3DRS_ZWRITEENABLE, 0), c.zwrite == 0);
        if (c.destBlend != pl3DBLEND_ZERO)
        {
            EXPECT_TRUE(HasRender(pass, pl3DRS_DESTBLEND, c.destBlend));
        }
    }
}

TEST_F(shdLoaderTest, ReflectionsAddAnAdditivePassAndCubesIgnoreTheBump)
{
    {
        shdStdmat mat;
        // Slot 3 is the reflection and slot 2 the bump map. With no device there is no pixel
        // shader support, so the reflection falls back to two stages.
        Put<shdTexmapBitmap>(mat, 3);
        Put<shdTexmapBitmap>(mat, 2);
        auto shader = Build(mat); // no pixel shaders: two stages, no program
        ASSERT_EQ(shader->GetPassCount(), 2u);
        const shdPass& pass = *shader->GetPass(1);
        EXPECT_EQ(pass.GetStages().size(), 2u);
        EXPECT_EQ(pass.GetPixelShader(), nullptr);
        EXPECT_EQ(pass.GetStage(1)->GetMode(), uint32_t(shdStage::MODE_SPHERE));
        EXPECT_TRUE(HasStage(pass, 1, pl3DTSS_TEXCOORDINDEX, 0x10000));
        EXPECT_TRUE(HasRender(pass, pl3DRS_ZWRITEENABLE, 0));
        // The reflection is added onto what the first pass drew. Its depth writes are off because
        // that pass has already laid down the depth.
        EXPECT_TRUE(HasRender(pass, pl3DRS_DESTBLEND, pl3DBLEND_ONE));
        EXPECT_EQ(shader->GetReflectionPass(), shader->GetPass(1));
    }
    {
        shdStdmat mat;
        Put<shdTexmapCube>(mat, 3)->m_faces = {"1", "2", "3", "4", "5", "6"};
        // A bump map is present here too, yet the cube arrangement has the same two stages and
        // takes its own mode and coordinate settings.
        Put<shdTexmapBitmap>(mat, 2);
        auto shader = Build(mat);
        const shdPass& pass = *shader->GetPass(1);
        EXPECT_EQ(pass.GetStages().size(), 2u);
        EXPECT_EQ(pass.GetStage(1)->GetMode(), uint32_t(shdStage::MODE_CUBE));
        EXPECT_TRUE(HasStage(pass, 1, pl3DTSS_TEXCOORDINDEX, 0x30000));
        EXPECT_TRUE(HasStage(pass, 1, pl3DTSS_TEXTURETRANSFORMFLAGS, 3));
    }
}

TEST(shdColorName, ChannelsTruncateAndSaturate)
{
    // Channels are multiplied by 255 and cut, not rounded: 0.99 gives 252.45 and so 252, 0.5 gives
    // 127.5 and so 127. A value of 2 is held at 255.
    const float white[4] = {1, 1, 1, 1}, self[4] = {0, 0, 0, 0.99f}, over[4] = {2, 0.5f, 0, 1};
    EXPECT_STREQ(shdColorName(white).GetText(), "@ 255 255 255 255");
    EXPECT_STREQ(shdColorName(self).GetText(), "@ 0 0 0 252");
    EXPECT_STREQ(shdColorName(over).GetText(), "@ 255 127 0 255");
}

// A stand-alone loader for the bank tests: it accepts or refuses all names, as told when it is
// made, and counts how often the bank calls Load.
class CountingLoader : public shdLoader
{
public:
    CountingLoader(bool accepts) : shdLoader(nullptr, kxString("")), m_accepts(accepts) {}
    void Load(std::shared_ptr<shdShader>& out, const kxString&, int32_t, shdLoadDesc*) override
    {
        ++m_loads;
        // The result must not be null, or the bank would treat the load as failed and hand out its
        // fallback.
        out = std::make_shared<shdShader>();
    }
    bool CanLoad(const kxString&) override { return m_accepts; }
    int m_loads = 0;
    bool m_accepts;
};

TEST(shdBank, MaterialsAreSharedByObjectNameAndUniqueOnesCounted)
{
    shdBank bank(nullptr);
    std::shared_ptr<shdShader> a, b;
    bank.Load(a, kxString("Data/A/Shaders/wall.stdmat"), 0, 0, false, nullptr); // missing: the defaults
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetName().GetText(), "WALL.STDMAT");
    // The key is the file name in capitals, without its folder, followed by "Main0", while the
    // shader's own name is without that ending. Search the bank by the key, not by the shader's
    // name.
    EXPECT_NE(bank.Find(kxString("WALL.STDMATMain0")), bank.end());
    bank.Load(b, kxString("Data/A/Shaders/wall.stdmat"), 0, 0, false, nullptr);
    EXPECT_EQ(a, b);

    // Unique names take the engine-wide counter, shared with every other unique name of the run.
    kxString probe("probe.name");
    kxMakeUniqueName(probe);
    // The unique name holds the number after "probe<". Reading starts behind those six characters
    // and stops at the closing bracket, which gives the counter's present value.
    const int32_t before = std::atoi(probe.GetText() + std::strlen("probe<"));
    std::shared_ptr<shdShader> u1, u2;
    // With the unique flag set the same file gives a new shader on each call. The number takes the
    // place of the dot, so the first is WALL<before + 1>STDMATMain0.
    bank.Load(u1, kxString("Data/A/Shaders/wall.stdmat"), 0, 0, true, nullptr);
    bank.Load(u2, kxString("Data/A/Shaders/wall.stdmat"), 0, 0, true, nullptr);
    EXPECT_NE(u1, u2);
    EXPECT_NE(bank.Find(kxString(("WALL<" + std::to_string(before + 1) + ">STDMATMain0").c_str())), bank.end());
    EXPECT_NE(bank.Find(kxString(("WALL<" + std::to_string(before + 2) + ">STDMATMain0").c_str())), bank.end());
    // A hand-built shader takes the next number of the same counter.
    const std::shared_ptr<shdShader> made = bank.CreateShader(kxString("DefaultShaderObject"));
    // This name has no dot, so the number goes at the end. The sums hold as long as nothing else
    // asks for a unique name between the probe and this call.
    const auto found = bank.Find(kxString(("DefaultShaderObject<" + std::to_string(before + 3) + ">").c_str()));
    ASSERT_NE(found, bank.end());
    EXPECT_EQ(found->value, made);
}

TEST(shdBank, AdditionalMaterialsGoToTheAcceptingLoaderOfTheirIndex)
{
    shdBank bank(nullptr);
    auto first = std::make_shared<CountingLoader>(true);
    auto refuses = std::make_shared<CountingLoader>(false);
    auto second = std::make_shared<CountingLoader>(true);
    bank.AddLoader(first);
    bank.AddLoader(refuses);
    bank.AddLoader(second);
    std::shared_ptr<shdShader> out;
    // The fourth argument counts accepting loaders from 0. The refusing one is passed over and
    // takes no number, so index 1 is the loader added third.
    bank.Load(out, kxString("x.mat"), 1, 1, false, nullptr);
    EXPECT_EQ(second->m_loads, 1);
    bank.Load(out, kxString("y.mat"), 1, 2, false, nullptr); // no third accepting loader: the first
    // The one load counted here is the second call's, so the first call did not touch this loader.
    EXPECT_EQ(first->m_loads, 1);
}

TEST(shdBank, NoResultGivesTheFallbackUncached)
{
    shdBank bank(nullptr);
    auto fallback = std::make_shared<shdShader>();
    bank.SetFallback(fallback);
    std::shared_ptr<shdShader> out;
    bank.Load(out, kxString("x.other"), 0, 0, false, nullptr); // not a standard material, no loader
    EXPECT_EQ(out, fallback);
    EXPECT_EQ(bank.Find(kxString("X.OTHERMain0")), bank.end());
}
} // namespace

namespace
{
TEST(shdStdmatLoader, TextureNamesLeavingTheFolderAreRefused)
{
    struct Case
    {
        // A name is refused when it climbs out through "..", starts at the root or names a drive,
        // with either kind of slash. A plain subfolder is allowed.
        const char* name;
        bool refused;
    } cases[] = {{"brick.tga", false}, {"sub/brick.tga", false}, {"../../etc/passwd", true},
                 {"/etc/passwd", true}, {"C:\\brick.tga", true}, {"a/..\\b.tga", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each name, so a refusal reported for one cannot count for the next.
        kxErrorCapture capture({kxERR_FILE});
        shdStdmat mat;
        auto* map = new shdTexmapBitmap();
        map->m_fileName = c.name;
        mat.m_slots[0].m_map.reset(map);
        shdStdmatLoader loader(nullptr, kxString("T/"));
        std::shared_ptr<shdShader> out;
        loader.BuildFromStdmat(out, mat, nullptr);
        // Compared with the expected answer in both directions: a refused name must be reported,
        // and an allowed one must not be.
        EXPECT_EQ(capture.Has(kxERR_FILE, std::string("texture name <") + c.name + "> leaves the texture folder: refused"),
                  c.refused);
    }
    // A colour text names no file: it stays as it is, below any folder.
    const struct
    {
        const char* folder;
        const char* name;
        const char* path;
    } paths[] = {{"T/", "brick.tga", "T/brick.tga"},
                 {"T/", "@ 10 20 30 255", "@ 10 20 30 255"},
                 {"", "@ 1 2 3 4", "@ 1 2 3 4"},
                 {"T/", "../brick.tga", ""}};
    for (const auto& p : paths)
        EXPECT_STREQ(shdTexturePath(kxString(p.folder), kxString(p.name)).GetText(), p.path) << p.name;
    // Cube faces join the folder the same way; one outside it leaves no face paths at all.
    {
        shdTexmapCube faces;
        faces.m_faces = {"a", "b", "c", "d", "e", "f"};
        std::vector<kxString> out;
        faces.GetFacePaths(kxString("T/"), out);
        ASSERT_EQ(out.size(), 6u);
        EXPECT_STREQ(out[5].GetText(), "T/f");
        faces.m_faces[2] = "/etc/c";
        // The list still holds the six paths of the call before. One bad face has to empty it, so
        // a caller never gets part of a cube or old paths.
        faces.GetFacePaths(kxString("T/"), out);
        EXPECT_TRUE(out.empty());
    }

    // A cube whose faces leave the folder is no cube.
    kxErrorCapture capture({kxERR_FILE});
    shdStdmat mat;
    auto* cube = new shdTexmapCube();
    // Five faces are fine and only the last leaves the folder, so the check has to reach all six.
    cube->m_faces = {"a", "b", "c", "d", "e", "../f"};
    mat.m_slots[3].m_map.reset(cube);
    shdStdmatLoader loader(nullptr, kxString("T/"));
    std::shared_ptr<shdShader> out;
    loader.BuildFromStdmat(out, mat, nullptr);
    // A usable cube in slot 3 would add a reflection pass and make two. Here the reflection is
    // left out and the material still gets its base pass.
    EXPECT_EQ(out->GetPassCount(), 1u);
}
} // namespace
