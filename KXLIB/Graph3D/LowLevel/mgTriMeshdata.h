#pragma once
// Plain vertex data of one triangle mesh: positions, normals, two further unit-vector streams, up to
// eight texture-coordinate sets, vertex colours (ARGB words) and a name, with no device objects.
// Meshes build their vertex buffers from it, morphs blend several, and the level display writes its
// ground tiles as files of it.
//
// File form (little-endian): "TRDT", u32 version (103 written), then for version 103 and later the
// packed block of mgMeshPacker, for older versions the plain arrays (count, then elements); versions
// above 101 end with the name (u32 count with the terminator, the bytes). The tag is not checked.
// Every count read is bounded by the bytes left. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt2.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class kxStreamIO;

class mgTriMeshdata
{
public:
    static constexpr uint32_t TEXCOORD_SETS = 8;
    static constexpr uint32_t VERSION = 103;

    mgTriMeshdata() = default;
    explicit mgTriMeshdata(const kxString& path); // Load
    virtual ~mgTriMeshdata() = default;
    mgTriMeshdata(const mgTriMeshdata& other) { *this = other; }
    mgTriMeshdata& operator=(const mgTriMeshdata& other);

    // Reads the file (a pak entry or a disk file); a file that cannot be opened is reported by the
    // file layer and leaves the data as it was.
    void Load(const kxString& path);
    // In the stream's direction. False only when the packed block fails (the name then does not move).
    bool Serialize(kxStreamIO& stream);
    uint32_t GetVertexCount() const { return uint32_t(positions.size()); }

    kxVector<mmPnt3<float>> positions;
    kxVector<mmPnt3<float>> normals;
    kxVector<mmPnt3<float>> auxVectors1;
    kxVector<mmPnt3<float>> auxVectors2;
    kxVector<mmPnt2<float>> texCoords[TEXCOORD_SETS];
    kxVector<uint32_t> colors;
    kxString name;
};

// The packed form of mgTriMeshdata: positions as 16 bits per axis over the bounding box, unit vectors
// as one byte per component, texture coordinates as half floats. A chunk "MPAK", version 100.
class mgMeshPacker
{
public:
    static constexpr uint32_t VERSION = 100;

    virtual ~mgMeshPacker() = default;

    // Writing: Pack from the data, then the block. Reading: the block, then Unpack into the data when
    // it read whole. False when the chunk header fails or (reading) the arrays do not agree in
    // length; the data is then left as it was (reported).
    bool Serialize(mgTriMeshdata& data, kxStreamIO& stream);
    bool SerializeInternal(kxStreamIO& stream);
    void Pack(const mgTriMeshdata& data);
    void Unpack(mgTriMeshdata& data) const;
    // True when every array of a triple is as long as its first, and positions' three axes agree.
    bool IsConsistent() const;

    kxVector<uint16_t> packedX, packedY, packedZ;
    mmPnt3<float> extent;
    mmPnt3<float> minimum;
    kxVector<uint8_t> normalX, normalY, normalZ;
    kxVector<uint8_t> aux1X, aux1Y, aux1Z;
    kxVector<uint8_t> aux2X, aux2Y, aux2Z;
    kxVector<uint32_t> packedTexCoords[mgTriMeshdata::TEXCOORD_SETS]; // two half floats (u low, v high)
    kxVector<uint32_t> colors;
};
