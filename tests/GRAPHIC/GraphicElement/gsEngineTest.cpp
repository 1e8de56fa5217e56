#include "GRAPHIC/GraphicElement/gsEngine.h"

#include "KXLIB/Core/kxGlobals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(gsEngine, TheGamesEngineIsTheGlobalEngineAndTheGlobalListOwnsIt)
{
    ASSERT_EQ(mgEngineDx::s_GetEngine(), nullptr);
    const int32_t before = kxGetGlobals()->GetGlobalObjects().GetCount();
    gsEngine* engine = gsEngine::s_Create();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(mgEngineDx::s_GetEngine(), engine);
    const kxGlobalObjectList& list = kxGetGlobals()->GetGlobalObjects();
    ASSERT_EQ(list.GetCount(), before + 1);
    EXPECT_EQ(list.Get(before), static_cast<kxGlobalObject*>(engine));
    // The list destroys it at shut-down, after this test.
}

// Reset callbacks that write their user value into the log when they run.
std::vector<std::string> g_resets;
void FirstReset(void* user)
{
    g_resets.push_back(std::string("first ") + static_cast<const char*>(user));
}
void SecondReset(void* user)
{
    g_resets.push_back(std::string("second ") + static_cast<const char*>(user));
}

TEST(gsEngine, AResetCallbackRegisteredTwiceRunsOnceWithItsLastUserValue)
{
    auto* engine = static_cast<gsEngine*>(mgEngineDx::s_GetEngine());
    if (!engine) // run alone
        engine = gsEngine::s_Create();
    ASSERT_NE(engine, nullptr);
    static char a[] = "a", b[] = "b", c[] = "c";
    engine->AddResetCallback(&SecondReset, a);
    engine->AddResetCallback(&FirstReset, b);
    engine->AddResetCallback(&SecondReset, c);
    engine->AddResetCallback(nullptr, a);
    ASSERT_EQ(engine->GetResetCallbacks().size(), 2u);
    EXPECT_EQ(engine->GetResetCallbacks().at(&SecondReset), c);
    g_resets.clear();
    engine->OnResetDevice();
    std::vector<std::string> expected = {"first b", "second c"};
    if (reinterpret_cast<uintptr_t>(&SecondReset) < reinterpret_cast<uintptr_t>(&FirstReset))
        expected = {"second c", "first b"}; // in the order of the callbacks' addresses
    EXPECT_EQ(g_resets, expected);

    // A callback leaves only with the user value it holds: an owner going away takes its own entry.
    engine->RemoveResetCallback(&SecondReset, a);
    EXPECT_EQ(engine->GetResetCallbacks().size(), 2u) << "registered with another user value";
    engine->RemoveResetCallback(&SecondReset, c);
    engine->RemoveResetCallback(&FirstReset, b);
    EXPECT_TRUE(engine->GetResetCallbacks().empty());
    g_resets.clear();
    engine->OnResetDevice();
    EXPECT_TRUE(g_resets.empty());
}
} // namespace
