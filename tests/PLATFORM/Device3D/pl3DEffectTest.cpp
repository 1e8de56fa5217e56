// Effect files in our format: parameters, names and paths, techniques and passes, includes and
// macros, errors with file and line, and an effect drawing with two stage textures.
#include "pl3DTestDevice.h"

#include "PLATFORM/Device3D/pl3DEffect.h"
#include "PLATFORM/Device3D/pl3DInclude.h"

#include <functional>
#include <map>
#include <string>

namespace
{
class MapInclude : public pl3DInclude
{
public:
    std::map<std::string, std::string> files;
    pl3DResult Open(uint32_t, const char* name, const void*, const void** data, uint32_t* bytes) override
    {
        auto found = files.find(name);
        if (found == files.end())
            return pl3DERR_INVALIDCALL;
        *data = found->second.data();
        *bytes = uint32_t(found->second.size());
        return pl3D_OK;
    }
    pl3DResult Close(const void*) override { return pl3D_OK; }
};

const char* const kEffect = R"(// two textures through two stages
struct Light { float4 PosObjSpace; float4 Color; };
float4x4 WorldViewProj;
Light LightArray[3];
int Variant = 1;
float Scale = 0.5;
texture First;
texture Second;
vertexshader VS[2] = {
    glsl { in vec3 POSITION; void main() { gl_Position = vec4(0.0); } },
    glsl {
        in vec3 POSITION;
        in vec2 TEXCOORD0;
        out vec2 uv;
        void main() { uv = TEXCOORD0; gl_Position = WorldViewProj * vec4(POSITION, 1.0); }
    }
};
pixelshader PS = glsl {
    in vec2 uv;
    uniform sampler2D uStage0;
    uniform sampler2D uStage1;
    out vec4 oColor;
    void main() { oColor = texture(uStage0, uv) * texture(uStage1, uv) * (Scale * 2.0) + LightArray[2].Color * 0.0; }
};
technique Plain { pass P0 { VertexShader = VS[Variant]; PixelShader = PS; Texture[0] = First; Texture[1] = Second;
                            ZEnable = false; CullMode = None; MinFilter[0] = Point; } }
technique Three { pass A { } pass B { } pass C { } }
)";

TEST(pl3DEffectParse, ParametersResolveByPathAndTechniquesByIndexAndName)
{
    std::string errors;
    std::unique_ptr<pl3DEffect> fx;
    ASSERT_TRUE(pl3DEffect::Parse(kEffect, uint32_t(std::strlen(kEffect)), nullptr, nullptr, errors, fx)) << errors;
    EXPECT_EQ(fx->GetParameterCount(), 6u);
    pl3DParameterDesc desc;
    ASSERT_EQ(fx->GetParameterDesc(fx->GetParameter(nullptr, 0), &desc), pl3D_OK);
    EXPECT_EQ(desc.name, "WorldViewProj");
    pl3DHandle colour = fx->GetParameterByName(nullptr, "LightArray[2].Color");
    ASSERT_NE(colour, nullptr);
    const float red[4] = {1, 0, 0, 1};
    EXPECT_EQ(fx->SetVector(colour, red), pl3D_OK);
    float back[4] = {};
    fx->GetFloatArray(colour, back, 4);
    EXPECT_EQ(back[0], 1.0f);
    EXPECT_EQ(fx->GetParameterByName(nullptr, "LightArray[3].Color"), nullptr);
    EXPECT_EQ(fx->GetParameterByName(nullptr, "worldviewproj"), nullptr); // names keep their case
    EXPECT_EQ(fx->SetFloat(fx->GetParameterByName(nullptr, "LightArray"), 1.0f), pl3DERR_INVALIDCALL);
    int32_t variant = 0;
    fx->GetInt(fx->GetParameterByName(nullptr, "Variant"), &variant);
    EXPECT_EQ(variant, 1);

    EXPECT_EQ(fx->GetTechniqueCount(), 2u);
    EXPECT_EQ(fx->GetTechniqueByName("Three"), fx->GetTechnique(1));
    EXPECT_EQ(fx->GetPassCount(fx->GetTechnique(1)), 3u);
    std::vector<std::pair<uint8_t, uint8_t>> inputs;
    ASSERT_EQ(fx->GetPassInputSemantics(fx->GetTechnique(0), 0, inputs), pl3D_OK);
    ASSERT_EQ(inputs.size(), 2u); // VS[Variant] = VS[1]: position and coordinates
    EXPECT_EQ(inputs[1].first, uint8_t(pl3DDECLUSAGE_TEXCOORD));
    fx->SetInt(fx->GetParameterByName(nullptr, "Variant"), 0);
    fx->GetPassInputSemantics(fx->GetTechnique(0), 0, inputs);
    EXPECT_EQ(inputs.size(), 1u);
}

// Handles are checked, not trusted: anything but one of the effect's own parameters is refused.
TEST(pl3DEffectParse, HandlesNotOfTheEffectAreRefused)
{
    std::string errors;
    std::unique_ptr<pl3DEffect> fx, other;
    ASSERT_TRUE(pl3DEffect::Parse(kEffect, uint32_t(std::strlen(kEffect)), nullptr, nullptr, errors, fx)) << errors;
    ASSERT_TRUE(pl3DEffect::Parse(kEffect, uint32_t(std::strlen(kEffect)), nullptr, nullptr, errors, other)) << errors;
    const auto* scale = static_cast<const char*>(fx->GetParameterByName(nullptr, "Scale"));
    ASSERT_NE(scale, nullptr);
    const float value[4] = {3, 0, 0, 0};
    ASSERT_EQ(fx->SetVector(scale, value), pl3D_OK);
    const float local = 0;
    const struct
    {
        const char* what;
        pl3DHandle handle;
    } cases[] = {
        {"none", nullptr},
        {"the same parameter of another effect", other->GetParameterByName(nullptr, "Scale")},
        {"inside a parameter", scale + 4},
        {"just before a parameter", scale - 1},
        {"a technique", fx->GetTechnique(0)},
        {"the effect itself", fx.get()},
        {"a value elsewhere", &local},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fx->SetVector(c.handle, value), pl3DERR_INVALIDCALL);
        EXPECT_EQ(fx->SetInt(c.handle, 1), pl3DERR_INVALIDCALL);
        pl3DParameterDesc desc;
        EXPECT_EQ(fx->GetParameterDesc(c.handle, &desc), pl3DERR_INVALIDCALL);
        if (c.handle) // none as a parent means the top level
        {
            EXPECT_EQ(fx->GetParameter(c.handle, 0), nullptr);
        }
        EXPECT_EQ(fx->GetParameterByName(c.handle, "Color"), nullptr);
    }
    // Every parameter, element and member is its own: the last light's last member too.
    pl3DHandle last = fx->GetParameterByName(nullptr, "LightArray[2].Color");
    EXPECT_EQ(fx->SetVector(last, value), pl3D_OK);
    EXPECT_EQ(fx->GetParameterByName(fx->GetParameterByName(nullptr, "LightArray"), "[2].Color"), last);
    float back[4] = {};
    ASSERT_EQ(fx->GetFloatArray(scale, back, 1), pl3D_OK);
    EXPECT_EQ(back[0], 3.0f); // none of the refused calls wrote into it
}

TEST(pl3DEffectParse, ErrorsNameTheFileAndLine)
{
    MapInclude include;
    include.files["common.fxh"] = "float A;\nfloat B\nfloat C;\n";
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"float A;\nfoo B;\n", "effect(2): unknown type 'foo'"},
        {"#include \"common.fxh\"\ntechnique T { }\n", "common.fxh(3): ';' expected"},
        {"#include \"missing.fxh\"\n", "effect(1): cannot open include file \"missing.fxh\""},
        {"float A;\n", "no technique"},
        {"technique T { pass { Bogus = 1; } }", "unknown state 'Bogus'"},
        {"technique T { pass { ZEnable = Maybe; } }", "unknown value 'Maybe'"},
        {"pixelshader P = glsl { void main() {}\n", "closing brace"},
        {"float A[100000];", "out of range"},
        {"technique T { pass { VertexShader = Nothing; } }", "unknown vertex shader 'Nothing'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::string errors;
        std::unique_ptr<pl3DEffect> fx;
        EXPECT_FALSE(pl3DEffect::Parse(c.text, uint32_t(std::strlen(c.text)), nullptr, &include, errors, fx));
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }
}

TEST(pl3DEffectParse, MacrosReplaceNamesInTheText)
{
    const char* text = "float Lights[LIGHTS];\ntechnique T { pass { } }\n";
    const pl3DEffectMacro macros[] = {{"LIGHTS", "2"}, {nullptr, nullptr}};
    std::string errors;
    std::unique_ptr<pl3DEffect> fx;
    ASSERT_TRUE(pl3DEffect::Parse(text, uint32_t(std::strlen(text)), macros, nullptr, errors, fx)) << errors;
    EXPECT_NE(fx->GetParameterByName(nullptr, "Lights[1]"), nullptr);
    EXPECT_EQ(fx->GetParameterByName(nullptr, "Lights[2]"), nullptr);
}

class pl3DEffectDraw : public pl3DDeviceTest
{
protected:
    // The test effect made on the device; null (and a failure) when it does not load.
    pl3DEffect* MakeEffect()
    {
        std::string errors;
        pl3DEffect* fx = nullptr;
        EXPECT_EQ(pl3DXCreateEffect(device, kEffect, uint32_t(std::strlen(kEffect)), nullptr, nullptr, 0, nullptr, &fx,
                                    &errors),
                  pl3D_OK)
            << errors;
        return fx;
    }

    // A 1 x 1 texture of one colour.
    pl3DTexture* OnePixel(uint32_t argb)
    {
        pl3DTexture* t = nullptr;
        EXPECT_EQ(device->CreateTexture(1, 1, 1, 0, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &t), pl3D_OK);
        pl3DLockedRect locked{};
        t->LockRect(0, &locked, nullptr, 0);
        std::memcpy(locked.bits, &argb, 4);
        t->UnlockRect(0);
        return t;
    }

    // "WorldViewProj" set to the identity: the quad below covers the target.
    static void SetIdentity(pl3DEffect* fx)
    {
        pl3DMatrix identity{};
        for (int i = 0; i < 4; ++i)
            identity.m[i][i] = 1;
        fx->SetMatrixTranspose(fx->GetParameterByName(nullptr, "WorldViewProj"), &identity);
    }

    // A quad over the whole target as a strip, every corner sampling the textures' middle.
    struct V
    {
        float x, y, z, u, v;
    };
    static constexpr V kQuad[] = {{-1, -1, 0.5f, 0.5f, 0.5f}, {-1, 1, 0.5f, 0.5f, 0.5f}, {1, -1, 0.5f, 0.5f, 0.5f},
                                  {1, 1, 0.5f, 0.5f, 0.5f}};
};

TEST_F(pl3DEffectDraw, APassDrawsWithItsBodiesAndStageTextures)
{
    pl3DEffect* fx = MakeEffect();
    ASSERT_NE(fx, nullptr);
    pl3DTexture* a = OnePixel(0xFF80FF40);
    pl3DTexture* b = OnePixel(0xFFFF8080);
    EXPECT_EQ(fx->SetTexture(fx->GetParameterByName(nullptr, "First"), a), pl3D_OK);
    EXPECT_EQ(fx->SetTexture(fx->GetParameterByName(nullptr, "Second"), b), pl3D_OK);
    SetIdentity(fx);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->SetFVF(pl3DFVF_XYZ | pl3DFVF_TEX(1)), pl3D_OK);
    uint32_t passes = 0;
    ASSERT_EQ(fx->Begin(&passes, 3), pl3D_OK);
    ASSERT_EQ(passes, 1u);
    ASSERT_EQ(fx->BeginPass(0), pl3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, kQuad, sizeof(V)), pl3D_OK);
    fx->EndPass();
    fx->End();
    // t0 x t1 x (Scale x 2 = 1).
    const uint32_t expected = 0xFF000000u | (0x80u * 0xFF / 255) << 16 | (0xFFu * 0x80 / 255) << 8 | (0x40u * 0x80 / 255);
    EXPECT_TRUE(Near(Read()[32 * kSize + 32], expected, 2)) << std::hex << Read()[32 * kSize + 32];
    uint32_t z = 1;
    device->GetRenderState(pl3DRS_ZENABLE, &z);
    EXPECT_EQ(z, 0u);

    // After the pass the device draws with the fixed function again.
    ASSERT_EQ(device->SetTexture(0, nullptr), pl3D_OK);
    ASSERT_EQ(device->SetTexture(1, nullptr), pl3D_OK);
    DrawScreen(Quad(0, 0, 8, 8, 0xFF00FF00));
    EXPECT_EQ(Read()[4 * kSize + 4] & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(fx->Release(), 0u);
    a->Release();
    b->Release();
}

// Values reach the draw that follows their change, set between passes or within one (CommitChanges),
// and back to an earlier value, also after another program of the effect drew in between.
TEST_F(pl3DEffectDraw, ValuesChangedBetweenDrawsReachTheNextDraw)
{
    pl3DEffect* fx = MakeEffect();
    ASSERT_NE(fx, nullptr);
    pl3DTexture* white = OnePixel(0xFFFFFFFF);
    fx->SetTexture(fx->GetParameterByName(nullptr, "First"), white);
    fx->SetTexture(fx->GetParameterByName(nullptr, "Second"), white);
    SetIdentity(fx);
    const pl3DHandle scale = fx->GetParameterByName(nullptr, "Scale");
    const pl3DHandle variant = fx->GetParameterByName(nullptr, "Variant");
    ASSERT_EQ(device->SetFVF(pl3DFVF_XYZ | pl3DFVF_TEX(1)), pl3D_OK);
    // Clears, draws one pass (after `within` inside it, then CommitChanges) and reads the centre's red.
    auto draw = [&](const std::function<void()>& within) {
        device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0, 1.0f, 0);
        uint32_t passes = 0;
        fx->Begin(&passes, 0);
        fx->BeginPass(0);
        if (within)
        {
            within();
            fx->CommitChanges();
        }
        device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, kQuad, sizeof(V));
        fx->EndPass();
        fx->End();
        return (Read()[32 * kSize + 32] >> 16) & 0xFF;
    };
    EXPECT_NEAR(draw(nullptr), 0xFF, 2); // Scale 0.5: white x 1
    fx->SetFloat(scale, 0.25f);
    EXPECT_NEAR(draw(nullptr), 0x80, 2);
    EXPECT_NEAR(draw([&] { fx->SetFloat(scale, 0.125f); }), 0x40, 2);
    EXPECT_NEAR(draw(nullptr), 0x40, 2); // unchanged: kept
    fx->SetFloat(scale, 0.5f);
    EXPECT_NEAR(draw(nullptr), 0xFF, 2);
    // Another program (the body that draws nothing) takes a change; the first sees it when it comes back.
    fx->SetInt(variant, 0);
    fx->SetFloat(scale, 0.25f);
    EXPECT_EQ(draw(nullptr), 0u);
    fx->SetInt(variant, 1);
    EXPECT_NEAR(draw(nullptr), 0x80, 2);
    EXPECT_EQ(fx->Release(), 0u);
    white->Release();
}

// A body that does not compile refuses the effect when it loads (not at its first draw), told with
// the file and line of the body, the technique and pass that use it, and the compiler's message,
// whose line numbers are those of the body's file.
TEST_F(pl3DEffectDraw, ABodyThatDoesNotCompileRefusesTheEffectWithItsFilePassAndLine)
{
    MapInclude include;
    include.files["bodies.fxh"] = "pixelshader Bad = glsl {\n"
                                  "    out vec4 oColor;\n"
                                  "    void main() { oColor = missingInInclude; }\n"
                                  "};\n";
    const std::string vertex = "vertexshader V = glsl { in vec3 POSITION; void main() { gl_Position = vec4(POSITION, 1.0); } };\n";
    const std::string pixel = "pixelshader P = glsl { out vec4 oColor; void main() { oColor = vec4(1.0); } };\n";
    const struct
    {
        const char* what;
        std::string text;
        std::string where;   // the start of the message
        std::string logLine; // the line the compiler names, as "0:N("
    } cases[] = {
        {"a body of the file",
         "float A;\n" + vertex +
             "pixelshader Q = glsl {\n"
             "    out vec4 oColor;\n"
             "    void main() { oColor = missingHere; }\n"
             "};\n"
             "technique T { pass Only { VertexShader = V; PixelShader = Q; } }\n",
         "effect(3): technique T, pass Only: the pixel body does not compile:\n", "0:5("},
        {"a body of an included file",
         "#include \"bodies.fxh\"\n" + vertex + "technique Lit { pass { VertexShader = V; PixelShader = Bad; } }\n",
         "bodies.fxh(1): technique Lit, pass 0: the pixel body does not compile:\n", "0:3("},
        {"an array body that only a parameter's value would choose",
         "int Which = 0;\n"
         "vertexshader W[2] = {\n"
         "    glsl { in vec3 POSITION; void main() { gl_Position = vec4(POSITION, 1.0); } },\n"
         "    glsl { void main() { gl_Position = missingInArray; } }\n"
         "};\n" +
             pixel + "technique T { pass A { VertexShader = W[Which]; PixelShader = P; } }\n",
         "effect(4): technique T, pass A: the vertex body does not compile:\n", "0:4("},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string errors;
        pl3DEffect* fx = nullptr;
        EXPECT_EQ(pl3DXCreateEffect(device, c.text.data(), uint32_t(c.text.size()), nullptr, &include, 0, nullptr, &fx,
                                    &errors),
                  pl3DERR_INVALIDCALL);
        EXPECT_EQ(fx, nullptr);
        EXPECT_EQ(errors.rfind(c.where, 0), 0u) << errors;
        EXPECT_NE(errors.find(c.logLine), std::string::npos) << errors;
    }
    // The same bodies without the fault load.
    const std::string good = vertex + pixel + "technique T { pass A { VertexShader = V; PixelShader = P; } }\n";
    std::string errors;
    pl3DEffect* fx = nullptr;
    ASSERT_EQ(pl3DXCreateEffect(device, good.data(), uint32_t(good.size()), nullptr, nullptr, 0, nullptr, &fx, &errors),
              pl3D_OK)
        << errors;
    EXPECT_EQ(fx->Release(), 0u);
}

TEST_F(pl3DEffectDraw, TheCapsReportTheShaderVersionsOfTheSetting)
{
    // Unset: what the translator and the effect runtime draw, 2.0; an explicit setting, even 0, wins.
    const struct
    {
        bool set;
        uint32_t vertexShader, pixelShader;
        uint32_t reportedVertexShader, reportedPixelShader;
    } cases[] = {
        {false, 0, 0, 0xFFFE0200u, 0xFFFF0200u},
        {true, 0xFFFE0101u, 0xFFFF0101u, 0xFFFE0101u, 0xFFFF0101u},
        {true, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reportedPixelShader);
        pl3DInterface::ClearOverrides();
        if (c.set)
            pl3DInterface::SetShaderVersionsOverride(c.vertexShader, c.pixelShader);
        pl3DCaps caps{};
        ASSERT_EQ(device->GetDeviceCaps(&caps), pl3D_OK);
        EXPECT_EQ(caps.vertexShaderVersion, c.reportedVertexShader);
        EXPECT_EQ(caps.pixelShaderVersion, c.reportedPixelShader);
    }
    pl3DInterface::ClearOverrides();
}
// A shadow-map body reads a depth texture through a shadow sampler: the stage compares, 1 where the
// coordinate's depth is at or before the stored one, 0 behind it (not the stored depth itself).
TEST_F(pl3DEffectDraw, AShadowSamplerComparesTheDepthOfADepthTexture)
{
    const char* const text = R"(float Ref = 0.5;
texture ShadowTex;
vertexshader VS = glsl {
    in vec3 POSITION;
    in vec2 TEXCOORD0;
    out vec2 uv;
    void main() { uv = TEXCOORD0; gl_Position = vec4(POSITION, 1.0); }
};
pixelshader PS = glsl {
    in vec2 uv;
    uniform sampler2DShadow uStage0;
    out vec4 oColor;
    void main() { oColor = vec4(vec3(textureProj(uStage0, vec4(uv * 2.0, Ref * 2.0, 2.0))), 1.0); }
};
technique T { pass P { VertexShader = VS; PixelShader = PS; Texture[0] = ShadowTex; ZEnable = false; CullMode = None;
                       MinFilter[0] = Point; MagFilter[0] = Point; } }
)";
    std::string errors;
    pl3DEffect* fx = nullptr;
    ASSERT_EQ(pl3DXCreateEffect(device, text, uint32_t(std::strlen(text)), nullptr, nullptr, 0, nullptr, &fx, &errors),
              pl3D_OK)
        << errors;
    pl3DTexture* depth = DepthHalves(pl3DFMT_D24X8, 0.25f, 0.75f);
    ASSERT_NE(depth, nullptr);
    fx->SetTexture(fx->GetParameterByName(nullptr, "ShadowTex"), depth);
    const V quad[] = {{-1, -1, 0.5f, 0, 1}, {-1, 1, 0.5f, 0, 0}, {1, -1, 0.5f, 1, 1}, {1, 1, 0.5f, 1, 0}};
    ASSERT_EQ(device->SetFVF(pl3DFVF_XYZ | pl3DFVF_TEX(1)), pl3D_OK);
    // The depth compared, then the red of a pixel over each half.
    auto draw = [&](float ref) {
        fx->SetFloat(fx->GetParameterByName(nullptr, "Ref"), ref);
        device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
        uint32_t passes = 0;
        fx->Begin(&passes, 0);
        fx->BeginPass(0);
        device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
        fx->EndPass();
        fx->End();
        const std::vector<uint32_t> p = Read();
        return std::make_pair((At(p, 16, 32) >> 16) & 0xFF, (At(p, 48, 32) >> 16) & 0xFF);
    };
    EXPECT_EQ(draw(0.5f), std::make_pair(0x00u, 0xFFu));  // behind the left half's 0.25, before the right's 0.75
    EXPECT_EQ(draw(0.1f), std::make_pair(0xFFu, 0xFFu));  // before both
    EXPECT_EQ(draw(0.9f), std::make_pair(0x00u, 0x00u));  // behind both
    device->SetTexture(0, nullptr);
    EXPECT_EQ(fx->Release(), 0u);
    depth->Release();
}
} // namespace
