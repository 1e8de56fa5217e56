// A post effect over one effect-file shader, drawn on the real device: nothing loaded draws nothing,
// a load replaces the shader, Render runs every pass (each one hookable), parameters reach the body.
#include "KXLIB/Graph3D/Fx/fxHLSL.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Window/plWindow.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgSquareDeviceFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
constexpr int32_t kSize = 32;

// Two passes: the first paints the tint, the second adds blue over the left half only.
const char* const kTintEffect = R"(float4 Tint = {1, 0, 0, 1};
vertexshader VS = glsl { in vec3 POSITION; void main() { gl_Position = vec4(POSITION, 1.0); } };
vertexshader Left = glsl { in vec3 POSITION; void main() { gl_Position = vec4(POSITION.x * 0.5 - 0.5, POSITION.y, POSITION.z, 1.0); } };
pixelshader PS = glsl { out vec4 oColor; void main() { oColor = Tint; } };
pixelshader Blue = glsl { out vec4 oColor; void main() { oColor = vec4(0.0, 0.0, 1.0, 1.0); } };
technique Main { pass A { VertexShader = VS; PixelShader = PS; CullMode = None; ZEnable = False; }
                 pass B { VertexShader = Left; PixelShader = Blue; CullMode = None; ZEnable = False;
                          AlphaBlendEnable = True; SrcBlend = One; DestBlend = One; } }
)";

void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Counts the passes it is asked to draw before drawing them.
class CountingEffect : public fxHLSL
{
public:
    void RenderPass(int32_t pass) override
    {
        passes.push_back(pass);
        fxHLSL::RenderPass(pass);
    }
    std::vector<int32_t> passes;
};

class fxHLSLDevice : public mgSquareDevice
{
protected:
    fxHLSLDevice() : mgSquareDevice(kSize) {}
    // A full-screen quad in clip space for the effect's shader.
    void GiveQuad(shdShader& shader)
    {
        m_data.positions.resize(4);
        m_data.normals.resize(4);
        m_data.texCoords[0].resize(4);
        const float xy[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (int i = 0; i < 4; ++i)
        {
            m_data.positions[i] = mmPnt3<float>(xy[i][0], xy[i][1], 0.5f);
            m_data.normals[i] = mmPnt3<float>(0, 0, -1);
        }
        m_indices.clear();
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            m_indices.push_back(i);
        shdLoadDesc desc;
        desc.meshData = &m_data;
        desc.indices = &m_indices;
        desc.firstIndex = 0;
        desc.endIndex = 6;
        desc.firstVertex = 0;
        desc.lastVertex = 3;
        shader.CreateBuffer(desc);
    }
    void Clear()
    {
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    }

    mgTriMeshdata m_data;
    kxVector<uint16_t> m_indices;
};

TEST_F(fxHLSLDevice, NothingLoadedDrawsNothing)
{
    CountingEffect effect;
    EXPECT_EQ(effect.GetShader(), nullptr);
    EXPECT_EQ(effect.Begin(nullptr), 0);
    const uint32_t draws = m_engine->GetDrawCount();
    effect.Render(nullptr);
    effect.RenderPass(0);
    effect.End();
    const float v[4] = {1, 1, 1, 1};
    effect.SetVector(nullptr, v);
    EXPECT_EQ(effect.passes.size(), 1u); // only the direct call
    EXPECT_EQ(m_engine->GetDrawCount(), draws);
}

TEST_F(fxHLSLDevice, RenderDrawsEveryPassOfTheLoadedEffect)
{
    WriteFile("fxhlsl/tint.fx", kTintEffect);
    CountingEffect effect;
    ASSERT_TRUE(effect.Load(kxString("fxhlsl/tint.fx"), nullptr));
    const auto first = effect.GetShader();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsValid());
    GiveQuad(*first);

    Clear();
    const uint32_t draws = m_engine->GetDrawCount();
    effect.Render(nullptr);
    EXPECT_EQ(effect.passes, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(m_engine->GetDrawCount(), draws + 2);
    EXPECT_EQ(Pixel(4, 16), 0xFF00FFu);  // red, then blue added on the left
    EXPECT_EQ(Pixel(28, 16), 0xFF0000u); // red only

    // A parameter set through the effect reaches the body.
    const float green[4] = {0, 1, 0, 1};
    effect.SetVector(first->GetEffect()->GetParameterByName(nullptr, "Tint"), green);
    Clear();
    effect.Render(nullptr);
    EXPECT_EQ(Pixel(28, 16), 0x00FF00u);

    // Loading again makes a new shader; an effect that does not compile leaves an invalid one,
    // drawing nothing.
    ASSERT_TRUE(effect.Load(kxString("fxhlsl/tint.fx"), nullptr));
    EXPECT_NE(effect.GetShader(), first);
    WriteFile("fxhlsl/broken.fx", "technique T { pass { Nonsense = 1; } }\n");
    kxErrorCapture capture({static_cast<int32_t>(0x80004005u)});
    EXPECT_FALSE(effect.Load(kxString("fxhlsl/broken.fx"), nullptr));
    EXPECT_FALSE(capture.Reports().empty());
    ASSERT_NE(effect.GetShader(), nullptr);
    EXPECT_FALSE(effect.GetShader()->IsValid());
    const uint32_t before = m_engine->GetDrawCount();
    effect.Render(nullptr);
    EXPECT_EQ(m_engine->GetDrawCount(), before);
}
} // namespace
