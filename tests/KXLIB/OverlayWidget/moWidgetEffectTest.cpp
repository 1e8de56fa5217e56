// Timed widget effects: the manager's list (one entry and one Begin per start, ends dropped after the
// pass, stops from inside a pass, deleted effects and removed widgets), and each effect's course over
// its updates: blink, show-blink, frame animation, colour fade, typed text (on a widget and into a
// list box) and move.
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "tests/KXLIB/OverlayWidget/moWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Drives timed effects by hand: each test builds widgets under the fixture's root, starts effects
// through the manager and calls Update with a chosen game step and real step, then reads the
// widget's state after each call. Nothing depends on a real clock, so a course over time can be
// written as a list or string of expected states. The effects are mostly locals of the test body,
// so the test owns them and the manager only lists them. One still running at the end of a test is
// destroyed before the fixture's manager, and its destruction must take it off the list.
class moWidgetEffectTest : public moWidgetFixture
{
protected:
    moWidgetEffectManager& Effects() { return *manager.GetEffectManager(); }
    static std::u16string Text(const moWidget& w) { return w.GetText().GetText(); }
};

// An effect that counts its Begins and runs for a number of updates; it can stop another effect
// from inside its update.
class CountingEffect : public moWidgetEffect
{
public:
    // The duration of 1 second passed to the base plays no part in the end: only the count of
    // updates left decides it.
    CountingEffect(moWidget* target, int32_t updates) : moWidgetEffect(target, 1.0f, TIME_GAME), m_left(updates) {}
    void Begin() override { ++begins; }
    // Advance comes first so that GetElapsed includes the current step. With 2 updates the first
    // call leaves 1 and returns true, the second leaves 0 and returns false, which tells the
    // manager to drop the effect.
    bool Update(float dt, float realDt) override
    {
        Advance(dt, realDt);
        ++updates;
        // Calls back into the manager while it is walking its list, which is the case the
        // stop-during-a-pass test needs.
        if (stopOther)
            moWidgetEffectManager::s_Instance->Stop(stopOther);
        return --m_left > 0;
    }
    int begins = 0, updates = 0;
    moWidgetEffect* stopOther = nullptr;

private:
    int32_t m_left;
};
} // namespace

TEST_F(moWidgetEffectTest, TheManagerKeepsOneEntryPerEffectAndDropsThoseThatEnd)
{
    ASSERT_NE(manager.GetEffectManager(), nullptr);
    EXPECT_EQ(moWidgetEffectManager::s_Instance, manager.GetEffectManager());
    moWidget* w = Make(root, "W", 0, 0, 10, 10);
    CountingEffect twoUpdates(w, 2), long1(w, 100);
    Effects().Start(&twoUpdates);
    Effects().Start(&twoUpdates);
    EXPECT_EQ(Effects().GetCount(), 1u);
    EXPECT_EQ(twoUpdates.begins, 1) << "a second start neither restarts nor begins again";
    EXPECT_TRUE(twoUpdates.IsRunning());
    Effects().Start(&long1);
    // The two steps differ on purpose: an elapsed time of 0.25 can only come from the game step,
    // 0.5 would mean the real one was used.
    Effects().Update(0.25f, 0.5f);
    EXPECT_FLOAT_EQ(twoUpdates.GetElapsed(), 0.25f) << "time source 0 runs on the game time";
    Effects().Update(0.25f, 0.5f);
    EXPECT_FALSE(twoUpdates.IsRunning()) << "its second update reported the end";
    EXPECT_FALSE(Effects().IsListed(&twoUpdates));
    EXPECT_TRUE(Effects().IsListed(&long1));
    // Started again later: elapsed from 0 and a new Begin.
    Effects().Start(&twoUpdates);
    EXPECT_EQ(twoUpdates.begins, 2);
    EXPECT_FLOAT_EQ(twoUpdates.GetElapsed(), 0.0f);
    // A null stop must leave the list alone. Both effects are listed here, so after the real stop
    // below exactly one entry has to remain.
    Effects().Stop(nullptr);
    Effects().Stop(&twoUpdates);
    EXPECT_FALSE(twoUpdates.IsRunning());
    EXPECT_EQ(Effects().GetCount(), 1u);
}

TEST_F(moWidgetEffectTest, EffectsStoppedDuringAPassDeletedOrLeftWithoutTheirWidgetLeaveTheList)
{
    moWidget* w = Make(root, "W", 0, 0, 10, 10);
    // One effect stops the next one (and itself) during the pass: neither is updated afterwards.
    CountingEffect stopper(w, 100), victim(w, 100);
    // The order of the starts matters: the stopper has to be updated before its victim, otherwise
    // the victim would already have counted an update when it is stopped.
    Effects().Start(&stopper);
    Effects().Start(&victim);
    stopper.stopOther = &victim;
    Effects().Update(0.1f, 0.1f);
    EXPECT_EQ(victim.updates, 0);
    EXPECT_FALSE(Effects().IsListed(&victim));
    // The stopper now stops itself and still returns true, as it has many updates left. That
    // return value must not keep it on the list or leave it marked as running.
    stopper.stopOther = &stopper;
    Effects().Update(0.1f, 0.1f);
    EXPECT_EQ(Effects().GetCount(), 0u);
    EXPECT_FALSE(stopper.IsRunning());

    // A running effect deleted by its creator leaves the list.
    auto owned = std::make_unique<CountingEffect>(w, 100);
    Effects().Start(owned.get());
    // No Stop is called first: the effect's destructor alone has to remove the entry, or the next
    // Update would call through a dangling pointer.
    owned.reset();
    EXPECT_EQ(Effects().GetCount(), 0u);
    Effects().Update(0.1f, 0.1f);

    // A widget removed from the tree (destroyed at the next frame) takes its effects out of the list
    // without their update touching it.
    moWidget* doomed = Make(root, "DOOMED", 0, 0, 10, 10);
    // The effect outlives its widget here. The widget is gone after manager.Update, so the effects
    // pass that follows must drop the entry without calling the effect; a count of 0 updates shows
    // that it did.
    CountingEffect onDoomed(doomed, 100);
    Effects().Start(&onDoomed);
    manager.RemoveWidget(doomed);
    manager.Update();
    Effects().Update(0.1f, 0.1f);
    EXPECT_EQ(onDoomed.updates, 0);
    EXPECT_FALSE(onDoomed.IsRunning());
}

TEST_F(moWidgetEffectTest, ABlinkShowsTheFirstOnTimeOfEachPeriodAndEndsShown)
{
    moWidget* w = Make(root, "W", 0, 0, 10, 10);
    // On for 0.25 s and off for 0.75 s gives a period of 1 s. With steps of 0.125 s, updates 1 and
    // 2 (up to 0.25 s inclusive) are on, 3 to 7 are off, and update 8 at 1.0 s opens the next
    // period. Update 16 reaches 2.0 s, the end.
    moWidgetEffectBlink blink(w, 2.0f, moWidgetEffect::TIME_REAL, 0.25f, 0.75f);
    Effects().Start(&blink);
    std::string seen;
    for (int i = 0; i < 16; ++i)
    {
        Effects().Update(99.0f, 0.125f); // time source 1: the real time
        seen += w->IsVisible() ? 'X' : '.';
    }
    EXPECT_EQ(seen, "XX.....XXX.....X") << "the last update reached the duration: shown";
    EXPECT_FALSE(blink.IsRunning());

    // The one-argument form is on for half its period.
    moWidgetEffectBlink half(w, 10.0f, moWidgetEffect::TIME_GAME, 1.0f);
    // A period of 1 s is on up to 0.5 s inclusive: 0.25 and 0.5 show, 0.75 hides, and 1.0 starts
    // the next period and shows again.
    Effects().Start(&half);
    seen.clear();
    for (int i = 0; i < 4; ++i)
    {
        Effects().Update(0.25f, 0.0f);
        seen += w->IsVisible() ? 'X' : '.';
    }
    EXPECT_EQ(seen, "XX.X");
}

TEST_F(moWidgetEffectTest, AShowBlinkShowsTheWidgetAndPulsesTheAlphaOfItsTree)
{
    moWidget* w = Make(root, "W", 0, 0, 10, 10);
    moWidget* child = Make(w, "CHILD", 0, 0, 5, 5);
    w->SetVisible(false);
    // Alpha falls from full to 0 over the first half of the period and climbs back over the
    // second. At 0.25 s it is half of 255, cut to 127; at 0.5 s it is 0; at 0.875 s it is three
    // quarters, 191.25 cut to 191.
    moWidgetEffectShowBlink pulse(w, 10.0f, moWidgetEffect::TIME_GAME, 1.0f);
    Effects().Start(&pulse);
    EXPECT_TRUE(w->IsVisible());
    struct Step
    {
        float dt;
        uint32_t alpha;
    } const steps[] = {{0.25f, 127}, {0.25f, 0}, {0.25f, 127}, {0.125f, 191}};
    for (const Step& s : steps)
    {
        Effects().Update(s.dt, 0.0f);
        SCOPED_TRACE(pulse.GetElapsed());
        // Only the top byte, the alpha, pulses; the white below it stays. The child is checked
        // through its text colour, so both the descent into the tree and a second kind of colour
        // are covered.
        EXPECT_EQ(w->GetStyle().GetTextureColor(), s.alpha << 24 | 0xFFFFFFu);
        EXPECT_EQ(child->GetStyle().GetTextColor(), s.alpha << 24 | 0xFFFFFFu);
    }
}

TEST_F(moWidgetEffectTest, AFrameAnimationStepsItsFramesAndEndsOrLoops)
{
    moWidget* w = Make(root, "W", 0, 0, 10, 10);
    struct Case
    {
        const char* what;
        uint32_t frames;
        bool loop;
        int32_t timeSource;
        const char* seen; // the frame after each update, '-' once it ended
        bool finishedAtEnd;
    } const cases[] = {
        // Five frames over one second, updates of 0.25 s: 4 frames per second.
        {"once", 5, false, moWidgetEffect::TIME_GAME, "1234-", false},
        {"looping: the last frame held one update", 5, true, moWidgetEffect::TIME_GAME, "123401234", false},
        {"one frame: 0 frames per second, never ends", 1, false, moWidgetEffect::TIME_GAME, "000000000", true},
        {"time source 2: 4 frames per update", 5, false, 2, "4-", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Frame 9 lies outside the frames of all the cases, so a digit left over from the previous
        // case cannot pass for a result. It also shows that the one-frame case really sets frame
        // 0.
        w->SetTextureFrame(9);
        // The rate is the number of frame steps, not of frames, over the duration: 5 frames make 4
        // steps in 1 s. A single frame makes 0 steps, hence a rate of 0 and an animation that time
        // never ends.
        moWidgetEffectFrameAnim anim(w, 1.0f, c.timeSource, c.frames, c.loop);
        Effects().Start(&anim);
        std::string seen;
        for (size_t i = 0; i < std::string(c.seen).size(); ++i)
        {
            Effects().Update(0.25f, 0.0f);
            seen += anim.IsRunning() ? char('0' + w->GetStyle().GetFrame()) : '-';
        }
        EXPECT_EQ(seen, c.seen);
        if (c.frames == 1)
            EXPECT_FLOAT_EQ(anim.GetFramesPerSecond(), 0.0f);
        // Finished describes resting on the last frame while the animation runs. Once the ending
        // update has passed it reads false again, so the "once" case expects false although it
        // played to its end.
        EXPECT_EQ(anim.IsFinished(), c.finishedAtEnd);
        if (!c.loop && c.timeSource == moWidgetEffect::TIME_GAME && c.frames > 1)
            EXPECT_EQ(w->GetStyle().GetFrame(), 4u) << "the widget keeps the frame before the end";
        // Needed for the cases that are still running, the looping and the one-frame ones. For
        // those that already ended, stopping an unlisted effect must do nothing.
        Effects().Stop(&anim);
    }
}

TEST_F(moWidgetEffectTest, AFrameAnimationIsFinishedWhenNotLoopingOnItsLastFrame)
{
    moWidget* w = Make(root, "W", 0, 0, 10, 10);
    moWidgetEffectFrameAnim once(w, 1.0f, moWidgetEffect::TIME_GAME, 3, false);
    moWidgetEffectFrameAnim looping(w, 1.0f, moWidgetEffect::TIME_GAME, 3, true);
    // Two effects share one widget and are listed side by side: the manager's rule is one entry
    // per effect, not per widget. Each reports its own finished state.
    Effects().Start(&once);
    Effects().Start(&looping);
    Effects().Update(0.5f, 0.0f); // frame 1 of 0 .. 2
    EXPECT_FALSE(once.IsFinished());
    Effects().Update(0.5f, 0.0f); // the duration reached: frame 2
    EXPECT_TRUE(once.IsFinished());
    EXPECT_FALSE(looping.IsFinished()) << "a looping animation never finishes";
}

TEST_F(moWidgetEffectTest, AFadeOutDisablesAtOnceAndHidesAtTheEndAFadeInShowsAndEnables)
{
    moWidget* w = Make(root, "W", 0, 0, 10, 10);
    moWidget* child = Make(w, "CHILD", 0, 0, 5, 5);
    moWidgetEffectColorFade out(w, 1.0f, moWidgetEffect::TIME_GAME, false);
    Effects().Start(&out);
    EXPECT_FALSE(w->IsEnabled()) << "disabled at once";
    EXPECT_TRUE(w->IsVisible()) << "visible while it fades";
    // Half of 255 is 127.5, cut to 0x7F in the alpha byte.
    Effects().Update(0.5f, 0.0f);
    EXPECT_EQ(w->GetStyle().GetTextureColor(), 0x7FFFFFFFu);
    EXPECT_EQ(child->GetStyle().GetTextColor(), 0x7FFFFFFFu) << "the whole tree fades";
    EXPECT_FALSE(out.IsFinished());
    // The end takes two updates: this one brings the alpha to 0 and reports finished, while hiding
    // the widget and leaving the list wait for the next. Code that polls IsFinished therefore
    // still finds the widget visible.
    Effects().Update(0.5f, 0.0f);
    EXPECT_EQ(w->GetStyle().GetTextureColor(), 0x00FFFFFFu);
    EXPECT_TRUE(out.IsFinished());
    EXPECT_TRUE(w->IsVisible()) << "hidden only by the update that finds the end reached";
    Effects().Update(0.1f, 0.0f);
    EXPECT_FALSE(w->IsVisible());
    EXPECT_FALSE(out.IsRunning());

    moWidgetEffectColorFade in(w, 1.0f, moWidgetEffect::TIME_GAME, true);
    Effects().Start(&in);
    EXPECT_TRUE(w->IsVisible());
    EXPECT_TRUE(w->IsEnabled());
    // A quarter of 255 is 63.75, cut to 0x3F. The widget left hidden and disabled by the fade-out
    // is already shown and enabled by Begin, before this first step.
    Effects().Update(0.25f, 0.0f);
    EXPECT_EQ(w->GetStyle().GetTextureColor(), 0x3FFFFFFFu);
}

TEST_F(moWidgetEffectTest, AFadeBetweenColoursStepsEachComponentAndNeverPassesTheEnd)
{
    moWidget* w = Make(root, "W", 0, 0, 10, 10);
    moWidgetEffectColorFade fade(w, 2.0f, moWidgetEffect::TIME_REAL, 0xFF000000u, 0x80FF8040u);
    Effects().Start(&fade);
    Effects().Update(0.0f, 1.0f);
    // Halfway through 2 s each byte is halfway on its own: alpha 255 to 128 gives 191 (BF), red 0
    // to 255 gives 127 (7F), green 0 to 128 gives 64 (40), blue 0 to 64 gives 32 (20).
    EXPECT_EQ(w->GetStyle().GetTextureColor(), 0xBF7F4020u);
    // One second's worth per update from a fade of half a second: at the end after one update.
    moWidgetEffectColorFade stepped(w, 0.5f, moWidgetEffect::TIME_STEP, 0xFF000000u, 0xFFFFFFFFu);
    // The first fade is only halfway and writes the same widget's colour, so it is stopped to
    // leave the second as the only writer.
    Effects().Stop(&fade);
    Effects().Start(&stepped);
    // Both steps are 0, so the progress comes from the time source alone. A full second on a fade
    // of 0.5 s would go twice as far as the end colour, past what a byte holds, so the colour must
    // stop at the end.
    Effects().Update(0.0f, 0.0f);
    EXPECT_EQ(w->GetStyle().GetTextureColor(), 0xFFFFFFFFu);
    Effects().Update(0.0f, 0.0f);
    EXPECT_FALSE(stepped.IsRunning());
}

TEST_F(moWidgetEffectTest, ATypeTextRevealsTheLocalisedTextAndFinishes)
{
    moWidget* w = Make(root, "W", 0, 0, 10, 10);
    manager.SetText("&Briefing", kxWString(u"abc"));
    int calls = 0;
    auto count = [](void* user) { ++*static_cast<int*>(user); };
    struct Case
    {
        const char* key;
        std::vector<std::u16string> shown; // after each update
        int calls;
    } const cases[] = {
        // A character every 0.25 s, updates of 0.125 s: the last step shows nothing new.
        {"&Briefing", {u"a", u"ab", u"ab", u"abc", u"abc", u"abc"}, 3},
        {"", {u""}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        calls = 0;
        // The old text makes Begin's clearing visible, also for the empty key, where no later
        // update would write anything.
        w->SetText(u"old");
        moWidgetEffectTypeText typing(w, moWidgetEffect::TIME_GAME, c.key, 0.25f, count, &calls);
        Effects().Start(&typing);
        EXPECT_EQ(Text(*w), u"") << "Begin empties the text";
        for (const std::u16string& expected : c.shown)
        {
            Effects().Update(0.125f, 0.0f);
            EXPECT_EQ(Text(*w), expected);
            EXPECT_TRUE(typing.IsRunning());
        }
        EXPECT_TRUE(typing.IsFinished());
        Effects().Update(0.125f, 0.0f);
        EXPECT_FALSE(typing.IsRunning()) << "done: the next update ends it";
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(moWidgetEffectTest, ATypeTextIntoAListBoxRebuildsItsLines)
{
    auto* list = Make<moWidgetListBox>(root, "LIST", 0, 0, 100, 100);
    // A line present before the start shows that Begin clears the list.
    list->AddLine(moWidgetListBox::CELL_PLAIN);
    manager.SetText("&Lines", kxWString(u"ab\ncd"));
    moWidgetEffectTypeTextList typing(list, moWidgetEffect::TIME_GAME, "&Lines", 0.125f, nullptr, nullptr);
    Effects().Start(&typing);
    EXPECT_EQ(list->GetLineCount(), 0u) << "cleared, nothing added for an empty text";
    // Five steps of 0.125 s give each of the 5 characters its time, the line break included. The
    // break itself must start a second line and not appear in a cell.
    for (int i = 0; i < 5; ++i)
        Effects().Update(0.125f, 0.0f);
    ASSERT_EQ(list->GetLineCount(), 2u);
    EXPECT_EQ(std::u16string(list->GetLine(0)->GetCell(0)->GetText().GetText()), u"ab");
    EXPECT_EQ(std::u16string(list->GetLine(1)->GetCell(0)->GetText().GetText()), u"cd");
    EXPECT_EQ(std::u16string(list->GetText().GetText()), u"") << "the list's own text is not used";
}

TEST_F(moWidgetEffectTest, AMoveSlidesRelativeToTheParentAndEnds)
{
    moWidget* parent = Make(root, "PARENT", 100, 50, 400, 400);
    moWidget* w = Make(parent, "W", 100, 50, 10, 10);
    // Screen positions made relative to the parent.
    moWidgetEffectMove move(w, 1.0f, moWidgetEffect::TIME_GAME, 110, 60, 210, 160, false);
    Effects().Start(&move);
    EXPECT_FLOAT_EQ(w->GetX(), 110.0f);
    EXPECT_FLOAT_EQ(w->GetY(), 60.0f);
    Effects().Update(0.5f, 0.0f);
    EXPECT_FLOAT_EQ(w->GetX(), 160.0f);
    EXPECT_FLOAT_EQ(w->GetY(), 110.0f);
    // Brings the elapsed time to 1.25 s of 1 s: the position must hold at the end instead of
    // overshooting by a quarter.
    Effects().Update(0.75f, 0.0f);
    EXPECT_FLOAT_EQ(w->GetX(), 210.0f) << "at the end position once the duration is reached";
    EXPECT_FLOAT_EQ(move.GetCurrentY(), 110.0f);
    EXPECT_TRUE(move.IsFinished());
    Effects().Update(0.1f, 0.0f);
    EXPECT_FALSE(move.IsRunning());

    // Time source 2: one second's worth per update, never ending by time; from the current position.
    moWidgetEffectMove stepped(w, 0.5f, moWidgetEffect::TIME_STEP, 0, 0, 0, 100, true);
    // Set before the start, so the 0, 0 passed as the start position is not used.
    stepped.SetStartFromCurrent(true); // from (110, 110) relative to the parent
    Effects().Start(&stepped);
    for (int i = 0; i < 3; ++i)
        Effects().Update(0.0f, 0.0f);
    EXPECT_TRUE(stepped.IsRunning());
    // Unlike the timed move this one is not held at its end: each update adds the whole distance
    // over 0.5 s. After three, x is 110 - 660 = -550, far past the target 0, and y is 110 - 60 =
    // 50.
    EXPECT_FLOAT_EQ(stepped.GetCurrentX(), 110.0f + 3 * (0.0f - 110.0f) / 0.5f);
    EXPECT_FLOAT_EQ(stepped.GetCurrentY(), 110.0f + 3 * (100.0f - 110.0f) / 0.5f);
}
