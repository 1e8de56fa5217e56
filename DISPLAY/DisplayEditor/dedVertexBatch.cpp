/*
 * Gathers coloured, textured vertices in a dynamic buffer and draws them as triangles through a
 * prebuilt index buffer. Create makes both buffers; the first Write of a batch locks, each vertex
 * advances m_written, and Flush unlocks, draws and resets the count. Without a lock the vertices
 * are still counted, and kept if asked, but nothing is drawn. The caller has to flush before the
 * count passes the capacity.
 */
#include "DISPLAY/DisplayEditor/dedVertexBatch.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

#include <cstring>

namespace
{
uint32_t Word(const mgColor& c)
{
    uint32_t word;
    std::memcpy(&word, &c, sizeof word); // blue, green, red, alpha in memory: the device's order
    return word;
}
} // namespace

dedVertexBatch::dedVertexBatch(uint32_t vertexCount, uint32_t indexCount, uint32_t format, IndexPattern pattern,
                               uint32_t groupVertices, uint32_t groupTriangles)
    : m_capacity(vertexCount), m_indexCount(indexCount), m_format(format), m_pattern(pattern),
      m_groupVertices(groupVertices), m_groupTriangles(groupTriangles)
{
}

dedVertexBatch::~dedVertexBatch() { Release(); }

bool dedVertexBatch::Create()
{
    // Releasing first lets Create be called again, and a failure then leaves the batch empty
    // rather than holding old buffers.
    Release();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->HasDevice() || !engine->GetVBCtrl())
        return false;
    const mgVBCtrl::Buffer& vertices =
        engine->GetVBCtrl()->CreateVB(m_capacity, pl3DUSAGE_DYNAMIC | pl3DUSAGE_WRITEONLY, m_format, pl3DPT_TRIANGLELIST);
    if (!vertices)
        return false;
    m_vertices = vertices;
    m_vertices->Unlock();
    m_indices = mgMakeStaticIndices(engine->GetDevice(), m_indexCount, m_pattern);
    return true;
}

void dedVertexBatch::Release()
{
    mgReleaseBatchBuffers(m_vertices, m_indices);
    m_written = 0;
    m_locked = false;
}

void dedVertexBatch::Lock()
{
    // Discard hands back fresh memory, so a batch the device is still reading is not overwritten;
    // the old contents are lost, which is why each batch is written from vertex 0.
    m_locked = m_vertices && m_vertices->Lock(0, 0, pl3DLOCK_DISCARD | pl3DLOCK_NOSYSLOCK);
    m_base = m_locked ? static_cast<uint8_t*>(m_vertices->GetLockPointer()) : nullptr;
    m_locked = m_base != nullptr;
    if (m_locked)
    {
        m_stride = m_vertices->GetStride();
        m_offDiffuse = m_vertices->GetOffsetDiffuse();
        m_offTex = m_vertices->GetOffsetTexCoord(0);
    }
}

void dedVertexBatch::Put(const mmPnt3<float>& p, const mgColor& colour)
{
    if (m_locked)
    {
        // Written in place: position first, the colour at its offset, as the buffer's format lays them.
        uint8_t* vertex = m_base + size_t(m_written) * m_stride;
        const float xyz[3] = {p.x, p.y, p.z};
        std::memcpy(vertex, xyz, sizeof xyz);
        std::memcpy(vertex + m_offDiffuse, &colour, 4);
    }
    if (m_keep)
    {
        m_keptColours.push_back(Word(colour));
        m_keptPositions.push_back(p);
    }
    ++m_written;
}

void dedVertexBatch::Write(const mmPnt3<float>& p, const mgColor& colour, float u, float v)
{
    // A failed lock is not retried until a flush brings the count back to 0.
    if (m_written == 0)
        Lock();
    if (m_locked)
    {
        // Texture coordinates go in before Put, because Put advances m_written to the next vertex.
        const float uv[2] = {u, v};
        std::memcpy(m_base + size_t(m_written) * m_stride + m_offTex, uv, sizeof uv);
    }
    Put(p, colour);
}

void dedVertexBatch::Flush()
{
    if (m_written == 0)
        return;
    m_flushes.push_back(m_written);
    if (m_locked)
    {
        m_vertices->Unlock();
        m_locked = false;
        m_base = nullptr;
        mgEngineDx* engine = mgEngineDx::s_GetEngine();
        if (pl3DDevice* device = engine ? engine->GetDevice() : nullptr)
        {
            device->SetFVF(m_vertices->GetFVF());
            m_vertices->SetStreamSource(0);
            m_indices->SetIndices();
            // Only whole groups are drawn: with 4 vertices and 2 triangles a group, 10 vertices
            // give 2 groups and 4 triangles.
            const uint32_t groups = m_written / m_groupVertices;
            m_indices->DrawIndexedPrimitive(0, 0, m_written, 0, groups * m_groupTriangles, pl3DPT_TRIANGLELIST);
        }
    }
    m_written = 0;
}

void dedVertexBatch::s_QuadPattern(uint16_t* out, uint32_t count)
{
    static const uint16_t pattern[6] = {0, 1, 2, 1, 3, 2};
    // The two triangles of a quad share the edge 1-2; index 7 belongs to the second quad and gives
    // 4 + 1 = 5.
    for (uint32_t i = 0; i < count; ++i)
        out[i] = uint16_t((i / 6) * 4 + pattern[i % 6]);
}

void dedVertexBatch::s_ArrowPattern(uint16_t* out, uint32_t count)
{
    // Prism 0-5 (tail triangle 0 1 2, head triangle 3 4 5): its two ends and three sides; then two
    // tetrahedra a b c d at 6 and 10.
    static const uint16_t pattern[48] = {
        0, 2, 1, 3, 4, 5,                                     // ends
        0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4, 2, 0, 3, 2, 3, 5, // sides
        6, 7, 8, 6, 8, 9, 6, 9, 7, 7, 9, 8,                   // head
        10, 11, 12, 10, 12, 13, 10, 13, 11, 11, 13, 12,       // unused slot
    };
    // Each arrow takes 48 indices over 14 vertices, so index 72 gives 14 + 6 = 20. Writers have to
    // supply all 14, the unused slot included, or later arrows read the wrong vertices.
    for (uint32_t i = 0; i < count; ++i)
        out[i] = uint16_t((i / 48) * 14 + pattern[i % 48]);
}

void dedVertexBatch::s_SequencePattern(uint16_t* out, uint32_t count)
{
    // No vertex is shared between triangles; 16 bits can number 65536 vertices before the values
    // wrap.
    for (uint32_t i = 0; i < count; ++i)
        out[i] = uint16_t(i);
}
