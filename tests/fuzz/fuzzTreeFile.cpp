// Fuzz target: tree files (".spt") of levels and mods through the tree runtime: parsing, computing with
// three seeds, every geometry mask at every level and instancing. Every index must stay below its
// vertex count and every level's strip must be a prefix of level 0's.
#include "PLATFORM/Tree/plTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
// Aborts in every build: unlike assert, it does not vanish under NDEBUG, so a broken rule always
// reaches the fuzzer as a crash.
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Checks one geometry kind against level 0 of the same tree. A kind without a strip passes at
// once, and its other fields are not read.
void CheckIndexed(const plTreeGeometry::Indexed& kind, const plTreeGeometry::Indexed& level0)
{
    if (kind.stripCount == 0)
        return;
    Require(kind.stripCount == 1 && kind.stripLengths[0] >= 0 && kind.vertexCount <= plTree::kMaxVertices);
    // Must come before the loop: this bound keeps the read of level0.strips[0][i] inside level 0's
    // strip.
    Require(level0.stripCount == 1 && kind.stripLengths[0] <= level0.stripLengths[0]);
    for (int32_t i = 0; i < kind.stripLengths[0]; ++i)
    {
        Require(kind.strips[0][i] < kind.vertexCount);
        Require(kind.strips[0][i] == level0.strips[0][i]);
    }
    for (int32_t i = 0; i < kind.vertexCount; ++i)
        Require(kind.windMatrixIndices[i] < 4);
}

void CheckTree(plTree& tree)
{
    plTreeGeometry level0;
    tree.GetGeometry(level0, plTree::kBranches | plTree::kFronds, 0, 0, 0);
    const int32_t levels = 10;
    // Runs through each combination of the mask bits, at levels -1 to 9 whatever number the tree
    // has, so levels below and past its range are asked for too.
    for (int32_t mask = 0; mask <= plTree::kAll; ++mask)
        for (int32_t level = -1; level < levels; ++level)
        {
            plTreeGeometry g;
            tree.GetGeometry(g, mask, level, level, level);
            if (mask & plTree::kBranches)
                CheckIndexed(g.branches, level0.branches);
            if (mask & plTree::kFronds)
                CheckIndexed(g.fronds, level0.fronds);
            if (mask & plTree::kLeaves)
                for (const plTreeGeometry::Leaves& leaves : g.leaves)
                    if (leaves.active)
                    {
                        // Each leaf counts as six vertices against the vertex limit.
                        Require(leaves.leafCount >= 0 && leaves.leafCount * 6 <= plTree::kMaxVertices);
                        for (int32_t i = 0; i < leaves.leafCount; ++i)
                            Require(leaves.clusterIndices[i] < plTree::kMaxLeafClusters);
                    }
        }
    uint32_t count = 0;
    tree.GetLeafBillboardTable(count);
    Require(count <= uint32_t(plTree::kMaxLeafClusters) * 16);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plTree::SetDropToBillboard(true);
    const float position[3] = {0, -30, 5}, direction[3] = {0, 1, 0};
    plTree::SetCamera(position, direction);
    for (uint32_t seed : {1u, 77u, 0xFFFFFFFFu})
    {
        plTree::SetTextureFlip(seed != 77u);
        plTree tree;
        // Nothing stops here on unusable data: the calls below also run on a tree that got nothing
        // from the file.
        tree.LoadTree(data, size);
        tree.SetLocalMatrices(0, 4);
        tree.SetTreeSize(seed == 77u ? 1500.0f : 0.0f, 0);
        tree.SetLeafRockingState(true);
        const bool computed = tree.Compute(nullptr, seed, true);
        float box[6];
        tree.GetBoundingBox(box);
        // The limits follow the box's extent on the third axis: 20 gives 100 and 1000, and a flat
        // box gives 0 for both.
        tree.SetLodLimits((box[5] - box[2]) * 5, (box[5] - box[2]) * 50);
        for (float lod : {1.0f, 0.5f, 0.05f, 0.0f})
        {
            tree.SetLodLevel(lod);
            CheckTree(tree);
        }
        // Declared after the tree, the instance is destroyed before it.
        std::unique_ptr<plTree> instance(tree.MakeInstance());
        instance->SetTreePosition(3, 4, 5);
        instance->ComputeLodLevel();
        CheckTree(*instance);
        // A failed Compute must leave no branch levels or triangles, though the tree was walked
        // all the same.
        if (!computed)
            Require(tree.GetNumBranchLodLevels() == 0 && tree.GetBranchTriangleCount() == 0);
    }
    return 0;
}
