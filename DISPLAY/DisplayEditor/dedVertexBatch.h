#pragma once
// A batch of debug geometry: a dynamic write-only vertex buffer of the device over a 16-bit index
// buffer whose pattern is filled once, vertices written from 0 (the buffer locked with discard at the
// batch's first vertex) and drawn as one indexed triangle list when full and at the end of a layer.
// Without a device the vertices are only counted, so that what a frame would draw can be read back.
// Every flush is recorded (its vertex count) until ClearFlushes. Main thread only.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>
#include <memory>

class mgIBDx;
class mgVBDx;

class dedVertexBatch
{
public:
    // Fills the index pattern: indices for `count` of them, 16-bit.
    using IndexPattern = void (*)(uint16_t* out, uint32_t count);

    // vertices per group and triangles per group give the primitive count of a flush.
    dedVertexBatch(uint32_t vertexCount, uint32_t indexCount, uint32_t format, IndexPattern pattern,
                   uint32_t groupVertices, uint32_t groupTriangles);
    ~dedVertexBatch();
    dedVertexBatch(const dedVertexBatch&) = delete;
    dedVertexBatch& operator=(const dedVertexBatch&) = delete;

    // The device buffers when an engine with a device is there; false otherwise (counting only).
    bool Create();
    void Release();
    bool HasBuffers() const { return m_vertices != nullptr; }

    // Vertex i of the batch (from the count written so far); the colour's bytes go unchanged.
    void Write(const mmPnt3<float>& p, const mgColor& colour)
    {
        if (m_written == 0)
            Lock();
        Put(p, colour);
    }
    void Write(const mmPnt3<float>& p, const mgColor& colour, float u, float v);
    // After a whole group: the batch is drawn when full.
    void EndGroup()
    {
        if (m_written + m_groupVertices > m_capacity)
            Flush();
    }
    // Draws what is written (nothing when empty) and starts again from 0.
    void Flush();

    uint32_t GetWritten() const { return m_written; }
    uint32_t GetCapacity() const { return m_capacity; }
    const kxVector<uint32_t>& GetFlushes() const { return m_flushes; }
    void ClearFlushes() { m_flushes.clear(); }
    // A copy of each vertex written (its position and colour bytes), kept while set, for tests.
    void SetKeep(bool keep) { m_keep = keep; }
    const kxVector<uint32_t>& GetKeptColours() const { return m_keptColours; }
    const kxVector<mmPnt3<float>>& GetKeptPositions() const { return m_keptPositions; }
    void ClearKept() { m_keptColours.clear(), m_keptPositions.clear(); }

    static void s_QuadPattern(uint16_t* out, uint32_t count);     // (a, b, c), (b, d, c) per 4
    static void s_ArrowPattern(uint16_t* out, uint32_t count);    // prism and two tetrahedra per 14
    static void s_SequencePattern(uint16_t* out, uint32_t count); // 0, 1, 2, ...

private:
    void Lock();
    void Put(const mmPnt3<float>& p, const mgColor& colour);

    uint32_t m_capacity;
    uint32_t m_indexCount;
    uint32_t m_format;
    IndexPattern m_pattern;
    uint32_t m_groupVertices, m_groupTriangles;
    uint32_t m_written = 0;
    bool m_locked = false;
    uint8_t* m_base = nullptr; // the locked vertices while locked
    uint32_t m_stride = 0, m_offDiffuse = 0, m_offTex = 0;
    bool m_keep = false;
    std::shared_ptr<mgVBDx> m_vertices;
    std::unique_ptr<mgIBDx> m_indices;
    kxVector<uint32_t> m_flushes;
    kxVector<uint32_t> m_keptColours;
    kxVector<mmPnt3<float>> m_keptPositions;
};
