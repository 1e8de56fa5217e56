// The story and briefing pages' decision when they are activated: a mission without a story text or
// without a briefing movie, or one that skips them once, goes on at once (the story to the briefing
// without a fade, the briefing to play with a 0.5 s fade); otherwise the page stays.
#include "VIEW/ViewPanel/vpPageBriefing.h"
#include "VIEW/ViewPanel/vpPageStory.h"

#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

TEST(vpPages, WithoutTheirTextOrMovieOrSkippingOnceTheStoryAndBriefingGoOnAtOnce)
{
    wpProperty::s_InitStatic();
    wpPropertySet::s_InitStatic();
    vbaServices services;
    services.Create();
    dwDisplayManager display;
    vbaInterfaceEventStack* events = services.GetEventStack();
    const uint32_t reader = events->AllocConsumer();
    const struct
    {
        const char* briefing; // the mission's BRIEFING group
        bool skipOnce;
        bool storyGoesOn, briefingGoesOn;
    } cases[] = {
        {"", false, true, true},
        {"StoryTextKey = &Story\n", false, false, true},
        {"VideoFeedFile = Brief\n", false, true, false},
        {"StoryTextKey = &Story\nVideoFeedFile = Brief\n", false, false, false},
        {"StoryTextKey = &Story\nVideoFeedFile = Brief\n", true, true, true},
    };
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "vpPages.mis";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.briefing << " skip " << c.skipOnce);
        std::ofstream(file) << "[BRIEFING]\n" << c.briefing;
        ASSERT_TRUE(sbMissionSettings::s_Create()->Load(file.string().c_str()));
        vpPageStory story;
        vpPageBriefing briefing;
        story.SetSkipOnce(c.skipOnce);
        briefing.SetSkipOnce(c.skipOnce);
        display.FadeIn(0.0f);

        story.Activate(true);
        const wbEvent* event = events->GetNext(reader, nullptr);
        EXPECT_EQ(event != nullptr, c.storyGoesOn);
        if (event)
        {
            EXPECT_EQ(event->type, vbaEVENT_CHANGE_STATE);
            EXPECT_EQ(event->argument1, vbaSTATE_BRIEFING);
        }
        EXPECT_FLOAT_EQ(display.GetFadeRemaining(), 0.0f) << "the story goes on without a fade";
        EXPECT_FALSE(story.GetSkipOnce());

        briefing.Activate(true);
        event = events->GetNext(reader, event);
        EXPECT_EQ(event != nullptr, c.briefingGoesOn);
        if (event)
        {
            EXPECT_EQ(event->type, vbaEVENT_CHANGE_STATE);
            EXPECT_EQ(event->argument1, vbaSTATE_PLAY);
        }
        EXPECT_FLOAT_EQ(display.GetFadeRemaining(), c.briefingGoesOn ? 0.5f : 0.0f);
        EXPECT_FALSE(briefing.GetSkipOnce());
        story.Activate(false);
        briefing.Activate(false);
        services.Update(nullptr);
        sbMissionSettings::s_Destroy();
    }
    events->FreeConsumer(reader);
}
