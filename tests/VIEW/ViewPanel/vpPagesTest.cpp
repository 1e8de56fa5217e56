// The story and briefing pages: the decision when they are activated (a mission without a story text
// or without a briefing movie, or one that skips them once, goes on at once: the story to the
// briefing without a fade, the briefing to play with a 0.5 s fade; otherwise the page stays), and the
// story's typing, its sound and the proceed button.
#include "VIEW/ViewPanel/vpPageBriefing.h"
#include "VIEW/ViewPanel/vpPageStory.h"

#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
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
        EXPECT_FLOAT_EQ(display.GetFadeRemaining(), c.storyGoesOn ? 0.0f : 0.5f) << "the story goes on without a fade";
        display.FadeIn(0.0f);
        EXPECT_FALSE(story.GetSkipOnce());

        briefing.Activate(true);
        event = events->GetNext(reader, event);
        EXPECT_EQ(event != nullptr, c.briefingGoesOn);
        if (event)
        {
            EXPECT_EQ(event->type, vbaEVENT_CHANGE_STATE);
            EXPECT_EQ(event->argument1, vbaSTATE_PLAY);
        }
        EXPECT_FLOAT_EQ(display.GetFadeRemaining(), 0.5f) << "shown or passed, the briefing fades in";
        EXPECT_FALSE(briefing.GetSkipOnce());
        story.Activate(false);
        briefing.Activate(false);
        services.Update(nullptr);
        sbMissionSettings::s_Destroy();
    }
    events->FreeConsumer(reader);
}

TEST(vpPages, TheStoryTypesWithItsSoundAndOneProceedLeadsToTheBriefingAfterTheFade)
{
    wpProperty::s_InitStatic();
    wpPropertySet::s_InitStatic();
    auto widgets = std::make_unique<moWidgetManager>();
    ASSERT_TRUE(widgets->Init());
    for (const char* name : {"WID_PAGE_STORY", "WID_STORY_TITLE", "BUT_STORY_PROCEED"})
    {
        moWidget* widget = widgets->New<moWidget>();
        ASSERT_GE(widgets->AddWidget(widgets->GetRoot(), widget), 0);
        widget->SetName(name);
        widget->SetVisibleEnabled(true);
    }
    auto* list = widgets->New<moWidgetListBox>();
    ASSERT_GE(widgets->AddWidget(widgets->GetRoot(), list), 0);
    list->SetName("LIS_STORY_TEXT");
    list->SetSize(400, 200);
    widgets->GetTextManager().SetText("&Story", kxWString(u"Once upon a time"));
    vbaServices services;
    services.Create();
    dwDisplayManager display;
    {
        snwSoundManager sound;
        sound.Init(nullptr);
        vbaInterfaceEventStack* events = services.GetEventStack();
        const uint32_t reader = events->AllocConsumer();
        const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "vpStory.mis";
        std::ofstream(file) << "[BRIEFING]\nStoryTextKey = &Story\nStoryTitleKey = &Title\n";
        ASSERT_TRUE(sbMissionSettings::s_Create()->Load(file.string().c_str()));

        vpPageStory story;
        ASSERT_TRUE(story.Build());
        EXPECT_FALSE(widgets->FindWidget("WID_PAGE_STORY")->IsVisible());
        story.Activate(true);
        EXPECT_TRUE(widgets->FindWidget("WID_PAGE_STORY")->IsVisible());
        EXPECT_EQ(events->GetNext(reader, nullptr), nullptr) << "the story shows";
        EXPECT_FLOAT_EQ(display.GetFadeRemaining(), 0.5f);
        ASSERT_EQ(sound.Get2DManager()->GetSounds().size(), 1u);
        EXPECT_STREQ(sound.Get2DManager()->GetSounds()[0].GetLabel().GetText(), vpPageStory::TYPING_SOUND);

        // Typed at 0.01 s a character: the sound stops by itself once the text is out.
        const size_t length = static_cast<size_t>(story.GetStoryEffect()->GetFullText().GetLength());
        ASSERT_GT(length, 0u);
        for (size_t i = 0; i <= length + 1; ++i)
        {
            moWidgetEffectManager::s_Instance->Update(0.01f, 0.01f);
            story.Update(nullptr);
        }
        EXPECT_TRUE(story.GetStoryEffect()->IsFinished());
        EXPECT_TRUE(sound.Get2DManager()->GetSounds().empty());

        // Proceed twice: one fade out; the briefing once it is over, with a 1 s fade-in.
        T_MO_INPUT_STATE input{};
        moWidget* proceed = widgets->FindWidget("BUT_STORY_PROCEED");
        proceed->GetCallbacks()->onButtonDown(proceed, MO_ACTION_PRIMARY, input);
        EXPECT_FLOAT_EQ(display.GetFadeRemaining(), 1.0f);
        display.FadeOut(0.6f, true); // as if 0.4 s of the fade had run
        proceed->GetCallbacks()->onButtonDown(proceed, MO_ACTION_PRIMARY, input);
        EXPECT_TRUE(story.IsProceeding());
        EXPECT_FLOAT_EQ(display.GetFadeRemaining(), 0.6f) << "the second press started no new fade";
        story.Update(nullptr);
        EXPECT_EQ(events->GetNext(reader, nullptr), nullptr) << "waiting for the fade";
        display.FadeOut(0.0f, true); // the fade's end
        story.Update(nullptr);
        const wbEvent* event = events->GetNext(reader, nullptr);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->argument1, vbaSTATE_BRIEFING);
        EXPECT_FLOAT_EQ(display.GetFadeRemaining(), 1.0f);
        story.Activate(false);
        events->FreeConsumer(reader);
        sbMissionSettings::s_Destroy();
    }
    services.Release();
    moWidgetManager::s_Set(nullptr);
}
