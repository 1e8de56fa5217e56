#include "KXLIB/OverlayWidget/moGraphicCtrl.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgUtils.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdPixelShader.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace
{
// The sprite vertex: position with reciprocal w, colour, one texture coordinate pair (28 bytes).
struct SpriteVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SpriteVertex) == 28);
constexpr size_t kQuadBytes = 6 * sizeof(SpriteVertex);
constexpr mgVertexFormat kSpriteFormat = 0x10120; // xyz rhw, diffuse, one texture pair

// Untextured quads carry this texture coordinate; textured ones lie in the page, well above it.
constexpr float kUntextured = -1024.0f;

// The sprite pass's pixel program. A textured quad takes the texture's colour and the texture's alpha
// times the vertex alpha (the texture stage states of the pass say the same); an untextured quad takes
// the vertex colour, so that backs and borders share a batch with any texture. A batch holds the quads
// of two textures (stages 0 and 1): a textured quad's vertex red, which its colour does not use, says
// which (0: stage 0, 255: stage 1). Alpha below 1/255 is dropped as the pass's alpha test (greater or
// equal, 1) does. Coordinates are read where the device's fixed vertex half had them before moving
// vertices on pixel centres (vNudge), as its own pixel half does.
const char* const kSpritePixelProgram = R"(#version 330 core
in vec4 vDiffuse;
in vec4 vStage0;
in float vNudge;
uniform sampler2D uStage0;
uniform sampler2D uStage1;
out vec4 oColor;
void main()
{
    vec4 coord = vStage0 - vNudge * dFdy(vStage0);
    vec4 first = texture(uStage0, coord.xy);
    vec4 second = texture(uStage1, coord.xy);
    vec4 texel = vDiffuse.r > 0.5 ? second : first;
    vec4 colour = vStage0.x > -512.0 ? vec4(texel.rgb, texel.a * vDiffuse.a) : vDiffuse;
    colour = clamp(colour, 0.0, 1.0);
    if (floor(colour.a * 255.0 + 0.5) < 1.0)
        discard;
    oColor = colour;
}
)";

std::string Upper(const char* text)
{
    std::string out(text ? text : "");
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Image names come from data: relative and without ".." (reported otherwise).
bool SafeDataPath(const kxString& path, const char* section)
{
    const char* text = path.GetText();
    const bool absolute = text[0] == '/' || text[0] == '\\' || (text[0] && text[1] == ':');
    bool up = false;
    for (const char* p = text; (p = std::strstr(p, "..")) != nullptr; p += 2)
        if ((p == text || p[-1] == '/' || p[-1] == '\\') && (p[2] == 0 || p[2] == '/' || p[2] == '\\'))
            up = true;
    if (absolute || up)
    {
        kxERROR(kxERR_FAILED, "moGraphicCtrl::Load () : texture '%s' : the file '%s' lies outside the data folder",
                section, text);
        return false;
    }
    return true;
}
} // namespace

moGraphicCtrl::moGraphicCtrl() = default;

moGraphicCtrl::~moGraphicCtrl()
{
    Unlock();
}

bool moGraphicCtrl::Load(const char* fileName)
{
    kxINI ini;
    if (!fileName || !ini.Load(kxString(fileName), true, true))
    {
        kxERROR(kxERR_WARNING, "moGraphicCtrl::Load () : Cannot load file : %s", fileName ? fileName : "");
        return false;
    }
    ReadFile(ini);
    if (!m_shader)
        CreateDefaultShader();
    return true;
}

void moGraphicCtrl::ReadFile(kxINI& ini)
{
    ReadSections(ini);
    for (int32_t i = 0; i < ini.GetParentCount(); ++i)
        if (kxINI* parent = ini.GetParent(i))
            ReadFile(*parent);
}

void moGraphicCtrl::ReadSections(kxINI& ini)
{
    for (int32_t s = 0; s < ini.GetSectionCount(); ++s)
    {
        const kxString& section = ini.GetSectionName(s);
        const char* name = section.GetText();
        if (name[0] == '#')
            continue;
        if (ini.GetInt(name, "SCENEGRAPH", 0) != 0)
        {
            moGraphicSceneGraph& graph = m_sceneGraphs[Upper(name)];
            ini.GetValue(name, "FILENAME", "");
            graph.fileName = ini.GetLastValue();
            ini.GetValue(name, "ANIM", "");
            graph.anim = ini.GetLastValue();
            ini.GetValue(name, "USERSTRING", "");
            graph.userString = ini.GetLastValue();
            graph.speed = ini.GetFloat(name, "SPEED", 1.0f);
            graph.nvDepthOffset = ini.GetFloat(name, "NV_DEPTH_OFFSET", -0.002f);
            graph.atiDepthBias = ini.GetFloat(name, "ATI_DEPTH_BIAS", 1.015f);
            graph.shadowDensity = ini.GetFloat(name, "SHADOW_DENSITY", 0.75f);
            continue;
        }
        auto entry = std::make_unique<moGraphicTexture>();
        std::vector<int32_t> size;
        ini.GetIntList(name, "SIZE", size);
        if (size.size() >= 4)
        {
            entry->x = size[0];
            entry->y = size[1];
            entry->width = size[2];
            entry->height = size[3];
        }
        else
        {
            if (!size.empty())
                kxERROR(kxERR_FAILED, "moGraphicCtrl::Load () : texture '%s' : SIZE needs four values, read %d",
                        name, static_cast<int32_t>(size.size()));
            entry->x = ini.GetInt(name, "X", 0);
            entry->y = ini.GetInt(name, "Y", 0);
            entry->width = ini.GetInt(name, "WIDTH", 1);
            entry->height = ini.GetInt(name, "HEIGHT", 1);
        }
        ini.GetValue(name, "FILENAME", "NULL");
        entry->fileName = ini.GetLastValue();
        if (!SafeDataPath(entry->fileName, name))
            entry->fileName = "NULL";
        entry->frameCount = ini.GetInt(name, "NB_OBJECTS", 1);
        std::vector<int32_t> skips;
        ini.GetIntList(name, "SKIP_LIST", skips);
        for (int32_t skip : skips)
            entry->skipMask |= 1u << (static_cast<uint32_t>(skip) & 31u);
        m_textures.push_back(std::move(entry));
        m_names[Upper(name)] = static_cast<int32_t>(m_textures.size() - 1);
    }
}

int32_t moGraphicCtrl::FindTexture(const char* name) const
{
    if (!name || m_textures.empty())
        return -1;
    auto it = m_names.find(Upper(name));
    return it == m_names.end() ? -1 : it->second;
}

const moGraphicSceneGraph* moGraphicCtrl::FindSceneGraph(const char* name) const
{
    auto it = m_sceneGraphs.find(Upper(name));
    return it == m_sceneGraphs.end() ? nullptr : &it->second;
}

bool moGraphicCtrl::IsFrameDrawn(int32_t texture, int32_t frame) const
{
    const moGraphicTexture* entry = GetTexture(texture);
    return !entry || (entry->skipMask & (1u << (static_cast<uint32_t>(frame) & 31u))) == 0;
}

void moGraphicCtrl::s_GetFrameRect(const moGraphicTexture& entry, int32_t frame, int32_t imageWidth, float out[4])
{
    int32_t x = entry.x;
    int32_t y = entry.y;
    for (int32_t i = 0; i < frame; ++i)
    {
        if (entry.skipMask & (1u << (static_cast<uint32_t>(i) & 31u)))
            continue;
        x += entry.width;
        if (x + entry.width > imageWidth)
        {
            x = 0;
            y += entry.height;
        }
    }
    out[0] = static_cast<float>(x);
    out[1] = static_cast<float>(y);
    out[2] = static_cast<float>(entry.width);
    out[3] = static_cast<float>(entry.height);
}

int32_t moGraphicCtrl::s_GetPlacementIndex(const moGraphicTexture& entry, int32_t frame)
{
    if (frame < 0 || frame >= entry.frameCount || (entry.skipMask & (1u << (static_cast<uint32_t>(frame) & 31u))))
        return 0;
    int32_t index = 0;
    for (int32_t i = 0; i < frame; ++i)
        if ((entry.skipMask & (1u << (static_cast<uint32_t>(i) & 31u))) == 0)
            ++index;
    return index;
}

void moGraphicCtrl::s_ImageSize(const moGraphicTexture& entry, const mgTextureDx* texture, uint32_t& width,
                               uint32_t& height)
{
    if (!texture)
        return;
    // Frames are texels of the image file; the device may hold it rescaled (a size it cannot have,
    // or below its smallest), so UVs are fractions of the image, not of the texture.
    if (entry.imageWidth && entry.imageHeight)
    {
        width = entry.imageWidth;
        height = entry.imageHeight;
        return;
    }
    texture->GetSize(width, height);
}

const std::shared_ptr<mgTextureDx>& moGraphicCtrl::LoadEntryTexture(moGraphicTexture& entry)
{
    if (!entry.texture)
    {
        mgEngineDx* engine = mgEngineDx::s_GetEngine();
        mgTextureCtrl* textures = engine ? engine->GetTextureCtrl() : nullptr;
        if (textures && kxStrICmp(entry.fileName.GetText(), "NULL") != 0)
        {
            textures->PushSettings();
            textures->SetSizeScale(1.0f);
            textures->SetFormatMode(2);
            entry.texture = textures->Create1(entry.fileName, 1, false);
            textures->PopSettings();
            pl3DXImageInfo info{};
            if (entry.texture && mgUtils::GetImageInfo(entry.fileName, info))
            {
                entry.imageWidth = info.width;
                entry.imageHeight = info.height;
            }
        }
    }
    return entry.texture;
}

// The source of a frame: a placement in a page, or the frame's texel rectangle of the entry's image.
bool moGraphicCtrl::SourceRect(int32_t texture, int32_t frame, moGraphicTexture*& entry, float texel[4], moUVRect& uv,
                               std::shared_ptr<mgTextureDx>& drawn)
{
    entry = GetTexture(texture);
    if (!entry)
        return false;
    if (!entry->placements.empty())
    {
        const size_t index = std::min(static_cast<size_t>(s_GetPlacementIndex(*entry, frame)), entry->placements.size() - 1);
        uv = entry->placements[index];
        drawn = index < entry->pages.size() ? entry->pages[index] : nullptr;
        return true;
    }
    drawn = LoadEntryTexture(*entry);
    uint32_t width = 0, height = 0;
    s_ImageSize(*entry, drawn.get(), width, height);
    s_GetFrameRect(*entry, frame, static_cast<int32_t>(width), texel);
    return true;
}

void moGraphicCtrl::DrawTexture(const float rect[4], float z, int32_t texture, bool, uint32_t colour, int32_t frame)
{
    moGraphicTexture* entry = nullptr;
    float texel[4] = {};
    moUVRect uv;
    std::shared_ptr<mgTextureDx> drawn;
    if (!SourceRect(texture, frame, entry, texel, uv, drawn))
        return;
    if (entry->placements.empty())
    {
        uint32_t w = 1, h = 1;
        s_ImageSize(*entry, drawn.get(), w, h);
        const float W = w ? static_cast<float>(w) : 1.0f;
        const float H = h ? static_cast<float>(h) : 1.0f;
        uv = {texel[0] / W + 0.5f / W, texel[1] / H + 0.5f / H, texel[2] / W, texel[3] / H};
    }
    AddQuad(rect, uv, z, drawn, colour);
}

void moGraphicCtrl::DrawTexturePart(const float rect[4], int32_t px, int32_t py, float z, int32_t texture,
                                    int32_t frame, uint32_t colour)
{
    if (px == 0 || py == 0)
        return;
    const float fx = static_cast<float>(std::abs(px)) * 0.01f;
    const float fy = static_cast<float>(std::abs(py)) * 0.01f;
    moGraphicTexture* entry = nullptr;
    float texel[4] = {};
    moUVRect uv;
    std::shared_ptr<mgTextureDx> drawn;
    if (!SourceRect(texture, frame, entry, texel, uv, drawn))
        return;
    const bool packed = !entry->placements.empty();
    if (packed)
    {
        const float du = uv.du * fx, dv = uv.dv * fy;
        if (px < 0)
            uv.u += uv.du - du;
        if (py < 0)
            uv.v += uv.dv - dv;
        uv.du = du;
        uv.dv = dv;
    }
    else
    {
        const float w = texel[2] * fx, h = texel[3] * fy;
        if (px < 0)
            texel[0] += texel[2] - w;
        if (py < 0)
            texel[1] += texel[3] - h;
        uint32_t W = 1, H = 1;
        if (drawn)
            s_ImageSize(*entry, drawn.get(), W, H);
        const float fw = W ? static_cast<float>(W) : 1.0f;
        const float fh = H ? static_cast<float>(H) : 1.0f;
        uv = {texel[0] / fw + 0.5f / fw, texel[1] / fh + 0.5f / fh, w / fw, h / fh};
    }
    float destination[4] = {rect[0], rect[1], rect[2] * fx, rect[3] * fy};
    float moveX = rect[2] - destination[2];
    float moveY = rect[3] - destination[3];
    if (!packed)
    {
        moveX = std::trunc(moveX);
        moveY = std::trunc(moveY);
    }
    if (px < 0)
        destination[0] += moveX;
    if (py < 0)
        destination[1] += moveY;
    AddQuad(destination, uv, z, drawn, colour);
}

void moGraphicCtrl::QueueText(float x, float y, float z, uint32_t colour, int32_t height, const char16_t* text,
                              mgFontDx* font)
{
    if (!text || !font)
        return;
    moGraphicText queued{x, y, z, colour, height, text, font};
    if (!m_clips.empty())
    {
        queued.clipped = true;
        std::copy(m_clips.back().rect, m_clips.back().rect + 4, queued.clip);
    }
    m_texts.push_back(queued);
}

void moGraphicCtrl::PushClip(const float rect[4])
{
    Clip clip{{rect[0], rect[1], std::max(rect[2], 0.0f), std::max(rect[3], 0.0f)}};
    if (!m_clips.empty())
    {
        // Inside the enclosing clip.
        const float* outer = m_clips.back().rect;
        const float x0 = std::max(clip.rect[0], outer[0]), y0 = std::max(clip.rect[1], outer[1]);
        const float x1 = std::min(clip.rect[0] + clip.rect[2], outer[0] + outer[2]);
        const float y1 = std::min(clip.rect[1] + clip.rect[3], outer[1] + outer[3]);
        clip = {{x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)}};
    }
    m_clips.push_back(clip);
}

void moGraphicCtrl::PopClip()
{
    if (!m_clips.empty())
        m_clips.pop_back();
}

bool moGraphicCtrl::ClipRect(const float rect[4], float out[4], float cut[4]) const
{
    std::copy(rect, rect + 4, out);
    std::fill(cut, cut + 4, 0.0f);
    if (m_clips.empty())
        return true;
    const float* clip = m_clips.back().rect;
    const float x0 = std::max(rect[0], clip[0]), y0 = std::max(rect[1], clip[1]);
    const float x1 = std::min(rect[0] + rect[2], clip[0] + clip[2]);
    const float y1 = std::min(rect[1] + rect[3], clip[1] + clip[3]);
    if (x1 <= x0 || y1 <= y0)
        return false;
    if (rect[2] > 0.0f)
    {
        cut[0] = (x0 - rect[0]) / rect[2];
        cut[2] = (rect[0] + rect[2] - x1) / rect[2];
    }
    if (rect[3] > 0.0f)
    {
        cut[1] = (y0 - rect[1]) / rect[3];
        cut[3] = (rect[1] + rect[3] - y1) / rect[3];
    }
    out[0] = x0;
    out[1] = y0;
    out[2] = x1 - x0;
    out[3] = y1 - y0;
    return true;
}

bool moGraphicCtrl::Lock()
{
    // Quads are written into memory of our own and only the vertices a batch uses go to the device
    // buffer when it is drawn: locking the whole buffer sent all of it at every batch.
    m_quadCount = 0;
    if (!m_buffer)
        return false;
    m_staging.resize(static_cast<size_t>(MAX_QUADS) * kQuadBytes);
    m_write = m_staging.data();
    return true;
}

void moGraphicCtrl::Unlock()
{
    m_write = nullptr;
}

void moGraphicCtrl::CutBatch(bool drawTexts)
{
    DrawBatch();
    if (drawTexts)
        DrawTexts();
    m_quadCount = 0;
    m_changeQuad = 0;
    m_slotCount = 0;
}

void moGraphicCtrl::MakeRoom()
{
    if (m_changeQuad == 0)
        CutBatch(false); // the quads of one texture fill the buffer: go on at vertex 0, the texts queued
    else
        DrawBeforeChange();
}

void moGraphicCtrl::DrawBeforeChange()
{
    if (!m_write || m_changeQuad == 0)
        return;
    const uint32_t kept = m_quadCount - m_changeQuad;
    m_quadCount = m_changeQuad;
    DrawBatch();
    std::memmove(m_staging.data(), m_staging.data() + static_cast<size_t>(m_changeQuad) * kQuadBytes,
                 static_cast<size_t>(kept) * kQuadBytes);
    m_quadCount = kept;
    m_changeQuad = 0; // the stages stay: the kept quads name theirs
}

void moGraphicCtrl::AddQuad(const float rect[4], const moUVRect& uv, float z, const std::shared_ptr<mgTextureDx>& texture,
                            uint32_t colour)
{
    if (!m_write)
        return; // outside a frame or without a buffer
    float kept[4], cut[4];
    if (!ClipRect(rect, kept, cut))
        return; // wholly outside the clip
    // Texts queued since the last change of texture lie between the quads before the change and those
    // after it: the batch is drawn, then the texts. Without texts the quads of the next texture join the
    // batch while it has a stage for them: the quads are drawn in the same order either way.
    if (m_hasBatchTexture && texture != m_batchTexture)
    {
        if (!m_texts.empty())
            CutBatch(true);
        m_changeQuad = m_quadCount;
    }
    m_batchTexture = texture;
    m_hasBatchTexture = true;
    if (m_quadCount >= MAX_QUADS)
        MakeRoom();
    uint32_t slot = 0;
    while (slot < m_slotCount && m_slots[slot] != texture)
        ++slot;
    if (slot == m_slotCount)
    {
        if (m_slotCount == m_slotLimit)
        {
            CutBatch(false);
            slot = 0;
        }
        m_slots[slot] = texture;
        m_slotCount = slot + 1;
    }
    colour = (colour & 0xFF00FFFFu) | (slot ? 0x00FF0000u : 0u); // the red the pixel program reads the stage from
    const float x = kept[0], y = kept[1], w = kept[2], h = kept[3];
    const float u0 = uv.u + uv.du * cut[0], u1 = uv.u + uv.du * (1.0f - cut[2]);
    const float v0 = uv.v + uv.dv * cut[1], v1 = uv.v + uv.dv * (1.0f - cut[3]);
    const SpriteVertex quad[6] = {{x, y + h, z, 1.0f, colour, u0, v1},     {x, y, z, 1.0f, colour, u0, v0},
                                  {x + w, y, z, 1.0f, colour, u1, v0},     {x, y + h, z, 1.0f, colour, u0, v1},
                                  {x + w, y, z, 1.0f, colour, u1, v0},     {x + w, y + h, z, 1.0f, colour, u1, v1}};
    std::memcpy(m_write + static_cast<size_t>(m_quadCount) * sizeof(quad), quad, sizeof(quad));
    ++m_quadCount;
}

void moGraphicCtrl::AddColourQuad(const float rect[4], float z, uint32_t colour)
{
    if (!m_write || (colour >> 24) == 0)
        return;
    float kept[4], cut[4];
    if (!ClipRect(rect, kept, cut))
        return; // wholly outside the clip
    if (m_quadCount >= MAX_QUADS)
        MakeRoom();
    const float x = kept[0], y = kept[1], w = kept[2], h = kept[3], t = kUntextured;
    const SpriteVertex quad[6] = {{x, y + h, z, 1.0f, colour, t, t}, {x, y, z, 1.0f, colour, t, t},
                                  {x + w, y, z, 1.0f, colour, t, t}, {x, y + h, z, 1.0f, colour, t, t},
                                  {x + w, y, z, 1.0f, colour, t, t}, {x + w, y + h, z, 1.0f, colour, t, t}};
    std::memcpy(m_write + static_cast<size_t>(m_quadCount) * sizeof(quad), quad, sizeof(quad));
    ++m_quadCount;
}

void moGraphicCtrl::AddFramedRect(float x0, float y0, float x1, float y1, float z, uint32_t border, uint32_t fill)
{
    // Pixel centres lie on whole coordinates: a quad from a to b covers the centres a <= c < b. The
    // outline is the closed line through (x0, y0), (x1, y0), (x1, y1) and (x0, y1): each side covers
    // the pixels from its start towards its end, leaving the end's pixel to the next side, whichever
    // way it runs (a rectangle given right to left or bottom up is drawn as the line would be).
    const float inside[4] = {x0, y0, x1 - x0 + 1.0f, y1 - y0 + 1.0f};
    AddColourQuad(inside, z, fill);
    auto side = [&](float from, float to, float across, bool horizontal) {
        if (from == to)
            return;
        const float half = to > from ? 0.5f : -0.5f;
        const float start = std::min(from - half, to - half), length = std::abs(to - from);
        const float rect[4] = {horizontal ? start : across - 0.5f, horizontal ? across - 0.5f : start,
                               horizontal ? length : 1.0f, horizontal ? 1.0f : length};
        AddColourQuad(rect, z, border);
    };
    side(x0, x1, y0, true);
    side(y0, y1, x1, false);
    side(x1, x0, y1, true);
    side(y1, y0, x0, false);
}

void moGraphicCtrl::DrawBatch()
{
    if (m_quadCount == 0 || !m_buffer || m_staging.empty())
        return;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!device)
        return;
    // The batches of a frame follow one another in the buffer; it is discarded only when the next
    // batch does not fit behind the last (each discard makes the device find fresh memory for it all).
    const uint32_t vertices = 6 * m_quadCount;
    if (m_nextVertex + vertices > VERTEX_COUNT)
        m_nextVertex = 0;
    const uint32_t first = m_nextVertex;
    if (first == 0)
        m_buffer->SetDiscardFlag();
    void* bits = m_buffer->Lock(first, vertices, first == 0 ? pl3DLOCK_DISCARD : pl3DLOCK_NOOVERWRITE);
    if (!bits)
        return;
    std::memcpy(bits, m_staging.data(), static_cast<size_t>(m_quadCount) * kQuadBytes);
    m_buffer->Unlock();
    m_nextVertex = first + vertices;
    m_buffer->SetStreamSource(0);
    const shdPixelShader* program = nullptr;
    if (m_shader)
    {
        m_shader->RenderPass(engine->GetDispDev(), 0);
        if (const std::shared_ptr<shdPass> pass = m_shader->GetPass(0); pass && pass->GetPixelShader())
            program = pass->GetPixelShader().get();
    }
    device->SetPixelShader(program ? program->GetD3DShader() : nullptr);
    // Stages without a texture of the batch read white; stage 1 is let go after the draw.
    for (uint32_t stage = 0; stage < m_slotLimit; ++stage)
    {
        mgTextureDx* texture = stage < m_slotCount ? m_slots[stage].get() : nullptr;
        if (!texture)
            texture = m_white.get();
        if (texture)
            texture->SetTexture(stage);
        else
            device->SetTexture(stage, nullptr);
    }
    device->SetFVF(m_buffer->GetFVF());
    m_buffer->DrawPrimitive(first, 2 * m_quadCount);
    device->SetPixelShader(nullptr); // the drawers after the batch (texts, 2D) run the fixed function
    for (uint32_t stage = 1; stage < m_slotLimit; ++stage)
        device->SetTexture(stage, nullptr);
    ++m_batches;
    m_quadsDrawn += m_quadCount;
}

void moGraphicCtrl::DrawTexts()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    for (const moGraphicText& text : m_texts)
    {
        const mgColor colour(static_cast<uint8_t>(text.colour >> 16), static_cast<uint8_t>(text.colour >> 8),
                             static_cast<uint8_t>(text.colour), static_cast<uint8_t>(text.colour >> 24));
        if (!text.clipped || !device)
        {
            text.font->DrawCachedTextW(text.x, text.y, text.z, &colour, text.text, static_cast<uint32_t>(text.height));
            continue;
        }
        // The pixels whose centres lie inside the clip, as the quads cut to it cover; the device's
        // scissor state is given back afterwards.
        const float* clip = text.clip;
        const pl3DRect scissor{static_cast<int32_t>(std::max(std::ceil(clip[0]), 0.0f)),
                               static_cast<int32_t>(std::max(std::ceil(clip[1]), 0.0f)),
                               static_cast<int32_t>(std::max(std::ceil(clip[0] + clip[2]), 0.0f)),
                               static_cast<int32_t>(std::max(std::ceil(clip[1] + clip[3]), 0.0f))};
        if (scissor.right <= scissor.left || scissor.bottom <= scissor.top)
            continue; // nothing of the text can show
        uint32_t wasOn = 0;
        pl3DRect was{};
        device->GetRenderState(pl3DRS_SCISSORTESTENABLE, &wasOn);
        device->GetScissorRect(&was);
        device->SetScissorRect(&scissor);
        device->SetRenderState(pl3DRS_SCISSORTESTENABLE, 1);
        text.font->DrawCachedTextW(text.x, text.y, text.z, &colour, text.text, static_cast<uint32_t>(text.height));
        device->SetRenderState(pl3DRS_SCISSORTESTENABLE, wasOn);
        device->SetScissorRect(&was);
    }
    m_texts.clear();
}

bool moGraphicCtrl::CreateVertexBuffer()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgVBCtrl* buffers = engine ? engine->GetVBCtrl() : nullptr;
    if (!buffers)
        return false;
    m_buffer = buffers->CreateVB(VERTEX_COUNT, pl3DUSAGE_DYNAMIC | pl3DUSAGE_WRITEONLY, kSpriteFormat, pl3DPT_TRIANGLELIST);
    if (!m_buffer)
        return false;
    m_buffer->Unlock();
    m_write = nullptr;
    m_staging.clear();
    if (!m_shader)
        CreateDefaultShader();
    if (!m_white)
    {
        // One opaque white texel: what a stage without a texture reads.
        m_white = engine->GetTextureCtrl()->CreateDynamicUnique(1, 1, 10, 1, false);
        void* bits = nullptr;
        uint32_t pitch = 0;
        pl3DSurfaceDesc desc{};
        if (m_white && m_white->LockSurface(0, bits, pitch, desc))
        {
            const uint32_t white = 0xFFFFFFFFu;
            std::memcpy(bits, &white, sizeof(white));
            m_white->UnlockSurface();
        }
        else
            m_white.reset();
    }
    return true;
}

void moGraphicCtrl::BeginFrame()
{
    m_nextVertex = 0;
    m_hasBatchTexture = false;
    m_batchTexture.reset();
    m_slotCount = 0;
    m_changeQuad = 0;
    Lock();
}

void moGraphicCtrl::EndFrame()
{
    Unlock();
}

void moGraphicCtrl::Flush()
{
    DrawBatch();
    m_quadCount = 0;
    m_changeQuad = 0;
    m_slotCount = 0;
    DrawTexts();
}

void moGraphicCtrl::CreateDefaultShader()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgEngineBank* bank = engine ? engine->GetEngineBank() : nullptr;
    if (!bank)
        return;
    shdBank& shaders = bank->GetShaderBank();
    kxString name("DefaultShaderObject");
    shdBank::MakeUniqueName(name);
    auto shader = std::make_shared<shdShader>(shaders.GetStateTable());
    auto pass = std::make_shared<shdPass>(shaders.GetStateTable());
    pass->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
    pass->SetRenderState(pl3DRS_SRCBLEND, pl3DBLEND_SRCALPHA);
    pass->SetRenderState(pl3DRS_DESTBLEND, pl3DBLEND_INVSRCALPHA);
    pass->SetRenderState(pl3DRS_ALPHATESTENABLE, 1);
    pass->SetRenderState(pl3DRS_ALPHAFUNC, pl3DCMP_GREATEREQUAL);
    pass->SetRenderState(pl3DRS_ALPHAREF, 1);
    pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    pass->SetRenderState(pl3DRS_LIGHTING, 0);
    // The depth test orders the interface by the widgets' depths whatever the states before.
    pass->SetRenderState(pl3DRS_ZENABLE, 1);
    pass->SetRenderState(pl3DRS_ZFUNC, pl3DCMP_LESSEQUAL);
    pass->SetRenderState(pl3DRS_ZWRITEENABLE, 1);
    pass->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
    pass->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_TEXTURE);
    pass->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_MODULATE);
    pass->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_TEXTURE);
    pass->SetTextureStageState(0, pl3DTSS_ALPHAARG2, pl3DTA_DIFFUSE);
    pass->SetTextureStageState(1, pl3DTSS_COLOROP, pl3DTOP_DISABLE);
    pass->SetTextureStageState(1, pl3DTSS_ALPHAOP, pl3DTOP_DISABLE);
    pass->SetSamplerState(0, pl3DSAMP_MINFILTER, pl3DTEXF_POINT);
    pass->SetSamplerState(0, pl3DSAMP_MAGFILTER, pl3DTEXF_POINT);
    pass->SetSamplerState(0, pl3DSAMP_MIPFILTER, pl3DTEXF_POINT);
    pass->SetSamplerState(1, pl3DSAMP_MINFILTER, pl3DTEXF_POINT);
    pass->SetSamplerState(1, pl3DSAMP_MAGFILTER, pl3DTEXF_POINT);
    pass->SetSamplerState(1, pl3DSAMP_MIPFILTER, pl3DTEXF_POINT);
    pass->SetPixelShader("OverlaySpritePixelProgram", kSpritePixelProgram);
    shader->AddPass(pass);
    // Without the pixel program a batch can only tell one texture.
    m_slotLimit = pass->GetPixelShader() && pass->GetPixelShader()->GetD3DShader() ? MAX_SLOTS : 1;
    shaders[name] = shader;
    m_shader = shader;
}

int32_t moFontTable::AddFont(const char* name, mgFontDx* font)
{
    m_fonts.push_back(font);
    const int32_t index = static_cast<int32_t>(m_fonts.size() - 1);
    m_names[Upper(name)] = index;
    return index;
}

int32_t moFontTable::GetFont(const char* name, uint32_t size)
{
    auto it = m_names.find(Upper(name));
    if (it != m_names.end())
        return it->second;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgFontCtrl* fonts = engine ? engine->GetFontCtrl() : nullptr;
    mgFontDx* font = fonts && name ? fonts->LoadFont(name, size, 0, 3) : nullptr;
    if (!font)
        return -1;
    return AddFont(name, font);
}
