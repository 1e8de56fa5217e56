// Scroll bars, vertical and horizontal: the layout of the arrows and the thumb, the steps of the
// arrows, the track and the wheel, thumb dragging, the repeat of a held arrow and the description keys.
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "KXLIB/OverlayWidget/moWidgetHScrollBar.h"
#include "KXLIB/OverlayWidget/moWidgetVScrollBar.h"
#include "tests/KXLIB/OverlayWidget/moWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>

namespace
{
// Time stands still until a test adds to now, so the repeat of a held arrow can be stepped
// exactly.
class StepClock : public kxClock
{
public:
    int64_t GetTime() override { return now; }
    int64_t now = 0;
};

// One bar seen along its axis: "along" is y for the vertical bar, x for the horizontal one.
struct Bar
{
    // Owned by the manager. After Remove the widget is gone and the Bar must not be used again.
    moWidget* widget = nullptr;
    // Must match the widget's real class, because the casts below rely on it without checking.
    bool vertical = true;

    int32_t Position() const
    {
        return vertical ? static_cast<moWidgetVScrollBar*>(widget)->GetScrollPosition()
                        : static_cast<moWidgetHScrollBar*>(widget)->GetScrollPosition();
    }
    int32_t Travel() const
    {
        return vertical ? static_cast<moWidgetVScrollBar*>(widget)->GetTravel()
                        : static_cast<moWidgetHScrollBar*>(widget)->GetTravel();
    }
    bool Dragging() const
    {
        return vertical ? static_cast<moWidgetVScrollBar*>(widget)->IsThumbDragging()
                        : static_cast<moWidgetHScrollBar*>(widget)->IsThumbDragging();
    }
    void Set(int32_t position, int32_t range) const
    {
        if (vertical)
            static_cast<moWidgetVScrollBar*>(widget)->SetScrollPosition(position, range);
        else
            static_cast<moWidgetHScrollBar*>(widget)->SetScrollPosition(position, range);
    }
    // Looks a sub-widget up by the name it gets when the bar creates its children. The two bar
    // classes use different names for the same part.
    moWidget* Part(const char* vName, const char* hName) const { return widget->FindChild(vertical ? vName : hName); }
    moWidget* First() const { return Part("VsBtnUp", "HsBtnLeft"); }
    moWidget* Second() const { return Part("VsBtnDown", "HsBtnRight"); }
    moWidget* Thumb() const { return Part("VsBtnThmb", "HsBtnThmb"); }
    // Offset and length of a part along the bar, relative to the bar.
    float Offset(const moWidget* part) const { return vertical ? part->GetY() - widget->GetY() : part->GetX() - widget->GetX(); }
    float Length(const moWidget* part) const { return vertical ? part->GetHeight() : part->GetWidth(); }
    float Across(const moWidget* part) const { return vertical ? part->GetWidth() : part->GetHeight(); }
};

// Runs the same checks on both bar classes: positions are given along the bar and turned into x or
// y here, so a test needs no separate code for each direction.
class moWidgetScrollBarTest : public moWidgetFixture
{
protected:
    // A bar 16 across and length along, at (100, 100), with its sub-widgets.
    Bar Make(bool vertical, float length)
    {
        Bar bar;
        bar.vertical = vertical;
        // The base class must be named, because the Make of this class hides the one it inherits.
        if (vertical)
            bar.widget = moWidgetFixture::Make<moWidgetVScrollBar>(root, "BAR", 100, 100, 16, length);
        else
            bar.widget = moWidgetFixture::Make<moWidgetHScrollBar>(root, "BAR", 100, 100, length, 16);
        // Creates the arrows and the thumb, which the part lookups above depend on.
        bar.widget->CreateChildren();
        return bar;
    }
    // Moves the mouse to a point along the bar (across: its middle) and updates the focus.
    void MoveAlong(const Bar& bar, float along)
    {
        // The 8 is half of the bar's width of 16, which keeps the pointer over the bar whatever
        // the distance along it.
        const float x = bar.vertical ? bar.widget->GetX() + 8 : bar.widget->GetX() + along;
        const float y = bar.vertical ? bar.widget->GetY() + along : bar.widget->GetY() + 8;
        manager.OnMouseMove(static_cast<int32_t>(x), static_cast<int32_t>(y));
        manager.Update();
    }
    // Presses and releases with no Update between, so an arrow steps once and has no time to
    // repeat.
    void ClickAlong(const Bar& bar, float along)
    {
        MoveAlong(bar, along);
        manager.OnButtonDown(moWidgetManager::BUTTON_LEFT);
        manager.OnButtonUp(moWidgetManager::BUTTON_LEFT);
    }
    void Remove(const Bar& bar)
    {
        // Bars share one name and one place, so the old one must be fully deleted, Update
        // included, before the next is made.
        manager.RemoveWidget(bar.widget);
        manager.Update();
    }
};

// The track is the length less two 16 pixel arrows: 200 gives 168. For 10 positions the thumb is
// 163 - 3 x 10 = 133, which leaves 168 - 133 = 35 of travel. The thumb's offset is 16 + travel x
// position / (range - 1) in whole pixels, so position 4 gives 16 + 140 / 9 = 31.
TEST_F(moWidgetScrollBarTest, TheThumbShrinksThreePixelsAPositionDownToFiveAndSitsByThePosition)
{
    struct Case
    {
        float length;
        int32_t position, range;
        // The offset is measured from the start of the bar, so it includes the first arrow's 16
        // pixels.
        float thumb, thumbOffset;
        int32_t travel;
    } const cases[] = {
        {200, 9, 10, 133, 51, 35},
        {200, 0, 10, 133, 16, 35},
        {200, 4, 10, 133, 16 + 35 * 4 / 9, 35},
        {200, 0, 1, 168, 16, 0},            // the whole track
        {200, 5, 1000000, 5, 16, 163}, // the least thumb
        {200, INT_MAX - 1, INT_MAX, 5, 16 + 163, 163}, // travel x position in 64 bits
        {40, 1, 3, 5, 16 + 1, 3},
    };
    for (const bool vertical : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << (vertical ? "vertical " : "horizontal ") << c.length << " long, "
                                            << c.position << " of " << c.range);
            const Bar bar = Make(vertical, c.length);
            // A missing thumb would otherwise be followed as a null pointer in the checks below.
            ASSERT_NE(bar.Thumb(), nullptr);
            bar.Set(c.position, c.range);
            EXPECT_EQ(bar.Position(), c.position);
            EXPECT_EQ(bar.Travel(), c.travel);
            EXPECT_FLOAT_EQ(bar.Length(bar.Thumb()), c.thumb);
            EXPECT_FLOAT_EQ(bar.Offset(bar.Thumb()), c.thumbOffset);
            EXPECT_FLOAT_EQ(bar.Across(bar.Thumb()), 16.0f);
            for (const moWidget* arrow : {bar.First(), bar.Second()})
            {
                EXPECT_FLOAT_EQ(bar.Length(arrow), 16.0f) << "square arrows";
                EXPECT_FLOAT_EQ(bar.Across(arrow), 16.0f);
            }
            EXPECT_FLOAT_EQ(bar.Offset(bar.First()), 0.0f);
            // The second arrow ends exactly where the bar ends, whatever the length.
            EXPECT_FLOAT_EQ(bar.Offset(bar.Second()), c.length - 16);
            Remove(bar);
        }
}

// An arrow moves one position and a click on the track three. At position 8 the thumb covers 47 to
// 180, so 182 is still track, since the arrow starts at 184; 8 + 3 is held at 9. At position 2 the
// thumb starts at 23, so 17 lies above it, and 2 - 3 is held at 0.
TEST_F(moWidgetScrollBarTest, ArrowsTrackAndWheelStepClampedAndTheSubButtonsKeepNoState)
{
    struct Step
    {
        const char* what;
        int32_t start;
        float along; // click point along the bar; < 0: a wheel turn of -along
        // A notch is 120 and a positive turn goes towards 0: -240 moves two positions on, while 60
        // is less than a notch and moves nothing.
        int32_t wheel;
        int32_t end;
    } const steps[] = {
        {"first arrow", 5, 8, 0, 4},
        {"first arrow at 0", 0, 8, 0, 0},
        {"second arrow", 5, 192, 0, 6},
        {"second arrow at the end", 9, 192, 0, 9},
        {"track below the thumb", 0, 170, 0, 3},
        {"track below the thumb, clamped", 8, 182, 0, 9},
        {"track above the thumb", 9, 20, 0, 6},
        {"track above the thumb, clamped", 2, 17, 0, 0},
        {"a notch up", 5, -1, 120, 4},
        {"two notches down", 5, -1, -240, 7},
        {"less than a notch", 5, -1, 60, 5},
        {"wheel clamped", 8, -1, -1200, 9},
    };
    for (const bool vertical : {true, false})
    {
        const Bar bar = Make(vertical, 200); // range 10: thumb 133, travel 35
        for (const Step& s : steps)
        {
            SCOPED_TRACE(testing::Message() << (vertical ? "vertical: " : "horizontal: ") << s.what);
            // Each step sets its own start, so the steps do not depend on each other although they
            // share one bar.
            bar.Set(s.start, 10);
            // A non-zero wheel value selects the wheel turn, and the click point is then not used.
            if (s.wheel)
            {
                // The pointer must be over the bar first, because the wheel goes to the widget
                // under it.
                MoveAlong(bar, 100);
                manager.OnMouseWheel(s.wheel);
            }
            else
                ClickAlong(bar, s.along);
            EXPECT_EQ(bar.Position(), s.end);
            // The bar handles the clicks on its parts itself: after a full press and release each
            // sub-button must still report -1.
            for (const moWidget* part : {bar.First(), bar.Second(), bar.Thumb()})
                EXPECT_EQ(static_cast<const moWidgetButton*>(part)->GetState(), -1);
            EXPECT_FALSE(bar.Dragging());
        }
        Remove(bar);
    }
}

// While the button is held, the position is worked out from where the mouse is, not from how far
// it has moved, and is kept within 0 to range - 1.
TEST_F(moWidgetScrollBarTest, TheDraggedThumbFollowsTheMouseUntilReleasedExceptWithoutTravel)
{
    for (const bool vertical : {true, false})
    {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        const Bar bar = Make(vertical, 200);
        bar.Set(0, 10);
        MoveAlong(bar, 20); // on the thumb
        manager.OnButtonDown(moWidgetManager::BUTTON_LEFT);
        EXPECT_TRUE(bar.Dragging());
        EXPECT_EQ(bar.Position(), 0) << "a press on the thumb does not step";
        // (mouse - end of the first arrow) x range / travel: 21 x 10 / 35 = 6.
        MoveAlong(bar, 16 + 21);
        EXPECT_EQ(bar.Position(), 6);
        // Far past the end: (400 - 16) x 10 / 35 gives 109, which is held at the last position, 9.
        MoveAlong(bar, 400); // held: the focus stays on the bar
        EXPECT_EQ(bar.Position(), 9);
        // Before the start of the bar the result would be negative, so it is held at 0.
        MoveAlong(bar, -50);
        EXPECT_EQ(bar.Position(), 0);
        manager.OnButtonUp(moWidgetManager::BUTTON_LEFT);
        EXPECT_FALSE(bar.Dragging());
        MoveAlong(bar, 16 + 21);
        EXPECT_EQ(bar.Position(), 0) << "released: the thumb stays";
        Remove(bar);

        // A bar too short for its thumb: no travel, and a drag changes nothing.
        const Bar shortBar = Make(vertical, 37);
        // The arrows take 32 of the 37 pixels and the least thumb takes the other 5. With a travel
        // of 0, the division used for dragging has no valid result, so the position must stay as
        // it is.
        shortBar.Set(1, 3);
        ASSERT_EQ(shortBar.Travel(), 0);
        // The thumb covers 16 to 21, so this point starts a drag and not a step on the track.
        MoveAlong(shortBar, 18);
        manager.OnButtonDown(moWidgetManager::BUTTON_LEFT);
        ASSERT_TRUE(shortBar.Dragging());
        MoveAlong(shortBar, 19);
        MoveAlong(shortBar, 35);
        EXPECT_EQ(shortBar.Position(), 1);
        manager.OnButtonUp(moWidgetManager::BUTTON_LEFT);
        Remove(shortBar);
    }
}

// The repeat happens in Update, from the time the clock reports, so the clock is moved on before
// each frame.
TEST_F(moWidgetScrollBarTest, AHeldArrowStepsOnThePressThenEachTimeMoreThanTheRepeatPeriodHasGone)
{
    StepClock clock;
    manager.SetClock(&clock);
    for (const bool vertical : {true, false})
    {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        const Bar bar = Make(vertical, 200);
        bar.Set(0, 10);
        MoveAlong(bar, 192);
        manager.OnButtonUp(moWidgetManager::BUTTON_LEFT); // the repeat count starts from 0
        manager.OnButtonDown(moWidgetManager::BUTTON_LEFT);
        EXPECT_EQ(bar.Position(), 1);
        // 350 ms in frames of 50 ms: the count passes 100 at 150, 250 and 350.
        for (int frame = 0; frame < 7; ++frame)
        {
            // The remainder is carried over: at 150 the bar steps and 50 stay, 200 makes it
            // exactly 100, which is not enough, and 250 makes it 150 and steps again. Starting
            // from zero after each step would lose the third one.
            clock.now += 50;
            manager.Update();
        }
        // One step from the press and three from the repeats.
        EXPECT_EQ(bar.Position(), 4);
        manager.OnButtonUp(moWidgetManager::BUTTON_LEFT);
        for (int frame = 0; frame < 7; ++frame)
        {
            clock.now += 50;
            manager.Update();
        }
        EXPECT_EQ(bar.Position(), 4) << "released, nothing repeats";
        Remove(bar);
    }
    // The clock is a local of this test, so the manager must let go of it before it disappears.
    manager.SetClock(nullptr);
}

// The count belongs to the manager and both kinds of bar use it, so what one bar leaves in it is
// there for the next.
TEST_F(moWidgetScrollBarTest, OnlyTheVerticalBarsReleaseResetsTheSharedRepeatCount)
{
    for (const bool vertical : {true, false})
    {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        const Bar bar = Make(vertical, 200);
        bar.Set(0, 10);
        MoveAlong(bar, 100);
        // The accessor returns a reference, so the test can plant a value. Any non-zero number
        // would show whether the release cleared it.
        manager.KeyRepeatAccumulator() = 70;
        manager.OnButtonUp(moWidgetManager::BUTTON_LEFT);
        // The two classes differ here: the vertical bar sets the count to 0, the horizontal one
        // leaves the 70 in place.
        EXPECT_EQ(manager.KeyRepeatAccumulator(), vertical ? 0 : 70);
        Remove(bar);
    }
}

TEST_F(moWidgetScrollBarTest, DescriptionsSetPositionAndRangeAndRestyleTheSubButtons)
{
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before LoadDescription reads it. The [Up] section makes no new button: EQUIVALENT names the
    // arrow the bar V already has.
    std::ofstream("Bars.ini", std::ios::binary)
        << "[V]\nTYPE = VSCROLL\nPARENT = ROOT\nSIZE = 10 10 16 200\nVISIBLE = 1\nENABLE = 1\nVS_POSITION = 2\nVS_RANGE = 5\n"
        << "[H]\nTYPE = HSCROLL\nPARENT = ROOT\nSIZE = 40 10 200 16\nVISIBLE = 1\nENABLE = 1\nHS_POSITION = 2\nHS_RANGE = 5\n"
        << "[Up]\nTYPE = BUTTON\nPARENT = V\nEQUIVALENT = VsBtnUp\nVISIBLE = 1\nENABLE = 1\nBACK_COLOR = 1 2 3 4\n";
    ASSERT_TRUE(manager.LoadDescription("Bars.ini"));
    auto* v = static_cast<moWidgetVScrollBar*>(manager.FindWidget("V"));
    auto* h = static_cast<moWidgetHScrollBar*>(manager.FindWidget("H"));
    ASSERT_NE(v, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(v->GetScrollPosition(), 2);
    EXPECT_EQ(v->GetRange(), 5);
    EXPECT_EQ(h->GetScrollPosition(), 2);
    EXPECT_EQ(h->GetRange(), 5);
    ASSERT_NE(v->GetFirstArrow(), nullptr);
    // Names are matched exactly, so finding "UP" for the section [Up] shows that loading turns
    // section names into capitals.
    EXPECT_EQ(v->GetFirstArrow(), manager.FindWidget("UP", v)) << "restyled through EQUIVALENT, it takes the section's name";
    // The fourth value of BACK_COLOR goes into the top byte, followed by the first three in order.
    EXPECT_EQ(v->GetFirstArrow()->GetStyle().GetBackColor(), 0x04010203u);
    // No section restyles this part, so it keeps the mixed-case name it was created with.
    EXPECT_EQ(h->GetThumb(), manager.FindWidget("HsBtnThmb", h));

    // Restyled with only the range: the vertical bar goes back to its start, the horizontal one keeps both.
    std::ofstream("Bars.ini", std::ios::binary)
        << "[V2]\nTYPE = VSCROLL\nPARENT = ROOT\nEQUIVALENT = V\nVISIBLE = 1\nENABLE = 1\nVS_RANGE = 7\n"
        << "[H2]\nTYPE = HSCROLL\nPARENT = ROOT\nEQUIVALENT = H\nVISIBLE = 1\nENABLE = 1\nHS_RANGE = 7\n";
    // The second load restyles the same two bars, so the pointers taken after the first load are
    // still the ones to check.
    ASSERT_TRUE(manager.LoadDescription("Bars.ini"));
    EXPECT_EQ(v->GetScrollPosition(), 0);
    // The 7 is not taken either: without VS_POSITION the vertical bar falls back to a single
    // position, whose thumb fills the track and leaves no travel.
    EXPECT_EQ(v->GetRange(), 1);
    EXPECT_EQ(v->GetTravel(), 0);
    EXPECT_EQ(h->GetScrollPosition(), 2);
    EXPECT_EQ(h->GetRange(), 5);
}
} // namespace
