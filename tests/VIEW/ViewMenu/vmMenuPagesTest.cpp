// The menu interface and its home and video pages on the main interface with the shipped widgets:
// the pages made once and found by name; the home page's movie, music and buttons; the video page's
// intro, credits and the pages they lead to; a key skipping the movie.
#include "VIEW/ViewMenu/vmPageHome.h"
#include "VIEW/ViewMenu/vmPageLoadGame.h"
#include "VIEW/ViewMenu/vmPageLoading.h"
#include "VIEW/ViewMenu/vmPageVideo.h"

#include "KXLIB/Video/mvMovie.h"
#include "PLATFORM/System/plKeyboard.h"
#include "PLATFORM/Window/plWindowMessage.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaPanel.h"
#include "tests/VIEW/ViewMenu/vmMenuInterfaceFixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Throws when the source movie is missing, which fails the calling test at once instead of leaving
// a page without its movie.
void CopyMovie(const char* name)
{
    fs::copy_file(fs::path(BRIGADE_DATA_FOLDER) / "Video" / name, fs::path("Data/Video") / name,
                  fs::copy_options::overwrite_existing);
}

class vmMenuPages : public vmMenuFixture
{
};

TEST_F(vmMenuPages, TheMenuMakesItsPagesOnceAndTheyAreFoundByName)
{
    const struct
    {
        const char* name;
        uint16_t id;
    } pages[] = {{"PAGE_HOME", vmPageHome::ID},
                 {"PAGE_LOADGAME", vmPageLoadGame::ID},
                 {"PAGE_LOADING", vmPageLoading::ID},
                 {"PAGE_VIDEO", vmPageVideo::ID}};
    // The lookup goes through the panel list of the main interface, not the menu's own list, so it
    // also shows that the pages were registered there.
    for (const auto& p : pages)
    {
        SCOPED_TRACE(p.name);
        const vbaPanel* page = main->GetPanelList()->FindByName(p.name);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetId(), p.id);
    }
    std::vector<std::string> order;
    for (const vbaPage* page : Menu()->GetPages())
        order.emplace_back(page->GetName().GetText());
    EXPECT_EQ(order, (std::vector<std::string>{"PAGE_HOME", "PAGE_OPTION", "PAGE_LOADGAME", "PAGE_LOADING",
                                               "PAGE_CAMPAIGN", "PAGE_NETWORK_LOBBY", "PAGE_NETWORK_SESSION",
                                               "PAGE_STATION", "PAGE_VIDEO"}))
        << "creation order: the builds, the updates and the panel list follow it";
    // The count is taken before the second Init, which has to succeed without adding pages.
    const size_t count = Menu()->GetPages().size();
    EXPECT_TRUE(Menu()->Init(main->GetServices(), main->GetPanelList()));
    EXPECT_EQ(Menu()->GetPages().size(), count) << "a second Init keeps the pages";

    // The test makes no Build call of its own: starting the menu interface has to build the pages
    // before it activates the named one.
    ASSERT_TRUE(main->StartMenuInterface("PAGE_HOME"));
    EXPECT_EQ(Menu()->GetFoundVideoPage(), static_cast<vbaPage*>(Menu()->GetVideoPage()));
    EXPECT_TRUE(Menu()->GetHomePage()->IsActive());
    EXPECT_TRUE(Widget("WID_PAGE_MENUHOME")->IsVisible());
    EXPECT_FALSE(Widget("WID_PAGE_VIDEO")->IsVisible()) << "the build hides every page";
    main->StopMenuInterface(0);
    EXPECT_FALSE(Menu()->GetHomePage()->IsActive());
    EXPECT_FALSE(Widget("WID_PAGE_MENUHOME")->IsVisible());
    EXPECT_FALSE(Widget("WID_PAGE_MENUHOME")->IsEnabled()) << "a hidden page takes no mouse";
}

TEST_F(vmMenuPages, TheHomePageStartsItsMusicAndItsMovieAnewEachTime)
{
    ASSERT_TRUE(Menu()->Build());
    vmPageHome* home = Menu()->GetHomePage();
    // Copied after Build, which is early enough because the page opens its movie on activation.
    CopyMovie("Menu.webm");

    home->Activate(true);
    EXPECT_STREQ(Music().GetText(), "MENU_MUSIC");
    mvMovieFullScreen* first = home->GetMovie();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->m_loop);
    EXPECT_EQ(video->GetMovieCount(), 1u);

    home->Activate(false);
    EXPECT_EQ(home->GetMovie(), nullptr);
    EXPECT_EQ(video->GetMovieCount(), 0u) << "leaving destroys the movie";

    home->Activate(true);
    // The count is checked instead of comparing with the first pointer, since a new movie may be
    // given the address of the destroyed one.
    ASSERT_NE(home->GetMovie(), nullptr);
    EXPECT_EQ(video->GetMovieCount(), 1u) << "a new movie, from its start";
    home->Activate(false);
}

TEST_F(vmMenuPages, TheHomeButtonsAskForTheirPages)
{
    ASSERT_TRUE(Menu()->Build());
    vmPageHome* home = Menu()->GetHomePage();
    // Answers the choice of tutorial without any user; the path set here must come back as the
    // text of the load event below.
    vmGetMenuHooks().chooseTutorial = [](kxString& file) {
        file = "data\\design\\mission\\tutorial.level";
        return true;
    };
    // Set to true against the fixture's false, so the check after the loop proves that the options
    // button cleared it.
    vmMenuFlags::s_optionsFromGame = true;
    const struct
    {
        const char* button;
        int32_t type;
        const char* page; // the change-state request's page
    } cases[] = {
        {"BUT_MH_NWCAMP", vbaEVENT_CHANGE_STATE, "PAGE_CAMPAIGN"},
        {"BUT_MH_MULTI", vbaEVENT_CHANGE_STATE, "PAGE_NETWORK_LOBBY"},
        {"BUT_MH_STATION", vbaEVENT_CHANGE_STATE, "PAGE_STATION"},
        {"BUT_MH_OPTS", vbaEVENT_CHANGE_STATE, "PAGE_OPTION"},
        {"BUT_MH_EXIT", vbaEVENT_QUIT, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        // Each case starts from an inactive page, which also ends the showing of the case before.
        home->Activate(false);
        // The handler may either refuse the press or accept it, but an accepted press must push no
        // event. When it refuses, Take is not evaluated here and the next line does the check.
        EXPECT_TRUE(Press(c.button) == false || Take().empty());
        EXPECT_TRUE(Take().empty()) << "nothing while the page is not shown";
        home->Activate(true);
        EXPECT_TRUE(Press(c.button));
        const auto seen = Take();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].type, c.type);
        EXPECT_EQ(seen[0].text, c.page);
        if (c.type == vbaEVENT_CHANGE_STATE)
            EXPECT_EQ(seen[0].argument1, vbaSTATE_GENERIC_PAGE);
    }
    // The page is still active from the last case, as the tutorial press below needs.
    EXPECT_FALSE(vmMenuFlags::s_optionsFromGame) << "the options open as from the home page";

    // The tutorial: the loading page and the load of the tutorial at difficulty 2.
    EXPECT_TRUE(Press("BUT_MH_TUTO"));
    // One press gives both events, and their order matters: the loading page is requested before
    // the load itself.
    const auto seen = Take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, vbaEVENT_CHANGE_STATE);
    EXPECT_EQ(seen[0].text, "PAGE_LOADING");
    EXPECT_EQ(seen[1].type, vbaEVENT_LOAD);
    EXPECT_EQ(seen[1].text, "data\\design\\mission\\tutorial.level");
    EXPECT_EQ(seen[1].argument2, 2) << "the difficulty";
    home->Activate(false);
}

TEST_F(vmMenuPages, TheVideoPagePlaysTheIntroThenTheCreditsAndLeadsOn)
{
    // The cases cross the presence of the intro with the level. The two spellings that differ only
    // in case must lead to the session page; the other levels lead home.
    const struct
    {
        bool intro;          // "Intro.webm" exists
        const char* level;   // "NetworkLevel"
        const char* first;   // the page after the first showing
    } cases[] = {
        {true, "", "PAGE_HOME"},
        {true, "gAmEsPy", "PAGE_NETWORK_SESSION"},
        {false, "GameSpy", "PAGE_NETWORK_SESSION"},
        {false, "Lan", "PAGE_HOME"},
    };
    CopyMovie("Credits.webm");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.intro << " " << c.level);
        // An intro copied for an earlier case would still be there; removing a file that does not
        // exist is no error.
        fs::remove("Data/Video/Intro.webm");
        if (c.intro)
            CopyMovie("Intro.webm");
        EXPECT_EQ(vmPageVideo::s_MovieExists(vmPageVideo::INTRO_MOVIE), c.intro) << "\"Intro.bik\" is the webm";
        settings->Set("NetworkLevel", c.level);
        vwMainInterface::s_DestroyInstance(); // a fresh video page: its first showing
        main = vwMainInterface::s_CreateInstance();
        main->LoadInterfaceData(&scheduler);
        // The old reader belonged to the event stack of the destroyed interface.
        reader = Events()->AllocConsumer();
        ASSERT_TRUE(Menu()->Build());
        vmPageVideo* page = Menu()->GetVideoPage();

        // Music is started first, so finding none after the activation shows that the page stopped
        // it.
        sound->GetStreamManager()->PlayStream("MENU_MUSIC");
        page->Activate(true);
        EXPECT_TRUE(Music().IsEmpty()) << "the movie plays without music";
        EXPECT_STREQ(page->GetMoviePath().GetText(), vmPageVideo::INTRO_MOVIE);
        // Without the file the page still becomes active and keeps the intro's path, but has no
        // movie; its first Update then ends the showing.
        EXPECT_EQ(page->GetMovie() != nullptr, c.intro);
        page->Update(nullptr);
        if (c.intro)
        {
            EXPECT_TRUE(page->IsActive()) << "the intro plays on";
            EXPECT_TRUE(Take().empty());
            page->Finish(); // as a key or a click does
        }
        else
            EXPECT_FALSE(page->IsActive()) << "no intro: on at the first update";
        // Both branches, the explicit Finish and the first Update without a movie, must leave
        // exactly one request.
        auto seen = Take();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].type, vbaEVENT_CHANGE_STATE);
        EXPECT_EQ(seen[0].text, c.first);
        // In the cases without an intro the page is already inactive here, and the checks below
        // must hold all the same.
        page->Activate(false);
        EXPECT_STREQ(Music().GetText(), "MENU_MUSIC") << "the next page has the menu music";
        EXPECT_EQ(video->GetMovieCount(), 0u);
        // Holds even when there was no intro to play, so the next activation chooses the credits
        // in every case.
        EXPECT_TRUE(page->IsIntroDone());

        // Later showings: the credits, then the options.
        page->Activate(true);
        EXPECT_STREQ(page->GetMoviePath().GetText(), vmPageVideo::CREDITS_MOVIE);
        EXPECT_NE(page->GetMovie(), nullptr);
        page->Finish();
        seen = Take();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, "PAGE_OPTION");
        page->Activate(false);
    }
}

TEST_F(vmMenuPages, AKeySkipsTheMovie)
{
    CopyMovie("Intro.webm");
    ASSERT_TRUE(main->StartMenuInterface("PAGE_VIDEO"));
    vmPageVideo* page = Menu()->GetVideoPage();
    ASSERT_TRUE(page->IsActive());
    ASSERT_NE(page->GetMovie(), nullptr);
    // Drops the events of the start, leaving those caused by the key.
    Take();
    // The key enters as a window message and not through Finish, so the whole way from the
    // interface to the active page is covered.
    vwMainInterface::s_OnWindowMessage(1, plWM_KEYDOWN, ' ', 0x00390001);
    vwMainInterface::s_OnWindowMessage(1, plWM_KEYUP, ' ', 0xC0390001);
    const auto seen = Take();
    ASSERT_FALSE(seen.empty());
    // The key may cause other events before the page request, so only the last one is checked.
    EXPECT_EQ(seen.back().type, vbaEVENT_CHANGE_STATE);
    EXPECT_EQ(seen.back().text, "PAGE_HOME");
    EXPECT_FALSE(page->IsActive());
    main->StopMenuInterface(0);
    // The fixture's TearDown does not reset the keyboard, so the test that sent keys does it.
    plResetKeyboard();
}
} // namespace

TEST_F(vmMenuPages, EveryPageRunsTensOfThousandsOfFramesWithoutMakingWidgets)
{
    ASSERT_TRUE(Menu()->Build());
    moWidgetManager* widgets = moWidgetManager::s_Get();
    for (vbaPage* page : Menu()->GetPages())
    {
        SCOPED_TRACE(page->GetName().GetText());
        page->Activate(true);
        // Stops as soon as the page leaves by itself. No movie is copied in this test, so the
        // video page, for one, goes inactive at its first Update.
        const auto run = [&](int32_t frames) {
            for (int32_t i = 0; i < frames && page->IsActive(); ++i)
            {
                page->Update(nullptr);
                widgets->Update();
                Take(); // the interface's events of the frame are read and dropped
                main->GetServices()->Update(nullptr);
            }
        };
        run(50);
        // Widgets made during the first 50 frames are allowed. After them the number must stand
        // still: a page making one widget per frame would raise it by 20000.
        const int32_t made = widgets->GetRunningNumber();
        run(20000);
        EXPECT_EQ(widgets->GetRunningNumber(), made) << "a page's frames make no widgets";
        // Closes the page before the next one opens, unless it has already left by itself.
        if (page->IsActive())
            page->Activate(false);
    }
}
