/*
 * Checks a switch node that shows one of its items at a time, and the level-of-detail node that
 * picks the item by camera distance. The switch tests follow ownership: an item is a child only
 * while active, yet the switch destroys its inactive items too. The level tests write small binary
 * files, read them through the shared bank and then feed distances to SelectLevel. A disabled test
 * at the end writes sample files with the serializer itself.
 */
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/SceneObject/sgLod.h"
#include "KXLIB/SceneObject/sgLodBank.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Counts destructions, to show which nodes a switch destroys.
struct CountedNode : sgNode
{
    explicit CountedNode(int* deaths) : m_deaths(deaths) {}
    ~CountedNode() override { ++*m_deaths; }
    int* m_deaths;
};

// Writes the version, the number of records, then for each record the length of the name with its
// terminating zero, the name and the threshold. The default count means the true number of levels;
// a different one lets a test announce more records than the file holds.
void WriteLod(const std::string& path, const std::vector<std::pair<std::string, float>>& levels,
              uint32_t count = 0xFFFFFFFF)
{
    std::string bytes;
    auto put = [&bytes](const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); };
    const uint32_t version = 100;
    const uint32_t n = count == 0xFFFFFFFF ? uint32_t(levels.size()) : count;
    put(&version, 4);
    put(&n, 4);
    for (const auto& level : levels)
    {
        const uint32_t length = uint32_t(level.first.size() + 1);
        put(&length, 4);
        put(level.first.c_str(), length);
        put(&level.second, 4);
    }
    std::ofstream(path, std::ios::binary) << bytes;
}
} // namespace

TEST(sgSwitchTest, OnlyTheActiveItemIsAChild)
{
    sgSwitch sw;
    // The nodes are never deleted here, since the switch owns its items from AddItem on, active or
    // not.
    sgNode* a = new sgNode;
    sgNode* b = new sgNode;
    sw.AddItem(a);
    sw.AddItem(b);
    EXPECT_EQ(sw.GetChildCount(), 0);
    EXPECT_EQ(sw.GetActive(), nullptr);

    sw.SetActive(1);
    EXPECT_EQ(sw.GetActive(), b);
    EXPECT_EQ(b->GetParent(), &sw);
    ASSERT_EQ(sw.GetChildCount(), 1);
    sw.SetActive(0);
    EXPECT_EQ(b->GetParent(), nullptr); // deactivated: no parent
    EXPECT_EQ(sw.GetChild(0), a);
    sw.SetActive(-1);
    EXPECT_EQ(sw.GetChildCount(), 0);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(sw.GetActive(), nullptr);
}

TEST(sgSwitchTest, TheCurrentIndexAgainChangesNothingEvenAfterTheItemMoved)
{
    int deaths = 0;
    sgNode elsewhere;
    {
        sgSwitch sw;
        auto* a = new CountedNode(&deaths);
        auto* b = new CountedNode(&deaths);
        sw.AddItem(a);
        sw.AddItem(b);
        sw.SetActive(0);
        a->SetParent(&elsewhere); // taken by another parent meanwhile
        sw.SetActive(0);
        // Index 0 is already the active one, so setting it again returns early in effect and does
        // not pull the node back from its new parent.
        EXPECT_EQ(a->GetParent(), &elsewhere);
        sw.SetActive(1); // the moved item stays where it is
        EXPECT_EQ(a->GetParent(), &elsewhere);
        EXPECT_EQ(elsewhere.GetChildCount(), 1);
    }
    EXPECT_EQ(deaths, 1);                 // the switch destroyed only the item that was still its own
    EXPECT_EQ(elsewhere.GetChildCount(), 1); // the other belongs to its new parent
}

TEST(sgSwitchTest, AddItemDetachesTheNodeFromItsParent)
{
    sgSwitch sw;
    sgNode* a = new sgNode;
    sw.AddItem(a);
    sw.SetActive(0);
    sgNode* b = new sgNode;
    b->SetParent(a); // a node with a parent leaves it
    sw.AddItem(b);
    EXPECT_EQ(a->GetChildCount(), 0);
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(sw.GetItemCount(), 2);
    EXPECT_EQ(sw.GetActive(), a); // adding is not activating

    sw.AddItem(a); // the active child, added again: detached, the switch shows nothing
    EXPECT_EQ(sw.GetChildCount(), 0);
    EXPECT_EQ(sw.GetActive(), nullptr);
    EXPECT_EQ(sw.GetItemCount(), 2); // still one item, destroyed once
    sw.SetActive(0);
    EXPECT_EQ(sw.GetActive(), a);
    EXPECT_EQ(a->GetParent(), &sw);
}

class sgLodTest : public kxFileTestFolder
{
};

TEST_F(sgLodTest, TheFileGivesSortedThresholdsWithTheirNames)
{
    std::filesystem::create_directories("Gfx");
    // The records are written out of order. The two at 50 share a threshold and have to keep their
    // order in the file, A before B, because names and thresholds are matched by index.
    WriteLod("Gfx/House.lod", {{"House_Far", 100.0f}, {"House_Near", 10.0f}, {"House_A", 50.0f}, {"House_B", 50.0f}});
    const auto instance = sgLodBank::GetInstance()->GetLod(kxString("Gfx/House.lod"));
    ASSERT_EQ(instance->thresholds.size(), 4u);
    const char* names[] = {"House_Near", "House_A", "House_B", "House_Far"};
    const float distances[] = {10.0f, 50.0f, 50.0f, 100.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(instance->levelNames[i].GetText(), names[i]);
        EXPECT_EQ(instance->thresholds[i], distances[i]);
    }
    // One instance per file title, whatever the folder and the case.
    EXPECT_EQ(sgLodBank::GetInstance()->GetLod(kxString("Other/HOUSE.LOD")), instance);

    sgLod node(kxString("Gfx/House.lod"));
    ASSERT_EQ(node.GetLevelNameCount(), 4);
    EXPECT_STREQ(node.GetLevelName(3).GetText(), "House_Far");
    EXPECT_EQ(node.GetThresholds()[0], 10.0f);
}

TEST_F(sgLodTest, MissingEmptyAndDamagedFilesGiveNoLevels)
{
    kxErrorCapture capture({kxERR_STREAM});
    // The bank is one for the whole program and shares instances by file title, so each test uses
    // titles of its own.
    const auto missing = sgLodBank::GetInstance()->GetLod(kxString("Gfx/Nowhere.lod"));
    EXPECT_TRUE(missing->thresholds.empty());
    EXPECT_TRUE(capture.Has(kxERR_STREAM, "failed to open file <Gfx/Nowhere.lod>"));
    capture.Clear();
    (void)sgLodBank::GetInstance()->GetLod(kxString("Gfx/NOWHERE.lod")); // kept empty: not reported again
    EXPECT_TRUE(capture.Reports().empty());

    WriteLod("Empty.lod", {});
    EXPECT_TRUE(sgLodBank::GetInstance()->GetLod(kxString("Empty.lod"))->levelNames.empty());

    WriteLod("Huge.lod", {{"A", 1.0f}}, 0x40000000); // a count far beyond the bytes: what is there
    EXPECT_EQ(sgLodBank::GetInstance()->GetLod(kxString("Huge.lod"))->levelNames.size(), 1u);

    WriteLod("Cut.lod", {{"A", 1.0f}}, 2); // the second record is missing: the first is kept
    EXPECT_EQ(sgLodBank::GetInstance()->GetLod(kxString("Cut.lod"))->levelNames.size(), 1u);
}

TEST_F(sgLodTest, TheCameraDistanceChoosesTheLevel)
{
    WriteLod("Three.lod", {{"L0", 10.0f}, {"L1", 50.0f}, {"L2", 100.0f}});
    sgLod node(kxString("Three.lod"));
    node.SetLocalPosition(mmPnt3<float>(0, 0, 0));
    // A level would fit this distance, but without items there is nothing to activate and the
    // index stays at -1.
    node.SelectLevel(mmPnt3<float>(5, 0, 0), 1.0f);
    EXPECT_EQ(node.GetActiveIndex(), -1); // no items
    for (int i = 0; i < 3; ++i)
        node.AddItem(new sgNode);

    // A threshold belongs to the nearer level: 10.0 still gives level 0 and 10.1 gives level 1.
    // Past the last threshold the farthest level stays, so 150 gives level 2 and the node never
    // goes blank.
    const struct
    {
        float distance;
        float scale;
        int32_t expected;
    } cases[] = {
        {10.0f, 1, 0}, {10.1f, 1, 1}, {60.0f, 1, 2}, {150.0f, 1, 2}, {0.0f, 1, 0},
        {5.0f, 2, 0}, {5.1f, 2, 1}, {25.1f, 2, 2}, // scale 2 halves the switching distances
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.distance * c.scale);
        // The scale is passed squared. With scale 2 a distance of 5.1 counts as 10.2 and passes
        // the threshold of 10, and 25.1 counts as 50.2 and passes 50.
        node.SelectLevel(mmPnt3<float>(0, c.distance, 0), c.scale * c.scale);
        EXPECT_EQ(node.GetActiveIndex(), c.expected);
        EXPECT_EQ(node.GetChildCount(), 1);
        EXPECT_EQ(node.GetChild(0), node.GetItem(c.expected));
    }
}

// Writes the seed corpus of the level-of-detail fuzz target from the writer itself:
//   BRIGADE_SEED_DIR=<tests/fuzz/corpus> test_sgSceneObject --gtest_also_run_disabled_tests
//     --gtest_filter='*WriteLodFuzzSeeds*'   (one command line)
#include "KXLIB/Core/kxStreamBin.h"

#include <cstdlib>

// Disabled so that an ordinary run writes no files; it has to be asked for and needs the folder in
// the environment.
TEST(sgLodSeeds, DISABLED_WriteLodFuzzSeeds)
{
    const char* root = std::getenv("BRIGADE_SEED_DIR");
    ASSERT_NE(root, nullptr);
    const std::filesystem::path folder = std::filesystem::path(root) / "lod";
    std::filesystem::create_directories(folder);
    auto seed = [&](const char* name, const sgLodInstance& lod) {
        kxStreamBin stream;
        stream.SetDirection(kxSTREAM_WRITE);
        // Serialize serves reading and writing alike and works on an object it may change, so it
        // gets a copy of the constant argument.
        sgLodInstance copy = lod;
        ASSERT_TRUE(copy.Serialize(stream));
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(stream.GetBuffer()), std::streamsize(stream.GetSize()));
    };
    sgLodInstance empty;
    seed("v100_empty.lod", empty);
    sgLodInstance two; // stored far first: the reader sorts
    two.thresholds = {3000.0f, 1500.0f};
    two.levelNames = {kxString("Building01_Far"), kxString("Building01_Near")};
    seed("v100_two.lod", two);
    // Equal thresholds followed by a smaller one: sorting has to move C to the front and leave A
    // before B.
    sgLodInstance equal;
    equal.thresholds = {10.0f, 10.0f, 5.0f};
    equal.levelNames = {kxString("A"), kxString("B"), kxString("C")};
    seed("v100_equal.lod", equal);
}
