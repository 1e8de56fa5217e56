/*
 * Binds typed properties to variables and moves values through them as text, binary blocks, INI
 * entries, copies and clones, then looks at the variable itself to see what was stored. A bound
 * property works directly on the caller's variable, so that variable has to outlive it, while the
 * self-storing forms bring their own storage. Text, block and INI reading follow different rules
 * for the same type, and the tests pin down each set separately. Setting or copying a value with
 * an observer attached is only a proposal, whereas raw sets and INI reads bypass the observer. The
 * fixture's helpers supply the text of a property, the bytes of a stream and the reports raised so
 * far.
 */
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxIniEditable.h"
#include "WORLD/WorldBase/wbBoolProperty.h"
#include "WORLD/WorldBase/wbCStringProperty.h"
#include "WORLD/WorldBase/wbEnumProperty.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wbP3fProperty.h"
#include "WORLD/WorldBase/wbRGBAProperty.h"
#include "WORLD/WorldBase/wbS32Property.h"
#include "WORLD/WorldBase/wbS64Property.h"
#include "WORLD/WorldBase/wbS8Property.h"
#include "WORLD/WorldBase/wbSStringProperty.h"
#include "WORLD/WorldBase/wbStringProperty.h"
#include "WORLD/WorldBase/wbU16Property.h"
#include "WORLD/WorldBase/wbU32Property.h"
#include "WORLD/WorldBase/wbU8Property.h"
#include "wpPropertyTestSupport.h"

#include <cstring>
#include <functional>
#include <memory>

namespace
{
using wbBasicPropertyTest = wpPropertyFixture;

// An editable INI built from text.
std::unique_ptr<kxIniEditable> Ini(const char* text)
{
    auto ini = std::make_unique<kxIniEditable>();
    ini->ParseText(std::string_view(text), true);
    return ini;
}

std::string IniValue(kxINI& ini, const char* section, const char* key)
{
    // The lookup has to come first, because GetLastValue returns what the latest successful
    // FindValue found. The marker text makes an absent key show up as a readable mismatch.
    if (!ini.FindValue(section, key))
        return "<missing>";
    return ini.GetLastValue().GetText();
}

// ---------------------------------------------------------------------------------------------------
// Text forms

TEST_F(wbBasicPropertyTest, IntegerTextFormsKeepEveryBitOfTheirWidth)
{
    uint32_t u32 = 3000000000u;
    wbU32Property pu32(&u32, "v", "g", nullptr, 0);
    // Text goes through a signed 32-bit form: 3000000000 - 4294967296 = -1294967296. No bit is
    // lost, so both the signed and the unsigned spelling read back to the right value.
    EXPECT_EQ(Text(pu32), "-1294967296");
    kxString minusOne("-1");
    pu32.FromString(&minusOne);
    EXPECT_EQ(u32, 4294967295u);
    kxString big("3000000000");
    pu32.FromString(&big);
    EXPECT_EQ(u32, 3000000000u);

    // Both 64-bit values have bits above the low 32. Cut to 32 bits, 4294967301 would print as 5
    // and -8589934597 would read as -5.
    int64_t s64 = (int64_t(1) << 32) + 5;
    wbS64Property ps64(&s64, "v", "g", nullptr, 0);
    EXPECT_EQ(Text(ps64), "4294967301");
    ps64.FromString(&minusOne);
    EXPECT_EQ(s64, -1);
    kxString wide("-8589934597");
    ps64.FromString(&wide);
    EXPECT_EQ(s64, -((int64_t(1) << 33) + 5));

    struct Case
    {
        const char* text;
        uint16_t u16;
        uint8_t u8;
        int8_t s8;
        int32_t s32;
    };
    // Numbers wider than the target keep their low bits. 70000 is 0x11170, so 16 bits hold 0x1170
    // = 4464 and 8 bits hold 0x70; 200 has its top bit set in a byte, so the signed one reads 200
    // - 256 = -56. Leading blanks and a plus sign are accepted, reading stops at the first
    // character that is no digit, and text without a number gives 0.
    const Case cases[] = {
        {"70000", 4464, 0x70, 0x70, 70000},
        {"300", 300, 44, 44, 300},
        {"200", 200, 200, -56, 200},
        {"-1", 65535, 255, -1, -1},
        {"  12abc", 12, 12, 12, 12},
        {"abc", 0, 0, 0, 0},
        {"+7", 7, 7, 7, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Starting at 1 proves that "abc" really stores 0. FromString returns true for it as well,
        // so its result does not tell whether a number was found.
        uint16_t a = 1;
        uint8_t b = 1;
        int8_t d = 1;
        int32_t e = 1;
        wbU16Property pa(&a, "v", "g", nullptr, 0);
        wbU8Property pb(&b, "v", "g", nullptr, 0);
        wbS8Property pd(&d, "v", "g", nullptr, 0);
        wbS32Property pe(&e, "v", "g", nullptr, 0);
        const kxString text(c.text);
        EXPECT_TRUE(pa.FromString(&text));
        EXPECT_TRUE(pb.FromString(&text));
        EXPECT_TRUE(pd.FromString(&text));
        EXPECT_TRUE(pe.FromString(&text));
        EXPECT_EQ(a, c.u16);
        EXPECT_EQ(b, c.u8);
        EXPECT_EQ(d, c.s8);
        EXPECT_EQ(e, c.s32);
        EXPECT_EQ(Text(pa), std::to_string(c.u16)); // unsigned widths print unsigned
        EXPECT_EQ(Text(pb), std::to_string(c.u8));
        EXPECT_EQ(Text(pd), std::to_string(c.s8)); // the signed byte prints signed
    }
}

TEST_F(wbBasicPropertyTest, FloatTextHasTwoDecimalsRoundedHalfAwayFromZero)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // 0.125 is exact in binary and therefore a true tie: it goes to 0.13, where rounding to even
    // would give 0.12. 0.995f is stored slightly above 0.995 and so reaches 1.00. A small negative
    // value keeps its sign even when both decimals are zero.
    const Case cases[] = {
        {0.126f, "0.13"}, {0.125f, "0.13"},    {-0.125f, "-0.13"},        {2.5f, "2.50"},
        {0.0f, "0.00"},   {-0.001f, "-0.00"},  {1e10f, "10000000000.00"}, {0.994f, "0.99"},
        {0.995f, "1.00"}, {99.999f, "100.00"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        float v = c.value;
        wbF32Property p(&v, "v", "g", nullptr, 0);
        EXPECT_EQ(Text(p), c.text);
    }
    float v = 0;
    wbF32Property p(&v, "v", "g", nullptr, 0);
    // Reading skips the leading blank and stops at the first character that cannot belong to the
    // number.
    const kxString text(" 12.5xyz");
    EXPECT_TRUE(p.FromString(&text));
    EXPECT_EQ(v, 12.5f);
}

TEST_F(wbBasicPropertyTest, BoolTextIsAnyNonZeroInteger)
{
    struct Case
    {
        const char* text;
        bool value;
    };
    // The text is read as an integer, so the word "true" has no number in it and means false. An
    // INI read differs: it looks at bit 0, which makes 2 false there.
    const Case cases[] = {{"2", true}, {"1", true}, {"-1", true}, {"0", false}, {"true", false}, {"", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Starting from the opposite value makes a missing store fail the test.
        bool v = !c.value;
        wbBoolProperty p(&v, "v", "g", nullptr, 0);
        const kxString text(c.text);
        EXPECT_TRUE(p.FromString(&text));
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(Text(p), c.value ? "1" : "0");
    }
}

TEST_F(wbBasicPropertyTest, ColourTextTakesAlpha255WhenItIsLeftOut)
{
    struct Case
    {
        const char* text;
        bool accepted;
        mgColor result; // r, g, b, a
    };
    const mgColor start(1, 2, 3, 4);
    // Each number is cut to a byte, so 256 gives 0 and -1 gives 255. B is required, and a comma
    // after B demands an alpha number; when either is absent the text is refused and the colour
    // keeps all four old bytes.
    const Case cases[] = {
        {"255,128,0", true, mgColor(255, 128, 0, 255)},
        {"255,128,0,", false, start},
        {" 10, 20,30, 40", true, mgColor(10, 20, 30, 40)},
        {"10,20 ,30", false, start}, // one character separates: the blank, and B meets the comma
        {"256,-1,7", true, mgColor(0, 255, 7, 255)},
        {"10,20", false, start},
        {",,9", true, mgColor(1, 2, 9, 255)}, // R and G without number keep their bytes
        {"", false, start},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        mgColor v = start;
        wbRGBAProperty p(&v, "v", "g", nullptr, 0);
        const kxString text(c.text);
        EXPECT_EQ(p.FromString(&text), c.accepted);
        EXPECT_EQ(v, c.result);
    }
    mgColor v(255, 128, 0, 255);
    wbRGBAProperty p(&v, "v", "g", nullptr, 0);
    // Alpha is always written, even at 255, although reading may leave it out.
    EXPECT_EQ(Text(p), "255,128,0,255");
}

TEST_F(wbBasicPropertyTest, PointTextNeedsAThirdNumber)
{
    struct Case
    {
        const char* text;
        bool accepted;
        float x, y, z;
    };
    // Z decides whether the text is accepted. For "1,2" the numbers already read for x and y are
    // dropped too, leaving 9,9,9. Blanks and semicolons separate as well as commas. In "1e5,2,3"
    // the 'e' ends the first number, so x, y and z become 1, 5 and 2, and the trailing 3 is
    // ignored.
    const Case cases[] = {
        {" 1.5, -2,3", true, 1.5f, -2, 3},
        {"1,2", false, 9, 9, 9},
        {"1 2 3", true, 1, 2, 3},
        {"\t4;5;\n6", true, 4, 5, 6},
        {",,7", true, 9, 9, 7}, // x and y without number keep theirs
        {"1e5,2,3", true, 1, 5, 2}, // no exponent: 'e' is the first separator
        {"", false, 9, 9, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        mmPnt3<float> v(9, 9, 9);
        wbP3fProperty p(&v, "v", "g", nullptr, 0);
        const kxString text(c.text);
        EXPECT_EQ(p.FromString(&text), c.accepted);
        EXPECT_EQ(v.x, c.x);
        EXPECT_EQ(v.y, c.y);
        EXPECT_EQ(v.z, c.z);
    }
    mmPnt3<float> v(1.5f, -2.0f, 1e10f);
    wbP3fProperty p(&v, "v", "g", nullptr, 0);
    // Unlike the single float, a point prints without fixed decimals, and large components take an
    // exponent of three digits.
    EXPECT_EQ(Text(p), "1.5,-2,1e+010");
}

// ---------------------------------------------------------------------------------------------------
// Observed set

struct Proposal
{
    int calls = 0;
    float seen = 0;
    wbF32Property* store = nullptr; // when set, the observer stores the proposal
};

// The proposed value arrives as an untyped pointer and is read as a float here, so this observer
// fits only float properties. It stores through SetRaw because that does not call observers;
// SetValue would come straight back into this function.
bool Observe(const kxString*, const kxString*, const void* proposed, void* user)
{
    Proposal* p = static_cast<Proposal*>(user);
    ++p->calls;
    p->seen = *static_cast<const float*>(proposed);
    if (p->store)
        p->store->SetRaw(p->seen);
    return true;
}

TEST_F(wbBasicPropertyTest, AnObservedSetStoresOnlyWhatTheObserverStores)
{
    float v = 1;
    wbF32Property p(&v, "Speed", "Unit", nullptr, 0);
    Proposal proposal;
    p.AddObserver({&Observe, &proposal});

    // With an observer attached, SetValue returns the value held after the calls. Nobody stored
    // the 5, so the result and the variable both stay at 1.
    EXPECT_EQ(p.SetValue(5), 1.0f);
    EXPECT_EQ(proposal.calls, 1);
    EXPECT_EQ(proposal.seen, 5.0f);
    EXPECT_EQ(v, 1.0f);

    proposal.store = &p;
    EXPECT_EQ(p.SetValue(6), 6.0f); // the value held after the calls
    EXPECT_EQ(v, 6.0f);

    EXPECT_EQ(p.SetRaw(8), 6.0f); // never observed
    // Two calls come from SetValue(5) and SetValue(6). Neither the SetRaw inside the observer nor
    // the direct SetRaw(8) adds one.
    EXPECT_EQ(proposal.calls, 2);

    ASSERT_TRUE(p.RemoveObserver(&Observe, &proposal));
    // Without an observer the meaning of the result changes: SetValue returns the value from
    // before the call, here the 8 left by SetRaw, just as SetRaw itself does.
    EXPECT_EQ(p.SetValue(9), 8.0f); // the previous value
    EXPECT_EQ(v, 9.0f);
}

TEST_F(wbBasicPropertyTest, CopyingNeedsTheSameTypeCodeAndIsObserved)
{
    float a = 1, b = 2;
    uint32_t c = 3;
    wbF32Property pa(&a, "v", "g", nullptr, 0);
    wbF32Property pb(&b, "v", "g", nullptr, 0);
    wbU32Property pc(&c, "v", "g", nullptr, 0);
    // Both values are four bytes long, so it is the type code that refuses the copy, not the size.
    EXPECT_FALSE(pa.CopyFrom(&pc));
    EXPECT_EQ(a, 1.0f);
    Proposal proposal;
    pa.AddObserver({&Observe, &proposal});
    // True means that the copy was allowed and proposed, not that it was stored: this observer has
    // no store set, so a stays 1.
    EXPECT_TRUE(pa.CopyFrom(&pb));
    EXPECT_EQ(proposal.seen, 2.0f);
    EXPECT_EQ(a, 1.0f);
}

TEST_F(wbBasicPropertyTest, StringTextsFollowTheObservedRuleAndCompareWithoutCase)
{
    kxString a("Alpha"), b("ALPHA"), empty;
    wbStringProperty pa(&a, "v", "g", nullptr, 0);
    wbStringProperty pb(&b, "v", "g", nullptr, 0);
    EXPECT_TRUE(pa.IsEqual(&pb));

    char ca[16] = "Alpha", cb[16] = "ALPHA";
    wbCStringProperty pca(ca, sizeof(ca), "v", "g", nullptr, 0);
    wbCStringProperty pcb(cb, sizeof(cb), "v", "g", nullptr, 0);
    // The character buffer compares with case, while the string property above treats the same two
    // texts as equal.
    EXPECT_FALSE(pca.IsEqual(&pcb));

    int calls = 0;
    // A lambda without captures converts to the plain function pointer an observer needs, so the
    // counter travels through the user pointer.
    auto count = [](const kxString*, const kxString*, const void*, void* user) {
        ++*static_cast<int*>(user);
        return true;
    };
    wbStringProperty pe(&empty, "v", "g", nullptr, 0);
    const kxString nothing("");
    EXPECT_TRUE(pe.FromString(&nothing));
    pe.AddObserver({count, &calls});
    EXPECT_TRUE(pe.FromString(&nothing)); // with an observer even empty over empty is proposed
    EXPECT_EQ(calls, 1);
}

// ---------------------------------------------------------------------------------------------------
// Blocks

struct SizeCase
{
    const char* name;
    // A factory instead of an object, so that each case builds its property when its turn comes
    // and deletes it before the next one.
    std::function<wpProperty*()> make;
    // Whole block length: 9 bytes of framing (4 BEGIN, 1 version, 4 END) plus the value. A U32
    // takes 9 + 4 = 13 and a point 9 + 12 = 21. A string adds a 4-byte length and its terminator,
    // so "abc" takes 9 + 4 + 4 = 17 and an empty one 14. A character buffer stores bare
    // characters, so "Manager" takes 9 + 7 = 16.
    uint32_t size;
    // The character buffer's block holds no length, so the read takes as many characters as the
    // buffer's text has at that moment. "Zanager" keeps the seven of "Manager".
    const char* change; // a text that changes the value (same length for the character buffer)
};

TEST_F(wbBasicPropertyTest, EveryBlockIsAsLongAsItsSerializedSizeAndReadsBack)
{
    uint32_t u32 = 7;
    int32_t s32 = -7;
    // Too large for 32 bits, so a block that stored just the low half would not read back.
    int64_t s64 = -70000000000;
    uint16_t u16 = 7;
    uint8_t u8 = 7;
    int8_t s8 = -7;
    float f = 1.5f;
    bool b = true;
    kxString abc("abc"), none;
    char buffer[16] = "Manager";
    mmPnt3<float> point(1, 2, 3);
    mgColor colour(1, 2, 3, 4);
    const SizeCase cases[] = {
        {"U32", [&] { return new wbU32Property(&u32, "v", "g", nullptr, 0); }, 13, "9"},
        {"S32", [&] { return new wbS32Property(&s32, "v", "g", nullptr, 0); }, 13, "9"},
        {"S64", [&] { return new wbS64Property(&s64, "v", "g", nullptr, 0); }, 17, "9"},
        {"U16", [&] { return new wbU16Property(&u16, "v", "g", nullptr, 0); }, 11, "9"},
        {"U8", [&] { return new wbU8Property(&u8, "v", "g", nullptr, 0); }, 10, "9"},
        {"S8", [&] { return new wbS8Property(&s8, "v", "g", nullptr, 0); }, 10, "9"},
        {"F32", [&] { return new wbF32Property(&f, "v", "g", nullptr, 0); }, 13, "9"},
        {"Bool", [&] { return new wbBoolProperty(&b, "v", "g", nullptr, 0); }, 10, "0"},
        {"String abc", [&] { return new wbStringProperty(&abc, "v", "g", nullptr, 0); }, 17, "9"},
        {"String empty", [&] { return new wbStringProperty(&none, "v", "g", nullptr, 0); }, 14, "9"},
        {"CString", [&] { return new wbCStringProperty(buffer, sizeof(buffer), "v", "g", nullptr, 0); }, 16,
         "Zanager"},
        {"SString", [&] { return new wbSStringProperty("abcd", "v", "g", nullptr, 0); }, 18, "9"},
        {"P3f", [&] { return new wbP3fProperty(&point, "v", "g", nullptr, 0); }, 21, "9,9,9"},
        {"RGBA", [&] { return new wbRGBAProperty(&colour, "v", "g", nullptr, 0); }, 13, "9,9,9"},
        {"Enum", [&] { return new wbEnumProperty(&u32, "v", "g", nullptr, 0); }, 13, "9"},
    };
    for (const SizeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<wpProperty> p(c.make());
        // Asked before writing, because the announced size has to match the bytes written
        // afterwards.
        EXPECT_EQ(p->GetSerializedSize(), c.size);
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(p->Serialize(&out, 0));
        const std::vector<uint8_t> bytes = Bytes(out);
        ASSERT_EQ(bytes.size(), c.size);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5),
                  (std::vector<uint8_t>{0xAA, 0xAA, 0xFF, 0xFF, 0x01}));
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()),
                  (std::vector<uint8_t>{0xCC, 0xCC, 0xBB, 0xBB}));

        const std::string before = Text(*p);
        const kxString change(c.change);
        // Changing the value first is what makes the read meaningful; otherwise a read that stored
        // nothing would pass. For the colour, "9,9,9" also moves alpha from 4 to 255, so all four
        // bytes must come back.
        p->FromString(&change);
        EXPECT_NE(Text(*p), before);
        kxStreamBin in;
        ForReading(in, bytes);
        EXPECT_TRUE(p->Serialize(&in, 0));
        EXPECT_EQ(Text(*p), before);
        // Nothing may be left over, since in a longer stream the next block would start at the
        // wrong byte.
        EXPECT_EQ(in.GetRemaining(), 0u);
    }
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
}

TEST_F(wbBasicPropertyTest, ValueBytesAreLittleEndianInTheirStoredOrder)
{
    mgColor colour(0x11, 0x22, 0x33, 0x44); // r, g, b, a
    wbRGBAProperty p(&colour, "v", "g", nullptr, 0);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(p.Serialize(&out, 0));
    const std::vector<uint8_t> bytes = Bytes(out);
    // The value follows the five header bytes. A colour is stored as blue, green, red, alpha,
    // which differs from the r, g, b, a order of its constructor and its text.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 5, bytes.begin() + 9),
              (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x44}));

    kxString text("abc");
    wbStringProperty s(&text, "v", "g", nullptr, 0);
    kxStreamBin out2;
    out2.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(s.Serialize(&out2, 0));
    const std::vector<uint8_t> b2 = Bytes(out2);
    // The length is a 4-byte little-endian number that counts the terminator, so "abc" announces
    // 4.
    EXPECT_EQ(std::vector<uint8_t>(b2.begin() + 5, b2.begin() + 13),
              (std::vector<uint8_t>{4, 0, 0, 0, 'a', 'b', 'c', 0}));
}

TEST_F(wbBasicPropertyTest, BadFramingIsReportedAndTheValueStillRead)
{
    uint32_t v = 0;
    wbU32Property p(&v, "v", "g", nullptr, 0);
    kxStreamBin in;
    // Four wrong BEGIN bytes, version 2 instead of 1, the value 0x2A = 42, and four wrong END
    // bytes. Each mismatch is reported in stream order, but reading goes on and still returns
    // true, so callers learn of bad framing from the reports alone.
    ForReading(in, {0, 0, 0, 0, 2, 0x2A, 0, 0, 0, 1, 2, 3, 4});
    EXPECT_TRUE(p.Serialize(&in, 0));
    EXPECT_EQ(v, 42u);
    EXPECT_EQ(Reports(kxERR_FAILED),
              (std::vector<std::string>{"File Error : Invalid BEGIN Tag",
                                        "Incompatible file version. Unable to load file",
                                        "File Error : Invalid END Tag"}));
}

TEST_F(wbBasicPropertyTest, AShortBlockFailsAndAStoredBoolByteBecomesZeroOrOne)
{
    uint32_t v = 5;
    wbU32Property p(&v, "v", "g", nullptr, 0);
    kxStreamBin in;
    // The header is complete, but two of the four value bytes are missing. Running out of data is
    // a failure, unlike a wrong tag.
    ForReading(in, {0xAA, 0xAA, 0xFF, 0xFF, 1, 0x2A, 0});
    EXPECT_FALSE(p.Serialize(&in, 0));

    bool b = false;
    wbBoolProperty pb(&b, "v", "g", nullptr, 0);
    kxStreamBin in2;
    ForReading(in2, {0xAA, 0xAA, 0xFF, 0xFF, 1, 0x02, 0xCC, 0xCC, 0xBB, 0xBB});
    EXPECT_TRUE(pb.Serialize(&in2, 0));
    uint8_t raw;
    // Copying the raw byte shows what is really in memory. Comparing the bool itself could hide a
    // stored 2, which is not a valid bool representation.
    std::memcpy(&raw, &b, 1);
    EXPECT_EQ(raw, 1);
}

TEST_F(wbBasicPropertyTest, ACharacterBufferBlockCarriesTheCurrentTextOnly)
{
    char name[16] = "Sound";
    wbCStringProperty p(name, sizeof(name), "Name", "BASE", nullptr, 0);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(p.Serialize(&out, 0));
    const std::vector<uint8_t> bytes = Bytes(out);
    // Stripping the 5 header and 4 END bytes leaves five characters: neither a terminator nor the
    // unused rest of the 16-byte buffer is written.
    EXPECT_EQ(std::string(bytes.begin() + 5, bytes.end() - 4), "Sound");

    // The read length comes from the text now in the buffer, so three characters are taken from a
    // block that holds five. Code that loads such a block must first have text of the stored
    // length in the buffer.
    std::strcpy(name, "abc");
    kxStreamBin in;
    ForReading(in, bytes);
    EXPECT_TRUE(p.Serialize(&in, 0)); // three bytes read, the rest of the block misread as END
    EXPECT_STREQ(name, "Sou");
}

// ---------------------------------------------------------------------------------------------------
// Character buffers are bounded

TEST_F(wbBasicPropertyTest, ACharacterBufferNeverTakesMoreThanItsCapacity)
{
    // Both members are character arrays and lie next to each other, so a write beyond the name
    // would change the guard text, which fills its nine bytes with eight characters and the
    // terminator.
    struct Guarded
    {
        char name[15];
        char guard[9];
    } g;
    std::memset(&g, 0, sizeof(g));
    std::strcpy(g.guard, "GUARDXXX");
    wbCStringProperty p(g.name, sizeof(g.name), "Name", "BASE", nullptr, 0);

    const kxString longText("ThisManagerNameIsFarTooLong");
    EXPECT_TRUE(p.FromString(&longText));
    EXPECT_STREQ(g.name, "ThisManagerNam"); // 14 characters and the terminator
    EXPECT_STREQ(g.guard, "GUARDXXX");

    // The INI path writes into the same buffer by another route and must cut at the same 14
    // characters.
    auto ini = Ini("[BASE]\nName = AnotherVeryLongManagerName\n");
    EXPECT_TRUE(p.ReadWriteINI(ini.get(), false));
    EXPECT_STREQ(g.name, "AnotherVeryLon");
    EXPECT_STREQ(g.guard, "GUARDXXX");

    p.SetRaw("Short");
    EXPECT_STREQ(g.name, "Short");
    // Framing plus the current text; the capacity of 15 plays no part in the size.
    EXPECT_EQ(p.GetSerializedSize(), 9u + 5u);
}

// ---------------------------------------------------------------------------------------------------
// INI forms

TEST_F(wbBasicPropertyTest, IniReadsUseTheTypedRulesAndNeverObserve)
{
    // Section and key names differ in case from the properties' own ("UNIT" and "Unit", "Big" and
    // "big"), so finding them shows that the lookup ignores case.
    auto ini = Ini("[UNIT]\nU32 = -1\nS64 = -1\nBig = 8589934597\nBoolTwo = 2\nBoolOne = 3\nSpeed = 0.126\n"
                   "Pos = 1, 2\nColour = 1,2,3\nColourA = 1,2,3,4\nName = Fireman\nS32 = 12\n");
    Proposal proposal;

    uint32_t u32 = 0;
    int64_t s64 = 0, big = 0;
    // Each start value is the opposite of what a read would have to prove: two must become false,
    // three must become true, and the absent one must stay untouched.
    bool two = true, three = false, missing = true;
    float speed = 0;
    int32_t s32 = 0;
    mmPnt3<float> pos(7, 8, 9);
    mgColor colour(9, 9, 9, 9), colourA;
    kxString name;

    wbU32Property pu32(&u32, "U32", "Unit", nullptr, 0);
    wbS64Property ps64(&s64, "S64", "Unit", nullptr, 0);
    wbS64Property pbig(&big, "big", "Unit", nullptr, 0);
    wbBoolProperty ptwo(&two, "BoolTwo", "Unit", nullptr, 0);
    wbBoolProperty pthree(&three, "BoolOne", "Unit", nullptr, 0);
    wbBoolProperty pmissing(&missing, "Absent", "Unit", nullptr, 0);
    wbF32Property pspeed(&speed, "Speed", "Unit", nullptr, 0);
    wbS32Property ps32(&s32, "S32", "Unit", nullptr, 0);
    wbP3fProperty ppos(&pos, "Pos", "Unit", nullptr, 0);
    wbRGBAProperty pcolour(&colour, "Colour", "Unit", nullptr, 0);
    wbRGBAProperty pcolourA(&colourA, "ColourA", "Unit", nullptr, 0);
    wbStringProperty pname(&name, "Name", "Unit", nullptr, 0);
    pspeed.AddObserver({&Observe, &proposal});

    EXPECT_TRUE(pu32.ReadWriteINI(ini.get(), false));
    EXPECT_EQ(u32, 0xFFFFFFFFu);
    EXPECT_TRUE(ps64.ReadWriteINI(ini.get(), false));
    EXPECT_EQ(s64, -1);
    EXPECT_TRUE(pbig.ReadWriteINI(ini.get(), false));
    EXPECT_EQ(big, (int64_t(1) << 33) + 5);
    EXPECT_TRUE(ptwo.ReadWriteINI(ini.get(), false));
    EXPECT_FALSE(two); // bit 0 of 2
    // 3 has bit 0 set and is true, while 2 is false. The text form would take both as true.
    EXPECT_TRUE(pthree.ReadWriteINI(ini.get(), false));
    EXPECT_TRUE(three);
    // A key that is not in the file gives false and leaves the variable alone, so defaults set
    // beforehand survive.
    EXPECT_FALSE(pmissing.ReadWriteINI(ini.get(), false));
    EXPECT_TRUE(missing);
    EXPECT_TRUE(pspeed.ReadWriteINI(ini.get(), false));
    EXPECT_FLOAT_EQ(speed, 0.126f);
    // The speed was stored although its observer is attached and stores nothing itself, so the INI
    // read does not go through the proposal.
    EXPECT_EQ(proposal.calls, 0);
    EXPECT_TRUE(ps32.ReadWriteINI(ini.get(), false));
    EXPECT_EQ(s32, 12);
    // Two numbers are enough here, whereas FromString refuses "1, 2" and changes nothing.
    EXPECT_TRUE(ppos.ReadWriteINI(ini.get(), false)); // z without number keeps its value
    EXPECT_EQ(pos.x, 1.0f);
    EXPECT_EQ(pos.y, 2.0f);
    EXPECT_EQ(pos.z, 9.0f);
    // Alpha becomes 255 when the entry leaves it out; it does not keep the old 9.
    EXPECT_TRUE(pcolour.ReadWriteINI(ini.get(), false));
    EXPECT_EQ(colour, mgColor(1, 2, 3, 255));
    EXPECT_TRUE(pcolourA.ReadWriteINI(ini.get(), false));
    EXPECT_EQ(colourA, mgColor(1, 2, 3, 4));
    EXPECT_TRUE(pname.ReadWriteINI(ini.get(), false));
    EXPECT_STREQ(name.GetText(), "Fireman");
}

TEST_F(wbBasicPropertyTest, IniWritesGiveFloatsFullPrecisionAndSkipEqualValues)
{
    // Both entries already equal the variables below, so writing them must succeed without
    // touching the file's contents.
    auto ini = Ini("[UNIT]\nCrew = 4\nActive = 1\n");
    float speed = 0.126f;
    int32_t crew = 4;
    bool active = true;
    int64_t wide = (int64_t(1) << 32) + 5;
    mgColor colour(255, 128, 0, 255);
    wbF32Property pspeed(&speed, "Speed", "Unit", nullptr, 0);
    wbS32Property pcrew(&crew, "Crew", "Unit", nullptr, 0);
    wbBoolProperty pactive(&active, "Active", "Unit", nullptr, 0);
    wbS64Property pwide(&wide, "Wide", "Unit", nullptr, 0);
    wbRGBAProperty pcolour(&colour, "Colour", "Unit", nullptr, 0);

    EXPECT_TRUE(pspeed.ReadWriteINI(ini.get(), true));
    // The display text of this value would be "0.13". The INI form keeps the digits, so saving and
    // loading does not round it.
    EXPECT_EQ(IniValue(*ini, "UNIT", "SPEED"), "0.126");
    EXPECT_TRUE(pcrew.ReadWriteINI(ini.get(), true));
    EXPECT_TRUE(pactive.ReadWriteINI(ini.get(), true));
    // SPEED was added just before and does not show in this list either, so the check speaks for
    // the two entries that the file already had.
    EXPECT_TRUE(ini->GetChangedValues().empty()); // equal values are not written
    EXPECT_TRUE(pwide.ReadWriteINI(ini.get(), true));
    EXPECT_EQ(IniValue(*ini, "UNIT", "WIDE"), "4294967301");
    EXPECT_TRUE(pcolour.ReadWriteINI(ini.get(), true));
    EXPECT_EQ(IniValue(*ini, "UNIT", "COLOUR"), "255,128,0,255");

    kxINI plain; // not editable: refused and reported
    EXPECT_FALSE(pspeed.ReadWriteINI(&plain, true));
    // A count of one also shows that none of the writes above raised a report.
    EXPECT_EQ(Reports(kxERR_FAILED).size(), 1u);
}

TEST_F(wbBasicPropertyTest, EnumerationsTakeTheirNamesFromTheFile)
{
    // The companion entry "Mode#TYPE" lists the names, and their position is the stored number:
    // Slow is 0 and Fast is 1.
    auto ini = Ini("[UNIT]\nMode = Fast\nMode#TYPE = ENUM Slow Fast\nOther = Fast\nBad = Quick\n"
                   "Bad#TYPE = ENUM Slow Fast\n");
    uint32_t mode = 0, other = 7, bad = 7;
    wbEnumProperty pmode(&mode, "Mode", "Unit", nullptr, 0);
    wbEnumProperty pother(&other, "Other", "Unit", nullptr, 0);
    wbEnumProperty pbad(&bad, "Bad", "Unit", nullptr, 0);

    EXPECT_TRUE(pmode.ReadWriteINI(ini.get(), false));
    EXPECT_EQ(mode, 1u);
    EXPECT_FALSE(pother.ReadWriteINI(ini.get(), false)); // no "#TYPE" companion
    EXPECT_EQ(other, 7u);
    // This read succeeds and replaces the 7, so a misspelt name cannot be told from the first one
    // by the result.
    EXPECT_TRUE(pbad.ReadWriteINI(ini.get(), false)); // an unlisted name is index 0
    EXPECT_EQ(bad, 0u);

    mode = 0;
    EXPECT_TRUE(pmode.ReadWriteINI(ini.get(), true));
    EXPECT_EQ(IniValue(*ini, "UNIT", "MODE"), "Slow");
    mode = 2;
    // Two names cover 0 and 1, so 2 has nothing to write. The call fails and the entry keeps its
    // earlier text.
    EXPECT_FALSE(pmode.ReadWriteINI(ini.get(), true)); // beyond the names
    EXPECT_EQ(IniValue(*ini, "UNIT", "MODE"), "Slow");
    // Writing needs the companion as much as reading does; without names the number is not written
    // in their place.
    EXPECT_FALSE(pother.ReadWriteINI(ini.get(), true));
    EXPECT_EQ(IniValue(*ini, "UNIT", "OTHER"), "Fast");
}

// ---------------------------------------------------------------------------------------------------
// Self-storing forms and clones

TEST_F(wbBasicPropertyTest, SelfStoringFormsOwnZeroedStorageThatClonesShare)
{
    // The count from before is the baseline: creating the property adds one block for its value,
    // and deleting it must give that block back.
    const int32_t tools = kxGetMem()->GetHeapBlocks(kxHEAP_TOOLS);
    std::unique_ptr<wbP3fProperty> p(wbP3fPropertyDyn::Create("Pos", "Unit", nullptr, 0x12));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_TOOLS), tools + 1);
    EXPECT_EQ(Text(*p), "0,0,0");
    EXPECT_EQ(p->GetFlags(), 0x12);

    std::unique_ptr<wpProperty> clone(p->Clone());
    ASSERT_NE(clone, nullptr);
    // The clone points at the same value instead of a copy, so a change through one is seen
    // through the other. The clone therefore has to go first, which is the order used below.
    EXPECT_EQ(static_cast<wbP3fProperty*>(clone.get())->GetValuePtr(), p->GetValuePtr());
    EXPECT_EQ(clone->GetTypeCode(), wpPROPERTY_P3F);
    EXPECT_EQ(clone->GetFlags(), 0x12);
    EXPECT_TRUE(p->HasBoundClones());
    clone.reset();
    EXPECT_FALSE(p->HasBoundClones());
    p.reset();
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_TOOLS), tools);
}

TEST_F(wbBasicPropertyTest, AStorageOwnerDeletedBeforeItsClonesIsReported)
{
    // Plain pointers, because the test deletes the owner before its clones, the reverse of the
    // order normally required.
    wbU32Property* owner = wbU32PropertyDyn::Create("Crew", "Unit", nullptr, 0x10);
    ASSERT_NE(owner, nullptr);
    wpProperty* clone = owner->Clone();
    wpProperty* cloneOfClone = clone->Clone(); // bound to the same storage, registered with its owner
    ASSERT_TRUE(clone && cloneOfClone);
    EXPECT_EQ(static_cast<wbU32Property*>(cloneOfClone)->GetValuePtr(), owner->GetValuePtr());
    delete owner;
    // The count includes the clone made from a clone. In the message the group appears in upper
    // case and the name as it was given.
    EXPECT_EQ(Reports(kxERR_ASSERT),
              (std::vector<std::string>{"Property UNIT.Crew deleted while 2 clone(s) still use its value"}));
    delete clone; // detached: nothing reaches the deleted owner
    delete cloneOfClone;
}

TEST_F(wbBasicPropertyTest, AnOwnedTextIsCopiedNeverObservedAndClonedApart)
{
    wbSStringProperty p("abc", "Name", "Unit", nullptr, 0x10);
    kxString other("xyz");
    wbStringProperty bound(&other, "Name", "Unit", nullptr, 0);
    EXPECT_FALSE(p.CopyFrom(&bound)); // type code 8 is not 10
    // Copying a property onto itself must keep the text, so the old text may not be released
    // before the new one has been taken.
    EXPECT_TRUE(p.CopyFrom(&p));
    EXPECT_STREQ(p.GetText(), "abc");

    // This clone has a text of its own, unlike the self-storing forms that share one value.
    // Emptying the original with a null pointer therefore leaves "abc" in the clone.
    std::unique_ptr<wpProperty> clone(p.Clone());
    p.SetString(nullptr);
    EXPECT_STREQ(p.GetText(), "");
    EXPECT_EQ(Text(*clone), "abc");
    // Text, name and group differ from the clone's in case alone, and the two still count as the
    // same property.
    wbSStringProperty upper("ABC", "name", "UNIT", nullptr, 0);
    EXPECT_TRUE(clone->IsSameProperty(&upper));
}
} // namespace
