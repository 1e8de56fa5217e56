/*
 * Checks how a vertex declaration lays out elements per stream, maps them to a fixed vertex format
 * code and goes through a binary stream. The tests build declarations with the Add calls, then
 * read back offsets, strides and the element list, which ends in a marker element. The stream
 * tests write a declaration to bytes, then read either those bytes or patched copies into another
 * declaration. That target is filled beforehand where a failed read must leave it untouched.
 */
#include "KXLIB/Graph3D/LowLevel/mgVBDeclaration.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Three packed elements of 12, 12 and 8 bytes, so offsets 0, 12 and 24 and a stride of 32. The
// expected numbers in several tests rest on this layout.
mgVBDeclaration PositionNormalTexture()
{
    mgVBDeclaration d;
    d.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    d.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_NORMAL);
    d.AddElementSimple(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD);
    return d;
}

std::vector<uint8_t> Written(mgVBDeclaration& d)
{
    kxStreamBin stream;
    // Direction 2 makes Serialize write; the reading tests set 1.
    stream.SetDirection(2);
    EXPECT_TRUE(d.Serialize(stream));
    // The bytes are copied out because the stream and its buffer end with this function.
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

constexpr int32_t kStreamChannel = static_cast<int32_t>(0x80000020u);
} // namespace

TEST(mgVBDeclaration, ElementsArePackedPerStream)
{
    mgVBDeclaration d = PositionNormalTexture();
    EXPECT_EQ(d.GetOffset(pl3DDECLUSAGE_POSITION, 0), 0u);
    EXPECT_EQ(d.GetOffset(pl3DDECLUSAGE_NORMAL, 0), 12u);
    EXPECT_EQ(d.GetOffset(pl3DDECLUSAGE_TEXCOORD, 0), 24u);
    // An absent element gives 0, the same value as an element at the start, so the offset alone
    // cannot tell them apart.
    EXPECT_EQ(d.GetOffset(pl3DDECLUSAGE_COLOR, 0), 0u); // absent
    EXPECT_EQ(d.GetStride(0), 32u);
    // Three elements plus the end marker, which is part of the list and of its count.
    ASSERT_EQ(d.GetElements().size(), 4u);
    EXPECT_EQ(d.GetElements().back().stream, 0xFF);
    EXPECT_EQ(d.GetElements().back().type, pl3DDECLTYPE_UNUSED);

    // The same element on another stream changes nothing; a second texture set goes on stream 1.
    d.AddStreamElement(1, pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_NORMAL, 0);
    EXPECT_EQ(d.GetElements().size(), 4u);
    EXPECT_EQ(d.GetStride(1), 0u);
    d.AddStreamElement(1, pl3DDECLTYPE_SHORT4N, pl3DDECLUSAGE_TEXCOORD, 1);
    d.AddStreamElement(1, pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR, 0);
    // SHORT4N takes 8 bytes, so the colour follows at 8 and the stride becomes 12. Offsets count
    // from the start of the element's own stream.
    EXPECT_EQ(d.GetOffset(pl3DDECLUSAGE_COLOR, 0), 8u);
    EXPECT_EQ(d.GetStride(1), 12u);
    EXPECT_EQ(d.GetStride(0), 32u);

    d.Clear();
    EXPECT_EQ(d.GetElements().size(), 1u);
    EXPECT_EQ(d.GetStride(1), 0u);
}

TEST(mgVBDeclaration, ATypeBeyondTheTableIsReportedAndKeptOut)
{
    kxErrorCapture capture({kxERR_ASSERT});
    mgVBDeclaration d;
    d.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    // The table's last type is 17, the unused one, so 18 is the first value beyond it.
    d.AddElementSimple(18, pl3DDECLUSAGE_TEXCOORD);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].text, "unknwon D3DDECLTYPE");
    EXPECT_EQ(d.GetElements().size(), 2u);
    EXPECT_EQ(d.GetStride(0), 12u);
}

TEST(mgVBDeclaration, VertexFormatCodes)
{
    EXPECT_EQ(PositionNormalTexture().GetFVF(), uint32_t(pl3DFVF_XYZ | pl3DFVF_NORMAL | pl3DFVF_TEX(1)));
    mgVBDeclaration coloured;
    coloured.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    coloured.AddElementSimple(pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR);
    EXPECT_EQ(coloured.GetFVF(), uint32_t(pl3DFVF_XYZ | pl3DFVF_DIFFUSE));
    // Colour before the normal: no code lays vertices out so.
    mgVBDeclaration disordered;
    disordered.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    disordered.AddElementSimple(pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR);
    disordered.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_NORMAL);
    EXPECT_EQ(disordered.GetFVF(), 0u);
    // The format code has no bit for a tangent, so one such element makes the whole code 0.
    mgVBDeclaration tangent = PositionNormalTexture();
    tangent.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_TANGENT);
    EXPECT_EQ(tangent.GetFVF(), 0u);
    EXPECT_EQ(mgVBDeclaration().GetFVF(), 0u);
}

TEST(mgVBDeclaration, StreamsComeBackWhole)
{
    mgVBDeclaration one;
    one.AddElementSimple(pl3DDECLTYPE_FLOAT4, pl3DDECLUSAGE_POSITIONT);
    const std::vector<uint8_t> bytes = Written(one);
    // 8 bytes of header, eight 4-byte strides, the element count, then two 8-byte elements.
    ASSERT_EQ(bytes.size(), 8u + 32u + 4u + 16u);
    uint32_t words[11];
    std::memcpy(words, bytes.data(), sizeof(words));
    EXPECT_EQ(words[0], 0x6C636564u);
    EXPECT_EQ(words[1], 100u);
    EXPECT_EQ(words[2], 16u);  // stride of stream 0
    EXPECT_EQ(words[10], 2u);  // the element and the end element

    mgVBDeclaration source = PositionNormalTexture();
    source.AddStreamElement(2, pl3DDECLTYPE_UBYTE4, pl3DDECLUSAGE_BLENDINDICES, 0);
    const std::vector<uint8_t> written = Written(source);
    kxStreamBin full;
    full.CopyFrom(written.data(), uint32_t(written.size()), 0);
    mgVBDeclaration read;
    ASSERT_TRUE(read.Serialize(full));
    ASSERT_EQ(read.GetElements().size(), source.GetElements().size());
    EXPECT_EQ(0, std::memcmp(read.GetElements().data(), source.GetElements().data(), 8 * source.GetElements().size()));
    EXPECT_EQ(read.GetStride(2), 4u);
    EXPECT_EQ(read.GetFVF(), 0u);
}

TEST(mgVBDeclaration, BadStreamsChangeNothing)
{
    mgVBDeclaration source = PositionNormalTexture();
    const std::vector<uint8_t> good = Written(source);
    const uint32_t size = uint32_t(good.size());
    // Overwrites one 32-bit word of the good bytes and optionally shortens the stream; a cut of 0
    // keeps the full size.
    auto patched = [&](kxStreamBin& s, uint32_t offset, uint32_t value, uint32_t cut) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[offset], &value, 4);
        s.CopyFrom(bytes.data(), size, cut ? cut : size);
        s.SetDirection(1);
    };
    // The count sits at byte 40 and the elements start at 44, so 44 + 4 hits the first element's
    // type. Cases that only test a cut write back the value already there. With count 3 and 8
    // bytes cut, the three real elements fit exactly but no end marker follows.
    const struct
    {
        const char* what;
        uint32_t offset, value, cut;
    } cases[] = {
        {"count beyond the bytes left", 40, 1000000, 0},
        {"count of zero", 40, 0, 0},
        {"cut in the elements", 40, 4, size - 3},
        {"cut in the strides", 0, 0x6C636564, 20},
        {"end element missing", 40, 3, size - 8},
        {"type 17 inside the list", 44 + 4, 17u | (0u << 8), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxErrorCapture capture({kStreamChannel, kxERR_ASSERT});
        kxStreamBin s;
        patched(s, c.offset, c.value, c.cut);
        mgVBDeclaration kept;
        // One 8-byte element: a partly applied read would show as another element count or as
        // stride 32.
        kept.AddElementSimple(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD);
        EXPECT_FALSE(kept.Serialize(s));
        ASSERT_EQ(kept.GetElements().size(), 2u);
        EXPECT_EQ(kept.GetStride(0), 8u);
    }
    // A stream that ends after the strides takes them and keeps the elements.
    kxStreamBin strides;
    // 40 bytes are exactly the header and the eight strides, so the read ends before the count.
    patched(strides, 0, 0x6C636564, 40);
    mgVBDeclaration kept;
    kept.AddElementSimple(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD);
    EXPECT_TRUE(kept.Serialize(strides));
    EXPECT_EQ(kept.GetStride(0), 32u);
    EXPECT_EQ(kept.GetElements().size(), 2u);
}
