/*
 * Tests wpPropertySet from two sides: declaring properties that bind or fill members, and reading
 * and writing the set as a tagged stream block. A declaration makes a property, gives it the value
 * of the template or else of the attached INI file, and hands it to the set if it is flagged as
 * kept; otherwise the property is destroyed. Serialisation matches kept properties by key, with
 * type codes and sizes deciding whether an entry fits. The byte helpers build streams by hand,
 * independent of the set's own writer, and heap block counts show whether properties leak.
 */
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxIniEditable.h"
#include "WORLD/WorldBase/wbBoolProperty.h"
#include "WORLD/WorldBase/wbCStringProperty.h"
#include "WORLD/WorldBase/wbEnumProperty.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wbMultiplePropertySet.h"
#include "WORLD/WorldBase/wbS32Property.h"
#include "WORLD/WorldBase/wbSStringProperty.h"
#include "WORLD/WorldBase/wbStringProperty.h"
#include "WORLD/WorldBase/wbU32Property.h"
#include "WORLD/WorldBase/wbU8Property.h"
#include "wpPropertyTestSupport.h"

#include <memory>

namespace
{
using wpPropertySetTest = wpPropertyFixture;

using Bytes_t = std::vector<uint8_t>;

Bytes_t U32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// The stored length includes the closing zero: Fire becomes the length 5 and five bytes, nine in
// total.
Bytes_t Str(const std::string& s) // string stream form
{
    Bytes_t out = U32(uint32_t(s.size() + 1));
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
    return out;
}

Bytes_t Cat(std::initializer_list<Bytes_t> parts)
{
    Bytes_t out;
    for (const Bytes_t& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes_t kBegin = {0xAA, 0xAA, 0xFF, 0xFF};
const Bytes_t kEnd = {0xCC, 0xCC, 0xBB, 0xBB};

// Tags and the version byte add nine bytes to the value: a 32-bit value makes a block of 13, an
// 8-bit one a block of 10. The size reports checked further down rest on these sums.
Bytes_t ValueBlock(const Bytes_t& value)
{
    return Cat({kBegin, {1}, value, kEnd});
}

// One entry of a set block: group, name, size, type code (version 2), the property's block.
Bytes_t Entry(const char* group, const char* name, const Bytes_t& block, uint32_t code, bool withCode = true)
{
    // The size counts just the block, not the type code standing between them. A version-1 entry
    // leaves the code out, so a reader that expected one would take the block's BEGIN tag for it.
    return Cat({Str(group), Str(name), U32(uint32_t(block.size())), withCode ? U32(code) : Bytes_t{}, block});
}

// The count is written as given and need not match the entries, which lets a test announce more
// than it delivers.
Bytes_t SetBlock(uint8_t version, uint32_t count, const Bytes_t& entries)
{
    return Cat({kBegin, {version}, U32(count), entries, kEnd});
}

// A template set holding class-file texts, as the class-file cache builds it.
void AddText(wpPropertySet& set, const char* group, const char* name, const char* text)
{
    // The set takes over the new property. The constructor wants the name before the group, the
    // reverse of this helper's parameters.
    set.AddProperty(new wbSStringProperty(text, name, group, "", wpFLAG_KEPT));
}

// ---------------------------------------------------------------------------------------------------
// Declarations and initial values

TEST_F(wpPropertySetTest, ANonKeptDeclarationTakesTheTemplateTextAndLeavesTheSetEmpty)
{
    wpPropertySet classFile;
    AddText(classFile, "UNIT", "speed", "12.5");
    wpPropertySet set;
    set.SetTemplate(&classFile);
    const int32_t before = kxGetMem()->GetHeapBlocks(kxHEAP_PROPERTIES);

    float speed = 0;
    EXPECT_EQ(set.DeclareF32("unit", "Speed", &speed, 0), nullptr); // destroyed already
    EXPECT_EQ(speed, 12.5f);
    EXPECT_EQ(set.GetCount(), 0u);
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_PROPERTIES), before);
}

// A kept declaration the set refuses is destroyed at once: the declaration answers null, never the
// freed property.
TEST_F(wpPropertySetTest, AKeptDeclarationTheSetRefusesAnswersNull)
{
    const int32_t before = kxGetMem()->GetHeapBlocks(kxHEAP_PROPERTIES);
    uint32_t count = 7;
    {
        // The inner scope ends the set before the heap is measured, so a block still held would be
        // a leak and not a property the set owns.
        wbMultiplePropertySet multiple; // holds multiple properties only
        EXPECT_EQ(multiple.DeclareU32("SCRIPT", "Count", &count, wpFLAG_KEPT), nullptr);
        EXPECT_EQ(multiple.GetCount(), 0u);
    }
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_PROPERTIES), before) << "the refused property is not leaked";

    wpPropertySet set;
    wpPropertySet::s_ReleaseStatic(); // no key pool: every declaration is refused with a report
    EXPECT_EQ(set.DeclareU32("SCRIPT", "Count", &count, wpFLAG_KEPT), nullptr);
    // The key pool is static and shared with the other tests, so it has to be back before this one
    // ends.
    wpPropertySet::s_InitStatic();
    EXPECT_EQ(set.GetCount(), 0u);
    EXPECT_EQ(count, 7u);
}

// Group and name are compared without regard to case, in the template as in the set: the
// template's UNIT.speed supplies the value for unit.Speed.
TEST_F(wpPropertySetTest, AKeptDeclarationIsFoundWhateverTheCase)
{
    wpPropertySet classFile;
    AddText(classFile, "UNIT", "speed", "12.5");
    wpPropertySet set;
    set.SetTemplate(&classFile);

    float speed = 0;
    wbF32Property* p = set.DeclareF32("unit", "Speed", &speed, wpFLAG_KEPT);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(speed, 12.5f);
    EXPECT_EQ(set.GetCount(), 1u);
    EXPECT_EQ(set.GetProperty("Unit", "SPEED"), p);
    wpProperty* found = nullptr;
    EXPECT_TRUE(set.FindProperty(&found, "UNIT", "speed"));
    EXPECT_EQ(found, p);
    EXPECT_FALSE(set.FindProperty(&found, "UNIT", "Crew"));
    EXPECT_EQ(set.GetProperty("UNIT", "Crew"), nullptr);
}

// Template values arrive in three ways: the same type is copied, text is parsed by the target, and
// text the target refuses leaves the member alone. The colour 255,128,0 has no alpha and gets 255;
// bad leaves tint at 1,2,3,4.
TEST_F(wpPropertySetTest, TemplateValuesOfTheSameTypeAreCopiedAndOthersConverted)
{
    wpPropertySet classFile;
    uint32_t crew = 6;
    classFile.DeclareU32("UNIT", "Crew", &crew, wpFLAG_KEPT);
    AddText(classFile, "UNIT", "Colour", "255,128,0");
    AddText(classFile, "UNIT", "Tint", "bad"); // refused by the colour's text form
    wpPropertySet set;
    set.SetTemplate(&classFile);

    uint32_t myCrew = 0;
    mgColor colour, tint(1, 2, 3, 4);
    set.DeclareU32("Unit", "Crew", &myCrew, 0);
    set.DeclareRGBA("Unit", "Colour", &colour, 0);
    set.DeclareRGBA("Unit", "Tint", &tint, 0);
    EXPECT_EQ(myCrew, 6u);
    EXPECT_EQ(colour, mgColor(255, 128, 0, 255));
    EXPECT_EQ(tint, mgColor(1, 2, 3, 4));

    int32_t absent = 77;
    set.DeclareS32("Unit", "Absent", &absent, 0); // no template key, no INI: the member stays
    EXPECT_EQ(absent, 77);
}

// The template comes first and the INI file serves the keys it lacks: speed comes from the file as
// 3.5, while crew is 6 and not 4. The path is found despite its different case and slashes.
TEST_F(wpPropertySetTest, WithoutTemplateKeyTheAttachedIniFileGivesTheValue)
{
    WriteFile("Data/Design/truck.class", "[UNIT]\nSpeed = 3.5\nCrew = 4\n");
    wpPropertySet classFile;
    AddText(classFile, "UNIT", "Crew", "6");
    wpPropertySet set;
    set.SetTemplate(&classFile);
    set.AttachIniFile("data\\design\\Truck.class");
    ASSERT_NE(set.GetIniFile(), nullptr);

    float speed = 0;
    uint32_t crew = 0;
    set.DeclareF32("unit", "speed", &speed, 0);
    set.DeclareU32("unit", "crew", &crew, 0);
    EXPECT_EQ(speed, 3.5f);
    EXPECT_EQ(crew, 6u); // the template wins over the file

    // Detaching ends the set's hold on the INI, which it would otherwise report on destruction.
    set.DetachIniFile();
    EXPECT_EQ(set.GetIniFile(), nullptr);
    EXPECT_TRUE(Reports(kxERR_TRACE).empty());
}

TEST_F(wpPropertySetTest, AttachingReportsMissingFilesAndTheSetReportsAForgottenIni)
{
    {
        wpPropertySet set;
        set.AttachIniFile("Data/none.class");
        EXPECT_EQ(set.GetIniFile(), nullptr);
        EXPECT_EQ(Reports(kxERR_FAILED), (std::vector<std::string>{"File 'Data/none.class' not found"}));
    }
    WriteFile("a.class", "[UNIT]\nSpeed = 1\n");
    {
        wpPropertySet set;
        set.AttachIniFile("a.class");
        set.AttachIniFile("a.class"); // replaces the first
        ASSERT_NE(set.GetIniFile(), nullptr);
    }
    // The scope has ended the set, which makes the report. Two attachments give one report, since
    // the second replaced the first without a trace.
    EXPECT_EQ(Reports(kxERR_TRACE), (std::vector<std::string>{"Ini file still here"}));
}

// Passing no member makes the property keep its own storage, starting at 0 or empty text. For
// DeclareString this also changes the type: SSTRING without a member, STRING with a kxString. A C
// string has to have a buffer; without one the declaration gives null and adds nothing, so five
// properties remain.
TEST_F(wpPropertySetTest, SelfStoringDeclarationsStartAtZeroOrEmpty)
{
    wpPropertySet set;
    wbU32Property* u = set.DeclareU32("G", "U", nullptr, wpFLAG_KEPT);
    wpProperty* s = set.DeclareString("G", "S", nullptr, wpFLAG_KEPT);
    kxString text("abc");
    wpProperty* bound = set.DeclareString("G", "T", &text, wpFLAG_KEPT);
    char name[16] = "Manager";
    EXPECT_EQ(set.DeclareCString(nullptr, 16, "Name", "BASE", nullptr, wpFLAG_KEPT), nullptr);
    wbCStringProperty* c = set.DeclareCString(name, sizeof(name), "Name", "BASE", nullptr, wpFLAG_KEPT);
    wbSStringProperty* ss = set.DeclareSString("hello", "Greeting", "G", nullptr, wpFLAG_KEPT);
    ASSERT_TRUE(u && s && bound && c && ss);
    EXPECT_EQ(*u->GetValuePtr(), 0u);
    EXPECT_EQ(s->GetTypeCode(), wpPROPERTY_SSTRING);
    EXPECT_EQ(Text(*s), "");
    EXPECT_EQ(bound->GetTypeCode(), wpPROPERTY_STRING);
    EXPECT_EQ(Text(*ss), "hello");
    EXPECT_EQ(set.GetCount(), 5u);
}

// The key is the same in both spellings, so the newer property takes its place and the pointer
// first is dead: the heap grows by one block, not two.
TEST_F(wpPropertySetTest, RedeclaringAKeyKeepsTheNewerPropertyAndDeletesTheOlder)
{
    wpPropertySet set;
    const int32_t before = kxGetMem()->GetHeapBlocks(kxHEAP_PROPERTIES);
    wbU32Property* first = set.DeclareU32("UNIT", "Crew", nullptr, wpFLAG_KEPT);
    wbU32Property* second = set.DeclareU32("unit", "CREW", nullptr, wpFLAG_KEPT);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(set.GetCount(), 1u);
    EXPECT_EQ(set.GetProperty("UNIT", "Crew"), second);
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_PROPERTIES), before + 1);

    // With a clone bound to its storage the older property stays alive until the set ends.
    second->SetRaw(9);
    // The clone reads the storage of second, so replacing second must not free it: the text is
    // still 9 after third has taken the key.
    std::unique_ptr<wpProperty> clone(second->Clone());
    wbU32Property* third = set.DeclareU32("UNIT", "Crew", nullptr, wpFLAG_KEPT);
    EXPECT_EQ(set.GetProperty("UNIT", "Crew"), third);
    EXPECT_EQ(Text(*clone), "9");
    // The clone goes before the set is emptied, so none is bound to the old property when
    // DeleteProperties frees it.
    clone.reset();
    set.DeleteProperties();
    EXPECT_EQ(set.GetCount(), 0u);
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_PROPERTIES), before);
    EXPECT_TRUE(Reports(kxERR_ASSERT).empty());
}

// ---------------------------------------------------------------------------------------------------
// Observers, copies, removal, iteration

TEST_F(wpPropertySetTest, ObserversAreAttachedByKey)
{
    wpPropertySet set;
    float speed = 1;
    set.DeclareF32("UNIT", "Speed", &speed, wpFLAG_KEPT);
    int calls = 0;
    auto count = [](const kxString*, const kxString*, const void*, void* user) {
        ++*static_cast<int*>(user);
        return true;
    };
    EXPECT_FALSE(set.AddObserver("UNIT", "Crew", count, &calls));
    EXPECT_TRUE(set.AddObserver("unit", "speed", count, &calls));
    // SetValue reaches the observer once. With the observer answering true, speed is expected to
    // stay 1 rather than become 3.
    static_cast<wbF32Property*>(set.GetProperty("UNIT", "Speed"))->SetValue(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(speed, 1.0f);
    // Callback and user pointer together identify an observer, so the same callback with a null
    // user finds none.
    EXPECT_FALSE(set.RemoveObserver("UNIT", "Speed", count, nullptr));
    EXPECT_TRUE(set.RemoveObserver("UNIT", "Speed", count, &calls));
    EXPECT_FALSE(set.RemoveObserver("UNIT", "Crew", count, &calls));
}

// CopyValuesFrom needs the key in both sets and equal type codes: speed is copied, crew is S32
// against U32 and keeps 1, and other has no counterpart in the source.
TEST_F(wpPropertySetTest, CopyingValuesTakesMatchingKeysOfTheSameType)
{
    wpPropertySet source;
    float speed = 4;
    int32_t crew = 5;
    source.DeclareF32("UNIT", "Speed", &speed, wpFLAG_KEPT);
    source.DeclareS32("UNIT", "Crew", &crew, wpFLAG_KEPT);
    wpPropertySet set;
    float mySpeed = 0;
    uint32_t myCrew = 1;
    float other = 7;
    set.DeclareF32("unit", "speed", &mySpeed, wpFLAG_KEPT);
    set.DeclareU32("unit", "crew", &myCrew, wpFLAG_KEPT);
    set.DeclareF32("unit", "other", &other, wpFLAG_KEPT);
    set.CopyValuesFrom(&source);
    EXPECT_EQ(mySpeed, 4.0f);
    EXPECT_EQ(myCrew, 1u); // type codes differ
    EXPECT_EQ(other, 7.0f);

    wpPropertySet copy(&source); // no property yet: nothing copied
    EXPECT_EQ(copy.GetCount(), 0u);
}

// Declaration order does not matter; keys come back sorted without regard to case. Groups declared
// as a and b are listed as A and B, while the names keep their case. Removing an unknown key
// changes nothing, so three of the four properties remain.
TEST_F(wpPropertySetTest, RemovingAndIteratingFollowTheKeyOrder)
{
    wpPropertySet set;
    set.DeclareU8("b", "x", nullptr, wpFLAG_KEPT);
    set.DeclareU8("A", "z", nullptr, wpFLAG_KEPT | wpFLAG_HIDDEN);
    set.DeclareU8("a", "Y", nullptr, wpFLAG_KEPT);
    set.DeclareU8("A_", "q", nullptr, wpFLAG_KEPT); // '_' sorts before the letters folded to lower case

    std::vector<std::string> all, visible;
    for (wpPropertySetIterator it = set.Begin(); !it.IsEnd(); it.Next())
        all.push_back(it.GetKey());
    for (wpPropertySetIterator it = set.Begin(true); !it.IsEnd(); it.Next())
        visible.push_back(it.GetKey());
    EXPECT_EQ(all, (std::vector<std::string>{"A.Y", "A.z", "A_.q", "B.x"}));
    EXPECT_EQ(visible, (std::vector<std::string>{"A.Y", "A_.q", "B.x"}));

    set.RemoveProperty("A", "y");
    set.RemoveProperty("A", "none");
    EXPECT_EQ(set.GetCount(), 3u);
    EXPECT_EQ(set.GetProperty("A", "Y"), nullptr);
}

// The set takes over the template's name and path, and they outlast the link: after
// SetTemplate(nullptr) the name is still Truck.
TEST_F(wpPropertySetTest, ATemplateGivesItsNames)
{
    wpPropertySet classFile;
    classFile.SetName("Truck");
    classFile.SetPath("data\\units\\Truck.class");
    wpPropertySet set;
    set.SetTemplate(&classFile);
    EXPECT_EQ(set.GetTemplate(), &classFile);
    EXPECT_STREQ(set.GetName().GetText(), "Truck");
    EXPECT_STREQ(set.GetPath().GetText(), "data\\units\\Truck.class");
    set.SetTemplate(nullptr);
    EXPECT_EQ(set.GetTemplate(), nullptr);
    EXPECT_STREQ(set.GetName().GetText(), "Truck");
}

// ---------------------------------------------------------------------------------------------------
// Serialisation

TEST_F(wpPropertySetTest, OnlySavedKeptPropertiesAreWritten)
{
    // An entry needs both flags. A and C are kept but not saved, and D is not kept, so it is gone
    // before Serialize runs; B is what remains.
    wpPropertySet set;
    uint32_t a = 1, c = 3;
    float b = 2;
    set.DeclareU32("UNIT", "A", &a, wpFLAG_KEPT);
    set.DeclareF32("UNIT", "B", &b, wpFLAG_KEPT | wpFLAG_SAVED);
    set.DeclareU32("UNIT", "C", &c, wpFLAG_KEPT | wpFLAG_LABEL);
    uint32_t notKept = 4;
    set.DeclareU32("UNIT", "D", &notKept, wpFLAG_SAVED);

    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(set.Serialize(&out, 0, false));
    const Bytes_t expected = SetBlock(2, 1, Entry("UNIT", "B", ValueBlock({0, 0, 0, 0x40}), wpPROPERTY_F32));
    EXPECT_EQ(Bytes(out), expected);
}

TEST_F(wpPropertySetTest, ReadingSkipsUnknownEntriesByTheirStoredSize)
{
    wpPropertySet set;
    int32_t crew = 0;
    set.DeclareS32("UNIT", "Crew", &crew, wpFLAG_KEPT | wpFLAG_SAVED);
    kxString name("x");
    set.DeclareString("UNIT", "Name", &name, wpFLAG_KEPT | wpFLAG_SAVED);

    // The unknown entry stands first, so a wrong skip would shift what follows. Its block has 30
    // bytes: nine of frame, four of length and 17 of text with its zero.
    const Bytes_t stream =
        SetBlock(2, 3,
                 Cat({Entry("UNIT", "Unknown", ValueBlock(Str("a long text here")), wpPROPERTY_SSTRING),
                      Entry("unit", "crew", ValueBlock(U32(12)), wpPROPERTY_S32),
                      Entry("UNIT", "Name", ValueBlock(Str("Ladder")), wpPROPERTY_STRING)}));
    kxStreamBin in;
    ForReading(in, stream);
    EXPECT_TRUE(set.Serialize(&in, 0, false));
    EXPECT_EQ(crew, 12);
    EXPECT_STREQ(name.GetText(), "Ladder");
    EXPECT_EQ(set.GetCount(), 2u);
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
}

// The last argument of Serialize asks for missing keys to be created from their type code. Of five
// entries two can be: the number, and the string, which becomes an SSTRING because there is no
// member to bind. The CSTRING, the MULTIPLE and the entry with code 99 are passed over by size.
TEST_F(wpPropertySetTest, MissingEntriesAreCreatedKeptAndSavedWhenAsked)
{
    wpPropertySet set;
    const Bytes_t stream =
        SetBlock(2, 5,
                 Cat({Entry("GlobVar", "Score", ValueBlock(U32(uint32_t(-5))), wpPROPERTY_S32),
                      Entry("GlobVar", "Title", ValueBlock(Str("Fire")), wpPROPERTY_STRING),
                      Entry("GlobVar", "Buffer", ValueBlock({'a', 'b'}), wpPROPERTY_CSTRING),
                      Entry("GlobVar", "Many", ValueBlock({}), wpPROPERTY_MULTIPLE),
                      Entry("GlobVar", "Odd", ValueBlock({1, 2, 3}), 99)}));
    kxStreamBin in;
    ForReading(in, stream);
    EXPECT_TRUE(set.Serialize(&in, 0, true));
    EXPECT_EQ(in.GetRemaining(), 0u);
    ASSERT_EQ(set.GetCount(), 2u);

    wpProperty* score = set.GetProperty("GLOBVAR", "score");
    ASSERT_NE(score, nullptr);
    EXPECT_NE(dynamic_cast<wbS32PropertyDyn*>(score), nullptr);
    EXPECT_EQ(score->GetFlags(), 0x12);
    EXPECT_EQ(*static_cast<wbS32Property*>(score)->GetValuePtr(), -5);
    wpProperty* title = set.GetProperty("GLOBVAR", "Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetTypeCode(), wpPROPERTY_SSTRING);
    EXPECT_EQ(Text(*title), "Fire");

    // Written again, the created properties come back as they were read.
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(set.Serialize(&out, 0, false));
    wpPropertySet again;
    kxStreamBin in2;
    ForReading(in2, Bytes(out));
    EXPECT_TRUE(again.Serialize(&in2, 0, true));
    ASSERT_NE(again.GetProperty("GlobVar", "Score"), nullptr);
    // The value travels as FB FF FF FF; the S32 code written with it makes the second set read it
    // back as signed.
    EXPECT_EQ(Text(*again.GetProperty("GlobVar", "Score")), "-5");
}

// Without a type code a missing key cannot be created, even when creation is asked for, so Other
// is skipped by its size. Level is declared and is read as 7.
TEST_F(wpPropertySetTest, VersionOneStreamsHaveNoTypeCodesAndCreateNothing)
{
    wpPropertySet set;
    uint8_t level = 0;
    set.DeclareU8("UNIT", "Level", &level, wpFLAG_KEPT | wpFLAG_SAVED);
    const Bytes_t stream = SetBlock(1, 2,
                                    Cat({Entry("UNIT", "Level", ValueBlock({7}), 0, false),
                                         Entry("UNIT", "Other", ValueBlock(U32(1)), 0, false)}));
    kxStreamBin in;
    ForReading(in, stream);
    EXPECT_TRUE(set.Serialize(&in, 0, true));
    EXPECT_EQ(level, 7);
    EXPECT_EQ(set.GetCount(), 1u);
}

// An entry is taken if its type code and its size agree with the declared property. Water makes a
// block of 14 bytes (9 + 5), while the current text Fire gives 13; the refused members keep their
// values. Crew stands last to show that the skips kept the stream aligned.
TEST_F(wpPropertySetTest, AnEntryOfAnotherLayoutIsSkippedAndReported)
{
    wpPropertySet set;
    float speed = 1.5f;
    int32_t crew = 0;
    char name[16] = "Fire";
    uint8_t level = 1;
    set.DeclareF32("UNIT", "Speed", &speed, wpFLAG_KEPT | wpFLAG_SAVED);
    set.DeclareS32("UNIT", "Crew", &crew, wpFLAG_KEPT | wpFLAG_SAVED);
    set.DeclareCString(name, sizeof(name), "Name", "UNIT", nullptr, wpFLAG_KEPT | wpFLAG_SAVED);
    set.DeclareU8("UNIT", "Level", &level, wpFLAG_KEPT | wpFLAG_SAVED);
    const Bytes_t stream =
        SetBlock(2, 3,
                 Cat({Entry("UNIT", "Speed", ValueBlock(Str("fast")), wpPROPERTY_SSTRING),
                      Entry("UNIT", "Name", ValueBlock({'W', 'a', 't', 'e', 'r'}), wpPROPERTY_CSTRING),
                      Entry("UNIT", "Crew", ValueBlock(U32(3)), wpPROPERTY_S32)}));
    kxStreamBin in;
    ForReading(in, stream);
    EXPECT_TRUE(set.Serialize(&in, 0, false));
    // A version-1 entry has no type code: its stored size still has to match.
    kxStreamBin in1;
    ForReading(in1, SetBlock(1, 1, Entry("UNIT", "Level", ValueBlock(U32(9)), 0, false)));
    EXPECT_TRUE(set.Serialize(&in1, 0, false));
    EXPECT_EQ(speed, 1.5f);
    EXPECT_STREQ(name, "Fire");
    EXPECT_EQ(crew, 3); // the stream kept its place
    EXPECT_EQ(level, 1);
    EXPECT_EQ(Reports(kxERR_FAILED),
              (std::vector<std::string>{"Property UNIT.Speed stored with type 10, declared with type 6: skipped",
                                        "Property UNIT.Name stored in 14 bytes, declared in 13: skipped",
                                        "Property UNIT.Level stored in 13 bytes, declared in 10: skipped"}));
}

// The block is wrong in two places: its first byte spoils the BEGIN tag, and version 3 is newer
// than 2. Both are reported in stream order, and since the rest is laid out as in version 2, Crew
// is still read and the call returns true.
TEST_F(wpPropertySetTest, FramingErrorsAreReportedAndReadingGoesOn)
{
    wpPropertySet set;
    int32_t crew = 0;
    set.DeclareS32("UNIT", "Crew", &crew, wpFLAG_KEPT | wpFLAG_SAVED);
    Bytes_t stream = SetBlock(3, 1, Entry("UNIT", "Crew", ValueBlock(U32(3)), wpPROPERTY_S32));
    stream[0] = 0;
    kxStreamBin in;
    ForReading(in, stream);
    EXPECT_TRUE(set.Serialize(&in, 0, false));
    EXPECT_EQ(crew, 3);
    EXPECT_EQ(Reports(kxERR_FAILED),
              (std::vector<std::string>{"File Error : Invalid BEGIN Tag",
                                        "Incompatible file version. Unable to load file"}));
}

TEST_F(wpPropertySetTest, AStreamThatEndsEarlyStopsTheRead)
{
    wpPropertySet set;
    int32_t crew = 0;
    set.DeclareS32("UNIT", "Crew", &crew, wpFLAG_KEPT | wpFLAG_SAVED);
    // The count promises far more entries than follow, so the read has to stop where the stream
    // ends and not rely on the count.
    const Bytes_t full = SetBlock(2, 0x7FFFFFFF,
                                  Cat({Entry("UNIT", "Crew", ValueBlock(U32(3)), wpPROPERTY_S32),
                                       Entry("UNIT", "Big", ValueBlock({}), wpPROPERTY_SSTRING)}));
    // The full stream has 86 bytes. The cuts fall inside the BEGIN tag (3), the count (8), the
    // length of the first entry's name (20), directly before the closing END tag (82) and inside
    // the block of Big (76).
    for (size_t cut : {size_t(3), size_t(8), size_t(20), full.size() - 4, full.size() - 10})
    {
        SCOPED_TRACE(cut);
        kxStreamBin in;
        ForReading(in, Bytes_t(full.begin(), full.begin() + cut));
        EXPECT_FALSE(set.Serialize(&in, 0, true));
    }
    // An entry whose stored size runs past the end.
    const Bytes_t lying = SetBlock(2, 1, Cat({Str("UNIT"), Str("Huge"), U32(0xFFFFFFF0u), U32(99)}));
    kxStreamBin in;
    ForReading(in, lying);
    EXPECT_FALSE(set.Serialize(&in, 0, true));
}
} // namespace
