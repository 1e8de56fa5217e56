/*
 * Shows short mission messages one after another, each with an optional voice, text and minimap
 * focus, and plays the units' spoken feedback beside them. Simulation events arrive through the
 * static handlers that Init puts in the hook table; they filter the event and pass it to
 * AddMessage, which resolves the text and hands it to QueueMessage. The front of m_queue is the
 * message on screen: Show presents it and Update counts its time down, pops it and shows the next.
 * Feedback voices skip the queue and replace one another through m_playingFeedback. Messages and
 * feedback are dropped while the panel is inactive.
 */
#include "VIEW/ViewPanel/vpMessagesManager.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewPanel/vpMinimapRenderView.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>

namespace
{
// Indexed by the feedback code, so the order is part of the contract: code 12, the action slots'
// FEEDBACK_WRONG_FIRE_AGENT, gives "VOCAL_WRONG_FIRE_AGENT". With fewer labels than FEEDBACK_COUNT
// the remaining entries would be null pointers.
constexpr const char* FEEDBACK_LABELS[vpMessagesManager::FEEDBACK_COUNT] = {
    "VOCAL_CANNOT_DEPLOY_CANON",
    "VOCAL_FIRE_OUT_OF_RANGE",
    "VOCAL_FIRE_TOO_NEAR",
    "VOCAL_RESERVE_EMPTY",
    "VOCAL_IMPOSSIBLE_TO_ACCESS",
    "VOCAL_VEHICLE_ALREADY_CONNECTED",
    "VOCAL_IMPOSSIBLE_TO_ATTACK_ELECTRICAL_FIRE",
    "VOCAL_FIRE_AGENT_FOAM",
    "VOCAL_FIRE_AGENT_HALON",
    "VOCAL_FIRE_AGENT_METAL",
    "VOCAL_FIRE_AGENT_POWDER",
    "VOCAL_FIRE_AGENT_WATER",
    "VOCAL_WRONG_FIRE_AGENT",
    "VOCAL_HEAL_NOT_NEEDED",
    "VOCAL_FIREMAN_20PERCENT",
    "VOCAL_VEHICLE_20PERCENT",
    "VOCAL_NO_SKILLS_FOR_THIS_ACTION",
    "VOCAL_FIRE_TOO_HIGH",
    "VOCAL_CARRYING_VICTIM",
    "VOCAL_REPAIR_NOT_NEEDED",
    "VOCAL_BACKDRAFT",
    "VOCAL_CANNOT_ACCESS_VEHICLE",
};

moWidget* Find(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}

snwSound2DObjectManager* Sounds()
{
    snwSoundManager* sound = snwSoundManager::s_Get();
    return sound ? sound->Get2DManager() : nullptr;
}

// Width in pixels of the text in a font of the widget manager's table at the widget's text height;
// -1 when the font cannot be had (the text is then taken to fit).
int32_t TextWidth(int32_t font, const moWidget* widget, const kxWString& text)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    const mgFontDx* object = widgets && font >= 0 ? widgets->GetFontTable().GetFontAt(font) : nullptr;
    if (!object)
        return -1;
    int32_t extent[2] = {0, 0};
    const uint32_t size = widget->GetStyle().GetFontSize();
    object->GetTextExtent(text.GetText(), extent, size, ~0u);
    return extent[0];
}

// The widget's own font index, or -1 for a missing widget or one without a font; TextWidth and
// Show both take a negative index as "no font".
int32_t FontOf(const moWidget* widget)
{
    return widget && widget->GetStyle().HasFont() ? widget->GetStyle().GetFont() : -1;
}

// A level entity by its unique id; null when none.
weEntity* EntityOf(uint32_t uid)
{
    wbUIDController* uids = wbUIDController::s_Get();
    // Uid 0 stands for no entity and is not looked up. An object of another class under the uid
    // gives null through the cast.
    const int32_t group = uids && uid ? uids->GetGroupOfUID(uid) : -1;
    return group >= 0 ? dynamic_cast<weEntity*>(uids->FindObject(group, uid)) : nullptr;
}

void StopEffect(moWidgetEffect* effect)
{
    if (effect && effect->IsRunning() && moWidgetEffectManager::s_Instance)
        moWidgetEffectManager::s_Instance->Stop(effect);
}

void StartEffect(moWidgetEffect* effect)
{
    if (effect && moWidgetEffectManager::s_Instance)
        moWidgetEffectManager::s_Instance->Start(effect);
}
} // namespace

vpMessagesManager::vpMessagesManager()
    : vbaPanel(ID, "PANEL_MESSAGES")
{
}

// The hooks hold a bare pointer to this object, so they must go before it does. They are cleared
// only while the context is still this one: a manager initialised later has put its own handlers
// there, and these must stay.
vpMessagesManager::~vpMessagesManager()
{
    sbHookTable& hooks = sbGetHooks();
    if (hooks.messagesContext == this)
    {
        hooks.unitFeedback = nullptr;
        hooks.killed = nullptr;
        hooks.injury = nullptr;
        hooks.civilianInjured = nullptr;
        hooks.civilianSaved = nullptr;
        hooks.vocalMessage = nullptr;
        hooks.messagesContext = nullptr;
    }
    Release();
}

// A code outside 0 to FEEDBACK_COUNT - 1 gives the empty label, which PlayUnitVocal ignores.
const char* vpMessagesManager::s_FeedbackLabel(int32_t code)
{
    return code >= 0 && code < FEEDBACK_COUNT ? FEEDBACK_LABELS[code] : "";
}

// Widgets that are not found stay null and are checked at each use, so the result is true even
// without them. The handlers go into the one shared hook table, where the last manager initialised
// receives the events.
bool vpMessagesManager::Init(vbaServices* services, vpMinimapRenderView* minimap)
{
    m_services = services;
    m_minimap = minimap;
    sbHookTable& hooks = sbGetHooks();
    hooks.unitFeedback = &s_OnUnitFeedback;
    hooks.killed = &s_OnKilled;
    hooks.injury = &s_OnFirstDamage;
    // Both injury hooks share one handler, which lets civilians alone through. If both report the
    // same civilian in a row, QueueMessage drops the second message while the first is still last
    // in the queue.
    hooks.civilianInjured = &s_OnFirstDamage;
    hooks.civilianSaved = &s_OnCivilianSaved;
    hooks.vocalMessage = &s_OnVocalMessage;
    hooks.messagesContext = this;

    m_area = Find(AREA);
    if (m_area)
    {
        m_area->SetVisibleEnabled(false);
        m_area->CreateCallbacks();
        m_area->GetCallbacks()->onButtonDown = &s_OnAreaPress;
    }
    m_unitControl = Find(UNIT_CONTROL);
    m_actionArea = Find(ACTION_AREA);
    if (IsActive())
        UpdateLayout();
    // Made once and kept until Release; an Init after Release makes them again for the area found
    // then.
    if (!m_fadeIn)
        m_fadeIn = std::make_unique<moWidgetEffectColorFade>(m_area, FADE_TIME, moWidgetEffect::TIME_REAL, true);
    if (!m_fadeOut)
        m_fadeOut = std::make_unique<moWidgetEffectColorFade>(m_area, FADE_TIME, moWidgetEffect::TIME_REAL, false);
    m_text = Find(TEXT);
    if (m_text)
        m_text->ClearText();
    m_list = dynamic_cast<moWidgetListBox*>(Find(LIST));
    if (m_list)
        m_list->Clear();
    // Both fonts are noted here because Show switches the text widget between them, and needs the
    // original one to switch back.
    m_areaFont = FontOf(m_area);
    m_textFont = FontOf(m_text);
    return true;
}

// Stops the effects before destroying them, since the effect manager may still be running them.
// The hooks and the queue stay as they are; the destructor takes the hooks out.
void vpMessagesManager::Release()
{
    StopEffect(m_fadeIn.get());
    StopEffect(m_fadeOut.get());
    m_fadeIn.reset();
    m_fadeOut.reset();
}

void vpMessagesManager::Activate(bool on)
{
    vbaPanel::Activate(on);
    if (!on)
        ClearAllMessages();
}

bool vpMessagesManager::s_OnAreaPress(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    return true; // a press on a message does not reach the world behind it
}

bool vpMessagesManager::IsPlaying(const kxString& label) const
{
    const snwSound2DObjectManager* sounds = Sounds();
    return sounds && !label.IsEmpty() && sounds->HasSound(label.GetText());
}

void vpMessagesManager::StopVoice(const kxString& label) const
{
    if (snwSound2DObjectManager* sounds = Sounds(); sounds && !label.IsEmpty())
        sounds->StopSound(label.GetText());
}

// A key starting with '&' is looked up in the text manager and its tags are replaced; other text
// is shown as given. A null key makes a message with a voice alone.
void vpMessagesManager::AddMessage(const char* voice, const char* textKey, float x, float y, float duration)
{
    kxWString text;
    if (textKey && textKey[0] == '&')
    {
        if (moWidgetManager* widgets = moWidgetManager::s_Get())
            text = widgets->GetTextManager().GetText(textKey);
        vbaServices::s_ReplaceTextTags(text);
    }
    else if (textKey)
        text = kxToWideString(kxString(textKey));
    QueueMessage(voice, text, x, y, duration);
}

// Compares the new message with the last queued one only, ignoring case: an equal voice or an
// equal text is enough to drop it, so the same voice with another text is dropped too. Empty
// voices and texts are not compared. With A and B waiting, another B is dropped but another A is
// queued.
void vpMessagesManager::QueueMessage(const char* voice, const kxWString& text, float x, float y, float duration)
{
    if (!IsActive())
        return;
    voice = voice ? voice : "";
    if (!m_queue.empty())
    {
        const vpMessageEntry& last = m_queue.back();
        if (voice[0] && last.voice.EqualsNoCase(voice))
            return;
        if (!text.IsEmpty() && last.text.EqualsNoCase(text.GetText()))
            return;
    }
    const bool wasEmpty = m_queue.empty();
    vpMessageEntry entry;
    entry.voice = voice;
    entry.text = text;
    entry.x = x;
    entry.y = y;
    entry.time = duration;
    m_queue.push_back(std::move(entry));
    // Nothing was on screen, so the message starts at once. Show gets the stored entry, not the
    // local one, because it lengthens the time and notes the focus id there.
    if (wasEmpty)
        Show(m_queue.front());
}

// Starts the voice, the text and the minimap focus of the front entry. The text tries three places
// in turn: the text widget in its own font, the same widget in the area's font, then the list box.
// Each failed fit adds LONG_TEXT_TIME, so a text that ends in the list this way stays for its
// duration plus twice that time. Without a text widget it goes to the list with no extra time.
void vpMessagesManager::Show(vpMessageEntry& entry)
{
    if (!IsActive())
        return;
    if (snwSound2DObjectManager* sounds = Sounds(); sounds && !entry.voice.IsEmpty())
        sounds->PlaySound(entry.voice.GetText());
    if (!entry.text.IsEmpty())
    {
        bool inList = false;
        if (m_text)
        {
            m_text->SetVisibleEnabled(true);
            if (m_list)
                m_list->SetVisibleEnabled(false);
            const int32_t width = TextWidth(m_textFont, m_text, entry.text);
            // An unknown width is -1 and so counts as fitting.
            if (width <= m_text->GetWidth())
            {
                // An earlier long message may have left the area's font on the widget.
                if (m_textFont >= 0)
                    m_text->SetFont(static_cast<uint32_t>(m_textFont));
                m_text->SetText(entry.text.GetText());
            }
            else
            {
                entry.time += LONG_TEXT_TIME;
                const int32_t areaWidth = TextWidth(m_areaFont, m_text, entry.text);
                if (areaWidth <= m_text->GetWidth())
                {
                    if (m_areaFont >= 0)
                        m_text->SetFont(static_cast<uint32_t>(m_areaFont));
                    m_text->SetText(entry.text.GetText());
                }
                else
                {
                    entry.time += LONG_TEXT_TIME;
                    inList = true;
                }
            }
        }
        else
            inList = true;
        if (inList && m_list)
        {
            if (m_text)
                m_text->SetVisibleEnabled(false);
            m_list->SetVisibleEnabled(true);
            m_list->Clear();
            m_list->AddText(entry.text.GetText(), 0);
            m_list->UpdateLinePositions();
        }
        // The previous message's fade-out may still be running on the same area and would work
        // against the fade-in.
        StopEffect(m_fadeOut.get());
        StartEffect(m_fadeIn.get());
    }
    // The position (0, 0) means "no place" and gets no focus. The focus lasts HOOK_DURATION,
    // whatever time the message itself has.
    if ((entry.x != 0.0f || entry.y != 0.0f) && m_minimap)
        entry.focusId = m_minimap->AddInstantFocus(entry.x, entry.y, HOOK_DURATION);
}

void vpMessagesManager::Update(const cglSFrameInfo* frame)
{
    if (!IsActive())
        return;
    const float dt = frame ? frame->dt : 0.0f;
    if (!m_queue.empty())
    {
        vpMessageEntry& front = m_queue.front();
        // The fade-out begins when FADE_TIME or less is left, so that it runs within the message's
        // last moments. The visibility test skips it when the area is not on screen.
        if (front.time <= FADE_TIME && m_fadeOut && !m_fadeOut->IsRunning() && m_area && m_area->IsVisible())
        {
            StopEffect(m_fadeIn.get());
            StartEffect(m_fadeOut.get());
        }
        // The pop comes one update after the time has run out: with 0.05 s left and a frame of 0.1
        // s the time becomes -0.05, and the next update removes the entry. The overshoot is not
        // taken from the next message. Popping does not stop the voice, which may sound on into
        // the next message.
        if (front.time > 0.0f)
            front.time -= dt;
        else
        {
            m_queue.pop_front();
            if (!m_queue.empty())
                Show(m_queue.front());
        }
    }
    UpdateLayout();
}

// Keeps the area 5 pixels above the higher of the unit control and the action area, aligned with
// the left edge of the unit control. Y grows downwards, hence the minimum: with the control at
// 600, the action area at 560 and a height of 40, the top is 560 - 40 - 5 = 515. Called at each
// active update, it moves the widget only when the place has changed.
void vpMessagesManager::UpdateLayout()
{
    if (!IsActive() || !m_area || !m_unitControl)
        return;
    float y = m_unitControl->GetY();
    if (m_actionArea)
        y = std::min(y, m_actionArea->GetY());
    const float x = m_unitControl->GetX(), top = y - m_area->GetHeight() - 5.0f;
    if (x != m_area->GetX() || top != m_area->GetY())
        m_area->Move(x, top, true);
}

// Works on an inactive panel too, as Activate calls it after switching off. Only the front entry
// has been through Show, so the others waiting have no voice or focus to take back.
void vpMessagesManager::ClearAllMessages()
{
    if (IsPlaying(m_playingFeedback))
        StopVoice(m_playingFeedback);
    if (!m_queue.empty())
    {
        const vpMessageEntry& front = m_queue.front();
        if (IsPlaying(front.voice))
            StopVoice(front.voice);
        if (m_text)
            m_text->ClearText();
        if (m_list)
            m_list->Clear();
        if (front.focusId > 0 && m_minimap)
            m_minimap->RemoveFocus(front.focusId);
        m_queue.clear();
    }
    // Both effects stop before the area is hidden, so that neither goes on changing it afterwards.
    StopEffect(m_fadeIn.get());
    StopEffect(m_fadeOut.get());
    if (m_area)
        m_area->SetVisibleEnabled(false);
}

void vpMessagesManager::PlayUnitFeedback(int32_t code)
{
    if (!IsActive())
        return;
    m_feedback = s_FeedbackLabel(code);
    PlayUnitVocal(m_feedback.GetText());
}

// A label that is already sounding is left to finish, not restarted; this test comes before the
// stop for that reason. Any other label cuts off the previous feedback voice, so feedback does not
// pile up. The voice of the message on screen is not stopped.
void vpMessagesManager::PlayUnitVocal(const char* label)
{
    snwSound2DObjectManager* sounds = Sounds();
    if (!IsActive() || !sounds || !label || !label[0] || sounds->HasSound(label))
        return;
    if (IsPlaying(m_playingFeedback))
        StopVoice(m_playingFeedback);
    sounds->PlaySound(label);
    m_playingFeedback = label;
}

// Takes the entity's position at the time of the event; the minimap focus points there even if the
// message waits in the queue while the entity moves. Without a position component the place stays
// (0, 0), which Show treats as none.
void vpMessagesManager::QueueEntityMessage(uint32_t uid, const char* voice, const char* textKey)
{
    weEntity* entity = EntityOf(uid);
    auto* position = entity ? dynamic_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
    float x = 0.0f, y = 0.0f;
    if (position)
    {
        sbSPosition pose;
        position->GetPosition(pose);
        x = pose.position.x;
        y = pose.position.y;
    }
    AddMessage(voice, textKey, x, y, HOOK_DURATION);
}

void vpMessagesManager::s_OnUnitFeedback(int32_t code, void* context)
{
    if (auto* self = static_cast<vpMessagesManager*>(context))
        self->PlayUnitFeedback(code);
}

// The entity must still be found by its uid when the hook is called, since its type chooses the
// message. Types other than vehicle, fireman and civilian give none.
void vpMessagesManager::s_OnKilled(uint32_t uid, void* context)
{
    auto* self = static_cast<vpMessagesManager*>(context);
    const weEntity* entity = EntityOf(uid);
    if (!self || !self->IsActive() || !entity)
        return;
    switch (entity->GetType())
    {
    case sbENTITY_FIREVEHICLE: self->QueueEntityMessage(uid, "VOCAL_VEHICLE_KILLED", "&VehicleKilled"); break;
    case sbENTITY_FIREMAN: self->QueueEntityMessage(uid, "VOCAL_FIREMAN_KILLED", "&FiremanKilled"); break;
    case sbENTITY_CIVIL: self->QueueEntityMessage(uid, "VOCAL_CIVILIAN_KILLED", "&CivilianKilled"); break;
    default: break;
    }
}

void vpMessagesManager::s_OnFirstDamage(uint32_t uid, void* context)
{
    auto* self = static_cast<vpMessagesManager*>(context);
    weEntity* entity = EntityOf(uid);
    if (!self || !self->IsActive() || !entity || entity->GetType() != sbENTITY_CIVIL)
        return;
    // A civilian carried by another entity is already in a rescuer's hands.
    const auto* position = dynamic_cast<sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (position && position->GetParent() != 0)
        return;
    // Reached by a civilian without a parent, and also by one that has no such position component.
    self->QueueEntityMessage(uid, "VOCAL_CIVILIAN_INJURED", "&CivilianInjured");
}

void vpMessagesManager::s_OnCivilianSaved(uint32_t uid, void* context)
{
    auto* self = static_cast<vpMessagesManager*>(context);
    const weEntity* entity = EntityOf(uid);
    if (self && self->IsActive() && entity && entity->GetType() == sbENTITY_CIVIL)
        self->QueueEntityMessage(uid, "VOCAL_CIVILIAN_SAVED", "&CivilianSaved");
}

void vpMessagesManager::s_OnVocalMessage(const char* voice, const char* textKey, const int32_t pair[2], void* context)
{
    auto* self = static_cast<vpMessagesManager*>(context);
    if (!self || !self->IsActive())
        return;
    // A null pair becomes (0, 0), so the message gets no minimap focus.
    const float x = pair ? static_cast<float>(pair[0]) : 0.0f, y = pair ? static_cast<float>(pair[1]) : 0.0f;
    self->AddMessage(voice, textKey, x, y, HOOK_DURATION);
}
