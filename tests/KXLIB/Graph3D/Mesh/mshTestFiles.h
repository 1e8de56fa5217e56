/*
 * Builds byte sequences and mesh data for tests that check file formats exactly. The builder's
 * append calls return the object itself, so a record can be written as one chain in file order.
 * The bytes then go to disk through Save or into a reading stream, and a written stream can be
 * turned back into bytes for comparison.
 */
#pragma once
// Test helpers of the mesh tests: a little-endian byte builder for hand-made files, and writers of
// mesh-data files into the test's working folder.
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct mshBytes
{
    std::vector<uint8_t> b;
    mshBytes& u8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    mshBytes& u16(uint16_t v)
    {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
        return *this;
    }
    mshBytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    mshBytes& f32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    mshBytes& text(const char* s)
    {
        // The stored length includes the terminating zero, so "Bip01" is written as 6 followed by
        // six bytes.
        u32(uint32_t(std::strlen(s) + 1));
        b.insert(b.end(), s, s + std::strlen(s) + 1);
        return *this;
    }
    mshBytes& identity()
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                f32(r == c ? 1.0f : 0.0f);
        return *this;
    }
    void Save(const std::string& path) const
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        // A file that cannot be opened is passed over silently; the test then fails later, when it
        // loads the path.
        if (!f)
            return;
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
};

// A reading stream over bytes.
inline void mshReadStream(kxStreamBin& stream, const std::vector<uint8_t>& bytes)
{
    stream.CopyFrom(bytes.data(), uint32_t(bytes.size()), 0);
    stream.SetDirection(kxSTREAM_READ);
}

inline std::vector<uint8_t> mshWritten(kxStreamBin& stream)
{
    // The bytes are copied, so the result does not depend on the lifetime of the stream.
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// n vertices along x (positions (i, 0, 0), normals +z).
inline mgTriMeshdata mshLineData(uint32_t n)
{
    mgTriMeshdata d;
    for (uint32_t i = 0; i < n; ++i)
    {
        d.positions.push_back({float(i), 0, 0});
        d.normals.push_back({0, 0, 1});
    }
    d.name = "Line";
    return d;
}

inline void mshSaveData(mgTriMeshdata& data, const char* path)
{
    kxFile file(path, "wb");
    data.Serialize(file);
}
