// The front end played in process as the program starts it (SDL offscreen, llvmpipe): the intro
// movie on the video page, stretched over the screen, skipped by a key; the home page in the middle of
// the screen with its looping movie behind its logo and buttons; the tutorial button clicked at its
// centre through the window (the pointer moved there and the click given in one frame), which shows
// the loading page and loads the demo mission behind it with the loading thread started and stopped;
// the campaign page with its mission's picture, and the load page reached from it.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/Video/mvMovie.h"
#include "PLATFORM/Window/plWindow.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewMenu/vmMenuInterface.h"
#include "VIEW/ViewMenu/vmPageHome.h"
#include "VIEW/ViewMenu/vmPageLoading.h"
#include "VIEW/ViewMenu/vmPageVideo.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "tests/PLATFORM/Window/plKeyBatch.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
class amaMenuPlay : public tsGameFixture
{
};

using Picture = tsGameFixture::CapturedFrame;

// The generated movies: a scene's plain colour above a strip of flames on dark ground that fills the
// bottom sixth of the frame.
struct Colour
{
    int r, g, b;
};
bool Near(const uint8_t* bgr, const Colour& c)
{
    return std::abs(bgr[2] - c.r) <= 16 && std::abs(bgr[1] - c.g) <= 16 && std::abs(bgr[0] - c.b) <= 16;
}
bool IsScene(const uint8_t* bgr, const std::vector<Colour>& scenes)
{
    for (const Colour& c : scenes)
        if (Near(bgr, c)) return true;
    return false;
}

// A movie stretched over the whole screen shows its scene colour at 30 % of the height (in a movie
// repeated at its own 320 x 240 size that row falls in the strip) and its strip along the bottom edge
// (where a repeated one shows its scene colour), at both sides, where no widget lies; just above its
// strip nothing of the interface hides it either (the hidden cinematics bar lay there on screens
// taller than the interface's 600).
void ExpectStretched(const Picture& picture, const std::vector<Colour>& scenes, const char* movie)
{
    ASSERT_GT(picture.width, 40);
    const int32_t upper = picture.height * 30 / 100, bottom = picture.height - 3;
    const int32_t low = picture.height * 81 / 100;
    for (const int32_t x : {20, picture.width / 2})
    {
        const uint8_t* p = picture.At(x, low);
        EXPECT_TRUE(IsScene(p, scenes)) << movie << ": (" << x << ", " << low << ") is " << int(p[2]) << " "
                                        << int(p[1]) << " " << int(p[0]) << ", not the scene's colour";
    }
    for (const int32_t x : {20, picture.width - 20})
    {
        const uint8_t* above = picture.At(x, upper);
        EXPECT_TRUE(IsScene(above, scenes))
            << movie << ": (" << x << ", " << upper << ") is " << int(above[2]) << " " << int(above[1]) << " "
            << int(above[0]) << ", not the scene's colour";
        const uint8_t* strip = picture.At(x, bottom);
        EXPECT_FALSE(IsScene(strip, scenes)) << movie << ": (" << x << ", " << bottom << ") shows no strip";
        EXPECT_GT(int(strip[2]), int(strip[0]) + 20) << movie << ": the strip's dark red ground or flames";
    }
}

// How many pixels of a widget's rectangle differ between two pictures.
double ChangedShare(const Picture& a, const Picture& b, const moWidget& widget)
{
    int64_t changed = 0, all = 0;
    const int32_t x0 = std::max(0, int32_t(widget.GetX())), y0 = std::max(0, int32_t(widget.GetY()));
    const int32_t x1 = std::min(a.width, int32_t(widget.GetX() + widget.GetWidth()));
    const int32_t y1 = std::min(a.height, int32_t(widget.GetY() + widget.GetHeight()));
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x, ++all)
        {
            const uint8_t *p = a.At(x, y), *q = b.At(x, y);
            if (std::abs(p[0] - q[0]) > 24 || std::abs(p[1] - q[1]) > 24 || std::abs(p[2] - q[2]) > 24)
                ++changed;
        }
    return all ? double(changed) / double(all) : 0.0;
}

TEST_F(amaMenuPlay, TheIntroSkippedByAKeyLeadsHomeWhoseTutorialButtonLoadsTheTutorial)
{
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application, {});
    ASSERT_NE(controller, nullptr);
    const plKeyBatch input(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
    auto frame = [&, controller = controller] { amaLoopFrames(*controller); };
    vwMainInterface* main = vwMainInterface::s_GetInstance();
    vwStateManager* states = main->GetStateManager();
    vmMenuInterface* menu = main->GetMenuInterface();
    const auto page = [&] { return std::string(states->GetPage().GetText()); };

    // The intro plays until a key.
    ASSERT_EQ(page(), "PAGE_VIDEO");
    ASSERT_NE(menu->GetVideoPage()->GetMovie(), nullptr) << "the intro movie";
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(page(), "PAGE_VIDEO") << "the intro plays on";
    ExpectStretched(CaptureFrame(*controller), {{16, 24, 80}, {190, 90, 24}}, "Intro.webm");
    // The menus' own pointer from their first frame: a plain arrow, white outlined in black, with no
    // order's pictogram beside it. With the intro held on one frame, where the pointer rests it
    // changes only grey pixels.
    {
        mvMovie* intro = menu->GetVideoPage()->GetMovie();
        ASSERT_NE(intro, nullptr);
        intro->m_paused = 1;
        const int32_t px = 60, py = 60;
        ASSERT_TRUE(input.QueueMouseMove(px, py));
        for (int i = 0; i < 3; ++i)
            frame();
        const Picture pointed = CaptureFrame(*controller);
        ASSERT_TRUE(input.QueueMouseMove(px + 300, py));
        for (int i = 0; i < 3; ++i)
            frame();
        const Picture unpointed = CaptureFrame(*controller);
        intro->m_paused = 0;
        ASSERT_FALSE(pointed.bgr.empty());
        ASSERT_EQ(pointed.bgr.size(), unpointed.bgr.size());
        int changed = 0, coloured = 0;
        for (int32_t y = py; y < py + 32; ++y)
            for (int32_t x = px; x < px + 32; ++x)
            {
                const uint8_t *p = pointed.At(x, y), *q = unpointed.At(x, y);
                if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) < 24)
                    continue;
                ++changed;
                coloured += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 40 ? 1 : 0;
            }
        EXPECT_GT(changed, 40) << "the pointer is drawn over the intro";
        EXPECT_EQ(coloured, 0) << "the pointer over the intro shows a coloured badge beside its arrow";
    }
    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_SPACE, true}, {SDL_SCANCODE_SPACE, false}}));
    for (int i = 0; i < 50 && page() != "PAGE_HOME"; ++i)
        frame();
    ASSERT_EQ(page(), "PAGE_HOME");
    EXPECT_TRUE(menu->GetHomePage()->IsActive());
    EXPECT_NE(menu->GetHomePage()->GetMovie(), nullptr) << "the menu movie";
    EXPECT_EQ(menu->GetVideoPage()->GetMovie(), nullptr);

    // The tutorial button, once the fade is over.
    for (int i = 0; i < 300 && display->GetFadeRemaining() > 0.0f; ++i)
        frame();
    moWidget* tutorial = moWidgetManager::s_Get()->FindWidget("BUT_MH_TUTO");
    ASSERT_TRUE(tutorial && tutorial->IsVisible() && tutorial->IsEnabled());

    // What the player sees: the menu movie over the whole screen, the logo and the buttons in front
    // of it. With the movie paused on one frame, hiding the logo and a button changes their rectangles
    // and nothing else; where the button was, the movie shows.
    {
        moWidget* logo = moWidgetManager::s_Get()->FindWidget("WID_LOGO_HOME");
        ASSERT_TRUE(logo && logo->IsVisible());
        // The page's 800 x 600 layout lies in the middle of the larger screen, the logo centred over
        // the buttons.
        const moWidget* area = moWidgetManager::s_Get()->FindWidget("WID_PAGE_MENUHOME_AREA");
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->GetX(), float(engine->GetBackBufferWidth() - 800) / 2.0f);
        EXPECT_EQ(area->GetY(), float(engine->GetBackBufferHeight() - 600) / 2.0f);
        EXPECT_NEAR(logo->GetX() + logo->GetWidth() / 2.0f, tutorial->GetX() + tutorial->GetWidth() / 2.0f,
                    1.0f);
        ASSERT_TRUE(input.QueueMouseMove(2, 2)); // the pointer away from every button
        // Paused, the movie shows the same frame until it plays again.
        mvMovie* movie = menu->GetHomePage()->GetMovie();
        ASSERT_NE(movie, nullptr);
        movie->m_paused = 1;
        for (int i = 0; i < 3; ++i)
            frame();
        const Picture shown = CaptureFrame(*controller);
        logo->SetVisible(false);
        tutorial->SetVisible(false);
        const Picture bare = CaptureFrame(*controller);
        logo->SetVisible(true);
        tutorial->SetVisible(true);
        movie->m_paused = 0;
        ASSERT_FALSE(shown.bgr.empty());
        ASSERT_EQ(shown.bgr.size(), bare.bgr.size());
        EXPECT_GT(ChangedShare(shown, bare, *tutorial), 0.3) << "the tutorial button is drawn over the movie";
        EXPECT_GT(ChangedShare(shown, bare, *logo), 0.3) << "the logo is drawn over the movie";
        // The game's name in cream letters on the logo, right of its flame.
        int32_t letters = 0;
        for (int32_t y = int32_t(logo->GetY()); y < int32_t(logo->GetY() + logo->GetHeight()); ++y)
            for (int32_t x = int32_t(logo->GetX() + 88); x < int32_t(logo->GetX() + 304); ++x)
            {
                const uint8_t* p = shown.At(x, y);
                letters += p[2] > 230 && p[1] > 200 && p[0] > 150 ? 1 : 0;
            }
        EXPECT_GT(letters, 600) << "the logo shows the name";
        const uint8_t* under = bare.At(int32_t(tutorial->GetX() + tutorial->GetWidth() / 2),
                                       int32_t(tutorial->GetY() + tutorial->GetHeight() / 2));
        EXPECT_TRUE(IsScene(under, {{110, 24, 12}, {150, 60, 16}})) << "the movie under the button";
        ExpectStretched(bare, {{110, 24, 12}, {150, 60, 16}}, "Menu.webm");
        int64_t elsewhere = 0;
        for (int32_t y = 0; y < shown.height; ++y)
            for (int32_t x = 0; x < shown.width; ++x)
            {
                const bool inLogo = x >= logo->GetX() && x < logo->GetX() + logo->GetWidth() &&
                                    y >= logo->GetY() && y < logo->GetY() + logo->GetHeight();
                const bool inButton = x >= tutorial->GetX() && x < tutorial->GetX() + tutorial->GetWidth() &&
                                      y >= tutorial->GetY() && y < tutorial->GetY() + tutorial->GetHeight();
                if (!inLogo && !inButton && std::memcmp(shown.At(x, y), bare.At(x, y), 3) != 0)
                    ++elsewhere;
            }
        EXPECT_LT(elsewhere, 64) << "pixels changed outside the hidden widgets";
    }
    const int32_t x = int32_t(tutorial->GetX() + tutorial->GetWidth() / 2);
    const int32_t y = int32_t(tutorial->GetY() + tutorial->GetHeight() / 2);
    const uint32_t threads = vmPageLoading::s_GetStartCount();
    // A quick hand: the pointer rests on another button for some frames, then moves to the tutorial
    // button and clicks it at once, the move and the click read in one frame. The click is the
    // tutorial's, not the button the pointer came from.
    const moWidget* options = moWidgetManager::s_Get()->FindWidget("BUT_MH_OPTS");
    ASSERT_TRUE(options && options->IsVisible() && options->IsEnabled());
    ASSERT_TRUE(input.QueueMouseMove(int32_t(options->GetX() + options->GetWidth() / 2),
                                     int32_t(options->GetY() + options->GetHeight() / 2)));
    for (int i = 0; i < 3; ++i)
        frame();
    ASSERT_TRUE(input.QueueMouseMove(x, y));
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, x, y));
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, x, y));
    for (int i = 0; i < 200 && main->GetMode() != vwMainInterface::MODE_GAME; ++i)
        frame();
    ASSERT_EQ(main->GetMode(), vwMainInterface::MODE_GAME)
        << "the tutorial loaded (page '" << page() << "': a click taken by the button the pointer came from)";
    EXPECT_NE(std::string(controller->GetWorldManager()->GetMission().GetText()).find("tutorial"), std::string::npos)
        << "the tutorial's own mission";
    EXPECT_GT(vmPageLoading::s_GetStartCount(), threads) << "the loading page's thread ran";
    EXPECT_FALSE(vmPageLoading::s_IsLoadingThreadRunning()) << "and ended with the load";
    EXPECT_FALSE(menu->GetHomePage()->IsActive());
    EXPECT_EQ(menu->GetHomePage()->GetMovie(), nullptr) << "leaving home destroys its movie";
    for (int i = 0; i < 10; ++i)
        frame();
}
} // namespace

namespace
{
// The centre of the part of a widget that lies on a screen of that size (the pointer can reach no
// other); (-1, -1) when none of it does.
std::pair<int32_t, int32_t> VisibleCentre(const moWidget& widget, int32_t width, int32_t height)
{
    const int32_t x0 = std::max(0, int32_t(widget.GetX())), y0 = std::max(0, int32_t(widget.GetY()));
    const int32_t x1 = std::min(width, int32_t(widget.GetX() + widget.GetWidth()));
    const int32_t y1 = std::min(height, int32_t(widget.GetY() + widget.GetHeight()));
    if (x1 <= x0 || y1 <= y0)
        return {-1, -1};
    return {(x0 + x1) / 2, (y0 + y1) / 2};
}

// At 640 x 480, the smallest screen the options offer, the campaign page laid out for 800 x 600 still
// lets a player pick a mission and start it: the mission's picture (the level seen from above), the
// difficulty and Start each clicked where they show on the screen lead to the loading page and the
// mission.
TEST_F(amaMenuPlay, At640x480TheCampaignPageStartsTheChosenMission)
{
    SetScreenSize(640, 480);
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application, {});
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(engine->GetBackBufferWidth(), 640);
    ASSERT_EQ(engine->GetBackBufferHeight(), 480);
    const plKeyBatch input(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
    auto frame = [&, controller = controller](int count = 1) { amaLoopFrames(*controller, count); };
    vwMainInterface* main = vwMainInterface::s_GetInstance();
    vwStateManager* states = main->GetStateManager();
    const auto page = [&] { return std::string(states->GetPage().GetText()); };
    const auto settle = [&, display = display] {
        for (int i = 0; i < 300 && display->GetFadeRemaining() > 0.0f; ++i)
            frame();
        frame(3);
    };
    const auto click = [&](const char* name) {
        const moWidget* widget = moWidgetManager::s_Get()->FindWidget(name);
        ASSERT_TRUE(widget && widget->IsVisible() && widget->IsEnabled()) << name << " is not shown and enabled";
        const auto [x, y] = VisibleCentre(*widget, 640, 480);
        ASSERT_GE(x, 0) << name << " lies off the screen, at " << widget->GetX() << ", " << widget->GetY();
        ASSERT_TRUE(input.QueueMouseMove(x, y));
        frame(3);
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, x, y));
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, x, y));
        frame(2);
    };

    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_SPACE, true}, {SDL_SCANCODE_SPACE, false}}));
    for (int i = 0; i < 50 && page() != "PAGE_HOME"; ++i)
        frame();
    ASSERT_EQ(page(), "PAGE_HOME");
    settle();
    ASSERT_NO_FATAL_FAILURE(click("BUT_MH_NWCAMP"));
    for (int i = 0; i < 100 && page() != "PAGE_CAMPAIGN"; ++i)
        frame();
    ASSERT_EQ(page(), "PAGE_CAMPAIGN");
    settle();

    // The mission's picture: the demo level seen from above, grass round the burning house.
    {
        const moWidget* image = moWidgetManager::s_Get()->FindWidget("WID_MISSION1_IMAGE");
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->GetStyle().HasTexture());
        EXPECT_EQ(uint32_t(image->GetStyle().GetTexture()), uint32_t(moWidgetManager::s_Get()->FindGraphic("MISSION_DEMO_IMAGE")));
        const Picture shown = CaptureFrame(*controller);
        ASSERT_FALSE(shown.bgr.empty());
        int64_t grass = 0, fire = 0, all = 0;
        for (int32_t y = std::max(0, int32_t(image->GetY())); y < std::min(480, int32_t(image->GetY() + image->GetHeight())); ++y)
            for (int32_t x = std::max(0, int32_t(image->GetX())); x < std::min(640, int32_t(image->GetX() + image->GetWidth())); ++x, ++all)
            {
                const uint8_t* p = shown.At(x, y);
                grass += p[1] > p[2] + 20 && p[1] > p[0] + 20;
                fire += p[2] > 200 && p[2] > p[0] + 100;
            }
        ASSERT_GT(all, 0) << "the picture lies off the screen";
        EXPECT_GT(double(grass) / double(all), 0.3) << "the level's grass";
        EXPECT_GT(fire, 20) << "the fire at the house";
    }

    ASSERT_NO_FATAL_FAILURE(click("BUT_MISSION1"));
    ASSERT_NO_FATAL_FAILURE(click("BUT_DIF_NO"));
    ASSERT_NO_FATAL_FAILURE(click("BUT_STRT_MISS"));
    bool loadingShown = page() == "PAGE_LOADING";
    for (int i = 0; i < 400 && main->GetMode() != vwMainInterface::MODE_GAME; ++i)
    {
        frame();
        loadingShown = loadingShown || page() == "PAGE_LOADING";
    }
    EXPECT_TRUE(loadingShown) << "Start showed no loading page (page '" << page() << "')";
    EXPECT_EQ(main->GetMode(), vwMainInterface::MODE_GAME) << "the mission did not load";
}
} // namespace

namespace
{
// The load page reached from the campaign page by clicks: a save game named with the 32 characters
// the save page allows keeps to the list's name column (the pixels past the column's edge are those
// of the same line without the name), and OK is offered only once a line is chosen.
TEST_F(amaMenuPlay, TheLoadPageKeepsALongNameToItsColumnAndOffersOkOnceALineIsChosen)
{
    std::filesystem::create_directories("Save");
    const std::string longName(32, 'W');
    std::ofstream("Save/" + longName + ".sav") << "not a save game"; // listed by its name only
    SetScreenSize(800, 600);
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application, {});
    ASSERT_NE(controller, nullptr);
    const plKeyBatch input(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
    auto frame = [&](int count = 1) { amaLoopFrames(*controller, count); };
    vwStateManager* states = vwMainInterface::s_GetInstance()->GetStateManager();
    const auto page = [&] { return std::string(states->GetPage().GetText()); };
    const auto settle = [&] {
        for (int i = 0; i < 300 && display->GetFadeRemaining() > 0.0f; ++i)
            frame();
        frame(3);
    };
    const auto click = [&](const moWidget& widget) {
        const auto [x, y] = VisibleCentre(widget, 800, 600);
        ASSERT_GE(x, 0);
        ASSERT_TRUE(input.QueueMouseMove(x, y));
        frame(3);
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, x, y));
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, x, y));
        frame(3);
    };
    const auto find = [](const char* name) { return moWidgetManager::s_Get()->FindWidget(name); };

    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_SPACE, true}, {SDL_SCANCODE_SPACE, false}}));
    for (int i = 0; i < 50 && page() != "PAGE_HOME"; ++i)
        frame();
    ASSERT_EQ(page(), "PAGE_HOME");
    settle();
    ASSERT_NO_FATAL_FAILURE(click(*find("BUT_MH_NWCAMP")));
    for (int i = 0; i < 100 && page() != "PAGE_CAMPAIGN"; ++i)
        frame();
    settle();
    ASSERT_NO_FATAL_FAILURE(click(*find("BUT_CP_LD_GM")));
    for (int i = 0; i < 100 && page() != "PAGE_LOADGAME"; ++i)
        frame();
    ASSERT_EQ(page(), "PAGE_LOADGAME");
    settle();

    auto* list = dynamic_cast<moWidgetListBox*>(find("LIS_LOAD_GAM_LIST"));
    moWidget* ok = find("BUT_LOK");
    ASSERT_TRUE(list && ok);
    ASSERT_EQ(list->GetLineCount(), 1u);
    moWidget* name = list->GetLine(0)->GetCell(0);
    ASSERT_TRUE(name && std::u16string(name->GetText().GetText()) == std::u16string(longName.begin(), longName.end()));
    EXPECT_FALSE(ok->IsEnabled()) << "no line chosen: nothing to load";

    // The name column, which ends where the mission's begins, holds the longest name whole.
    const int32_t edge = int32_t(list->GetX()) + list->GetColumnWidth(0);
    int32_t extent[2] = {0, 0};
    name->GetStyle().GetFontObject()->GetTextExtent(name->GetText().GetText(), extent, 0, ~0u);
    EXPECT_LE(int32_t(name->GetX()) + extent[0], edge) << "the longest name fits its column";
    const int32_t right = int32_t(list->GetX() + list->GetWidth());
    const int32_t top = int32_t(list->GetY()), bottom = top + list->GetLineHeight();
    const Picture named = CaptureFrame(*controller);
    const kxWString kept = name->GetText();
    name->SetText(u"");
    const Picture bare = CaptureFrame(*controller);
    name->SetText(kept.GetText());
    ASSERT_FALSE(named.bgr.empty() || bare.bgr.empty());
    int64_t inside = 0, past = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = int32_t(list->GetX()); x < right; ++x)
            if (std::memcmp(named.At(x, y), bare.At(x, y), 3) != 0)
                ++(x < edge ? inside : past);
    EXPECT_GT(inside, 100) << "the name shows in its column";
    EXPECT_EQ(past, 0) << "pixels past the name column's edge";

    // A click on the line chooses it: OK can load it.
    ASSERT_NO_FATAL_FAILURE(click(*name));
    EXPECT_EQ(list->GetSelectedLine(), 0);
    EXPECT_TRUE(ok->IsEnabled());
}
} // namespace

namespace
{
// What the frames presented while the loading page is up show in its hint list: the engine's
// capture routine is wrapped so that every presented frame is looked at, whoever renders it (the
// frame's own render or the loading page's renders between the loader's steps).
struct LoadingFrames
{
    static inline mgEngineDx::CaptureRoutine capture = nullptr;
    static inline const moWidget* list = nullptr;
    static inline bool watching = false;
    static inline std::vector<int64_t> hint; // the bright pixels of the hint list, frame by frame

    // Bright pixels of the list's rectangle: its text is near white on the dark hint frame.
    static int64_t Bright(const mgImageClass& image)
    {
        int64_t bright = 0;
        const int32_t x0 = std::max(0, int32_t(list->GetX())), y0 = std::max(0, int32_t(list->GetY()));
        const int32_t x1 = std::min(image.GetWidth(), int32_t(list->GetX() + list->GetWidth()));
        const int32_t y1 = std::min(image.GetHeight(), int32_t(list->GetY() + list->GetHeight()));
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
            {
                const uint8_t* p = image.GetPixels() + size_t(y) * size_t(image.GetPitch()) + size_t(x) * 3;
                bright += p[0] > 180 && p[1] > 180 && p[2] > 180;
            }
        return bright;
    }
    static pl3DResult Routine(mgEngineDx* engine)
    {
        const vmPageLoading* page = vmPageLoading::s_GetPage();
        pl3DResult result{};
        if (watching && page && page->IsActive())
        {
            engine->GetCapturedFrames().clear();
            result = capture(engine);
            if (!engine->GetCapturedFrames().empty())
                hint.push_back(Bright(engine->GetCapturedFrames()[0]));
            engine->GetCapturedFrames().clear();
        }
        engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST); // every frame
        return result;
    }
    // Watches the frames from now on, with a fresh record.
    static void Watch(mgEngineDx& engine)
    {
        if (!capture)
            capture = mgEngineDx::s_GetCaptureRoutine();
        mgEngineDx::s_SetCaptureRoutine(&Routine);
        list = moWidgetManager::s_Get()->FindWidget("LIS_MISSION_HINT_TEXT");
        hint.clear();
        watching = true;
        engine.SetCaptureRect(pl3DRect{0, 0, engine.GetBackBufferWidth(), engine.GetBackBufferHeight()});
        engine.SetCaptureMode(mgEngineDx::CAPTURE_LIST);
    }
    static void Stop(mgEngineDx& engine)
    {
        watching = false;
        engine.SetCaptureMode(mgEngineDx::CAPTURE_NONE);
        if (capture)
            mgEngineDx::s_SetCaptureRoutine(capture);
    }
};

// The mission's hint shows on the loading page from its first presented frame, whether the mission
// is started from the campaign page or a game of it is loaded from the load page: both by clicks.
// In a process of its own: the texts of a game started after another in the same process do not draw.
class amaLoadingHintPlay : public tsGameFixture
{
};

TEST_F(amaLoadingHintPlay, TheLoadingPageShowsTheMissionsHintFromItsFirstFrame)
{
    std::filesystem::remove_all("Save");
    SetScreenSize(800, 600);
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application, {});
    ASSERT_NE(controller, nullptr);
    const plKeyBatch input(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
    auto frame = [&](int count = 1) { amaLoopFrames(*controller, count); };
    vwMainInterface* main = vwMainInterface::s_GetInstance();
    vwStateManager* states = main->GetStateManager();
    const auto page = [&] { return std::string(states->GetPage().GetText()); };
    const auto find = [](const char* name) { return moWidgetManager::s_Get()->FindWidget(name); };
    const auto settle = [&] {
        for (int i = 0; i < 300 && display->GetFadeRemaining() > 0.0f; ++i)
            frame();
        frame(3);
    };
    // The pointer on the widget for some frames, then a click; the frames after it are the caller's.
    const auto click = [&](const moWidget* widget) {
        ASSERT_TRUE(widget && widget->IsVisible() && widget->IsEnabled());
        const auto [x, y] = VisibleCentre(*widget, 800, 600);
        ASSERT_GE(x, 0);
        ASSERT_TRUE(input.QueueMouseMove(x, y));
        frame(3);
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, x, y));
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, x, y));
    };
    const auto toPage = [&](const char* wanted) {
        for (int i = 0; i < 100 && page() != wanted; ++i)
            frame();
        ASSERT_EQ(page(), wanted);
        settle();
    };
    // The click given, the frames run until the game interface takes over from the loaded mission.
    const auto loadAndExpectTheHint = [&](const moWidget* button, const char* how) {
        LoadingFrames::Watch(*engine);
        ASSERT_NO_FATAL_FAILURE(click(button));
        for (int i = 0; i < 400 && main->GetMode() != vwMainInterface::MODE_GAME; ++i)
            frame();
        LoadingFrames::Stop(*engine);
        ASSERT_EQ(main->GetMode(), vwMainInterface::MODE_GAME) << how << ": the mission did not load";
        ASSERT_FALSE(LoadingFrames::hint.empty()) << how << ": no frame showed the loading page";
        for (size_t i = 0; i < LoadingFrames::hint.size(); ++i)
            EXPECT_GT(LoadingFrames::hint[i], 500) << how << ": loading frame " << i << " shows no hint text";
    };

    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_SPACE, true}, {SDL_SCANCODE_SPACE, false}}));
    ASSERT_NO_FATAL_FAILURE(toPage("PAGE_HOME"));
    ASSERT_NO_FATAL_FAILURE(click(find("BUT_MH_NWCAMP")));
    ASSERT_NO_FATAL_FAILURE(toPage("PAGE_CAMPAIGN"));
    ASSERT_NO_FATAL_FAILURE(click(find("BUT_MISSION1")));
    frame(3);
    ASSERT_NO_FATAL_FAILURE(loadAndExpectTheHint(find("BUT_STRT_MISS"), "Start on the campaign page"));

    // A game of the mission saved, the mission left for the home page, and the save loaded from the
    // campaign's load page.
    BackToPlay(*controller);
    std::filesystem::create_directories("Save");
    ASSERT_TRUE(controller->SaveGame("Save\\hint"));
    vbaServices::s_GetInstance()->GetEventStack()->PushAbandonGame();
    ASSERT_NO_FATAL_FAILURE(toPage("PAGE_HOME"));
    ASSERT_NO_FATAL_FAILURE(click(find("BUT_MH_NWCAMP")));
    ASSERT_NO_FATAL_FAILURE(toPage("PAGE_CAMPAIGN"));
    ASSERT_NO_FATAL_FAILURE(click(find("BUT_CP_LD_GM")));
    ASSERT_NO_FATAL_FAILURE(toPage("PAGE_LOADGAME"));
    auto* list = dynamic_cast<moWidgetListBox*>(find("LIS_LOAD_GAM_LIST"));
    ASSERT_TRUE(list && list->GetLineCount() == 1u);
    ASSERT_NO_FATAL_FAILURE(click(list->GetLine(0)->GetCell(0)));
    frame(3);
    ASSERT_EQ(list->GetSelectedLine(), 0);
    ASSERT_NO_FATAL_FAILURE(loadAndExpectTheHint(find("BUT_LOK"), "OK on the load page"));
}
} // namespace

namespace
{
// The credits as a player reaches them: Options on the home page, then Credits; the video page plays
// the credits movie over the whole screen: its title, the libraries the game ships with and their
// licences, then its thanks, each scene showing light text; at its end the options page is back. The
// movie runs on a fake clock, 40 ms a frame.
int64_t g_creditsNow = 0;
int64_t CreditsNow()
{
    return g_creditsNow;
}

class amaCreditsPlay : public tsGameFixture
{
protected:
    void TearDown() override
    {
        mvMovie::s_SetClock(nullptr);
        tsGameFixture::TearDown();
    }
};

TEST_F(amaCreditsPlay, TheOptionsCreditsButtonPlaysTheTitleTheLibrariesAndTheThanks)
{
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application, {});
    ASSERT_NE(controller, nullptr);
    const int32_t width = engine->GetBackBufferWidth(), height = engine->GetBackBufferHeight();
    const plKeyBatch input(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
    auto frame = [&, controller = controller](int count = 1) {
        for (int i = 0; i < count; ++i)
        {
            g_creditsNow += 40;
            amaLoopFrames(*controller);
        }
    };
    vwMainInterface* main = vwMainInterface::s_GetInstance();
    vwStateManager* states = main->GetStateManager();
    const auto page = [&] { return std::string(states->GetPage().GetText()); };
    const auto settle = [&, display = display] {
        for (int i = 0; i < 300 && display->GetFadeRemaining() > 0.0f; ++i)
            frame();
        frame(3);
    };
    const auto click = [&](const char* name) {
        const moWidget* widget = moWidgetManager::s_Get()->FindWidget(name);
        ASSERT_TRUE(widget && widget->IsVisible() && widget->IsEnabled()) << name << " is not shown and enabled";
        const auto [x, y] = VisibleCentre(*widget, width, height);
        ASSERT_GE(x, 0);
        ASSERT_TRUE(input.QueueMouseMove(x, y));
        frame(3);
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, x, y));
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, x, y));
        frame(2);
    };
    const auto toPage = [&](const char* wanted) {
        for (int i = 0; i < 100 && page() != wanted; ++i)
            frame();
        ASSERT_EQ(page(), wanted);
        settle();
    };

    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_SPACE, true}, {SDL_SCANCODE_SPACE, false}}));
    ASSERT_NO_FATAL_FAILURE(toPage("PAGE_HOME"));
    ASSERT_NO_FATAL_FAILURE(click("BUT_MH_OPTS"));
    ASSERT_NO_FATAL_FAILURE(toPage("PAGE_OPTION"));
    // From here the movies run on the test's clock.
    g_creditsNow = 0;
    mvMovie::s_SetClock(CreditsNow);
    ASSERT_NO_FATAL_FAILURE(click("BUT_CREDITS"));
    for (int i = 0; i < 20 && page() != "PAGE_VIDEO"; ++i)
        frame();
    ASSERT_EQ(page(), "PAGE_VIDEO");
    const vmPageVideo* video = main->GetMenuInterface()->GetVideoPage();
    ASSERT_NE(video->GetMovie(), nullptr) << "the credits movie";
    EXPECT_STREQ(video->GetMoviePath().GetText(), vmPageVideo::CREDITS_MOVIE);
    // The movie's time; past any scene once the page has let its movie go.
    const auto played = [&] { return video->GetMovie() ? video->GetMovie()->GetTime() : UINT32_MAX; };

    // The middle of each scene: its plain colour near the left edge, light letters over it (the strip
    // of flames below left out).
    const struct
    {
        uint32_t ms;
        Colour scene;
        const char* what;
    } scenes[] = {{1500, {40, 24, 30}, "the title"}, {6500, {20, 30, 64}, "the libraries"}, {11000, {56, 60, 140}, "the thanks"}};
    for (const auto& scene : scenes)
    {
        SCOPED_TRACE(scene.what);
        for (int i = 0; i < 1000 && played() < scene.ms; ++i)
            frame();
        ASSERT_EQ(page(), "PAGE_VIDEO") << "the credits play on";
        const Picture shot = CaptureFrame(*controller);
        ASSERT_EQ(shot.width, width);
        const uint8_t* edge = shot.At(width / 80, height * 5 / 12);
        EXPECT_TRUE(Near(edge, scene.scene)) << int(edge[2]) << " " << int(edge[1]) << " " << int(edge[0]);
        int64_t light = 0;
        for (int32_t y = 0; y < height * 5 / 6 - 16; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                const uint8_t* p = shot.At(x, y);
                light += int(p[0]) + p[1] + p[2] > 450 ? 1 : 0;
            }
        EXPECT_GT(light, int64_t(width) * height / 400) << "light letters over the scene";
    }
    // At its end, back to the options.
    for (int i = 0; i < 200 && page() == "PAGE_VIDEO"; ++i)
        frame();
    EXPECT_EQ(page(), "PAGE_OPTION");
}
} // namespace
