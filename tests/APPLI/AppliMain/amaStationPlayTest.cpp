// The fire station page played as a player reaches it, through the window's input only, at the two
// screen sizes players use (the page's 800 x 600 layout in the middle of the larger one): Station on
// the home page, then each unit's icon clicked. The frames read back show the unit's model in its
// view (pixels that the model's own absence changes, lit, not the view's black), the fireman's
// motion moving it from frame to frame, and the icons of the list still drawn; the country clicked
// stays down after its release and after the pointer has passed over it and left; every country's
// name keeps to its button.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/OverlayWidget/moSceneGraphView.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "VIEW/ViewMenu/vmMenuInterface.h"
#include "VIEW/ViewMenu/vmPageStation.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"
#include "tests/PLATFORM/Window/plKeyBatch.h"

#include <gtest/gtest.h>

#include <chrono>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

namespace
{
using Picture = tsGameFixture::CapturedFrame;

struct Rect
{
    int32_t x0, y0, x1, y1; // x1, y1 past the last pixel
};

// The widget's rectangle on the screen, `inset` pixels in from each side.
Rect RectOf(const moWidget& widget, int32_t inset = 0)
{
    return {int32_t(widget.GetX()) + inset, int32_t(widget.GetY()) + inset,
            int32_t(widget.GetX() + widget.GetWidth()) - inset, int32_t(widget.GetY() + widget.GetHeight()) - inset};
}

bool Differs(const uint8_t* p, const uint8_t* q, int tolerance = 24)
{
    return std::abs(p[0] - q[0]) > tolerance || std::abs(p[1] - q[1]) > tolerance || std::abs(p[2] - q[2]) > tolerance;
}

// Pixels of the rectangle that differ between two pictures.
int64_t Changed(const Picture& a, const Picture& b, const Rect& r, int tolerance = 24)
{
    int64_t changed = 0;
    for (int32_t y = std::max(0, r.y0); y < std::min(a.height, r.y1); ++y)
        for (int32_t x = std::max(0, r.x0); x < std::min(a.width, r.x1); ++x)
            changed += Differs(a.At(x, y), b.At(x, y), tolerance) ? 1 : 0;
    return changed;
}

// The picture as a PPM file in the build's shot folder, for a look at what the player saw.
void Save(const Picture& picture, const std::string& name)
{
    std::ofstream out(std::string(BRIGADE_SHOT_FOLDER) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
        {
            const uint8_t* p = picture.At(x, y);
            const char rgb[3] = {char(p[2]), char(p[1]), char(p[0])};
            out.write(rgb, 3);
        }
}

int64_t Area(const Rect& r)
{
    return int64_t(r.x1 - r.x0) * int64_t(r.y1 - r.y0);
}

class amaStationPlay : public tsGameFixture, public ::testing::WithParamInterface<std::pair<int32_t, int32_t>>
{
};

TEST_P(amaStationPlay, EachUnitPickedShowsItsModelTheIconsStayAndTheCountryStaysDown)
{
    const auto [width, height] = GetParam();
    SetScreenSize(width, height);
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application, {});
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(engine->GetBackBufferWidth(), width);
    const plKeyBatch input(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
    auto frame = [&, controller = controller](int count = 1) { amaLoopFrames(*controller, count); };
    vwStateManager* states = vwMainInterface::s_GetInstance()->GetStateManager();
    const auto page = [&] { return std::string(states->GetPage().GetText()); };
    const auto find = [](const char* name) { return moWidgetManager::s_Get()->FindWidget(name); };
    const auto settle = [&, display = display] {
        for (int i = 0; i < 300 && display->GetFadeRemaining() > 0.0f; ++i)
            frame();
        frame(3);
    };
    const auto toPage = [&](const char* wanted) {
        for (int i = 0; i < 100 && page() != wanted; ++i)
            frame();
        ASSERT_EQ(page(), wanted);
        settle();
    };
    const auto centre = [](const moWidget& widget) {
        return std::pair<int32_t, int32_t>{int32_t(widget.GetX() + widget.GetWidth() / 2),
                                           int32_t(widget.GetY() + widget.GetHeight() / 2)};
    };
    // The pointer on the widget for some frames, a click, then the frames after its release.
    const auto click = [&](const char* name) {
        const moWidget* widget = find(name);
        ASSERT_TRUE(widget && widget->IsVisible() && widget->IsEnabled()) << name << " is not shown and enabled";
        const auto [x, y] = centre(*widget);
        ASSERT_TRUE(input.QueueMouseMove(x, y));
        frame(3);
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, x, y));
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, x, y));
        frame(3);
    };
    // The pointer where no widget of the page answers it: on the page's title.
    const auto pointAway = [&] {
        const auto [x, y] = centre(*find("WID_ST_TITLE"));
        ASSERT_TRUE(input.QueueMouseMove(x, y));
        frame(3);
    };

    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_SPACE, true}, {SDL_SCANCODE_SPACE, false}}));
    ASSERT_NO_FATAL_FAILURE(toPage("PAGE_HOME"));
    ASSERT_NO_FATAL_FAILURE(click("BUT_MH_STATION"));
    ASSERT_NO_FATAL_FAILURE(toPage("PAGE_STATION"));
    vmPageStation* station = vwMainInterface::s_GetInstance()->GetMenuInterface()->GetStationPage();
    ASSERT_NE(station, nullptr);
    ASSERT_EQ(station->GetUnitNames().size(), 2u) << "the demo's fireman and truck";
    ASSERT_NO_FATAL_FAILURE(pointAway());

    // The icons as the page first shows them: drawn (hiding them changes their rectangles).
    moWidget* icons[2] = {find("WID_ST_UNIT0"), find("WID_ST_UNIT1")};
    ASSERT_TRUE(icons[0] && icons[1]);
    const Picture first = CaptureFrame(*controller);
    Save(first, "StationFirst");
    for (moWidget* icon : icons)
    {
        icon->SetVisible(false);
        const Picture bare = CaptureFrame(*controller);
        icon->SetVisible(true);
        EXPECT_GT(Changed(first, bare, RectOf(*icon)), Area(RectOf(*icon)) / 4) << icon->GetName().GetText() << " is not drawn";
    }

    // Each unit by its icon: its model in the view, lit and in front of the view's background.
    moWidget* view = find("REN_ST_UNIT_VIEW");
    ASSERT_NE(view, nullptr);
    const Rect inside = RectOf(*view, 3); // the border left out
    const char* units[2] = {"BUT_ST_UNIT0", "BUT_ST_UNIT1"};
    for (int unit = 0; unit < 2; ++unit)
    {
        SCOPED_TRACE(units[unit]);
        ASSERT_NO_FATAL_FAILURE(click(units[unit]));
        ASSERT_NO_FATAL_FAILURE(pointAway());
        moSceneGraphView* model = station->GetModelView();
        ASSERT_TRUE(model && model->GetActor()) << "no model loaded";
        ASSERT_TRUE(view->IsVisible());
        const Picture shown = CaptureFrame(*controller);
        Save(shown, "Station" + std::to_string(unit) + "_" + std::to_string(width) + "x" + std::to_string(height));
        model->GetActor()->Hide();
        const Picture without = CaptureFrame(*controller);
        model->GetActor()->Show();
        int64_t modelPixels = 0, lit = 0;
        for (int32_t y = inside.y0; y < inside.y1; ++y)
            for (int32_t x = inside.x0; x < inside.x1; ++x)
                if (Differs(shown.At(x, y), without.At(x, y)))
                {
                    ++modelPixels;
                    const uint8_t* p = shown.At(x, y);
                    lit += std::max({p[0], p[1], p[2]}) > 60 ? 1 : 0;
                }
        EXPECT_GT(modelPixels, Area(inside) / 50) << "the model is drawn in its view";
        EXPECT_LT(modelPixels, Area(inside) * 9 / 10) << "the model stands in front of the view's background";
        EXPECT_GT(lit, modelPixels / 10) << "the model is lit, not a black shape";
        // Beside the model the view shows its background, not the model's last frame or garbage.
        EXPECT_LT(Changed(first, without, inside), Area(inside) / 100) << "the view's background";

        if (unit == 0)
        {
            // The fireman moves: frames some time apart differ inside the model. On a loaded machine
            // the first frames that differ may differ by a few pixels only: frames are drawn until
            // the motion shows clearly, with a limit on the wait, not on the number of frames.
            const float before = model->GetAnimTime();
            Picture later = shown;
            int64_t moved = 0;
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (moved <= 20 && std::chrono::steady_clock::now() < limit)
            {
                frame(2);
                later = CaptureFrame(*controller);
                moved = Changed(shown, later, inside, 8);
            }
            EXPECT_GT(model->GetAnimTime(), before) << "the motion's time runs while the view is drawn";
            EXPECT_GT(moved, 20) << "the fireman's motion shows from frame to frame";
        }
        // The list's icons are still drawn as before.
        const Picture now = CaptureFrame(*controller);
        for (moWidget* icon : icons)
            EXPECT_LT(Changed(first, now, RectOf(*icon)), Area(RectOf(*icon)) / 50)
                << icon->GetName().GetText() << " changed once a unit was chosen";
    }

    // A country: down after its release, and after the pointer has passed over it and left.
    const auto state = [&](const char* name) {
        const auto* button = dynamic_cast<const moWidgetButton*>(find(name));
        return button ? button->GetState() : -1;
    };
    ASSERT_EQ(state("BUT_COUNTRY_US"), 2) << "the setting's country is shown down";
    ASSERT_NO_FATAL_FAILURE(click("BUT_COUNTRY_FR"));
    EXPECT_STREQ(wbGlobalSettings::s_Get()->GetString("Country"), "_fr");
    EXPECT_EQ(state("BUT_COUNTRY_FR"), 2) << "released";
    EXPECT_EQ(state("BUT_COUNTRY_US"), 1);
    ASSERT_NO_FATAL_FAILURE(pointAway());
    EXPECT_EQ(state("BUT_COUNTRY_FR"), 2) << "the pointer left it";
    for (const char* name : {"BUT_COUNTRY_FR", "BUT_COUNTRY_US"})
    {
        const auto [x, y] = centre(*find(name));
        ASSERT_TRUE(input.QueueMouseMove(x, y));
        frame(3);
    }
    ASSERT_NO_FATAL_FAILURE(pointAway());
    EXPECT_EQ(state("BUT_COUNTRY_FR"), 2) << "the pointer passed over it";
    EXPECT_EQ(state("BUT_COUNTRY_US"), 1) << "the pointer passed over it";

    // Every country's name keeps to its button: taking a name away changes no pixel outside it.
    const Picture named = CaptureFrame(*controller);
    for (const char* name : {"BUT_COUNTRY_US", "BUT_COUNTRY_FR", "BUT_COUNTRY_GB", "BUT_COUNTRY_GR", "BUT_COUNTRY_UA"})
    {
        SCOPED_TRACE(name);
        moWidget* button = find(name);
        const kxWString text = button->GetText();
        ASSERT_FALSE(text.IsEmpty());
        button->SetText(u"");
        const Picture bare = CaptureFrame(*controller);
        button->SetText(text.GetText());
        const Rect r = RectOf(*button);
        EXPECT_GT(Changed(named, bare, r), 30) << "the name is drawn";
        const Rect around{r.x0 - 40, r.y0, r.x1 + 40, r.y1};
        EXPECT_EQ(Changed(named, bare, around, 0) - Changed(named, bare, r, 0), 0) << "pixels of the name past its button";
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, amaStationPlay,
                         ::testing::Values(std::pair<int32_t, int32_t>{800, 600}, std::pair<int32_t, int32_t>{1024, 768}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });
} // namespace
