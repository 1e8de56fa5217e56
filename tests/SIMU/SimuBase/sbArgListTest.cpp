/*
 * Checks a list of typed arguments that is filled by Make and read back in order by a Reader. Each
 * slot carries a kind, and a read succeeds when the asked type fits that kind. A failed read
 * clears its output and still moves on by one slot, so later arguments stay in step. A list can
 * also be saved to a stream and loaded again, with the loaded texts held by a container the caller
 * supplies.
 */
#include "SIMU/SimuBase/sbArgList.h"

#include "KXLIB/Core/kxStreamBin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

TEST(sbArgListTest, KeepsTheOrderAndKindOfEachArgument)
{
    mmPnt3<float> target(100.0f, 200.0f, 5.0f);
    sbSPosition pose;
    pose.position = mmPnt3<float>(1.0f, 2.0f, 3.0f);
    mmMatrix44 transform;
    transform.SetIdentity();
    int data = 0;
    // The C++ type picks the kind: unsigned gives UID, int and bool give INT, double gives REAL,
    // float gives FLOAT4, and a bare nullptr gives POINTER.
    const sbArgList args =
        sbArgList::Make(5000001u, 2, true, 0.5, 1.25f, "anim", &data, nullptr, target, transform, pose, -1);
    ASSERT_EQ(args.GetCount(), 12u);
    const sbArgList::EKind kinds[] = {sbArgList::UID,    sbArgList::INT,     sbArgList::INT,   sbArgList::REAL,
                                      sbArgList::FLOAT4, sbArgList::STRING,  sbArgList::POINTER,
                                      sbArgList::POINTER, sbArgList::POINT,  sbArgList::MATRIX, sbArgList::POSE,
                                      sbArgList::INT};
    for (uint32_t i = 0; i < args.GetCount(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(args.GetKind(i), kinds[i]);
    }

    sbArgList::Reader r(args);
    uint32_t uid = 0;
    int32_t i = 0, b = 0, end = 0;
    float real = 0, f4 = 0;
    const char* text = nullptr;
    const void* p = nullptr;
    // Starts non-null, so the null read from the list is a visible change.
    const void* none = &data;
    mmPnt3<float> point;
    mmMatrix44 m;
    sbSPosition readPose;
    EXPECT_TRUE(r.ReadUID(uid));
    EXPECT_TRUE(r.ReadInt(i));
    EXPECT_TRUE(r.ReadInt(b));
    EXPECT_TRUE(r.ReadReal(real));
    EXPECT_TRUE(r.ReadFloat4(f4));
    EXPECT_TRUE(r.ReadString(text));
    EXPECT_TRUE(r.ReadPointer(p));
    EXPECT_TRUE(r.ReadPointer(none));
    EXPECT_TRUE(r.ReadPoint(point));
    EXPECT_TRUE(r.ReadMatrix(m));
    EXPECT_TRUE(r.ReadPose(readPose));
    EXPECT_TRUE(r.ReadInt(end));
    EXPECT_FALSE(r.HasFailed());
    EXPECT_EQ(r.GetRemaining(), 0u);
    EXPECT_EQ(uid, 5000001u);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(b, 1);
    // REAL was made from a double and is read into a float. 0.5 is exact in both, so a plain
    // equality holds.
    EXPECT_EQ(real, 0.5f);
    EXPECT_EQ(f4, 1.25f);
    EXPECT_STREQ(text, "anim");
    EXPECT_EQ(p, &data);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(point.y, 200.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
    EXPECT_EQ(readPose.position.z, 3.0f);
    EXPECT_EQ(end, -1);
}

// Signed and unsigned integers share their bits: -1 read as a UID is 0xFFFFFFFF, and 0xFFFFFFFF
// read as an int is -1. A FLOAT4 slot also serves ReadReal.
TEST(sbArgListTest, SlotsSharingAWidthReadAsEachOther)
{
    const sbArgList args = sbArgList::Make(-1, 0xFFFFFFFFu, 2.5f, nullptr);
    sbArgList::Reader r(args);
    uint32_t uid = 0;
    int32_t i = 0;
    float real = 0;
    const char* text = "x";
    EXPECT_TRUE(r.ReadUID(uid));
    EXPECT_TRUE(r.ReadInt(i));
    EXPECT_TRUE(r.ReadReal(real));
    EXPECT_TRUE(r.ReadString(text)); // a null pointer is "no text"
    EXPECT_EQ(uid, 0xFFFFFFFFu);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(real, 2.5f);
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(r.HasFailed());
}

// The slots are a real, a pointer and an int. Two reads of the wrong type use up the first two,
// and the third read still finds 7.
TEST(sbArgListTest, WrongKindOrMissingSlotFailsWithoutShiftingTheRest)
{
    int data = 0;
    const sbArgList args = sbArgList::Make(1.5, &data, 7);
    sbArgList::Reader r(args);
    // The outputs start with values other than zero or null, so the checks show that a failed read
    // clears them.
    int32_t i = 99;
    const char* text = "x";
    int32_t after = 0;
    EXPECT_FALSE(r.ReadInt(i));       // a real is no int
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(r.ReadString(text)); // a non-null pointer is no text
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(r.ReadInt(after));    // the third slot is still the third
    EXPECT_EQ(after, 7);
    // The failure sticks: the read just before succeeded and the reader still reports it.
    EXPECT_TRUE(r.HasFailed());
    float f = 3.0f;
    EXPECT_FALSE(r.ReadReal(f)); // past the end
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(r.GetRemaining(), 0u);
}

// A save game keeps the arguments orders were made from: every kind but a pointer comes back with its
// kind and value (a text as a copy, a null text as null); a pointer refuses the save, and a stream cut
// short or holding an unknown kind refuses the load.
TEST(sbArgListTest, SavedArgumentsLoadWithTheirKindsAndValues)
{
    mmPnt3<float> point(100.0f, 200.0f, 5.0f);
    sbSPosition pose;
    pose.heading = 1.5f;
    pose.position = mmPnt3<float>(1.0f, 2.0f, 3.0f);
    mmMatrix44 transform;
    transform.SetIdentity();
    std::string text = "ATTACKFIRE";
    const sbArgList args = sbArgList::Make(5000001u, -7, 0.25, 1.25f, text.c_str(), static_cast<const char*>(nullptr),
                                           point, transform, pose);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(args.Save(out));
    // The slot of args held a pointer into this string, so after this line the test uses nothing
    // of args but its count and kinds.
    text = "overwritten"; // the saved text is a copy

    sbArgList loaded;
    // Owns the loaded texts, so it has to outlive the reads from the list. A deque does not move
    // its elements when it grows at the end, which keeps pointers to earlier texts good.
    std::deque<kxString> texts;
    kxStreamBin in;
    ASSERT_TRUE(in.CopyFrom(out.GetBuffer(), out.GetSize(), 0));
    ASSERT_TRUE(loaded.Load(in, texts));
    // Load takes exactly what Save wrote, so other data may follow the list in the same stream.
    EXPECT_EQ(in.GetRemaining(), 0u);
    ASSERT_EQ(loaded.GetCount(), args.GetCount());
    for (uint32_t i = 0; i < args.GetCount(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded.GetKind(i), args.GetKind(i));
    }
    sbArgList::Reader r(loaded);
    uint32_t uid = 0;
    int32_t number = 0;
    float real = 0.0f, raw = 0.0f;
    const char* label = nullptr;
    // Starts with a text so that the saved null text is seen to come back as null.
    const char* none = "not read";
    mmPnt3<float> p;
    mmMatrix44 m;
    sbSPosition q;
    // The reads must follow the order of Make. The chain stops at the first failure, which keeps
    // the values below from being checked half read.
    ASSERT_TRUE(r.ReadUID(uid) && r.ReadInt(number) && r.ReadReal(real) && r.ReadFloat4(raw) && r.ReadString(label) &&
                r.ReadString(none) && r.ReadPoint(p) && r.ReadMatrix(m) && r.ReadPose(q));
    EXPECT_EQ(uid, 5000001u);
    EXPECT_EQ(number, -7);
    EXPECT_EQ(real, 0.25f);
    EXPECT_EQ(raw, 1.25f);
    EXPECT_STREQ(label, "ATTACKFIRE");
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(p.y, 200.0f);
    EXPECT_FALSE(m != transform);
    EXPECT_EQ(q.heading, 1.5f);
    EXPECT_EQ(q.position.z, 3.0f);

    // Refusals.
    int data = 0;
    kxStreamBin refused;
    refused.SetDirection(kxSTREAM_WRITE);
    // The pointer is the second slot, yet the stream stays empty, so the refusal has to come
    // before the first slot is written.
    EXPECT_FALSE(sbArgList::Make(1u, &data).Save(refused));
    EXPECT_EQ(refused.GetSize(), 0u) << "nothing written";
    struct Case
    {
        const char* what;
        // A stream opens with the slot count in four bytes, low byte first. The last case promises
        // 65535 slots with no data behind them, and the first keeps the real count of nine but
        // loses most of the slots.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut in the middle of a slot", std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + 9)},
        {"an unknown kind", {1, 0, 0, 0, 42, 1, 0, 0, 0}},
        {"more slots than bytes", {0xFF, 0xFF, 0, 0}},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxStreamBin bad;
        ASSERT_TRUE(bad.CopyFrom(c.bytes.data(), uint32_t(c.bytes.size()), 0));
        // A fresh list for each case keeps one failed load from touching the next.
        sbArgList list;
        EXPECT_FALSE(list.Load(bad, texts));
    }
}
