#pragma once
// The graphics engine's screen-space drawer: lines, polylines, filled polygons, rectangles and
// textured rectangles in screen pixels (rhw 1), drawn at once. Each call writes its vertices into a
// 512-vertex dynamic buffer used as a ring (DISCARD when writing starts again at vertex 0, NOOVERWRITE
// behind the last write), runs pass 0 of its shader and issues one draw call. Longer point lists are
// drawn in pieces that fit the buffer. The device object makes one in Begin3D (Init with the device
// layer's draw shaders); until Init nothing is drawn. DrawRect is virtual so that its callers in the core library can
// reach it without linking this module, and can be checked through a drawer of their own.
// Main thread only.
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/math/mmPnt2.h"

#include <cstdint>
#include <memory>

class mgIDrawShaders;
class mgTextureDx;
class mgVBCtrl;
class mgVBDx;
class shdShader;

class mgDraw2D
{
public:
    static constexpr uint32_t BUFFER_VERTICES = 512;
    static constexpr uint32_t MAX_QUADS = BUFFER_VERTICES / 4; // quads of the textured ring

    struct Rect // pixels
    {
        float x = 0, y = 0, w = 0, h = 0;
    };

    mgDraw2D();
    virtual ~mgDraw2D();
    mgDraw2D(const mgDraw2D&) = delete;
    mgDraw2D& operator=(const mgDraw2D&) = delete;

    // Makes the coloured and textured shaders (in the device's shader bank, unique names from
    // "DefaultShaderObject") and the three buffers through the vertex-buffer manager. False when a
    // buffer cannot be made.
    bool Init(mgIDrawShaders& shaders, mgVBCtrl& buffers);

    void DrawLine(const mmPnt2<float>& p0, const mmPnt2<float>& p1, float z, const mgColor& colour);
    // A line strip through the points: n - 1 lines. Returns n.
    uint32_t DrawPolyline(const mmPnt2<float>* points, uint32_t n, float z, const mgColor& colour);
    // A filled convex polygon (fan from the first point): n - 2 triangles.
    void DrawPolygon(const mmPnt2<float>* points, uint32_t n, float z, const mgColor& colour);
    // Fill first (when given), then the one-pixel border (when given).
    void DrawRectCore(const Rect& rect, float z, const mgColor* border, const mgColor* fill);
    // The rectangle from corner p0 to corner p1 inclusive, filled or outlined in the colour.
    virtual void DrawRect(const mmPnt2<float>& p0, const mmPnt2<float>& p1, float z, const mgColor& colour,
                          bool filled);
    void DrawRect(const Rect& rect, float z, const mgColor& colour, bool filled);
    void DrawFramedRect(const mmPnt2<float>& p0, const mmPnt2<float>& p1, float z, const mgColor& border,
                        const mgColor& fill);
    void DrawFramedRect(const Rect& rect, float z, const mgColor& border, const mgColor& fill);
    // The texture over the inclusive rectangle; pixelExact maps one texel to one pixel (coordinates
    // up to the rectangle's size over the texture's allocated size), else the whole texture is
    // stretched. colours: four corner colours (top-left, top-right, bottom-right, bottom-left) or null
    // for opaque white.
    void DrawTexture(const mmPnt2<float>& p0, const mmPnt2<float>& p1, float z, mgTextureDx* texture,
                     bool pixelExact, const mgColor* colours);
    void DrawTexture(const Rect& rect, float z, mgTextureDx* texture, bool pixelExact, const mgColor* colours);
    // The source rectangle (texels) of the texture drawn 1:1 into the destination rectangle.
    void DrawTextureRegion(const Rect& source, const Rect& destination, float z, mgTextureDx* texture,
                           const mgColor* colours);
    // Four corners (top-left, top-right, bottom-right, bottom-left) with their coordinates, which are
    // moved by half a texel of the texture's size.
    void DrawTexturedQuad(const mmPnt2<float> corners[4], float z, const mmPnt2<float> uv[4], mgTextureDx* texture,
                          const mgColor* colours);

    // Ring state, for the curious: next vertex of the line and polygon rings, quads since the last
    // wrap, and the lock flags of the last write.
    uint32_t GetLinePosition() const { return m_linePosition; }
    uint32_t GetPolygonPosition() const { return m_polygonPosition; }
    uint32_t GetQuadCount() const { return m_quadCount; }
    uint32_t GetLastLockFlags() const { return m_lastLockFlags; }
    const std::shared_ptr<shdShader>& GetColourShader() const { return m_colourShader; }
    const std::shared_ptr<shdShader>& GetTextureShader() const { return m_textureShader; }

private:
    struct ColourVertex;
    struct TexturedVertex;
    // Appends the vertices to the ring at *position and draws them as `primitives` primitives.
    void Write(mgVBDx& buffer, uint32_t& position, const ColourVertex* vertices, uint32_t n, uint32_t primitives);
    void DrawQuad(const mmPnt2<float> corners[4], float z, const mmPnt2<float> uv[4], mgTextureDx* texture,
                  const mgColor* colours);

    std::shared_ptr<shdShader> m_colourShader, m_textureShader;
    std::shared_ptr<mgVBDx> m_lineBuffer;
    uint32_t m_linePosition = 0;
    std::shared_ptr<mgVBDx> m_polygonBuffer;
    uint32_t m_polygonPosition = 0;
    std::shared_ptr<mgVBDx> m_quadBuffer;
    uint32_t m_quadCount = 0;
    uint32_t m_lastLockFlags = 0;
};
