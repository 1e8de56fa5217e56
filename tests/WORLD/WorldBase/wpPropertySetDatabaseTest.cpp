/*
 * Covers the two caches behind class files: wpINIDatabase, which holds loaded INI files, and
 * wpPropertySetDatabase, which turns them into sets of text properties. A request for a set looks
 * for a cached one by file title; failing that, it loads the INI through the first cache and
 * builds the set, with included parent files applied before the file's own values. Returned
 * pointers belong to the caches, so they end with ReleaseAll, and an INI pointer also ends when
 * its file is loaded again.
 */
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxINI.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wpINIDatabase.h"
#include "WORLD/WorldBase/wpPropertySetDatabase.h"
#include "wpPropertyTestSupport.h"

#include <map>

namespace
{
// Adds both caches to the property fixture. The INI cache is made first and destroyed last,
// because sets are built from INIs and releasing the sets empties the INI cache too.
class wpPropertySetDatabaseTest : public wpPropertyFixture
{
protected:
    void SetUp() override
    {
        wpPropertyFixture::SetUp();
        inis = wpINIDatabase::s_Create();
        sets = wpPropertySetDatabase::s_Create();
        ASSERT_TRUE(inis && sets);
    }
    void TearDown() override
    {
        wpPropertySetDatabase::s_Destroy();
        wpINIDatabase::s_Destroy();
        wpPropertyFixture::TearDown();
    }

    // Every property of a set as "GROUP.name=text".
    static std::map<std::string, std::string> Contents(const wpPropertySet& set)
    {
        std::map<std::string, std::string> out;
        for (wpPropertySetIterator it = set.Begin(); !it.IsEnd(); it.Next())
            out[it.GetKey()] = Text(*it.GetProperty());
        return out;
    }

    wpINIDatabase* inis = nullptr;
    wpPropertySetDatabase* sets = nullptr;
};

// The title, the file name without folder and extension, is the cache key and ignores case.
// data/other/truck.cfg therefore yields the set of the first file with Speed 12, not 99, and its
// INI is not even cached: the INI count stays 1.
TEST_F(wpPropertySetDatabaseTest, ClassFilesOfOneTitleShareOneCachedSet)
{
    WriteFile("data/units/Truck.class", "[UNIT]\nSpeed = 12\n");
    WriteFile("data/other/truck.cfg", "[UNIT]\nSpeed = 99\n");
    wpPropertySet* first = sets->GetPropertySet("data\\units\\Truck.class");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName().GetText(), "Truck");
    EXPECT_STREQ(first->GetPath().GetText(), "data\\units\\Truck.class");
    EXPECT_EQ(sets->GetPropertySet("DATA\\UNITS\\TRUCK.CLASS"), first);
    EXPECT_TRUE(Reports(kxERR_WARNING).empty()); // the same file in another spelling

    EXPECT_EQ(sets->GetPropertySet("DATA\\other\\TRUCK.cfg"), first);
    EXPECT_EQ(Text(*first->GetProperty("UNIT", "Speed")), "12");
    EXPECT_EQ(sets->GetPropertySet("DATA\\other\\TRUCK.cfg"), first);
    ASSERT_EQ(Reports(kxERR_WARNING).size(), 1u); // once per other file
    EXPECT_EQ(Reports(kxERR_WARNING)[0], "Class file 'DATA\\other\\TRUCK.cfg' has the title 'TRUCK' of "
                                         "'data\\units\\Truck.class', which is used "
                                         "in its place");
    EXPECT_EQ(sets->GetCount(), 1u);
    EXPECT_EQ(inis->GetCount(), 1u);
}

// A #TYPE entry describes its key and yields no property of its own. ENUM turns the text into its
// index in the list: with Slow Fast, Fast gives 1 and the unlisted Other gives -1. The sections
// #DEFAULT and #DEFINE are left out.
TEST_F(wpPropertySetDatabaseTest, ClassValuesBecomeTextPropertiesAndTypedKeysAreSkipped)
{
    WriteFile("unit.class",
              "[UNIT]\nSpeed = 12\nSpeed#TYPE = FLOAT\nMode = Fast\nMode#TYPE = ENUM Slow Fast\n"
              "Other = Other\nOther#TYPE = ENUM Slow Fast\n"
              "[#DEFAULT]\nHidden = 1\n[#DEFINE]\nNAME = value\n[CREW]\nCount = 4\n");
    wpPropertySet* set = sets->GetPropertySet("unit.class");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(Contents(*set),
              (std::map<std::string, std::string>{
                  {"UNIT.SPEED", "12"}, {"UNIT.MODE", "1"}, {"UNIT.OTHER", "-1"}, {"CREW.COUNT", "4"}}));
    wpProperty* speed = set->GetProperty("unit", "speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->GetTypeCode(), wpPROPERTY_SSTRING);
    EXPECT_EQ(speed->GetFlags(), wpFLAG_KEPT);

    // The cached set is the template that converts class values into members.
    wpPropertySet entity;
    entity.SetTemplate(set);
    float value = 0;
    // Without wpFLAG_KEPT the declaration just fills value from the template text 12.
    entity.DeclareF32("Unit", "Speed", &value, 0);
    EXPECT_EQ(value, 12.0f);
    EXPECT_STREQ(entity.GetName().GetText(), "unit");
}

// Values are applied in the order FILE0, FILE1, own file, later ones replacing earlier: Armor goes
// 3, 30, 300, Crew stops at 20 from base1, and Speed keeps 1 from base0.
TEST_F(wpPropertySetDatabaseTest, AFileOverridesItsParentsAndLaterParentsOverrideEarlierOnes)
{
    WriteFile("base0.class", "[UNIT]\nSpeed = 1\nCrew = 2\nArmor = 3\n");
    WriteFile("base1.class", "[UNIT]\nCrew = 20\nArmor = 30\n[FIRE]\nRange = 5\n");
    WriteFile("child.class", "[#INCLUDE]\nFILE0 = base0.class\nFILE1 = base1.class\n[UNIT]\nArmor = 300\n");
    wpPropertySet* set = sets->GetPropertySet("child.class");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(Contents(*set),
              (std::map<std::string, std::string>{
                  {"UNIT.SPEED", "1"}, {"UNIT.CREW", "20"}, {"UNIT.ARMOR", "300"}, {"FIRE.RANGE", "5"}}));
    // The INI lookup, by contrast, lets FILE0 win.
    kxINI* ini = inis->Get("child.class", false);
    // Not null although Get was told not to load: building the set left the INI in the cache.
    ASSERT_NE(ini, nullptr);
    ASSERT_TRUE(ini->GetValue("UNIT", "Crew", nullptr));
    EXPECT_STREQ(ini->GetLastValue().GetText(), "2");
}

// A failed load leaves nothing behind in either cache, so no remembered failure blocks the request
// once the file exists.
TEST_F(wpPropertySetDatabaseTest, AFileThatCannotBeLoadedIsTriedAgainLater)
{
    EXPECT_EQ(sets->GetPropertySet("late.class"), nullptr);
    EXPECT_EQ(sets->GetCount(), 0u);
    EXPECT_EQ(inis->GetCount(), 0u);
    WriteFile("late.class", "[UNIT]\nSpeed = 2\n");
    EXPECT_NE(sets->GetPropertySet("late.class"), nullptr);
}

TEST_F(wpPropertySetDatabaseTest, ReleasingAllMakesTheNextRequestReadTheFileAgain)
{
    WriteFile("unit.class", "[UNIT]\nSpeed = 1\n");
    wpPropertySet* first = sets->GetPropertySet("unit.class");
    ASSERT_NE(first, nullptr);
    // Counted while the set and its INI exist, so that the drop by 2 shows both were freed. The
    // pointer first dangles after ReleaseAll.
    const int32_t mainBlocks = kxGetMem()->GetHeapBlocks(kxHEAP_MAIN);
    sets->ReleaseAll();
    EXPECT_EQ(sets->GetCount(), 0u);
    EXPECT_EQ(inis->GetCount(), 0u);
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_MAIN), mainBlocks - 2); // the set and the INI

    WriteFile("unit.class", "[UNIT]\nSpeed = 2\n");
    wpPropertySet* second = sets->GetPropertySet("unit.class");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Text(*second->GetProperty("UNIT", "Speed")), "2");
}

// Get with false looks in the cache and loads nothing; with true it loads a missing file. Load
// reads the file even when it is cached and replaces the entry, so ini is no longer valid after
// that call.
TEST_F(wpPropertySetDatabaseTest, TheIniCacheLoadsOnRequestAndReplacesOnReload)
{
    WriteFile("unit.class", "[UNIT]\nSpeed = 1\n");
    EXPECT_EQ(inis->Get("unit.class", false), nullptr);
    kxINI* ini = inis->Get("unit.class", true);
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(inis->Get("Unit.CLASS", false), ini);

    const int32_t mainBlocks = kxGetMem()->GetHeapBlocks(kxHEAP_MAIN);
    kxINI* again = inis->Load("unit.class", false);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(inis->Get("unit.class", false), again);
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_MAIN), mainBlocks); // the replaced INI was freed
    EXPECT_EQ(inis->Load("none.class", true), nullptr);
    EXPECT_EQ(inis->GetCount(), 1u);
    inis->Clear();
    EXPECT_EQ(inis->GetCount(), 0u);
}
} // namespace
