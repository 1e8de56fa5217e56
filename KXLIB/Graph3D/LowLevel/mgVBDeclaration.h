#pragma once
// The vertex layout of programmable-pipeline geometry: device vertex elements added one by one, each
// placed at the current stride of its stream; the device declaration made on first use; a stream
// form ("decl", version 100).
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <cstdint>
#include <vector>

class kxStreamIO;
class pl3DDevice;
class pl3DVertexDeclaration;

class mgVBDeclaration
{
public:
    static constexpr uint32_t STREAM_COUNT = 8;

    mgVBDeclaration();
    mgVBDeclaration(const mgVBDeclaration& other);
    mgVBDeclaration& operator=(const mgVBDeclaration& other); // strides and elements; not the device object
    virtual ~mgVBDeclaration();

    void Clear();
    // Appends an element at its stream's stride. An element of the same type, method, usage and usage
    // index (on any stream) already listed: nothing changes. A type outside 0..16 is reported on the
    // assertion channel and not added (type 17 would end the list).
    void AddElement(uint32_t stream, uint8_t type, uint8_t method, uint8_t usage, uint8_t usageIndex);
    void AddStreamElement(uint32_t stream, uint8_t type, uint8_t usage, uint8_t usageIndex)
    {
        AddElement(stream, type, pl3DDECLMETHOD_DEFAULT, usage, usageIndex);
    }
    void AddElementIndexed(uint8_t type, uint8_t usage, uint8_t usageIndex) { AddStreamElement(0, type, usage, usageIndex); }
    void AddElementSimple(uint8_t type, uint8_t usage) { AddStreamElement(0, type, usage, 0); }

    uint32_t GetOffset(uint8_t usage, uint8_t usageIndex) const; // 0 when absent
    uint32_t GetStride(uint32_t stream) const { return stream < STREAM_COUNT ? m_strides[stream] : 0; }
    uint32_t GetFVF() const;                                       // 0 when no vertex-format code fits
    const std::vector<pl3DVertexElement>& GetElements() const { return m_elements; } // with the end element
    // The device declaration, made on the first call on that device and kept; null without a device.
    pl3DVertexDeclaration* GetD3DDeclaration(pl3DDevice* device);

    // "decl", version 100, the eight strides, the element count (end element included) and the
    // elements. Reading checks the count against the bytes left and the element types, and changes
    // nothing when they are wrong or the stream is short (false, reported). A stream that ends right
    // after the strides leaves the elements as they were.
    bool Serialize(kxStreamIO& stream);

    static uint32_t TypeSize(uint8_t type); // bytes; 0 for 17 and above

private:
    void ReleaseDeclaration();

    uint32_t m_strides[STREAM_COUNT] = {};
    std::vector<pl3DVertexElement> m_elements;
    pl3DVertexDeclaration* m_declaration = nullptr;
};
