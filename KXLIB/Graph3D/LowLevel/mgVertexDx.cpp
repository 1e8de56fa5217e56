/*
 * Wraps device vertex and index buffers, with the description each was made from kept beside it so
 * that a lost buffer can be made again. A vertex buffer gets its layout either from a format word,
 * through LayoutOf, or from an mgVBDeclaration; a format of 0 marks the second kind. Creation
 * leaves a buffer locked for filling, and the owner unlocks it before drawing. mgVBCtrl shares out
 * vertex buffers and carries the dynamic ones across a device loss. Two helpers at the end build
 * static index buffers and let a batch's buffers go.
 */
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/math/mmIntersect.h"
#include "PLATFORM/Device3D/pl3DBuffer.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
constexpr int32_t kErrStream = static_cast<int32_t>(0x80000020u);
constexpr uint32_t kTagMGVB = 0x4256474Du; // "MGVB"
constexpr uint32_t kVersion = 100;

// The device usage of a creation: only the bits a buffer takes, write-only when none is left.
uint32_t CreationUsage(uint32_t usage)
{
    const uint32_t u = usage & 0x3F8u;
    return u != 0 ? u : uint32_t(pl3DUSAGE_WRITEONLY);
}

bool IsDynamic(uint32_t usage) { return (usage & pl3DUSAGE_DYNAMIC) != 0; }
} // namespace

// Vertices that do not complete a primitive are dropped: 7 vertices make 2 listed triangles, 5 in
// a strip or fan, 3 listed lines and 6 in a line strip. The comparisons before the subtractions
// keep short counts from wrapping below zero.
uint32_t mgPrimitiveCount(ePrimitiveType type, uint32_t vertexCount)
{
    switch (type)
    {
    case pl3DPT_POINTLIST: return vertexCount;
    case pl3DPT_LINELIST: return vertexCount / 2;
    case pl3DPT_LINESTRIP: return vertexCount > 0 ? vertexCount - 1 : 0;
    case pl3DPT_TRIANGLELIST: return vertexCount / 3;
    case pl3DPT_TRIANGLESTRIP:
    case pl3DPT_TRIANGLEFAN: return vertexCount > 2 ? vertexCount - 2 : 0;
    default: kxERROR(kxERR_FAILED, "Unknown ePrimitiveType"); return 0;
    }
}

// --- mgVBDx ---

mgVBDx::mgVBDx(pl3DDevice* device) : m_device(device) {}

mgVBDx::~mgVBDx() { Destroy(); }

void mgVBDx::Init()
{
    // Has to come first: it needs m_buffer and m_lock as they are to unlock and release the old
    // buffer.
    Destroy();
    m_count = 0;
    m_primitiveType = pl3DPT_TRIANGLESTRIP;
    m_format = 0;
    m_declaration.Clear();
    m_usage = 0;
    m_stream = 0;
    m_lock = nullptr;
    m_fvf = 0;
    m_stride = 0;
    m_blendCount = 0;
    m_offPosition = m_offPositionRHW = m_offBlend = m_offNormal = m_offPointSize = m_offDiffuse = m_offSpecular = 0;
    std::fill(std::begin(m_offTex), std::end(m_offTex), 0u);
    m_discard = 1;
}

// Lets only the device buffer go. Count, usage, format and declaration stay, and Restore builds
// from them.
void mgVBDx::Destroy()
{
    proScope scope("mgVBDx::Destroy");
    if (m_buffer)
    {
        if (m_lock)
            m_buffer->Unlock();
        m_buffer->Release();
    }
    m_buffer = nullptr;
    m_lock = nullptr;
}

void mgVBDx::Release() { Destroy(); }

// Offsets, stride and FVF code of a format word.
static void LayoutOf(mgVertexFormat format, uint32_t& stride, uint32_t& fvf, uint32_t& blendCount, uint32_t* offsets,
                     uint32_t* tex)
{
    // offsets: position, transformed position, blend, normal, point size, diffuse, specular
    std::fill(offsets, offsets + 7, 0u);
    std::fill(tex, tex + mgVBDx::TEXCOORD_SETS, 0u);
    // Running byte offset, which ends as the stride. Format 0x10131 has a position at 0, a normal
    // at 12, a diffuse colour at 24 and one set of two floats at 28, which makes 36 bytes.
    uint32_t at = 0;
    fvf = 0;
    if (format & 1)
    {
        offsets[0] = at;
        at += 12;
        fvf = pl3DFVF_XYZ;
    }
    else
    {
        offsets[1] = at;
        at += 16;
        fvf = pl3DFVF_XYZRHW;
    }
    // The three bits hold the number of blend values plus one, so 0 and 1 both mean none. A 3
    // means two values, 8 bytes, and position code 2 * 2 + 4 = 8 in place of the plain one; the
    // last value is read by the device as four byte indices.
    const uint32_t c = (format >> 1) & 7;
    blendCount = c > 0 ? c - 1 : 0;
    if (blendCount > 0)
    {
        offsets[2] = at;
        at += 4 * blendCount;
        fvf = (fvf & ~uint32_t(pl3DFVF_POSITION_MASK)) | (2 * blendCount + 4) | pl3DFVF_LASTBETA_UBYTE4;
    }
    if (format & 0x10)
    {
        offsets[3] = at;
        at += 12;
        fvf |= pl3DFVF_NORMAL;
    }
    // Tested before the colours although its bit is higher: a vertex described by an FVF code has
    // its members in a fixed order, with the point size between normal and diffuse. Moving this
    // block would shift the offsets away from what the device reads.
    if (format & 0x80)
    {
        offsets[4] = at;
        at += 4;
        fvf |= pl3DFVF_PSIZE;
    }
    if (format & 0x20)
    {
        offsets[5] = at;
        at += 4;
        fvf |= pl3DFVF_DIFFUSE;
    }
    if (format & 0x40)
    {
        offsets[6] = at;
        at += 4;
        fvf |= pl3DFVF_SPECULAR;
    }
    const uint32_t sets = std::min<uint32_t>((format >> 8) & 0xF, mgVBDx::TEXCOORD_SETS);
    fvf |= sets << 8;
    for (uint32_t i = 0; i < sets; ++i)
    {
        // Two bits per set give the number of floats less one, while the FVF code counts
        // differently: 2 floats are 0, 3 are 1, 4 are 2 and 1 is 3. Subtracting 2 and masking
        // gives just that, the wrapped -1 becoming 3.
        const uint32_t floats = ((format >> (16 + 2 * i)) & 3) + 1;
        tex[i] = at;
        at += 4 * floats;
        fvf |= ((floats - 2) & 3) << (16 + 2 * i);
    }
    stride = at;
}

// The new buffer comes back locked, so the setters work at once and Unlock must follow before
// drawing. If the device refuses, the description is still kept and Restore can try again.
void mgVBDx::Create(uint32_t count, uint32_t usage, mgVertexFormat format, ePrimitiveType primitiveType)
{
    proScope scope("mgVBDx::Create");
    Destroy();
    m_count = count;
    m_usage = usage;
    m_format = format;
    m_primitiveType = primitiveType;
    uint32_t offsets[7];
    LayoutOf(format, m_stride, m_fvf, m_blendCount, offsets, m_offTex);
    m_offPosition = offsets[0];
    m_offPositionRHW = offsets[1];
    m_offBlend = offsets[2];
    m_offNormal = offsets[3];
    m_offPointSize = offsets[4];
    m_offDiffuse = offsets[5];
    m_offSpecular = offsets[6];
    CreateBuffer();
}

void mgVBDx::CreateFromDeclaration(uint32_t count, uint32_t usage, const mgVBDeclaration& declaration, uint32_t stream,
                                   ePrimitiveType primitiveType)
{
    Destroy();
    // Marks the buffer as made from a declaration; Restore and Serialize choose their route by it.
    m_format = 0;
    // Restore passes m_declaration itself, which needs no copy.
    if (&declaration != &m_declaration)
        m_declaration = declaration;
    m_count = count;
    m_usage = usage;
    m_stream = stream;
    m_primitiveType = primitiveType;
    m_stride = m_declaration.GetStride(stream);
    m_offPosition = m_declaration.GetOffset(pl3DDECLUSAGE_POSITION, 0);
    m_offPositionRHW = m_declaration.GetOffset(pl3DDECLUSAGE_POSITIONT, 0);
    m_offNormal = m_declaration.GetOffset(pl3DDECLUSAGE_NORMAL, 0);
    m_offPointSize = m_declaration.GetOffset(pl3DDECLUSAGE_PSIZE, 0);
    m_offDiffuse = m_declaration.GetOffset(pl3DDECLUSAGE_COLOR, 0);
    m_offSpecular = m_declaration.GetOffset(pl3DDECLUSAGE_COLOR, 1);
    for (uint32_t i = 0; i < TEXCOORD_SETS; ++i)
        m_offTex[i] = m_declaration.GetOffset(pl3DDECLUSAGE_TEXCOORD, uint8_t(i));
    m_blendCount = 0;
    m_offBlend = 0;
    m_fvf = m_declaration.GetFVF();
    CreateBuffer();
    // Elements the caller does not write are then zero instead of whatever the fresh memory held.
    // Create does no such clearing, so its caller has to fill whole vertices.
    if (m_lock)
        std::memset(m_lock, 0, size_t(m_count) * m_stride);
}

void mgVBDx::CreateBuffer()
{
    m_buffer = nullptr;
    m_lock = nullptr;
    if (!m_device)
        return;
    // Multiplied in 64 bits, as the product can pass the 32-bit length the device takes:
    // 200,000,000 vertices of 36 bytes are 7,200,000,000, which would wrap to 2,905,032,704 and
    // look valid.
    const uint64_t length = uint64_t(m_count) * m_stride;
    if (length == 0 || length > 0xFFFFFFFFu)
    {
        kxERROR(kxERR_FAILED, "Vertex buffer of %u vertices of %u bytes cannot be made", m_count, m_stride);
        return;
    }
    const bool dynamic = IsDynamic(m_usage);
    proScope create("CreateVertexBuffer");
    // Dynamic buffers go into the default pool, which does not survive a device reset, and
    // mgVBCtrl releases and restores them around it. The runtime brings managed buffers back by
    // itself.
    if (m_device->CreateVertexBuffer(uint32_t(length), CreationUsage(m_usage), m_fvf,
                                     dynamic ? pl3DPOOL_DEFAULT : pl3DPOOL_MANAGED, &m_buffer) != pl3D_OK)
    {
        m_buffer = nullptr;
        return;
    }
    void* p = nullptr;
    // Discard is allowed only on dynamic buffers, so a managed one is locked without it.
    const uint32_t flags = dynamic ? (pl3DLOCK_DISCARD | pl3DLOCK_NOSYSLOCK) : uint32_t(pl3DLOCK_NOSYSLOCK);
    if (m_buffer->Lock(0, 0, &p, flags) == pl3D_OK)
        m_lock = static_cast<uint8_t*>(p);
}

// A count of 0, or one that runs past the end, means up to the last vertex: start 90 and count 20
// in a buffer of 100 lock 10. The setters then count from start, because m_lock points at the
// first locked vertex and not at vertex 0.
void* mgVBDx::Lock(uint32_t start, uint32_t count, uint32_t flags)
{
    if (!m_buffer || start >= m_count)
        return nullptr;
    if (count == 0 || count > m_count - start)
        count = m_count - start;
    // Both flags are valid only for dynamic buffers, so callers may pass them without knowing the
    // usage.
    if (!IsDynamic(m_usage))
        flags &= ~uint32_t(pl3DLOCK_DISCARD | pl3DLOCK_NOOVERWRITE);
    // One lock at a time is tracked. Pointers from the earlier lock are dead after this.
    if (m_lock)
        Unlock();
    void* p = nullptr;
    if (m_buffer->Lock(start * m_stride, count * m_stride, &p, flags) != pl3D_OK)
        return nullptr;
    m_lock = static_cast<uint8_t*>(p);
    return p;
}

// May be called on an unlocked buffer, where it does nothing; several paths here rely on that.
void mgVBDx::Unlock()
{
    if (m_buffer && m_lock)
        m_buffer->Unlock();
    m_lock = nullptr;
}

uint8_t* mgVBDx::Vertex(uint32_t i, uint32_t offset) const { return m_lock + size_t(i) * m_stride + offset; }

// Written at byte 0, where LayoutOf puts the position. The index counts from the start of the lock
// and is not checked against it.
void mgVBDx::SetPosition(uint32_t i, const mmPnt3<float>& p)
{
    if (!m_lock)
        return;
    const float v[3] = {p.x, p.y, p.z};
    std::memcpy(Vertex(i, 0), v, sizeof(v));
}

void mgVBDx::SetPositionRHW(uint32_t i, float x, float y, float z, float rhw)
{
    if (!m_lock)
        return;
    const float v[4] = {x, y, z, rhw};
    std::memcpy(Vertex(i, 0), v, sizeof(v));
}

// The offset is 0 for a vertex without a diffuse colour, so call this only for layouts that have
// one; otherwise it would write over the first member.
void mgVBDx::SetDiffuse(uint32_t i, uint32_t colour)
{
    if (m_lock)
        std::memcpy(Vertex(i, m_offDiffuse), &colour, 4);
}

void mgVBDx::SetTexCoord(uint32_t i, float u, float v, uint32_t set)
{
    if (!m_lock)
        return;
    const float uv[2] = {u, v};
    std::memcpy(Vertex(i, GetOffsetTexCoord(set)), uv, sizeof(uv));
}

void mgVBDx::SetStreamSource(uint32_t stream)
{
    if (m_device)
        m_device->SetStreamSource(stream, m_buffer, 0, m_stride);
}

// Draws from the stream source set on the device, so SetStreamSource has to come first. The
// engine's primitive counter is fed only when an engine exists.
void mgVBDx::DrawPrimitive(uint32_t start, uint32_t primitiveCount)
{
    if (!m_device)
        return;
    m_device->DrawPrimitive(m_primitiveType, start, primitiveCount);
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->AddPrimitives(primitiveCount);
}

// Makes the buffer again but not its contents, which the owner has to write anew. An existing
// buffer is left alone, as is one that never had vertices.
void mgVBDx::Restore()
{
    if (m_buffer || m_count == 0)
        return;
    if (m_format != 0)
        Create(m_count, m_usage, m_format, m_primitiveType);
    else
        CreateFromDeclaration(m_count, m_usage, m_declaration, m_stream, m_primitiveType);
    // Ends the lock that creation leaves open.
    Unlock();
}

bool mgVBDx::Serialize(kxStreamIO& stream)
{
    const bool reading = stream.GetDirection() == 1;
    uint32_t tag = kTagMGVB, version = kVersion;
    if (!stream.Move(tag) || !stream.Move(version))
    {
        kxERROR(kErrStream, "Vertex buffer: the stream ends in its header");
        return false;
    }
    mgVertexFormat format = m_format;
    // The description is read into locals, so a stream that ends inside it leaves this buffer as
    // it was.
    mgVBDeclaration declaration(m_declaration);
    uint32_t usage = m_usage, count = m_count, primitiveType = m_primitiveType, streamIndex = m_stream;
    if (!stream.Move(format) || !declaration.Serialize(stream) || !stream.Move(usage) || !stream.Move(count) ||
        !stream.Move(primitiveType) || !stream.Move(streamIndex))
    {
        kxERROR(kErrStream, "Vertex buffer: the stream ends in its description");
        return false;
    }
    if (reading)
    {
        // The vertex size of what was read, to bound the vertex bytes by what is left.
        uint32_t stride = 0;
        if (format != 0)
        {
            uint32_t fvf, blend, offsets[7], tex[TEXCOORD_SETS];
            LayoutOf(format, stride, fvf, blend, offsets, tex);
        }
        else
            stride = declaration.GetStride(streamIndex);
        // Checked before the old buffer goes and the new one is made, so a damaged count cannot
        // ask the device for more memory than the stream could fill.
        if (count != 0 && (stride == 0 || !stream.CanRead(stride, count, "vertex buffer")))
        {
            if (stride == 0)
                kxERROR(kErrStream, "Vertex buffer: %u vertices without a vertex size", count);
            return false;
        }
        Init();
        // CreateBuffer refuses a length of 0, so an empty buffer only takes over its description.
        if (count == 0)
        {
            m_format = format;
            m_declaration = declaration;
            m_usage = usage;
            m_primitiveType = primitiveType;
            m_stream = streamIndex;
            return true;
        }
        if (format != 0)
            Create(count, usage, format, primitiveType);
        else
            CreateFromDeclaration(count, usage, declaration, streamIndex, primitiveType);
        // Closes the creation lock; the shared path below takes its own, for reading and writing
        // alike.
        Unlock();
        if (!m_buffer)
            return false;
    }
    if (m_count == 0)
        return true;
    void* p = Lock(0, 0, 0);
    if (!p)
        return false;
    // When reading, the former contents are gone by now, so a stream that ends here returns false
    // with the new buffer only partly filled.
    const bool moved = stream.Serialize(p, m_stride, m_count) == m_count;
    Unlock();
    if (!moved)
    {
        kxERROR(kErrStream, "Vertex buffer: the stream ends in its vertices");
        return false;
    }
    return true;
}

// Tests each triangle and keeps the hit nearest to the line's origin, with that triangle's normal
// in second. Without a hit the result is false and second keeps what the caller passed. Point and
// line buffers have no triangles and give false.
bool mgVBDx::Pick(mmPnt3<float>& hit, mmPnt3<float>& second, const mmLine& line)
{
    hit = mmPnt3<float>(15000.0f, 15000.0f, 15000.0f);
    bool found = false;
    uint32_t triangles = 0;
    switch (m_primitiveType)
    {
    case pl3DPT_TRIANGLELIST: triangles = m_count / 3; break;
    case pl3DPT_TRIANGLESTRIP:
    case pl3DPT_TRIANGLEFAN: triangles = m_count > 2 ? m_count - 2 : 0; break;
    default: return false;
    }
    // Each position is read as 12 bytes from the start of the vertex, so a smaller stride would
    // read past the last one.
    if (triangles == 0 || m_stride < 12)
        return false;
    const uint8_t* base = static_cast<const uint8_t*>(Lock(0, 0, 0));
    if (!base)
        return false;
    auto position = [&](uint32_t i) {
        float v[3];
        std::memcpy(v, base + size_t(i) * m_stride, sizeof(v));
        return mmPnt3<float>(v[0], v[1], v[2]);
    };
    // Squared distances order the hits as real ones would, without a square root. The value means
    // nothing until found is set, so the first hit is taken whatever its distance: hits at 25, 9
    // and 16 leave 9.
    float nearest = 0;
    for (uint32_t k = 0; k < triangles; ++k)
    {
        // For k = 1 a list takes vertices 3, 4, 5, a strip 2, 1, 3 and a fan 0, 2, 3.
        uint32_t a, b, c;
        if (m_primitiveType == pl3DPT_TRIANGLELIST)
            a = 3 * k, b = 3 * k + 1, c = 3 * k + 2;
        else if (m_primitiveType == pl3DPT_TRIANGLESTRIP)
            // Every second triangle of a strip turns the other way: its front face is (k+1, k, k+2).
            a = (k & 1) ? k + 1 : k, b = (k & 1) ? k : k + 1, c = k + 2;
        else
            a = 0, b = k + 1, c = k + 2;
        mmPnt3<float> point, normal;
        if (!mmIntersectLineTriangle(point, position(a), position(b), position(c), line, &normal))
            continue;
        const mmPnt3<float> d = point - line.origin;
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        if (!found || distance < nearest)
        {
            nearest = distance;
            hit = point;
            second = normal;
        }
        found = true;
    }
    Unlock();
    return found;
}

// --- mgIBDx ---

mgIBDx::mgIBDx(pl3DDevice* device) : m_device(device) {}

mgIBDx::~mgIBDx()
{
    Release();
    m_count = m_usage = m_format = 0;
}

void mgIBDx::Release()
{
    if (m_buffer)
    {
        if (m_lock)
            m_buffer->Unlock();
        m_buffer->Release();
    }
    m_buffer = nullptr;
    m_lock = nullptr;
}

// Expects m_buffer to be null: Create has released it, and Restore returns early when there is
// one. A missing device or a count of 0 makes no buffer, without a report.
void mgIBDx::CreateBuffer()
{
    m_lock = nullptr;
    const uint64_t length = uint64_t(m_count) * (m_format == pl3DFMT_INDEX32 ? 4 : 2);
    if (!m_device || length == 0 || length > 0xFFFFFFFFu)
        return;
    if (m_device->CreateIndexBuffer(uint32_t(length), CreationUsage(m_usage), m_format, pl3DPOOL_MANAGED, &m_buffer) !=
        pl3D_OK)
    {
        m_buffer = nullptr;
        return;
    }
    // Left locked for filling, as with vertex buffers; mgMakeStaticIndices relies on it.
    Lock();
}

void mgIBDx::Create(uint32_t count, uint32_t usage, uint32_t format)
{
    proScope scope("mgIBDx::Create");
    Release();
    m_count = count;
    m_usage = usage;
    m_format = format;
    CreateBuffer();
}

// Locks the whole buffer. A second call returns the pointer already held, unlike mgVBDx::Lock,
// which ends the old lock and takes a new one.
void* mgIBDx::Lock()
{
    if (!m_buffer)
        return nullptr;
    if (m_lock)
        return m_lock;
    void* p = nullptr;
    if (m_buffer->Lock(0, 0, &p, 0) != pl3D_OK)
        return nullptr;
    m_lock = p;
    return p;
}

void mgIBDx::Unlock()
{
    if (m_buffer && m_lock)
        m_buffer->Unlock();
    m_lock = nullptr;
}

void mgIBDx::SetIndices()
{
    if (m_device)
        m_device->SetIndices(m_buffer);
}

// Uses the indices and the vertex stream currently set on the device, so SetIndices and the vertex
// buffer's SetStreamSource have to come first.
void mgIBDx::DrawIndexedPrimitive(int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                  uint32_t primitiveCount, ePrimitiveType primitiveType)
{
    if (!m_device)
        return;
    m_device->DrawIndexedPrimitive(primitiveType, baseVertex, minIndex, vertexCount, startIndex, primitiveCount);
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->AddPrimitives(primitiveCount);
}

void mgIBDx::Restore()
{
    if (m_buffer)
        return;
    proScope scope("mgIBDx::Create");
    // The new buffer holds none of the former indices. After Reset the count is 0 and nothing is
    // made.
    CreateBuffer();
    Unlock();
}

// Forgets the description too, where Release keeps it for Restore.
void mgIBDx::Reset()
{
    Release();
    m_count = m_usage = m_format = 0;
    m_reset = 1;
}

// --- mgVBCtrl ---

namespace
{
constexpr int32_t kHEAP_GRAPH_MESHES = mgHEAP_GRAPH_MESHES;

// The manager's buffers live on the "Graph meshes" heap.
mgVBDx* NewBuffer(pl3DDevice* device)
{
    // Built in place on memory from kxALLOC, so it has to end in DeleteBuffer; a plain delete
    // would hand the block to the wrong allocator.
    void* block = kxALLOC(sizeof(mgVBDx), 1, kHEAP_GRAPH_MESHES, kxMEM_OBJECT);
    return block ? new (block) mgVBDx(device) : nullptr;
}

void DeleteBuffer(mgVBDx* buffer)
{
    if (!buffer)
        return;
    buffer->~mgVBDx();
    kxFREE(buffer, kxMEM_OBJECT);
}
} // namespace

// The result refers to the manager's own entry. A user has to copy the shared pointer to keep the
// buffer, since a reference does not count as a use and RemoveUnused would drop it.
mgVBCtrl::Buffer& mgVBCtrl::Append(mgVBDx* buffer)
{
    m_buffers.emplace_back(buffer, DeleteBuffer);
    return m_buffers.back();
}

mgVBCtrl::Buffer& mgVBCtrl::CreateVB(uint32_t count, uint32_t usage, mgVertexFormat format,
                                     ePrimitiveType primitiveType)
{
    mgVBDx* vb = NewBuffer(m_device);
    if (!vb)
    {
        // Emptied on each failure, because callers get a writable reference to it and may have
        // stored something there.
        m_failed.reset();
        return m_failed; // reported by the memory manager
    }
    vb->Init();
    // A failure on the device does not give a null entry: the object is listed without a device
    // buffer, and its Lock returns null.
    vb->Create(count, usage, format, primitiveType);
    return Append(vb);
}

mgVBCtrl::Buffer& mgVBCtrl::CreateVBFromDeclarationStream(uint32_t count, uint32_t usage,
                                                          const mgVBDeclaration& declaration, uint32_t stream,
                                                          ePrimitiveType primitiveType)
{
    mgVBDx* vb = NewBuffer(m_device);
    if (!vb)
    {
        m_failed.reset();
        return m_failed; // reported by the memory manager
    }
    vb->Init();
    vb->CreateFromDeclaration(count, usage, declaration, stream, primitiveType);
    return Append(vb);
}

// Gives up only the manager's share; the buffer itself lives on while others hold it. A pointer
// that is not listed is ignored.
void mgVBCtrl::Destroy(const mgVBDx* buffer)
{
    proScope scope("mgVBCtrl::Destroy");
    const auto it = std::find_if(m_buffers.begin(), m_buffers.end(), [&](const Buffer& b) { return b.get() == buffer; });
    if (it != m_buffers.end())
        m_buffers.erase(it);
}

void mgVBCtrl::RemoveUnused()
{
    proScope scope("mgVBCtrl::RemoveUnused");
    // A use count of 1 means that only this list still holds the buffer.
    std::erase_if(m_buffers, [](const Buffer& b) { return b.use_count() == 1; });
}

// Default-pool buffers must be gone before the device can be reset. The dynamic test matches the
// choice of pool in mgVBDx::CreateBuffer, and the two have to stay in step.
void mgVBCtrl::OnLostDevice()
{
    for (auto& b : m_buffers)
        if (IsDynamic(b->GetUsage()))
            b->Release();
}

// Brings the released buffers back empty, so their users must write the vertices again.
void mgVBCtrl::OnResetDevice()
{
    for (auto& b : m_buffers)
        if (IsDynamic(b->GetUsage()))
            b->Restore();
}

std::unique_ptr<mgIBDx> mgMakeStaticIndices(pl3DDevice* device, uint32_t count, void (*fill)(uint16_t*, uint32_t))
{
    auto indices = std::make_unique<mgIBDx>(device);
    indices->Create(count, pl3DUSAGE_WRITEONLY, pl3DFMT_INDEX16);
    // The pointer is the lock left open by Create. It is null when no buffer could be made; fill
    // is then skipped and the object is returned without one.
    if (auto* out = static_cast<uint16_t*>(indices->GetLockPointer()))
        fill(out, count);
    indices->Unlock();
    return indices;
}

void mgReleaseBatchBuffers(std::shared_ptr<mgVBDx>& vertices, std::unique_ptr<mgIBDx>& indices)
{
    if (vertices)
    {
        if (vertices->GetLockPointer())
            vertices->Unlock();
        // The caller's share keeps the object alive through this call; it is given up only
        // afterwards, and the buffer is deleted then if nobody else holds it.
        if (mgEngineDx* engine = mgEngineDx::s_GetEngine(); engine && engine->GetVBCtrl())
            engine->GetVBCtrl()->Destroy(vertices.get());
    }
    vertices.reset();
    if (indices)
        indices->Reset();
    indices.reset();
}
