// The motion particle keys: "Restart <name>" (the name quoted when it holds blanks) names the particle
// system to restart; any other event is reported and does nothing.
#include "KXLIB/SceneObject/sysEventHandler.h"

#include "KXLIB/Core/kxError.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
TEST(sysEventHandlerTest, RestartKeysNameTheirParticleSystemAndOtherEventsAreReported)
{
    struct Case
    {
        const char* text;
        int32_t type;
        const char* name;
        bool reported;
    };
    const Case cases[] = {
        {"Restart \"Smoke 01\"", 1, "Smoke 01", false},
        {"restart Sparks", 1, "Sparks", false},
        {"  RESTART   Fire_02  extra", 1, "Fire_02", false},
        {"Stop Sparks", 0, "", true},
        {"", 0, "", true},
    };
    sysEventHandler handler;
    EXPECT_STREQ(handler.GetName().GetText(), "Particle");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        kxErrorCapture capture{kxERR_ASSERT};
        const kxString text(c.text);
        std::unique_ptr<sysEventKey> key(static_cast<sysEventKey*>(handler.CreateKey(&text)));
        EXPECT_EQ(key->kind, 3);
        EXPECT_EQ(key->type, c.type);
        EXPECT_STREQ(key->name.GetText(), c.name);
        EXPECT_EQ(capture.Has(kxERR_ASSERT, "unknown particle event type"), c.reported);
    }
    // Without a graph, or disabled, nothing is looked up.
    const kxString text("Restart Sparks");
    std::unique_ptr<motSeqEventKey> key(handler.CreateKey(&text));
    kxVector<motSeqEventKey*> keys{key.get()};
    handler.OnEvents(nullptr, keys);
}
} // namespace
