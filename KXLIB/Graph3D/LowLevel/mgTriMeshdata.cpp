/*
 * Moves mesh data between memory and a stream, with one routine serving both directions.
 * mgTriMeshdata::Serialize handles the tag and version, then picks the layout: from version 103 on
 * a mgMeshPacker carries the arrays in reduced precision, while older streams are read as plain
 * arrays. Writing runs Pack, then SerializeInternal; reading runs SerializeInternal, IsConsistent,
 * then Unpack, so the mesh changes only after the packed arrays have been checked. The order of
 * the stream calls is the file format, so moving one breaks existing files.
 */
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/math/mmHalf.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// An array as its u32 count and its elements. Reading: a count the bytes left cannot hold is
// reported and skips the array; a count of zero leaves it as it was when `keepOnZero`, else empties it.
template <class T>
void MoveArray(kxStreamIO& stream, kxVector<T>& array, const char* name, bool keepOnZero)
{
    uint32_t count = uint32_t(array.size());
    if (!stream.Move(count))
        return;
    if (stream.GetDirection() == kxSTREAM_READ)
    {
        if (count == 0)
        {
            if (!keepOnZero)
                array.clear();
            return;
        }
        // Tested before the array is sized, so a damaged count cannot ask for a huge allocation.
        if (!stream.CanRead(sizeof(T), count, name))
            return;
        array.assign(count, T{});
    }
    if (count != 0)
        stream.Serialize(array.data(), sizeof(T), count);
}

uint8_t PackUnit(float c)
{
    const float v = (c + 1.0f) * 0.5f * 255.0f;
    return uint8_t(int32_t(v < 0 ? 0 : v > 255 ? 255 : v));
}
} // namespace

mgTriMeshdata::mgTriMeshdata(const kxString& path)
{
    Load(path);
}

mgTriMeshdata& mgTriMeshdata::operator=(const mgTriMeshdata& other)
{
    if (this == &other)
        return *this;
    positions = other.positions;
    normals = other.normals;
    auxVectors1 = other.auxVectors1;
    auxVectors2 = other.auxVectors2;
    for (uint32_t i = 0; i < TEXCOORD_SETS; ++i)
        texCoords[i] = other.texCoords[i];
    colors = other.colors;
    // A name without text is copied as an empty string, so the copy's GetText has something to
    // point to.
    name = other.name.GetText() ? other.name : kxString("");
    return *this;
}

// A file that cannot be opened leaves the mesh as it was, and the caller is not told.
void mgTriMeshdata::Load(const kxString& path)
{
    proScope scope("mgTriMeshdata::Load");
    kxFile file;
    if (!file.Open(path, "rb"))
        return;
    Serialize(file);
    file.Close();
}

// False comes only from the packer. A stream that fails in the header or in the name still answers
// true, so true does not prove that everything was read.
bool mgTriMeshdata::Serialize(kxStreamIO& stream)
{
    proScope scope("mgTriMeshdata::Serialize");
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint32_t tag = 0x54445254; // "TRDT"
    uint32_t version = VERSION;
    {
        proScope header("Header");
        if (!stream.Move(tag) || !stream.Move(version))
            return true;
    }
    if (version >= 103)
    {
        mgMeshPacker packer;
        if (!packer.Serialize(*this, stream))
            return false;
    }
    else if (reading)
    {
        // An array stored with count 0 leaves the mesh's earlier one in place. Texture sets from
        // index 2 on exist in the stream only from version 101.
        MoveArray(stream, positions, "mesh positions", true);
        MoveArray(stream, normals, "mesh normals", true);
        MoveArray(stream, texCoords[0], "mesh texture coordinates", true);
        MoveArray(stream, texCoords[1], "mesh texture coordinates", true);
        MoveArray(stream, colors, "mesh colours", true);
        MoveArray(stream, auxVectors1, "mesh vectors", true);
        MoveArray(stream, auxVectors2, "mesh vectors", true);
        if (version >= 101)
            for (uint32_t set = 2; set < TEXCOORD_SETS; ++set)
                MoveArray(stream, texCoords[set], "mesh texture coordinates", true);
    }
    // The name is present from version 102 on, so a version 102 stream is plain arrays followed by
    // a name.
    if (version > 101)
    {
        if (reading)
        {
            uint32_t count = 0;
            if (!stream.Move(count) || count == 0 || !stream.CanRead(1, count, "mesh name"))
                return true;
            // One extra zero byte ends the text even when the stored bytes lack a terminator.
            kxVector<char> text(count + 1, '\0');
            stream.Serialize(text.data(), 1, count);
            name = kxString(text.data());
        }
        else
        {
            const char* text = name.GetText() ? name.GetText() : "";
            // The count includes the terminator: "abc" is stored as 4 bytes, a missing name as a
            // single zero.
            uint32_t count = uint32_t(std::strlen(text)) + 1;
            if (stream.Move(count))
                stream.Write(text, 1, count);
        }
    }
    return true;
}

// A refused header or unequal arrays answer false with `data` untouched when reading.
bool mgMeshPacker::Serialize(mgTriMeshdata& data, kxStreamIO& stream)
{
    proScope scope("mgMeshPacker::Serialize");
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    if (!reading)
        Pack(data);
    if (!SerializeInternal(stream))
        return false;
    if (reading)
    {
        if (!IsConsistent())
        {
            kxERROR(kxERR_STREAM, "mgMeshPacker: packed arrays of unequal length, mesh data kept");
            return false;
        }
        Unpack(data);
    }
    return true;
}

bool mgMeshPacker::SerializeInternal(kxStreamIO& stream)
{
    proScope scope("mgTriMeshdata::SerializeInternal");
    uint32_t version = VERSION;
    if (!stream.SerializeHeader(version, VERSION, 'M', 'P', 'A', 'K', "mgMeshPacker"))
        return false;
    // Unlike the plain layout, a stored count of 0 empties the packed array here.
    MoveArray(stream, packedX, "packed positions", false);
    MoveArray(stream, packedY, "packed positions", false);
    MoveArray(stream, packedZ, "packed positions", false);
    if (!stream.Move(extent) || !stream.Move(minimum))
        return true;
    for (kxVector<uint8_t>* bytes : {&normalX, &normalY, &normalZ, &aux1X, &aux1Y, &aux1Z, &aux2X, &aux2Y, &aux2Z})
        MoveArray(stream, *bytes, "packed vectors", false);
    for (kxVector<uint32_t>& set : packedTexCoords)
        MoveArray(stream, set, "packed texture coordinates", false);
    MoveArray(stream, colors, "packed colours", false);
    return true;
}

// Y and Z must match X within each group, since Unpack sizes its output by X. Groups are not
// compared with each other, so a mesh without normals passes.
bool mgMeshPacker::IsConsistent() const
{
    const size_t n = packedX.size();
    if (packedY.size() != n || packedZ.size() != n)
        return false;
    return normalY.size() == normalX.size() && normalZ.size() == normalX.size() && aux1Y.size() == aux1X.size() &&
           aux1Z.size() == aux1X.size() && aux2Y.size() == aux2X.size() && aux2Z.size() == aux2X.size();
}

void mgMeshPacker::Pack(const mgTriMeshdata& data)
{
    // With no positions, minimum and extent keep these start values and are written that way; no
    // position then uses them.
    minimum = mmPnt3<float>(FLT_MAX, FLT_MAX, FLT_MAX);
    for (const mmPnt3<float>& p : data.positions)
    {
        minimum.x = std::fmin(minimum.x, p.x);
        minimum.y = std::fmin(minimum.y, p.y);
        minimum.z = std::fmin(minimum.z, p.z);
    }
    // Needs a second pass because the extent is measured from the final minimum.
    extent = mmPnt3<float>(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const mmPnt3<float>& p : data.positions)
    {
        extent.x = std::fmax(extent.x, p.x - minimum.x);
        extent.y = std::fmax(extent.y, p.y - minimum.y);
        extent.z = std::fmax(extent.z, p.z - minimum.z);
    }
    auto quantise = [](float offset, float range) -> uint16_t {
        // A flat axis would divide by zero; it stores 0 and Unpack gives back the minimum.
        if (range == 0.0f)
            return 0;
        // With minimum 2 and extent 4, position 3 gives 0.25 * 65535 = 16383.75, stored as 16383
        // and unpacked as about 2.99995.
        return uint16_t(int64_t(offset / range * 65535.0f) & 0xFFFF);
    };
    const size_t n = data.positions.size();
    packedX.assign(n, 0);
    packedY.assign(n, 0);
    packedZ.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
    {
        packedX[i] = quantise(data.positions[i].x - minimum.x, extent.x);
        packedY[i] = quantise(data.positions[i].y - minimum.y, extent.y);
        packedZ[i] = quantise(data.positions[i].z - minimum.z, extent.z);
    }
    auto packVectors = [](const kxVector<mmPnt3<float>>& in, kxVector<uint8_t>& x, kxVector<uint8_t>& y,
                          kxVector<uint8_t>& z) {
        x.assign(in.size(), 0);
        y.assign(in.size(), 0);
        z.assign(in.size(), 0);
        for (size_t i = 0; i < in.size(); ++i)
            x[i] = PackUnit(in[i].x), y[i] = PackUnit(in[i].y), z[i] = PackUnit(in[i].z);
    };
    packVectors(data.normals, normalX, normalY, normalZ);
    packVectors(data.auxVectors1, aux1X, aux1Y, aux1Z);
    packVectors(data.auxVectors2, aux2X, aux2Y, aux2Z);
    for (uint32_t set = 0; set < mgTriMeshdata::TEXCOORD_SETS; ++set)
    {
        const kxVector<mmPnt2<float>>& in = data.texCoords[set];
        // A skipped set keeps whatever the packer already held, which is nothing for the new
        // packer that mgTriMeshdata::Serialize makes each time.
        if (in.empty())
            continue;
        packedTexCoords[set].assign(in.size(), 0);
        // x goes into the low 16 bits and y into the high 16, the order in which Unpack takes them
        // apart.
        for (size_t i = 0; i < in.size(); ++i)
            packedTexCoords[set][i] = uint32_t(mmFloat32To16(in[i].x)) | (uint32_t(mmFloat32To16(in[i].y)) << 16);
    }
    colors = data.colors;
}

void mgMeshPacker::Unpack(mgTriMeshdata& data) const
{
    proScope scope("mgTriMeshdata::Unpack");
    const size_t n = packedX.size();
    data.positions.assign(n, mmPnt3<float>());
    // The factor is 1 / 65535, so a stored 65535 lands on minimum + extent.
    const float sx = extent.x * 1.5259022e-5f, sy = extent.y * 1.5259022e-5f, sz = extent.z * 1.5259022e-5f;
    for (size_t i = 0; i < n && i < packedY.size() && i < packedZ.size(); ++i)
        data.positions[i] = mmPnt3<float>(float(packedX[i]) * sx + minimum.x, float(packedY[i]) * sy + minimum.y,
                                          float(packedZ[i]) * sz + minimum.z);
    auto unpackVectors = [](kxVector<mmPnt3<float>>& out, const kxVector<uint8_t>& x, const kxVector<uint8_t>& y,
                            const kxVector<uint8_t>& z) {
        out.assign(x.size(), mmPnt3<float>());
        // 0.003921569 is 1 / 255, undoing PackUnit. Normalising corrects the length lost to
        // rounding, but also means that vectors stored with another length come back as unit
        // vectors.
        for (size_t i = 0; i < x.size() && i < y.size() && i < z.size(); ++i)
            out[i] = mmVec3Normalize(mmPnt3<float>(float(x[i]) * 0.003921569f * 2 - 1, float(y[i]) * 0.003921569f * 2 - 1,
                                                   float(z[i]) * 0.003921569f * 2 - 1));
    };
    unpackVectors(data.normals, normalX, normalY, normalZ);
    unpackVectors(data.auxVectors1, aux1X, aux1Y, aux1Z);
    unpackVectors(data.auxVectors2, aux2X, aux2Y, aux2Z);
    for (uint32_t set = 0; set < mgTriMeshdata::TEXCOORD_SETS; ++set)
    {
        const kxVector<uint32_t>& in = packedTexCoords[set];
        // An empty set leaves the mesh's own coordinates in place, whereas positions, vectors and
        // colours are replaced even by empty arrays.
        if (in.empty())
            continue;
        data.texCoords[set].assign(in.size(), mmPnt2<float>());
        for (size_t i = 0; i < in.size(); ++i)
            data.texCoords[set][i] = mmPnt2<float>(mmFloat16To32(uint16_t(in[i] & 0xFFFF)), mmFloat16To32(uint16_t(in[i] >> 16)));
    }
    data.colors = colors;
}
