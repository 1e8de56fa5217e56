/*
 * Runs the editor's delete and move commands against real entities and checks what Do and Undo
 * leave behind. A command is given the entity's id and the manager; Do sends the entity to the
 * trash or to a new pose, and Undo brings it back. Describe depends on the entity still being
 * found, and leaves the caller's text alone when it is not.
 */
#include "APPLI/AppliWorld/awdCommandDeleteEntity.h"
#include "APPLI/AppliWorld/awdCommandMoveEntity.h"
#include "CORE/CoreCommand/ccmCommandHistory.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "tests/APPLI/AppliEntity/aenManagerTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class awdCommandTest : public aenEntityManagerTest
{
};
} // namespace

TEST_F(awdCommandTest, UndoingADeleteRestoresTheEntityIntoItsFormerLayer)
{
    const struct
    {
        const char* name;
        uint32_t layer;
    } cases[] = {{"crate0", 0}, {"crate1", 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        aenEntity* crate = Create(c.name, "Data\\Design\\Crate.class", c.layer);
        ASSERT_NE(crate, nullptr);
        awdCommandDeleteEntity command(crate->GetUID(), manager);
        kxString text;
        ASSERT_TRUE(command.Describe(text));
        EXPECT_EQ(std::string(text.GetText()), std::string("Delete entity ") + c.name);

        command.Do();
        EXPECT_TRUE(InTrash(crate));
        // The layer is known after Do, and Undo needs it to put the crate back: crate1 must return
        // to layer 1, not to layer 0.
        EXPECT_EQ(command.GetLayer(), static_cast<int32_t>(c.layer));
        command.Undo();
        EXPECT_TRUE(Live(crate));
        EXPECT_EQ(crate->GetLevelType(), c.layer);
    }
}

TEST_F(awdCommandTest, DescribingADeletedEntityFailsAndLeavesTheText)
{
    aenEntity* crate = Create("crate", "Data\\Design\\Crate.class");
    awdCommandDeleteEntity command(crate->GetUID(), manager);
    manager->DeleteEntity(crate);
    kxString text("unchanged");
    EXPECT_FALSE(command.Describe(text));
    EXPECT_STREQ(text.GetText(), "unchanged");
    command.Do(); // nothing to do, nothing to break
    command.Undo();
    // The direct delete did not go through the trash, so a count of 0 also shows that the command
    // put nothing there.
    EXPECT_EQ(manager->GetTrashCount(), 0);
}

TEST_F(awdCommandTest, AMoveGoesToTheNewPoseAndBackOnUndo)
{
    aenEntity* crate = Create("crate", "Data\\Design\\Crate.class", 0, 100.0f, 200.0f);
    auto* position = static_cast<sbCoEntityPosition*>(crate->GetComponent(weCOMP_SB_ENTITY_POSITION));
    ASSERT_NE(position, nullptr);
    sbSPosition before;
    position->GetPosition(before);
    sbSPosition after = before;
    // The pose holds x and y twice, as its own fields and inside position; both are set so that
    // they agree.
    after.x = after.position.x = 450.0f;
    after.y = after.position.y = 320.0f;

    ccmCommandHistory history(20);
    auto* command = new awdCommandMoveEntity(crate->GetUID(), manager, before, after);
    command->Do();
    history.AddCommand(command);
    sbSPosition now;
    position->GetPosition(now);
    EXPECT_FLOAT_EQ(now.position.x, 450.0f);
    EXPECT_FLOAT_EQ(now.position.y, 320.0f);
    kxString text;
    ASSERT_TRUE(command->Describe(text));
    EXPECT_STREQ(text.GetText(), "Move entity crate");

    history.GetDone(0)->Undo();
    position->GetPosition(now);
    EXPECT_FLOAT_EQ(now.position.x, 100.0f);
    EXPECT_FLOAT_EQ(now.position.y, 200.0f);
}
