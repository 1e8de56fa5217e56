/*
 * Turns overlay widget callbacks into events on the interface stack, and builds the selection list
 * from the selection events that come back through a listener. Create makes the stack and the
 * message box, and Init, which has to follow it, builds the box and installs the hooks. Update
 * runs after the other readers of the stack, because it marks and purges the events. Release
 * undoes the hooks but keeps the objects, which the destructor deletes. The text tag replacement
 * stands apart and uses only file-level names.
 */
#include "VIEW/ViewBase/vbaServices.h"

#include "CORE/CoreGameLoop/cglGameClock.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaMessageBox.h"
#include "VIEW/ViewBase/vbaWidgetHilite.h"

#include <algorithm>
#include <string>

vbaServices::vbaServices()
    : m_inputOwner(nullptr)
    , m_keyMapper(nullptr)
    , m_consumer(0)
    , m_messageBox(nullptr)
    , m_eventStack(nullptr)
    , m_worldManager(nullptr)
    , m_network(nullptr)
    , m_hooksInstalled(false)
{
}

vbaServices::~vbaServices()
{
    // Comes first because it still uses the message box and the event stack deleted below.
    Release();
    // The frames are static, not part of this object, so they are released only if this object's
    // Init made them.
    if (m_framesMade)
        vbaWidgetHilite::s_ReleaseFrames();
    delete m_messageBox;
    delete m_eventStack;
    if (s_instance == this)
        s_instance = nullptr;
}

bool vbaServices::Create()
{
    s_instance = this;
    if (!m_eventStack)
    {
        m_eventStack = new vbaInterfaceEventStack;
        m_consumer = m_eventStack->AllocConsumer();
        // The listener is a static function; this object travels along as the user pointer and is
        // cast back in s_OnEvent.
        m_eventStack->AddListener({&vbaServices::s_OnEvent, this});
    }
    if (!m_messageBox)
        m_messageBox = new vbaMessageBox; // before the panel list: never listed
    return true;
}

void vbaServices::SetPause(bool pause)
{
    if (!m_clock)
        return;
    if (pause)
        m_clock->Pause();
    else
        m_clock->Resume();
}

bool vbaServices::IsPaused() const
{
    return m_clock && m_clock->IsPaused();
}

namespace
{
// The hooks are plain functions without a user pointer, so the services are looked up at each
// call. Without services or an event stack the event is dropped.
void PushWidgetEvent(int32_t type, moWidget* widget)
{
    vbaServices* services = vbaServices::s_GetInstance();
    if (vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr)
        events->PushWidgetEvent(type, widget);
}

bool OnActionHook(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    // Other actions push no down event, while OnActionEndHook pushes an up event for whichever
    // action ended. A reader may therefore see an up without a down.
    if (action != MO_ACTION_PRIMARY)
        return false;
    PushWidgetEvent(vbaEVENT_WIDGET_ACTION_DOWN, widget);
    return true;
}

bool OnActionEndHook(moWidget* widget, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    PushWidgetEvent(vbaEVENT_WIDGET_ACTION_UP, widget);
    return false;
}

void OnRollOverHook(moWidget* widget, bool focused)
{
    // Only gaining the focus is reported; losing it pushes nothing.
    if (focused)
        PushWidgetEvent(vbaEVENT_WIDGET_OVER_ROLL, widget);
}

void OnVisibleHook(moWidget* widget) { PushWidgetEvent(vbaEVENT_WIDGET_VISIBLE, widget); }
void OnEnableHook(moWidget* widget) { PushWidgetEvent(vbaEVENT_WIDGET_ENABLE, widget); }
} // namespace

bool vbaServices::Init(ckKeyMapper* keyMapper)
{
    kxERROR(kxERR_TRACE, "vbaServices - Init");
    m_keyMapper = keyMapper;
    // Does nothing before Create, since the box would not exist yet.
    if (m_messageBox)
        m_messageBox->Build();
    s_instance = this;
    vbaWidgetHilite::s_CreateFrames(moWidgetManager::s_Get());
    m_framesMade = true;
    // One set of hooks serves all widgets, so these assignments replace whatever was installed
    // before. The earlier pointers are not kept, and Release puts back null.
    moWidgetCallbacks& hooks = moWidget::s_GetHooks();
    hooks.onButtonDown = &OnActionHook;
    hooks.onButtonUp = &OnActionEndHook;
    hooks.onFocus = &OnRollOverHook;
    hooks.onVisible = &OnVisibleHook;
    hooks.onEnable = &OnEnableHook;
    m_hooksInstalled = true;
    return true;
}

void vbaServices::Release()
{
    if (m_eventStack)
        m_eventStack->Purge();
    if (m_messageBox)
        m_messageBox->Release();
    if (m_hooksInstalled)
    {
        moWidgetCallbacks& hooks = moWidget::s_GetHooks();
        // Each hook is cleared only while it is still the one from Init; one that other code
        // installed later stays in place.
        if (hooks.onButtonDown == &OnActionHook)
            hooks.onButtonDown = nullptr;
        if (hooks.onButtonUp == &OnActionEndHook)
            hooks.onButtonUp = nullptr;
        if (hooks.onFocus == &OnRollOverHook)
            hooks.onFocus = nullptr;
        if (hooks.onVisible == &OnVisibleHook)
            hooks.onVisible = nullptr;
        if (hooks.onEnable == &OnEnableHook)
            hooks.onEnable = nullptr;
        // Makes a second Release, such as the one from the destructor, skip the hooks.
        m_hooksInstalled = false;
    }
}

void vbaServices::ShowMessageBox(const char16_t* text, const char16_t* secondText, uint32_t type,
                                 void (*callback)(int32_t result, void* user), void* user)
{
    if (m_messageBox)
        m_messageBox->Show(text, secondText, type, callback, user);
}

void vbaServices::Update(const cglSFrameInfo* frame)
{
    if (m_messageBox)
        m_messageBox->Update(frame);
    if (!m_eventStack)
        return;
    // The body is empty because GetNext itself marks each event with the consumer bit. Passing the
    // previous event moves on to the one after it.
    for (wbEvent* event = m_eventStack->GetNext(m_consumer, nullptr); event;
         event = m_eventStack->GetNext(m_consumer, event))
    {
    }
    // Must wait for the end of the loop: GetNext takes the previous event as its position, and a
    // purge in between could delete it.
    m_eventStack->Purge();
}

bool vbaServices::IsSelected(uint32_t uid) const
{
    return std::find(m_selection.begin(), m_selection.end(), uid) != m_selection.end();
}

const kxVector<uint32_t>* vbaServices::s_GetSelectionList()
{
    // Points at the live list, so its contents change with later selection events.
    return s_instance ? &s_instance->m_selection : nullptr;
}

void vbaServices::s_FlushResources()
{
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->FlushAllBank();
}

void vbaServices::s_OnEvent(wbEvent* event, void* user)
{
    auto* self = static_cast<vbaServices*>(user);
    const vbaInterfaceEvent* e = vbaInterfaceEvent::s_From(event);
    // s_From gives null for an event that is not an interface event.
    if (!self || !e)
        return;
    const uint32_t uid = e->GetUid();
    if (e->type == vbaEVENT_ENTITY_SELECTED)
    {
        // Uid 0 stands for the whole selection, here and when deselecting. Selecting 7, 9 and 7
        // again gives 7, 9; deselecting 7 then leaves 9.
        if (uid == 0)
            self->m_selection.clear();
        else if (!self->IsSelected(uid))
            self->m_selection.push_back(uid);
    }
    else if (e->type == vbaEVENT_ENTITY_DESELECTED)
    {
        if (uid == 0)
            self->m_selection.clear();
        else
        {
            auto at = std::find(self->m_selection.begin(), self->m_selection.end(), uid);
            if (at != self->m_selection.end())
                self->m_selection.erase(at);
        }
    }
}

namespace
{
// Shared by all texts and kept until set again, so tags can be replaced without a services object.
kxWString s_messagePlayer;
kxWString s_starFirst;
kxWString s_starLast;

std::u16string ToStd(const kxWString& text)
{
    // Building a string from a null pointer is undefined, so a null text becomes an empty string
    // here.
    return text.GetText() ? std::u16string(text.GetText(), text.GetLength()) : std::u16string();
}
} // namespace

void vbaServices::s_SetMessagePlayerName(const kxWString& name)
{
    s_messagePlayer = name;
}

void vbaServices::s_SetStarNames(const kxWString& first, const kxWString& last)
{
    s_starFirst = first;
    s_starLast = last;
}

void vbaServices::s_ReplaceTextTags(const kxWString& in, kxWString& out)
{
    std::u16string work = ToStd(in);
    static const std::u16string player = u"@@PLAYER_NAME";
    static const std::u16string starFirst = u"@@STAR_FIRST_NAME";
    static const std::u16string starLast = u"@@STAR_LAST_NAME";
    // The comparison stops at the end of the text, so a tag cut short there simply does not match.
    const auto tagAt = [&work](size_t at, const std::u16string& tag) { return work.compare(at, tag.size(), tag) == 0; };
    // With the player name "Fox", "@@PLAYER_NAME left" matches at 0, the 13 characters become 3,
    // and the search goes on from 3, giving "Fox left".
    for (size_t at = work.find(u"@@"); at != std::u16string::npos; at = work.find(u"@@", at))
    {
        const std::u16string* tag = nullptr;
        std::u16string value;
        if (tagAt(at, player))
        {
            tag = &player;
            value = s_messagePlayer.GetLength() ? ToStd(s_messagePlayer) : std::u16string(u"(?)");
        }
        else if (tagAt(at, starFirst) || tagAt(at, starLast))
        {
            tag = tagAt(at, starFirst) ? &starFirst : &starLast;
            value = ToStd(tag == &starFirst ? s_starFirst : s_starLast);
            // Checked for each name by itself: with only the first name set, the last-name tag
            // stays.
            if (value.empty())
                value = *tag; // no star names in this game: the tag stays
        }
        if (!tag)
        {
            // Without this step the search would find the same "@@" forever.
            at += 2;
            continue;
        }
        work.replace(at, tag->size(), value);
        at += value.size(); // never rescan what was inserted
    }
    out = work.c_str();
}
