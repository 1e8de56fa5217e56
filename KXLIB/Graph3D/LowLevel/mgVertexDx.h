#pragma once
// Geometry the engine draws with its own vertices: a device vertex buffer with the layout of its
// vertices (mgVBDx), an index buffer (mgIBDx), and the manager that makes vertex buffers, keeps them
// shared, drops those nobody else holds and rebuilds the dynamic ones after a device reset (mgVBCtrl).
// Buffers are created locked, for the creator to fill and unlock.
#include "KXLIB/Graph3D/LowLevel/mgVBDeclaration.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxStreamIO;
class pl3DDevice;
class pl3DVertexBuffer;
class pl3DIndexBuffer;
struct mmLine;

// The engine's fixed-function vertex format word. Components in this order, each when its bit is set:
// bit 0 untransformed position (else transformed x y z rhw), bits 1-3 blend count + 1, 0x10 normal,
// 0x80 point size, 0x20 diffuse, 0x40 specular, bits 8-11 texture sets, bits 16+2i..17+2i floats - 1
// of set i.
using mgVertexFormat = uint32_t;

// Device primitive types (point list 1 .. triangle fan 6).
using ePrimitiveType = uint32_t;

// Primitives drawn from vertexCount vertices; 0 with a report for an unknown type.
uint32_t mgPrimitiveCount(ePrimitiveType type, uint32_t vertexCount);

class mgVBDx
{
public:
    static constexpr uint32_t TEXCOORD_SETS = 8;

    explicit mgVBDx(pl3DDevice* device);
    virtual ~mgVBDx();
    mgVBDx(const mgVBDx&) = delete;
    mgVBDx& operator=(const mgVBDx&) = delete;

    virtual void Init(); // every field cleared; triangle strip, discard flag set
    virtual void Destroy();
    // "MGVB", version 100: format word, declaration, usage, count, primitive type, stream, then the
    // vertices' bytes. Reading creates the buffer; a count the bytes left cannot hold creates nothing.
    virtual bool Serialize(kxStreamIO& stream);
    // Vertices start .. start + count - 1 (count 0: to the end); the pointer to vertex start. DISCARD and
    // NOOVERWRITE apply to dynamic buffers only. Null when the range is outside the buffer.
    virtual void* Lock(uint32_t start, uint32_t count, uint32_t flags);
    virtual void Unlock();
    virtual void SetDiscardFlag() { m_discard = 1; }
    // The line against every triangle (lists, strips, fans): true when one is hit; hit receives the
    // hit nearest the line's origin, second the normal of its triangle (not normalised).
    virtual bool Pick(mmPnt3<float>& hit, mmPnt3<float>& second, const mmLine& line);
    virtual void DrawPrimitive(uint32_t start, uint32_t primitiveCount);
    virtual void Release(); // device lost
    virtual void Restore(); // device reset: made again when released, unlocked, contents undefined

    void Create(uint32_t count, uint32_t usage, mgVertexFormat format, ePrimitiveType primitiveType);
    void CreateFromDeclaration(uint32_t count, uint32_t usage, const mgVBDeclaration& declaration, uint32_t stream,
                               ePrimitiveType primitiveType);

    // Writers relative to the last lock: vertex i at i x stride. Nothing is written while unlocked.
    void SetPosition(uint32_t i, const mmPnt3<float>& p);
    void SetPositionRHW(uint32_t i, float x, float y, float z, float rhw);
    void SetDiffuse(uint32_t i, uint32_t colour);
    void SetTexCoord(uint32_t i, float u, float v, uint32_t set);

    void SetStreamSource(uint32_t stream);
    pl3DVertexDeclaration* GetD3DDeclaration() { return m_declaration.GetD3DDeclaration(m_device); }

    uint32_t GetCount() const { return m_count; }
    ePrimitiveType GetPrimitiveType() const { return m_primitiveType; }
    mgVertexFormat GetFormat() const { return m_format; }
    const mgVBDeclaration& GetDeclaration() const { return m_declaration; }
    uint32_t GetUsage() const { return m_usage; }
    uint32_t GetStream() const { return m_stream; }
    void* GetLockPointer() const { return m_lock; }
    uint32_t GetFVF() const { return m_fvf; }
    uint32_t GetStride() const { return m_stride; }
    uint32_t GetBlendCount() const { return m_blendCount; }
    uint32_t GetOffsetPosition() const { return m_offPosition; }
    uint32_t GetOffsetPositionRHW() const { return m_offPositionRHW; }
    uint32_t GetOffsetBlend() const { return m_offBlend; }
    uint32_t GetOffsetNormal() const { return m_offNormal; }
    uint32_t GetOffsetPointSize() const { return m_offPointSize; }
    uint32_t GetOffsetDiffuse() const { return m_offDiffuse; }
    uint32_t GetOffsetSpecular() const { return m_offSpecular; }
    uint32_t GetOffsetTexCoord(uint32_t set) const { return set < TEXCOORD_SETS ? m_offTex[set] : 0; }
    pl3DVertexBuffer* GetBuffer() const { return m_buffer; }
    uint8_t GetDiscardFlag() const { return m_discard; }

private:
    void CreateBuffer(); // from count, stride, usage and FVF; left locked whole
    uint8_t* Vertex(uint32_t i, uint32_t offset) const;

    pl3DDevice* m_device;
    uint32_t m_count = 0;
    ePrimitiveType m_primitiveType = 5;
    mgVertexFormat m_format = 0;
    mgVBDeclaration m_declaration;
    uint32_t m_usage = 0;
    uint32_t m_stream = 0;
    uint8_t* m_lock = nullptr;
    uint32_t m_fvf = 0;
    uint32_t m_stride = 0;
    uint32_t m_blendCount = 0;
    uint32_t m_offPosition = 0;
    uint32_t m_offPositionRHW = 0;
    uint32_t m_offBlend = 0;
    uint32_t m_offNormal = 0;
    uint32_t m_offPointSize = 0;
    uint32_t m_offDiffuse = 0;
    uint32_t m_offSpecular = 0;
    uint32_t m_offTex[TEXCOORD_SETS] = {};
    pl3DVertexBuffer* m_buffer = nullptr;
    uint8_t m_discard = 1;
};

class mgIBDx
{
public:
    explicit mgIBDx(pl3DDevice* device);
    virtual ~mgIBDx();
    mgIBDx(const mgIBDx&) = delete;
    mgIBDx& operator=(const mgIBDx&) = delete;

    virtual void Release();
    virtual void Restore(); // made again when released; contents undefined

    // count indices of format 101 (16-bit) or 102 (32-bit); left locked whole for filling.
    void Create(uint32_t count, uint32_t usage, uint32_t format);
    void* Lock();
    void Unlock();
    void SetIndices();
    void DrawIndexedPrimitive(int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                              uint32_t primitiveCount, ePrimitiveType primitiveType);
    void Reset(); // released and cleared

    void* GetLockPointer() const { return m_lock; }
    uint32_t GetCount() const { return m_count; }
    uint32_t GetFormat() const { return m_format; }
    pl3DIndexBuffer* GetBuffer() const { return m_buffer; }

private:
    void CreateBuffer();

    pl3DDevice* m_device;
    void* m_lock = nullptr;
    uint32_t m_count = 0;
    uint32_t m_usage = 0;
    uint32_t m_format = 0;
    pl3DIndexBuffer* m_buffer = nullptr;
    uint8_t m_reset = 1;
};

class mgVBCtrl
{
public:
    using Buffer = std::shared_ptr<mgVBDx>;

    explicit mgVBCtrl(pl3DDevice* device) : m_device(device) {}
    // The device buffers are made on from now on (the engine makes the manager before its device).
    void SetDevice(pl3DDevice* device) { m_device = device; }

    // A new buffer, still locked, kept in the list; the reference is the list's element (an empty
    // pointer, not listed, when the buffer cannot be allocated). Buffers live on the heap 22.
    Buffer& CreateVB(uint32_t count, uint32_t usage, mgVertexFormat format, ePrimitiveType primitiveType);
    Buffer& CreateVBFromDeclaration(uint32_t count, uint32_t usage, const mgVBDeclaration& declaration,
                                    ePrimitiveType primitiveType)
    {
        return CreateVBFromDeclarationStream(count, usage, declaration, 0, primitiveType);
    }
    Buffer& CreateVBFromDeclarationStream(uint32_t count, uint32_t usage, const mgVBDeclaration& declaration,
                                          uint32_t stream, ePrimitiveType primitiveType);

    void Destroy(const mgVBDx* buffer); // the first element holding it, others kept in order
    void RemoveUnused();                // every buffer only the list holds
    void OnLostDevice();                // dynamic buffers released
    void OnResetDevice();               // dynamic buffers made again

    const std::vector<Buffer>& GetBuffers() const { return m_buffers; }

private:
    Buffer& Append(mgVBDx* buffer);

    pl3DDevice* m_device;
    std::vector<Buffer> m_buffers;
    Buffer m_failed; // what a creation answers when no buffer could be allocated: empty
};

// The buffers of a batch drawn through one static 16-bit index pattern: the index buffer of `count`
// indices made write-only on the device and filled once by `fill` (its pointer, its count).
std::unique_ptr<mgIBDx> mgMakeStaticIndices(pl3DDevice* device, uint32_t count, void (*fill)(uint16_t*, uint32_t));
// Gives them back: the dynamic vertex buffer unlocked and taken out of the engine's buffer list (the
// engine's, when one runs), the index buffer's device buffer released; both pointers emptied.
void mgReleaseBatchBuffers(std::shared_ptr<mgVBDx>& vertices, std::unique_ptr<mgIBDx>& indices);

