/*
 * Checks a set of hidden entity UIDs and the notices it sends to its observers. Observers are
 * pairs of a function and a user pointer; here the pointer leads to a Recorder that appends to one
 * shared log, so both the content and the calling order can be compared. Tests clear the log after
 * their preparation so that it holds just the notices of the step under test.
 */
#include "SIMU/SimuBase/sbHiddenEntities.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
struct Notice
{
    uint32_t uid;
    bool hidden;
    int observer;
    // The defaulted comparison lets whole logs be compared with a literal vector.
    bool operator==(const Notice&) const = default;
};

struct Recorder
{
    std::vector<Notice>* log;
    int id;
};

void Record(uint32_t uid, bool hidden, void* user)
{
    auto* r = static_cast<Recorder*>(user);
    r->log->push_back({uid, hidden, r->id});
}
} // namespace

class sbHiddenEntitiesTest : public ::testing::Test
{
protected:
    // Two observers share one function and differ in the user pointer alone. The entry between
    // them has a null function and must not be called or disturb the order.
    void SetUp() override
    {
        hidden.AddObserver({&Record, &first});
        hidden.AddObserver({nullptr, nullptr}); // skipped
        hidden.AddObserver({&Record, &second});
    }

    std::vector<Notice> log;
    Recorder first{&log, 1};
    Recorder second{&log, 2};
    // Declared last and so destroyed first, before the recorders and the log its observers point
    // to.
    sbHiddenEntities hidden;
};

TEST_F(sbHiddenEntitiesTest, HidingTwiceNotifiesTwiceAndKeepsOneEntry)
{
    // The second call changes nothing in the set but still runs a full round of notices, which
    // gives four entries in all.
    hidden.Hide(5000010);
    hidden.Hide(5000010);
    EXPECT_TRUE(hidden.IsHidden(5000010));
    EXPECT_EQ(hidden.GetCount(), 1u);
    const std::vector<Notice> expected = {
        {5000010, true, 1}, {5000010, true, 2}, {5000010, true, 1}, {5000010, true, 2}};
    EXPECT_EQ(log, expected);
}

TEST_F(sbHiddenEntitiesTest, ShowingNotifiesOnlyAHiddenUID)
{
    hidden.Show(5000001);
    EXPECT_TRUE(log.empty());
    hidden.Hide(5000001);
    log.clear();
    hidden.Show(5000001);
    EXPECT_FALSE(hidden.IsHidden(5000001));
    const std::vector<Notice> expected = {{5000001, false, 1}, {5000001, false, 2}};
    EXPECT_EQ(log, expected);
    log.clear();
    hidden.Show(5000001);
    EXPECT_TRUE(log.empty());
}

TEST_F(sbHiddenEntitiesTest, ClearEmptiesTheSetWithoutNotifying)
{
    hidden.Hide(3);
    hidden.Hide(1);
    hidden.Hide(2);
    log.clear();
    hidden.Clear();
    EXPECT_EQ(hidden.GetCount(), 0u);
    EXPECT_FALSE(hidden.IsHidden(1));
    EXPECT_TRUE(log.empty());
}

TEST_F(sbHiddenEntitiesTest, IteratesTheUIDsInIncreasingOrder)
{
    // Inserted out of order and with 5000002 twice; the walk is sorted and shows it once.
    for (uint32_t uid : {5000900u, 5000002u, 5000450u, 5000002u})
        hidden.Hide(uid);
    std::vector<uint32_t> walked(hidden.begin(), hidden.end());
    EXPECT_EQ(walked, (std::vector<uint32_t>{5000002u, 5000450u, 5000900u}));
}

TEST_F(sbHiddenEntitiesTest, RemovedObserverIsNoLongerCalled)
{
    // Matching uses the user pointer as well as the function, since the second observer with the
    // same function stays. Removing the pair again finds nothing and answers false.
    EXPECT_TRUE(hidden.RemoveObserver({&Record, &first}));
    EXPECT_FALSE(hidden.RemoveObserver({&Record, &first}));
    hidden.Hide(7);
    EXPECT_EQ(log, (std::vector<Notice>{{7, true, 2}}));
}

TEST_F(sbHiddenEntitiesTest, ObserverRemovedDuringARoundIsCalledUntilTheRoundEnds)
{
    struct Remover
    {
        sbHiddenEntities* set;
        Recorder* victim;
    };
    sbHiddenEntities set;
    Remover remover{&set, &first};
    // A lambda without captures converts to the plain function pointer an observer needs, so its
    // state travels through the user pointer.
    set.AddObserver({[](uint32_t, bool, void* user) {
                         auto* r = static_cast<Remover*>(user);
                         r->set->RemoveObserver({&Record, r->victim});
                     },
                     &remover});
    set.AddObserver({&Record, &first});
    // The first observer removes the second in the middle of the round, and the second still gets
    // UID 9. The round for 10 no longer includes it.
    set.Hide(9); // the round walks the list as it was
    set.Hide(10);
    EXPECT_EQ(log, (std::vector<Notice>{{9, true, 1}}));
    EXPECT_EQ(set.GetObserverCount(), 1u);
}
