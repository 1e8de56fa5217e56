/*
 * Keeps a vertex layout as a list of device elements closed by an end element, together with the
 * running byte stride of each stream. AddElement places a new element at the current stride and
 * then advances it, so the order of the calls decides the offsets. The device declaration is made
 * from the list on the first request and kept until Clear, a read from a stream or destruction
 * lets it go.
 */
#include "KXLIB/Graph3D/LowLevel/mgVBDeclaration.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DVertexDeclaration.h"

#include <cstring>

namespace
{
constexpr uint32_t kTag = 0x6C636564; // "decl"
constexpr uint32_t kVersion = 100;
constexpr int32_t kErrStream = static_cast<int32_t>(0x80000020u);
// Limits the count taken from a stream before memory is set aside for it; the end element is
// included, which leaves 63 real ones.
constexpr uint32_t kMaxElements = 64;
} // namespace

uint32_t mgVBDeclaration::TypeSize(uint8_t type)
{
    static const uint8_t sizes[17] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type < 17 ? sizes[type] : 0;
}

mgVBDeclaration::mgVBDeclaration() { m_elements.push_back(pl3DDECL_END); }

// m_declaration stays null in the copy: sharing the pointer without a reference would release it
// twice. The copy makes its own on demand.
mgVBDeclaration::mgVBDeclaration(const mgVBDeclaration& other) : m_elements(other.m_elements)
{
    std::memcpy(m_strides, other.m_strides, sizeof(m_strides));
}

mgVBDeclaration& mgVBDeclaration::operator=(const mgVBDeclaration& other)
{
    if (this != &other)
    {
        std::memcpy(m_strides, other.m_strides, sizeof(m_strides));
        m_elements = other.m_elements;
    }
    return *this;
}

mgVBDeclaration::~mgVBDeclaration() { ReleaseDeclaration(); }

void mgVBDeclaration::ReleaseDeclaration()
{
    if (m_declaration)
        m_declaration->Release();
    m_declaration = nullptr;
}

void mgVBDeclaration::Clear()
{
    std::memset(m_strides, 0, sizeof(m_strides));
    // The list is never empty, since AddElement writes into its last entry and the device reads up
    // to the end element.
    m_elements.assign(1, pl3DDECL_END);
    ReleaseDeclaration();
}

void mgVBDeclaration::AddElement(uint32_t stream, uint8_t type, uint8_t method, uint8_t usage, uint8_t usageIndex)
{
    for (const pl3DVertexElement& e : m_elements)
        if (e.type == type && e.method == method && e.usage == usage && e.usageIndex == usageIndex)
            return;
    if (type >= 17)
    {
        kxERROR(kxERR_ASSERT, "unknwon D3DDECLTYPE");
        return;
    }
    if (stream >= STREAM_COUNT)
    {
        kxERROR(kxERR_ASSERT, "vertex element on stream %u: streams 0 to 7 only", stream);
        return;
    }
    // The old end element becomes the new one and a fresh end is appended. The reference must not
    // be used after push_back, which may move the storage. Type 2 (12 bytes) and then type 4 (4
    // bytes) on an empty stream get offsets 0 and 12 and leave a stride of 16.
    pl3DVertexElement& end = m_elements.back();
    end = {uint16_t(stream), uint16_t(m_strides[stream]), type, method, usage, usageIndex};
    m_strides[stream] += TypeSize(type);
    m_elements.push_back(pl3DDECL_END);
}

// The first match on any stream wins, and the offset counts within that stream. An element at the
// very start also gives 0, so the result does not tell it from an absent one.
uint32_t mgVBDeclaration::GetOffset(uint8_t usage, uint8_t usageIndex) const
{
    for (const pl3DVertexElement& e : m_elements)
        if (e.stream != 0xFF && e.usage == usage && e.usageIndex == usageIndex)
            return e.offset;
    return 0;
}

uint32_t mgVBDeclaration::GetFVF() const { return pl3DVertexDeclaration::ToFVF(m_elements.data()); }

// The device matters only for the call that makes the declaration; later calls return the kept
// one, even for a null device.
pl3DVertexDeclaration* mgVBDeclaration::GetD3DDeclaration(pl3DDevice* device)
{
    if (!m_declaration && device)
        device->CreateVertexDeclaration(m_elements.data(), &m_declaration);
    return m_declaration;
}

bool mgVBDeclaration::Serialize(kxStreamIO& stream)
{
    uint32_t tag = kTag, version = kVersion;
    const bool reading = stream.GetDirection() == 1;
    if (!stream.Move(tag) || !stream.Move(version))
        return false;
    if (!reading)
    {
        uint32_t count = uint32_t(m_elements.size());
        bool ok = stream.Serialize(m_strides, 4, STREAM_COUNT) == STREAM_COUNT && stream.Move(count);
        for (pl3DVertexElement e : m_elements)
            ok = ok && stream.Move(e.stream) && stream.Move(e.offset) && stream.Move(e.type) && stream.Move(e.method) &&
                 stream.Move(e.usage) && stream.Move(e.usageIndex);
        return ok;
    }

    uint32_t strides[STREAM_COUNT];
    if (stream.Read(strides, 4, STREAM_COUNT) != STREAM_COUNT)
    {
        kxERROR(kErrStream, "Vertex declaration: the stream ends in its strides");
        return false;
    }
    // Released before the elements are checked. If the read then fails, the next GetD3DDeclaration
    // makes it again from the unchanged list.
    ReleaseDeclaration();
    uint32_t count = 0;
    if (!stream.Move(count))
    {
        std::memcpy(m_strides, strides, sizeof(m_strides));
        return true; // no element list follows
    }
    // The limit is tested first, so at most 64 elements of 8 bytes (two 16-bit and four 8-bit
    // fields) are asked of the stream.
    if (count == 0 || count > kMaxElements || !stream.CanRead(8, count, "vertex declaration elements"))
    {
        kxERROR(kErrStream, "Vertex declaration: %u elements is not a declaration", count);
        return false;
    }
    std::vector<pl3DVertexElement> elements(count);
    for (pl3DVertexElement& e : elements)
        if (!stream.Move(e.stream) || !stream.Move(e.offset) || !stream.Move(e.type) || !stream.Move(e.method) ||
            !stream.Move(e.usage) || !stream.Move(e.usageIndex))
            return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const pl3DVertexElement& e = elements[i];
        const bool last = i + 1 == count;
        // The end mark has to stand in the last place and nowhere else: with a count of 3,
        // elements 0 and 1 need a stream below 8 and a type below 17, and element 2 needs stream
        // 0xFF.
        if (last != (e.stream == 0xFF) || (!last && e.type >= 17) || (!last && e.stream >= STREAM_COUNT))
        {
            kxERROR(kErrStream, "Vertex declaration: element %u is not a vertex element", i);
            return false;
        }
    }
    // Only the stream of the last element was checked, so its other fields are replaced by the
    // proper end values.
    elements.back() = pl3DDECL_END;
    std::memcpy(m_strides, strides, sizeof(m_strides));
    m_elements = std::move(elements);
    return true;
}
