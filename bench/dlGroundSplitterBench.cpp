// The ground splitter's assignment of triangles to tiles on a 65 536-vertex ground (a 256 x 256 grid
// of 40-unit squares, tiles of 500) against the least work that files a triangle: one pass over the
// triangles, each filed by its first vertex inside the grid, with no remap of vertices. The splitter
// also builds each tile's vertex list and remapped indices and honours the row-major rule; aim:
// within 2x of the single pass.
#include "DISPLAY/DisplayLevel/dlGroundManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr int32_t kSide = 256; // vertices a side
constexpr float kStep = 40.0f;
constexpr float kTile = 500.0f;

struct Ground
{
    kxVector<mmPnt3<float>> positions;
    kxVector<uint16_t> indices;
    mmAABB box;
    Ground()
    {
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                positions.push_back(mmPnt3<float>(float(x) * kStep, float(y) * kStep, 0.0f));
        for (int32_t y = 0; y + 1 < kSide; ++y)
            for (int32_t x = 0; x + 1 < kSide; ++x)
            {
                const uint16_t a = uint16_t(y * kSide + x), b = uint16_t(a + 1), c = uint16_t(a + kSide),
                               d = uint16_t(c + 1);
                const uint16_t quad[] = {a, b, d, a, d, c};
                for (uint16_t i : quad)
                    indices.push_back(i);
            }
        const float far = float(kSide - 1) * kStep;
        box = mmAABB(0, 0, 0, far, far, 0);
    }
};

const Ground& TheGround()
{
    static const Ground ground;
    return ground;
}

void BM_SplitterAssign(benchmark::State& state)
{
    const Ground& g = TheGround();
    kxVector<dlGroundSplitter::Tile> tiles;
    int32_t columns = 0, rows = 0;
    for (auto _ : state)
    {
        dlGroundSplitter::s_Assign(g.positions, g.indices, g.box, kTile, tiles, columns, rows);
        benchmark::DoNotOptimize(tiles.data());
    }
    state.counters["tiles"] = double(tiles.size());
}
BENCHMARK(BM_SplitterAssign)->Unit(benchmark::kMillisecond);

void BM_SinglePassByFirstVertex(benchmark::State& state)
{
    const Ground& g = TheGround();
    const int32_t columns = int32_t((g.box.max.x - g.box.min.x) / kTile) + 1;
    const int32_t rows = int32_t((g.box.max.y - g.box.min.y) / kTile) + 1;
    std::vector<std::vector<uint16_t>> tiles(size_t(columns) * size_t(rows));
    for (auto _ : state)
    {
        for (auto& t : tiles)
            t.clear();
        for (size_t t = 0; t + 2 < g.indices.size(); t += 3)
        {
            const mmPnt3<float>& p = g.positions[g.indices[t]];
            const int32_t i = int32_t(std::floor((p.x - g.box.min.x) / kTile));
            const int32_t j = int32_t(std::floor((p.y - g.box.min.y) / kTile));
            if (i < 0 || j < 0 || i >= columns || j >= rows)
                continue;
            std::vector<uint16_t>& tile = tiles[size_t(j) * columns + i];
            tile.insert(tile.end(), &g.indices[t], &g.indices[t] + 3);
        }
        benchmark::DoNotOptimize(tiles.data());
    }
}
BENCHMARK(BM_SinglePassByFirstVertex)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
