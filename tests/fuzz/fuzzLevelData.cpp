// Fuzz target: the level display's prepared ground. The first byte chooses the reader, the rest is its
// input:
//   0 the level data stamp (read, then the rebuild decision against a fixed scene date)
//   1 the tile assignment: box (min x, min y, max x, max y), tile size, u16 vertex count, the
//     positions (x, y, z each), then u16 indices to the end
//   2 a ground mesh file split into tiles: the mesh is the input, its mesh data a 21 x 21 grid named
//     "GROUND.meshdata" (1000 units a side), in a scratch working folder whose cache of tile files is
//     emptied after each input
#include "DISPLAY/DisplayLevel/dlGroundManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"

#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace
{
enum Reader : uint8_t
{
    STAMP = 0,
    ASSIGN = 1,
    MESH_FILE = 2,
    READERS
};

template <class T>
bool Take(const uint8_t*& data, size_t& size, T& out)
{
    if (size < sizeof(T))
        return false;
    std::memcpy(&out, data, sizeof(T));
    data += sizeof(T), size -= sizeof(T);
    return true;
}

void Stamp(const uint8_t* data, size_t size)
{
    kxStreamBin stream;
    stream.CopyFrom(data, uint32_t(size), 0);
    dlLevelDataStamp stamp;
    stamp.Read(stream);
    kxDateTime date(2026, 12, 14, 12, 0, 0);
    (void)stamp.IsStale(&date, 500.0f);
    (void)stamp.IsStale(nullptr, stamp.tileSize);
}

void Assign(const uint8_t* data, size_t size)
{
    float box[4], tileSize;
    uint16_t count;
    for (float& f : box)
        if (!Take(data, size, f))
            return;
    if (!Take(data, size, tileSize) || !Take(data, size, count))
        return;
    kxVector<mmPnt3<float>> positions;
    for (uint16_t i = 0; i < count; ++i)
    {
        mmPnt3<float> p;
        if (!Take(data, size, p.x) || !Take(data, size, p.y) || !Take(data, size, p.z))
            break;
        positions.push_back(p);
    }
    kxVector<uint16_t> indices;
    for (uint16_t index; Take(data, size, index);)
        indices.push_back(index);
    kxVector<dlGroundSplitter::Tile> tiles;
    int32_t columns = 0, rows = 0;
    if (!dlGroundSplitter::s_Assign(positions, indices, mmAABB(box[0], box[1], 0, box[2], box[3], 0), tileSize, tiles,
                                    columns, rows))
        return;
    // Every filed index stays inside its tile's vertices, a source vertex enters a tile once, and
    // each triangle is filed once at most.
    // A vertex seen in a tile is stamped with the tile's number (one table for all of them: up to
    // 65536 tiles of a few thousand vertices each would be a table per tile).
    size_t filed = 0;
    std::vector<size_t> seenIn(positions.size(), SIZE_MAX);
    for (size_t t = 0; t < tiles.size(); ++t)
    {
        const dlGroundSplitter::Tile& tile = tiles[t];
        for (uint16_t index : tile.indices)
            if (index >= tile.vertices.size())
                std::abort();
        for (uint32_t v : tile.vertices)
        {
            if (v >= positions.size() || seenIn[v] == t)
                std::abort();
            seenIn[v] = t;
        }
        filed += tile.triangles.size();
    }
    if (filed > indices.size() / 3)
        std::abort();
}

std::filesystem::path& Scratch()
{
    static std::filesystem::path folder;
    return folder;
}

// The scratch folder is the working folder (the data root) while it lives; the replay's relative
// corpus paths keep working between inputs.
struct InScratch
{
    std::filesystem::path previous = std::filesystem::current_path();
    InScratch() { std::filesystem::current_path(Scratch()); }
    ~InScratch()
    {
        std::error_code ec;
        std::filesystem::current_path(previous, ec);
    }
};

void MeshFile(const uint8_t* data, size_t size)
{
    InScratch here;
    std::ofstream(std::filesystem::path("Data/Gfx/Fuzz/GROUND.mesh"), std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    dlGroundSplitter splitter;
    (void)splitter.SplitFromFile("Data/Gfx/Fuzz/GROUND.mesh", "Fuzz/Level", 500.0f);
    // The tiles this input wrote go with it: the next input starts from an empty cache, as the first.
    std::error_code ec;
    std::filesystem::remove_all("Cache", ec);
}

// A scratch folder with the grid's mesh data, made once for the process and removed at its end.
bool Prepare()
{
    char folder[] = "/tmp/fuzzleveldata_XXXXXX";
    if (!::mkdtemp(folder))
        return false;
    Scratch() = folder;
    InScratch here;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(Scratch(), ec);
    });
    std::filesystem::create_directories("Data/Gfx/Fuzz");
    mgTriMeshdata grid;
    // 50 units apart: the grid spans two tiles of 500 a side, so that an input pays for writing a few
    // tile files, not one per vertex (441 tiles at 500 apart, about 3 s an input).
    for (int y = 0; y <= 20; ++y)
        for (int x = 0; x <= 20; ++x)
        {
            grid.positions.push_back(mmPnt3<float>(float(x) * 50.0f, float(y) * 50.0f, 0.0f));
            grid.normals.push_back(mmPnt3<float>(0, 0, 1));
        }
    grid.name = "Ground";
    kxFile file;
    if (!file.Open("Data/Gfx/Fuzz/GROUND.meshdata", "wb"))
        return false;
    file.SetDirection(kxSTREAM_WRITE);
    return grid.Serialize(file);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    static const bool prepared = Prepare();
    (void)silenced;
    if (size < 1)
        return 0;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    switch (data[0] % READERS)
    {
    case STAMP:
        Stamp(body, length);
        break;
    case ASSIGN:
        Assign(body, length);
        break;
    case MESH_FILE:
        if (prepared)
            MeshFile(body, length);
        break;
    default:
        break;
    }
    return 0;
}
