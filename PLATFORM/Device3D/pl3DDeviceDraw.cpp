// The device's draws: vertex layout and bounds, the fixed-function program's key and values, and the
// GL state the render and sampler states stand for, set lazily before each draw.
#include "PLATFORM/Device3D/pl3DDevice.h"

#include "PLATFORM/Device3D/pl3DBaseTexture.h"
#include "PLATFORM/Device3D/pl3DBuffer.h"
#include "PLATFORM/Device3D/pl3DContext.h"
#include "PLATFORM/Device3D/pl3DDriverWork.h"
#include "PLATFORM/Device3D/pl3DFormats.h"
#include "PLATFORM/Device3D/pl3DGL.h"
#include "PLATFORM/Device3D/pl3DProgramCache.h"
#include "PLATFORM/Device3D/pl3DReport.h"
#include "PLATFORM/Device3D/pl3DShaderAsm.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Device3D/pl3DVertexDeclaration.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Float-valued states are kept as raw 32-bit words, so this reads the bits and does not convert
// the number: 0x3F800000 gives 1.0, where a cast would give about 1.07 billion.
float AsFloat(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

// Alpha sits in the top byte of the packed word but goes last in the output: 0x80FF0000 gives red
// 1, green 0, blue 0 and alpha 128 / 255, about 0.502.
void Unpack(uint32_t argb, float out[4])
{
    out[0] = ((argb >> 16) & 0xFF) / 255.0f;
    out[1] = ((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (argb & 0xFF) / 255.0f;
    out[3] = (argb >> 24) / 255.0f;
}

void Put(const pl3DColorValue& c, float out[4])
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// With row vectors the left matrix acts first, so Multiply(world, view) carries a point through
// world and then view. The result must start at zero because the loop adds into it.
pl3DMatrix Multiply(const pl3DMatrix& a, const pl3DMatrix& b)
{
    pl3DMatrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// The inverse transpose of the upper 3 x 3, which carries normals; the matrix itself when singular.
pl3DMatrix NormalMatrix(const pl3DMatrix& m)
{
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    // A, B and C are the cofactors of the first row, used both for the determinant and for the
    // first row of the result. A scale of 2 along x alone gives A = 1 and det = 2, so the result
    // is 0.5, 1, 1 on the diagonal: normals shrink where positions stretch, which keeps them
    // perpendicular to the surface.
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    pl3DMatrix r{};
    // The last row and column stay those of the identity, so the translation of the source matrix
    // does not reach normals.
    r.m[3][3] = 1.0f;
    // The test is on the absolute determinant, which falls with the cube of a uniform scale: a
    // scale of about 2e-7 or less also takes this branch. Without it the division below would give
    // infinities.
    if (std::fabs(det) < 1e-20f)
    {
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y)
                r.m[x][y] = m.m[x][y];
        return r;
    }
    // Cofactors over the determinant: the inverse transposed.
    const float inv = 1.0f / det;
    r.m[0][0] = A * inv;
    r.m[0][1] = B * inv;
    r.m[0][2] = C * inv;
    r.m[1][0] = -(b * i - c * h) * inv;
    r.m[1][1] = (a * i - c * g) * inv;
    r.m[1][2] = -(a * h - b * g) * inv;
    r.m[2][0] = (b * f - c * e) * inv;
    r.m[2][1] = -(a * f - c * d) * inv;
    r.m[2][2] = (a * e - b * d) * inv;
    return r;
}

// The 16 floats go out in memory order, row after row, with no transpose.
void PutMatrix(const pl3DMatrix& m, float out[16])
{
    std::memcpy(out, m.m, sizeof(float) * 16);
}

// The state's value is the index into the table, so 2 gives GL_LESS. Zero and values from 9 up let
// everything pass.
GLenum CompareFunc(uint32_t f)
{
    static const GLenum k[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return f < 9 ? k[f] : GL_ALWAYS;
}

// Entries 4 and 5 stop at the ends of the stencil range, while 7 and 8 wrap around. Zero and
// values out of range keep the stored stencil.
GLenum StencilOp(uint32_t op)
{
    static const GLenum k[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op < 9 ? k[op] : GL_KEEP;
}

// This maps one factor at a time. The source values that fix both factors at once are completed by
// the factors lambda in ApplyGLState, which sees the pair.
GLenum BlendFactor(uint32_t b)
{
    static const GLenum k[] = {GL_ONE, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                               GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
                               GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                               GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR};
    return b < 16 ? k[b] : GL_ONE;
}

// Zero and values from 6 up fall back to plain addition.
GLenum BlendEquation(uint32_t op)
{
    static const GLenum k[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    return op < 6 ? k[op] : GL_FUNC_ADD;
}

GLenum AddressMode(uint32_t a)
{
    switch (a)
    {
    case pl3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case pl3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case pl3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case pl3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// The default covers fans. An unknown type would land there too, but the draws reject it earlier,
// when VertexCount gives 0 for it.
GLenum PrimitiveMode(uint32_t type)
{
    switch (type)
    {
    case pl3DPT_POINTLIST: return GL_POINTS;
    case pl3DPT_LINELIST: return GL_LINES;
    case pl3DPT_LINESTRIP: return GL_LINE_STRIP;
    case pl3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case pl3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
    }
}

// Vertices (or indices) that `count` primitives of a type take; 0 for an unknown type.
uint64_t VertexCount(uint32_t type, uint32_t count)
{
    // The arithmetic is 64 bits wide so that a huge count can't wrap into a small one that passes
    // the callers' limits: 0x60000000 triangles need 0x120000000 vertices, which 32 bits would cut
    // to 0x20000000.
    switch (type)
    {
    case pl3DPT_POINTLIST: return count;
    case pl3DPT_LINELIST: return uint64_t(count) * 2;
    case pl3DPT_LINESTRIP: return uint64_t(count) + 1;
    case pl3DPT_TRIANGLELIST: return uint64_t(count) * 3;
    case pl3DPT_TRIANGLESTRIP: case pl3DPT_TRIANGLEFAN: return uint64_t(count) + 2;
    default: return 0;
    }
}

// Components a declaration type gives the shader.
uint8_t Components(uint8_t type)
{
    // The declaration type indexes the table, and one-byte entries let sizeof serve as the entry
    // count. The result goes into the program key as the size of a texture coordinate set.
    static const uint8_t k[] = {1, 2, 3, 4, 4, 4, 2, 4, 4, 2, 4, 2, 4, 3, 3, 2, 4};
    return type < sizeof(k) ? k[type] : 0;
}

// A result of -1 means the element feeds no shader input, and PrepareDraw skips it. Colours and
// texture coordinates take consecutive locations by usage index, so the index is checked to keep
// it from running into the next attribute. Blend weights, blend indices and point size ignore the
// index; if one is repeated, the first in the layout wins.
int32_t Location(const pl3DVertexElement& e)
{
    switch (e.usage)
    {
    case pl3DDECLUSAGE_TANGENT: return e.usageIndex == 0 ? 15 : -1; // effect bodies' TANGENT
    case pl3DDECLUSAGE_POSITION: case pl3DDECLUSAGE_POSITIONT: return e.usageIndex == 0 ? int32_t(pl3DATTR_POSITION) : -1;
    case pl3DDECLUSAGE_NORMAL: return e.usageIndex == 0 ? int32_t(pl3DATTR_NORMAL) : -1;
    case pl3DDECLUSAGE_COLOR: return e.usageIndex < 2 ? int32_t(pl3DATTR_DIFFUSE + e.usageIndex) : -1;
    case pl3DDECLUSAGE_TEXCOORD: return e.usageIndex < 8 ? int32_t(pl3DATTR_TEXCOORD0 + e.usageIndex) : -1;
    case pl3DDECLUSAGE_BLENDWEIGHT: return int32_t(pl3DATTR_BLENDWEIGHT);
    case pl3DDECLUSAGE_BLENDINDICES: return int32_t(pl3DATTR_BLENDINDICES);
    case pl3DDECLUSAGE_PSIZE: return int32_t(pl3DATTR_PSIZE);
    default: return -1;
    }
}

// The offset is a byte position in the buffer bound to GL_ARRAY_BUFFER, passed in GL's pointer
// argument. GL records that buffer with the pointer, so the caller must bind the right one before
// each call.
void AttributePointer(GLuint location, uint8_t type, GLsizei stride, size_t offset)
{
    const void* at = reinterpret_cast<const void*>(offset);
    switch (type)
    {
    case pl3DDECLTYPE_FLOAT1: case pl3DDECLTYPE_FLOAT2: case pl3DDECLTYPE_FLOAT3: case pl3DDECLTYPE_FLOAT4:
        // The four float types must stay consecutive for this to give the component count: FLOAT3
        // is two past FLOAT1, so the size is 3.
        glVertexAttribPointer(location, type - pl3DDECLTYPE_FLOAT1 + 1, GL_FLOAT, GL_FALSE, stride, at);
        break;
    // The packed colour lies in memory as blue, green, red, alpha on a little-endian machine.
    // GL_BGRA puts red first for the shader, and GL accepts that size only with normalized data.
    case pl3DDECLTYPE_D3DCOLOR: glVertexAttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at); break;
    case pl3DDECLTYPE_UBYTE4: glVertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, at); break;
    case pl3DDECLTYPE_SHORT2: glVertexAttribPointer(location, 2, GL_SHORT, GL_FALSE, stride, at); break;
    case pl3DDECLTYPE_SHORT4: glVertexAttribPointer(location, 4, GL_SHORT, GL_FALSE, stride, at); break;
    case pl3DDECLTYPE_UBYTE4N: glVertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at); break;
    case pl3DDECLTYPE_SHORT2N: glVertexAttribPointer(location, 2, GL_SHORT, GL_TRUE, stride, at); break;
    case pl3DDECLTYPE_SHORT4N: glVertexAttribPointer(location, 4, GL_SHORT, GL_TRUE, stride, at); break;
    case pl3DDECLTYPE_USHORT2N: glVertexAttribPointer(location, 2, GL_UNSIGNED_SHORT, GL_TRUE, stride, at); break;
    case pl3DDECLTYPE_USHORT4N: glVertexAttribPointer(location, 4, GL_UNSIGNED_SHORT, GL_TRUE, stride, at); break;
    // GL's packed 10-10-10-2 formats need a size of 4 (or GL_BGRA), although the layout defines
    // three components; the fourth comes from the top two bits.
    case pl3DDECLTYPE_UDEC3: glVertexAttribPointer(location, 4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE, stride, at); break;
    case pl3DDECLTYPE_DEC3N: glVertexAttribPointer(location, 4, GL_INT_2_10_10_10_REV, GL_TRUE, stride, at); break;
    case pl3DDECLTYPE_FLOAT16_2: glVertexAttribPointer(location, 2, GL_HALF_FLOAT, GL_FALSE, stride, at); break;
    case pl3DDECLTYPE_FLOAT16_4: glVertexAttribPointer(location, 4, GL_HALF_FLOAT, GL_FALSE, stride, at); break;
    default: break;
    }
}
} // namespace

const std::vector<pl3DVertexElement>* pl3DDeviceElements(const pl3DVertexDeclaration* declaration,
                                                         std::vector<pl3DVertexElement>& fvfElements,
                                                         uint32_t& fvfElementsFor, uint32_t fvf)
{
    // A declaration takes precedence over the FVF code. The pointer returned belongs to the
    // declaration or to the caller's cache vector, so it must not be kept past a change of either.
    if (declaration)
        return &declaration->Elements();
    if (fvf == 0)
        return nullptr;
    // The parsed layout is kept beside the code it was made from, so repeated draws with the same
    // FVF don't parse it again. A code that gives no elements is remembered too, and counts as no
    // layout below.
    if (fvfElementsFor != fvf)
    {
        fvfElements = pl3DVertexDeclaration::FromFVF(fvf);
        fvfElementsFor = fvf;
    }
    return fvfElements.empty() ? nullptr : &fvfElements;
}

// Both flags are needed: the dirty flag makes PrepareDraw call ApplyGLState at all, and clearing
// the known flag makes it stop trusting the recorded values. Code that changes these GL states
// directly has to call this, or the next draw compares with values GL no longer holds.
void pl3DDevice::ForgetGLState()
{
    m_glStateDirty = true;
    m_glKnown = false;
}

// Each group works out the wanted GL value, compares it with the record in m_gl, and updates the
// record together with the GL call. The record must match what GL holds, so a new state here needs
// both halves.
void pl3DDevice::ApplyGLState()
{
    // GL validates its state again at the next draw for every call that sets it, to the same value
    // too: only what differs from the last values sent is set.
    const auto& rs = m_render;
    const bool all = !m_glKnown;
    GLState& g = m_gl;
    const int32_t viewport[4] = {int32_t(m_viewport.x), int32_t(m_viewport.y), int32_t(m_viewport.width),
                                 int32_t(m_viewport.height)};
    if (all || std::memcmp(viewport, g.viewport, sizeof(viewport)) != 0)
    {
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        std::memcpy(g.viewport, viewport, sizeof(viewport));
    }
    if (all || g.depthRange[0] != m_viewport.minZ || g.depthRange[1] != m_viewport.maxZ)
    {
        glDepthRange(m_viewport.minZ, m_viewport.maxZ);
        g.depthRange[0] = m_viewport.minZ;
        g.depthRange[1] = m_viewport.maxZ;
    }

    // The recorded flag is rewritten with the new value here, so code that needs to know whether a
    // capability was on before must read the record first, as the stencil, blend and scissor
    // groups do.
    auto enable = [all](GLenum cap, uint8_t& known, bool on) {
        if (!all && known == uint8_t(on))
            return;
        if (on)
            glEnable(cap);
        else
            glDisable(cap);
        known = uint8_t(on);
    };

    // With no depth surface, or one whose format is not found, depthInfo is null, and depth test,
    // depth writes and stencil all go off whatever the render states say.
    const pl3DFormatInfo* depthInfo = m_depthStencil ? pl3DFindFormat(m_depthStencil->Format()) : nullptr;
    const bool depthOn = depthInfo && rs[pl3DRS_ZENABLE] != pl3DZB_FALSE;
    enable(GL_DEPTH_TEST, g.depthTest, depthOn);
    const GLenum depthFunc = CompareFunc(rs[pl3DRS_ZFUNC]);
    if (all || g.depthFunc != depthFunc)
    {
        glDepthFunc(depthFunc);
        g.depthFunc = depthFunc;
    }
    // Writes follow the test: with the test off the mask is closed too. glClear obeys this mask as
    // well, so a depth clear after such a draw needs the mask opened first.
    const bool depthWrite = depthOn && rs[pl3DRS_ZWRITEENABLE];
    if (all || g.depthMask != uint8_t(depthWrite))
    {
        glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
        g.depthMask = uint8_t(depthWrite);
    }

    const bool stencilOn = depthInfo && depthInfo->stencil && rs[pl3DRS_STENCILENABLE];
    // Read before enable() overwrites it. While stencil is off its functions are not sent, even on
    // a draw that resends everything, so m_gl.stencil may then hold values GL has lost. Turning
    // stencil on therefore sends the functions without relying on the comparison.
    const bool stencilWasOn = g.stencilTest != 0;
    enable(GL_STENCIL_TEST, g.stencilTest, stencilOn);
    if (stencilOn)
    {
        // GL's front faces are those wound clockwise on screen (glFrontFace(GL_CW)).
        const bool twoSided = rs[pl3DRS_TWOSIDEDSTENCILMODE] != 0;
        // Slots 0 to 2 are the front function, reference and read mask, 3 to 5 the front
        // operations, 6 the back function, 7 to 9 the back operations and 10 the write mask; slot
        // 11 is filler. Both faces share the reference and masks. With two-sided mode off, the
        // back slots repeat the front states, so winding makes no difference.
        const uint32_t stencil[12] = {
            CompareFunc(rs[pl3DRS_STENCILFUNC]), rs[pl3DRS_STENCILREF] & 0xFF, rs[pl3DRS_STENCILMASK],
            StencilOp(rs[pl3DRS_STENCILFAIL]), StencilOp(rs[pl3DRS_STENCILZFAIL]), StencilOp(rs[pl3DRS_STENCILPASS]),
            CompareFunc(rs[twoSided ? pl3DRS_CCW_STENCILFUNC : pl3DRS_STENCILFUNC]),
            StencilOp(rs[twoSided ? pl3DRS_CCW_STENCILFAIL : pl3DRS_STENCILFAIL]),
            StencilOp(rs[twoSided ? pl3DRS_CCW_STENCILZFAIL : pl3DRS_STENCILZFAIL]),
            StencilOp(rs[twoSided ? pl3DRS_CCW_STENCILPASS : pl3DRS_STENCILPASS]), rs[pl3DRS_STENCILWRITEMASK], 0};
        if (all || !stencilWasOn || std::memcmp(stencil, g.stencil, sizeof(stencil)) != 0)
        {
            glStencilFuncSeparate(GL_FRONT, stencil[0], GLint(stencil[1]), stencil[2]);
            glStencilOpSeparate(GL_FRONT, stencil[3], stencil[4], stencil[5]);
            glStencilFuncSeparate(GL_BACK, stencil[6], GLint(stencil[1]), stencil[2]);
            glStencilOpSeparate(GL_BACK, stencil[7], stencil[8], stencil[9]);
            glStencilMask(stencil[10]);
            std::memcpy(g.stencil, stencil, sizeof(stencil));
        }
    }

    const bool blendOn = rs[pl3DRS_ALPHABLENDENABLE] != 0;
    // As with stencil, the earlier value is read first: factors, equation and colour are skipped
    // while blending is off, so switching it on sends all three.
    const bool blendWasOn = g.blend != 0;
    enable(GL_BLEND, g.blend, blendOn);
    if (blendOn)
    {
        // The two special source values set both factors and override the destination state:
        // BOTHSRCALPHA gives source alpha and one minus source alpha whatever the destination
        // says.
        auto factors = [](uint32_t src, uint32_t dst, GLenum& s, GLenum& d) {
            s = BlendFactor(src);
            d = BlendFactor(dst);
            if (src == pl3DBLEND_BOTHSRCALPHA)
                s = GL_SRC_ALPHA, d = GL_ONE_MINUS_SRC_ALPHA;
            else if (src == pl3DBLEND_BOTHINVSRCALPHA)
                s = GL_ONE_MINUS_SRC_ALPHA, d = GL_SRC_ALPHA;
        };
        GLenum s, d, sa, da;
        factors(rs[pl3DRS_SRCBLEND], rs[pl3DRS_DESTBLEND], s, d);
        GLenum equation = BlendEquation(rs[pl3DRS_BLENDOP]), equationAlpha = equation;
        // Alpha uses the colour factors and equation unless separate alpha blending is on, so the
        // separate states have no effect while that switch is off.
        sa = s, da = d;
        if (rs[pl3DRS_SEPARATEALPHABLENDENABLE])
        {
            factors(rs[pl3DRS_SRCBLENDALPHA], rs[pl3DRS_DESTBLENDALPHA], sa, da);
            equationAlpha = BlendEquation(rs[pl3DRS_BLENDOPALPHA]);
        }
        const uint32_t func[4] = {s, d, sa, da};
        if (all || !blendWasOn || std::memcmp(func, g.blendFunc, sizeof(func)) != 0)
        {
            glBlendFuncSeparate(s, d, sa, da);
            std::memcpy(g.blendFunc, func, sizeof(func));
        }
        if (all || !blendWasOn || g.blendEquation[0] != equation || g.blendEquation[1] != equationAlpha)
        {
            glBlendEquationSeparate(equation, equationAlpha);
            g.blendEquation[0] = equation;
            g.blendEquation[1] = equationAlpha;
        }
        if (all || !blendWasOn || g.blendColor != rs[pl3DRS_BLENDFACTOR])
        {
            float factor[4];
            Unpack(rs[pl3DRS_BLENDFACTOR], factor);
            glBlendColor(factor[0], factor[1], factor[2], factor[3]);
            g.blendColor = rs[pl3DRS_BLENDFACTOR];
        }
    }

    const uint32_t cull = rs[pl3DRS_CULLMODE];
    // Any value other than the two winding modes turns culling off.
    const bool cullOn = cull == pl3DCULL_CW || cull == pl3DCULL_CCW;
    enable(GL_CULL_FACE, g.cull, cullOn);
    if (cullOn)
    {
        // Clockwise triangles are GL's front faces here, so culling clockwise ones means culling
        // GL_FRONT. This mapping depends on the glFrontFace call below and must change together
        // with it.
        const GLenum face = cull == pl3DCULL_CW ? GL_FRONT : GL_BACK;
        if (all || g.cullFace != face)
        {
            glCullFace(face);
            g.cullFace = face;
        }
    }
    // The winding never varies with the render states, so it needs no record in m_gl and goes out
    // just when everything is resent.
    if (all)
        glFrontFace(GL_CW);
    const uint32_t fill = rs[pl3DRS_FILLMODE];
    const GLenum polygonMode = fill == pl3DFILL_POINT ? GL_POINT : fill == pl3DFILL_WIREFRAME ? GL_LINE : GL_FILL;
    if (all || g.polygonMode != polygonMode)
    {
        glPolygonMode(GL_FRONT_AND_BACK, polygonMode);
        g.polygonMode = polygonMode;
    }
    // The bits are red 1, green 2, blue 4 and alpha 8: a mask of 7 writes colour and leaves the
    // target's alpha as it was. Higher bits are cut off so that they don't cause a needless call.
    const uint32_t mask = rs[pl3DRS_COLORWRITEENABLE] & 0xF;
    if (all || g.colorMask != mask)
    {
        glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
                    mask & 8 ? GL_TRUE : GL_FALSE);
        g.colorMask = mask;
    }
    const bool scissorOn = rs[pl3DRS_SCISSORTESTENABLE] != 0;
    const bool scissorWasOn = g.scissorTest != 0;
    enable(GL_SCISSOR_TEST, g.scissorTest, scissorOn);
    if (scissorOn)
    {
        // The rectangle is stored as edges while GL takes a corner and a size: left 10 and right
        // 110 become x 10 and width 100. The top edge is passed as GL's y without flipping, just
        // as the viewport's y is.
        const int32_t scissor[4] = {m_scissor.left, m_scissor.top, m_scissor.right - m_scissor.left,
                                    m_scissor.bottom - m_scissor.top};
        if (all || !scissorWasOn || std::memcmp(scissor, g.scissor, sizeof(scissor)) != 0)
        {
            glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
            std::memcpy(g.scissor, scissor, sizeof(scissor));
        }
    }
    const float bias = AsFloat(rs[pl3DRS_DEPTHBIAS]), slope = AsFloat(rs[pl3DRS_SLOPESCALEDEPTHBIAS]);
    const bool offsetOn = bias != 0.0f || slope != 0.0f;
    // GL has a separate offset switch for each polygon mode. All three are set together so that
    // the bias also holds for wireframe and point fill.
    if (all || g.polygonOffset != uint8_t(offsetOn))
    {
        if (offsetOn)
        {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glEnable(GL_POLYGON_OFFSET_LINE);
            glEnable(GL_POLYGON_OFFSET_POINT);
        }
        else
        {
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisable(GL_POLYGON_OFFSET_LINE);
            glDisable(GL_POLYGON_OFFSET_POINT);
        }
    }
    if (offsetOn)
    {
        // Depth bias is in depth units (0 to 1); GL's offset units are steps of the depth buffer.
        const float steps = depthInfo && depthInfo->internalFormat == GL_DEPTH_COMPONENT16 ? 65535.0f : 16777215.0f;
        const float units = bias * steps;
        if (all || !g.polygonOffset || g.offset[0] != slope || g.offset[1] != units)
        {
            glPolygonOffset(slope, units);
            g.offset[0] = slope;
            g.offset[1] = units;
        }
    }
    // Recorded this late because the block above still needs the earlier value: an offset that was
    // off must be sent again even if its numbers match the record.
    g.polygonOffset = uint8_t(offsetOn);
    const float requested = AsFloat(rs[pl3DRS_POINTSIZE]);
    // A size outside 1 to 64 becomes 1, not the nearest limit: 100 gives 1, not 64. The
    // comparisons also fail for a bit pattern that is not a number, so that gives 1 as well.
    const float pointSize = requested >= 1.0f && requested <= 64.0f ? requested : 1.0f;
    if (all || g.pointSize != pointSize)
    {
        glPointSize(pointSize);
        g.pointSize = pointSize;
    }
    m_glKnown = true;
    m_glStateDirty = false;
}

// Each sampler has one bit in m_samplersDirty, and a sampler with its bit set gets all its
// parameters again without comparing them. GL sampler objects keep their parameters between draws,
// so the others are left alone.
void pl3DDevice::ApplySamplers()
{
    const float maxAniso = m_context->Info().maxAnisotropy;
    for (uint32_t i = 0; i < pl3DMAX_SAMPLERS; ++i)
    {
        if (!(m_samplersDirty & (1u << i)))
            continue;
        const auto& ss = m_sampler[i];
        const GLuint s = m_samplers[i];
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GLint(AddressMode(ss[pl3DSAMP_ADDRESSU])));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GLint(AddressMode(ss[pl3DSAMP_ADDRESSV])));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GLint(AddressMode(ss[pl3DSAMP_ADDRESSW])));
        float border[4];
        Unpack(ss[pl3DSAMP_BORDERCOLOR], border);
        glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
        const uint32_t mag = ss[pl3DSAMP_MAGFILTER], min = ss[pl3DSAMP_MINFILTER], mip = ss[pl3DSAMP_MIPFILTER];
        // Only point and none give nearest; every other filter, anisotropic included, counts as
        // linear.
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, mag == pl3DTEXF_POINT || mag == pl3DTEXF_NONE ? GL_NEAREST : GL_LINEAR);
        const bool minLinear = min != pl3DTEXF_POINT && min != pl3DTEXF_NONE;
        // GL joins the filter within a level and the filter between levels in one value. Linear
        // with mip point gives GL_LINEAR_MIPMAP_NEAREST, and mip none leaves the plain filter,
        // which reads the base level alone. Any other mip value blends two levels.
        GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        if (mip == pl3DTEXF_POINT)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (mip != pl3DTEXF_NONE)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, minFilter);
        const bool aniso = mag == pl3DTEXF_ANISOTROPIC || min == pl3DTEXF_ANISOTROPIC;
        // Without anisotropy support the parameter is an invalid enum to GL, so it is left unset.
        // Where it is supported, 1 is sent for other filters, since the sampler object would
        // otherwise keep an earlier higher value. The test also keeps the clamp's lower limit
        // below its upper one.
        if (maxAniso > 1.0f)
            glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                                aniso ? std::clamp(float(ss[pl3DSAMP_MAXANISOTROPY]), 1.0f, maxAniso) : 1.0f);
        glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, AsFloat(ss[pl3DSAMP_MIPMAPLODBIAS]));
        // The state names the most detailed level allowed, and GL counts detail downwards from
        // level 0, so it becomes the minimum LOD: a value of 2 keeps levels 0 and 1 from being
        // used.
        glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, float(ss[pl3DSAMP_MAXMIPLEVEL]));
        if (mip == pl3DTEXF_NONE)
            glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, 0.0f);
        else
            glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, 1000.0f);
        // A depth texture is a shadow map: lit (1) where the coordinate's depth is at or before the
        // stored one, filtered between texels like any other lookup. Other textures compare nothing.
        if (m_depthStages & (1u << i))
        {
            glSamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glSamplerParameteri(s, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        else
            glSamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    }
    m_samplersDirty = 0;
}

// The whole block is rebuilt from the current states and compared with the last one sent.
// PrepareDraw calls this when the uniforms are dirty and no effect program is set.
void pl3DDevice::ApplyUniforms()
{
    // Starting from zero gives unused light slots a fixed content; leftover stack bytes there
    // would defeat the comparison with the last block.
    pl3DUniforms u{};
    // Only the first world matrix takes part. Lighting works in camera space, so the normal matrix
    // comes from world times view, without the projection.
    const pl3DMatrix worldView = Multiply(m_world[0], m_view);
    PutMatrix(worldView, u.worldView);
    PutMatrix(NormalMatrix(worldView), u.normalMatrix);
    PutMatrix(Multiply(worldView, m_projection), u.worldViewProj);
    for (uint32_t s = 0; s < pl3DMAX_STAGES; ++s)
    {
        PutMatrix(m_textureMatrix[s], u.texture[s]);
        Unpack(m_stage[s][pl3DTSS_CONSTANT], u.stageConstant[s]);
    }
    u.viewport[0] = float(m_viewport.x);
    u.viewport[1] = float(m_viewport.y);
    u.viewport[2] = float(m_viewport.width);
    u.viewport[3] = float(m_viewport.height);
    u.depth[0] = m_viewport.minZ;
    u.depth[1] = m_viewport.maxZ;
    Unpack(m_render[pl3DRS_TEXTUREFACTOR], u.textureFactor);
    Unpack(m_render[pl3DRS_FOGCOLOR], u.fogColor);
    u.fog[0] = AsFloat(m_render[pl3DRS_FOGSTART]);
    u.fog[1] = AsFloat(m_render[pl3DRS_FOGEND]);
    u.fog[2] = AsFloat(m_render[pl3DRS_FOGDENSITY]);
    // The alpha reference rides in the spare fourth fog component. It stays on the 0 to 255 scale,
    // unlike the colours, which are divided by 255.
    u.fog[3] = float(m_render[pl3DRS_ALPHAREF] & 0xFF);
    Unpack(m_render[pl3DRS_AMBIENT], u.ambient);
    Put(m_material.diffuse, u.materialDiffuse);
    Put(m_material.ambient, u.materialAmbient);
    Put(m_material.specular, u.materialSpecular);
    Put(m_material.emissive, u.materialEmissive);
    u.materialPower[0] = m_material.power;
    // Enabled lights are packed with no gaps: if slots 0 and 5 are on, they fill u.lights[0] and
    // u.lights[1]. PrepareDraw fills lightType in the same order with the same limit of 8, and the
    // two loops must stay in step or a light would be computed as another's type.
    uint32_t n = 0;
    for (const LightSlot& slot : m_lights)
    {
        if (!slot.enabled)
            continue;
        if (n == 8)
            break;
        const pl3DLight& l = slot.light;
        float(*o)[4] = u.lights[n++];
        Put(l.diffuse, o[0]);
        Put(l.specular, o[1]);
        Put(l.ambient, o[2]);
        // Camera space: the position as a point, the direction as a vector through the view matrix.
        const pl3DMatrix& v = m_view;
        for (int j = 0; j < 3; ++j)
        {
            // The fourth row of the view matrix is its translation. It is added for the position
            // and left out for the direction, which has no place to move.
            o[3][j] = l.position.x * v.m[0][j] + l.position.y * v.m[1][j] + l.position.z * v.m[2][j] + v.m[3][j];
            o[4][j] = l.direction.x * v.m[0][j] + l.direction.y * v.m[1][j] + l.direction.z * v.m[2][j];
        }
        o[3][3] = 1.0f;
        o[5][0] = l.range;
        o[5][1] = l.falloff;
        // The cone angles are full angles, so half of each is the angle from the axis. The cosine
        // can be compared with a dot product directly: a 60 degree cone gives cos 30, about 0.866.
        o[5][2] = std::cos(l.theta * 0.5f);
        o[5][3] = std::cos(l.phi * 0.5f);
        o[6][0] = l.attenuation0;
        o[6][1] = l.attenuation1;
        o[6][2] = l.attenuation2;
    }
    // Cleared before the early return, so a block found unchanged is not rebuilt at every later
    // draw.
    m_uniformsDirty = false;
    // A block as it was (a transform set again to the same matrix) is not uploaded again.
    if (m_uniformsSent && std::memcmp(&u, &m_sentUniforms, sizeof(u)) == 0)
        return;
    glBindBuffer(GL_UNIFORM_BUFFER, m_uniformBuffer);
    {
        pl3DDriverWork driver;
        glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(u), &u);
    }
    m_sentUniforms = u;
    m_uniformsSent = true;
}

// Confirms that each element of the layout can be read for the whole vertex range from an unlocked
// buffer. The draws from user memory check their layout against the stride instead, since they use
// no stream buffer.
bool pl3DDevice::CheckStreams(uint64_t firstVertex, uint64_t vertexCount)
{
    const std::vector<pl3DVertexElement>* elements = pl3DDeviceElements(m_declaration, m_fvfElements, m_fvfElementsFor, m_fvf);
    if (!elements || vertexCount == 0)
        return false;
    for (const pl3DVertexElement& e : *elements)
    {
        const Stream& s = m_streams[e.stream];
        if (!s.buffer || s.buffer->IsLocked())
            return false;
        // The end is that of the last vertex's element, not of a full stride. First vertex 10, 3
        // vertices, stride 32 and a 12-byte element at offset 12 give 12 * 32 + 12 + 12 = 408, so
        // a buffer of 408 bytes passes although 13 full vertices would take 416.
        const uint64_t end = s.offset + (firstVertex + vertexCount - 1) * s.stride + e.offset +
                             pl3DVertexDeclaration::TypeSize(e.type);
        if (end > s.buffer->Size())
            return false;
    }
    return true;
}

// Brings GL to the state a draw needs: targets, render states, samplers, program, uniforms and
// attributes. False means there is no layout or no program, and the draws turn that into an error.
// upVertices serves just as a flag here; its data must already be in m_upBuffer.
bool pl3DDevice::PrepareDraw(uint32_t, uint32_t, const uint8_t* upVertices, uint32_t upStride, uint32_t upBytes)
{
    const std::vector<pl3DVertexElement>* elements = pl3DDeviceElements(m_declaration, m_fvfElements, m_fvfElementsFor, m_fvf);
    if (!elements)
        return false;
    BindTargets();
    if (m_glStateDirty)
        ApplyGLState();
    if (m_samplersDirty)
        ApplySamplers();

    if (m_effectProgram)
    {
        // An effect pass draws with its own program (none: nothing is drawn).
        if (m_effectProgram == 0xFFFFFFFFu)
            return false;
        UseProgram(m_effectProgram);
        m_program = m_effectProgram;
        m_programDirty = true; // the fixed function comes back after the pass
    }
    // The texture kinds bound change the code too.
    else if (m_programDirty)
    {
        pl3DProgramKey key;
        // The key is compared byte by byte, so padding must be zero as well as the fields. A stray
        // byte would make equal states look like a new key.
        std::memset(&key, 0, sizeof(key));
        for (const pl3DVertexElement& e : *elements)
        {
            if (e.usage == pl3DDECLUSAGE_POSITIONT)
                key.pretransformed = 1;
            else if (e.usage == pl3DDECLUSAGE_NORMAL && e.usageIndex == 0)
                key.hasNormal = 1;
            else if (e.usage == pl3DDECLUSAGE_COLOR && e.usageIndex == 0)
                key.hasDiffuse = 1;
            else if (e.usage == pl3DDECLUSAGE_COLOR && e.usageIndex == 1)
                key.hasSpecular = 1;
            else if (e.usage == pl3DDECLUSAGE_TEXCOORD && e.usageIndex < 8)
                key.texCoordSize[e.usageIndex] = Components(e.type);
        }
        const auto& rs = m_render;
        // Vertices already transformed are not lit, whatever the lighting state. With lighting
        // off, the light and material fields stay zero, so changes to them don't lead to another
        // program.
        key.lighting = rs[pl3DRS_LIGHTING] && !key.pretransformed ? 1 : 0;
        if (key.lighting)
        {
            uint32_t n = 0;
            for (const LightSlot& slot : m_lights)
                if (slot.enabled && n < 8)
                    key.lightType[n++] = uint8_t(slot.light.type);
            // With vertex colours off, all four sources stay 0 whatever their states say.
            if (rs[pl3DRS_COLORVERTEX])
            {
                key.diffuseSource = uint8_t(std::min<uint32_t>(rs[pl3DRS_DIFFUSEMATERIALSOURCE], 2));
                key.ambientSource = uint8_t(std::min<uint32_t>(rs[pl3DRS_AMBIENTMATERIALSOURCE], 2));
                key.specularSource = uint8_t(std::min<uint32_t>(rs[pl3DRS_SPECULARMATERIALSOURCE], 2));
                key.emissiveSource = uint8_t(std::min<uint32_t>(rs[pl3DRS_EMISSIVEMATERIALSOURCE], 2));
            }
            key.localViewer = rs[pl3DRS_LOCALVIEWER] ? 1 : 0;
            key.normalizeNormals = rs[pl3DRS_NORMALIZENORMALS] ? 1 : 0;
        }
        key.specularEnable = rs[pl3DRS_SPECULARENABLE] ? 1 : 0;
        if (rs[pl3DRS_FOGENABLE])
        {
            key.fogEnable = 1;
            // A table fog mode wins over a vertex one and is computed per pixel. Vertex fog needs
            // untransformed vertices, and it alone can use range. If neither applies, fogEnable is
            // set with fogMode 0.
            if (rs[pl3DRS_FOGTABLEMODE] >= pl3DFOG_EXP && rs[pl3DRS_FOGTABLEMODE] <= pl3DFOG_LINEAR)
            {
                key.fogMode = uint8_t(rs[pl3DRS_FOGTABLEMODE]);
                key.fogPerPixel = 1;
            }
            else if (!key.pretransformed && rs[pl3DRS_FOGVERTEXMODE] >= pl3DFOG_EXP && rs[pl3DRS_FOGVERTEXMODE] <= pl3DFOG_LINEAR)
            {
                key.fogMode = uint8_t(rs[pl3DRS_FOGVERTEXMODE]);
                key.rangeFog = rs[pl3DRS_RANGEFOGENABLE] ? 1 : 0;
            }
        }
        // A test that passes everything equals no test, so both leave alphaFunc at 0 and share one
        // program.
        if (rs[pl3DRS_ALPHATESTENABLE] && rs[pl3DRS_ALPHAFUNC] != pl3DCMP_ALWAYS)
            key.alphaFunc = uint8_t(std::clamp<uint32_t>(rs[pl3DRS_ALPHAFUNC], pl3DCMP_NEVER, pl3DCMP_ALWAYS));
        const pl3DPixelShader* pixel = static_cast<const pl3DPixelShader*>(m_pixelShader);
        const uint32_t pixelMask = pixel ? pixel->GetCode().textureMask : 0;
        for (uint32_t s = 0; s < pl3DMAX_STAGES; ++s)
        {
            const auto& ts = m_stage[s];
            // Shifting the mask ends the loop after the highest texture the shader uses: a mask of
            // binary 101 gives 5, 2, 1, then 0, so stages 0 to 2 are keyed and stageCount is 3,
            // with stage 1 included though it has no bit.
            if (pixel && !(pixelMask >> s))
                break;
            // The fixed-function stages form a chain that ends at the first one disabled or with
            // an operation outside the supported range. Later stages are ignored even if they are
            // set up.
            if (!pixel &&
                (ts[pl3DTSS_COLOROP] == pl3DTOP_DISABLE || ts[pl3DTSS_COLOROP] > pl3DTOP_LERP || ts[pl3DTSS_COLOROP] == 0))
                break;
            pl3DStageKey& k = key.stages[s];
            k.colorOp = uint8_t(ts[pl3DTSS_COLOROP]);
            k.colorArg0 = uint8_t(ts[pl3DTSS_COLORARG0] & 0x3F);
            k.colorArg1 = uint8_t(ts[pl3DTSS_COLORARG1] & 0x3F);
            k.colorArg2 = uint8_t(ts[pl3DTSS_COLORARG2] & 0x3F);
            k.alphaOp = uint8_t(std::min<uint32_t>(ts[pl3DTSS_ALPHAOP], pl3DTOP_LERP));
            // An unset alpha operation is stored as disabled, so both states give the same key.
            if (k.alphaOp == 0)
                k.alphaOp = pl3DTOP_DISABLE;
            k.alphaArg0 = uint8_t(ts[pl3DTSS_ALPHAARG0] & 0x3F);
            k.alphaArg1 = uint8_t(ts[pl3DTSS_ALPHAARG1] & 0x3F);
            k.alphaArg2 = uint8_t(ts[pl3DTSS_ALPHAARG2] & 0x3F);
            k.resultTemp = (ts[pl3DTSS_RESULTARG] & pl3DTA_SELECTMASK) == pl3DTA_TEMP ? 1 : 0;
            // 0 is no texture, 2 a cube, 3 a depth texture and 1 anything else. The cube test
            // comes first, so a cube is keyed as a cube whatever its depth bit.
            k.textureKind = !m_textures[s] ? 0 : m_textures[s]->IsCube() ? 2 : (m_depthStages & (1u << s)) ? 3 : 1;
            // The state packs two values: the low half picks the vertex's coordinate set, limited
            // to 7, and the high half picks the generated coordinates handled by the switch.
            k.coordSet = uint8_t(std::min<uint32_t>(ts[pl3DTSS_TEXCOORDINDEX] & 0xFFFF, 7));
            switch (ts[pl3DTSS_TEXCOORDINDEX] & 0xFFFF0000u)
            {
            case pl3DTSS_TCI_CAMERASPACENORMAL: k.coordGen = 1; break;
            case pl3DTSS_TCI_CAMERASPACEPOSITION: case pl3DTSS_TCI_SPHEREMAP: k.coordGen = 2; break;
            case pl3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR: k.coordGen = 3; break;
            default: k.coordGen = 0; break;
            }
            // Transformed vertices skip camera space, so there is nothing to generate coordinates
            // from and the vertex's own set is used.
            if (key.pretransformed && k.coordGen)
                k.coordGen = 0;
            // The low byte holds the number of transformed components, limited to 4; projection is
            // a separate flag in the same state.
            k.transformCount = uint8_t(std::min<uint32_t>(ts[pl3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF, 4));
            k.projected = (ts[pl3DTSS_TEXTURETRANSFORMFLAGS] & pl3DTTFF_PROJECTED) ? 1 : 0;
            key.stageCount = uint8_t(s + 1);
            if (pixel)
            {
                // The program does the stages' arithmetic: only coordinates and samplers count.
                k.colorOp = k.colorArg0 = k.colorArg1 = k.colorArg2 = 0;
                k.alphaOp = k.alphaArg0 = k.alphaArg1 = k.alphaArg2 = k.resultTemp = 0;
            }
        }
        if (pixel)
        {
            key.pixelShader = pixel->GetSerial();
            // The pixel program replaces the fixed-function colour work, so the specular state
            // must not split one shader into two keys.
            key.specularEnable = 0;
        }
        // A pass's GLSL programs replace their half; the other half stays the fixed function's.
        const pl3DVertexShader* vertex = static_cast<const pl3DVertexShader*>(m_vertexShader);
        if (vertex)
            key.vertexShader = vertex->GetSerial();
        m_programDirty = false;
        // States set and set back between two draws (a light off and on again) leave the key as it
        // was: the program, its locations and GL's binding stay.
        if (!m_programKeyKnown || std::memcmp(&key, &m_programKey, sizeof(key)) != 0)
        {
            const bool glslPixel = pixel && pixel->IsGlsl();
            // The change in the miss count is how a newly built program is noticed here. Without
            // the reset that follows, UseProgram could skip its call because its record names a
            // program GL no longer has current.
            const uint64_t misses = m_programs->Misses();
            m_keyProgram = m_programs->Get(key, pixel && !glslPixel ? &pixel->GetCode() : nullptr,
                                        vertex ? &vertex->GetGlsl() : nullptr, glslPixel ? &pixel->GetGlsl() : nullptr);
            if (m_programs->Misses() != misses)
                ForgetProgram(); // a new program was made current to set its samplers
            m_programKey = key;
            m_programKeyKnown = true;
            // The key is recorded before the result is looked at. A program that could not be made
            // leaves this null and m_keyProgram 0, and draws with the same key then fail without
            // asking the cache again.
            m_currentInfo = nullptr;
            if (m_keyProgram)
            {
                // Uniform locations are fixed once a program is linked, so they are looked up the
                // first time it is seen. A uniform the program lacks gets -1, which the uploads
                // below test for.
                auto [at, made] = m_programInfo.try_emplace(m_keyProgram);
                if (made)
                {
                    at->second.psConst = glGetUniformLocation(m_keyProgram, "uPSConst");
                    at->second.bumpEnv = glGetUniformLocation(m_keyProgram, "uBumpEnv");
                    at->second.glslVSConst = glGetUniformLocation(m_keyProgram, "c");
                    at->second.glslPSConst = glGetUniformLocation(m_keyProgram, "cPS");
                }
                m_currentInfo = &at->second;
            }
        }
        // Set even when the key did not change, because an effect pass leaves its own program in
        // m_program.
        m_program = m_keyProgram;
        UseProgram(m_program);
    }
    if (!m_program)
        return false;
    // During an effect pass the dirty flag is left set, so the first fixed-function draw
    // afterwards uploads whatever changed in between.
    if (m_uniformsDirty && !m_effectProgram)
        ApplyUniforms();
    // The outside constants, sent when they changed since this program last had them: ps.1.x
    // constants and bump matrices, c[] of a GLSL vertex program, cPS of a GLSL pixel one.
    if ((m_vertexShader || m_pixelShader) && !m_effectProgram && m_currentInfo &&
        m_currentInfo->constantsSent != m_constantsVersion)
    {
        const ProgramInfo& info = *m_currentInfo;
        if (m_pixelShader)
        {
            float bump[8][4];
            // The four matrix entries of a stage are consecutive states holding float bits. They
            // go out under the same version number as the constants, so changing one must raise
            // m_constantsVersion to take effect.
            for (uint32_t s = 0; s < pl3DMAX_STAGES; ++s)
                for (uint32_t j = 0; j < 4; ++j)
                    bump[s][j] = AsFloat(m_stage[s][pl3DTSS_BUMPENVMAT00 + j]);
            if (info.psConst >= 0)
                glUniform4fv(info.psConst, 8, m_psConstants.data());
            if (info.bumpEnv >= 0)
                glUniform4fv(info.bumpEnv, 8, &bump[0][0]);
        }
        if (info.glslVSConst >= 0)
            glUniform4fv(info.glslVSConst, GLsizei(pl3DGLSL_VS_CONSTANTS), m_vsConstants.data());
        if (info.glslPSConst >= 0)
            glUniform4fv(info.glslPSConst, GLsizei(pl3DGLSL_PS_CONSTANTS), m_psConstants.data());
        m_currentInfo->constantsSent = m_constantsVersion;
    }

    // Vertex attributes, from the streams (or the UP buffer for stream 0); GL is told only what changed.
    Attribute wanted[16];
    uint32_t count = 0, enabled = 0;
    for (const pl3DVertexElement& e : *elements)
    {
        const int32_t location = Location(e);
        // The first element to claim a location keeps it, and elements with no location are
        // dropped.
        if (location < 0 || count == 16 || (enabled & (1u << location)))
            continue;
        Attribute& a = wanted[count++];
        a.location = uint32_t(location);
        a.type = e.type;
        if (upVertices)
        {
            a.buffer = m_upBuffer;
            a.stride = upStride;
            a.offset = e.offset;
        }
        else
        {
            const Stream& s = m_streams[e.stream];
            a.buffer = s.buffer->GLBuffer();
            a.stride = s.stride;
            a.offset = size_t(s.offset) + e.offset;
        }
        enabled |= 1u << location;
    }
    // The comparison covers buffer, stride, offset and type, not the data. Repeated draws from
    // user memory with one layout therefore keep their pointers, since new contents go into the
    // same buffer object.
    const bool same = count == m_attributeCount && std::equal(wanted, wanted + count, m_attributes);
    if (!same)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const Attribute& a = wanted[i];
            glBindBuffer(GL_ARRAY_BUFFER, a.buffer);
            AttributePointer(a.location, uint8_t(a.type), GLsizei(a.stride), a.offset);
            m_attributes[i] = a;
        }
        m_attributeCount = count;
        // The exclusive or leaves just the locations that switch: binary 0111 wanted against 0101
        // enabled gives 0010, so location 1 is enabled and nothing else is touched.
        const uint32_t changed = enabled ^ m_enabledAttributes;
        for (uint32_t i = 0; i < 16; ++i)
            if (changed & (1u << i))
            {
                if (enabled & (1u << i))
                    glEnableVertexAttribArray(i);
                else
                    glDisableVertexAttribArray(i);
            }
        m_enabledAttributes = enabled;
    }
    (void)upBytes;
    return true;
}

// The arguments are checked before the lost test, so a bad call fails even on a lost device, while
// a good one reports success and draws nothing.
pl3DResult pl3DDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount)
{
    if (!Enter("pl3DDevice::DrawPrimitive"))
        return pl3DERR_INVALIDCALL;
    const uint64_t count = VertexCount(type, primitiveCount);
    // The upper limit, about 50 million vertices, also keeps the count within the signed 32-bit
    // value GL takes.
    if (count == 0 || count > 0xFFFFFFu * 3ull || !CheckStreams(startVertex, count))
        return pl3DERR_INVALIDCALL;
    if (Lost())
        return pl3D_OK;
    if (!PrepareDraw(startVertex, uint32_t(count), nullptr, 0, 0))
        return pl3DERR_INVALIDCALL;
    pl3DDriverWork driver;
    glDrawArrays(PrimitiveMode(type), GLint(startVertex), GLsizei(count));
    return pl3D_OK;
}

pl3DResult pl3DDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                            uint32_t startIndex, uint32_t primitiveCount)
{
    if (!Enter("pl3DDevice::DrawIndexedPrimitive"))
        return pl3DERR_INVALIDCALL;
    const uint64_t count = VertexCount(type, primitiveCount);
    if (count == 0 || !m_indices || m_indices->IsLocked() || !m_indices->CPU())
        return pl3DERR_INVALIDCALL;
    const uint32_t size = m_indices->IndexSize();
    // The sum is made in 64 bits so that a large start can't wrap. A 12-byte buffer of 16-bit
    // indices holds 6: start 3 with 3 indices passes, and start 4 does not.
    if (uint64_t(startIndex) + count > m_indices->Size() / size)
        return pl3DERR_INVALIDCALL;
    // The vertices the indices reach, plus the base, must lie in every stream.
    uint32_t low = 0, high = 0;
    m_indices->IndexRange(startIndex, uint32_t(count), low, high);
    // The base may be negative as long as the lowest vertex reached is not: base -4 with lowest
    // index 4 starts at vertex 0, while lowest index 3 gives -1 and is refused. The range comes
    // from the indices themselves, not from the caller's minIndex and vertexCount.
    const int64_t first = int64_t(baseVertex) + low;
    if (first < 0 || !CheckStreams(uint64_t(first), uint64_t(high) - low + 1))
        return pl3DERR_INVALIDCALL;
    (void)minIndex;
    (void)vertexCount;
    if (Lost())
        return pl3D_OK;
    if (!PrepareDraw(0, 0, nullptr, 0, 0))
        return pl3DERR_INVALIDCALL;
    // Bound at each draw because DrawIndexedPrimitiveUP leaves its own index buffer bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->GLBuffer());
    pl3DDriverWork driver;
    // The start is given in bytes, hence the factor of the index size. GL adds the base to each
    // index as it fetches, so the attribute pointers don't depend on it.
    glDrawElementsBaseVertex(PrimitiveMode(type), GLsizei(count), size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                             reinterpret_cast<const void*>(size_t(startIndex) * size), baseVertex);
    return pl3D_OK;
}

pl3DResult pl3DDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride)
{
    if (!Enter("pl3DDevice::DrawPrimitiveUP"))
        return pl3DERR_INVALIDCALL;
    const uint64_t count = VertexCount(type, primitiveCount);
    const std::vector<pl3DVertexElement>* elements = pl3DDeviceElements(m_declaration, m_fvfElements, m_fvfElementsFor, m_fvf);
    if (count == 0 || !vertices || stride == 0 || !elements || count > 0xFFFFFFu)
        return pl3DERR_INVALIDCALL;
    // All data comes from one array, so each element must belong to stream 0 and end inside the
    // stride. With the array holding count whole vertices, that keeps the reads in bounds.
    for (const pl3DVertexElement& e : *elements)
        if (e.stream != 0 || e.offset + pl3DVertexDeclaration::TypeSize(e.type) > stride)
            return pl3DERR_INVALIDCALL;
    // A draw from user memory leaves stream 0 unset afterwards: callers bind their buffer again.
    m_streams[0] = Stream();
    if (Lost())
        return pl3D_OK;
    const size_t bytes = size_t(count) * stride;
    glBindBuffer(GL_ARRAY_BUFFER, m_upBuffer);
    {
        pl3DDriverWork driver;
        // glBufferData gives the buffer new storage each time, so earlier draws still reading the
        // old contents are not disturbed. It comes before PrepareDraw, which points the attributes
        // at this buffer.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), vertices, GL_STREAM_DRAW);
    }
    if (!PrepareDraw(0, uint32_t(count), static_cast<const uint8_t*>(vertices), stride, uint32_t(bytes)))
        return pl3DERR_INVALIDCALL;
    pl3DDriverWork driver;
    glDrawArrays(PrimitiveMode(type), 0, GLsizei(count));
    return pl3D_OK;
}

pl3DResult pl3DDevice::DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                              uint32_t primitiveCount, const void* indices, uint32_t indexFormat,
                                              const void* vertices, uint32_t stride)
{
    if (!Enter("pl3DDevice::DrawIndexedPrimitiveUP"))
        return pl3DERR_INVALIDCALL;
    const uint64_t count = VertexCount(type, primitiveCount);
    const std::vector<pl3DVertexElement>* elements = pl3DDeviceElements(m_declaration, m_fvfElements, m_fvfElementsFor, m_fvf);
    if (count == 0 || !vertices || !indices || stride == 0 || !elements || vertexCount == 0 ||
        (indexFormat != pl3DFMT_INDEX16 && indexFormat != pl3DFMT_INDEX32) || count > 0xFFFFFFu)
        return pl3DERR_INVALIDCALL;
    for (const pl3DVertexElement& e : *elements)
        if (e.stream != 0 || e.offset + pl3DVertexDeclaration::TypeSize(e.type) > stride)
            return pl3DERR_INVALIDCALL;
    const uint32_t size = indexFormat == pl3DFMT_INDEX32 ? 4 : 2;
    // The array is uploaded from vertex 0, not from minIndex, so the indices can be used as they
    // are: minIndex 100 with 50 vertices uploads 150. The sum is 64 bits wide to avoid wrapping.
    const uint64_t reach = uint64_t(minIndex) + vertexCount;
    for (uint64_t i = 0; i < count; ++i)
    {
        uint32_t index;
        if (size == 2)
        {
            uint16_t v;
            // memcpy reads the index without requiring the caller's pointer to be aligned for its
            // type.
            std::memcpy(&v, static_cast<const uint8_t*>(indices) + i * 2, 2);
            index = v;
        }
        else
            std::memcpy(&index, static_cast<const uint8_t*>(indices) + i * 4, 4);
        // Each index is checked against the stated range because that range sets how much is
        // uploaded; a higher index would read past the end of the vertex buffer.
        if (index < minIndex || index >= reach)
            return pl3DERR_INVALIDCALL;
    }
    // Both the vertex stream and the index buffer are unset, lost device or not, so a following
    // indexed draw fails until they are set again.
    m_streams[0] = Stream();
    m_indices = nullptr;
    if (Lost())
        return pl3D_OK;
    const size_t bytes = size_t(reach) * stride;
    glBindBuffer(GL_ARRAY_BUFFER, m_upBuffer);
    {
        pl3DDriverWork driver;
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), vertices, GL_STREAM_DRAW);
    }
    if (!PrepareDraw(0, uint32_t(reach), static_cast<const uint8_t*>(vertices), stride, uint32_t(bytes)))
        return pl3DERR_INVALIDCALL;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_upIndexBuffer);
    pl3DDriverWork driver;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count * size), indices, GL_STREAM_DRAW);
    // The null pointer is offset 0 in the index buffer just filled, not client memory.
    glDrawElements(PrimitiveMode(type), GLsizei(count), size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr);
    return pl3D_OK;
}

// The GL call is skipped when the program is already recorded as current. Code that calls
// glUseProgram by another route must reset that record, as PrepareDraw does with ForgetProgram
// after a build.
void pl3DDevice::UseProgram(uint32_t program)
{
    if (m_glProgram != program)
        glUseProgram(program);
    m_glProgram = program;
}

// Zero ends the pass, and marking the program dirty makes the next draw choose the fixed-function
// one again. While a pass holds the value 0xFFFFFFFF, PrepareDraw returns false, so a draw that
// gets that far reports an invalid call.
void pl3DDevice::SetEffectProgram(uint32_t program)
{
    m_effectProgram = program;
    if (!program)
        m_programDirty = true;
}
