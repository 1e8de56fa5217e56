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
#include <vector>

// Steps the story and briefing pages through activation, typing, replay and proceeding, and checks
// where they lead. Each test loads its own small mission file or builds its own widgets, then
// calls the pages' Activate and Update directly. A page that moves on pushes a change of state,
// which the test reads as a consumer of the event stack, and the fade left on the display shows
// which way was taken. The mission settings must be loaded before a page is activated. Pages live
// in an inner scope or loop body, so they are gone before the managers they use.
TEST(vpPages, WithoutTheirTextOrMovieOrSkippingOnceTheStoryAndBriefingGoOnAtOnce)
{
    wpProperty::s_InitStatic();
    wpPropertySet::s_InitStatic();
    vbaServices services;
    services.Create();
    dwDisplayManager display;
    vbaInterfaceEventStack* events = services.GetEventStack();
    // The reader is allocated before any page is activated, so it is in place for their events.
    const uint32_t reader = events->AllocConsumer();
    // The story depends only on StoryTextKey and the briefing only on VideoFeedFile, so the first
    // four rows take each combination. The last row has both and still passes, because of the skip
    // alone.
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
        // Created anew for each case and destroyed at its end, so no key of one mission carries
        // over to the next.
        ASSERT_TRUE(sbMissionSettings::s_Create()->Load(file.string().c_str()));
        vpPageStory story;
        vpPageBriefing briefing;
        story.SetSkipOnce(c.skipOnce);
        briefing.SetSkipOnce(c.skipOnce);
        // Leaves no fade running, so whatever remains after the activation was started by the
        // story.
        display.FadeIn(0.0f);

        story.Activate(true);
        // No update is needed before reading: a page that is passed over pushes its change of
        // state within Activate itself.
        const wbEvent* event = events->GetNext(reader, nullptr);
        EXPECT_EQ(event != nullptr, c.storyGoesOn);
        if (event)
        {
            EXPECT_EQ(event->type, vbaEVENT_CHANGE_STATE);
            EXPECT_EQ(event->argument1, vbaSTATE_BRIEFING);
        }
        EXPECT_FLOAT_EQ(display.GetFadeRemaining(), c.storyGoesOn ? 0.0f : 0.5f) << "the story goes on without a fade";
        display.FadeIn(0.0f);
        // The activation uses the flag up. Only the last case sets it, so that is where this check
        // tells something.
        EXPECT_FALSE(story.GetSkipOnce());

        briefing.Activate(true);
        // Continues after the story's event if there was one; otherwise event is null and reading
        // starts from the front.
        event = events->GetNext(reader, event);
        EXPECT_EQ(event != nullptr, c.briefingGoesOn);
        if (event)
        {
            EXPECT_EQ(event->type, vbaEVENT_CHANGE_STATE);
            // The briefing's change of state goes to play, so passing over both pages gives two
            // events in a row, briefing and then play.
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
    // The text has 16 characters, so at 0.01 s each it is typed in about 0.16 s.
    widgets->GetTextManager().SetText("&Story", kxWString(u"Once upon a time"));
    vbaServices services;
    services.Create();
    dwDisplayManager display;
    {
        // The inner scope ends the page and the sound manager before the services are released and
        // the widget manager is cleared. The page is declared later and so goes before the sound.
        snwSoundManager sound;
        sound.Init(nullptr);
        vbaInterfaceEventStack* events = services.GetEventStack();
        const uint32_t reader = events->AllocConsumer();
        const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "vpStory.mis";
        std::ofstream(file) << "[BRIEFING]\nStoryTextKey = &Story\nStoryTitleKey = &Title\n";
        ASSERT_TRUE(sbMissionSettings::s_Create()->Load(file.string().c_str()));

        vpPageStory story;
        ASSERT_TRUE(story.Build());
        // The widget was made visible above, so it is Build that hides it until the activation.
        EXPECT_FALSE(widgets->FindWidget("WID_PAGE_STORY")->IsVisible());
        story.Activate(true);
        EXPECT_TRUE(widgets->FindWidget("WID_PAGE_STORY")->IsVisible());
        EXPECT_EQ(events->GetNext(reader, nullptr), nullptr) << "the story shows";
        EXPECT_FLOAT_EQ(display.GetFadeRemaining(), 0.5f);
        // The typing sound starts with the activation, before any update.
        ASSERT_EQ(sound.Get2DManager()->GetSounds().size(), 1u);
        EXPECT_STREQ(sound.Get2DManager()->GetSounds()[0].GetLabel().GetText(), vpPageStory::TYPING_SOUND);

        // Typed at 0.01 s a character: the sound stops by itself once the text is out.
        const size_t length = static_cast<size_t>(story.GetStoryEffect()->GetFullText().GetLength());
        // With an empty text the loop below would show nothing about typing.
        ASSERT_GT(length, 0u);
        // Runs two steps more than there are characters, 18 for a text of 16, so rounding in the
        // sum of 0.01 s steps cannot leave the last one untyped.
        for (size_t i = 0; i <= length + 1; ++i)
        {
            moWidgetEffectManager::s_Instance->Update(0.01f, 0.01f);
            story.Update(nullptr);
        }
        EXPECT_TRUE(story.GetStoryEffect()->IsFinished());
        // Nothing here stops the sound or updates the sound manager: the page's own Update removed
        // it.
        EXPECT_TRUE(sound.Get2DManager()->GetSounds().empty());

        // Proceed twice: one fade out; the briefing once it is over, with a 1 s fade-in.
        T_MO_INPUT_STATE input{};
        moWidget* proceed = widgets->FindWidget("BUT_STORY_PROCEED");
        // The button's callback is called directly, so the press needs no pointer position or
        // input loop.
        proceed->GetCallbacks()->onButtonDown(proceed, MO_ACTION_PRIMARY, input);
        EXPECT_FLOAT_EQ(display.GetFadeRemaining(), 1.0f);
        display.FadeOut(0.6f, true); // as if 0.4 s of the fade had run
        proceed->GetCallbacks()->onButtonDown(proceed, MO_ACTION_PRIMARY, input);
        EXPECT_TRUE(story.IsProceeding());
        EXPECT_FLOAT_EQ(display.GetFadeRemaining(), 0.6f) << "the second press started no new fade";
        // With 0.6 s of fade left the page must hold its change of state back; otherwise the
        // screen would switch before it is dark.
        story.Update(nullptr);
        EXPECT_EQ(events->GetNext(reader, nullptr), nullptr) << "waiting for the fade";
        display.FadeOut(0.0f, true); // the fade's end
        story.Update(nullptr);
        const wbEvent* event = events->GetNext(reader, nullptr);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->argument1, vbaSTATE_BRIEFING);
        // The fade-out had reached 0, so this second is a new fade started by the page together
        // with the event.
        EXPECT_FLOAT_EQ(display.GetFadeRemaining(), 1.0f);
        story.Activate(false);
        events->FreeConsumer(reader);
        sbMissionSettings::s_Destroy();
    }
    // The widget manager outlives this line and is destroyed at the end of the test, after the
    // global pointer to it has been cleared.
    services.Release();
    moWidgetManager::s_Set(nullptr);
}

// The movie's square is the smaller of the room left of the objectives and above the subtitles,
// measured in the page's 800 x 600 area wherever a screen puts that area.
TEST(vpPages, TheBriefingsMovieSquareIsMeasuredInThePagesArea)
{
    // The page is the area plus the same margin on both sides: 112 and 84 give 1024 x 768, 240 and
    // 60 give 1280 x 720. The square must come out the same each time.
    const struct
    {
        float areaX, areaY; // where the screen puts the area
    } cases[] = {{0.0f, 0.0f}, {112.0f, 84.0f}, {240.0f, 60.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.areaX << ", " << c.areaY);
        auto widgets = std::make_unique<moWidgetManager>();
        ASSERT_TRUE(widgets->Init());
        // Adds a widget under the given parent, with its position relative to that parent.
        const auto make = [&](moWidget* parent, const char* name, float x, float y, float w, float h) {
            moWidget* widget = widgets->New<moWidget>();
            EXPECT_GE(widgets->AddWidget(parent, widget), 0);
            widget->SetName(name);
            widget->SetPosition(x, y);
            widget->SetSize(w, h);
            widget->SetVisibleEnabled(true);
            return widget;
        };
        moWidget* page = make(widgets->GetRoot(), "WID_PAGE_BRIEFING", 0, 0, 800 + 2 * c.areaX, 600 + 2 * c.areaY);
        moWidget* area = make(page, "WID_PAGE_BRIEFING_AREA", c.areaX, c.areaY, 800, 600);
        // Starts at 100 x 100, so the size checked below can only come from Build.
        moWidget* video = make(area, "WID_MISSION_VIDEO_FRAME", 20, 20, 100, 100);
        make(area, "WID_OBJECTIVES_DATA_FRAME", 300, 20, 235, 92);
        make(area, "WID_MISSION_VIDEO_SUBTITLE_FRAME", 20, 400, 760, 60);
        {
            vpPageBriefing briefing;
            ASSERT_TRUE(briefing.Build());
            // From the frame's corner at 20, 20 there are 280 to the objectives at 300 and 380 to
            // the subtitles at 400. The width is the smaller, and the square stays 20 short of it:
            // 260.
            EXPECT_FLOAT_EQ(video->GetWidth(), 260.0f);
            EXPECT_FLOAT_EQ(video->GetHeight(), 260.0f);
            // GetX gives the place on the screen, not in the parent: with the area at 112 the
            // frame set to 20 is at 132.
            EXPECT_FLOAT_EQ(video->GetX(), c.areaX + 20.0f);
        }
        moWidgetManager::s_Set(nullptr);
    }
}

TEST(vpPages, TheBriefingShowsItsSectionsWithTheirTitlesAndReplayRestartsUntilProceed)
{
    wpProperty::s_InitStatic();
    wpPropertySet::s_InitStatic();
    auto widgets = std::make_unique<moWidgetManager>();
    ASSERT_TRUE(widgets->Init());
    std::vector<std::string> names = {"WID_PAGE_BRIEFING", "WID_MISSION_VIDEO_FRAME", "WID_OBJECTIVES_DATA_FRAME",
                                      "WID_LOCATION_DATA_FRAME", "WID_FIRE_TYPE_FRAME", "WID_SPECIFIC_HAZARD_FRAME",
                                      "WID_INITIAL_DISPATCH_FRAME", "WID_REINFORCEMENT_FRAME", "BUT_BRIEFING_REPLAY",
                                      "BUT_BRIEFING_PROCEED", "WID_OBJECTIVES_TITLE", "WID_LOCATION_DATA_TITLE",
                                      "WID_FIRE_TYPE_TITLE", "WID_SPECIFIC_HAZARD_TITLE", "WID_INITIAL_DISPATCH_TITLE",
                                      "WID_REINFORCEMENT_TITLE"};
    // Adds five numbered lines for each of the six sections, WID_OBJECTIVE1 to
    // WID_REINFORCEMENT_INFO5.
    for (int i = 1; i <= 5; ++i)
        for (const char* base : {"WID_OBJECTIVE", "WID_LOCATION_DATA_INFO", "WID_FIRE_TYPE_INFO", "WID_SPECIFIC_HAZARD_INFO",
                                 "WID_INITIAL_DISPATCH_INFO", "WID_REINFORCEMENT_INFO"})
            names.push_back(base + std::to_string(i));
    for (const std::string& name : names)
    {
        moWidget* widget = widgets->New<moWidget>();
        ASSERT_GE(widgets->AddWidget(widgets->GetRoot(), widget), 0);
        widget->SetName(name.c_str());
        widget->SetVisibleEnabled(true);
    }
    widgets->GetTextManager().SetText("&Goal", kxWString(u"Put the fire out"));
    vbaServices services;
    services.Create();
    dwDisplayManager display;
    vbaInterfaceEventStack* events = services.GetEventStack();
    const uint32_t reader = events->AllocConsumer();
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "vpBriefing.mis";
    // The movie's name is what keeps the page from passing straight on to play; the single
    // objective gives it a text to type.
    std::ofstream(file) << "[BRIEFING]\nVideoFeedFile = Brief\nObjective1 = &Goal\n";
    ASSERT_TRUE(sbMissionSettings::s_Create()->Load(file.string().c_str()));
    {
        vpPageBriefing briefing;
        ASSERT_TRUE(briefing.Build());
        briefing.Activate(true);
        EXPECT_EQ(events->GetNext(reader, nullptr), nullptr) << "the briefing shows";
        // One frame of 0.01 s, effects before the page, so an item whose effect has just ended can
        // be followed by the next in the same frame.
        auto frame = [&] {
            moWidgetEffectManager::s_Instance->Update(0.01f, 0.01f);
            briefing.Update(nullptr);
        };
        // Holds the item reached in each frame in which the number of shown sections changed.
        std::vector<int32_t> sectionsAt;
        // The limit of 2000 frames ends the loop if the page stops advancing.
        for (int i = 0; i < 2000 && briefing.GetCurrentItem() < vpPageBriefing::ITEMS; ++i)
        {
            const int32_t shown = briefing.GetShownSections();
            frame();
            if (briefing.GetShownSections() != shown)
                sectionsAt.push_back(briefing.GetCurrentItem());
            // Item 12 lies between the second section, shown at 10, and the third at 15, so the
            // replay interrupts a page that is partly shown.
            if (briefing.GetCurrentItem() == 12 && sectionsAt.size() == 2 && i < 1000)
            {
                // Replay while typing: back to item 0 with the sections hidden.
                T_MO_INPUT_STATE input{};
                moWidget* replay = widgets->FindWidget("BUT_BRIEFING_REPLAY");
                replay->GetCallbacks()->onButtonDown(replay, MO_ACTION_PRIMARY, input);
                EXPECT_EQ(briefing.GetCurrentItem(), 0);
                EXPECT_EQ(briefing.GetShownSections(), 0);
                EXPECT_FALSE(widgets->FindWidget("WID_LOCATION_DATA_FRAME")->IsVisible());
                // Forgets the first pass, so the list compared below comes wholly from the pass
                // after the replay.
                sectionsAt.clear();
                // Makes the condition above false from here on, so the replay happens once, and
                // leaves the second pass up to 999 frames.
                i = 1000;
            }
        }
        // A replay that kept the item or the shown sections would leave the first entries out.
        EXPECT_EQ(sectionsAt, (std::vector<int32_t>{5, 10, 15, 21, 27}));
        EXPECT_EQ(briefing.GetCurrentItem(), vpPageBriefing::ITEMS);

        briefing.Proceed();
        EXPECT_FLOAT_EQ(display.GetFadeRemaining(), 1.0f);
        // Replay had reset the item to 0 before; now that the page is proceeding, the item must
        // stay at the end.
        briefing.Replay();
        EXPECT_EQ(briefing.GetCurrentItem(), vpPageBriefing::ITEMS) << "replay after proceed does nothing";
        display.FadeOut(0.0f, true);
        briefing.Update(nullptr);
        const wbEvent* event = events->GetNext(reader, nullptr);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->argument1, vbaSTATE_PLAY);
        // Proceeding brings play in with a fade of 1 s, against 0.5 s when the briefing is passed
        // over on activation.
        EXPECT_FLOAT_EQ(display.GetFadeRemaining(), 1.0f);
        briefing.Activate(false);
    }
    // Freed while the services still exist, as the stack belongs to them.
    events->FreeConsumer(reader);
    sbMissionSettings::s_Destroy();
    services.Release();
    moWidgetManager::s_Set(nullptr);
}
