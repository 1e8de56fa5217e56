/*
 * Runs timed changes on widgets: the manager walks a list of effects at every Update, and an
 * effect turns the time passed to it into visibility, a texture frame, a colour, a text or a
 * position for its target. Start resets the elapsed time, lets Begin set the starting state and
 * appends the effect; the manager then updates it until its Update returns false, it is stopped or
 * its target is gone. The list holds bare pointers, so an effect's destructor takes it off the
 * list, and the manager's destructor clears the running flags of effects that outlive it. An ended
 * effect can be started again, as Start and Begin put its state back.
 */
#include "KXLIB/OverlayWidget/moWidgetEffect.h"

#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

#include <algorithm>
#include <cmath>

namespace
{
// The index order is that of the fade's m_current and m_rates, not the byte order of the ARGB
// value. For 0x80FF4020, index 0 gives 255 and index 3 gives 128.
float Channel(uint32_t argb, int32_t i) // 0 red, 1 green, 2 blue, 3 alpha
{
    static constexpr int32_t shifts[4] = {16, 8, 0, 24};
    return static_cast<float>((argb >> shifts[i]) & 0xFFu);
}
} // namespace

// ---------------------------------------------------------------------------------------------------
moWidgetEffect::moWidgetEffect(moWidget* target, float duration, int32_t timeSource)
    : m_target(target), m_duration(duration), m_timeSource(timeSource), m_targetId(target ? target->GetId() : -1)
{
}

moWidgetEffect::~moWidgetEffect()
{
    // A creator that deletes a running effect would leave the manager a dangling entry.
    if (m_running && moWidgetEffectManager::s_Instance)
        moWidgetEffectManager::s_Instance->Stop(this);
}

// Compares pointers only and never reads through m_target, so it can be asked after the widget is
// gone. The id was copied at construction for the same reason. If the id now belongs to another
// widget, the pointers differ and the result is false.
bool moWidgetEffect::IsTargetAlive() const
{
    const moWidgetManager* manager = moWidgetManager::s_Get();
    return !manager || m_targetId < 0 || manager->GetWidget(m_targetId) == m_target;
}

float moWidgetEffect::Advance(float dt, float realDt)
{
    if (m_timeSource == TIME_GAME)
    {
        m_elapsed += dt;
        return dt;
    }
    if (m_timeSource == TIME_REAL)
    {
        m_elapsed += realDt;
        return realDt;
    }
    // Elapsed does not move here, so the end has to come from the values themselves: a fade with a
    // duration of 4 changes by a quarter of its range per update and ends once it has met its end
    // colour.
    return 1.0f;
}

void moWidgetEffect::SetTreeColor(uint32_t argb) const
{
    const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF, a = argb >> 24;
    // A lambda cannot name itself, so it is passed to itself as the first argument to walk the
    // children. Descendants lose their own colours: the whole tree gets the same value.
    auto paint = [&](auto&& self, moWidget* widget) -> void {
        widget->SetTextureColor(r, g, b, a);
        widget->SetTextColor(r, g, b, a);
        widget->ForEachChild([&](moWidget* child) { self(self, child); });
    };
    if (m_target)
        paint(paint, m_target);
}

// ---------------------------------------------------------------------------------------------------
moWidgetEffectManager::moWidgetEffectManager()
{
    s_Instance = this;
}

moWidgetEffectManager::~moWidgetEffectManager()
{
    // With the flag cleared, the destructor of an effect that outlives the manager does not try to
    // stop itself. Null entries occur only while a pass is running.
    for (moWidgetEffect* effect : m_effects)
        if (effect)
            effect->m_running = false;
    m_effects.clear();
    // A manager made later may have taken over s_Instance; that one must stay published.
    if (s_Instance == this)
        s_Instance = nullptr;
}

void moWidgetEffectManager::Start(moWidgetEffect* effect)
{
    // A second entry for the same effect would advance it twice per pass. An effect stopped
    // earlier in the current pass has a null entry, counts as not listed and can be started again.
    if (!effect || IsListed(effect))
        return;
    effect->m_elapsed = 0.0f;
    effect->m_running = true;
    effect->Begin();
    m_effects.push_back(effect);
}

void moWidgetEffectManager::Stop(moWidgetEffect* effect)
{
    if (!effect)
        return;
    effect->m_running = false;
    const auto it = std::find(m_effects.begin(), m_effects.end(), effect);
    if (it == m_effects.end())
        return;
    // Erasing during the pass would shift the later entries down: with A, B, C and B stopped at
    // index 1, C would move to index 1 and the pass would go on at index 2 without it.
    if (m_updating)
        *it = nullptr; // the pass walks the list by index; compacted at its end
    else
        m_effects.erase(it);
}

void moWidgetEffectManager::Update(float dt, float realDt)
{
    m_updating = true;
    // By index: an update or a callback may start effects (appended, updated in this pass) or stop
    // them (their entries become null).
    for (size_t i = 0; i < m_effects.size(); ++i)
    {
        moWidgetEffect* effect = m_effects[i];
        if (!effect)
            continue;
        // The target is checked first, so an effect whose widget has left the tree gets no further
        // Update and none of its closing steps, such as hiding the widget.
        if (!effect->IsTargetAlive() || !effect->Update(dt, realDt))
        {
            // Update may have stopped it itself (the entry is then null already).
            if (m_effects[i] == effect)
                m_effects[i] = nullptr;
            // The effect is written to after its Update, so one that returns false must still
            // exist at this point.
            effect->m_running = false;
        }
    }
    // Removes the null entries and keeps the order of the others, which is the order of the next
    // pass.
    m_effects.erase(std::remove(m_effects.begin(), m_effects.end(), nullptr), m_effects.end());
    m_updating = false;
}

bool moWidgetEffectManager::IsListed(const moWidgetEffect* effect) const
{
    // The null test matters during a pass: a search for null would match the entry of a stopped
    // effect.
    return effect && std::find(m_effects.begin(), m_effects.end(), effect) != m_effects.end();
}

size_t moWidgetEffectManager::GetCount() const
{
    return static_cast<size_t>(std::count_if(m_effects.begin(), m_effects.end(), [](auto* e) { return e != nullptr; }));
}

// ---------------------------------------------------------------------------------------------------
moWidgetEffectBlink::moWidgetEffectBlink(moWidget* target, float duration, int32_t timeSource, float onTime,
                                         float offTime)
    : moWidgetEffect(target, duration, timeSource), m_onTime(onTime), m_period(onTime + offTime)
{
}

moWidgetEffectBlink::moWidgetEffectBlink(moWidget* target, float duration, int32_t timeSource, float period)
    : moWidgetEffect(target, duration, timeSource), m_onTime(period * 0.5f), m_period(period)
{
}

bool moWidgetEffectBlink::Update(float dt, float realDt)
{
    Advance(dt, realDt);
    if (IsFinished())
    {
        // The time may run out in a hidden phase, so the widget is shown before the effect ends.
        if (m_target)
            m_target->SetVisibleIfChanged(true);
        return false;
    }
    // With 0.3 s on and 0.2 s off the period is 0.5 s: at 1.1 s the phase is 0.1 and the widget
    // shows, at 1.4 s it is 0.4 and the widget is hidden.
    const float phase = m_period > 0.0f ? std::fmod(m_elapsed, m_period) : 0.0f; // no period: always on
    if (m_target)
        m_target->SetVisibleIfChanged(phase <= m_onTime);
    return true;
}

// ---------------------------------------------------------------------------------------------------
moWidgetEffectShowBlink::moWidgetEffectShowBlink(moWidget* target, float duration, int32_t timeSource, float period)
    : moWidgetEffectBlink(target, duration, timeSource, period)
{
}

void moWidgetEffectShowBlink::Begin()
{
    // Update changes only the alpha, so a widget that starts hidden has to be shown here.
    if (m_target && !m_target->IsVisible())
        m_target->SetVisible(true);
}

bool moWidgetEffectShowBlink::Update(float dt, float realDt)
{
    Advance(dt, realDt);
    if (IsFinished())
        return false;
    const float phase = m_period > 0.0f ? std::fmod(m_elapsed, m_period) : 0.0f;
    float alpha = 255.0f;
    // With a period of 1 s the on time is 0.5 s: phase 0.25 gives 127.5 on the way down and phase
    // 0.75 gives 127.5 on the way up. As the on time is half the period, the rise nears 255 just
    // where the next fall starts from 255.
    if (m_onTime > 0.0f) // no on time: stays opaque
        alpha = phase <= m_onTime ? 255.0f * (1.0f - phase / m_onTime) : 255.0f * (phase / m_onTime - 1.0f);
    const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0.0f, 255.0f));
    SetTreeColor(a << 24 | 0xFFFFFFu);
    return true;
}

// ---------------------------------------------------------------------------------------------------
moWidgetEffectFrameAnim::moWidgetEffectFrameAnim(moWidget* target, float duration, int32_t timeSource,
                                                 uint32_t frameCount, bool loop)
    : moWidgetEffect(target, duration, timeSource), m_frameCount(frameCount),
      // No frames or no duration: nothing to step through.
      m_framesPerSecond(frameCount > 0 && duration > 0.0f ? static_cast<float>(frameCount - 1) / duration : 0.0f),
      m_loop(loop)
{
}

void moWidgetEffectFrameAnim::Begin()
{
    m_position = 0.0f;
}

bool moWidgetEffectFrameAnim::Update(float dt, float realDt)
{
    // Five frames over 2 s make 2 frames per second, so an update of 0.5 s moves the position by
    // 1.
    const float step = m_framesPerSecond * Advance(dt, realDt);
    if (m_elapsed >= m_duration)
    {
        // Sets the last frame exactly, whatever rounding the added steps have gathered. The effect
        // goes on from here: with five frames at 2 per second, frame 4 stays until the position
        // reaches 5, half a second later.
        m_position = m_frameCount > 0 ? static_cast<float>(m_frameCount - 1) : 0.0f;
        m_elapsed = 0.0f;
    }
    else
    {
        m_position += step;
        // The test comes before the frame is set, so a single run ends with the widget still on
        // its last frame, and a loop goes back to frame 0.
        if (static_cast<uint32_t>(m_position) >= m_frameCount)
        {
            if (!m_loop)
                return false;
            m_position = 0.0f;
            m_elapsed = 0.0f;
        }
    }
    if (m_target)
        m_target->SetTextureFrame(static_cast<uint32_t>(m_position));
    return true;
}

bool moWidgetEffectFrameAnim::IsFinished() const
{
    // Elapsed is set back to 0 in Update, so the base class's time test would not serve here. The
    // test for frames keeps the unsigned m_frameCount - 1 from wrapping at 0. The manager goes by
    // Update's result, not by this.
    return !m_loop && m_frameCount > 0 && static_cast<uint32_t>(m_position) == m_frameCount - 1;
}

// ---------------------------------------------------------------------------------------------------
moWidgetEffectColorFade::moWidgetEffectColorFade(moWidget* target, float duration, int32_t timeSource, bool fadeIn)
    : moWidgetEffect(target, duration, timeSource), m_start(0xFFFFFFFFu), m_end(fadeIn ? 0xFFFFFFFFu : 0x00FFFFFFu),
      m_startFromWidget(true)
{
}

moWidgetEffectColorFade::moWidgetEffectColorFade(moWidget* target, float duration, int32_t timeSource,
                                                 uint32_t startColor, uint32_t endColor)
    : moWidgetEffect(target, duration, timeSource), m_start(startColor), m_end(endColor), m_startFromWidget(false)
{
    ComputeRates();
}

void moWidgetEffectColorFade::ComputeRates()
{
    // Alpha from 255 to 0 over 2 s gives -127.5 per second. Without a duration the rates are 0 and
    // the first step in Update sets the end colour directly.
    for (int32_t i = 0; i < 4; ++i)
        m_rates[i] = m_duration > 0.0f ? (Channel(m_end, i) - Channel(m_start, i)) / m_duration : 0.0f;
}

void moWidgetEffectColorFade::Begin()
{
    // The widget's colour is read at each start, so a repeated fade begins from the colour it has
    // then; the rates depend on it and must follow.
    if (m_startFromWidget && m_target)
    {
        m_start = m_target->GetStyle().GetTextureColor();
        ComputeRates();
    }
    if (m_target)
    {
        // The end colour's alpha decides, for both constructors: any alpha above 0 shows and
        // enables the widget before the first step.
        if ((m_end >> 24) != 0)
            m_target->SetVisibleEnabled(true);
        else
            m_target->SetEnabled(false); // stays visible while it fades out
    }
    for (int32_t i = 0; i < 4; ++i)
        m_current[i] = Channel(m_start, i);
}

bool moWidgetEffectColorFade::Update(float dt, float realDt)
{
    bool atEnd = true;
    // Exact comparison works because the end values are assigned, or reached through the clamp.
    // The test stands before the step, so the end colour is painted in one update and the widget
    // hidden in the next. A fade that starts at its end colour ends at once without painting.
    for (int32_t i = 0; i < 4; ++i)
        atEnd = atEnd && m_current[i] == Channel(m_end, i);
    if (atEnd)
    {
        m_elapsed = 0.0f;
        if ((m_end >> 24) == 0 && m_target)
            m_target->SetVisible(false);
        return false;
    }
    const float t = Advance(dt, realDt);
    if (m_elapsed >= m_duration)
    {
        for (int32_t i = 0; i < 4; ++i)
            m_current[i] = Channel(m_end, i);
        m_elapsed = 0.0f;
    }
    else
        for (int32_t i = 0; i < 4; ++i)
        {
            // Never past the end colour: a step longer than the time left (one second's worth per
            // update) would otherwise overshoot and never meet it.
            const float start = Channel(m_start, i), end = Channel(m_end, i);
            m_current[i] = std::clamp(m_current[i] + m_rates[i] * t, std::min(start, end), std::max(start, end));
        }
    SetTreeColor(GetCurrentColor());
    return true;
}

uint32_t moWidgetEffectColorFade::GetCurrentColor() const
{
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f)); };
    // m_current holds red, green, blue, alpha, while the packed value has alpha on top, hence the
    // index order 3, 0, 1, 2.
    return byte(m_current[3]) << 24 | byte(m_current[0]) << 16 | byte(m_current[1]) << 8 | byte(m_current[2]);
}

bool moWidgetEffectColorFade::IsFinished() const
{
    // Looks at the widget, not at the fade's own values: false without a target, and true as soon
    // as the widget has that texture colour from whatever source.
    return m_target && m_target->GetStyle().GetTextureColor() == m_end;
}

// ---------------------------------------------------------------------------------------------------
moWidgetEffectTypeText::moWidgetEffectTypeText(moWidget* target, int32_t timeSource, const char* textKey,
                                               float secondsPerCharacter, Callback callback, void* user)
    : moWidgetEffect(target, 99999.9f, timeSource), m_secondsPerCharacter(secondsPerCharacter), m_callback(callback),
      m_user(user)
{
    if (textKey && *textKey)
        if (moWidgetManager* manager = moWidgetManager::s_Get())
            manager->GetText(textKey, m_fullText);
}

void moWidgetEffectTypeText::Begin()
{
    m_shownText = kxWString();
    m_shown = 0;
    m_wanted = 0;
    m_done = false;
    // Goes through the virtual call, so a list box target is cleared in its own way. The full text
    // is kept for the next run.
    SetTargetText(m_shownText);
}

bool moWidgetEffectTypeText::Update(float dt, float realDt)
{
    // The end comes from this flag, set when the whole text is out, not from the duration.
    if (m_done)
        return false;
    Advance(dt, realDt);
    const int32_t length = m_fullText.GetLength();
    // No time per character: the whole text at once.
    const float steps = m_secondsPerCharacter > 0.0f ? m_elapsed / m_secondsPerCharacter : float(length);
    // The added 1 shows the first character at once. At 0.25 s per character, 0.6 s gives 2.4
    // steps and 3 characters; a text of 5 is complete from 1 s on, and at 1.25 s the count of 6
    // exceeds its length and ends the typing. Capping before the cast keeps a long elapsed time
    // from going past the length.
    m_wanted = static_cast<int32_t>(std::min(steps, float(length))) + 1;
    if (length < m_wanted)
    {
        m_shownText = m_fullText;
        m_shown = length;
        SetTargetText(m_shownText);
        m_done = true;
        return true;
    }
    // The widget's text is set only when a character is added, not at every update. The callback
    // comes last, so it finds the new text in place.
    if (m_wanted > m_shown)
    {
        m_shownText.AssignRange(m_fullText, 0, m_wanted);
        m_shown = m_wanted;
        SetTargetText(m_shownText);
        if (m_callback)
            m_callback(m_user);
    }
    return true;
}

void moWidgetEffectTypeText::SetTargetText(const kxWString& text)
{
    if (m_target)
        m_target->SetText(text.GetText());
}

void moWidgetEffectTypeTextList::SetTargetText(const kxWString& text)
{
    // The cast below is valid only for a list box; another kind of widget is left as it is.
    if (!m_target || !m_target->IsListBox())
        return;
    auto* list = static_cast<moWidgetListBox*>(m_target);
    // The list is rebuilt from the whole shown text at each step, because a growing word may have
    // to move to the next line.
    list->Clear();
    if (!text.IsEmpty())
        list->AddText(text.GetText(), 0);
    list->UpdateLinePositions();
}

// ---------------------------------------------------------------------------------------------------
moWidgetEffectMove::moWidgetEffectMove(moWidget* target, float duration, int32_t timeSource, float fromX, float fromY,
                                       float toX, float toY, bool relative)
    : moWidgetEffect(target, duration, timeSource), m_relative(relative)
{
    SetPath(fromX, fromY, toX, toY);
}

void moWidgetEffectMove::SetPath(float fromX, float fromY, float toX, float toY)
{
    m_from[0] = fromX, m_from[1] = fromY, m_to[0] = toX, m_to[1] = toY;
    const moWidget* parent = m_target ? m_target->GetParent() : nullptr;
    // Screen positions become offsets from the parent: with the parent at 100, 50, the point 120,
    // 80 becomes 20, 30. The parent's place is read only now, so the path does not change if the
    // parent moves later.
    if (!m_relative && parent)
    {
        m_from[0] -= parent->GetX(), m_from[1] -= parent->GetY();
        m_to[0] -= parent->GetX(), m_to[1] -= parent->GetY();
    }
    // m_current is left alone: a running move goes on from where it is at the new speed, and is
    // set on the new end when its time is up.
    ComputeSpeeds();
}

void moWidgetEffectMove::ComputeSpeeds()
{
    // 100 pixels in 0.5 s give 200 per second.
    for (int32_t i = 0; i < 2; ++i)
        m_speed[i] = m_duration > 0.0f ? (m_to[i] - m_from[i]) / m_duration : 0.0f;
}

void moWidgetEffectMove::Begin()
{
    if (m_startFromCurrent && m_target)
    {
        // Replaces the start given earlier. The widget's position is on the screen, so the
        // parent's is taken off; the speeds are computed again so that the new distance still fits
        // the duration.
        m_from[0] = m_target->GetX(), m_from[1] = m_target->GetY();
        if (const moWidget* parent = m_target->GetParent())
            m_from[0] -= parent->GetX(), m_from[1] -= parent->GetY();
        ComputeSpeeds();
    }
    m_current[0] = m_from[0], m_current[1] = m_from[1];
    if (m_target)
        m_target->SetPosition(m_current[0], m_current[1], false);
}

bool moWidgetEffectMove::Update(float dt, float realDt)
{
    // Tested before advancing, so the update that passes the duration still places the widget:
    // with a duration of 1 s and steps of 0.4 s, the third update sets the end position and the
    // fourth returns false.
    if (m_elapsed > m_duration)
        return false;
    const float t = Advance(dt, realDt);
    // Once the time is up the end position is taken as it is, so neither rounding nor a long last
    // step leaves the widget beside it.
    for (int32_t i = 0; i < 2; ++i)
        m_current[i] = m_elapsed >= m_duration ? m_to[i] : m_current[i] + m_speed[i] * t;
    if (m_target)
        m_target->SetPosition(m_current[0], m_current[1], false);
    return true;
}
