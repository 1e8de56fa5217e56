#pragma once
// A vertex declaration: the elements of the streams' vertices, ended by pl3DDECL_END.
#include "PLATFORM/Device3D/pl3DResource.h"

#include <algorithm>
#include <vector>

class pl3DVertexDeclaration : public pl3DResource
{
public:
    // `elements` null: only the count (with the end marker) is given.
    pl3DResult GetDeclaration(pl3DVertexElement* elements, uint32_t* count) const;
    const std::vector<pl3DVertexElement>& Elements() const { return m_elements; } // without the end marker

    // The elements a vertex-format code stands for; empty for a code without a position.
    static std::vector<pl3DVertexElement> FromFVF(uint32_t fvf);
    // The vertex-format code whose elements are exactly these (ended by pl3DDECL_END): stream 0,
    // packed in the code's order. 0 when no code describes them.
    static uint32_t ToFVF(const pl3DVertexElement* elements);
    static uint32_t FVFStride(uint32_t fvf); // bytes; 0 for a code without a position
    static uint32_t TypeSize(uint8_t type);   // bytes of a pl3DDECLTYPE_*; 0 for UNUSED or unknown

private:
    pl3DVertexDeclaration(pl3DDevice* device, std::vector<pl3DVertexElement> elements)
        : pl3DResource(device, 0, 0, pl3DPOOL_DEFAULT), m_elements(std::move(elements))
    {
    }
    std::vector<pl3DVertexElement> m_elements;
    friend class pl3DDevice;
};
