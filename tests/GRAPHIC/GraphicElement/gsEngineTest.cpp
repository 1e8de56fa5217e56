#include "GRAPHIC/GraphicElement/gsEngine.h"

#include "KXLIB/Core/kxGlobals.h"

#include <gtest/gtest.h>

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
} // namespace
