#pragma once
// The plain vertex data of one triangle mesh: positions, normals, two further unit-vector streams,
// up to eight texture-coordinate sets, vertex colours and a name; no device objects. Every array
// may be empty; those present hold one element per vertex.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt2.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class mgTriMeshdata
{
public:
    virtual ~mgTriMeshdata() = default;
    uint32_t GetVertexCount() const { return uint32_t(positions.size()); }

    kxVector<mmPnt3<float>> positions;
    kxVector<mmPnt3<float>> normals;
    kxVector<mmPnt3<float>> auxVectors1; // tangents
    kxVector<mmPnt3<float>> auxVectors2; // binormals
    kxVector<mmPnt2<float>> texCoords[8];
    kxVector<uint32_t> colors; // ARGB
    kxString name;
};
