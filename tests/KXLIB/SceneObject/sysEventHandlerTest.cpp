// The motion particle keys: "Restart <name>" (the name quoted when it holds blanks) names the particle
// system to restart; any other event is reported and does nothing.
#include "KXLIB/SceneObject/sysEventHandler.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/SceneObject/sgIGraphHost.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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
    // The keyword is matched in any case and after leading blanks. A bare name ends at the next
    // blank, so "extra" is dropped, while quotes keep the blank in "Smoke 01". An unknown event
    // still yields a key, with type 0 and no name.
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
        // A new capture for each case keeps the report of one text from counting for the next.
        kxErrorCapture capture{kxERR_ASSERT};
        const kxString text(c.text);
        // The caller owns the key, and the cast reaches the fields that the base key type lacks.
        std::unique_ptr<sysEventKey> key(static_cast<sysEventKey*>(handler.CreateKey(&text)));
        EXPECT_EQ(key->kind, 3);
        EXPECT_EQ(key->type, c.type);
        EXPECT_STREQ(key->name.GetText(), c.name);
        EXPECT_EQ(capture.Has(kxERR_ASSERT, "unknown particle event type"), c.reported);
    }
}

// A scene that records the names looked up (and finds none).
class Scene : public sgIGraphHost
{
public:
    sgINode* GetHostRoot() override { return nullptr; }
    // Finding nothing ends the restart after the lookup, so the test needs no real particle node.
    sgINode* FindNodeByName(const kxString& name, sgINode* node) override
    {
        looked.push_back(name.GetText());
        below.push_back(node);
        return nullptr;
    }
    bool BuildSceneHierarchy(const kxString&, sgINode*, const sgBuildParams*) override { return false; }
    std::vector<std::string> looked;
    std::vector<sgINode*> below;
};

TEST(sysEventHandlerTest, OnlyRestartKeysOfAnEnabledHandlerWithASceneLookTheirSystemUp)
{
    kxErrorCapture capture{kxERR_ASSERT};
    sysEventHandler handler;
    const kxString restart("Restart \"Smoke 01\""), stop("Stop Sparks");
    std::unique_ptr<motSeqEventKey> first(handler.CreateKey(&restart)), second(handler.CreateKey(&stop));
    // The list only borrows the keys; the two unique_ptrs above keep owning them.
    kxVector<motSeqEventKey*> keys{first.get(), second.get()};
    handler.OnEvents(nullptr, keys); // no scene: nothing
    Scene scene;
    handler.SetGraphEngine(&scene);
    handler.SetEnabled(false);
    handler.OnEvents(nullptr, keys);
    EXPECT_TRUE(scene.looked.empty());
    handler.SetEnabled(true);
    handler.OnEvents(nullptr, keys);
    // Exactly one name in total: the stop key and the earlier calls without a scene or with the
    // handler disabled looked up nothing.
    EXPECT_EQ(scene.looked, std::vector<std::string>{"Smoke 01"});
}
} // namespace
