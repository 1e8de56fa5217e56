/*
 * Turns a standard material into a fixed-function shader. shdStdmatLoader::Load reads the file
 * into a shdStdmat and hands it to BuildFromStdmat, which resolves the texture names, fills a main
 * pass and, given a reflection bitmap or cube, an additive second pass, then builds the vertex
 * declaration and, with a load description, the buffers. NewPass adds to the shader NewShader made
 * last, so the shader has to come first. File names from the material are checked before they join
 * the texture folder, and colours without a map travel as "@ r g b a" texture names. The
 * shdStdShader setters change the finished passes afterwards.
 */
#include "KXLIB/Graph3D/Shader/shdLoader.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgUtils.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The registers fix the stage order of the reflection pass: t0 is the specular stage, t1 the bump
// stage, t2 the reflection. texbem shifts the reflection's coordinates by the bump texel, and mul
// scales the result by the specular texel. Adding the stages in another order would feed the wrong
// textures here.
const char* const shdLoader::ENV_BUMP_SOURCE = "ps.1.1\ntex t0\ntex t1\ntexbem t2, t1\nmul r0, t2, t0\n \n";

namespace
{
void FromBytes(pl3DColorValue& out, const uint8_t bgra[4])
{
    out.b = bgra[0] / 255.0f;
    out.g = bgra[1] / 255.0f;
    out.r = bgra[2] / 255.0f;
    out.a = bgra[3] / 255.0f;
}

// Rounds to the nearest lower of 256 levels. The factor 255.99 lets 1.0 reach 255 while the cast
// still truncates: 0.5 gives 127.995, so 127, so 0.498. The clamp has to come first, as a negative
// float cast to unsigned is undefined.
float Quantise(float v)
{
    return float(uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.99f)) / 255.0f;
}

// The scale applies to alpha too, and before the clamp: 0.5 with scale 3 is 1.5 and ends as 1.0.
pl3DColorValue Colour(const float rgba[4], float scale = 1.0f)
{
    return {Quantise(rgba[0] * scale), Quantise(rgba[1] * scale), Quantise(rgba[2] * scale), Quantise(rgba[3] * scale)};
}

// Takes levels of 0 to 255 and does not clamp: 64 becomes 0.251.
pl3DColorValue Grey(float r, float g, float b, float a)
{
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

// Without an engine the result is 0, which compares below PS_1_1, so the builder stays on the
// paths that need no pixel shader.
uint32_t ProgrammableVersion()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetPixelShaderVersion() : 0;
}

// A texture name from a material stays below the texture folder: an absolute name or one with ".."
// is refused (reported) and loads nothing.
bool StaysBelow(const char* name)
{
    // A colon is refused at any position, so "c:a.dds" fails although it starts with no separator.
    if (name[0] == '/' || name[0] == '\\' || std::strchr(name, ':'))
        return false;
    for (const char* part = name;;)
    {
        const size_t length = std::strcspn(part, "/\\");
        // Only a part of exactly two dots is refused: "a/../b" fails, "a..b" passes.
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return false;
        if (!part[length])
            return true;
        // Steps over the separator just found. A name ending in one leaves an empty last part,
        // which ends the walk as accepted.
        part += length + 1;
    }
}

} // namespace

kxString shdTexturePath(const kxString& folder, const kxString& file)
{
    // A colour text ("@ r g b a") names no file: the texture manager makes it as it is.
    if (mgUtils::IsColorText(file))
        return file;
    if (!StaysBelow(file.GetText()))
    {
        kxERROR(kxERR_FILE, "texture name <%s> leaves the texture folder: refused", file.GetText());
        return kxString("");
    }
    // Nothing is put between folder and file, so the folder has to end with its own separator.
    kxString path(folder);
    path.Append(file);
    return path;
}

namespace
{
kxString Path(const kxString& folder, const kxString& file)
{
    return shdTexturePath(folder, file);
}

// Frame and face names join the folder too: all of them must stay below it.
bool AllStayBelow(const std::vector<kxString>& names)
{
    // One refused name rejects the whole list, and the check stops there; an empty list passes.
    for (const kxString& name : names)
        if (!StaysBelow(name.GetText()))
        {
            kxERROR(kxERR_FILE, "texture name <%s> leaves the texture folder: refused", name.GetText());
            return false;
        }
    return true;
}

// The values follow Direct3D's texture transform flags: 2 transforms two coordinates, 0 turns the
// transform off. An identity transform is treated like no map.
uint32_t TransformFlags(const shdTexmapBitmap* map)
{
    return map && !map->m_transform.IsIdentity() ? 2 : 0;
}

// Sets below 2, or no map, read coordinate pair 0. Set 2 and above read pair 1, so set 3 gives 1
// as well.
uint32_t CoordIndex(const shdTexmapBitmap* map)
{
    return map && map->m_set >= 2 ? 1 : 0;
}

} // namespace

// Both passes of BuildFromStdmat start from these states and then overwrite some, so this has to
// run before the pass's own settings. A transparency mode other than 0, 1 or 2 leaves blending,
// alpha test and depth as the pass had them.
void shdApplyMaterialStates(shdPass& pass, const shdStdmat& mat)
{
    pl3DMaterial& m = pass.GetMaterial();
    m.diffuse = Colour(mat.m_diffuse);
    m.ambient = Colour(mat.m_ambient);
    m.specular = Colour(mat.m_specular, mat.m_specularLevel);
    m.specular.a = Quantise(mat.m_specular[3] * mat.m_specularLevel);
    m.emissive = {0, 0, 0, 0};
    // Glossiness is scaled to the specular exponent: 0.25 gives 25.
    m.power = mat.m_glossiness * 100.0f;
    pass.SetRenderState(pl3DRS_CULLMODE, pl3DCULL_CW);
    const uint32_t mode = mat.m_transparencyMode;
    const bool opacity = mat.HasOpacityMap();
    if (mode == 0 || mode == 2)
    {
        // Only an amount of exactly 1.0 blends softly; an opacity map with 0.99 falls to the hard
        // cutout below.
        if (opacity && mat.m_slots[1].m_amount == 1.0f)
        {
            pass.SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
            pass.SetRenderState(pl3DRS_ALPHATESTENABLE, 1);
            pass.SetRenderState(pl3DRS_ALPHAFUNC, pl3DCMP_GREATEREQUAL);
            // Depth is written in this mode, so texels with alpha below 8 are dropped: otherwise
            // nearly invisible ones would still hide what is drawn behind them later.
            pass.SetRenderState(pl3DRS_ALPHAREF, 8);
            pass.SetBlend(pl3DBLEND_SRCALPHA, pl3DBLEND_INVSRCALPHA);
        }
        else if (opacity)
        {
            pass.SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
            pass.SetRenderState(pl3DRS_ALPHATESTENABLE, 1);
            pass.SetRenderState(pl3DRS_ALPHAFUNC, pl3DCMP_GREATEREQUAL);
            // Without blending a texel is either drawn or not: alpha 127 is dropped, 128 is drawn
            // solid.
            pass.SetRenderState(pl3DRS_ALPHAREF, 128);
            pass.SetBlend(pl3DBLEND_ONE, pl3DBLEND_ZERO);
        }
        else
        {
            pass.SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
            pass.SetRenderState(pl3DRS_ALPHATESTENABLE, 0);
            pass.SetBlend(pl3DBLEND_ONE, pl3DBLEND_ZERO);
        }
        pass.SetRenderState(pl3DRS_ZENABLE, 1);
        pass.SetRenderState(pl3DRS_ZWRITEENABLE, 1);
        pass.SetRenderState(pl3DRS_ZFUNC, pl3DCMP_LESSEQUAL);
    }
    else if (mode == 1)
    {
        // Additive: the piece is tested against depth but does not write it, so overlapping
        // additive pieces do not cut each other out. With an opacity map the source is weighted by
        // its alpha, else it is added in full.
        pass.SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
        pass.SetRenderState(pl3DRS_ALPHATESTENABLE, 0);
        pass.SetBlend(opacity ? pl3DBLEND_SRCALPHA : pl3DBLEND_ONE, pl3DBLEND_ONE);
        pass.SetRenderState(pl3DRS_ZENABLE, 1);
        pass.SetRenderState(pl3DRS_ZWRITEENABLE, 0);
        pass.SetRenderState(pl3DRS_ZFUNC, pl3DCMP_LESSEQUAL);
    }
    // One slot at most takes the vertex colour, and slot 0 wins: if slots 0 and 4 both ask for it,
    // only the diffuse source is switched.
    uint32_t colourVertex = 0, diffuseSource = 0, emissiveSource = 0;
    if (mat.m_slots[0].UsesVertexColor())
        colourVertex = 1, diffuseSource = 1;
    else if (mat.m_slots[4].UsesVertexColor())
        colourVertex = 1, emissiveSource = 1;
    pass.SetRenderState(pl3DRS_COLORVERTEX, colourVertex);
    pass.SetRenderState(pl3DRS_DIFFUSEMATERIALSOURCE, diffuseSource);
    pass.SetRenderState(pl3DRS_SPECULARMATERIALSOURCE, 0);
    pass.SetRenderState(pl3DRS_AMBIENTMATERIALSOURCE, 0);
    pass.SetRenderState(pl3DRS_EMISSIVEMATERIALSOURCE, emissiveSource);
}

namespace
{
void ApplyMaterialStates(shdPass& pass, const shdStdmat& mat)
{
    shdApplyMaterialStates(pass, mat);
}

// Without a map the stage keeps the transform it has.
void CopyTransform(shdStage& stage, const shdTexmapBitmap* map)
{
    if (map)
        stage.GetTransform() = map->m_transform;
}
} // namespace

// The ends are tested before the cast, so negatives give 0: {1, 0.5, -1, 1} becomes "@ 255 127 0
// 255".
kxString shdColorName(const float rgba[4])
{
    auto byte = [](float v) { return v >= 1.0f ? 255u : v <= 0.0f ? 0u : uint32_t(v * 255.0f); };
    kxString name;
    name.Format("@ %u %u %u %u", byte(rgba[0]), byte(rgba[1]), byte(rgba[2]), byte(rgba[3]));
    return name;
}

// Works on pass 0 by index, not on m_mainPass; in shaders from BuildFromStdmat they are the same,
// as the main pass is added first. Without passes the call does nothing, and the same holds for
// the two setters below.
void shdStdShader::SetAmbient(const uint8_t bgra[4])
{
    if (!m_passes.empty() && m_passes[0])
        FromBytes(m_passes[0]->GetMaterial().ambient, bgra);
}

void shdStdShader::SetDiffuse(const uint8_t bgra[4])
{
    if (!m_passes.empty() && m_passes[0])
        FromBytes(m_passes[0]->GetMaterial().diffuse, bgra);
}

void shdStdShader::SetEmissive(const uint8_t bgra[4])
{
    if (!m_passes.empty() && m_passes[0])
        FromBytes(m_passes[0]->GetMaterial().emissive, bgra);
}

void shdStdShader::SetTextureFactor(const uint32_t* colour)
{
    // A null colour keeps the current factor, which BuildFromStdmat sets for the main pass.
    if (colour && !m_passes.empty() && m_passes[0])
        m_passes[0]->SetRenderState(pl3DRS_TEXTUREFACTOR, *colour);
}

void shdStdShader::SetBaseTexture(const kxString& name, const kxString& alphaName)
{
    if (m_mainPass && m_mainPass->GetStage(0))
        m_mainPass->GetStage(0)->SetTexture(name, alphaName, 0);
}

void shdStdShader::EnableReflectionPass(bool on)
{
    // A null pass is normal: BuildFromStdmat makes one only for a reflection bitmap or cube.
    if (m_reflectionPass)
        m_reflectionPass->SetEnabled(on);
}

void shdStdShader::EnableExtraPass(bool on)
{
    if (m_extraPass)
        m_extraPass->SetEnabled(on);
}

// After the base copy, the roles are matched by index: if the source's reflection pass is its pass
// 1, this shader's becomes its own m_passes[1]. Copying the pointers instead would tie the setters
// here to the source's passes. A source of another type leaves the roles unchanged.
void shdStdShader::CopyFrom(const std::shared_ptr<shdShader>& source)
{
    shdShader::CopyFrom(source);
    auto* std = dynamic_cast<shdStdShader*>(source.get());
    if (!std)
        return;
    for (uint32_t i = 0; i < source->GetPassCount() && i < m_passes.size(); ++i)
    {
        const std::shared_ptr<shdPass> pass = source->GetPass(i);
        if (pass && pass == std->m_mainPass)
            m_mainPass = m_passes[i];
        if (pass && pass == std->m_reflectionPass)
            m_reflectionPass = m_passes[i];
        if (pass && pass == std->m_extraPass)
            m_extraPass = m_passes[i];
    }
}

// Replaces m_shader, so later NewPass calls add to this one. Without a device the defaults are
// null.
std::shared_ptr<shdStdShader> shdLoader::NewShader()
{
    m_shader = kxMakeHeapShared<shdStdShader>(mgHEAP_GRAPH, m_dev ? &m_dev->GetDefaults() : nullptr);
    return m_shader;
}

// The pass joins m_shader at once, in call order, which decides its index; without a shader it is
// returned unattached.
std::shared_ptr<shdPass> shdLoader::NewPass()
{
    m_pass = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, m_dev ? &m_dev->GetDefaults() : nullptr);
    if (m_shader)
        m_shader->AddPass(m_pass);
    return m_pass;
}

void shdLoader::BuildFromStdmat(std::shared_ptr<shdShader>& out, const shdStdmat& mat, shdLoadDesc* desc)
{
    const kxString& folder = m_textureFolder;
    std::shared_ptr<shdStdShader> shader = NewShader();
    const bool programmable = ProgrammableVersion() >= PS_1_1;
    // Additive wins over an opacity map: mode 1 gives 4 even when the material has one.
    shader->SetFlags(mat.m_transparencyMode == 1 ? 4u : mat.HasOpacityMap() ? 2u : 1u);

    const shdTexmapMulti* multi = mat.GetMulti(0);
    // Of a multi map only the first sub-bitmap is used as the diffuse map.
    const shdTexmapBitmap* diffuse = multi ? multi->GetSubBitmap(0) : mat.GetBitmap(0);
    const shdTexmapBitmap* opacity = mat.GetBitmap(1);
    const shdTexmapBitmap* selfIllum = mat.GetBitmap(4);
    const shdTexmapBitmap* reflection = mat.GetBitmap(3);
    const shdTexmapBitmap* specular = mat.GetBitmap(5);
    const shdTexmapBitmap* bump = mat.GetBitmap(2);
    const shdTexmapCube* cube = mat.GetCube(3);
    // A single refused face drops the cube; the reflection pass is then made only if there is a
    // reflection bitmap.
    if (cube && !AllStayBelow(cube->m_faces))
        cube = nullptr;
    const bool vertexColours = mat.m_slots[0].UsesVertexColor() || mat.m_slots[4].UsesVertexColor();

    // Without a map the diffuse colour becomes a texture, because the pass's own material colours
    // are replaced by a fixed grey below.
    const kxString diffusePath = diffuse ? Path(folder, diffuse->m_fileName) : shdColorName(mat.m_diffuse);
    std::array<float, 4> selfColour = mat.GetSelfIllumColor();
    // Keeps the alpha of the colour text at 252 at most (0.99 x 255 = 252.45, truncated).
    selfColour[3] = std::min(selfColour[3], 0.99f);
    const kxString selfPath = selfIllum ? Path(folder, selfIllum->m_fileName) : shdColorName(selfColour.data());
    const kxString opacityPath = opacity ? Path(folder, opacity->m_fileName) : kxString("@ 255 255 255 255");
    const kxString reflectionPath = reflection ? Path(folder, reflection->m_fileName)
                                    : cube     ? Path(folder, cube->m_fileName)
                                               : kxString("");
    // The small addition guards the truncation in shdColorName: 254 / 255 alone could round to
    // just under 254 and give 253.
    const float specularWhite[4] = {1.0f, 1.0f, 1.0f, 254.0f / 255.0f + 0.0001f};
    const kxString specularPath = specular ? Path(folder, specular->m_fileName) : shdColorName(specularWhite);
    const kxString bumpPath = bump ? Path(folder, bump->m_fileName) : kxString("");

    // A self-illumination map on coordinate set 2 or above is treated as a light map.
    const bool lightMapMode = selfIllum && selfIllum->m_set >= 2;

    // Main pass.
    std::shared_ptr<shdPass> main = NewPass();
    ApplyMaterialStates(*main, mat);
    // Keeps the pass from writing the target's alpha.
    if (programmable)
        main->SetColorWriteMask("rgb");
    shader->SetMainPass(main);
    // Replaces the material's own colours. Grey 64 is a quarter, which the MODULATE4X below brings
    // back to full: 64 x 4 / 255 = 1.004. Brighter light can thus lift the texture above its own
    // colour.
    main->GetMaterial().diffuse = Grey(64, 64, 64, 64);
    main->GetMaterial().ambient = Grey(64, 64, 64, 64);
    main->GetMaterial().emissive = {0, 0, 0, 0};

    auto diffuseStage = kxMakeHeapShared<shdStage>(mgHEAP_GRAPH);
    diffuseStage->SetName(diffuse ? diffuse->m_name : opacity ? opacity->m_name : kxString(""));
    CopyTransform(*diffuseStage, diffuse);
    // A single frame, or a list with a refused name, falls back to the plain texture.
    if (diffuse && diffuse->m_frames.size() >= 2 && AllStayBelow(diffuse->m_frames))
        diffuseStage->SetFramesWithAlpha(folder, diffuse->m_frames, opacityPath);
    else
        diffuseStage->SetTexture(diffusePath, opacityPath, 0);
    auto selfStage = kxMakeHeapShared<shdStage>(mgHEAP_GRAPH);
    selfStage->SetName(selfIllum ? selfIllum->m_name : kxString(""));
    CopyTransform(*selfStage, selfIllum);

    // The amount is repeated in all four bytes: 0.5 gives 127 (0x7F), so 0x7F7F7F7F. The light map
    // branch overwrites it.
    const uint32_t amount = uint32_t(std::clamp(mat.m_slots[4].m_amount * 255.0f, 0.0f, 255.0f)) & 0xFF;
    main->SetRenderState(pl3DRS_TEXTUREFACTOR, amount * 0x01010101u);

    if (lightMapMode)
    {
        main->GetMaterial().diffuse = Grey(64, 64, 64, 64);
        main->GetMaterial().ambient = Grey(16, 16, 16, 64);
        main->GetMaterial().emissive = {0, 0, 0, 0};
        selfStage->SetTexture(selfPath, selfPath, 0);
        // The light map goes to stage 0 and the diffuse texture to stage 1, the reverse of the
        // other branch, so the stage states below are swapped as well.
        main->GetStages().push_back(selfStage);
        main->GetStages().push_back(diffuseStage);
        main->SetColorOp(0, pl3DTA_TEXTURE, pl3DTOP_MULTIPLYADD, pl3DTA_TFACTOR, pl3DTA_DIFFUSE);
        main->SetAlphaOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        main->SetColorOp(1, pl3DTA_TEXTURE, pl3DTOP_MODULATE4X, pl3DTA_CURRENT);
        main->SetAlphaOp(1, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        // 0x40 is 64 of 255, offset by the factor of four in stage 1.
        main->SetRenderState(pl3DRS_TEXTUREFACTOR, 0x40404040u);
        main->SetTextureStageState(1, pl3DTSS_TEXTURETRANSFORMFLAGS, TransformFlags(diffuse));
        main->SetTextureStageState(1, pl3DTSS_TEXCOORDINDEX, 0);
        main->SetTextureStageState(0, pl3DTSS_TEXTURETRANSFORMFLAGS, TransformFlags(selfIllum));
        main->SetTextureStageState(0, pl3DTSS_TEXCOORDINDEX, 1);
    }
    else
    {
        main->GetStages().push_back(diffuseStage);
        main->GetStages().push_back(selfStage);
        const bool diffuseFrames = diffuse && diffuse->m_frames.size() >= 2 && AllStayBelow(diffuse->m_frames);
        const bool selfFrames = selfIllum && selfIllum->m_frames.size() >= 2 && AllStayBelow(selfIllum->m_frames);
        if (!diffuseFrames && !selfFrames)
        {
            // With any self-illumination, stage 1 repeats the diffuse texture and takes only its
            // alpha from the self-illumination, so the glow shows the diffuse colours unlit.
            const bool useDiffuse = selfIllum || mat.IsSelfIllumColorMode() || mat.HasSelfIllumAmount();
            selfStage->SetTexture(useDiffuse ? diffusePath : selfPath, selfPath, 0);
        }
        else if (diffuseFrames && !selfFrames)
            selfStage->SetFramesWithAlpha(folder, diffuse->m_frames, selfPath);
        else if (!diffuseFrames)
            selfStage->SetFramesOverAlphas(folder, diffusePath, selfIllum->m_frames);
        else
            selfStage->SetFramesWithAlphas(folder, diffuse->m_frames, selfIllum->m_frames);
        main->SetColorOp(0, pl3DTA_TEXTURE, pl3DTOP_MODULATE4X, pl3DTA_DIFFUSE);
        main->SetAlphaOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        // The alpha of stage 1 mixes its unlit colour over the lit result of stage 0: 0 keeps the
        // lit colour, 255 replaces it, 64 takes about a quarter.
        main->SetColorOp(1, pl3DTA_TEXTURE, pl3DTOP_BLENDTEXTUREALPHA, pl3DTA_CURRENT);
        // Passes on stage 0's alpha, the opacity. Taking the texture's here would let the
        // self-illumination alpha drive the alpha test and blending.
        main->SetAlphaOp(1, pl3DTA_CURRENT, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        main->SetTextureStageState(0, pl3DTSS_TEXTURETRANSFORMFLAGS, TransformFlags(diffuse));
        main->SetTextureStageState(0, pl3DTSS_TEXCOORDINDEX, 0);
        main->SetTextureStageState(1, pl3DTSS_TEXTURETRANSFORMFLAGS, TransformFlags(selfIllum));
        main->SetTextureStageState(1, pl3DTSS_TEXCOORDINDEX, CoordIndex(selfIllum));
    }

    // Additive reflection pass.
    if (reflection || cube)
    {
        std::shared_ptr<shdPass> pass = NewPass();
        shader->SetReflectionPass(pass);
        ApplyMaterialStates(*pass, mat);
        // These override the material's blending and depth writes, but its alpha test stays, so
        // cut-out texels get no reflection either. The LESSEQUAL depth test lets the same geometry
        // draw again at equal depth.
        pass->SetRenderState(pl3DRS_ZWRITEENABLE, 0);
        pass->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
        pass->SetBlend(pl3DBLEND_ONE, pl3DBLEND_ONE);
        if (programmable)
            pass->SetColorWriteMask("rgb");
        shdStage* specularStage = pass->AddStage();
        specularStage->SetName(specular ? specular->m_name : kxString(""));
        CopyTransform(*specularStage, specular);
        specularStage->SetTexture(specularPath, opacityPath, 0);
        pass->SetColorOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        pass->SetAlphaOp(0, pl3DTA_TEXTURE, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        // Scales the reflection by the specular texel from stage 0; without a specular map that is
        // white, which leaves its colour unchanged.
        pass->SetColorOp(1, pl3DTA_TEXTURE, pl3DTOP_MODULATE, pl3DTA_CURRENT);
        pass->SetAlphaOp(1, pl3DTA_TEXTURE, pl3DTOP_MODULATE, pl3DTA_CURRENT);
        pass->SetTextureStageState(0, pl3DTSS_TEXTURETRANSFORMFLAGS, TransformFlags(specular));
        pass->SetTextureStageState(0, pl3DTSS_TEXCOORDINDEX, CoordIndex(specular));
        // The stage that holds the reflection: 1, or 2 once a bump stage sits between.
        uint32_t r = 1;
        // A cube rules out bump, so its stage is always 1.
        if (mat.HasBumpMap() && reflection && !cube && programmable)
        {
            shdStage* bumpStage = pass->AddStage();
            bumpStage->SetName(bump ? bump->m_name : kxString(""));
            CopyTransform(*bumpStage, bump);
            bumpStage->SetBumpTexture(bumpPath, 0);
            pass->SetPixelShader("EnvBump", ENV_BUMP_SOURCE);
            pass->SetTextureStageState(1, pl3DTSS_TEXTURETRANSFORMFLAGS, TransformFlags(bump));
            pass->SetTextureStageState(1, pl3DTSS_TEXCOORDINDEX, CoordIndex(bump));
            const float bumpAmount = mat.m_slots[2].m_amount;
            uint32_t bits;
            // The state takes the float's bit pattern, not its value: 1.0 is passed as 0x3F800000,
            // where a cast would pass 1.
            std::memcpy(&bits, &bumpAmount, 4);
            // Both rows take the amount in their first element.
            pass->SetTextureStageState(2, pl3DTSS_BUMPENVMAT00, bits);
            // The matrix is set on stage 2 because texbem uses the one of its target register, t2.
            pass->SetTextureStageState(2, pl3DTSS_BUMPENVMAT10, bits);
            pass->SetTextureStageState(2, pl3DTSS_BUMPENVMAT01, 0);
            pass->SetTextureStageState(2, pl3DTSS_BUMPENVMAT11, 0);
            r = 2;
        }
        if (reflection && !cube)
        {
            shdStage* stage = pass->AddStage();
            stage->SetName(reflection->m_name);
            stage->SetLuminanceTexture(reflectionPath, 0);
            stage->SetMode(shdStage::MODE_SPHERE);
        }
        pass->SetTextureStageState(r, pl3DTSS_TEXTURETRANSFORMFLAGS, 3);
        // In Direct3D the upper half selects generated coordinates: 0x30000 the camera-space
        // reflection vector for a cube, 0x10000 the camera-space normal for a sphere map. The
        // vertices need no pair for this stage.
        pass->SetTextureStageState(r, pl3DTSS_TEXCOORDINDEX, cube ? 0x30000u : 0x10000u);
        if (cube)
        {
            shdStage* stage = pass->AddStage();
            stage->SetName(cube->m_name);
            std::vector<kxString> faces;
            cube->GetFacePaths(folder, faces);
            stage->SetCubeTexture(faces, 0);
            stage->SetMode(shdStage::MODE_CUBE);
        }
    }

    // Declaration: position, normal, colour with vertex colours, one coordinate pair per distinct set.
    mgVBDeclaration& decl = shader->GetDeclaration();
    decl.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    decl.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_NORMAL);
    if (vertexColours)
        decl.AddElementSimple(pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR);
    // Asked only now, when the stages and coordinate indexes of both passes are set.
    const uint32_t sets = shader->CountTexCoordSets();
    for (uint32_t i = 0; i < sets && i < 8; ++i)
        decl.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, uint8_t(i));

    if (desc)
    {
        // Set before the buffer is created. Null or empty modifiers make the shader static;
        // without a description no buffer is created here.
        shader->SetDynamic(desc->modifiers && !desc->modifiers->empty());
        shader->CreateBuffer(*desc);
    }
    out = shader;
}

void shdStdmatLoader::Load(std::shared_ptr<shdShader>& out, const kxString& path, int32_t, shdLoadDesc* desc)
{
    shdStdmat material;
    {
        // The inner block ends the file object before the build starts. If the file does not open,
        // `out` still receives a shader, made from a default material.
        kxFile file(path, "rb");
        if (file.IsOpen())
            material.Serialize(file);
    }
    BuildFromStdmat(out, material, desc);
}
