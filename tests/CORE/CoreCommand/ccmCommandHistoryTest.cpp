/*
 * Checks that a command history owns the commands recorded in it and deletes them at the right
 * moments. The test command appends its id to a vector when it is destroyed, which makes each
 * deletion and its order visible. One test fills the undone list of a local history by hand, the
 * other works on the shared instance from s_Create.
 */
#include "CORE/CoreCommand/ccmCommandHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A command that notes its deletion.
class NotingCommand : public ccmCommand
{
public:
    NotingCommand(std::vector<int>& deleted, int id) : m_deleted(deleted), m_id(id) {}
    ~NotingCommand() override { m_deleted.push_back(m_id); }
    void Do() override {}
    bool Describe(kxString& out) override
    {
        out.Format("command %d", m_id);
        return true;
    }
    int Id() const { return m_id; }

private:
    std::vector<int>& m_deleted;
    int m_id;
};

// The undone list is filled by an undo front end; the test reaches it as one would.
class TestHistory : public ccmCommandHistory
{
public:
    using ccmCommandHistory::ccmCommandHistory;
    using ccmCommandHistory::UndoneList;
};
} // namespace

TEST(ccmCommandHistoryTest, RecordingPutsTheCommandFirstAndDeletesEveryUndoneCommand)
{
    // Lives outside the inner block because the history's destructor still makes the commands
    // write to it.
    std::vector<int> deleted;
    {
        TestHistory history(20);
        EXPECT_TRUE(history.AddCommand(new NotingCommand(deleted, 1)));
        history.UndoneList().push_front(new NotingCommand(deleted, 90));
        history.UndoneList().push_front(new NotingCommand(deleted, 91));
        EXPECT_TRUE(history.AddCommand(new NotingCommand(deleted, 2)));
        EXPECT_EQ(history.GetUndoneCount(), 0u);
        // 91 was pushed to the front last, so this order means deletion from front to back.
        EXPECT_EQ(deleted, (std::vector<int>{91, 90}));
        ASSERT_EQ(history.GetDoneCount(), 2u);
        EXPECT_EQ(static_cast<NotingCommand*>(history.GetDone(0))->Id(), 2) << "newest first";
        EXPECT_FALSE(history.AddCommand(nullptr));
        deleted.clear();
    }
    EXPECT_EQ(deleted.size(), 2u) << "the history owns its commands";
}

TEST(ccmCommandHistoryTest, TheDoneListIsKeptToTheDepthByDeletingTheOldest)
{
    std::vector<int> deleted;
    ccmCommandHistory* history = ccmCommandHistory::s_Create(20);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(ccmCommandHistory::s_Get(), history);
    EXPECT_EQ(history->GetDepth(), 20);
    // Commands 21 to 25 each push out the oldest one, so 1 to 5 go and 6 to 25 stay.
    for (int i = 1; i <= 25; ++i)
        history->AddCommand(new NotingCommand(deleted, i));
    EXPECT_EQ(history->GetDoneCount(), 20u);
    EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(static_cast<NotingCommand*>(history->GetDone(0))->Id(), 25);
    EXPECT_EQ(static_cast<NotingCommand*>(history->GetDone(19))->Id(), 6);
    ccmCommandHistory::s_Destroy();
    EXPECT_EQ(ccmCommandHistory::s_Get(), nullptr);
    // 5 deleted for the depth plus the 20 that s_Destroy deletes with the history.
    EXPECT_EQ(deleted.size(), 25u);
}
