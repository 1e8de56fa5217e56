/*
 * Tests a bank that keeps shared objects under string keys. Load stores an object, Find and the
 * brackets look it up, and RemoveUnused drops those that nobody outside the bank holds. The number
 * used for unique names is kept per object type, not per bank, so the naming test uses types that
 * the other tests leave alone.
 */
#include "KXLIB/Graph3D/LowLevel/mgBank.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Mesh
{
    // Keeping the file name lets a test tell which Load made an object.
    Mesh() = default;
    explicit Mesh(const kxString& file) : file(file.GetText()) {}
    virtual ~Mesh() = default;
    std::string file;
};
struct Light
{
};
struct Motion
{
};

std::string Text(const kxString& s) { return std::string(s.GetText(), size_t(s.GetLength())); }
} // namespace

TEST(mgBank, UniqueNamesCountPerType)
{
    // The counter belongs to the type and may have moved already, so the expected numbers start
    // from its present value.
    const int32_t start = mgBank<Light>::GetCounter();
    const struct
    {
        // The number replaces the last dot of the file name. A dot in a folder name does not
        // count, so "Gfx.old/tree" gets the number at its end.
        const char* name;
        const char* unique;
    } cases[] = {{"Gfx/tree.mesh", "Gfx/tree<%d>mesh"},
                 {"Name", "Name<%d>"},
                 {"Gfx.old/tree", "Gfx.old/tree<%d>"},
                 {"Data\\a.b.c", "Data\\a.b<%d>c"}};
    int32_t n = start;
    for (const auto& c : cases)
    {
        kxString name(c.name);
        mgBank<Light>::MakeUniqueName(name);
        char expected[64];
        std::snprintf(expected, sizeof(expected), c.unique, ++n);
        EXPECT_EQ(Text(name), expected);
    }
    // Holds only as long as nothing has made a name for Motion before.
    EXPECT_EQ(mgBank<Motion>::GetCounter(), 0); // another type starts on its own
    kxString name("x.y");
    mgBank<Motion>::MakeUniqueName(name);
    EXPECT_EQ(Text(name), "x<1>y");
}

TEST(mgBank, KeysDifferingInCaseAreDifferentEntries)
{
    mgBank<Mesh> bank;
    std::shared_ptr<Mesh> upper = bank.Load(kxString("Gfx/Tree.mesh"), kxString("TREE"));
    EXPECT_NE(bank.Find(kxString("TREE")), bank.end());
    EXPECT_EQ(bank.Find(kxString("tree")), bank.end());
    bank.Load(kxString("Gfx/tree.mesh"), kxString("tree"));
    EXPECT_NE(bank.Find(kxString("tree"))->value, upper);
    EXPECT_EQ(bank.Size(), 2u);
}

TEST(mgBank, RemoveUnusedKeepsWhatOthersHold)
{
    mgBank<Mesh> bank;
    bank.RemoveUnused(); // empty: nothing
    std::shared_ptr<Mesh> held = bank.Load(kxString("a.mesh"), kxString("A"));
    for (int i = 0; i < 300; ++i) // many entries, several in each chain
        bank.Load(kxString(std::to_string(i).c_str()), kxString(("K" + std::to_string(i)).c_str()));
    std::shared_ptr<Mesh> kept = bank[kxString("K17")];
    bank.RemoveUnused();
    // What remains is A, held from its load, and K17, held through the brackets.
    EXPECT_EQ(bank.Size(), 2u);
    EXPECT_EQ(bank.Find(kxString("K17"))->value, kept);

    // A reload replaces the object: the earlier holder keeps the earlier one.
    std::shared_ptr<Mesh> newer = bank.Load(kxString("b.mesh"), kxString("A"));
    EXPECT_EQ(held->file, "a.mesh");
    EXPECT_EQ(bank.Find(kxString("A"))->value->file, "b.mesh");
    // The newer object is still held outside, so the entry A stays.
    bank.RemoveUnused();
    EXPECT_NE(bank.Find(kxString("A")), bank.end());
    newer.reset();
    kept.reset();
    bank.RemoveUnused();
    EXPECT_EQ(bank.Size(), 0u);
    // The reload took this object out of the bank, which leaves the test as its sole owner.
    EXPECT_EQ(held.use_count(), 1);

    std::shared_ptr<Mesh> made = bank.CreateDefault();
    EXPECT_EQ(bank.Size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the number open.
    EXPECT_EQ(Text(bank.begin()->key).rfind("DefaultBankObject<", 0), 0u);
}
