#pragma once
// The overlay's graphics catalogue and 2D renderer: the interface textures (each a rectangle of
// frames in an image, found by name, addressed by index), named scene-graph descriptions, and the
// sprite batch through which every interface quad is drawn, with the queue of texts drawn at the
// batch's boundaries. Graphic databases (INI) fill it; several may be loaded into one catalogue.
//
// Per frame: BeginFrame, the widgets' DrawTexture / DrawTexturePart / AddColourQuad / AddFramedRect /
// QueueText, EndFrame, Flush. A batch holds the quads of up to two textures and is cut when a third
// comes, when the buffer is full, or when the texture changes with texts queued: texts queued between
// two texture changes are drawn after the quads before the change and before those after it. Whoever
// draws outside the batch during its frame calls DrawBeforeChange first: what it draws then lies over
// the quads before the last change of texture and under the quads after it, as texts do. Untextured
// quads (backs, borders) join the batch of whatever texture. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class kxINI;
class mgFontDx;
class mgTextureDx;
class mgVBDx;
class shdShader;

struct moUVRect
{
    float u = 0.0f, v = 0.0f, du = 0.0f, dv = 0.0f;
};

struct moGraphicTexture
{
    kxString fileName;
    std::shared_ptr<mgTextureDx> texture; // loaded when first drawn unpacked
    int32_t x = 0, y = 0, width = 1, height = 1; // the first frame in the image, texels
    int32_t frameCount = 1;
    uint32_t skipMask = 0; // bit (i mod 32): frame i is left out of the image
    std::vector<moUVRect> placements; // one per drawn frame once packed into pages
    std::vector<std::shared_ptr<mgTextureDx>> pages; // the page of each placement
    // The image file's size in texels, read when the texture is loaded (0: unknown). The device may hold
    // the image rescaled (to its smallest size, for instance), so frames are measured against this.
    uint32_t imageWidth = 0, imageHeight = 0;
};

struct moGraphicSceneGraph
{
    kxString fileName, anim, userString;
    float speed = 1.0f;
    float nvDepthOffset = -0.002f;
    float atiDepthBias = 1.015f;
    float shadowDensity = 0.75f;
};

struct moGraphicText
{
    float x, y, z;
    uint32_t colour; // ARGB
    int32_t height;
    const char16_t* text; // not owned: lives until the queue is drawn
    mgFontDx* font;
    bool clipped = false;            // drawn only inside the clip rectangle below
    float clip[4] = {0, 0, 0, 0};    // x, y, width, height in screen pixels
};

class moGraphicCtrl
{
public:
    static constexpr uint32_t VERTEX_COUNT = 4096;
    static constexpr uint32_t MAX_QUADS = VERTEX_COUNT / 6; // 682 quads of two triangles

    moGraphicCtrl();
    ~moGraphicCtrl();
    moGraphicCtrl(const moGraphicCtrl&) = delete;
    moGraphicCtrl& operator=(const moGraphicCtrl&) = delete;

    // Adds the textures and scene graphs of a graphic database; a file that cannot be loaded is
    // reported and leaves the catalogue as it was.
    bool Load(const char* fileName);
    int32_t FindTexture(const char* name) const; // -1 when none has the name (compared upper-cased)
    moGraphicTexture* GetTexture(int32_t index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_textures.size() ? m_textures[index].get() : nullptr;
    }
    int32_t GetTextureCount() const { return static_cast<int32_t>(m_textures.size()); }
    const moGraphicSceneGraph* FindSceneGraph(const char* name) const;
    bool IsFrameDrawn(int32_t texture, int32_t frame) const;
    // The frame's texel rectangle (x, y, width, height) in an image imageWidth texels wide: frames
    // run left to right in rows of the entry's height, later rows from x = 0; skipped frames take
    // no place.
    static void s_GetFrameRect(const moGraphicTexture& entry, int32_t frame, int32_t imageWidth, float out[4]);
    // The placement of a frame of a packed entry: 0 for a frame at or past the count or skipped.
    static int32_t s_GetPlacementIndex(const moGraphicTexture& entry, int32_t frame);

    // Rectangles are x, y, width, height in screen pixels; colours ARGB; smaller z is nearer.
    void DrawTexture(const float rect[4], float z, int32_t texture, bool mosaic, uint32_t colour, int32_t frame);
    // A cropped quad: |px| and |py| percent of the frame and of the rectangle; negative keeps the
    // right (or bottom) part. Nothing for 0.
    void DrawTexturePart(const float rect[4], int32_t px, int32_t py, float z, int32_t texture, int32_t frame,
                         uint32_t colour);
    void QueueText(float x, float y, float z, uint32_t colour, int32_t height, const char16_t* text, mgFontDx* font);
    // A quad of a texture (null: untextured) with its UV rectangle.
    void AddQuad(const float rect[4], const moUVRect& uv, float z, const std::shared_ptr<mgTextureDx>& texture,
                 uint32_t colour);

    // An untextured quad in the colour (ARGB); nothing for a colour of alpha 0, which the alpha test
    // would drop whole.
    void AddColourQuad(const float rect[4], float z, uint32_t colour);
    // The rectangle from (x0, y0) to (x1, y1), both included: filled in the fill colour, then its
    // one-pixel outline in the border colour, each outline pixel once.
    void AddFramedRect(float x0, float y0, float x1, float y1, float z, uint32_t border, uint32_t fill);
    // The clip rectangle (x, y, width, height in screen pixels) of what is drawn until PopClip: quads
    // are cut to it (their texture coordinates with them) and queued texts drawn through the device's
    // scissor rectangle. A clip pushed inside another keeps to both. PopClip without a clip does nothing.
    void PushClip(const float rect[4]);
    void PopClip();
    bool HasClip() const { return !m_clips.empty(); }

    // Between BeginFrame and EndFrame with a buffer: quads go into the batch.
    bool IsInFrame() const { return m_write != nullptr; }
    // Before drawing anything outside the batch during its frame: draws the quads queued before the last
    // change of texture, which are below what comes next; those of the current texture stay queued.
    void DrawBeforeChange();

    bool CreateVertexBuffer();
    void BeginFrame();
    void EndFrame();
    void Flush();

    // Counters since the last ResetStats: batches drawn and quads drawn.
    uint32_t GetBatchCount() const { return m_batches; }
    uint32_t GetQuadsDrawn() const { return m_quadsDrawn; }
    void ResetStats() { m_batches = m_quadsDrawn = 0; }
    const std::shared_ptr<shdShader>& GetDefaultShader() const { return m_shader; }

private:
    void ReadFile(kxINI& ini);
    void ReadSections(kxINI& ini);
    bool Lock();
    void Unlock();
    void DrawBatch();
    void DrawTexts();
    // The rectangle cut to the innermost clip, and the fractions of its width and height kept on each side
    // (left, top, right, bottom: 0 keeps the edge); false when nothing of it is left.
    bool ClipRect(const float rect[4], float out[4], float cut[4]) const;
    // Draws the pending quads and starts a fresh buffer; the queued texts too at a change of texture.
    // A full buffer keeps them queued: the quads of one texture stay one run below its texts.
    void CutBatch(bool drawTexts);
    // The buffer is full: draws the quads before the last change of texture, or all of them when they
    // are all of one texture.
    void MakeRoom();
    const std::shared_ptr<mgTextureDx>& LoadEntryTexture(moGraphicTexture& entry);
    // The size of the entry's image file (the texture's own size when unknown); unchanged without a
    // texture.
    static void s_ImageSize(const moGraphicTexture& entry, const mgTextureDx* texture, uint32_t& width,
                            uint32_t& height);
    bool SourceRect(int32_t texture, int32_t frame, moGraphicTexture*& entry, float texel[4], moUVRect& uv,
                    std::shared_ptr<mgTextureDx>& drawn);
    void CreateDefaultShader();

    std::vector<std::unique_ptr<moGraphicTexture>> m_textures;
    std::unordered_map<std::string, int32_t> m_names;
    std::vector<moGraphicText> m_texts;
    struct Clip
    {
        float rect[4];
    };
    std::vector<Clip> m_clips; // the innermost last
    std::shared_ptr<mgVBDx> m_buffer;
    std::vector<uint8_t> m_staging; // the quads of the batch, copied into the buffer when it is drawn
    uint8_t* m_write = nullptr;     // into m_staging while in a frame with a buffer
    uint32_t m_nextVertex = 0;      // where the next batch goes in the buffer
    std::shared_ptr<mgTextureDx> m_batchTexture; // the texture of the last textured quad
    bool m_hasBatchTexture = false;
    static constexpr uint32_t MAX_SLOTS = 2;
    std::shared_ptr<mgTextureDx> m_slots[MAX_SLOTS]; // the batch's textures, by stage
    uint32_t m_slotCount = 0;
    uint32_t m_slotLimit = 1; // two with the pixel program
    uint32_t m_changeQuad = 0; // the first queued quad since the last change of texture
    uint32_t m_quadCount = 0;
    std::shared_ptr<shdShader> m_shader;
    std::shared_ptr<mgTextureDx> m_white; // bound for batches without a texture: reads as white
    std::unordered_map<std::string, moGraphicSceneGraph> m_sceneGraphs;
    uint32_t m_batches = 0;
    uint32_t m_quadsDrawn = 0;
};

// The widget manager's fonts, by name and index.
class moFontTable
{
public:
    // The index of the font of that name (upper-cased); a new name loads the font from the file of
    // that name through the engine's font manager. -1 when it cannot be loaded.
    int32_t GetFont(const char* name, uint32_t size);
    mgFontDx* GetFontAt(int32_t index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_fonts.size() ? m_fonts[index] : nullptr;
    }
    int32_t GetCount() const { return static_cast<int32_t>(m_fonts.size()); }
    int32_t AddFont(const char* name, mgFontDx* font); // for fonts made elsewhere; the index

private:
    std::vector<mgFontDx*> m_fonts; // not owned: the engine's font manager keeps them
    std::unordered_map<std::string, int32_t> m_names;
};
