// Trees: computing the demo tree against a plain loop writing as many cylinder vertices, and the tree
// controller's per-frame work for 300 trees of four species (levels of detail, wind, slot lists and
// the geometry fetches of the draw loop), without the device calls.
#include "KXLIB/SpeedTree/stCtrl.h"
#include "KXLIB/SpeedTree/stTree.h"
#include "PLATFORM/Tree/plTree.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The species of Data/Gfx/SpeedTree/DemoTree.spt.
const char* const kDemoTree = "BrigadeTree 1\n"
                              "trunk 10 0.35 0.7 10 8\n"
                              "branches 1 8 65 0.45 0.45\n"
                              "branches 2 4 45 0.5 0.5\n"
                              "fronds 24 1.2 0.6\n"
                              "leaves 600 6 0.7 0.6\n"
                              "texture DemoTreeBark.tga\n"
                              "lods 3 3 3\n"
                              "wind 1 2\n";

// Gets the count by really building the tree and fetching its branches at level 0. It is called
// ahead of the timed loop.
int32_t BranchVertexCount()
{
    plTree tree;
    tree.LoadTree(reinterpret_cast<const uint8_t*>(kDemoTree), std::strlen(kDemoTree));
    tree.Compute(nullptr, 1, true);
    plTreeGeometry g;
    tree.GetGeometry(g, plTree::kBranches, 0);
    return g.branches.vertexCount;
}

void BM_ComputeDemoTree(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new tree in each iteration, so parsing the text and freeing the tree are timed along
        // with Compute.
        plTree tree;
        tree.LoadTree(reinterpret_cast<const uint8_t*>(kDemoTree), std::strlen(kDemoTree));
        tree.SetTreeSize(1500.0f, 0);
        benchmark::DoNotOptimize(tree.Compute(nullptr, 7, true));
    }
}
BENCHMARK(BM_ComputeDemoTree)->Unit(benchmark::kMicrosecond);

// The floor: the same number of branch vertices written as rings of a plain cylinder.
void BM_CylinderVerticesLoop(benchmark::State& state)
{
    const int32_t count = BranchVertexCount();
    std::vector<float> positions, normals, uvs;
    for (auto _ : state)
    {
        // Clearing keeps the capacity, so after the first iteration the loop writes without
        // allocating.
        positions.clear();
        normals.clear();
        uvs.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            // A ring has 11 vertices, a full turn divided by 11 apart. Vertex 25 is number 3 of
            // ring 2: angle 1.714, height 20, u 0.3 and v 2.
            const float a = float(i % 11) * 0.5711987f, z = float(i / 11);
            const float c = std::cos(a), s = std::sin(a);
            positions.insert(positions.end(), {c * 35.0f, s * 35.0f, z * 10.0f});
            normals.insert(normals.end(), {c, s, 0.0f});
            uvs.insert(uvs.end(), {float(i % 11) / 10.0f, z});
        }
        benchmark::DoNotOptimize(positions.data());
    }
    state.counters["vertices"] = count;
}
BENCHMARK(BM_CylinderVerticesLoop)->Unit(benchmark::kMicrosecond);

// 300 trees of four species spread over 200 m; the camera walks along; one frame of the controller.
void BM_ControllerFrame300Trees(benchmark::State& state)
{
    const char* const species[4] = {"DemoTree", "Birch", "Pine", "Bush"};
    const char* const extra[4] = {"", "leaves 400 4 0.5 0.5\n", "fronds 60 2 1\nleaves 100 2 0.5 0.5\n",
                                  "trunk 3 0.2 0.5 6 3\nleaves 300 3 0.5 0.5\n"};
    // Each species is the demo text with its extra lines appended, written to the working
    // directory. The stream is a temporary, so the file is closed before GetTree asks for it.
    for (int i = 0; i < 4; ++i)
        std::ofstream(std::string(species[i]) + ".spt", std::ios::binary) << kDemoTree << extra[i];
    stCtrl ctrl;
    // Declared after the controller, so the trees are let go before it is destroyed.
    std::vector<std::shared_ptr<stTree>> trees;
    for (int i = 0; i < 300; ++i)
    {
        trees.push_back(ctrl.GetTree(kxString((std::string(species[i % 4]) + ".spt").c_str()), 1500.0f, i % 4));
        // Fifteen rows of 20 trees, 1000 units apart in x and 1300 in y: tree 45 stands at (5000,
        // 2600).
        const float position[3] = {float(i % 20) * 1000.0f, float(i / 20) * 1300.0f, 0.0f};
        trees.back()->SetPosition(position);
    }
    plTreeGeometry geometry;
    float time = 0.0f;
    for (auto _ : state)
    {
        // One frame at about 60 a second, in milliseconds. The same number moves the camera in x,
        // which wraps at 20000, just past the last column at 19000, while it looks along the rows
        // from y = -3000.
        time += 16.7f;
        const float camera[3] = {std::fmod(time, 20000.0f), -3000.0f, 1800.0f}, direction[3] = {0, 0.9f, -0.3f};
        plTree::SetCamera(camera, direction);
        ctrl.SetTime(time);
        // The frame starts before any tree is added, and the slots are read only when all trees
        // are in.
        ctrl.NewFrame();
        for (const auto& tree : trees)
            ctrl.AddTree(tree.get());
        for (int32_t slot = 0; slot < stCtrl::kSlotCount; ++slot)
            for (stTree* tree : ctrl.GetSlot(slot))
            {
                // Must come before GetLodLevel, which is read just below. For branches only the
                // discrete level is asked, while fronds, leaves and billboards are fetched into
                // one reused geometry object.
                tree->ComputeLod();
                plTree* rt = tree->GetRuntimeTree();
                benchmark::DoNotOptimize(rt->GetDiscreteBranchLodLevel(rt->GetLodLevel()));
                rt->GetGeometry(geometry, plTree::kFronds);
                rt->GetGeometry(geometry, plTree::kLeaves);
                rt->GetGeometry(geometry, plTree::kBillboards);
            }
    }
    // Removes the species files again, outside the timed loop.
    for (int i = 0; i < 4; ++i)
        std::remove((std::string(species[i]) + ".spt").c_str());
}
BENCHMARK(BM_ControllerFrame300Trees)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
