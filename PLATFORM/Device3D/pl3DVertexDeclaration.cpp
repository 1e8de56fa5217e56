/*
 * Converts between an element list, a packed vertex-format code and a byte stride. FromFVF is the
 * base of the rest: FVFStride sums the sizes of its elements, and ToFVF builds a candidate code
 * and accepts it if FromFVF expands it back to the same elements. GetDeclaration hands out the
 * elements stored in the object and adds the end marker that the stored list lacks.
 */
#include "PLATFORM/Device3D/pl3DVertexDeclaration.h"

pl3DResult pl3DVertexDeclaration::GetDeclaration(pl3DVertexElement* elements, uint32_t* count) const
{
    if (!count)
        return pl3DERR_INVALIDCALL;
    // The count includes the end marker, so three stored elements give 4. The array must have room
    // for that many; the incoming *count is not read as a capacity.
    const uint32_t needed = uint32_t(m_elements.size() + 1);
    if (elements)
    {
        for (size_t i = 0; i < m_elements.size(); ++i)
            elements[i] = m_elements[i];
        elements[m_elements.size()] = pl3DDECL_END;
    }
    *count = needed;
    return pl3D_OK;
}

uint32_t pl3DVertexDeclaration::TypeSize(uint8_t type)
{
    // Indexed by the type's own value, so the entries must stay in the order of the pl3DDECLTYPE_*
    // values. They are one byte wide, which makes sizeof their number.
    static const uint8_t kSizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type < sizeof(kSizes) ? kSizes[type] : 0;
}

std::vector<pl3DVertexElement> pl3DVertexDeclaration::FromFVF(uint32_t fvf)
{
    std::vector<pl3DVertexElement> out;
    uint16_t offset = 0;
    // Packs elements without gaps: `offset` is where the next one starts. The order of the add
    // calls is therefore the memory layout; a normal straight after a FLOAT3 position lands at
    // offset 12.
    auto add = [&](uint8_t type, uint8_t usage, uint8_t index) {
        out.push_back({0, offset, type, pl3DDECLMETHOD_DEFAULT, usage, index});
        offset = uint16_t(offset + TypeSize(type));
    };
    const uint32_t position = fvf & pl3DFVF_POSITION_MASK;
    switch (position)
    {
    case pl3DFVF_XYZ: add(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION, 0); break;
    case pl3DFVF_XYZRHW: add(pl3DDECLTYPE_FLOAT4, pl3DDECLUSAGE_POSITIONT, 0); break;
    case pl3DFVF_XYZW: add(pl3DDECLTYPE_FLOAT4, pl3DDECLUSAGE_POSITION, 0); break;
    case pl3DFVF_XYZB1: case pl3DFVF_XYZB2: case pl3DFVF_XYZB3: case pl3DFVF_XYZB4: case pl3DFVF_XYZB5:
    {
        add(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION, 0);
        uint32_t betas = (position - pl3DFVF_XYZ) / 2;
        const bool lastIsIndices = fvf & (pl3DFVF_LASTBETA_UBYTE4 | pl3DFVF_LASTBETA_D3DCOLOR);
        const uint32_t weights = lastIsIndices ? betas - 1 : betas;
        if (weights > 0)
            add(uint8_t(pl3DDECLTYPE_FLOAT1 + weights - 1), pl3DDECLUSAGE_BLENDWEIGHT, 0);
        if (lastIsIndices)
            add((fvf & pl3DFVF_LASTBETA_D3DCOLOR) ? pl3DDECLTYPE_D3DCOLOR : pl3DDECLTYPE_UBYTE4,
                pl3DDECLUSAGE_BLENDINDICES, 0);
        break;
    }
    default: return {};
    }
    if (fvf & pl3DFVF_NORMAL)
        add(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_NORMAL, 0);
    if (fvf & pl3DFVF_PSIZE)
        add(pl3DDECLTYPE_FLOAT1, pl3DDECLUSAGE_PSIZE, 0);
    if (fvf & pl3DFVF_DIFFUSE)
        add(pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR, 0);
    if (fvf & pl3DFVF_SPECULAR)
        add(pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR, 1);
    const uint32_t sets = std::min<uint32_t>((fvf & pl3DFVF_TEXCOUNT_MASK) >> pl3DFVF_TEXCOUNT_SHIFT, 8);
    for (uint32_t i = 0; i < sets; ++i)
    {
        // Two bits per set, from bit 16 up, choose the type. Code 0 is FLOAT2, so a set without
        // size bits has two floats. Set 7 uses bits 30 and 31, so eight sets fill the word.
        static const uint8_t kCodeToType[] = {pl3DDECLTYPE_FLOAT2, pl3DDECLTYPE_FLOAT3, pl3DDECLTYPE_FLOAT4,
                                              pl3DDECLTYPE_FLOAT1};
        add(kCodeToType[(fvf >> (i * 2 + 16)) & 3], pl3DDECLUSAGE_TEXCOORD, uint8_t(i));
    }
    return out;
}

uint32_t pl3DVertexDeclaration::FVFStride(uint32_t fvf)
{
    uint32_t stride = 0;
    for (const pl3DVertexElement& e : FromFVF(fvf))
        stride += TypeSize(e.type);
    return stride;
}

uint32_t pl3DVertexDeclaration::ToFVF(const pl3DVertexElement* elements)
{
    if (!elements)
        return 0;
    uint32_t fvf = 0, texCount = 0;
    std::vector<pl3DVertexElement> given;
    for (const pl3DVertexElement* e = elements; e->stream != 0xFF; ++e)
    {
        given.push_back(*e);
        // Bounds the scan when the end marker is missing.
        if (given.size() > 64)
            return 0;
        switch (e->usage)
        {
        case pl3DDECLUSAGE_POSITION: fvf |= pl3DFVF_XYZ; break;
        case pl3DDECLUSAGE_POSITIONT: fvf |= pl3DFVF_XYZRHW; break;
        case pl3DDECLUSAGE_NORMAL: fvf |= pl3DFVF_NORMAL; break;
        case pl3DDECLUSAGE_PSIZE: fvf |= pl3DFVF_PSIZE; break;
        case pl3DDECLUSAGE_COLOR: fvf |= e->usageIndex == 0 ? pl3DFVF_DIFFUSE : pl3DFVF_SPECULAR; break;
        case pl3DDECLUSAGE_TEXCOORD:
            // Texture sets must come as 0, 1, 2 and so on, because the code stores just their
            // number.
            if (e->usageIndex != texCount || texCount >= 8)
                return 0;
            if (e->type == pl3DDECLTYPE_FLOAT1)
                fvf |= pl3DFVF_TEXCOORDSIZE1(texCount);
            else if (e->type == pl3DDECLTYPE_FLOAT3)
                fvf |= pl3DFVF_TEXCOORDSIZE3(texCount);
            else if (e->type == pl3DDECLTYPE_FLOAT4)
                fvf |= pl3DFVF_TEXCOORDSIZE4(texCount);
            ++texCount;
            break;
        default: return 0;
        }
    }
    fvf |= pl3DFVF_TEX(texCount);
    // The code stands for these elements only if it gives them back exactly.
    const std::vector<pl3DVertexElement> expected = FromFVF(fvf);
    // Catches duplicates: a second normal sets a bit that is already set, so the expansion is one
    // element shorter than the input.
    if (expected.size() != given.size())
        return 0;
    for (size_t i = 0; i < given.size(); ++i)
    {
        const pl3DVertexElement &a = given[i], &b = expected[i];
        if (a.stream != b.stream || a.offset != b.offset || a.type != b.type || a.method != b.method ||
            a.usage != b.usage || a.usageIndex != b.usageIndex)
            return 0;
    }
    return fvf;
}
