/*
 * Turns one particle material into what is needed to draw it: a texture with a triangle of
 * coordinates per frame, a colour gradient, a mask and a shader of one or two passes. The
 * constructor does the whole build in a fixed order, since the cache paths serve the gradient and
 * the atlas, and the transparency mode read from the material picks the passes. A sequence of
 * images is packed into an atlas that is kept on disk with its frame table and read back while
 * fresh. Drawing then goes through BeginPass, which applies a pass and binds texture and mask.
 */
#include "KXLIB/Graph3D/Particle/sysFRShader.h"

#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCache.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTexturePageAllocator.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DTypes.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <algorithm>
#include <string>

namespace
{
constexpr uint32_t kPIXEL_SHADER_11 = 0xFFFF0101u;
constexpr uint32_t kMAX_FRAMES = 4096; // frames of a sequence or of a ".uv" table

struct MapNames
{
    const shdTexmapBitmap* bitmap = nullptr; // the image (and its frames)
    const shdTexmapBitmap* gradient = nullptr;
};

const shdTexmapBitmap* SecondBitmap(const shdTexmapMulti* multi)
{
    return multi ? multi->GetSubBitmap(1) : nullptr;
}

// Finds the image and the gradient in one material slot by the kind of its map: a plain bitmap has
// no gradient, a multi map gives sub-maps 0 and 1, and a composite gives its first bitmap and the
// first gradient its multi maps offer. The pointers are borrowed from the material, which must
// outlive the result.
MapNames SlotNames(const shdStdmat& material, uint32_t slot)
{
    MapNames names;
    const shdTexmap* map = material.m_slots[slot].m_map.get();
    if (!map)
        return names;
    switch (map->GetKind())
    {
    case 0:
        names.bitmap = static_cast<const shdTexmapBitmap*>(map);
        break;
    case 1:
    {
        const auto* multi = static_cast<const shdTexmapMulti*>(map);
        names.bitmap = multi->GetSubBitmap(0);
        names.gradient = SecondBitmap(multi);
        break;
    }
    case 5:
        for (const std::unique_ptr<shdTexmap>& owned : static_cast<const shdComposite*>(map)->m_maps)
        {
            const shdTexmap* sub = owned.get();
            if (!sub)
                continue;
            if (sub->GetKind() == 0 && !names.bitmap)
                names.bitmap = static_cast<const shdTexmapBitmap*>(sub);
            else if (sub->GetKind() == 1 && !names.gradient)
                names.gradient = SecondBitmap(static_cast<const shdTexmapMulti*>(sub));
        }
        break;
    default:
        break;
    }
    return names;
}

// 0 means nothing to show, 1 a single image, more a sequence; the constructor picks its way by
// this number.
uint32_t FrameCount(const shdTexmapBitmap* bitmap)
{
    if (!bitmap || bitmap->m_fileName.GetLength() == 0)
        return 0;
    return bitmap->m_frames.empty() ? 1u : uint32_t(std::min<size_t>(bitmap->m_frames.size(), kMAX_FRAMES));
}

kxString TexturePath(const kxString& texturesFolder, const shdTexmapBitmap* bitmap, uint32_t frame)
{
    if (!bitmap || bitmap->m_fileName.GetLength() == 0)
        return kxString();
    kxString name;
    bitmap->GetFrameFileName(name, frame);
    // The name stays below the textures folder (refused, reported and "" otherwise).
    return shdTexturePath(texturesFolder, name);
}

kxString Concat(const kxString& a, const char* b)
{
    kxString out(a);
    out += b;
    return out;
}

// Makes every missing folder of the path, level by level.
void CreateDirectories(const kxString& folder)
{
    const char* text = folder.GetText();
    if (!text)
        return;
    std::string path(text);
    // Starts at 1 so that a leading slash is not taken for an empty folder name. "a/b/c" makes
    // "a", "a/b" and "a/b/c"; the results are ignored, as opening the file afterwards tells
    // whether it worked.
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/' || path[i] == '\\')
            kxCreateDirectory(kxString(path.substr(0, i).c_str()));
}

// Writes a cache file through a replacement beside it; false (reported) when it could not be made.
template <class Writer>
bool WriteCache(const kxString& path, Writer write)
{
    kxString folder;
    kxGetDirectory(folder, path);
    CreateDirectories(folder);
    kxHDFile file;
    if (file.OpenReplace(path))
    {
        file.SetDirection(kxSTREAM_WRITE);
        const bool written = write(file);
        if (file.Commit() && written)
            return true;
    }
    kxERROR(kxERR_STREAM, "cannot write particle cache <%s>", path.GetText());
    return false;
}
} // namespace

// Makes a triangle that covers the rectangle (u, v, width, height): its legs are twice the sides,
// so the rectangle's far corner falls on the middle of the long edge. (0.5, 0, 0.25, 0.25) gives
// (0.5, 0), (1, 0) and (0.5, 0.5); the whole image gives the 0, 0, 2, 0, 0, 2 used for single
// frames.
sysFRShader::Frame sysFRShader::s_FrameFromRect(const float rect[4])
{
    const float u = rect[0], v = rect[1], w = rect[2], h = rect[3];
    return Frame{{u, v, u + 2.0f * w, v, u, v + 2.0f * h}};
}

bool sysFRShader::s_SerializeFrames(kxStreamIO& stream, kxVector<Frame>& frames)
{
    uint32_t count = uint32_t(frames.size());
    if (!stream.Move(count))
        return false;
    if (stream.GetDirection() == kxSTREAM_READ)
    {
        // A frame is 6 floats of 4 bytes, hence 24. The count is bounded before the resize.
        if (count > kMAX_FRAMES || !stream.CanRead(24, count, "sysFRShader frames"))
        {
            frames.clear();
            return false;
        }
        frames.resize(count);
    }
    for (Frame& frame : frames)
        for (float& value : frame.uv)
            if (!stream.Move(value))
            {
                frames.clear();
                return false;
            }
    return true;
}

sysFRShader::sysFRShader(const kxString& path, bool fireBlend, bool /*flag*/) : m_path(path)
{
    kxString folder, name;
    kxGetDirectory(folder, path);
    kxGetFileName(name, path);
    const kxString shaders = Concat(folder, "/Shaders/");
    const kxString textures = Concat(folder, "/Textures/");
    // For the path fx/smoke this is fx/Shaders/smoke.stdmat, with the images in fx/Textures/.
    const kxString materialPath = Concat(Concat(shaders, name.GetText() ? name.GetText() : ""), ".stdmat");
    kxString cacheFolder = mgTextureCache::s_CacheFolder(shaders);
    // Must be set before LoadGradient and the atlas step, which add .grad, .dds and .uv to it.
    m_cacheStem = Concat(cacheFolder, name.GetText() ? name.GetText() : "");

    // 1. The material (a missing file leaves it empty).
    shdStdmat material;
    {
        kxFile file;
        if (file.Open(materialPath, "rb"))
        {
            file.SetDirection(kxSTREAM_READ);
            (void)material.Serialize(file);
        }
    }
    m_transparencyMode = material.m_transparencyMode;
    // These hold pointers into the local material, so it has to live until the frames are done.
    const MapNames colourMaps = SlotNames(material, 0);
    const MapNames opacityMaps = SlotNames(material, 1);

    // 2-3. The gradient.
    LoadGradient(TexturePath(textures, colourMaps.gradient, 0), TexturePath(textures, opacityMaps.gradient, 0));

    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgTextureCtrl* textureCtrl = engine && engine->GetDevice() ? engine->GetTextureCtrl() : nullptr;

    // 4. The mask: only texel (0, 0) is white.
    if (textureCtrl)
    {
        mgImageClass mask;
        if (mask.Create(2, 2, mgImageClass::FORMAT_A8R8G8B8))
        {
            // 2 x 2 texels of 4 bytes are 16 bytes; the first 4 are texel (0, 0). Stage 1
            // multiplies by this mask, so what samples another texel gets alpha 0 and fails the
            // alpha test while that is on.
            std::fill(mask.GetPixels(), mask.GetPixels() + 16, uint8_t(0));
            std::fill(mask.GetPixels(), mask.GetPixels() + 4, uint8_t(0xFF));
            m_mask = textureCtrl->CreateImage(mask, 1);
        }
    }

    // 5. The texture and its frames.
    const uint32_t frames = FrameCount(colourMaps.bitmap);
    if (frames == 0)
        UseDefaultTexture(material.m_slots[0].IsEmpty() ? kxString("no colour bitmap") : kxString("no frame"));
    else if (frames == 1)
    {
        const kxString colour = TexturePath(textures, colourMaps.bitmap, 0);
        const kxString opacity = TexturePath(textures, opacityMaps.bitmap, 0);
        if (textureCtrl)
            m_texture = opacity.GetLength() ? textureCtrl->Create2(colour, opacity, 0, false)
                                            : textureCtrl->CreateLuminance(colour, 0, false);
        m_frames.assign(1, Frame{{0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 2.0f}});
    }
    else
    {
        const kxString ddsPath = Concat(m_cacheStem, ".dds");
        const kxString uvPath = Concat(m_cacheStem, ".uv");
        kxDateTime ddsDate, materialDate;
        kxGetFileDate(ddsDate, ddsPath, true);
        kxGetFileDate(materialDate, materialPath, true);
        // An atlas as old as the material still counts as fresh; the date compared is the
        // material's, not that of the images.
        const bool fresh = kxFileExistsOnDisk(ddsPath, false) && !(ddsDate < materialDate);
        if (!(textureCtrl && fresh && ReadAtlas(ddsPath, uvPath)) && textureCtrl)
        {
            const uint32_t opacityFrames = FrameCount(opacityMaps.bitmap);
            mgTexturePageAllocator pages(textureCtrl);
            std::vector<kxString> colourNames;
            for (uint32_t i = 0; i < frames; ++i)
            {
                const kxString colour = TexturePath(textures, colourMaps.bitmap, i);
                // Opacity images are used when their number equals that of the colour images;
                // otherwise the colour image is passed as its own alpha.
                const kxString alpha =
                    opacityFrames == frames ? TexturePath(textures, opacityMaps.bitmap, i) : colour;
                pages.Register(colour, alpha, 512, 512);
                colourNames.push_back(colour);
            }
            m_texture = pages.Build(mgImageClass::FORMAT_A8R8G8B8, true);
            m_frames.clear();
            for (const kxString& colour : colourNames)
            {
                // The lookup's result is not tested, so each frame gets an entry and frame i stays
                // entry i.
                float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
                kxString file;
                kxGetFileName(file, colour);
                (void)pages.GetUV(file, rect);
                m_frames.push_back(s_FrameFromRect(rect));
            }
            if (m_texture)
            {
                WriteCache(ddsPath, [this](kxHDFile& out) {
                    kxStreamBin bytes;
                    return m_texture->SaveToStream(bytes) &&
                           out.Write(bytes.GetBuffer(), 1, bytes.GetSize()) == bytes.GetSize();
                });
                WriteCache(uvPath, [this](kxHDFile& out) { return s_SerializeFrames(out, m_frames); });
            }
        }
        // Also reached when there is no device: the frame list must not stay empty.
        if (m_frames.empty())
            UseDefaultTexture(kxString("no atlas"));
    }

    // 6. The passes.
    BuildPasses(fireBlend);
}

sysFRShader::~sysFRShader() = default;

void sysFRShader::UseDefaultTexture(const kxString& why)
{
    kxERROR(kxERR_STREAM, "particle shader <%s>: %s, drawn white", m_path.GetText(), why.GetText());
    // One full frame replaces whatever was there; without a device m_texture is left as it was.
    m_frames.assign(1, Frame{{0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 2.0f}});
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (engine && engine->GetDevice() && engine->GetTextureCtrl())
        m_texture = engine->GetTextureCtrl()->Create1(kxString("@ 255 255 255 255"), 1, false);
}

// Fills locals first and sets m_texture and m_frames at the end, so a failure leaves both as they
// were and the constructor builds the atlas. The small frame table is tried before the image, and
// a table with no frames counts as a failure.
bool sysFRShader::ReadAtlas(const kxString& dds, const kxString& uv)
{
    kxVector<Frame> frames;
    {
        kxHDFile file;
        if (!file.OpenFile(uv, "rb") || !s_SerializeFrames(file, frames) || frames.empty())
            return false;
    }
    kxStreamBin bytes;
    {
        kxHDFile file;
        if (!file.OpenFile(dds, "rb"))
            return false;
        const uint32_t size = file.GetSize();
        if (size == 0 || !bytes.Allocate(size) || file.Read(bytes.GetBuffer(), 1, size) != size)
            return false;
    }
    auto texture = kxMakeHeapShared<mgTextureDx>(mgHEAP_GRAPH_IMAGES);
    if (!texture->CreateFromStream(bytes, 1))
        return false;
    m_texture = texture;
    m_frames = std::move(frames);
    return true;
}

void sysFRShader::LoadGradient(const kxString& colourGradient, const kxString& opacityGradient)
{
    const kxString gradPath = Concat(m_cacheStem, ".grad");
    // No date is compared here, unlike for the atlas: a file that reads whole with no bytes left
    // over is used as it is, so new gradient images show once the .grad file is gone.
    if (kxFileExistsOnDisk(gradPath, false))
    {
        kxHDFile file;
        if (file.OpenFile(gradPath, "rb"))
        {
            file.SetDirection(kxSTREAM_READ);
            if (m_gradient.Serialize(file) && file.GetRemaining() == 0)
                return;
        }
        // A cache that cannot be read whole is never trusted: built again below.
    }
    m_gradient.BuildFromImages(colourGradient, opacityGradient);
    WriteCache(gradPath, [this](kxHDFile& out) { return m_gradient.Serialize(out); });
}

// Fire blend without additive mode splits colour and alpha over two passes; fire blend with
// additive mode gets an extra darkening pass when pixel shader 1.1 is not there; other cases get
// the final pass alone. Having no engine counts as below 1.1.
void sysFRShader::BuildPasses(bool fireBlend)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    const dispStateSet* defaults = engine && engine->GetDispDev() ? &engine->GetDispDev()->GetDefaults() : nullptr;
    const bool below11 = !engine || engine->GetPixelShaderVersion() < kPIXEL_SHADER_11;
    m_shader = std::make_unique<shdShader>(defaults);
    m_shader->SetFlags(fireBlend ? 32u : 4u);
    m_shader->SetName(kxString(fireBlend ? "FIRE BLEND pass" : "ADDITIVE pass"));
    auto common = [defaults](bool colourPass) {
        auto pass = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, defaults);
        // Culling is off so both faces show, depth writes are off further down so particles do not
        // hide one another, and the diffuse colour comes from the vertices.
        pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
        pass->SetRenderState(pl3DRS_LIGHTING, 0);
        pass->SetRenderState(pl3DRS_ALPHATESTENABLE, 1);
        pass->SetRenderState(pl3DRS_ALPHAREF, 4);
        pass->SetRenderState(pl3DRS_ALPHAFUNC, pl3DCMP_GREATEREQUAL);
        pass->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
        pass->SetRenderState(pl3DRS_ZWRITEENABLE, 0);
        pass->SetRenderState(pl3DRS_COLORVERTEX, 1);
        pass->SetRenderState(pl3DRS_DIFFUSEMATERIALSOURCE, pl3DMCS_COLOR1);
        pass->SetRenderState(pl3DRS_SPECULARMATERIALSOURCE, pl3DMCS_MATERIAL);
        pass->SetRenderState(pl3DRS_EMISSIVEMATERIALSOURCE, pl3DMCS_MATERIAL);
        pass->SetRenderState(pl3DRS_AMBIENTMATERIALSOURCE, pl3DMCS_MATERIAL);
        pass->SetColorOp(0, pl3DTA_TEXTURE, pl3DTOP_MODULATE, pl3DTA_DIFFUSE);
        pass->SetAlphaOp(0, pl3DTA_TEXTURE, pl3DTOP_MODULATE, pl3DTA_DIFFUSE);
        // The colour pass scales by the texture factor in place of the mask; the mask still cuts
        // it through alpha.
        if (colourPass)
            pass->SetColorOp(1, pl3DTA_CURRENT, pl3DTOP_MODULATE, pl3DTA_TFACTOR);
        else
            pass->SetColorOp(1, pl3DTA_TEXTURE, pl3DTOP_MODULATE, pl3DTA_CURRENT);
        pass->SetAlphaOp(1, pl3DTA_TEXTURE, pl3DTOP_MODULATE, pl3DTA_CURRENT);
        // Point sampling keeps the mask's edge hard; filtering would blend the white texel into
        // its black neighbours.
        pass->SetSamplerState(1, pl3DSAMP_MAGFILTER, pl3DTEXF_POINT);
        pass->SetSamplerState(1, pl3DSAMP_MINFILTER, pl3DTEXF_POINT);
        pass->SetSamplerState(0, pl3DSAMP_MIPFILTER, pl3DTEXF_POINT);
        pass->SetSamplerState(1, pl3DSAMP_MIPFILTER, pl3DTEXF_POINT);
        pass->SetTextureStageState(0, pl3DTSS_TEXCOORDINDEX, 0);
        pass->SetTextureStageState(1, pl3DTSS_TEXCOORDINDEX, 1);
        return pass;
    };
    const bool additive = m_transparencyMode == 1;
    if (fireBlend && !additive)
    {
        auto pass = common(true);
        pass->SetColorWriteMask("rgb");
        pass->SetBlend(pl3DBLEND_SRCALPHA, pl3DBLEND_INVSRCALPHA);
        m_shader->AddPass(pass);
    }
    if (fireBlend && additive && below11)
    {
        auto pass = common(true);
        pass->SetColorWriteMask("rgb");
        pass->SetBlend(pl3DBLEND_SRCALPHA, pl3DBLEND_INVSRCALPHA);
        // A factor of 0 makes the source black, so the blend leaves dest * (1 - alpha): alpha 0.25
        // keeps three quarters of the background.
        pass->SetRenderState(pl3DRS_TEXTUREFACTOR, 0);
        m_shader->AddPass(pass);
    }
    auto final = common(false);
    // With fire blend the result is src * (1 - dest) + dest, which nears 1 without passing it: 0.5
    // over 0.5 gives 0.75. Otherwise src * alpha is added and can saturate.
    if (additive)
        final->SetBlend(fireBlend ? pl3DBLEND_INVDESTCOLOR : pl3DBLEND_SRCALPHA, pl3DBLEND_ONE);
    else if (fireBlend)
    {
        // Alpha builds up as coverage: 0.5 over 0.5 gives 0.75, and the colour written by the
        // first pass is untouched.
        final->SetColorWriteMask("a");
        final->SetBlend(pl3DBLEND_INVDESTALPHA, pl3DBLEND_ONE);
    }
    else
        final->SetBlend(pl3DBLEND_SRCALPHA, pl3DBLEND_INVSRCALPHA);
    m_shader->AddPass(final);
}

void sysFRShader::BeginPass(uint32_t pass)
{
    std::shared_ptr<shdPass> p = m_shader ? m_shader->GetPass(pass) : nullptr;
    if (!p)
        return;
    // Textures are bound after the pass state. A missing one is unbound explicitly, or the stage
    // could go on using what an earlier draw left there.
    p->Apply();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    if (m_texture)
        m_texture->SetTexture(0);
    else if (device)
        device->SetTexture(0, nullptr);
    if (m_mask)
        m_mask->SetTexture(1);
    else if (device)
        device->SetTexture(1, nullptr);
}

void sysFRShader::SetAlphaTest(bool on)
{
    // BuildPasses makes two passes at most, so 2 reaches the whole shader. The state is stored in
    // the passes and holds until the next call; BeginPass then applies it.
    for (uint32_t i = 0; i < 2 && m_shader && i < m_shader->GetPassCount(); ++i)
        if (auto pass = m_shader->GetPass(i))
            pass->SetRenderState(pl3DRS_ALPHATESTENABLE, on ? 1u : 0u);
}

bool sysFRShader::TakesPart(uint32_t passId) const
{
    return m_shader && m_shader->MatchesPassMask(passId);
}

uint32_t sysFRShader::GetPassCount() const
{
    return m_shader ? m_shader->GetPassCount() : 0;
}

uint32_t sysFRShader::GetPassMask() const
{
    return m_shader ? m_shader->GetFlags() : 0;
}
