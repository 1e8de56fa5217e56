/*
 * Exercises the controller that hands out object ids by group and remembers which object holds
 * which id. The fixture sets up the program's four groups anew; a test then draws ids, enters or
 * forgets objects, or restores a counter from a stream, and checks the group's counter, entry
 * count and map together with the reports. A group's counter holds the last id given out, so the
 * next is one higher and has to stay below the group's max UID. Refused calls leave the counter as
 * it was.
 */
#include "WORLD/WorldBase/wbObject.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "wbTestSupport.h"

using wbUIDControllerTest = wbUIDFixture;

// Group 0 covers 1000 to 2000, of which 1001 to 1999 can be given out, 999 ids in total. Passing
// no object still counts as an entry, which is why enteredCount ends at 999.
TEST_F(wbUIDControllerTest, IdsBelowMaxComeSilentlyThenTheRangeIsReportedAndRefused)
{
    for (uint32_t expected = 1001; expected <= 1999; ++expected)
        ASSERT_EQ(controller->NewUID(0, nullptr), expected);
    EXPECT_TRUE(capture.Reports().empty());

    // 2000 would reach max UID; beyond it lie other groups' ids. Refused with 0, counter kept.
    EXPECT_EQ(controller->NewUID(0, nullptr), 0u);
    const std::vector<std::string> reports = {"wbUIDController Error : Max UID reached (2000) for group 0"};
    EXPECT_EQ(ReportTexts(), reports);
    EXPECT_EQ(controller->GetGroup(0)->currentUID, 1999u);
    EXPECT_EQ(controller->NewUID(0, nullptr), 0u) << "stays refused";
    EXPECT_EQ(capture.Reports().size(), 2u);
    EXPECT_EQ(controller->GetGroup(0)->enteredCount, 999u) << "refused ids enter nothing";
}

TEST_F(wbUIDControllerTest, TheTopOfTheLevelGroupNeverWrapsToNoId)
{
    // Group 2 ends at 0xFFFFFFF0; a counter restored just below it.
    kxStreamBin in;
    LoadForReading(in, {0xEE, 0xFF, 0xFF, 0xFF}); // 0xFFFFFFEE
    // The restored value counts as already given out: 0xFFFFFFEE leads to 0xFFFFFFEF, and the next
    // step would reach the max 0xFFFFFFF0.
    ASSERT_TRUE(controller->SerializeCounter(2, in));
    EXPECT_EQ(controller->NewUID(2, nullptr), 0xFFFFFFEFu);
    EXPECT_EQ(controller->NewUID(2, nullptr), 0u);
    EXPECT_EQ(controller->NewUID(2, nullptr), 0u);
    EXPECT_EQ(controller->GetGroup(2)->currentUID, 0xFFFFFFEFu);

    // A range up to the last 32-bit value: the counter does not overflow to 0.
    controller->SetRange(1, 0xFFFFFFFDu, 0xFFFFFFFFu);
    // SetRange also moves the counter to the new first UID, so the first id is 0xFFFFFFFE and the
    // next would be the max 0xFFFFFFFF.
    EXPECT_EQ(controller->NewUID(1, nullptr), 0xFFFFFFFEu);
    EXPECT_EQ(controller->NewUID(1, nullptr), 0u);
    EXPECT_EQ(capture.Reports().size(), 3u);
}

TEST_F(wbUIDControllerTest, AFreshGroupHandsOutItsFirstUIDPlusOne)
{
    // The first UID itself is not handed out, because the counter starts on it and the answer is
    // the value after: group 0 starts at 1000 and gives 1001.
    const uint32_t expected[] = {1001, 1000001, 5000001, 10001};
    for (int32_t group = 0; group < 4; ++group)
    {
        SCOPED_TRACE(group);
        EXPECT_EQ(controller->NewUID(group, nullptr), expected[group]);
    }
}

TEST_F(wbUIDControllerTest, TheGroupOfAUIDIsTheFirstWhoseRangeHoldsIt)
{
    struct Case
    {
        uint32_t uid;
        int32_t group;
    };
    // Both ends of a range belong to it, although a fresh group hands out neither: 1000 and 2000
    // map to group 0, 2001 to none. The answer -1 stands for an id in no range.
    const Case cases[] = {{5000000, 2}, {1000000, 1}, {10000, 3}, {999999, -1}, {1000, 0},
                          {2000, 0},    {2001, -1},   {0xF0000, 3}, {0xFFFFFFF0u, 2}, {0xFFFFFFF1u, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.uid);
        EXPECT_EQ(controller->GetGroupOfUID(c.uid), c.group);
    }
}

TEST_F(wbUIDControllerTest, NewUIDEntersTheObjectAndResetForgetsEveryEntry)
{
    wbObject a, b, c;
    EXPECT_EQ(controller->NewUID(2, &a), 5000001u);
    EXPECT_EQ(controller->NewUID(2, &b), 5000002u);
    EXPECT_EQ(controller->NewUID(2, &c), 5000003u);
    EXPECT_EQ(controller->FindObject(2, 5000002), &b);
    EXPECT_EQ(controller->FindObject(1, 5000002), nullptr) << "each group has its own map";
    EXPECT_EQ(controller->GetGroup(2)->enteredCount, 3u);
    const size_t buckets = controller->GetGroup(2)->map.bucket_count();

    controller->ResetGroup(2);
    EXPECT_EQ(controller->FindObject(2, 5000002), nullptr);
    EXPECT_EQ(controller->GetGroup(2)->enteredCount, 0u);
    EXPECT_EQ(controller->GetGroup(2)->map.bucket_count(), buckets);
    // The reset moves the counter back as well, so 5000001 is given out a second time.
    EXPECT_EQ(controller->NewUID(2, nullptr), 5000001u);
}

// An entry is live while its object pointer is set. Entering an id twice keeps the first object;
// forgetting clears the entry if it belongs to the given object but leaves the key, and such a
// dead entry can be taken by the next object.
TEST_F(wbUIDControllerTest, EnteringKeepsALiveEntryButTakesOverADeadOne)
{
    wbObject first, second;
    controller->EnterObject(3, 10005, &first);
    controller->EnterObject(3, 10005, &second);
    EXPECT_EQ(controller->FindObject(3, 10005), &first);
    EXPECT_EQ(controller->GetGroup(3)->enteredCount, 2u) << "counted even when the entry was kept";

    controller->ForgetObject(3, 10005, &second); // not the entered one: nothing changes
    EXPECT_EQ(controller->FindObject(3, 10005), &first);
    controller->ForgetObject(3, 10005, &first);
    EXPECT_EQ(controller->FindObject(3, 10005), nullptr);
    EXPECT_EQ(controller->GetGroup(3)->map.count(10005), 1u) << "the key stays";

    controller->EnterObject(3, 10005, &second);
    EXPECT_EQ(controller->FindObject(3, 10005), &second);

    controller->EnterObject(3, 0, &first);
    EXPECT_EQ(controller->FindObject(3, 0), nullptr) << "UID 0 means none";
    EXPECT_TRUE(capture.Reports().empty());
}

TEST_F(wbUIDControllerTest, TheCounterTravelsAsFourLittleEndianBytes)
{
    kxStreamBin in;
    LoadForReading(in, {0x47, 0x4B, 0x4C, 0x00});
    ASSERT_TRUE(controller->SerializeCounter(2, in));
    EXPECT_EQ(controller->GetGroup(2)->currentUID, 5000007u);

    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(controller->SerializeCounter(2, out));
    EXPECT_EQ(Written(out), (std::vector<uint8_t>{0x47, 0x4B, 0x4C, 0x00}));
    EXPECT_EQ(controller->NewUID(2, nullptr), 5000008u);
    EXPECT_TRUE(capture.Reports().empty());
}

TEST_F(wbUIDControllerTest, ARestoredCounterOutsideTheRangeOrCutShortIsNotTaken)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        size_t reports;
    };
    const Case cases[] = {
        {{0x10, 0x27, 0x00, 0x00}, 1}, // 10000: below group 2, ids of group 3 would follow
        {{0xF1, 0xFF, 0xFF, 0xFF}, 1}, // past max UID
        {{0x47, 0x4B}, 0},             // the stream ends
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes.size());
        capture.Clear();
        kxStreamBin in;
        LoadForReading(in, c.bytes);
        EXPECT_FALSE(controller->SerializeCounter(2, in));
        // The counter still has its fresh value 5000000, so a rejected stream has no partial
        // effect. The cut stream differs from the other two in being silent.
        EXPECT_EQ(controller->GetGroup(2)->currentUID, 5000000u);
        EXPECT_EQ(capture.Reports().size(), c.reports);
    }
}

TEST_F(wbUIDControllerTest, AGroupIndexOutsideTheControllerIsReportedOrAnsweredEmpty)
{
    EXPECT_FALSE(controller->SetRange(4, 1, 10));
    EXPECT_EQ(controller->NewUID(-1, nullptr), 0u);
    controller->ResetGroup(9);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    EXPECT_FALSE(controller->SerializeCounter(4, out));
    // One report from each of the four calls above; the index is checked at both ends, -1 as well
    // as 4 and 9.
    EXPECT_EQ(capture.Reports().size(), 4u);

    capture.Clear();
    EXPECT_EQ(controller->FindObject(4, 5000001), nullptr);
    controller->ForgetObject(-3, 5000001, nullptr);
    EXPECT_TRUE(capture.Reports().empty()) << "lookups answer silently";
}

// Stands outside the fixture because it creates controllers itself and replaces the global one
// along the way. After s_Create(0) the global pointer is null: a refused count removes the old
// controller too.
TEST(wbUIDControllerCreate, CreatingReplacesTheGlobalControllerAndAPositiveCountIsNeeded)
{
    kxErrorCapture capture{kxERR_FAILED};
    wbUIDController* first = wbUIDController::s_Create(2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(wbUIDController::s_Get(), first);
    EXPECT_EQ(first->GetGroupCount(), 2);
    const wbUIDGroup* group = first->GetGroup(1);
    EXPECT_EQ(group->firstUID, 0u);
    EXPECT_EQ(group->maxUID, 0u);
    EXPECT_EQ(group->currentUID, 0u);
    EXPECT_GE(group->map.bucket_count(), wbUIDController::MAP_ROOM);

    wbUIDController* second = wbUIDController::s_Create(5);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(wbUIDController::s_Get(), second);
    EXPECT_EQ(second->GetGroupCount(), 5);

    EXPECT_EQ(wbUIDController::s_Create(0), nullptr);
    EXPECT_EQ(wbUIDController::s_Get(), nullptr);
    EXPECT_EQ(capture.Reports().size(), 1u);
    wbUIDController::s_Destroy();
}
