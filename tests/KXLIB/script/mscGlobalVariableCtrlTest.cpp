/*
 * Checks the table of script globals: how names are declared and found, when a value comes into
 * being, and how string literals become numbered constants in the same table. Indices are handed
 * out in order of declaration, and Reset empties the table and restarts the numbering of
 * constants.
 */
#include "mscTestEngine.h"

#include <gtest/gtest.h>

namespace
{
class mscGlobalVariableCtrlTest : public ::testing::Test
{
protected:
    mscTestEngine engine;
};
}

TEST_F(mscGlobalVariableCtrlTest, ASecondDeclarationOfANameIsIgnored)
{
    engine.globals.Declare(kxString("Count"), kxString("s32"), false);
    // Names match without regard to case, so this changes nothing: the first declaration wins and
    // the type stays s32.
    engine.globals.Declare(kxString("count"), kxString("f32"), false);
    EXPECT_EQ(engine.globals.GetCount(), 1);
    EXPECT_EQ(engine.globals.Find(kxString("COUNT")), 0);
    EXPECT_EQ(engine.globals.GetType(0), mscTYPE_S32);
    EXPECT_EQ(engine.globals.Find(kxString("other")), -1);
}

TEST_F(mscGlobalVariableCtrlTest, DeclareOnlyGlobalsHaveNoValueUntilMade)
{
    // With true, the name and type are registered but the value address stays null until
    // MakeValue.
    engine.globals.Declare(kxString("later"), kxString("kxString"), true);
    EXPECT_EQ(engine.globals.GetValueAddress(0), nullptr);
    engine.globals.MakeValue(0);
    ASSERT_NE(engine.globals.GetValueAddress(0), nullptr);
    EXPECT_EQ(static_cast<kxString*>(engine.globals.GetValueAddress(0))->GetBuffer(), nullptr);
    // An unknown type adds no entry here, unlike a failed function declaration.
    EXPECT_FALSE(engine.globals.Declare(kxString("v"), kxString("Vector"), false));
    EXPECT_EQ(engine.globals.GetCount(), 1);
}

TEST_F(mscGlobalVariableCtrlTest, StringConstantsAreNumberedAndResetStartsAgain)
{
    engine.globals.Declare(kxString("a"), kxString("s32"), false);
    engine.globals.Declare(kxString("text"), kxString("kxString"), false);
    *static_cast<kxString*>(engine.globals.GetValueAddress(1)) = "owned by the table";
    kxString names[3];
    // The repeated "one" shows that equal texts aren't merged: it gets mscSTRING2 at index 4,
    // beside mscSTRING0 at index 2, after the two globals.
    const char* texts[3] = {"one", "two", "one"};
    for (int i = 0; i < 3; ++i)
        engine.globals.AddStringConstant(names[i], kxString(texts[i]));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(std::string(names[i].GetText()), "mscSTRING" + std::to_string(i));
        const int32_t index = engine.globals.Find(names[i]);
        EXPECT_EQ(index, 2 + i);
        EXPECT_TRUE(engine.globals.IsConstant(index));
        EXPECT_EQ(engine.globals.GetType(index), mscTYPE_STRING);
        EXPECT_STREQ(static_cast<kxString*>(engine.globals.GetValueAddress(index))->GetText(), texts[i]);
    }
    engine.globals.Reset();
    EXPECT_EQ(engine.globals.Find(kxString("a")), -1);
    EXPECT_EQ(engine.globals.Find(names[0]), -1);
    kxString again;
    engine.globals.AddStringConstant(again, kxString("x"));
    EXPECT_STREQ(again.GetText(), "mscSTRING0");
}
