// Shaders on the real device: buffers made from mesh data and drawn, stage texture matrices, the
// light-map arrangement's pixels, and the environment-bump program of the reflection pass.
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdDebugViewShader.h"
#include "KXLIB/Graph3D/Shader/shdFXBank.h"
#include "KXLIB/Graph3D/Shader/shdFXShader.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"
#include "KXLIB/Graph3D/Shader/shdPixelShader.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DReport.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Device3D/pl3DTexture.h"
#include "PLATFORM/Device3D/pl3DX.h"
#include "PLATFORM/Window/plWindow.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgSquareDeviceFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
// The pixel probes below depend on this side length: (16, 16) is the centre of the target, and (8,
// 16) and (24, 16) lie in its left and right halves. Change the size and those positions must
// change with it.
constexpr int32_t kSize = 32;

// Adds a display device, a ready-made quad and a clear to the square-device fixture. A drawing
// test fills the data with Quad, makes the buffers, calls Clear, draws between Begin and End, and
// then reads single pixels back.
class shdShaderDevice : public mgSquareDevice
{
protected:
    shdShaderDevice() : mgSquareDevice(kSize) {}
    void SetUp() override
    {
        mgSquareDevice::SetUp();
        // The base set-up may end without an engine, so the pointer is tested first and dev then
        // stays null.
        if (m_engine)
            dev = m_engine->GetDispDev();
    }
    // A full-screen quad at vertices 100 to 103 of the data (clip space: every transform identity).
    void Quad(mgTriMeshdata& data, kxVector<uint16_t>& indices, shdLoadDesc& desc)
    {
        // The first hundred vertices are unused padding. They make the piece start at a vertex
        // other than 0, so a buffer that copied the indices without subtracting firstVertex would
        // show up at once.
        data.positions.resize(104);
        data.normals.resize(104);
        data.texCoords[0].resize(104);
        // Bottom left, top left, top right, bottom right. The two triangles 100-101-102 and
        // 100-102-103 share the diagonal and both run clockwise on the screen.
        const float xy[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (int i = 0; i < 4; ++i)
        {
            // Depth 0.5 lies inside the clip range of 0 to 1 and in front of the cleared depth of
            // 1.0, so the quad passes the depth test.
            data.positions[100 + i] = mmPnt3<float>(xy[i][0], xy[i][1], 0.5f);
            data.normals[100 + i] = mmPnt3<float>(0, 0, -1);
            // All four corners carry the same texture coordinate, so a sampled texture gives one
            // flat colour across the quad and any covered pixel can be probed.
            data.texCoords[0][100 + i] = mmPnt2<float>{0.5f, 0.5f};
        }
        for (uint16_t i : {100, 101, 102, 100, 102, 103})
            indices.push_back(i);
        // The descriptor stores the addresses of data and indices, not copies. Both must outlive
        // each call that builds buffers from desc.
        desc.meshData = &data;
        desc.indices = &indices;
        desc.firstIndex = 0;
        // The two ranges end differently: endIndex is one past the last index (0 to 5 are used),
        // while lastVertex is itself part of the range (100 to 103 are four vertices).
        desc.endIndex = 6;
        desc.firstVertex = 100;
        desc.lastVertex = 103;
    }
    void Clear()
    {
        // ASSERT_EQ needs a function returning void and leaves just this helper when it fails; the
        // calling test goes on. Black is the background that later checks read as 0x000000 where
        // nothing was drawn.
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    }

    dispDev* dev = nullptr;
};

TEST_F(shdShaderDevice, BuffersAreRebasedAndADrawCountsItsTrianglesAndOneCall)
{
    mgTriMeshdata data;
    kxVector<uint16_t> indices;
    shdLoadDesc desc;
    Quad(data, indices, desc);
    shdShader shader;
    auto pass = std::make_shared<shdPass>();
    // Lighting and culling are off, so neither a light nor the winding of the quad can change the
    // result; the colour comes from the texture factor alone.
    pass->SetRenderState(pl3DRS_LIGHTING, 0);
    pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    pass->SetRenderState(pl3DRS_TEXTUREFACTOR, 0xFF3366CC);
    // The operation selects its first argument, the texture factor, so the second argument has no
    // effect on the pixel.
    pass->SetColorOp(0, pl3DTA_TFACTOR, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
    shader.AddPass(pass);
    // The declaration lists the position alone, so the normals and texture coordinates that Quad
    // also filled have no element in it.
    shader.GetDeclaration().AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    shader.CreateBuffer(desc);
    ASSERT_EQ(shader.GetIndexBuffers().size(), 1u);
    ASSERT_EQ(shader.GetVertexBuffers().size(), 1u);
    EXPECT_EQ(shader.GetVertexBuffers()[0]->GetUsage(), 8u);
    EXPECT_EQ(shader.GetIndexBuffers()[0]->GetFormat(), 101u);
    auto* stored = static_cast<uint16_t*>(shader.GetIndexBuffers()[0]->Lock());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored[0], 0); // mesh index 100
    // The sixth index is 103 in the mesh and 103 - 100 = 3 in the buffer. The buffer is unlocked
    // right after this, before the draw that uses it.
    EXPECT_EQ(stored[5], 3);
    shader.GetIndexBuffers()[0]->Unlock();

    Clear();
    // The engine's counters are running totals, so their values are taken before the draw and the
    // checks compare differences: six indices make 2 triangles, sent in one draw call.
    const uint32_t primitives = m_engine->GetPrimitiveCount(), draws = m_engine->GetDrawCount();
    ASSERT_EQ(shader.Begin(nullptr), 1);
    shader.RenderPass(0);
    shader.End();
    EXPECT_EQ(m_engine->GetPrimitiveCount(), primitives + 2);
    EXPECT_EQ(m_engine->GetDrawCount(), draws + 1);
    EXPECT_EQ(Pixel(16, 16), 0x3366CCu);

    // Beyond the enabled passes: reported, nothing drawn.
    kxErrorCapture capture({kxERR_ASSERT});
    // The shader has a single pass, so index 1 is the first one out of range. The draw counter
    // must still show just the one earlier draw.
    shader.RenderPass(1);
    EXPECT_TRUE(capture.Has(kxERR_ASSERT, "cannot activate pass, not enough active pass available"));
    EXPECT_EQ(m_engine->GetDrawCount(), draws + 1);

    // A dynamic shader uses a dynamic buffer and refills it at Begin.
    shdShader dynamic;
    dynamic.AddPass(pass);
    dynamic.GetDeclaration().AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    // The shader is marked dynamic before its buffer is made, because the usage is fixed when the
    // buffer is created. The expected 0x208 is the static buffer's 8 with the bit 0x200 added.
    dynamic.SetDynamic(true);
    dynamic.CreateBuffer(desc);
    ASSERT_EQ(dynamic.GetVertexBuffers().size(), 1u);
    EXPECT_EQ(dynamic.GetVertexBuffers()[0]->GetUsage(), 0x208u);
}

TEST_F(shdShaderDevice, StagesSetTheirTextureMatrixByMode)
{
    pl3DMatrix marker{};
    // Seven is a marker that neither an identity matrix (1) nor the sphere matrix (0.5) has in
    // this place. If it is still there after Apply, the stage did not touch the transform.
    marker.m[0][0] = 7;
    ASSERT_EQ(device->SetTransform(pl3DTS_TEXTURE0 + 1, &marker), pl3D_OK);
    shdStage stage;
    stage.Apply(1); // mode 8, identity: no transform call
    pl3DMatrix out{};
    ASSERT_EQ(device->GetTransform(pl3DTS_TEXTURE0 + 1, &out), pl3D_OK);
    EXPECT_EQ(out.m[0][0], 7.0f);
    // The same stage and slot are used again, so the only change is the mode, and the marker must
    // now be overwritten.
    stage.SetMode(shdStage::MODE_SPHERE);
    stage.Apply(1);
    ASSERT_EQ(device->GetTransform(pl3DTS_TEXTURE0 + 1, &out), pl3D_OK);
    // A normal (x, y, z) becomes (0.5x + 0.5, 0.5 - 0.5y, 0.5z + 0.5).
    const float n[3] = {0.2f, 0.6f, -1.0f};
    float r[3];
    // Row vector times matrix, with the offsets in row 3. For the normal (0.2, 0.6, -1): 0.5 x 0.2
    // + 0.5 = 0.6, 0.5 - 0.5 x 0.6 = 0.2 and 0.5 x -1 + 0.5 = 0.
    for (int c = 0; c < 3; ++c)
        r[c] = n[0] * out.m[0][c] + n[1] * out.m[1][c] + n[2] * out.m[2][c] + out.m[3][c];
    EXPECT_FLOAT_EQ(r[0], 0.6f);
    EXPECT_FLOAT_EQ(r[1], 0.2f);
    EXPECT_FLOAT_EQ(r[2], 0.0f);
}

TEST_F(shdShaderDevice, TheLightMapStagesMultiplyTheLightMapByTheDiffuseTexture)
{
    shdStdmat mat;
    auto* light = new shdTexmapBitmap();
    // The set is given both on the map and on its transform. A bitmap in slot 4 on set 2 is what
    // makes the loader choose the light-map arrangement.
    light->m_set = 2;
    light->m_transform.m_set = 2;
    // The slot takes ownership here, so light must not be deleted by the test and is valid only as
    // long as the material holds it.
    mat.m_slots[4].m_map.reset(light);
    shdStdmatLoader loader(dev, kxString(""));
    std::shared_ptr<shdShader> out;
    mgTriMeshdata data;
    kxVector<uint16_t> indices;
    shdLoadDesc desc;
    Quad(data, indices, desc);
    // With a descriptor the loader supplies the geometry as well as the passes; no CreateBuffer
    // call follows before the draw.
    loader.BuildFromStdmat(out, mat, &desc);
    ASSERT_NE(out, nullptr);
    std::shared_ptr<shdPass> pass = out->GetPass(0);
    // The quad runs clockwise on the screen and a clockwise cull would drop it, so the cull mode
    // the loader chose is replaced before drawing.
    pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    // A name of the form "@ red green blue alpha" gives a plain colour and needs no file. Stage 0
    // carries the light map and stage 1 the diffuse map, so the order of these two lines matters.
    pass->GetStage(0)->SetTexture(kxString("@ 128 255 64 255"), kxString(""), 0); // the light map
    pass->GetStage(1)->SetTexture(kxString("@ 204 102 255 255"), kxString(""), 0); // the diffuse map
    ASSERT_NE(pass->GetStage(0)->GetTexture(), nullptr);
    Clear();
    ASSERT_EQ(out->Begin(nullptr), 1);
    out->RenderPass(0);
    // Unlit (no lights, no ambient): light x 0.25 x 4 x diffuse.
    const uint32_t got = Pixel(16, 16);
    // Worked per channel in whole numbers: 128 x 204 / 255 = 102, 255 x 102 / 255 = 102 and 64 x
    // 255 / 255 = 64, which is 0x666640.
    const uint32_t expected = (128u * 204 / 255) << 16 | (255u * 102 / 255) << 8 | (64u * 255 / 255);
    // Blue, green and red are compared one by one and the top byte is left out. The margin of 3
    // covers rounding between the stages, where a quarter held in eight bits (0x40 / 255) times 4
    // is about 1.004, not 1.
    for (int shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR(int((got >> shift) & 0xFF), int((expected >> shift) & 0xFF), 3) << std::hex << got;
}

TEST_F(shdShaderDevice, WithPixelShadersTheBumpedReflectionUsesTheSharedEnvBumpProgram)
{
    // The version word stands for pixel shader 1.1. The loader looks at it while it builds, so it
    // has to be set before BuildFromStdmat and a later change does not alter passes already made.
    m_engine->SetPixelShaderVersion(0xFFFF0101);
    shdStdmat mat;
    mat.m_slots[3].m_map.reset(new shdTexmapBitmap());
    mat.m_slots[2].m_map.reset(new shdTexmapBitmap());
    // Slot 2 holds the bump map and slot 3 the reflection. This amount should come out unchanged
    // as a bump matrix element of stage 2, which the loop below looks for.
    mat.m_slots[2].m_amount = 0.75f;
    shdStdmatLoader loader(dev, kxString(""));
    std::shared_ptr<shdShader> out;
    loader.BuildFromStdmat(out, mat, nullptr);
    ASSERT_EQ(out->GetPassCount(), 2u);
    std::shared_ptr<shdPass> reflection = out->GetPass(1);
    ASSERT_NE(reflection->GetPixelShader(), nullptr);
    EXPECT_TRUE(reflection->GetPixelShader()->IsValid());
    EXPECT_EQ(reflection->GetStages().size(), 3u);
    float amount = 0;
    // State values are stored as 32-bit words, so a float travels as its bit pattern: 0.75 is
    // 0x3F400000. The bytes are copied back into a float, and amount stays 0 if the entry is
    // absent.
    for (const auto& e : reflection->GetStates().stage)
        if (e.stage == 2 && e.state == pl3DTSS_BUMPENVMAT10)
            std::memcpy(&amount, &e.value, 4);
    EXPECT_EQ(amount, 0.75f);

    // Another pass asking for the name with another source shares the first program.
    shdPass other;
    // Programs are found by name and the source text is not compared, so two different programs
    // must not use the same name: the later one would get the earlier one's code.
    other.SetPixelShader("EnvBump", "ps.1.1\nmov r0, v0\n");
    EXPECT_EQ(other.GetPixelShader(), reflection->GetPixelShader());
    // A program that does not assemble is reported and leaves the pass without one.
    kxErrorCapture capture({kxERR_ASSERT});
    shdPass broken;
    // The instruction "nope" does not exist, so assembling fails. The capture was made just
    // before, so its reports come from here on.
    broken.SetPixelShader("Broken", "ps.1.1\nnope r0\n");
    EXPECT_EQ(broken.GetPixelShader(), nullptr);
    EXPECT_FALSE(capture.Reports().empty());
    // The vertex side takes GLSL text only.
    broken.SetVertexShader("vs.1.1\nmov oPos, v0\n");
    EXPECT_EQ(broken.GetVertexShader(), nullptr);

    // Without pixel shaders the same material gets two stages and no program.
    m_engine->SetPixelShaderVersion(0xFFFF0100);
    // The same variable receives the new shader. The earlier reflection pass lives on through its
    // own shared pointer and keeps its program.
    loader.BuildFromStdmat(out, mat, nullptr);
    EXPECT_EQ(out->GetPass(1)->GetPixelShader(), nullptr);
    EXPECT_EQ(out->GetPass(1)->GetStages().size(), 2u);
}

// A pass's GLSL programs: the vertex program halves the quad and moves it by its c0, the pixel
// program paints its own c0 or stage 0's texture; each half also runs with the fixed function's.
TEST_F(shdShaderDevice, APassDrawsWithItsGlslProgramsAndTheFixedFunctionForTheMissingHalf)
{
    // Halving and then adding 0.5 moves x from -1..1 to 0..1, the right half of the target, and y
    // to -0.5..0.5, rows 8 to 24. Pixel (24, 16) is therefore covered and (8, 16) is not.
    const char* const moved = "#version 330 core\n"
                              "in vec3 POSITION;\n"
                              "void main() { gl_Position = vec4(POSITION.xy * 0.5 + c[0].xy, POSITION.z, 1.0); }\n";
    // With no pixel program, vDiffuse reaches the fixed function as the diffuse colour. It takes
    // the second vertex constant, so this case also checks that more than one register arrives.
    const char* const movedAndColoured = "#version 330 core\n"
                                         "in vec3 POSITION;\n"
                                         "out vec4 vDiffuse;\n"
                                         "void main() {\n"
                                         "    gl_Position = vec4(POSITION.xy * 0.5 + c[0].xy, POSITION.z, 1.0);\n"
                                         "    vDiffuse = c[1];\n"
                                         "}\n";
    const char* const constant = "#version 330 core\nout vec4 oColor;\nvoid main() { oColor = c[0]; }\n";
    const char* const sampled = "#version 330 core\nuniform sampler2D uStage0;\nout vec4 oColor;\n"
                                "void main() { oColor = texture(uStage0, vec2(0.5)); }\n";
    // Each row gives the colours expected at (8, 16) and (24, 16). Rows with a moved quad leave
    // the left pixel black; the row with fixed vertices covers the whole target, so both pixels
    // are green.
    const struct
    {
        const char* what;
        const char* vertex; // null: the fixed function's
        const char* pixelName;
        const char* pixel; // null: the fixed function's
        uint32_t left, right;
    } cases[] = {
        {"both programs", moved, "GlslConstant", constant, 0x000000u, 0x00FF00u},
        {"vertex program, fixed pixels", movedAndColoured, nullptr, nullptr, 0x000000u, 0xFF0000u},
        {"fixed vertices, pixel program", nullptr, "GlslConstant", constant, 0x00FF00u, 0x00FF00u},
        {"pixel program sampling stage 0", moved, "GlslSampled", sampled, 0x000000u, 0x0000FFu},
    };
    mgTriMeshdata data;
    kxVector<uint16_t> indices;
    shdLoadDesc desc;
    Quad(data, indices, desc);
    // Two registers of four floats: the first is the shift to the right, the second the colour
    // red. The vertex and pixel constants are separate sets, so both have a register 0 with
    // different contents.
    const float vertexConstants[8] = {0.5f, 0, 0, 0, /* c1: red */ 1, 0, 0, 1};
    const float pixelConstants[4] = {0, 1, 0, 1};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        shdShader shader;
        auto pass = std::make_shared<shdPass>();
        pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
        pass->SetRenderState(pl3DRS_LIGHTING, 0);
        if (c.vertex)
        {
            pass->SetVertexShader(c.vertex);
            ASSERT_NE(pass->GetVertexShader(), nullptr);
        }
        if (c.pixel)
        {
            pass->SetPixelShader(c.pixelName, c.pixel);
            ASSERT_NE(pass->GetPixelShader(), nullptr);
        }
        // Use the pass's first stage if it has one and add it otherwise, so the blue texture ends
        // up on stage 0, where uStage0 reads it.
        shdStage* stage = pass->GetStage(0) ? pass->GetStage(0) : pass->AddStage();
        stage->SetTexture(kxString("@ 0 0 255 255"), kxString(""), 0);
        // Selecting the diffuse colour keeps the stage's blue texture out of the fixed pixel half;
        // red multiplied by blue would give black and hide the result of the second case.
        pass->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG2); // the fixed side shows the diffuse
        pass->SetTextureStageState(0, pl3DTSS_COLORARG2, pl3DTA_DIFFUSE);
        shader.AddPass(pass);
        shader.GetDeclaration().AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
        shader.CreateBuffer(desc);
        Clear();
        // The last argument counts registers of four floats, not floats: 2 registers use all eight
        // values. The constants are set on the device directly, after the clear and before Begin.
        ASSERT_EQ(device->SetVertexShaderConstantF(0, vertexConstants, 2), pl3D_OK);
        ASSERT_EQ(device->SetPixelShaderConstantF(0, pixelConstants, 1), pl3D_OK);
        const uint32_t draws = m_engine->GetDrawCount();
        ASSERT_EQ(shader.Begin(nullptr), 1);
        shader.RenderPass(0);
        shader.End();
        EXPECT_EQ(m_engine->GetDrawCount(), draws + 1);
        EXPECT_EQ(Pixel(8, 16), c.left);
        EXPECT_EQ(Pixel(24, 16), c.right);
    }
    // A program that does not compile is reported once when first drawn and draws nothing.
    {
        shdShader shader;
        auto pass = std::make_shared<shdPass>();
        pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
        pass->SetVertexShader("#version 330 core\nvoid main() { gl_Position = nonsense; }\n");
        // The text is accepted here although it cannot compile, because compiling waits for the
        // first draw. A program object therefore says nothing yet about valid source.
        ASSERT_NE(pass->GetVertexShader(), nullptr);
        shader.AddPass(pass);
        shader.GetDeclaration().AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
        shader.CreateBuffer(desc);
        Clear();
        // Entry 0 is the count before any draw, entries 1 and 2 the counts after the first and
        // second. The count must rise once and then stay, so a broken program does not report
        // again with each draw.
        uint32_t reports[3] = {pl3DGetReportCount(), 0, 0};
        for (int i = 1; i < 3; ++i)
        {
            shader.Begin(nullptr);
            shader.RenderPass(0);
            shader.End();
            reports[i] = pl3DGetReportCount();
        }
        EXPECT_GT(reports[1], reports[0]);
        EXPECT_EQ(reports[2], reports[1]);
        // A working program would have painted this pixel; black means the failing pass was
        // skipped and not drawn with the fixed function instead.
        EXPECT_EQ(Pixel(24, 16), 0x000000u);
    }

    // The next pass without programs draws with the fixed function again.
    shdShader plain;
    auto pass = std::make_shared<shdPass>();
    pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    pass->SetRenderState(pl3DRS_LIGHTING, 0);
    // White at both probes needs the full-size quad and the factor colour. A vertex program still
    // bound from before would leave the left pixel black, and a leftover pixel program would give
    // another colour.
    pass->SetRenderState(pl3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
    pass->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
    pass->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_TFACTOR);
    plain.AddPass(pass);
    plain.GetDeclaration().AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    plain.CreateBuffer(desc);
    Clear();
    plain.Begin(nullptr);
    plain.RenderPass(0);
    plain.End();
    EXPECT_EQ(Pixel(8, 16), 0xFFFFFFu);
    EXPECT_EQ(Pixel(24, 16), 0xFFFFFFu);
}

TEST_F(shdShaderDevice, TheBankFallsBackToTheDeviceDefaultShader)
{
    shdBank& bank = m_engine->GetEngineBank()->GetShaderBank();
    EXPECT_EQ(bank.GetFallback(), m_engine->GetDefaultShader());
    std::shared_ptr<shdShader> out;
    // No shader can be made from this name, so the bank hands out its fallback. Comparing pointers
    // shows that it is the same object as the engine's default shader and not a copy.
    bank.Load(out, kxString("nothing.fx"), 0, 0, false, nullptr);
    EXPECT_EQ(out, m_engine->GetDefaultShader());
}

// Looks a state up in the list the pass keeps. A pass lists differences from the defaults, so a
// state may be absent; the odd return value marks that case and should not be mistaken for a real
// setting.
uint32_t RenderStateOf(const shdPass& pass, uint32_t state)
{
    for (const auto& e : pass.GetStates().render)
        if (e.state == state)
            return e.value;
    return 0xDEADBEEF;
}

TEST_F(shdShaderDevice, TheDrawCountViewColoursByCountAndAddsAWireframe)
{
    struct Case
    {
        uint32_t count, colour;
    } cases[] = {{1, shdDebugViewShader::GREEN}, {3, shdDebugViewShader::ORANGE}, {5, shdDebugViewShader::PINK},
                 {0, shdDebugViewShader::MAGENTA}, {7, shdDebugViewShader::MAGENTA}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        shdDebugViewShader debug;
        EXPECT_EQ(debug.Begin(nullptr), 1);
        // Value 6 alone does not activate the view; the draw-count parameter does. Begin then
        // answers 2 in place of 1: the coloured pass and the wireframe pass.
        debug.SetParameter(shdValuePlugin(6, 1));
        EXPECT_FALSE(debug.IsActive());
        debug.SetParameter(shdPerfViewDisplayDrawPrimCount(true, c.count));
        EXPECT_TRUE(debug.IsActive());
        ASSERT_EQ(debug.Begin(nullptr), 2);
        debug.RenderPass(0);
        ASSERT_NE(debug.GetAppliedPass(), nullptr);
        uint32_t factor = 0;
        device->GetRenderState(pl3DRS_TEXTUREFACTOR, &factor);
        EXPECT_EQ(factor, c.colour);
        debug.RenderPass(1);
        // The second pass uses white, which equals the default and so need not be in its list of
        // differences. The device must still be set back from the colour of pass 0, or the
        // wireframe would take that colour.
        device->GetRenderState(pl3DRS_TEXTUREFACTOR, &factor); // white is the default: put back
        EXPECT_EQ(factor, shdDebugViewShader::WHITE);
        EXPECT_EQ(RenderStateOf(*debug.GetAppliedPass(), pl3DRS_FILLMODE), uint32_t(pl3DFILL_WIREFRAME));
        uint32_t fill = 0;
        device->GetRenderState(pl3DRS_FILLMODE, &fill);
        EXPECT_EQ(fill, uint32_t(pl3DFILL_WIREFRAME));
    }
    shdDebugViewShader threshold;
    threshold.SetParameter(shdValuePlugin(7, 2));
    EXPECT_EQ(threshold.GetThreshold(), 2u);
}

TEST_F(shdShaderDevice, DensityAndMipViewsShareTheirColouredTextures)
{
    shdDebugViewShader a(256, 256), b(256, 256);
    for (shdDebugViewShader* d : {&a, &b})
    {
        // Value 6 switches the debug view on and value 10 picks the density view. The coloured
        // texture is looked for after the first pass has been rendered.
        d->SetParameter(shdValuePlugin(6, 1));
        d->SetParameter(shdValuePlugin(10, 1));
        d->Begin(nullptr);
        d->RenderPass(0);
    }
    ASSERT_NE(a.GetDensityTexture(), nullptr);
    EXPECT_EQ(a.GetDensityTexture(), b.GetDensityTexture());
    // The name carries the size that was asked for, 256 by 256, while the texture itself is made
    // twice as large, 512 by 512. Look it up by the asked size, not by the real one.
    EXPECT_EQ(m_engine->GetTextureCtrl()->Find(kxString("DeltaTex256x256")), a.GetDensityTexture());
    uint32_t w = 0, h = 0;
    a.GetDensityTexture()->GetSize(w, h);
    EXPECT_EQ(w, 512u);
    EXPECT_EQ(h, 512u);
    // Reads the first pixel of one mip level from a 4 by 4 corner. GetSurfaceLevel hands out a
    // reference that must be released; a failed read leaves the list empty and answers 0.
    auto level = [](mgTextureDx& texture, uint32_t n) {
        pl3DSurface* surface = nullptr;
        static_cast<pl3DTexture*>(texture.GetD3DTexture())->GetSurfaceLevel(n, &surface);
        std::vector<uint32_t> pixels;
        const pl3DRect rect{0, 0, 4, 4};
        EXPECT_TRUE(pl3DXReadSurface(surface, &rect, pixels));
        surface->Release();
        return pixels.empty() ? 0u : pixels[0];
    };
    // Each level has one flat colour, so the colour on the screen tells which level was sampled.
    // Level 0 is the doubled size in blue; level 1 is the size asked for, in green.
    EXPECT_EQ(level(*a.GetDensityTexture(), 0), shdDebugViewShader::BLUE);
    EXPECT_EQ(level(*a.GetDensityTexture(), 1), shdDebugViewShader::GREEN);

    shdDebugViewShader mip;
    mip.SetParameter(shdValuePlugin(6, 1));
    mip.SetParameter(shdValuePlugin(9, 1));
    mip.RenderPass(0);
    ASSERT_NE(mip.GetMipTexture(), nullptr);
    EXPECT_EQ(level(*mip.GetMipTexture(), 0), shdDebugViewShader::MAGENTA);
    EXPECT_EQ(level(*mip.GetMipTexture(), 5), shdDebugViewShader::BLUE);
}

TEST_F(shdShaderDevice, ADensityTextureAbove512IsNotDoubledAndStartsGreen)
{
    // Each side goes up to a power of two: 600 becomes 1024 and 200 becomes 256. Nothing is
    // doubled after that, so level 0 is already the size asked for and takes green.
    const struct
    {
        uint32_t width, height;
        const char* name;
        uint32_t madeWidth, madeHeight;
    } cases[] = {
        {1024, 1024, "DeltaTex1024x1024", 1024, 1024},
        {600, 200, "DeltaTex1024x256", 1024, 256}, // one side above 512 is enough
    };
    auto level = [](mgTextureDx& texture, uint32_t n) {
        pl3DSurface* surface = nullptr;
        static_cast<pl3DTexture*>(texture.GetD3DTexture())->GetSurfaceLevel(n, &surface);
        std::vector<uint32_t> pixels;
        const pl3DRect rect{0, 0, 4, 4};
        EXPECT_TRUE(pl3DXReadSurface(surface, &rect, pixels));
        surface->Release();
        return pixels.empty() ? 0u : pixels[0];
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        shdDebugViewShader debug(c.width, c.height);
        debug.SetParameter(shdValuePlugin(6, 1));
        debug.SetParameter(shdValuePlugin(10, 1));
        debug.Begin(nullptr);
        debug.RenderPass(0);
        // A borrowed pointer: debug, which lives to the end of the loop body, keeps the texture
        // alive while it is examined.
        mgTextureDx* made = debug.GetDensityTexture().get();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(m_engine->GetTextureCtrl()->Find(kxString(c.name)).get(), made);
        uint32_t w = 0, h = 0;
        made->GetSize(w, h);
        EXPECT_EQ(w, c.madeWidth);
        EXPECT_EQ(h, c.madeHeight);
        const uint32_t colours[] = {shdDebugViewShader::GREEN, shdDebugViewShader::YELLOW, shdDebugViewShader::ORANGE,
                                    shdDebugViewShader::RED};
        // DXT1 keeps 5-6-5 bits: orange's green 0x80 comes back as 0x82.
        auto near = [](uint32_t a, uint32_t b) {
            // Compares the four bytes separately, so a difference in one channel cannot be hidden
            // by a carry into the next. For orange's green 0x82 - 0x80 = 2, well within the margin
            // of 8.
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8)
                    return false;
            return true;
        };
        for (uint32_t n = 0; n < 4; ++n)
            EXPECT_PRED2(near, level(*made, n), colours[n]) << "level " << n;
    }
}

// One technique with three passes that share both programs. The tint (1, 0.5, 0.25) becomes
// 0xFF8040 on the target. Pass A alone sets the cull mode, so B and C draw with whatever is
// already set. The lower-case "world" matters to the lookup by exact name.
const char* const kLightEffect = R"(float4x4 WorldViewProj;
float4x4 world;
float4 EyePos;
float4 Tint = {1, 0.5, 0.25, 1};
vertexshader VS = glsl { in vec3 POSITION; void main() { gl_Position = WorldViewProj * vec4(POSITION, 1.0); } };
pixelshader PS = glsl { out vec4 oColor; void main() { oColor = Tint; } };
technique Main { pass A { VertexShader = VS; PixelShader = PS; CullMode = None; }
                 pass B { VertexShader = VS; PixelShader = PS; }
                 pass C { VertexShader = VS; PixelShader = PS; } }
)";

// Creates the folders first, since an output stream does not. Binary mode keeps the line ends as
// written, and the unnamed stream closes at the end of its statement, so the file is complete when
// the caller loads it.
void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST_F(shdShaderDevice, EffectsAreSharedByFileNameAndMacros)
{
    WriteFile("fxtest/a/light.fx", kLightEffect);
    WriteFile("fxtest/b/light.fx", kLightEffect);
    shdFXBank& bank = m_engine->GetEngineBank()->GetFXBank();
    auto a = bank.Get(kxString("fxtest/a/light.fx"), nullptr, nullptr, nullptr, false);
    ASSERT_NE(a, nullptr);
    // The bank's key leaves out the folder, so the second path gets the effect already loaded from
    // the first. Effects with different contents therefore need different file names.
    EXPECT_EQ(bank.Get(kxString("fxtest/b/light.fx"), nullptr, nullptr, nullptr, false), a);
    // The list ends with a pair of null pointers. Each macro adds its name and value to the key:
    // LIGHT.FX, LIGHTS and 2 make "LIGHT.FXLIGHTS2", a separate entry from the plain effect.
    const pl3DEffectMacro macros[] = {{"LIGHTS", "2"}, {nullptr, nullptr}};
    auto withMacros = bank.Get(kxString("fxtest/a/light.fx"), macros, nullptr, nullptr, false);
    EXPECT_NE(withMacros, a);
    EXPECT_NE(bank.Find(kxString("LIGHT.FXLIGHTS2")), bank.end());
    EXPECT_EQ(a->GetStateManager(), dev->GetEffectStateManager());
}

TEST_F(shdShaderDevice, AnEffectShaderBindsByExactNameAndAnswersItsTechniquesPassCount)
{
    WriteFile("fxtest/c/light.fx", kLightEffect); // a folder of its own: tests run side by side
    shdFXShader shader;
    // One pass of the shader's own stands against three in the effect. Once the effect is loaded,
    // Begin answers the technique's three.
    shader.AddPass(std::make_shared<shdPass>());
    ASSERT_TRUE(shader.Load(kxString("fxtest/c/light.fx"), nullptr));
    EXPECT_TRUE(shader.IsValid());
    EXPECT_NE(shader.GetWorldViewProjHandle(), nullptr);
    EXPECT_EQ(shader.GetWorldHandle(), nullptr); // "world" is another name
    EXPECT_NE(shader.GetEyePosHandle(), nullptr);
    EXPECT_EQ(shader.GetDeclaration().GetOffset(pl3DDECLUSAGE_POSITION, 0), 0u);
    // The vertex program's one input is a position of three floats, which gives offset 0 and 3 x 4
    // = 12 bytes for each vertex.
    EXPECT_EQ(shader.GetDeclaration().GetStride(0), 12u);
    EXPECT_EQ(shader.Begin(nullptr), 3);

    // Drawn: a quad of the tint, then the passes without a shdPass apply nothing and draw the same.
    mgTriMeshdata data;
    kxVector<uint16_t> indices;
    shdLoadDesc desc;
    Quad(data, indices, desc);
    // The buffers are made after Load, when the declaration already describes the effect's input.
    shader.CreateBuffer(desc);
    Clear();
    const uint32_t draws = m_engine->GetDrawCount();
    const int32_t passes = shader.Begin(nullptr);
    for (int32_t i = 0; i < passes; ++i)
        shader.RenderPass(i);
    shader.End();
    EXPECT_EQ(m_engine->GetDrawCount(), draws + 3);
    EXPECT_EQ(Pixel(16, 16), 0xFF8040u);

    // A render-state plug-in for pass 0 reaches effect pass 0 through the shader's own pass 0.
    shdModifyRenderStatePlugin states;
    // Each entry is pass index, state, value. SetParameter changes the shader's pass; the device
    // sees the value at the next RenderPass, and it is read after End, so it has to outlast the
    // drawing.
    states.m_states = {{0, pl3DRS_TEXTUREFACTOR, 0xFF0000FF}};
    shader.SetParameter(states);
    shader.Begin(nullptr);
    shader.RenderPass(0);
    shader.End();
    uint32_t factor = 0;
    device->GetRenderState(pl3DRS_TEXTUREFACTOR, &factor);
    EXPECT_EQ(factor, 0xFF0000FFu);

    // Debug views: the threshold skips pieces of up to 2 triangles; the draw-count view answers 2.
    shader.SetParameter(shdValuePlugin(6, 1));
    // The quad has exactly 2 triangles, the largest piece that a threshold of 2 still skips, so
    // the draw counter must not move.
    shader.SetParameter(shdValuePlugin(7, 2));
    const uint32_t before = m_engine->GetDrawCount();
    shader.Begin(nullptr);
    shader.RenderPass(0);
    shader.End();
    EXPECT_EQ(m_engine->GetDrawCount(), before);
    // The threshold is still 2, yet the draw-count view draws the quad in both of its passes,
    // which is why the counter rises by 2.
    shader.SetParameter(shdPerfViewDisplayDrawPrimCount(true, 3));
    EXPECT_EQ(shader.Begin(nullptr), 2);
    shader.RenderPass(0);
    shader.RenderPass(1);
    shader.End();
    EXPECT_EQ(m_engine->GetDrawCount(), before + 2);
}

TEST_F(shdShaderDevice, TheProjectionIsRebuiltFromItsOwnNearAndFar)
{
    const float n = 10, f = 5000;
    mmMatrix44 p;
    p.SetIdentity();
    // Two elements hold near and far. With 10 and 5000 they are 5000 / -4990 = -1.002 and 50000 /
    // -4990 = -10.02, from which both distances can be worked out again: near is the second
    // divided by the first.
    p.m[2][2] = f / (n - f);
    p.m[3][2] = n * f / (n - f);
    p.m[2][3] = -1;
    p.m[3][3] = 0;
    mmMatrix44 same = p;
    shdFXShader::RebuildProjection(same, 0, 0);
    EXPECT_NEAR(same.m[2][2], p.m[2][2], 1e-5);
    EXPECT_NEAR(same.m[3][2], p.m[3][2], 1e-2);
    mmMatrix44 moved = p;
    // The second argument is added to the near distance, 10 + 5 = 15, and the far one keeps its
    // 5000. The elements become 5000 / -4985 = -1.003 and 75000 / -4985 = -15.05.
    shdFXShader::RebuildProjection(moved, 5, 0);
    EXPECT_NEAR(moved.m[2][2], f / (n + 5 - f), 1e-5);
    EXPECT_NEAR(moved.m[3][2], (n + 5) * f / (n + 5 - f), 1e-2);
}

TEST_F(shdShaderDevice, AnEffectThatDoesNotCompileLeavesAnInvalidShaderDrawingItsOwnPasses)
{
    // The unknown state stands on the second line of the text, which is the number the message
    // must show in "effect(2)".
    WriteFile("fxtest/bad/broken.fx", "float A;\ntechnique T { pass { Nonsense = 1; } }\n");
    kxErrorCapture capture({static_cast<int32_t>(0x80004005u)});
    shdFXShader shader;
    auto pass = std::make_shared<shdPass>();
    shader.AddPass(pass);
    EXPECT_FALSE(shader.Load(kxString("fxtest/bad/broken.fx"), nullptr));
    EXPECT_FALSE(shader.IsValid());
    ASSERT_FALSE(capture.Reports().empty());
    // Searching backwards from position 0 can match nowhere but at the start, so this tests that
    // the report begins with the text.
    EXPECT_EQ(capture.Reports()[0].text.rfind("D3DXCreateEffect has failed.\n\n", 0), 0u);
    EXPECT_NE(capture.Reports()[0].text.find("effect(2): unknown state 'Nonsense'"), std::string::npos);
    // Without a valid effect the shader counts its own passes again, so Begin answers 1 and
    // drawing needs no special case in the caller.
    EXPECT_EQ(shader.Begin(nullptr), 1); // its own pass
    shader.RenderPass(0);
    shader.End();

    // A GLSL body that does not compile is told when the effect loads, with the file, the pass and
    // the compiler's line.
    WriteFile("fxtest/bad/glsl.fx", "vertexshader V = glsl { in vec3 POSITION; void main() { gl_Position = vec4(POSITION, 1.0); } };\n"
                                    "pixelshader P = glsl {\n"
                                    "    out vec4 oColor;\n"
                                    "    void main() { oColor = undeclaredColour; }\n"
                                    "};\n"
                                    "technique T { pass Main { VertexShader = V; PixelShader = P; } }\n");
    // Emptied so that the first report below belongs to the second effect and not to the one
    // before.
    capture.Clear();
    shdFXShader glsl;
    EXPECT_FALSE(glsl.Load(kxString("fxtest/bad/glsl.fx"), nullptr));
    EXPECT_FALSE(glsl.IsValid());
    ASSERT_FALSE(capture.Reports().empty());
    const std::string& text = capture.Reports()[0].text;
    EXPECT_EQ(text.rfind("D3DXCreateEffect has failed.\n\nFXTEST/BAD/GLSL.FX:\n"
                         "effect(2): technique T, pass Main: the pixel body does not compile:\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("0:4("), std::string::npos) << text;
}
} // namespace
