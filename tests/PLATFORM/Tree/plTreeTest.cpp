/*
 * Builds trees from a short text description and checks the geometry, level of detail, wind data
 * and bounds that come out. The path is the same throughout: the text is parsed, the tree is given
 * its matrices and size, Compute generates it from a seed, and GetGeometry fills a record of
 * pointers and counts for the chosen parts and levels. Camera, time and the billboard switch are
 * static and shared by all trees, so the fixture sets them before each of its tests. Bad text must
 * fail at parsing, and oversized species at Compute.
 */
#include "PLATFORM/Tree/plTree.h"
#include "PLATFORM/Tree/plTreeParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Later tests rely on these numbers: 200 leaves in 4 clusters, and three levels each for the
// parts. The trunk line ends in CR LF on purpose, to show that the carriage return is not read as
// part of the last value.
const char* const kSpecies = "BrigadeTree 1\n"
                             "# a small broadleaf\n"
                             "trunk 10 0.5 0.6 8 6\r\n"
                             "branches 1 6 60 0.5 0.5\n"
                             "branches 2 3 40 0.5 0.5\n"
                             "fronds 12 1.5 0.8\n"
                             "leaves 200 4 0.6 0.5\n"
                             "texture Bark.tga\n"
                             "cell leaf 0.5 0 0.75 0.25\n"
                             "lods 3 3 3\n"
                             "material leaf 0.2 0.6 0.2 1 1 1 0 0 0 0 0 0 5\n"
                             "leaflighting 0.25\n"
                             "wind 1 2\n";

// Loads, configures and computes in that order, since the matrices and size must be known before
// Compute. The matrix range of 0 and 4 is what later bounds the wind indices. Failures are
// reported with EXPECT because ASSERT cannot be used in a function that returns a value.
std::unique_ptr<plTree> Computed(const std::string& text, uint32_t seed, float size = 0.0f)
{
    auto tree = std::make_unique<plTree>();
    EXPECT_TRUE(tree->LoadTree(reinterpret_cast<const uint8_t*>(text.data()), text.size())) << tree->GetError();
    tree->SetLocalMatrices(0, 4);
    tree->SetTreeSize(size, 0);
    EXPECT_TRUE(tree->Compute(nullptr, seed, true));
    return tree;
}

// Copies three floats per vertex, so that trees are compared by content and not by address.
std::vector<float> Coords(const plTreeGeometry::Indexed& kind)
{
    return std::vector<float>(kind.coords, kind.coords + kind.vertexCount * 3);
}

class plTreeTest : public ::testing::Test
{
protected:
    // These settings are static and would otherwise carry over from the test before, which may
    // have moved the camera or the time.
    void SetUp() override
    {
        plTree::SetDropToBillboard(true);
        const float position[3] = {0, -100, 5}, direction[3] = {0, 1, 0};
        plTree::SetCamera(position, direction);
        plTree::SetTime(0);
    }
};
} // namespace

TEST(plTreeParams, BadLinesAreRefusedWithTheirLineNumber)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"", "line 1"},
        {"SomethingElse 1\n", "line 1"},
        {"BrigadeTree 2\n", "line 1"},
        {"BrigadeTree 1\ntrunk 10 0.5 0.6 8\n", "line 2: \"trunk\" takes 5 values"},
        {"BrigadeTree 1\n\ntrunk 10 0.5 0.6 2 6\n", "line 3: value 2 is out of range"},
        {"BrigadeTree 1\ntrunk ten 0.5 0.6 8 6\n", "line 2: \"ten\" is not a number"},
        {"BrigadeTree 1\nbranches 4 3 40 0.5 0.5\n", "line 2"},
        {"BrigadeTree 1\nleaves 10 13 0.5 0.5\n", "line 2"}, // more clusters than the table holds
        {"BrigadeTree 1\nlods 0 3 3\n", "line 2"},
        {"BrigadeTree 1\ncell trunk 0 0 1 1\n", "line 2: unknown cell"},
        {"BrigadeTree 1\nmaterial leaf 1 1 1\n", "line 2"},
        {"BrigadeTree 1\ntexture ../../secret.tga\n", "line 2: texture name"},
        {"BrigadeTree 1\ntexture /etc/passwd\n", "line 2: texture name"},
        {"BrigadeTree 1\nfoliage 3\n", "line 2: unknown key"},
        {"BrigadeTree 1\nwind nan 2\n", "line 2"},
        {"BrigadeTree 1\ntrunk 10 0.5 0.6 8 6.5\n", "line 2: \"6.5\" is not a whole number"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        plTreeParams species;
        std::string error;
        EXPECT_FALSE(plParseTreeParams(c.text, std::strlen(c.text), species, error));
        // rfind with position 0 tests for a prefix, so rows can give just the line number and
        // leave the wording free.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;

        // The same text must also fail through plTree, leaving a tree that refuses to compute and
        // has no levels.
        plTree tree;
        EXPECT_FALSE(tree.LoadTree(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)));
        EXPECT_FALSE(tree.Compute(nullptr, 1, true));
        EXPECT_EQ(tree.GetNumBranchLodLevels(), 0);
    }
}

TEST(plTreeParams, ReadsEveryKeyInTheCLocaleForm)
{
    plTreeParams s;
    std::string error;
    ASSERT_TRUE(plParseTreeParams(kSpecies, std::strlen(kSpecies), s, error)) << error;
    EXPECT_FLOAT_EQ(s.trunkHeight, 10.0f);
    EXPECT_EQ(s.sections, 6); // the line ended in CR LF
    // The array starts at 0 while the text counts from 1, so this is the "branches 2" line.
    EXPECT_EQ(s.branches[1].count, 3);
    EXPECT_EQ(s.leafCount, 200);
    EXPECT_EQ(s.branchTexture, "Bark.tga");
    EXPECT_FLOAT_EQ(s.leafCell.u0, 0.5f);
    // Index 2 is the leaf material, and its second number is 0.6.
    EXPECT_FLOAT_EQ(s.materials[2][1], 0.6f);
    EXPECT_FLOAT_EQ(s.leafLighting, 0.25f);
}

TEST_F(plTreeTest, OneSeedGivesOneTreeAndAnotherSeedAnother)
{
    auto a = Computed(kSpecies, 7), b = Computed(kSpecies, 7), c = Computed(kSpecies, 8);
    plTreeGeometry ga, gb, gc;
    a->GetGeometry(ga, plTree::kAll, 0, 0, 0);
    b->GetGeometry(gb, plTree::kAll, 0, 0, 0);
    c->GetGeometry(gc, plTree::kAll, 0, 0, 0);
    EXPECT_EQ(Coords(ga.branches), Coords(gb.branches));
    EXPECT_EQ(Coords(ga.fronds), Coords(gb.fronds));
    ASSERT_EQ(ga.leaves[0].leafCount, gb.leaves[0].leafCount);
    // Leaves are compared bit for bit. The sizes rest on the 200 leaves of kSpecies, with 3 floats
    // for a centre and 12 for the four corners.
    EXPECT_EQ(0, std::memcmp(ga.leaves[0].centers, gb.leaves[0].centers, sizeof(float) * 3 * 200));
    EXPECT_EQ(0, std::memcmp(ga.leaves[0].cornerOffsets, gb.leaves[0].cornerOffsets, sizeof(float) * 12 * 200));
    EXPECT_NE(Coords(ga.branches), Coords(gc.branches));
}

TEST_F(plTreeTest, LowerLevelsArePrefixesOfLevelZeroWithFewerTriangles)
{
    auto tree = Computed(kSpecies, 3);
    for (int kind = 0; kind < 2; ++kind)
    {
        SCOPED_TRACE(kind == 0 ? "branches" : "fronds");
        const int32_t levels = kind == 0 ? tree->GetNumBranchLodLevels() : tree->GetNumFrondLodLevels();
        ASSERT_EQ(levels, 3);
        plTreeGeometry g0;
        // The last three arguments are the branch, frond and leaf levels; -1 leaves a part without
        // a level.
        tree->GetGeometry(g0, kind == 0 ? plTree::kBranches : plTree::kFronds, 0, 0, -1);
        const plTreeGeometry::Indexed& k0 = kind == 0 ? g0.branches : g0.fronds;
        ASSERT_EQ(k0.stripCount, 1);
        // Level 0 is copied as the reference, and its indices are checked against the vertex count
        // before other levels are compared with it.
        const std::vector<uint16_t> level0(k0.strips[0], k0.strips[0] + k0.stripLengths[0]);
        for (uint16_t index : level0)
            ASSERT_LT(index, k0.vertexCount);
        // One more than the length of level 0, so that level 0 itself passes the strict comparison
        // in the loop.
        int32_t previous = k0.stripLengths[0] + 1;
        for (int32_t level = 0; level < levels; ++level)
        {
            plTreeGeometry g;
            tree->GetGeometry(g, kind == 0 ? plTree::kBranches : plTree::kFronds, level, level, -1);
            const plTreeGeometry::Indexed& k = kind == 0 ? g.branches : g.fronds;
            ASSERT_EQ(k.stripCount, 1);
            EXPECT_LT(k.stripLengths[0], previous);
            previous = k.stripLengths[0];
            // A lower level must be the beginning of the level 0 strip, so all levels can draw
            // from one index list by changing the length.
            EXPECT_TRUE(std::equal(k.strips[0], k.strips[0] + k.stripLengths[0], level0.begin()));
        }
    }
    // The trunk comes first: level 0 of the strip starts on the base ring.
    plTreeGeometry g;
    tree->GetGeometry(g, plTree::kBranches, 0, -1, -1);
    EXPECT_LT(g.branches.coords[2], 0.5f);
}

TEST_F(plTreeTest, TheFarLimitDropsToBillboardsWithComplementaryAlphaInTheBand)
{
    auto tree = Computed(kSpecies, 3);
    // 1 is the nearest level of detail and 0 the farthest; at 1 the leaves are drawn and no
    // billboard is.
    tree->SetLodLevel(1.0f);
    EXPECT_EQ(tree->GetDiscreteBranchLodLevel(), 0);
    plTreeGeometry near;
    tree->GetGeometry(near);
    EXPECT_TRUE(near.leaves[0].active);
    EXPECT_FALSE(near.billboards[0].active || near.billboards[1].active);

    // At 0 the discrete levels are -1 and no triangles remain, which leaves the two billboards to
    // stand for the tree.
    tree->SetLodLevel(0.0f);
    EXPECT_EQ(tree->GetDiscreteBranchLodLevel(), -1);
    EXPECT_EQ(tree->GetDiscreteFrondLodLevel(), -1);
    EXPECT_EQ(tree->GetBranchTriangleCount() + tree->GetFrondTriangleCount() + tree->GetLeafTriangleCount(), 0);
    plTreeGeometry far;
    tree->GetGeometry(far);
    EXPECT_EQ(far.branches.stripCount, 0);
    EXPECT_FALSE(far.leaves[0].active || far.leaves[1].active);
    EXPECT_TRUE(far.billboards[0].active && far.billboards[1].active);

    // 0.05 lies in the band where tree and billboard are both drawn. Their alpha thresholds add up
    // to 339, so a leaf threshold of 200 would go with 139 for the billboard: as one thins out,
    // the other fills in.
    tree->SetLodLevel(0.05f);
    plTreeGeometry band;
    tree->GetGeometry(band);
    ASSERT_TRUE(band.leaves[0].active && band.billboards[0].active);
    EXPECT_NEAR(band.leaves[0].alphaTest + band.billboards[0].alphaTest, 255.0f + 84.0f, 1e-3f);
    EXPECT_FLOAT_EQ(band.fronds.alphaTest, band.leaves[0].alphaTest);

    // Between two leaf levels the two records fade in opposite directions.
    tree->SetLodLevel(0.8f);
    // The second leaf record is the next coarser level, and its threshold makes up the same sum
    // with the first.
    plTreeGeometry change;
    tree->GetGeometry(change);
    ASSERT_TRUE(change.leaves[0].active && change.leaves[1].active);
    EXPECT_EQ(change.leaves[1].discreteLevel, change.leaves[0].discreteLevel + 1);
    EXPECT_NEAR(change.leaves[0].alphaTest + change.leaves[1].alphaTest, 255.0f + 84.0f, 1e-3f);
}

TEST_F(plTreeTest, LevelOfDetailFollowsTheCameraDistanceAndSurvivesEqualLimits)
{
    auto tree = Computed(kSpecies, 3);
    // The tree stands at the camera's height, so the distance is simply the camera's offset along
    // y.
    tree->SetTreePosition(0, 0, 5);
    struct Case
    {
        float nearLimit, farLimit, distance, lod;
    };
    // Between the limits the level falls in a straight line: at 275 it is (500 - 275) / (500 - 50)
    // = 0.5. With equal limits that quotient would divide by zero, so the level must step from 1
    // at the limit to 0 beyond it.
    const Case cases[] = {{50, 500, 10, 1}, {50, 500, 50, 1}, {50, 500, 275, 0.5f}, {50, 500, 500, 0},
                          {50, 500, 900, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}, {20, 20, 20, 1}, {20, 20, 21, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        const float position[3] = {0, -c.distance, 5}, direction[3] = {0, 1, 0};
        plTree::SetCamera(position, direction);
        tree->SetLodLimits(c.nearLimit, c.farLimit);
        tree->ComputeLodLevel();
        EXPECT_NEAR(tree->GetLodLevel(), c.lod, 1e-5f);
    }
}

TEST_F(plTreeTest, TheBoundingBoxHoldsEveryVertexAndEveryLeafCorner)
{
    auto tree = Computed(kSpecies, 11, 1500.0f);
    // The box holds the three minima, then the three maxima, so box[5] - box[2] is the height.
    float box[6];
    tree->GetBoundingBox(box);
    EXPECT_NEAR(box[5] - box[2], 1500.0f, 400.0f); // the size scales the tree
    // Allows a thousandth of a unit for rounding.
    auto inside = [&](const float* p) {
        for (int k = 0; k < 3; ++k)
            if (p[k] < box[k] - 1e-3f || p[k] > box[k + 3] + 1e-3f)
                return false;
        return true;
    };
    for (int32_t level = 0; level < tree->GetNumLeafLodLevels(); ++level)
    {
        plTreeGeometry g;
        // Branches and fronds stay at level 0 while the leaf level changes, since each leaf level
        // has leaves of its own to test.
        tree->GetGeometry(g, plTree::kAll, 0, 0, level);
        for (const plTreeGeometry::Indexed* k : {&g.branches, &g.fronds})
            for (int32_t i = 0; i < k->vertexCount; ++i)
                ASSERT_TRUE(inside(k->coords + i * 3)) << i;
        const plTreeGeometry::Leaves& l = g.leaves[0];
        for (int32_t i = 0; i < l.leafCount; ++i)
            for (int corner = 0; corner < 4; ++corner)
            {
                float p[3];
                for (int j = 0; j < 3; ++j)
                    p[j] = l.centers[i * 3 + j] + l.cornerOffsets[i * 12 + corner * 3 + j];
                ASSERT_TRUE(inside(p)) << "leaf " << i << " level " << level;
            }
    }
}

TEST_F(plTreeTest, WindIndicesStayInTheMatricesAndWeightsGrowWithHeight)
{
    auto tree = Computed(kSpecies, 5);
    plTreeGeometry g;
    tree->GetGeometry(g, plTree::kAll, 0, 0, 0);
    for (const plTreeGeometry::Indexed* k : {&g.branches, &g.fronds})
    {
        ASSERT_GT(k->vertexCount, 0);
        // The start values lie far outside the tree's heights, so the first vertex replaces both.
        float lowest = 1e9f, lowestWeight = 0, highest = -1e9f, highestWeight = 0;
        for (int32_t i = 0; i < k->vertexCount; ++i)
        {
            // Computed gives the tree four matrices, so an index of 4 or more would read past
            // them.
            ASSERT_LT(k->windMatrixIndices[i], 4);
            const float z = k->coords[i * 3 + 2];
            if (z < lowest)
                lowest = z, lowestWeight = k->windWeights[i];
            if (z > highest)
                highest = z, highestWeight = k->windWeights[i];
        }
        EXPECT_LT(lowestWeight, highestWeight);
    }
    std::vector<std::pair<float, float>> byHeight;
    for (int32_t i = 0; i < g.branches.vertexCount; ++i)
        byHeight.push_back({g.branches.coords[i * 3 + 2], g.branches.windWeights[i]});
    // Pairs sort by height and then by weight, so vertices at the same height cannot fail the
    // comparison below through their order alone.
    std::sort(byHeight.begin(), byHeight.end());
    for (size_t i = 1; i < byHeight.size(); ++i)
        ASSERT_LE(byHeight[i - 1].second, byHeight[i].second);
    for (int32_t i = 0; i < g.leaves[0].leafCount; ++i)
        ASSERT_LT(g.leaves[0].windMatrixIndices[i], 4);
}

TEST_F(plTreeTest, SpeciesOverTheLimitsComputeNothing)
{
    // Each text parses without error, so the refusal must come from Compute, once the amount of
    // geometry is considered.
    const char* const cases[] = {
        "BrigadeTree 1\ntrunk 10 0.5 0.5 32 64\nbranches 1 64 40 0.5 0.5\nbranches 2 64 40 0.5 0.5\n",
        "BrigadeTree 1\nfronds 9000 1 1\n",
        "BrigadeTree 1\nleaves 11000 4 1 1\n",
    };
    for (const char* text : cases)
    {
        SCOPED_TRACE(text);
        plTree tree;
        ASSERT_TRUE(tree.LoadTree(reinterpret_cast<const uint8_t*>(text), std::strlen(text)));
        EXPECT_FALSE(tree.Compute(nullptr, 1, true));
        // After a failed Compute the tree can still be asked for geometry and bounds, and must
        // answer with empty parts and a box of zeros.
        plTreeGeometry g;
        tree.GetGeometry(g);
        EXPECT_EQ(g.branches.vertexCount + g.fronds.vertexCount, 0);
        EXPECT_FALSE(g.leaves[0].active);
        float box[6];
        tree.GetBoundingBox(box);
        for (float v : box)
            EXPECT_EQ(v, 0.0f);
    }
}

TEST_F(plTreeTest, GetGeometryFillsOnlyTheMaskedParts)
{
    auto tree = Computed(kSpecies, 5);
    plTreeGeometry g;
    // -7 can be no real count or threshold, so finding it again proves that the part was not
    // written.
    g.branches.vertexCount = -7;
    g.leaves[0].leafCount = -7;
    g.billboards[2].alphaTest = -7;
    tree->GetGeometry(g, plTree::kFronds);
    EXPECT_EQ(g.branches.vertexCount, -7);
    EXPECT_EQ(g.leaves[0].leafCount, -7);
    EXPECT_EQ(g.billboards[2].alphaTest, -7);
    EXPECT_GT(g.fronds.vertexCount, 0);
}

TEST_F(plTreeTest, AnInstanceSharesTheTreeWithItsOwnPositionAndLevel)
{
    auto tree = Computed(kSpecies, 5);
    tree->SetLodLimits(200, 500);
    std::unique_ptr<plTree> instance(tree->MakeInstance());
    // The camera is at y = -100. The instance is then 1100 away along y, beyond the far limit of
    // 500, while the original is within the near limit of 200.
    instance->SetTreePosition(0, 1000, 0);
    tree->ComputeLodLevel();
    instance->ComputeLodLevel();
    EXPECT_EQ(tree->GetLodLevel(), 1.0f);
    EXPECT_EQ(instance->GetLodLevel(), 0.0f);
    plTreeGeometry a, b;
    tree->GetGeometry(a, plTree::kBranches, 0);
    instance->GetGeometry(b, plTree::kBranches, 0);
    // The addresses themselves are compared: an instance uses the same arrays and does not copy
    // them.
    EXPECT_EQ(a.branches.coords, b.branches.coords);
    EXPECT_EQ(tree->GetTreePosition()[1], 0.0f);
    // Destroying the original first shows that the instance keeps the shared geometry alive,
    // including the arrays that b still points to.
    tree.reset();
    plTreeGeometry c;
    instance->GetGeometry(c, plTree::kBranches, 0);
    EXPECT_EQ(Coords(c.branches), Coords(b.branches));
}

TEST_F(plTreeTest, TheLeafTableFitsTwelveClustersFacesTheCameraAndRocks)
{
    std::string text = kSpecies;
    // A later line for the same key replaces the earlier one, so this tree has 12 clusters instead
    // of 4.
    text += "leaves 300 12 0.6 0.5\n";
    auto tree = Computed(text, 5);
    uint32_t count = 0;
    const float* table = tree->GetLeafBillboardTable(count);
    // Twelve clusters of four corners with four floats each make 192 floats, or 48 registers.
    ASSERT_EQ(count, 12u * 16u); // c4..c51
    // Each step of four floats is one corner, and its second float is y.
    for (uint32_t i = 0; i < count; i += 4)
        EXPECT_NEAR(table[i + 1], 0.0f, 1e-5f) << i; // camera looks along y: corners lie in x-z
    // Kept as a copy, because the next call may hand back the same buffer with new contents.
    const std::vector<float> before(table, table + count);
    tree->SetLeafRockingState(true);
    // The time moves on from the 0 set by the fixture, so rocking has a different moment to show.
    plTree::SetTime(0.7f);
    table = tree->GetLeafBillboardTable(count);
    EXPECT_NE(before, std::vector<float>(table, table + count));
}
