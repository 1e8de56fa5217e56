// The editor commands that link and unlink fire points: done, undone and done again through the
// command history, their texts, and what they do once a point is gone.
#include "APPLI/AppliWorld/awdCommandCreateHotPointLink.h"
#include "APPLI/AppliWorld/awdCommandDeleteHotPointLink.h"
#include "CORE/CoreCommand/ccmCommandHistory.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuFire/sfiHotPointLink.h"
#include "tests/APPLI/AppliEntity/aenManagerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Every test starts from three live points: hot1 at the origin, hot2 300 along x and the smoke
// point 300 along y. Both classes map to the position component, so the fixture needs no other
// component type.
class awdCommandHotPointLinkTest : public aenEntityManagerTest
{
protected:
    void SetUp() override
    {
        aenEntityManagerTest::SetUp();
        fire = std::make_unique<sfiFireManager>();
        // The manager joins the hub before any point is created, so it is already there when the
        // points' components are made.
        hub->AddManager(fire.get());
        components->componentsByType[sbENTITY_HOTPOINT] = {weCOMP_SB_ENTITY_POSITION};
        components->componentsByType[sbENTITY_SMOKEPOINT] = {weCOMP_SB_ENTITY_POSITION};
        WriteClass("Design/Hot", "HOTPOINT");
        WriteClass("Design/Smoke", "SMOKEPOINT");
        hot1 = Create("hot1", "Data\\Design\\Hot.class", 0, 0, 0);
        hot2 = Create("hot2", "Data\\Design\\Hot.class", 0, 300, 0);
        smoke = Create("smoke", "Data\\Design\\Smoke.class", 0, 0, 300);
        ASSERT_TRUE(hot1 && hot2 && smoke);
    }
    void ReleaseWorld() override
    {
        aenEntityManagerTest::ReleaseWorld(); // the points' components go with their entities
        // The hub was given a raw pointer, so the manager is taken out before it is destroyed.
        hub->RemoveManager(fire.get());
        fire.reset();
    }
    // The link's kind and direction seen from a to b; kind -1 when there is none.
    std::pair<int32_t, int32_t> Link(aenEntity* a, aenEntity* b) const
    {
        // Both values start at -1, so a lookup that finds no link and writes nothing compares
        // equal to NONE.
        int32_t kind = -1, direction = -1;
        fire->GetLinkFrom(a, b, &kind, &direction);
        return {kind, direction};
    }
    static constexpr std::pair<int32_t, int32_t> NONE{-1, -1};

    std::unique_ptr<sfiFireManager> fire;
    aenEntity* hot1 = nullptr;
    aenEntity* hot2 = nullptr;
    aenEntity* smoke = nullptr;
};
} // namespace

TEST_F(awdCommandHotPointLinkTest, ACreatedLinkGoesOnUndoAndComesBackOnRedo)
{
    struct Case
    {
        const char* what;
        aenEntity* first;
        aenEntity* second;
        int32_t kind;
        int32_t direction;
        std::pair<int32_t, int32_t> made; // seen from first to second
        const char* text;
    };
    // Kind and direction are what the command is given; made is what a lookup from first to second
    // must then answer. They differ in the last row: a link of kind 2 asked for with direction 0
    // from the smoke end reads back as direction 2.
    const Case cases[] = {{"constraint", hot1, hot2, 0, 1, {0, 1}, "Create link from hot1 to hot2"},
                          {"force the other way", hot2, hot1, 1, 2, {1, 2}, "Create link from hot2 to hot1"},
                          {"smoke link from its smoke end", smoke, hot1, 2, 0, {2, 2}, "Create link from smoke to hot1"}};
    ccmCommandHistory history(20);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        aenEntity* first = c.first;
        aenEntity* second = c.second;
        auto* command = new awdCommandCreateHotPointLink(first->GetUID(), manager, second->GetUID(), c.kind,
                                                         c.direction, fire.get());
        command->Do();
        // From here the history holds the command, so the test does not delete it. GetDone(0) is
        // the command added last, which is why the same index serves each turn of the loop.
        ASSERT_TRUE(history.AddCommand(command));
        EXPECT_EQ(Link(first, second), c.made);
        kxString text;
        ASSERT_TRUE(history.GetDone(0)->Describe(text));
        EXPECT_STREQ(text.GetText(), c.text);

        history.GetDone(0)->Undo();
        EXPECT_EQ(Link(first, second), NONE);
        history.GetDone(0)->Do(); // redo
        EXPECT_EQ(Link(first, second), c.made);
        // The pair is left unlinked, since the next case uses these points again and the final
        // count must be 0.
        history.GetDone(0)->Undo();
    }
    EXPECT_EQ(fire->GetLinksManager().GetLinkCount(), 0u);
}

TEST_F(awdCommandHotPointLinkTest, UndoingALinkMadeOverAnExistingOneGivesTheFormerLinkBack)
{
    ASSERT_NE(fire->CreateHotPointLink(hot2, hot1, 1, 1), nullptr); // a force link from hot2 to hot1
    awdCommandCreateHotPointLink command(hot1->GetUID(), manager, hot2->GetUID(), 0, 1, fire.get());
    command.Do();
    EXPECT_EQ(Link(hot1, hot2), (std::pair<int32_t, int32_t>{0, 1}));
    // The new link replaces the old one even though that ran the other way: a pair of points holds
    // one link, not one for each direction.
    EXPECT_EQ(fire->GetLinksManager().GetLinkCount(), 1u);
    command.Undo();
    EXPECT_EQ(Link(hot2, hot1), (std::pair<int32_t, int32_t>{1, 1})) << "the designer's link is not lost";
    command.Do();
    EXPECT_EQ(Link(hot1, hot2), (std::pair<int32_t, int32_t>{0, 1}));
}

TEST_F(awdCommandHotPointLinkTest, ADeletedLinkComesBackWithItsKindAndDirectionOnUndo)
{
    ASSERT_NE(fire->CreateHotPointLink(hot2, hot1, 1, 1), nullptr); // from hot2 to hot1
    ccmCommandHistory history(20);
    auto* command = new awdCommandDeleteHotPointLink(hot1->GetUID(), manager, hot2->GetUID(), fire.get());
    EXPECT_TRUE(command->IsValid());
    // Kind and direction are asked for before Do, so the command has already looked the link up
    // while it still exists. The link was made from hot2 with direction 1, which reads as 2 from
    // hot1.
    EXPECT_EQ(command->GetKind(), 1);
    EXPECT_EQ(command->GetDirection(), 2) << "seen from the command's first point";
    command->Do();
    ASSERT_TRUE(history.AddCommand(command));
    EXPECT_EQ(Link(hot1, hot2), NONE);
    kxString text;
    ASSERT_TRUE(command->Describe(text));
    EXPECT_STREQ(text.GetText(), "Delete link from hot1 to hot2");

    history.GetDone(0)->Undo();
    EXPECT_EQ(Link(hot2, hot1), (std::pair<int32_t, int32_t>{1, 1}));
    history.GetDone(0)->Do(); // redo
    EXPECT_EQ(Link(hot1, hot2), NONE);
}

TEST_F(awdCommandHotPointLinkTest, UnlinkingPointsThatWereNotLinkedIsInvalidAndItsUndoMakesNoLink)
{
    struct Case
    {
        const char* what;
        sfiFireManager* fire;
    };
    const Case cases[] = {{"no link", fire.get()}, {"no fire manager", nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        awdCommandDeleteHotPointLink command(hot1->GetUID(), manager, hot2->GetUID(), c.fire);
        EXPECT_FALSE(command.IsValid());
        command.Do();
        command.Undo();
        // The count is read from the fixture's manager, not from the case's, which is null in the
        // second row.
        EXPECT_EQ(fire->GetLinksManager().GetLinkCount(), 0u);
    }
}

TEST_F(awdCommandHotPointLinkTest, CommandsOverAPointThatIsGoneDoNothingAndCannotBeDescribed)
{
    ASSERT_NE(fire->CreateHotPointLink(hot1, hot2, 1, 1), nullptr);
    // Both commands are built while the two points and their link exist, and they are given ids
    // rather than entity pointers. Deleting hot2 afterwards therefore leaves them with an id that
    // no longer finds a point.
    awdCommandCreateHotPointLink create(hot1->GetUID(), manager, hot2->GetUID(), 0, 2, fire.get());
    awdCommandDeleteHotPointLink remove(hot1->GetUID(), manager, hot2->GetUID(), fire.get());
    ASSERT_TRUE(remove.IsValid());
    manager->DeleteEntity(hot2); // its links go with it
    EXPECT_EQ(fire->GetLinksManager().GetLinkCount(), 0u);
    ccmCommand* commands[] = {&create, &remove};
    for (ccmCommand* command : commands)
    {
        // The preset text shows that a failed Describe leaves its output as it was.
        kxString text("unchanged");
        EXPECT_FALSE(command->Describe(text));
        EXPECT_STREQ(text.GetText(), "unchanged");
        // Undo is the risky half: the delete command remembers a link of kind 1, and with hot2
        // gone it must not make it again.
        command->Do();
        command->Undo();
    }
    EXPECT_EQ(fire->GetLinksManager().GetLinkCount(), 0u);
}
