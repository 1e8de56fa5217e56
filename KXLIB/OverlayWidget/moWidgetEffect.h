#pragma once
// Timed effects on widgets: blinking, stepping a texture's frames, fading colours, typing a text
// character by character, sliding between two positions. Panels create and own their effects and
// hand them to the one effect manager (made by the widget manager's Init), which advances every
// running effect once per interface update and drops those that report their end. Effects act on
// their widget only through its public operations. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class moWidget;

class moWidgetEffect
{
public:
    // What advances an effect: the update's game time, its real time, or (any other value) nothing,
    // the rate-driven effects (frame animation, colour fade, move) then stepping one second's worth
    // per update.
    enum : int32_t
    {
        TIME_GAME = 0,
        TIME_REAL = 1,
        TIME_STEP = 2,
    };

    // duration in seconds. The target is not owned; it must outlive the effect's run (the manager
    // drops an effect whose widget has left the widget tree).
    moWidgetEffect(moWidget* target, float duration, int32_t timeSource);
    // A running effect is stopped first.
    virtual ~moWidgetEffect();
    moWidgetEffect(const moWidgetEffect&) = delete;
    moWidgetEffect& operator=(const moWidgetEffect&) = delete;

    virtual void Begin() {}
    // Advances by dt (game seconds) or realDt (real seconds); false when the effect has ended.
    virtual bool Update(float dt, float realDt) = 0;
    virtual bool IsFinished() const { return m_elapsed >= m_duration; }

    moWidget* GetTarget() const { return m_target; }
    float GetDuration() const { return m_duration; }  // seconds
    float GetElapsed() const { return m_elapsed; }    // seconds
    int32_t GetTimeSource() const { return m_timeSource; }
    bool IsRunning() const { return m_running; }
    // Whether the target is still the widget of its id in the published widget manager (always true
    // without a manager or for a widget that was never registered).
    bool IsTargetAlive() const;

protected:
    // Adds the update's time of this effect's source to elapsed and returns it (seconds); for the
    // other sources elapsed stays and the result is 1, one second's worth.
    float Advance(float dt, float realDt);
    // The texture and text colour of the target and of every descendant, depth first.
    void SetTreeColor(uint32_t argb) const;

    moWidget* m_target;
    float m_duration;
    float m_elapsed = 0.0f;
    int32_t m_timeSource;
    bool m_running = false;

private:
    friend class moWidgetEffectManager;
    int32_t m_targetId; // the target's id when made, -1 for an unregistered widget
};

// The list of running effects (not owned). Stop and Start may be called from an effect's update or
// callback.
class moWidgetEffectManager
{
public:
    moWidgetEffectManager();  // becomes s_Instance
    ~moWidgetEffectManager(); // the listed effects stop running; s_Instance cleared when it is this
    moWidgetEffectManager(const moWidgetEffectManager&) = delete;
    moWidgetEffectManager& operator=(const moWidgetEffectManager&) = delete;

    static inline moWidgetEffectManager* s_Instance = nullptr;

    // An effect not listed: elapsed 0, running, Begin, appended. A listed one is not restarted.
    void Start(moWidgetEffect* effect);
    // Null does nothing; else the effect stops running and leaves the list.
    void Stop(moWidgetEffect* effect);
    // Updates every listed effect in list order (dt: game seconds, realDt: real seconds); those that
    // return false, and those whose widget has left the tree, stop and leave the list after the pass.
    void Update(float dt, float realDt);

    bool IsListed(const moWidgetEffect* effect) const;
    size_t GetCount() const; // listed effects

private:
    std::vector<moWidgetEffect*> m_effects; // null entries: stopped during a pass
    bool m_updating = false;
};

// Shows and hides the widget: shown during the first on seconds of each period; shown at the end.
class moWidgetEffectBlink : public moWidgetEffect
{
public:
    moWidgetEffectBlink(moWidget* target, float duration, int32_t timeSource, float onTime, float offTime);
    moWidgetEffectBlink(moWidget* target, float duration, int32_t timeSource, float period); // half on
    bool Update(float dt, float realDt) override;

protected:
    float m_onTime;
    float m_period;
};

// Pulses the widget tree's texture and text alpha (white, alpha falling from 255 to 0 over the on
// time, then rising); the widget is shown at Begin. The colours stay as last set at the end.
class moWidgetEffectShowBlink : public moWidgetEffectBlink
{
public:
    moWidgetEffectShowBlink(moWidget* target, float duration, int32_t timeSource, float period);
    void Begin() override;
    bool Update(float dt, float realDt) override;
};

// Steps the widget's texture frame from 0 to frameCount - 1 over the duration, once or looping.
class moWidgetEffectFrameAnim : public moWidgetEffect
{
public:
    moWidgetEffectFrameAnim(moWidget* target, float duration, int32_t timeSource, uint32_t frameCount, bool loop);
    void Begin() override;
    bool Update(float dt, float realDt) override;
    // Not looping and on the last frame.
    bool IsFinished() const override;

    float GetFramePosition() const { return m_position; }
    float GetFramesPerSecond() const { return m_framesPerSecond; }

private:
    uint32_t m_frameCount;
    float m_position = 0.0f;
    float m_framesPerSecond;
    bool m_loop;
};

// Fades the widget tree's texture and text colour from a start to an end colour (ARGB). The fade
// form starts from the widget's texture colour: fading in ends opaque white and shows and enables
// the widget; fading out ends transparent white, disables the widget at once and hides it at the end.
class moWidgetEffectColorFade : public moWidgetEffect
{
public:
    moWidgetEffectColorFade(moWidget* target, float duration, int32_t timeSource, bool fadeIn);
    moWidgetEffectColorFade(moWidget* target, float duration, int32_t timeSource, uint32_t startColor, uint32_t endColor);
    void Begin() override;
    bool Update(float dt, float realDt) override;
    // The widget's texture colour is the end colour.
    bool IsFinished() const override;

    uint32_t GetCurrentColor() const; // components truncated to bytes

private:
    void ComputeRates();

    uint32_t m_start;
    uint32_t m_end;
    float m_current[4] = {}; // red, green, blue, alpha (0 .. 255)
    float m_rates[4] = {};   // per second
    bool m_startFromWidget;
};

// Types a localised text into the widget, one more character every secondsPerCharacter; the
// callback (when set) runs with the user data after each step that shows more characters.
class moWidgetEffectTypeText : public moWidgetEffect
{
public:
    using Callback = void (*)(void* user);
    // The full text is the localised text of the key (the widget manager's lookup), empty for an
    // empty key or a key without text.
    moWidgetEffectTypeText(moWidget* target, int32_t timeSource, const char* textKey, float secondsPerCharacter,
                           Callback callback, void* user);
    void Begin() override;
    bool Update(float dt, float realDt) override;
    bool IsFinished() const override { return m_done; }

    // The text typed from the next start, used as it is (a value, or a text translated already).
    void SetFullText(const kxWString& text) { m_fullText = text; }
    const kxWString& GetFullText() const { return m_fullText; }
    const kxWString& GetShownText() const { return m_shownText; }

protected:
    // Puts the shown text on the widget.
    virtual void SetTargetText(const kxWString& text);

private:
    float m_secondsPerCharacter;
    kxWString m_fullText;
    kxWString m_shownText;
    int32_t m_shown = 0;
    int32_t m_wanted = 0;
    bool m_done = false;
    Callback m_callback;
    void* m_user;
};

// The same into a list box: the shown text word-wrapped into its lines.
class moWidgetEffectTypeTextList : public moWidgetEffectTypeText
{
public:
    using moWidgetEffectTypeText::moWidgetEffectTypeText;

protected:
    void SetTargetText(const kxWString& text) override;
};

// Slides the widget from one position to another (relative to its parent) over the duration.
class moWidgetEffectMove : public moWidgetEffect
{
public:
    // relative false: the positions are on the screen and made relative to the target's parent.
    moWidgetEffectMove(moWidget* target, float duration, int32_t timeSource, float fromX, float fromY, float toX,
                       float toY, bool relative);
    // A new path (converted as by the constructor); elapsed is kept.
    void SetPath(float fromX, float fromY, float toX, float toY);
    // Begin takes the widget's position as the start.
    void SetStartFromCurrent(bool on) { m_startFromCurrent = on; }
    void Begin() override;
    bool Update(float dt, float realDt) override;

    float GetCurrentX() const { return m_current[0]; }
    float GetCurrentY() const { return m_current[1]; }

private:
    void ComputeSpeeds();

    float m_from[2] = {};
    float m_to[2] = {};
    float m_current[2] = {};
    float m_speed[2] = {}; // pixels per second
    bool m_startFromCurrent = false;
    bool m_relative;
};
