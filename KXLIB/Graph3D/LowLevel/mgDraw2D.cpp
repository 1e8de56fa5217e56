/*
 * Turns screen-space shapes into vertices and draws them at once through three ring buffers: line
 * strips, coloured fans and textured quads. Rectangles split into a fan for the fill and a strip
 * for the border, both of which end in Write, while the textured calls work out corners and
 * coordinates and end in DrawQuad. Init has to come first, because a drawing call returns early
 * when its buffer is missing. Each ring keeps its own position, but the record of the last lock
 * flags is shared by all three. The device is looked up through the engine at each draw.
 */
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/LowLevel/mgIDrawShaders.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Write copies these 20-byte records into the buffer as they are, so field order and size must
// agree with kColourFormat. An rhw of 1 marks a position already in screen space, which the
// device's matrices do not touch.
struct mgDraw2D::ColourVertex // format 0x20: x y z rhw, diffuse
{
    float x, y, z, rhw;
    uint32_t diffuse;
};

// DrawQuad fills these 28-byte records directly in the locked buffer, so a change here needs a
// matching kTexturedFormat.
struct mgDraw2D::TexturedVertex // format 0x10120: x y z rhw, diffuse, u v
{
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

namespace
{
constexpr mgVertexFormat kColourFormat = 0x20;
constexpr mgVertexFormat kTexturedFormat = 0x10120;
// DISCARD and NOOVERWRITE locks are valid only on dynamic buffers; write-only suits vertices that
// are not read back here.
constexpr uint32_t kUsage = pl3DUSAGE_DYNAMIC | pl3DUSAGE_WRITEONLY;

// Copies the first four bytes of the colour record unchanged, so the record's byte order in memory
// must be the one the device expects of a diffuse colour.
uint32_t Word(const mgColor& colour)
{
    uint32_t word = 0;
    std::memcpy(&word, &colour, sizeof(word));
    return word;
}

// The primitive type is fixed here, since DrawPrimitive is later given just a start vertex and a
// count. The new buffer is unlocked before it is handed over, so that each write can open its own
// lock. Null when the manager makes no buffer.
std::shared_ptr<mgVBDx> MakeBuffer(mgVBCtrl& buffers, mgVertexFormat format, ePrimitiveType type)
{
    std::shared_ptr<mgVBDx> buffer = buffers.CreateVB(mgDraw2D::BUFFER_VERTICES, kUsage, format, type);
    if (buffer)
        buffer->Unlock();
    return buffer;
}

// Without a shader, an engine or its draw shaders this does nothing, and the caller still goes on
// to draw with the state already set.
void RunPass(const std::shared_ptr<shdShader>& shader)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (mgIDrawShaders* shaders = shader && engine ? engine->GetDrawShaders() : nullptr)
        shaders->RunPass(*shader);
}

// Stream and vertex format must both be in place before DrawPrimitive, as another drawer may have
// left its own set.
void Bind(mgVBDx& buffer)
{
    buffer.SetStreamSource(0);
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        if (pl3DDevice* device = engine->GetDevice())
            device->SetFVF(buffer.GetFVF());
}
} // namespace

mgDraw2D::mgDraw2D() = default;

mgDraw2D::~mgDraw2D() = default;

// The result depends on the buffers alone; a missing shader does not count as failure. After a
// partial failure the shapes whose buffer was made can still be drawn, because each drawing method
// tests its own buffer.
bool mgDraw2D::Init(mgIDrawShaders& shaders, mgVBCtrl& buffers)
{
    m_colourShader = shaders.MakeShader(mgIDrawShaders::COLOUR_2D);
    m_textureShader = shaders.MakeShader(mgIDrawShaders::TEXTURE_2D);
    m_lineBuffer = MakeBuffer(buffers, kColourFormat, pl3DPT_LINESTRIP);
    m_polygonBuffer = MakeBuffer(buffers, kColourFormat, pl3DPT_TRIANGLEFAN);
    m_quadBuffer = MakeBuffer(buffers, kTexturedFormat, pl3DPT_TRIANGLEFAN);
    return m_lineBuffer && m_polygonBuffer && m_quadBuffer;
}

// Puts one batch behind the previous one, or back at vertex 0 when it does not fit, then draws it.
// Position moves on only after the draw, so a failed lock leaves no gap in the ring.
void mgDraw2D::Write(mgVBDx& buffer, uint32_t& position, const ColourVertex* vertices, uint32_t n, uint32_t primitives)
{
    if (n == 0 || n >= BUFFER_VERTICES)
        return;
    // The comparison keeps the last slot unused: at position 509 two vertices fit and end at 511,
    // but at 510 the sum is 512 and writing restarts at 0. For the same reason a batch may hold at
    // most 511 vertices.
    if (position + n >= BUFFER_VERTICES)
    {
        buffer.SetDiscardFlag();
        position = 0;
    }
    // NOOVERWRITE promises the device that vertices of earlier draws stay untouched, which holds
    // because position only grows between restarts. At position 0 that promise would be broken, so
    // the old contents are discarded instead.
    m_lastLockFlags = position > 0 ? pl3DLOCK_NOOVERWRITE : pl3DLOCK_DISCARD;
    void* bits = buffer.Lock(position, n, m_lastLockFlags);
    if (!bits)
        return;
    std::memcpy(bits, vertices, sizeof(ColourVertex) * n);
    buffer.Unlock();
    Bind(buffer);
    buffer.DrawPrimitive(position, primitives);
    position += n;
}

void mgDraw2D::DrawLine(const mmPnt2<float>& p0, const mmPnt2<float>& p1, float z, const mgColor& colour)
{
    if (!m_lineBuffer)
        return;
    RunPass(m_colourShader);
    const uint32_t c = Word(colour);
    const ColourVertex v[2] = {{p0.x, p0.y, z, 1, c}, {p1.x, p1.y, z, 1, c}};
    Write(*m_lineBuffer, m_linePosition, v, 2, 1);
}

uint32_t mgDraw2D::DrawPolyline(const mmPnt2<float>* points, uint32_t n, float z, const mgColor& colour)
{
    if (!m_lineBuffer || !points || n < 2)
        return n;
    RunPass(m_colourShader);
    const uint32_t c = Word(colour);
    // Pieces of at most 511 points; each goes on from the last point of the one before.
    constexpr uint32_t kPiece = BUFFER_VERTICES - 1;
    std::vector<ColourVertex> v;
    // The step is one less than the piece so that neighbouring pieces share a point and no line is
    // lost. With 600 points the pieces are 0 to 510 and 510 to 599, giving 510 + 89 = 599 lines.
    for (uint32_t first = 0; first + 1 < n; first += kPiece - 1)
    {
        const uint32_t count = std::min(kPiece, n - first);
        v.clear();
        for (uint32_t i = 0; i < count; ++i)
            v.push_back({points[first + i].x, points[first + i].y, z, 1, c});
        Write(*m_lineBuffer, m_linePosition, v.data(), count, count - 1);
    }
    return n;
}

void mgDraw2D::DrawPolygon(const mmPnt2<float>* points, uint32_t n, float z, const mgColor& colour)
{
    if (!m_polygonBuffer || !points || n < 3)
        return;
    RunPass(m_colourShader);
    const uint32_t c = Word(colour);
    // Pieces of at most 511 points, each a fan that repeats the first point.
    constexpr uint32_t kPiece = BUFFER_VERTICES - 1;
    std::vector<ColourVertex> v;
    // Each piece holds the first point plus up to 510 others, and the next one starts at the last
    // point used. With 600 points the first piece takes points 1 to 510 (509 triangles) and the
    // second 510 to 599 (89), together n - 2 = 598.
    for (uint32_t next = 1; next + 1 < n;)
    {
        const uint32_t count = std::min(kPiece - 1, n - next);
        v.clear();
        v.push_back({points[0].x, points[0].y, z, 1, c});
        for (uint32_t i = 0; i < count; ++i)
            v.push_back({points[next + i].x, points[next + i].y, z, 1, c});
        Write(*m_polygonBuffer, m_polygonPosition, v.data(), count + 1, count - 1);
        next += count - 1;
    }
}

void mgDraw2D::DrawRectCore(const Rect& r, float z, const mgColor* border, const mgColor* fill)
{
    if (fill)
    {
        const mmPnt2<float> p[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
        DrawPolygon(p, 4, z, *fill);
    }
    if (border)
    {
        // The border runs through the last covered pixel, not the far edge the fill uses. For x =
        // 10 and w = 100 the fill reaches to 110, which covers pixels 10 to 109, and the right
        // border line lies at 109.
        const float right = r.x + r.w - 1, bottom = r.y + r.h - 1;
        const mmPnt2<float> p[5] = {{r.x, r.y}, {right, r.y}, {right, bottom}, {r.x, bottom}, {r.x, r.y}};
        DrawPolyline(p, 5, z, *border);
    }
}

// Both corners belong to the rectangle, hence the + 1: from x = 10 to x = 19 the width is 10.
void mgDraw2D::DrawRect(const mmPnt2<float>& p0, const mmPnt2<float>& p1, float z, const mgColor& colour, bool filled)
{
    DrawRect(Rect{p0.x, p0.y, p1.x - p0.x + 1, p1.y - p0.y + 1}, z, colour, filled);
}

void mgDraw2D::DrawRect(const Rect& rect, float z, const mgColor& colour, bool filled)
{
    DrawRectCore(rect, z, filled ? nullptr : &colour, filled ? &colour : nullptr);
}

void mgDraw2D::DrawFramedRect(const mmPnt2<float>& p0, const mmPnt2<float>& p1, float z, const mgColor& border,
                              const mgColor& fill)
{
    DrawFramedRect(Rect{p0.x, p0.y, p1.x - p0.x + 1, p1.y - p0.y + 1}, z, border, fill);
}

void mgDraw2D::DrawFramedRect(const Rect& rect, float z, const mgColor& border, const mgColor& fill)
{
    DrawRectCore(rect, z, &border, &fill);
}

// A size of 0 from the texture falls back to a coordinate of 1, which avoids dividing by zero. In
// pixel-exact mode a rectangle from x = 0 to 63 on a texture 256 wide gets u = 64 / 256 = 0.25.
void mgDraw2D::DrawTexture(const mmPnt2<float>& p0, const mmPnt2<float>& p1, float z, mgTextureDx* texture,
                           bool pixelExact, const mgColor* colours)
{
    float u = 1, v = 1;
    if (pixelExact && texture)
    {
        uint32_t w = 0, h = 0;
        texture->GetSize(w, h);
        u = w ? (p1.x - p0.x + 1) / float(w) : 1;
        v = h ? (p1.y - p0.y + 1) / float(h) : 1;
    }
    // Half a pixel outwards on each side turns inclusive pixel positions into edges, so texel
    // centres fall on pixel centres: 0 to 63 becomes -0.5 to 63.5, a width of 64.
    const mmPnt2<float> corners[4] = {
        {p0.x - 0.5f, p0.y - 0.5f}, {p1.x + 0.5f, p0.y - 0.5f}, {p1.x + 0.5f, p1.y + 0.5f}, {p0.x - 0.5f, p1.y + 0.5f}};
    const mmPnt2<float> uv[4] = {{0, 0}, {u, 0}, {u, v}, {0, v}};
    DrawQuad(corners, z, uv, texture, colours);
}

void mgDraw2D::DrawTexture(const Rect& r, float z, mgTextureDx* texture, bool pixelExact, const mgColor* colours)
{
    DrawTexture({r.x, r.y}, {r.x + r.w - 1, r.y + r.h - 1}, z, texture, pixelExact, colours);
}

// The two sizes are independent, so a source 32 wide drawn into a destination 64 wide is stretched
// to double. Without a texture the divisors stay 1.
void mgDraw2D::DrawTextureRegion(const Rect& s, const Rect& d, float z, mgTextureDx* texture, const mgColor* colours)
{
    uint32_t w = 1, h = 1;
    if (texture)
        texture->GetSize(w, h);
    const float W = w ? float(w) : 1.0f, H = h ? float(h) : 1.0f;
    const mmPnt2<float> corners[4] = {{d.x - 0.5f, d.y - 0.5f},
                                      {d.x + d.w - 0.5f, d.y - 0.5f},
                                      {d.x + d.w - 0.5f, d.y + d.h - 0.5f},
                                      {d.x - 0.5f, d.y + d.h - 0.5f}};
    const float u0 = s.x / W, v0 = s.y / H, u1 = (s.x + s.w) / W, v1 = (s.y + s.h) / H;
    const mmPnt2<float> uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    DrawQuad(corners, z, uv, texture, colours);
}

// Here the corners are used as given and the coordinates carry the half-texel shift, the reverse
// of DrawTexture, which moves the corners. Applying both would shift the image twice.
void mgDraw2D::DrawTexturedQuad(const mmPnt2<float> corners[4], float z, const mmPnt2<float> uv[4], mgTextureDx* texture,
                                const mgColor* colours)
{
    float du = 0, dv = 0;
    if (texture)
        texture->GetHalfTexelSize(du, dv);
    const mmPnt2<float> moved[4] = {
        {uv[0].x + du, uv[0].y + dv}, {uv[1].x + du, uv[1].y + dv}, {uv[2].x + du, uv[2].y + dv}, {uv[3].x + du, uv[3].y + dv}};
    DrawQuad(corners, z, moved, texture, colours);
}

void mgDraw2D::DrawQuad(const mmPnt2<float> corners[4], float z, const mmPnt2<float> uv[4], mgTextureDx* texture,
                        const mgColor* colours)
{
    if (!m_quadBuffer)
        return;
    RunPass(m_textureShader);
    // Counted in quads, this ring can use the whole buffer: the 128th quad starts at vertex 127 *
    // 4 = 508 and ends at 511.
    if (m_quadCount >= MAX_QUADS)
    {
        m_quadBuffer->SetDiscardFlag();
        m_quadCount = 0;
    }
    m_lastLockFlags = m_quadCount > 0 ? pl3DLOCK_NOOVERWRITE : pl3DLOCK_DISCARD;
    auto* v = static_cast<TexturedVertex*>(m_quadBuffer->Lock(m_quadCount * 4, 4, m_lastLockFlags));
    if (!v)
        return;
    const mgColor white(255, 255, 255, 255);
    for (int32_t i = 0; i < 4; ++i)
        v[i] = {corners[i].x, corners[i].y, z, 1, Word(colours ? colours[i] : white), uv[i].x, uv[i].y};
    m_quadBuffer->Unlock();
    // Without a texture stage 0 is cleared, or the quad would show whatever an earlier draw left
    // bound.
    if (texture)
        texture->SetTexture(0);
    else if (mgEngineDx* engine = mgEngineDx::s_GetEngine(); engine && engine->GetDevice())
        engine->GetDevice()->SetTexture(0, nullptr);
    Bind(*m_quadBuffer);
    m_quadBuffer->DrawPrimitive(m_quadCount * 4, 2);
    ++m_quadCount;
}
