#include "KXLIB/Core/kxStringHashMap.h"

#include "KXLIB/Core/Base/kxMem.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

TEST(kxStringHash, ShiftsAndXorsSignedBytes)
{
    struct Case
    {
        const char* key;
        uint32_t hash;
    };
    const Case cases[] = {
        {"", 0u},
        {"A", 65u},
        {"AB", 192u},                 // (65 x 2) XOR 66
        {"ABC", 451u},
        {"\xE9", 0xFFFFFFE9u},         // bytes from 0x80 enter as negative numbers
        {"\xE9" "A", 0xFFFFFF93u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.hash, kxStringHash(c.key));
    }
    EXPECT_EQ(0u, kxStringHash(kxString()));
}

TEST(kxStringEqual, IsExactAndTellsMissingBuffersApart)
{
    struct Case
    {
        const char* a; // null: a string without buffer
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {nullptr, nullptr, true}, {nullptr, "", false}, {"", nullptr, false}, {"", "", true},
        {"abc", "abc", true},     {"abc", "ABC", false}, {"ab", "abc", false}, {"abc", "abd", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.a ? c.a : "(none)") << " / " << (c.b ? c.b : "(none)"));
        EXPECT_EQ(c.equal, kxStringEqual(kxString(c.a), kxString(c.b)));
    }
    // Texts are compared a word at a time: a difference in any byte, at every length up to three
    // words, is seen (first, middle and last bytes alike).
    for (size_t n = 1; n <= 24; ++n)
    {
        const std::string text(n, 'x');
        for (size_t at = 0; at < n; ++at)
        {
            std::string other = text;
            other[at] = 'y';
            SCOPED_TRACE(testing::Message() << n << " bytes, differing at " << at);
            EXPECT_FALSE(kxStringEqual(kxString(text.c_str()), kxString(other.c_str())));
            EXPECT_TRUE(kxStringEqual(kxString(other.c_str()), kxString(other.c_str())));
        }
    }
}

namespace
{
std::string KeyOf(int i)
{
    return "key" + std::to_string(i);
}

template <class V>
std::vector<std::string> KeysInOrder(const kxStringHashMap<V>& map)
{
    std::vector<std::string> keys;
    for (const auto& node : map)
        keys.push_back(node.key.GetText());
    return keys;
}
} // namespace

TEST(kxStringHashMap, BucketCountsComeFromThePrimeTable)
{
    struct Case
    {
        uint32_t hint;
        uint32_t buckets;
    };
    const Case cases[] = {{0, 53}, {53, 53}, {54, 97}, {100, 193}, {193, 193}, {194, 389}, {200000, 393241}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hint);
        kxStringHashMap<int> map(c.hint);
        EXPECT_EQ(c.buckets, map.GetBucketCount());
    }
}

TEST(kxStringHashMap, GrowsBeforeTheCountWouldExceedTheBuckets)
{
    kxStringHashMap<int> map;
    ASSERT_EQ(53u, map.GetBucketCount());
    for (int i = 0; i < 53; ++i)
        map.Insert(KeyOf(i).c_str(), i);
    EXPECT_EQ(53u, map.GetBucketCount());
    map.Insert(KeyOf(53).c_str(), 53);
    EXPECT_EQ(97u, map.GetBucketCount());
    for (int i = 54; i < 97; ++i)
        map.Insert(KeyOf(i).c_str(), i);
    EXPECT_EQ(97u, map.GetBucketCount());
    map.Insert(KeyOf(97).c_str(), 97);
    EXPECT_EQ(193u, map.GetBucketCount());

    // Every node was relinked into its new bucket.
    EXPECT_EQ(98u, map.Size());
    for (int i = 0; i < 98; ++i)
    {
        SCOPED_TRACE(i);
        auto it = map.Find(KeyOf(i).c_str());
        ASSERT_NE(map.end(), it);
        EXPECT_EQ(i, it->value);
    }
    std::vector<std::string> keys = KeysInOrder(map);
    EXPECT_EQ(98u, std::set<std::string>(keys.begin(), keys.end()).size());
}

TEST(kxStringHashMap, NewNodesGoToTheHeadOfTheirBucket)
{
    // "A" hashes to 65 and "\x0C" to 12: the same bucket of 53. "B" (66) is in the next one.
    kxStringHashMap<int> map;
    map.Insert("A", 1);
    map.Insert("B", 3);
    map.Insert("\x0C", 2);
    EXPECT_EQ((std::vector<std::string>{"\x0C", "A", "B"}), KeysInOrder(map));

    // A second node with the same key is allowed and found first.
    map.Insert("A", 10);
    EXPECT_EQ(4u, map.Size());
    EXPECT_EQ(10, map.Find("A")->value);
    map.Erase(map.Find("A"));
    EXPECT_EQ(1, map.Find("A")->value);
}

TEST(kxStringHashMap, FindTellsMissingAndBufferlessKeysApart)
{
    kxStringHashMap<int> map;
    map.Insert("", 1);
    EXPECT_EQ(map.end(), map.Find(kxString()));
    EXPECT_EQ(1, map.Find("")->value);
    map.Insert(kxString(), 2);
    EXPECT_EQ(2, map.Find(kxString())->value);
    EXPECT_EQ(map.end(), map.Find("missing"));
    const kxStringHashMap<int>& constMap = map;
    EXPECT_EQ(constMap.end(), constMap.Find("missing"));
    EXPECT_EQ(1, constMap.Find("")->value);
}

TEST(kxStringHashMap, EraseUnlinksAnyNodeOfAChainAndReleasesItsValue)
{
    // Head, middle and tail of one chain of three (65, 12 and 118 are all 12 modulo 53).
    const char* chain[] = {"A", "\x0C", "v"};
    for (int victim = 0; victim < 3; ++victim)
    {
        SCOPED_TRACE(victim);
        auto shared = std::make_shared<int>(7);
        kxStringHashMap<std::shared_ptr<int>> map;
        for (const char* key : chain)
            map.Insert(key, shared);
        map.Insert("other", shared);
        EXPECT_EQ(5, shared.use_count());
        map.Erase(map.Find(chain[victim]));
        EXPECT_EQ(4, shared.use_count());
        EXPECT_EQ(3u, map.Size());
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(k == victim, map.Find(chain[k]) == map.end());
        map.Erase(map.end()); // ignored
        EXPECT_EQ(3u, map.Size());
    }
}

TEST(kxStringHashMap, NodesLiveOnTheStlHeapAndAreAllFreed)
{
    kxMem* mem = kxGetMem();
    const int32_t stlBlocks = mem->GetHeapBlocks(kxHEAP_STL);
    const int32_t stringBlocks = mem->GetHeapBlocks(kxHEAP_STRINGS);
    {
        kxStringHashMap<int> map;
        EXPECT_EQ(stlBlocks + 1, mem->GetHeapBlocks(kxHEAP_STL)); // the bucket array
        kxString key("sound");
        map.Insert(key, 1);
        map.Insert("music", 2);
        EXPECT_EQ(stlBlocks + 3, mem->GetHeapBlocks(kxHEAP_STL));
        EXPECT_EQ(stringBlocks + 3, mem->GetHeapBlocks(kxHEAP_STRINGS)); // each node copies its key
        EXPECT_NE(key.GetBuffer(), map.Find(key)->key.GetBuffer());
        for (int i = 0; i < 200; ++i)
            map.Insert(KeyOf(i).c_str(), i);
        map.Clear();
        EXPECT_TRUE(map.IsEmpty());
        EXPECT_EQ(389u, map.GetBucketCount()); // clearing keeps the table
        EXPECT_EQ(map.end(), map.begin());
        map.Insert("again", 3);
    }
    EXPECT_EQ(stlBlocks, mem->GetHeapBlocks(kxHEAP_STL));
    EXPECT_EQ(stringBlocks, mem->GetHeapBlocks(kxHEAP_STRINGS));
}

// Lookups go through a side index once the map has more than a few nodes; it must follow every
// insertion, erasure, resize and clearing, and give the node the chain would give, duplicate keys
// included.
TEST(kxStringHashMap, TheLookupIndexFollowsInsertsErasesResizesAndDuplicates)
{
    kxStringHashMap<int> map;
    std::vector<std::string> keys;
    for (int i = 0; i < 600; ++i)
        keys.push_back(KeyOf(i));
    for (int i = 0; i < 5; ++i)
        map.Insert(keys[i].c_str(), i);
    EXPECT_FALSE(map.HasIndex());
    EXPECT_TRUE(map.IsIndexConsistent());
    for (int i = 5; i < 600; ++i) // through several bucket resizes and index growths
        map.Insert(keys[i].c_str(), i);
    EXPECT_TRUE(map.HasIndex());
    EXPECT_GT(map.GetBucketCount(), 600u);
    EXPECT_TRUE(map.IsIndexConsistent());

    // Erase every third key: the rest stay found, the erased ones are gone, also after re-insertion.
    for (int i = 0; i < 600; i += 3)
        map.Erase(map.Find(keys[i].c_str()));
    EXPECT_TRUE(map.IsIndexConsistent());
    for (int i = 0; i < 600; ++i)
    {
        auto found = map.Find(keys[i].c_str());
        if (i % 3 == 0)
            EXPECT_EQ(map.end(), found) << keys[i];
        else
            EXPECT_EQ(i, found->value) << keys[i];
    }
    for (int i = 0; i < 600; i += 6)
        map.Insert(keys[i].c_str(), -i);
    EXPECT_TRUE(map.IsIndexConsistent());
    EXPECT_EQ(0, map.Find(keys[0].c_str())->value);
    EXPECT_EQ(-6, map.Find(keys[6].c_str())->value);
    EXPECT_EQ(map.end(), map.Find(keys[3].c_str()));

    // A key held three times: Find gives the first node of its chain, as before the index, while
    // the holders are erased one by one.
    for (int copy = 1; copy <= 2; ++copy)
        map.Insert(keys[1].c_str(), 1000 + copy);
    EXPECT_TRUE(map.IsIndexConsistent());
    for (int left = 3; left > 0; --left)
    {
        SCOPED_TRACE(left);
        auto first = map.Find(keys[1].c_str());
        ASSERT_NE(map.end(), first);
        int holders = 0;
        for (const auto& node : map)
            holders += kxStringEqual(node.key, kxString(keys[1].c_str())) ? 1 : 0;
        EXPECT_EQ(left, holders);
        // The node a walk of the map meets first among the holders is the head of their chain.
        for (const auto& node : map)
        {
            if (kxStringEqual(node.key, kxString(keys[1].c_str())))
            {
                EXPECT_EQ(&node, first.GetNode());
                break;
            }
        }
        map.Erase(first);
        EXPECT_TRUE(map.IsIndexConsistent());
    }
    EXPECT_EQ(map.end(), map.Find(keys[1].c_str()));

    // Keys without buffer and with an empty text are different keys for the index too.
    map.Insert(kxString(), 7);
    map.Insert("", 8);
    EXPECT_EQ(7, map.Find(kxString())->value);
    EXPECT_EQ(8, map.Find("")->value);
    EXPECT_TRUE(map.IsIndexConsistent());

    map.Clear();
    EXPECT_TRUE(map.IsIndexConsistent());
    EXPECT_EQ(map.end(), map.Find(keys[2].c_str()));
    map.Insert(keys[2].c_str(), 2);
    EXPECT_EQ(2, map.Find(keys[2].c_str())->value);
    EXPECT_TRUE(map.IsIndexConsistent());
}

// An index slot keeps only 15 bits of a key's hash beside its node: keys whose slots agree on those
// bits and start at the same place must still be told apart by their text, through erasure (which
// moves later slots up) and re-insertion.
TEST(kxStringHashMap, KeysSharingAnIndexTagAndHomeStayApart)
{
    // Two keys alike in the tag (top 16 bits) and in the home of a 64-slot index (low 6 bits).
    std::map<uint64_t, std::string> seen;
    std::string first, second;
    for (int i = 0; second.empty(); ++i)
    {
        const std::string key = "tag" + std::to_string(i);
        const uint64_t hash = kxStringStrongHash(key.c_str(), static_cast<uint32_t>(key.size()));
        const uint64_t sign = (hash >> 48) << 6 | (hash & 63);
        auto [at, added] = seen.emplace(sign, key);
        if (!added)
        {
            first = at->second;
            second = key;
        }
    }
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        kxStringHashMap<int> map;
        for (int i = 0; i < 12; ++i)
            map.Insert(KeyOf(i).c_str(), i);
        ASSERT_TRUE(map.HasIndex());
        map.Insert(first.c_str(), 100);
        map.Insert(second.c_str(), 200);
        EXPECT_TRUE(map.IsIndexConsistent());
        EXPECT_EQ(100, map.Find(first.c_str())->value);
        EXPECT_EQ(200, map.Find(second.c_str())->value);
        // Erase the one inserted first (round 0) or last (round 1); the other stays found.
        const std::string& gone = round == 0 ? first : second;
        const std::string& kept = round == 0 ? second : first;
        map.Erase(map.Find(gone.c_str()));
        EXPECT_TRUE(map.IsIndexConsistent());
        EXPECT_EQ(map.end(), map.Find(gone.c_str()));
        EXPECT_EQ(round == 0 ? 200 : 100, map.Find(kept.c_str())->value);
        map.Insert(gone.c_str(), 300);
        EXPECT_TRUE(map.IsIndexConsistent());
        EXPECT_EQ(300, map.Find(gone.c_str())->value);
        EXPECT_EQ(round == 0 ? 200 : 100, map.Find(kept.c_str())->value);
    }
}

// A lookup first tests the slots from the key's home to the end of its group of 8 at once, then
// walks on. Keys crowding one home overflow the group and, from the table's last slots, wrap to
// its start: every one must still be found, and absent keys of that home must not be.
TEST(kxStringHashMap, RunsLeavingTheirGroupAndWrappingAroundAreFound)
{
    for (const uint64_t home : {uint64_t(5), uint64_t(61)})
    {
        SCOPED_TRACE(home);
        std::vector<std::string> crowd; // keys whose home is `home` in a 64-slot index
        for (int i = 0; crowd.size() < 24; ++i)
        {
            const std::string key = "crowd" + std::to_string(i);
            if ((kxStringStrongHash(key.c_str(), static_cast<uint32_t>(key.size())) & 63) == home)
                crowd.push_back(key);
        }
        kxStringHashMap<int> map;
        for (int i = 0; i < 20; ++i) // 20 keys: the index keeps 64 slots (it grows beyond 56)
            map.Insert(crowd[i].c_str(), i);
        ASSERT_TRUE(map.HasIndex());
        EXPECT_TRUE(map.IsIndexConsistent());
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(i, map.Find(crowd[i].c_str())->value) << crowd[i];
        for (int i = 20; i < 24; ++i)
            EXPECT_EQ(map.end(), map.Find(crowd[i].c_str())) << crowd[i];
        // Erasing from the front of the run moves the rest up; all stay found.
        for (int i = 0; i < 20; i += 3)
            map.Erase(map.Find(crowd[i].c_str()));
        EXPECT_TRUE(map.IsIndexConsistent());
        for (int i = 0; i < 20; ++i)
        {
            if (i % 3 == 0)
                EXPECT_EQ(map.end(), map.Find(crowd[i].c_str())) << crowd[i];
            else
                EXPECT_EQ(i, map.Find(crowd[i].c_str())->value) << crowd[i];
        }
    }
}

// Clearing a large map destroys the values in the map's walking order, as it always has, and gives
// its nodes back highest address first, so a map built next on the same heap takes its nodes in
// rising address order (lookups in insertion order then read memory in sequence).
TEST(kxStringHashMap, ClearingKeepsTheValueOrderAndLeavesNodesInAddressOrder)
{
    struct Noted
    {
        std::vector<int>* log;
        int id;
        Noted(std::vector<int>* l, int i) : log(l), id(i) {}
        Noted(const Noted& other) = default;
        ~Noted()
        {
            if (log)
                log->push_back(id);
        }
    };
    std::vector<int> destroyed;
    std::vector<int> walked;
    {
        kxStringHashMap<Noted> map;
        for (int i = 0; i < 500; ++i)
            map.Insert(KeyOf(i).c_str(), Noted(nullptr, i));
        for (auto& node : map)
        {
            walked.push_back(node.value.id);
            node.value.log = &destroyed;
        }
        map.Clear();
        EXPECT_TRUE(map.IsEmpty());
        EXPECT_TRUE(map.IsIndexConsistent());
        map.Insert("after", Noted(nullptr, -1));
        EXPECT_EQ(-1, map.Find("after")->value.id);
    }
    EXPECT_EQ(walked, destroyed);

    {
        kxStringHashMap<int> first; // wherever the heap's free nodes lay before
        for (int i = 0; i < 500; ++i)
            first.Insert(KeyOf(i).c_str(), i);
    }
    std::vector<const void*> nodes;
    {
        kxStringHashMap<int> second;
        for (int i = 0; i < 500; ++i)
            nodes.push_back(&*second.Insert(KeyOf(i).c_str(), i));
    }
    size_t rising = 0;
    for (size_t i = 1; i < nodes.size(); ++i)
        rising += nodes[i] > nodes[i - 1] ? 1 : 0;
    EXPECT_GE(rising, nodes.size() * 9 / 10); // other allocations of the heap may interleave a few
}
