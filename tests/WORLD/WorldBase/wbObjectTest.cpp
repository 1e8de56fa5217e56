/*
 * Covers the life of a world object: its identifiers, its serialized block, its entry in the UID
 * controller and the observers told of its death. Reading a block sets the UID and group, and it
 * enters the object with the controller if the object had no UID before. Destruction clears the
 * entry that points at the object and then leaves the key behind for reuse. The tests share one
 * 17-byte block and alter single bytes of it to reach the error cases.
 */
#include "WORLD/WorldBase/wbObject.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "wbTestSupport.h"

#include <memory>

namespace
{
// UID 5000001 in group 2, as written.
const std::vector<uint8_t> kBlock = {0xAA, 0xAA, 0xFF, 0xFF, 0x01, 0x41, 0x4B, 0x4C, 0x00,
                                     0x02, 0x00, 0x00, 0x00, 0xCC, 0xCC, 0xBB, 0xBB};

// Takes the bytes by value, so the shared block stays intact for the other tests.
std::vector<uint8_t> WithByte(std::vector<uint8_t> bytes, size_t at, uint8_t value)
{
    bytes[at] = value;
    return bytes;
}

// Records the objects it was told about and may act on the list of the dying object.
struct Watcher : wbObjectObserver
{
    explicit Watcher(std::vector<const Watcher*>* calls) : calls(calls) {}
    void OnObjectDestroyed(wbObject* object) override
    {
        calls->push_back(this);
        seen = object;
        // Changes the observer list from inside the notification, which the destructor's walk over
        // the observers has to withstand.
        if (removeFromList)
            object->RemoveObserver(removeFromList);
    }
    std::vector<const Watcher*>* calls;
    wbObject* seen = nullptr;
    wbObjectObserver* removeFromList = nullptr;
};
} // namespace

using wbObjectTest = wbUIDFixture;

TEST_F(wbObjectTest, StartsWithoutGroupUIDListsOrObservers)
{
    wbObject object;
    EXPECT_EQ(object.GetGroup(), -1);
    EXPECT_EQ(object.GetUID(), 0u);
    EXPECT_EQ(object.GetListCount(), 0u);
    EXPECT_TRUE(object.GetObservers().empty());
    // The count is already 0 here, and an unsigned count that went one lower would wrap to a huge
    // value.
    object.DecListCount();
    EXPECT_EQ(object.GetListCount(), 0u) << "never below 0";
}

TEST_F(wbObjectTest, WritesItsSeventeenByteBlock)
{
    wbObject object;
    object.SetUID(5000001);
    object.SetGroup(2);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    EXPECT_TRUE(object.Serialize(out, 18));
    // The UID is stored low byte first: 5000001 is 0x4C4B41, giving 41 4B 4C 00. Four tag bytes,
    // one version byte, two four-byte ids and four closing tag bytes make 17.
    EXPECT_EQ(Written(out), kBlock);
    EXPECT_EQ(controller->FindObject(2, 5000001), nullptr) << "writing enters nothing";
}

TEST_F(wbObjectTest, ReadingAUIDIntoAnObjectWithoutOneEntersItInItsGroup)
{
    wbObject object;
    kxStreamBin in;
    LoadForReading(in, kBlock);
    EXPECT_TRUE(object.Serialize(in, 1));
    EXPECT_EQ(object.GetUID(), 5000001u);
    EXPECT_EQ(object.GetGroup(), 2);
    EXPECT_EQ(controller->FindObject(2, 5000001), &object);
    EXPECT_EQ(controller->GetGroup(2)->enteredCount, 1u);
    EXPECT_EQ(controller->GetGroup(2)->currentUID, 5000000u) << "loading does not move the counter";
    EXPECT_TRUE(capture.Reports().empty());
}

TEST_F(wbObjectTest, ReadingIntoAnObjectThatHadAUIDChangesItButEntersNothing)
{
    wbObject object;
    // NewUID enters the object under the id it returns but the test sets the id and group on the
    // object itself, so that it counts as having a UID before the read.
    ASSERT_EQ(controller->NewUID(3, &object), 10001u);
    object.SetUID(10001);
    object.SetGroup(3);
    kxStreamBin in;
    LoadForReading(in, kBlock);
    EXPECT_TRUE(object.Serialize(in, 1));
    EXPECT_EQ(object.GetUID(), 5000001u);
    EXPECT_EQ(object.GetGroup(), 2);
    // The object now carries this id, yet a lookup misses it: entering happens when the object had
    // UID 0 before the read.
    EXPECT_EQ(controller->FindObject(2, 5000001), nullptr);
    EXPECT_EQ(controller->GetGroup(2)->enteredCount, 0u);
    // Its former entry no longer finds it: it would outlive the object, which now forgets only
    // the entry of its new id.
    EXPECT_EQ(controller->FindObject(3, 10001), nullptr);
}

TEST_F(wbObjectTest, ANewerVersionIsReportedOnceAndTheBlockStillReadWhole)
{
    wbObject object;
    kxStreamBin in;
    // Byte 4 is the version, right after the four-byte opening tag.
    LoadForReading(in, WithByte(kBlock, 4, 2));
    EXPECT_TRUE(object.Serialize(in, 1));
    EXPECT_EQ(ReportTexts(), (std::vector<std::string>{"Incompatible file version. Unable to load file"}));
    EXPECT_EQ(in.GetPosition(), 17u);
    EXPECT_EQ(object.GetUID(), 5000001u);
    EXPECT_EQ(object.GetGroup(), 2);
}

TEST_F(wbObjectTest, WrongTagsAreReportedAndTheFieldsReadOn)
{
    struct Case
    {
        size_t at;
        const char* report;
    };
    // The opening tag starts at byte 0 and the closing one at 13, after the version and both ids.
    // The loop below blanks all four bytes of the chosen tag.
    const Case cases[] = {{0, "File Error : Invalid BEGIN Tag"}, {13, "File Error : Invalid END Tag"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.report);
        capture.Clear();
        std::vector<uint8_t> bytes = kBlock;
        for (size_t i = c.at; i < c.at + 4; ++i)
            bytes[i] = 0;
        wbObject object;
        kxStreamBin in;
        LoadForReading(in, bytes);
        EXPECT_TRUE(object.Serialize(in, 1));
        EXPECT_EQ(ReportTexts(), (std::vector<std::string>{c.report}));
        EXPECT_EQ(object.GetUID(), 5000001u);
        EXPECT_EQ(object.GetGroup(), 2);
        // All 17 bytes are consumed despite the bad tag, so whatever follows in a stream would
        // still be read from the right place.
        EXPECT_EQ(in.GetPosition(), 17u);
    }
}

TEST_F(wbObjectTest, AStreamThatEndsInsideTheIdsLeavesTheObjectAlone)
{
    // The cuts fall inside the opening tag, just before the version, inside the UID (bytes 5 to 8)
    // and inside the group (bytes 9 to 12). In the last case the UID was complete, yet it must not
    // be kept either.
    for (size_t length : {size_t(3), size_t(4), size_t(7), size_t(11)})
    {
        SCOPED_TRACE(length);
        wbObject object;
        kxStreamBin in;
        LoadForReading(in, std::vector<uint8_t>(kBlock.begin(), kBlock.begin() + length));
        EXPECT_FALSE(object.Serialize(in, 1));
        EXPECT_EQ(object.GetUID(), 0u);
        EXPECT_EQ(object.GetGroup(), -1);
        EXPECT_EQ(controller->FindObject(2, 5000001), nullptr);
    }
}

TEST_F(wbObjectTest, AStoredGroupTheControllerLacksIsReportedAndReadAsNone)
{
    wbObject object;
    kxStreamBin in;
    // Byte 9 is the low byte of the group, so the stored group becomes 7. The group falls back to
    // -1, while the UID is still taken over.
    LoadForReading(in, WithByte(kBlock, 9, 7));
    EXPECT_TRUE(object.Serialize(in, 1));
    EXPECT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(object.GetGroup(), -1);
    EXPECT_EQ(object.GetUID(), 5000001u);
}

TEST_F(wbObjectTest, ADestroyedObjectIsNoLongerFoundAndItsEntryCanBeTakenAgain)
{
    {
        wbObject object;
        kxStreamBin in;
        LoadForReading(in, kBlock);
        ASSERT_TRUE(object.Serialize(in, 1));
        ASSERT_EQ(controller->FindObject(2, 5000001), &object);
    }
    EXPECT_EQ(controller->FindObject(2, 5000001), nullptr);
    // The key remains without an object behind it, so a lookup gives null and a later object with
    // the same UID can take the entry over.
    EXPECT_EQ(controller->GetGroup(2)->map.count(5000001), 1u) << "the key stays";

    wbObject reloaded; // the same UID read again without a reset
    kxStreamBin in;
    LoadForReading(in, kBlock);
    ASSERT_TRUE(reloaded.Serialize(in, 1));
    EXPECT_EQ(controller->FindObject(2, 5000001), &reloaded);
}

TEST_F(wbObjectTest, ASecondObjectWithTheSameUIDDoesNotUnlistTheFirstWhenItDies)
{
    wbObject first;
    kxStreamBin in;
    LoadForReading(in, kBlock);
    ASSERT_TRUE(first.Serialize(in, 1));
    {
        wbObject twin;
        kxStreamBin again;
        LoadForReading(again, kBlock);
        ASSERT_TRUE(twin.Serialize(again, 1));
        // While the first object lives, its entry is not handed to the twin, though the twin reads
        // the same UID and group.
        EXPECT_EQ(controller->FindObject(2, 5000001), &first);
    }
    // The dying twin has to compare the entry with its own address before clearing it, or the
    // first object would be lost here.
    EXPECT_EQ(controller->FindObject(2, 5000001), &first);
}

TEST_F(wbObjectTest, ObserversAreToldInOrderWhenTheObjectDies)
{
    std::vector<const Watcher*> calls;
    Watcher a(&calls), b(&calls), c(&calls);
    a.removeFromList = &a; // removing observers while being told is allowed
    b.removeFromList = &c;
    auto object = std::make_unique<wbObject>();
    object->AddObserver(&a);
    object->AddObserver(&b);
    object->AddObserver(&c);
    object->AddObserver(nullptr);
    // Kept for comparing addresses after the object is gone; it must not be dereferenced.
    wbObject* address = object.get();
    object.reset();
    // c is still told although b removed it earlier in the same round, so removals do not affect a
    // round already under way. The null observer added above is skipped.
    EXPECT_EQ(calls, (std::vector<const Watcher*>{&a, &b, &c}));
    EXPECT_EQ(c.seen, address);
}

TEST_F(wbObjectTest, RemovedObserversAreNotTold)
{
    std::vector<const Watcher*> calls;
    Watcher a(&calls), b(&calls);
    {
        wbObject object;
        object.AddObserver(&a);
        object.AddObserver(&b);
        object.AddObserver(&a);
        object.RemoveObserver(&a);
        // a was added twice and removed once, and no trace of it may remain, or a dead observer
        // could be called later.
        EXPECT_EQ(object.GetObservers().size(), 1u);
    }
    EXPECT_EQ(calls, (std::vector<const Watcher*>{&b}));
}

TEST(wbObjectAlone, DyingWithAGroupButNoControllerTouchesNothing)
{
    // There is no fixture here, so a controller left from elsewhere is removed first. The test has
    // no assertion: it passes if the object's destructor, at the closing brace, gets by without a
    // controller.
    wbUIDController::s_Destroy();
    wbObject object;
    object.SetGroup(2);
    object.SetUID(5000001);
}
