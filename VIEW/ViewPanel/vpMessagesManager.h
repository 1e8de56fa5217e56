#pragma once
// The radio messages of the play view (panel 39696, "PANEL_MESSAGES"): one text line at a time in the
// message area above the unit control and action areas, each with an optional voice and an optional
// blinking marker on the minimap where it happens. Messages queue and show one after the other, the
// area fading in and out. The same panel plays the units' spoken replies and feedback voices, and it
// turns the simulation's hooks (unit feedback, a unit killed, a civilian injured or saved, a posted
// voice message) into messages. Everything is ignored while the panel is inactive. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPanel.h"

#include <cstdint>
#include <deque>
#include <memory>

class moWidgetEffectColorFade;
class moWidgetListBox;
class vbaServices;
class vpMinimapRenderView;

// One queued message. The front of the queue is the one on screen.
struct vpMessageEntry
{
    kxString voice;     // sound label; empty for none
    kxWString text;     // translated text; empty for none
    float x = 0.0f;     // world cm; (0, 0): no place
    float y = 0.0f;
    float time = 0.0f;  // seconds it still shows
    int32_t focusId = -1; // its minimap marker, -1 for none
};

class vpMessagesManager : public vbaPanel
{
public:
    static constexpr uint16_t ID = 39696;
    static constexpr float HOOK_DURATION = 5.2f; // seconds a hook's message shows, and its marker
    static constexpr float FADE_TIME = 0.5f;     // the area's fade in and out
    static constexpr float LONG_TEXT_TIME = 2.0f; // added for each smaller font a text needs
    static constexpr int32_t FEEDBACK_COUNT = 22;
    static constexpr const char* AREA = "WID_MESSAGE_AREA";
    static constexpr const char* TEXT = "WID_MESSAGE_TEXT";
    static constexpr const char* LIST = "LIS_MESSAGE_TEXT2";
    static constexpr const char* UNIT_CONTROL = "WID_UNIT_CONTROL";
    static constexpr const char* ACTION_AREA = "WID_ACTION_AREA";
    using Message = vpMessageEntry;

    vpMessagesManager();
    ~vpMessagesManager() override; // the hooks it installed are taken out

    // Keeps both (either may be null), installs the simulation's message hooks with this panel as
    // their context, finds the widgets (the area hidden, its presses ending there), makes the two
    // fades and takes the interface's 2D sounds. True.
    bool Init(vbaServices* services, vpMinimapRenderView* minimap);
    void Release() override; // stops and deletes both fades; the hooks stay
    // Off also clears every message and stops the voices.
    void Activate(bool on) override;
    // While active: the front message's time runs out (its fade out starting 0.5 s before), then the
    // next one shows; the area keeps its place over the unit control and action areas.
    void Update(const cglSFrameInfo* frame) override;
    void UpdateLayout();

    // Translates the key (one starting with "&"; any other text is used as it is; the interface's
    // text tags replaced) and queues the message.
    void AddMessage(const char* voice, const char* textKey, float x, float y, float duration);
    // Dropped while inactive, or when its voice or its text equals (without case) that of the last
    // queued message. Shown at once when the queue was empty.
    void QueueMessage(const char* voice, const kxWString& text, float x, float y, float duration);
    // Stops the voices and the fades, removes the shown message's marker, empties the queue and hides
    // the area.
    void ClearAllMessages();

    // The voice of a unit feedback code (0 to 21; others play nothing).
    void PlayUnitFeedback(int32_t code);
    // A unit's voice without a text: nothing when empty or already playing; otherwise the last unit
    // voice still playing is cut and this one starts. Nothing without the 2D sounds.
    void PlayUnitVocal(const char* label);
    const kxString& GetUnitVocal() const { return m_playingFeedback; } // the last unit voice started
    const kxString& GetFeedbackLabel() const { return m_feedback; }    // the label of the last code
    static const char* s_FeedbackLabel(int32_t code); // "" outside 0 to 21

    const std::deque<vpMessageEntry>& GetQueue() const { return m_queue; }
    moWidget* GetArea() const { return m_area; }
    moWidget* GetTextWidget() const { return m_text; }
    moWidgetListBox* GetList() const { return m_list; }

    // The hooks' handlers (context: the panel).
    static void s_OnUnitFeedback(int32_t code, void* context);
    static void s_OnKilled(uint32_t uid, void* context);
    static void s_OnFirstDamage(uint32_t uid, void* context);
    static void s_OnCivilianSaved(uint32_t uid, void* context);
    static void s_OnVocalMessage(const char* voice, const char* textKey, const int32_t pair[2], void* context);

private:
    void Show(vpMessageEntry& entry);
    void QueueEntityMessage(uint32_t uid, const char* voice, const char* textKey);
    bool IsPlaying(const kxString& label) const;
    void StopVoice(const kxString& label) const;
    static bool s_OnAreaPress(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&);

    moWidget* m_area = nullptr;
    moWidget* m_text = nullptr;
    moWidgetListBox* m_list = nullptr;
    std::unique_ptr<moWidgetEffectColorFade> m_fadeIn;
    std::unique_ptr<moWidgetEffectColorFade> m_fadeOut;
    kxString m_feedback;        // label of the last feedback code
    kxString m_playingFeedback; // label of the unit voice last started
    moWidget* m_unitControl = nullptr;
    moWidget* m_actionArea = nullptr;
    int32_t m_areaFont = -1;
    int32_t m_textFont = -1;
    std::deque<vpMessageEntry> m_queue;
    vpMinimapRenderView* m_minimap = nullptr;
    vbaServices* m_services = nullptr;
};
