#include "SIMU/SimuBase/sbArgList.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(sbArgListTest, KeepsTheOrderAndKindOfEachArgument)
{
    mmPnt3<float> target(100.0f, 200.0f, 5.0f);
    sbSPosition pose;
    pose.position = mmPnt3<float>(1.0f, 2.0f, 3.0f);
    mmMatrix44 transform;
    transform.SetIdentity();
    int data = 0;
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

TEST(sbArgListTest, WrongKindOrMissingSlotFailsWithoutShiftingTheRest)
{
    int data = 0;
    const sbArgList args = sbArgList::Make(1.5, &data, 7);
    sbArgList::Reader r(args);
    int32_t i = 99;
    const char* text = "x";
    int32_t after = 0;
    EXPECT_FALSE(r.ReadInt(i));       // a real is no int
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(r.ReadString(text)); // a non-null pointer is no text
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(r.ReadInt(after));    // the third slot is still the third
    EXPECT_EQ(after, 7);
    EXPECT_TRUE(r.HasFailed());
    float f = 3.0f;
    EXPECT_FALSE(r.ReadReal(f)); // past the end
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(r.GetRemaining(), 0u);
}
