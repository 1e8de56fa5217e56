/*
 * The base widget of the overlay interface: a tree node that keeps flags, style, text and an
 * absolute rectangle, and passes focus, input and drawing down the tree. OnEvent is where most
 * state changes land; it changes the state first, then tells the widget's own callbacks, then the
 * hooks shared by all widgets. UpdateState gives focus to the child under the mouse and lets the
 * active child follow it. Mouse input then travels down the focused children and key events down
 * the active ones. Moving a widget carries its children along, and LoadProperties sets a widget up
 * from an INI section.
 */
#include "KXLIB/OverlayWidget/moWidget.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Core/kxLocalScope.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <string>
#include <vector>

// In the order of the Sound enumeration: LoadProperties uses one index for both the key and the
// sound.
const char* const moWidget::s_soundKeys[SOUND_COUNT] = {
    "SOUND_ON_DOWN",    "SOUND_ON_UP",   "SOUND_ON_DOWN_DISABLE", "SOUND_ON_UP_DISABLE", "SOUND_ON_VISIBLE",
    "SOUND_ON_HIDE",    "SOUND_ON_ENABLE", "SOUND_ON_DISABLE",    "SOUND_ON_FOCUS"};

const kxWString moWidget::s_noText;

namespace
{
// The mouse as the manager last saw it; a widget outside a manager sees no mouse.
const T_MO_INPUT_STATE& InputState()
{
    // Static, so the returned reference stays valid after the call.
    static const T_MO_INPUT_STATE none;
    const moWidgetManager* manager = moWidgetManager::s_Get();
    return manager ? manager->GetInputState() : none;
}

// The child of `parent` that leads to the manager's modal widget, when the modal widget lies below
// parent; null when there is none or it lies elsewhere. Only that child may take the pointer.
const moWidget* ModalPathChild(const moWidget* parent)
{
    const moWidgetManager* manager = moWidgetManager::s_Get();
    // With root > page > dialog and the dialog modal, root gets the page and the page gets the
    // dialog. The dialog itself gets null, so the widgets inside it compete for the pointer
    // freely.
    for (const moWidget* w = manager ? manager->GetModalWidget() : nullptr; w; w = w->GetParent())
        if (w->GetParent() == parent)
            return w;
    return nullptr;
}

// While true, UpdateActiveChild leaves the active child alone.
bool EditModeHoldsActive()
{
    const moWidgetManager* manager = moWidgetManager::s_Get();
    return manager && manager->IsEditMode();
}

bool IsEditing(const moWidget* widget)
{
    // The type test must come first; the cast is valid for edit widgets alone.
    return widget && widget->IsEditText() && static_cast<const moWidgetEditText*>(widget)->IsEditing();
}

// The children lists UpdateState walks, one per level of the tree it is in, kept from frame to frame
// (a copy of each list made every frame allocated for every child). A deque keeps the outer levels'
// lists in place while deeper levels are added.
std::deque<std::vector<kxTreeNode*>> g_updateLists;
// How many UpdateState child loops are running now; it is the index of the list the next one
// takes.
size_t g_updateDepth = 0;
} // namespace

moWidget::moWidget()
{
    // Reset leaves the type bits of the priority at 0xFFFF; a fresh widget of this class starts
    // from 0 instead.
    Reset();
    m_typePriority = 0;
}

moWidget::~moWidget()
{
    // The children are detached, not deleted. The widget then leaves its parent's list, so the
    // parent keeps no entry for a destroyed child.
    Reset();
    if (moWidget* parent = GetParent())
        parent->UnlinkChild(this);
    SetParent(nullptr);
}

void moWidget::FreeTexts()
{
    delete m_text;
    delete m_hint;
    m_text = m_hint = nullptr;
}

// Sets the fields directly, so no event, sound or callback announces the change. The name, style,
// sounds and parent are left alone.
void moWidget::Reset()
{
    m_id = -1;
    m_typePriority = 0xFFFF0000u;
    m_depth = 0.0f;
    m_focusedChild = m_activeChild = nullptr;
    // The manager may hold this widget as the hovered one and must not keep the pointer.
    moWidgetManager::s_ForgetHovered(this);
    m_userData = -1;
    m_x = m_y = m_width = m_height = -1.0f;
    m_flags = 0;
    FreeTexts();
    delete m_callbacks;
    m_callbacks = nullptr;
    // The children leave the list; they no longer have this widget as parent.
    ForEachChild([](moWidget* child) { child->SetParent(nullptr); });
    // Goes after the loop, which still walks this list.
    ClearChildren();
}

// Readies the widget for reuse in place: it keeps its id, name, rectangle, parent and children,
// and loses its texts, callbacks, sounds, flags and own style.
void moWidget::Renew()
{
    FreeTexts();
    if (m_callbacks)
        *m_callbacks = moWidgetCallbacks{}; // the table may be running one of its entries: kept, emptied
    m_userData = -1;
    // The upper half, the type, stays and the priority goes: 0x00030005 becomes 0x00030000.
    m_typePriority &= 0xFFFF0000u;
    for (kxString& sound : m_sounds)
        sound = "";
    // Both must run before m_flags is zeroed: SetActive(false) does nothing on a widget whose
    // active flag is already gone, and the shared hook would miss the change.
    ClearFocusTree();
    ClearActiveTree();
    m_flags = 0;
    m_style.Reset();
    if (const moWidget* parent = GetParent())
        InheritStyle(*parent);
}

// Passes down the text attributes alone; background, border and texture are not inherited. A value
// the parent has not set is skipped, so the widget keeps its own.
void moWidget::InheritStyle(const moWidget& parent)
{
    const moWidgetStyle& style = parent.GetStyle();
    const uint32_t text = style.GetTextColor();
    SetTextColor(text >> 16, text >> 8, text, text >> 24);
    if (style.GetFont() != moWidgetStyle::NO_FONT)
        SetFont(style.GetFont());
    if (style.GetTextHeight() != moWidgetStyle::NO_TEXT_HEIGHT)
        SetTextHeight(style.GetTextHeight());
    if (style.GetJustify() != moWidgetStyle::NO_JUSTIFY)
        SetTextJustify(style.GetJustify());
    if (style.GetTextMargin() != 0)
        SetTextMargin(style.GetTextMargin());
}

// The table is made on demand, so the rest of the class tests m_callbacks for null. A second call
// keeps the existing table and its entries.
void moWidget::CreateCallbacks()
{
    if (!m_callbacks)
        m_callbacks = new moWidgetCallbacks{};
}

void moWidget::PlaySound(Sound which) const
{
    if (s_soundPlayer && !m_sounds[which].IsEmpty())
        s_soundPlayer(m_sounds[which].GetText());
}

// Null removes the string object, while an empty text keeps one that is empty. Draw therefore
// tests for both.
void moWidget::AssignText(kxWString*& slot, const char16_t* text)
{
    if (!text)
    {
        delete slot;
        slot = nullptr;
        return;
    }
    if (!slot)
        slot = new kxWString();
    if (*text == 0)
        slot->Clear();
    else
        *slot = text;
}

// The four arguments take their meaning from the code: a switch in a, a colour in a to d, or a
// pointer carried in a. The answer is that of the shared hook, 0 without one; what the widget's
// own callback returns is not used.
int32_t moWidget::OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d)
{
    const bool on = a != 0;
    switch (code)
    {
    case EV_ENABLE:
        // Unlike visibility below, this is not compared with the current state: sending it twice
        // plays the sound and runs the callbacks twice. SetEnabled makes the comparison.
        SetFlag(FLAG_ENABLED, on);
        if (m_callbacks && m_callbacks->onEnable)
            m_callbacks->onEnable(this);
        if (s_hooks.onEnable)
            s_hooks.onEnable(this);
        PlaySound(on ? SOUND_ON_ENABLE : SOUND_ON_DISABLE);
        break;
    case EV_VISIBLE:
        if (on != IsVisible())
        {
            SetFlag(FLAG_VISIBLE, on);
            PlaySound(on ? SOUND_ON_VISIBLE : SOUND_ON_HIDE);
            if (m_callbacks && m_callbacks->onVisible)
                m_callbacks->onVisible(this);
            if (s_hooks.onVisible)
                s_hooks.onVisible(this);
        }
        break;
    case EV_KEY_DOWN:
    case EV_KEY_UP:
        // Keys go down the chain of active children first; each level reports to its own callbacks
        // once its child has returned.
        if (m_activeChild)
            m_activeChild->OnEvent(code, a, b, 0, 0);
        break;
    case EV_DRAGGING: SetFlag(FLAG_DRAGGING, on); break;
    case EV_USER_MOVABLE: SetFlag(FLAG_USER_MOVABLE, on); break;
    case EV_DRAG_AND_DROP: SetFlag(FLAG_DRAG_AND_DROP, on); break;
    case EV_BORDER: SetFlag(FLAG_BORDER, on); break;
    case EV_BACKGROUND: SetFlag(FLAG_BACKGROUND, on); break;
    case EV_BORDER_COLOR: m_style.SetBorderColor(a, b, c, d); break;
    case EV_BACK_COLOR: m_style.SetBackColor(a, b, c, d); break;
    case EV_TEXTURE_COLOR: m_style.SetTextureColor(a, b, c, d); break;
    // Only the low byte is replaced: 0x00030005 given 0x112 becomes 0x00030012.
    case EV_PRIORITY: m_typePriority = (m_typePriority & ~0xFFu) | (static_cast<uint32_t>(a) & 0xFFu); break;
    case EV_USER_DATA: m_userData = static_cast<int32_t>(a); break;
    case EV_NAME:
    {
        // The pointer travels in an integer argument. Null and "" both clear the name.
        const char* name = reinterpret_cast<const char*>(a);
        if (name && *name)
            m_name = name;
        else
            m_name.Clear();
        break;
    }
    case EV_TEXT: AssignText(m_text, reinterpret_cast<const char16_t*>(a)); break;
    case EV_TEXT_COLOR: m_style.SetTextColor(a, b, c, d); break;
    case EV_FONT: m_style.SetFont(static_cast<uint32_t>(a)); break;
    case EV_TEXT_HEIGHT: m_style.SetTextHeight(static_cast<uint32_t>(a)); break;
    case EV_TEXT_JUSTIFY: m_style.SetJustify(static_cast<uint32_t>(a)); break;
    case EV_HINT: AssignText(m_hint, reinterpret_cast<const char16_t*>(a)); break;
    case EV_TEXTURE:
    {
        const moWidgetManager* manager = moWidgetManager::s_Get();
        // Graphics are found by name through the manager, so without a manager the widget ends up
        // with no texture.
        m_style.SetTexture(manager ? manager->FindGraphic(reinterpret_cast<const char*>(a)) : moWidgetStyle::NO_TEXTURE);
        break;
    }
    // A frame number has 8 bits here: 256 becomes 0.
    case EV_TEXTURE_FRAME: m_style.SetFrame(static_cast<uint32_t>(a) & 0xFFu); break;
    case EV_ALIGN_LEFT: SetFlag(FLAG_ALIGN_LEFT, on); break;
    case EV_ALIGN_RIGHT: SetFlag(FLAG_ALIGN_RIGHT, on); break;
    case EV_ALIGN_UP: SetFlag(FLAG_ALIGN_UP, on); break;
    case EV_ALIGN_DOWN: SetFlag(FLAG_ALIGN_DOWN, on); break;
    case EV_ALIGN_CENTER: SetFlag(FLAG_ALIGN_CENTER, on); break;
    case EV_ALIGN_USER_DEFINED: SetFlag(FLAG_ALIGN_USER_DEFINED, on); break;
    case EV_KEEP_INSIDE_PARENT: SetFlag(FLAG_KEEP_INSIDE_PARENT, on); break;
    default: break; // EV_ALIGNMENT and unknown codes only reach the callbacks
    }
    // Runs for all codes, after the change, so a handler that queries the widget sees the new
    // state.
    Notify(NOTIFY_EVENT, static_cast<int32_t>(code));
    if (m_callbacks && m_callbacks->onEvent)
        m_callbacks->onEvent(this, code, a, b, c, d);
    return s_hooks.onEvent ? s_hooks.onEvent(this, code, a, b, c, d) : 0;
}

int32_t moWidget::Notify(int32_t code, int32_t param)
{
    return m_callbacks && m_callbacks->onNotify ? m_callbacks->onNotify(this, code, param) : 0;
}

// The answer is the visibility after the call, not whether it changed. It is read back because a
// handler may have changed it again.
bool moWidget::SetVisibleIfChanged(bool on)
{
    if (on == IsVisible())
        return on;
    SetVisible(on);
    return IsVisible();
}

// The comparison matters, as the event itself would repeat its sound and callbacks for an
// unchanged state.
void moWidget::SetEnabled(bool on)
{
    if (on != IsEnabled())
        SendEvent(EV_ENABLE, on);
}

void moWidget::SetVisibleEnabled(bool on)
{
    if (on != IsVisible())
        SendEvent(EV_VISIBLE, on);
    SetEnabled(on);
}

// Giving a colour also switches the border on. Channels are cut to 8 bits, so 256 becomes 0.
void moWidget::SetBorderColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    if (!HasFlag(FLAG_BORDER))
        SendEvent(EV_BORDER, true);
    SendEvent(EV_BORDER_COLOR, r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF);
}

// Switches the background on in the same way, so a background colour cannot be set here while
// leaving it off.
void moWidget::SetBackColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    if (!HasFlag(FLAG_BACKGROUND))
        SendEvent(EV_BACKGROUND, true);
    SendEvent(EV_BACK_COLOR, r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF);
}

// Answers whether the state changed. Gaining focus marks this widget alone, while losing it clears
// the whole subtree, since no descendant may stay focused below an unfocused widget.
bool moWidget::SetFocus(bool on)
{
    if (on == IsFocused())
        return false;
    if (on)
    {
        SetFlag(FLAG_FOCUSED, true);
        PlaySound(SOUND_ON_FOCUS);
    }
    else
        ClearFocusTree();
    // A change of focus in either direction ends a drag in progress.
    if (HasFlag(FLAG_USER_MOVABLE) && HasFlag(FLAG_DRAGGING))
        SetDragging(false);
    Notify(NOTIFY_FOCUS, 0);
    if (m_callbacks && m_callbacks->onFocus)
        m_callbacks->onFocus(this, on);
    if (s_hooks.onFocus)
        s_hooks.onFocus(this, on);
    return true;
}

bool moWidget::SetActive(bool on)
{
    if (on == IsActive())
        return false;
    // SetActive(false) leaves the flag of a widget without a parent standing.
    if (GetParent())
        SetFlag(FLAG_ACTIVE, on);
    else if (on)
        SetFlag(FLAG_ACTIVE, true); // the root only ever gains it
    Notify(NOTIFY_ACTIVE, 0);
    if (m_callbacks && m_callbacks->onActive)
        m_callbacks->onActive(this, on);
    if (s_hooks.onActive)
        s_hooks.onActive(this, on);
    return true;
}

void moWidget::ClearFocusTree()
{
    // The widget's own flag goes silently; SetFocus, which calls this, does the reporting.
    SetFlag(FLAG_FOCUSED, false);
    if (m_focusedChild)
    {
        moWidget* child = m_focusedChild;
        // Cleared before the call, so a handler run by SetFocus already finds no focused child
        // here.
        m_focusedChild = nullptr;
        child->SetFocus(false);
    }
    // Also reaches widgets off the focused path that still carry the flag.
    ForEachChild([](moWidget* child) { child->ClearFocusTree(); });
}

// Differs from ClearFocusTree in going through SetActive, so callbacks run for the widgets that
// were active.
void moWidget::ClearActiveTree()
{
    SetActive(false);
    if (m_activeChild)
    {
        moWidget* child = m_activeChild;
        // Forgotten before the call, as in ClearFocusTree, so handlers see the new state.
        m_activeChild = nullptr;
        child->SetActive(false);
    }
    ForEachChild([](moWidget* child) { child->ClearActiveTree(); });
}

// With `on` false the current active child is dropped whichever it is, and `child` is not looked
// at. With `on` true and a null child, the old one is dropped and none takes its place.
void moWidget::SetActiveChild(moWidget* child, bool on)
{
    if (on)
    {
        if (m_activeChild && m_activeChild != child)
            m_activeChild->SetActive(false);
        m_activeChild = child;
        if (child)
            child->SetActive(true);
    }
    else if (m_activeChild)
    {
        moWidget* old = m_activeChild;
        m_activeChild = nullptr;
        old->SetActive(false);
    }
}

bool moWidget::ContainsRect(float x, float y, float width, float height) const
{
    // Two opposite corners are enough for upright rectangles. The far one is the last pixel
    // inside: x = 10 with width 5 tests 14, not 15.
    return ContainsPoint(x, y) && ContainsPoint(x + width - 1.0f, y + height - 1.0f);
}

// Takes absolute coordinates; SetPosition is the variant relative to the parent.
bool moWidget::Move(float x, float y, bool clamp)
{
    const float oldX = m_x;
    const float oldY = m_y;
    const float requestedX = x;
    const float requestedY = y;
    moWidget* parent = GetParent();
    // The near edges are handled first, so the far ones win when the widget is larger than its
    // parent: 120 wide in a parent at 0 of width 100, x becomes 0 and then 100 - 120 = -20. A
    // hidden widget is not clamped.
    if (parent && IsVisible() && clamp)
    {
        x = std::max(x, parent->m_x);
        y = std::max(y, parent->m_y);
        if (x + m_width >= parent->m_x + parent->m_width)
            x = parent->m_x + parent->m_width - m_width;
        if (y + m_height >= parent->m_y + parent->m_height)
            y = parent->m_y + parent->m_height - m_height;
    }
    m_x = x;
    m_y = y;
    if (HasFlag(FLAG_KEEP_INSIDE_PARENT) && !ContainsRect(m_x, m_y, m_width, m_height))
        return false;
    Notify(NOTIFY_MOVE, 0);
    // Children follow the distance really moved, after clamping, not the one asked for. They are
    // moved once m_x and m_y are set, because they clamp against the new rectangle. The callbacks,
    // in contrast, receive the requested position.
    const float dx = m_x - oldX;
    const float dy = m_y - oldY;
    ForEachChild([dx, dy](moWidget* child) { child->Move(child->m_x + dx, child->m_y + dy, true); });
    if (m_callbacks && m_callbacks->onMove)
        m_callbacks->onMove(this, requestedX, requestedY);
    if (s_hooks.onMove)
        s_hooks.onMove(this, requestedX, requestedY);
    return true;
}

// The children are neither moved nor resized; after a change of screen size ApplyAlignment takes
// care of them.
void moWidget::Resize(float width, float height)
{
    m_width = width;
    m_height = height;
    Notify(NOTIFY_RESIZE, 0);
    if (m_callbacks && m_callbacks->onResize)
        m_callbacks->onResize(this, width, height);
    if (s_hooks.onResize)
        s_hooks.onResize(this, width, height);
}

void moWidget::SetSizeIfChanged(float width, float height)
{
    if (width != m_width || height != m_height)
        Resize(width, height);
}

void moWidget::SetPosition(float x, float y, bool clamp)
{
    // For a parent at (100, 50), position (10, 5) becomes the absolute (110, 55). Without a parent
    // the values are taken as absolute.
    if (const moWidget* parent = GetParent())
    {
        x += parent->m_x;
        y += parent->m_y;
    }
    Move(x, y, clamp);
}

// False when the new top left corner lies outside the parent, and also when the widget already
// stands there. The far corner is left to the clamp in Move.
bool moWidget::SetPositionInsideParent(float x, float y)
{
    const moWidget* parent = GetParent();
    if (parent)
    {
        x += parent->m_x;
        y += parent->m_y;
        if (!parent->ContainsPoint(x, y))
            return false;
    }
    if (x == m_x && y == m_y)
        return false;
    Move(x, y, true);
    return true;
}

void moWidget::Changed()
{
    Notify(NOTIFY_CHANGED, 0);
}

void moWidget::UpdateFocusedChild()
{
    const T_MO_INPUT_STATE& state = InputState();
    // Button events go down the focused children, so holding the focus lets the release reach the
    // same child as the press, even when the pointer has left it.
    for (bool held : state.down)
        if (held)
            return; // focus freezes while a button is held
    moWidget* best = nullptr;
    // The starting depth is also a limit: a child deeper than 1.0 cannot take the focus.
    float bestDepth = 1.0f;
    uint32_t bestPriority = 0;
    const float mx = static_cast<float>(state.x);
    const float my = static_cast<float>(state.y);
    const moWidget* modalPath = ModalPathChild(this);
    ForEachChild([&](moWidget* child) {
        if (!child->IsEnabled() || !child->ContainsPoint(mx, my) || (modalPath && child != modalPath))
            return;
        // Smaller depth is nearer, and a child must be no worse in both depth and priority to
        // replace the best so far. After a child of depth 0.5 and priority 2, one of depth 0.2 and
        // priority 1 is passed over. On a full tie the later child wins, which is also the one
        // drawn later.
        if (child->m_depth <= bestDepth && child->GetPriority() >= bestPriority)
        {
            best = child;
            bestDepth = child->m_depth;
            bestPriority = child->GetPriority();
        }
    });
    if (best)
    {
        if (best != m_focusedChild)
        {
            // The old child loses the focus before the new one gains it, so two siblings are not
            // focused at once.
            if (m_focusedChild)
                m_focusedChild->SetFocus(false);
            m_focusedChild = best;
            best->SetFocus(true);
        }
    }
    else if (m_focusedChild)
    {
        // Cleared first, so handlers of the loss find no focused child.
        moWidget* old = m_focusedChild;
        m_focusedChild = nullptr;
        old->SetFocus(false);
    }
}

// Brings the focused chain up to date from here down without touching the active children or
// running update callbacks. It stops at a disabled child.
void moWidget::RefreshFocusPath()
{
    UpdateFocusedChild();
    if (m_focusedChild && m_focusedChild->IsEnabled())
        m_focusedChild->RefreshFocusPath();
}

// A widget counts as part of its own subtree. A null ancestor gives false.
bool moWidget::IsInSubtreeOf(const moWidget* ancestor) const
{
    for (const moWidget* w = this; w; w = w->GetParent())
        if (w == ancestor)
            return true;
    return false;
}

void moWidget::UpdateActiveChild()
{
    // Keys go to the active child, so a text being edited keeps receiving them while the mouse
    // wanders off.
    if (EditModeHoldsActive() || IsEditing(m_activeChild))
        return;
    if (m_focusedChild == m_activeChild)
        return;
    if (m_activeChild)
        m_activeChild->SetActive(false);
    // May be null: when no child has the focus, none stays active.
    m_activeChild = m_focusedChild;
    if (m_activeChild)
        m_activeChild->SetActive(true);
}

// Goes from the top down: this widget chooses its focused and active child first, then the
// children do the same with the flags that result. The update callbacks run last, so a parent's
// come after those of its children.
void moWidget::UpdateState(bool focused, bool active)
{
    const moWidget* parent = GetParent();
    // A child that its parent did not choose does not search, even if it was told the parent is
    // focused.
    if (focused && (!parent || parent->m_focusedChild == this))
        UpdateFocusedChild();
    if (active)
        UpdateActiveChild();
    // Read once before the loop, so all children get the same values even if a handler changes the
    // flags midway.
    const bool myFocus = IsFocused();
    const bool myActive = IsActive();
    // A handler may change the list (removing a widget takes it out): walk a copy.
    if (g_updateLists.size() <= g_updateDepth)
        g_updateLists.emplace_back();
    std::vector<kxTreeNode*>& children = g_updateLists[g_updateDepth];
    // assign reuses the memory of earlier frames once the list has grown large enough.
    children.assign(GetChildren().begin(), GetChildren().end());
    {
        // Raises the depth for the loop alone. The destructor lowers it again even if a handler
        // throws, and before the callbacks below, which may reuse this level's list because it is
        // no longer needed.
        struct Level
        {
            Level() { ++g_updateDepth; }
            ~Level() { --g_updateDepth; }
        } level;
        for (kxTreeNode* node : children)
        {
            moWidget* child = static_cast<moWidget*>(node);
            // A disabled child is passed over together with everything below it.
            if (child->IsEnabled())
                child->UpdateState(myFocus, myActive);
        }
    }
    if (m_callbacks && m_callbacks->onUpdateState)
        m_callbacks->onUpdateState(this, focused, active);
    if (s_hooks.onUpdateState)
        s_hooks.onUpdateState(this, focused, active);
}

// The custom callbacks run first, before the widget's own background, texture, border and text and
// before its children.
void moWidget::Render()
{
    DrawCustom();
    Draw();
}

void moWidget::Draw()
{
    // A widget without a parent draws nothing of its own, just its children.
    if (GetParent())
    {
        // The small offsets put the layers in order whatever the order of the calls, smaller being
        // nearer. At depth 0.5 the background lies at 0.5, the texture at 0.4999, the border at
        // 0.4998 and the text at 0.4997.
        const float rect[4] = {m_x, m_y, m_width, m_height};
        if (HasFlag(FLAG_BACKGROUND))
            m_style.DrawBack(rect, m_depth);
        if (HasFlag(FLAG_BORDER))
            m_style.DrawBorder(rect, m_depth - 0.0002f);
        if (m_style.HasTexture())
            m_style.DrawTexture(rect, m_depth - 0.0001f);
        if (m_text && !m_text->IsEmpty() && m_style.HasFont())
            DrawOwnText(rect, m_depth - 0.0003f);
    }
    // Hiding a widget hides its whole subtree, since a hidden child is not asked to draw.
    ForEachChild([](moWidget* child) {
        if (child->IsVisible())
            child->Render();
    });
}

void moWidget::DrawOwnText(const float rect[4], float z)
{
    // The margin counts on both sides: width 200 with margin 8 leaves 184. Margins wider than the
    // widget give a negative room, raised to 0 below.
    const float room = rect[2] - 2.0f * static_cast<float>(m_style.GetTextMargin());
    const char16_t* text = m_text->GetText();
    // A widget without a width (a text placed by its position alone) is not fitted.
    if (rect[2] > 0.0f && m_style.FitText(text, std::max(room, 0.0f), m_fitted))
        text = m_fitted.c_str();
    m_style.DrawText(text, rect, z);
}

void moWidget::DrawCustom()
{
    // The sprite batch is interrupted only if there is a callback to run; otherwise its quads stay
    // together.
    const bool custom = (m_callbacks && (m_callbacks->onDrawCustom || m_callbacks->onDrawCustomUser)) || s_hooks.onDrawCustom;
    moWidgetManager* manager = custom ? moWidgetManager::s_Get() : nullptr;
    if (moGraphicCtrl* catalogue = manager ? manager->GetGraphicCtrl() : nullptr)
        catalogue->DrawBeforeChange(); // the callbacks draw outside the sprite batch
    if (m_callbacks && m_callbacks->onDrawCustom)
        m_callbacks->onDrawCustom(this);
    if (m_callbacks && m_callbacks->onDrawCustomUser)
        m_callbacks->onDrawCustomUser(this, m_callbacks->drawCustomUser);
    if (s_hooks.onDrawCustom)
        s_hooks.onDrawCustom(this);
}

bool moWidget::OnMouseMove(const T_MO_INPUT_STATE& state)
{
    const kxLocalScope local; // input and its callbacks act on this machine only
    // The widget follows the mouse by its relative movement, and only while the pointer is inside
    // the parent.
    if (HasFlag(FLAG_USER_MOVABLE) && HasFlag(FLAG_DRAGGING))
    {
        const moWidget* parent = GetParent();
        if (parent && parent->ContainsPoint(static_cast<float>(state.x), static_cast<float>(state.y)))
            Move(m_x + static_cast<float>(state.dx), m_y + static_cast<float>(state.dy), true);
    }
    Notify(NOTIFY_MOUSE_MOVE, 0);
    // The focused child hears of the move before this widget's callbacks. Its answer does not stop
    // them, unlike that of a button event.
    if (m_focusedChild)
        m_focusedChild->OnMouseMove(state);
    if (m_callbacks && m_callbacks->onMouseMove)
        m_callbacks->onMouseMove(this, state);
    return s_hooks.onMouseMove ? s_hooks.onMouseMove(this, state) : false;
}

// The press goes to the focused child first, and the first handler to answer true ends it:
// callbacks of the widgets above then do not run. Drag start, notification, observer hook and
// sound come before that, so they happen at each level the press passes.
bool moWidget::OnButtonDown(E_MO_ACTION action, const T_MO_INPUT_STATE& state)
{
    const kxLocalScope local; // input and its callbacks act on this machine only
    if (action == MO_ACTION_DRAG && HasFlag(FLAG_USER_MOVABLE))
        SetDragging(true);
    Notify(NOTIFY_BUTTON_DOWN, action);
    // Called before any handler can take the press, so the observer also sees the presses that are
    // consumed further down.
    if (s_hooks.onButtonDownObserver)
        s_hooks.onButtonDownObserver(this, action, state);
    PlaySound(IsEnabled() ? SOUND_ON_DOWN : SOUND_ON_DOWN_DISABLE);
    if (m_focusedChild && m_focusedChild->OnButtonDown(action, state))
        return true;
    if (m_callbacks && m_callbacks->onButtonDown && m_callbacks->onButtonDown(this, action, state))
        return true;
    return s_hooks.onButtonDown ? s_hooks.onButtonDown(this, action, state) : false;
}

// Mirrors OnButtonDown, except that releases have no observer hook.
bool moWidget::OnButtonUp(E_MO_ACTION action, const T_MO_INPUT_STATE& state)
{
    const kxLocalScope local; // input and its callbacks act on this machine only
    if (action == MO_ACTION_DRAG && HasFlag(FLAG_USER_MOVABLE))
        SetDragging(false);
    Notify(NOTIFY_BUTTON_UP, action);
    PlaySound(IsEnabled() ? SOUND_ON_UP : SOUND_ON_UP_DISABLE);
    if (m_focusedChild && m_focusedChild->OnButtonUp(action, state))
        return true;
    if (m_callbacks && m_callbacks->onButtonUp && m_callbacks->onButtonUp(this, action, state))
        return true;
    return s_hooks.onButtonUp ? s_hooks.onButtonUp(this, action, state) : false;
}

// Runs the widget's action callback alone, with no children and no shared hook. The answer is true
// even for a null widget or one without callbacks.
bool moWidget::s_OnButtonDownAction(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state)
{
    const kxLocalScope local; // input and its callbacks act on this machine only
    const moWidgetCallbacks* callbacks = widget ? widget->m_callbacks : nullptr;
    if (callbacks && callbacks->onButtonDownAction)
        callbacks->onButtonDownAction(widget, action, state);
    return true;
}

bool moWidget::s_OnButtonUpAction(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state)
{
    const kxLocalScope local; // input and its callbacks act on this machine only
    const moWidgetCallbacks* callbacks = widget ? widget->m_callbacks : nullptr;
    if (callbacks && callbacks->onButtonUpAction)
        callbacks->onButtonUpAction(widget, action, state);
    return true;
}

moWidget* moWidget::FindChild(const char* name) const
{
    // Looks at direct children only, ignoring case. ForEachChild runs to the end, so the test on
    // `found` is what keeps the first match. A null name finds nothing.
    moWidget* found = nullptr;
    ForEachChild([&](moWidget* child) {
        if (!found && name && kxStrICmp(child->m_name.GetText(), name) == 0)
            found = child;
    });
    return found;
}

moWidget* moWidget::FindActiveLeaf()
{
    // Without an active child the widget itself is the leaf, so the answer is not null.
    moWidget* widget = this;
    // A chain never loops in a tree; the bound guards a corrupted one.
    for (int guard = 0; widget->m_activeChild && guard < 4096; ++guard)
        widget = widget->m_activeChild;
    return widget;
}

// One hidden ancestor is enough for false, whatever the widget's own flag says.
bool moWidget::IsVisibleInTree() const
{
    for (const moWidget* widget = this; widget; widget = widget->GetParent())
        if (!widget->IsVisible())
            return false;
    return true;
}

// Copies fields directly, so no events, sounds or move callbacks follow and the children stay
// where they are. Name, id, sounds and children are not copied. A text or hint the other lacks
// leaves this widget's own in place.
void moWidget::CopyFrom(const moWidget& other)
{
    m_style = other.m_style;
    if (other.m_text)
        AssignText(m_text, other.m_text->GetText());
    if (other.m_hint)
        AssignText(m_hint, other.m_hint->GetText());
    m_flags = other.m_flags;
    // The type comes from the other widget while this one keeps its priority byte: own 0x00010003
    // and other 0x00020007 give 0x00020003.
    m_typePriority = (other.m_typePriority & 0xFFFF0000u) | (m_typePriority & 0xFFu);
    m_depth = other.m_depth;
    m_x = other.m_x;
    m_y = other.m_y;
    m_width = other.m_width;
    m_height = other.m_height;
    m_userData = other.m_userData;
    // Callbacks are copied only into an existing table, so call CreateCallbacks first where they
    // are wanted.
    if (m_callbacks && other.m_callbacks)
        *m_callbacks = *other.m_callbacks;
}

// Adapts the subtree to a new screen size, parents before children, so a child sees its parent's
// new rectangle.
void moWidget::ApplyAlignment(int32_t newWidth, int32_t newHeight, int32_t oldWidth, int32_t oldHeight)
{
    const moWidget* parent = GetParent();
    if (parent)
    {
        if (HasFlag(FLAG_ALIGN_USER_DEFINED))
        {
            // The array lives on the stack: a handler must read the four sizes before it returns
            // and not keep the pointer.
            const int32_t sizes[4] = {newWidth, newHeight, oldWidth, oldHeight};
            SendEvent(EV_ALIGNMENT, reinterpret_cast<intptr_t>(sizes));
        }
        else
        {
            // Positions relative to the parent; pages are laid out for the old screen size.
            const float relX = m_x - parent->m_x;
            const float relY = m_y - parent->m_y;
            float newX = relX;
            float newY = relY;
            float width = m_width;
            float height = m_height;
            // Centering overrides the edge flags. It uses the parent's present size: 200 wide in a
            // parent of 800 goes to 300.
            if (HasFlag(FLAG_ALIGN_CENTER))
            {
                newX = (parent->m_width - m_width) / 2.0f;
                newY = (parent->m_height - m_height) / 2.0f;
            }
            else
            {
                // The edges work with the change in screen size, not the parent's. From 800 to
                // 1024, a widget aligned right at 600 moves to 824.
                const float dw = static_cast<float>(newWidth - oldWidth);
                const float dh = static_cast<float>(newHeight - oldHeight);
                if (HasFlag(FLAG_ALIGN_LEFT))
                {
                    // With both sides set, the right gap is kept while the left one closes: x = 10
                    // and width 780 left a gap of 10 in 800, so the width becomes 1024 - 10 =
                    // 1014.
                    newX = 0.0f;
                    if (HasFlag(FLAG_ALIGN_RIGHT))
                        width = static_cast<float>(newWidth) - (static_cast<float>(oldWidth) - (relX + m_width));
                }
                else if (HasFlag(FLAG_ALIGN_RIGHT))
                    newX = relX + dw;
                // The same rule for the vertical: both flags stretch the widget, one alone moves
                // it.
                if (HasFlag(FLAG_ALIGN_UP))
                {
                    newY = 0.0f;
                    if (HasFlag(FLAG_ALIGN_DOWN))
                        height = static_cast<float>(newHeight) - (static_cast<float>(oldHeight) - (relY + m_height));
                }
                else if (HasFlag(FLAG_ALIGN_DOWN))
                    newY = relY + dh;
            }
            // The size goes first, because Move clamps with the current width and height.
            if (width != m_width || height != m_height)
                Resize(width, height);
            if (newX != relX || newY != relY)
                Move(parent->m_x + newX, parent->m_y + newY, true);
        }
    }
    // Passed on with the same screen sizes, also below a widget that handles its own alignment.
    ForEachChild([=](moWidget* child) { child->ApplyAlignment(newWidth, newHeight, oldWidth, oldHeight); });
}

// Replaces just the channels that are listed, so callers fill rgba with the current colour
// beforehand: "255 0" sets red and green and keeps blue and alpha. False when the key holds no
// numbers.
bool moWidget::s_ReadColor(kxINI& ini, const char* section, const char* key, uint32_t rgba[4])
{
    std::vector<int32_t> values;
    ini.GetIntList(section, key, values);
    for (size_t i = 0; i < values.size() && i < 4; ++i)
        rgba[i] = static_cast<uint32_t>(values[i]) & 0xFFu;
    return !values.empty();
}

uint32_t moWidget::s_JustifyOfWords(const char* words)
{
    // The bits combine: X is LEFT and RIGHT together, Y is UP and DOWN, CENTER is all four. "LEFT
    // UP" gives 1 | 4 = 5.
    static const struct
    {
        const char* word;
        uint32_t bits;
    } kWords[] = {{"LEFT", 1}, {"RIGHT", 2}, {"UP", 4}, {"DOWN", 8}, {"X", 3}, {"Y", 12}, {"CENTER", 15}};
    uint32_t bits = 0;
    std::string text(words ? words : "");
    size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])))
            ++j;
        // Empty when the text ends in spaces, hence the test in the loop. Words not in the table
        // are ignored, and 0 means that none was known.
        const std::string word = text.substr(i, j - i);
        for (const auto& w : kWords)
            if (!word.empty() && kxStrICmp(word.c_str(), w.word) == 0)
                bits |= w.bits;
        i = j;
    }
    return bits;
}

namespace
{
// The colour of a packed ARGB value as red, green, blue, alpha.
void Unpack(uint32_t argb, uint32_t rgba[4])
{
    // Alpha is the top byte: 0x80FF4020 becomes 255, 64, 32, 128.
    rgba[0] = (argb >> 16) & 0xFF;
    rgba[1] = (argb >> 8) & 0xFF;
    rgba[2] = argb & 0xFF;
    rgba[3] = argb >> 24;
}

// The text of a text key: a key beginning with "&" is looked up; without localised text behind it
// the placeholder is used. Other values are shown as written.
kxWString LocalText(const kxString& value, const char16_t* placeholder)
{
    kxWString out;
    moWidgetManager* manager = moWidgetManager::s_Get();
    // An empty value has its terminating zero here, so it takes the other branch and ends as the
    // placeholder. So does a "&" key when there is no manager to look it up.
    if (value.GetText()[0] == '&')
    {
        if (manager)
            manager->GetText(value.GetText(), out);
    }
    else
        out = kxToWideString(value);
    if (out.IsEmpty())
        out = placeholder;
    return out;
}
} // namespace

// Call it once the widget has its parent, since positions are relative to it. Switches missing
// from the section are read as false, so a section without VISIBLE or ENABLE hides or disables the
// widget; most other values are left alone when their key is missing.
void moWidget::LoadProperties(kxINI& ini, const char* section)
{
    SetName(section);
    bool placed = false;
    float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (ini.FindValue(section, "SIZE"))
    {
        std::vector<float> size;
        ini.GetFloatList(section, "SIZE", size);
        // A SIZE that is too short is reported and leaves the rectangle unchanged; the separate
        // keys are then not tried.
        if (size.size() >= 4)
        {
            std::copy(size.begin(), size.begin() + 4, rect);
            placed = true;
        }
        else
            kxERROR(kxERR_FAILED, "moWidget::LoadProperties () : %s : SIZE needs x y width height, read %d values",
                    section, static_cast<int32_t>(size.size()));
    }
    else if (ini.FindValue(section, "X") && ini.FindValue(section, "Y") && ini.FindValue(section, "WIDTH") &&
             ini.FindValue(section, "HEIGHT"))
    {
        rect[0] = ini.GetFloat(section, "X", 0.0f);
        rect[1] = ini.GetFloat(section, "Y", 0.0f);
        rect[2] = ini.GetFloat(section, "WIDTH", 0.0f);
        rect[3] = ini.GetFloat(section, "HEIGHT", 0.0f);
        placed = true;
    }
    if (placed)
    {
        // The size comes before the position because Move clamps with it. Both come before VISIBLE
        // is read, so a widget that is still hidden is placed without clamping.
        SetSize(rect[2], rect[3]);
        SetPosition(rect[0], rect[1]);
    }
    if (ini.FindValue(section, "PRIORITY"))
        SetPriority(static_cast<uint32_t>(ini.GetInt(section, "PRIORITY", 0)));
    if (ini.FindValue(section, "ZPRIORITY"))
        m_depth = ini.GetFloat(section, "ZPRIORITY", m_depth);
    if (ini.FindValue(section, "USER_ID"))
        SetUserData(ini.GetInt(section, "USER_ID", -1));
    SetVisibleIfChanged(ini.GetBool(section, "VISIBLE", false));
    SetEnabled(ini.GetBool(section, "ENABLE", false));
    SetUserMovable(ini.GetBool(section, "USER_MOVABLE", false));
    SetDragAndDrop(ini.GetBool(section, "DRAG_AND_DROP", false));
    SetAlignLeft(ini.GetBool(section, "ALIGN_LEFT", false));
    SetAlignUp(ini.GetBool(section, "ALIGN_UP", false));
    SetAlignRight(ini.GetBool(section, "ALIGN_RIGHT", false));
    SetAlignDown(ini.GetBool(section, "ALIGN_DOWN", false));
    SetAlignCenter(ini.GetBool(section, "ALIGN_CENTER", false));
    SetAlignUserDefined(ini.GetBool(section, "ALIGN_USER_DEFINED", false));
    m_style.SetMosaic(static_cast<uint32_t>(ini.GetInt(section, "TEXTURE_MOSAIC", 0)));
    SetTextureFrame(static_cast<uint32_t>(ini.GetInt(section, "TEXTURE_FRAME", 0)));
    uint32_t rgba[4];
    if (ini.FindValue(section, "BORDER_COLOR"))
    {
        // Starts from the current colour, so a short list keeps the channels it does not name.
        // SetBorderColor then switches the border on, so the presence of the key is enough to show
        // one.
        Unpack(m_style.GetBorderColor(), rgba);
        s_ReadColor(ini, section, "BORDER_COLOR", rgba);
        SetBorderColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    if (ini.FindValue(section, "BACK_COLOR"))
    {
        Unpack(m_style.GetBackColor(), rgba);
        s_ReadColor(ini, section, "BACK_COLOR", rgba);
        SetBackColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    // Read without a presence test: a missing key gives "", which silences a sound set earlier.
    for (uint32_t i = 0; i < SOUND_COUNT; ++i)
    {
        ini.GetValue(section, s_soundKeys[i], "");
        SetSound(static_cast<Sound>(i), ini.GetLastValue().GetText());
    }
    if (ini.FindValue(section, "TEXTURE"))
    {
        ini.GetValue(section, "TEXTURE", "");
        SetTexture(ini.GetLastValue().GetText());
    }
    if (ini.FindValue(section, "HINT"))
    {
        // A hint that comes out empty shows its placeholder, so a missing translation is visible
        // on screen.
        ini.GetValue(section, "HINT", "");
        SetHint(LocalText(ini.GetLastValue(), u"Empty HINT").GetText());
    }
    if (ini.FindValue(section, "TEXT"))
    {
        ini.GetValue(section, "TEXT", "");
        SetText(LocalText(ini.GetLastValue(), u"Empty TEXT").GetText());
    }
    if (ini.FindValue(section, "TEXT_COLOR"))
    {
        Unpack(m_style.GetTextColor(), rgba);
        s_ReadColor(ini, section, "TEXT_COLOR", rgba);
        SetTextColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    if (ini.FindValue(section, "TEXT_HEIGHT"))
        SetTextHeight(static_cast<uint32_t>(ini.GetInt(section, "TEXT_HEIGHT", 0)));
    if (ini.FindValue(section, "TEXT_FONT"))
    {
        ini.GetValue(section, "TEXT_FONT", "");
        moWidgetManager* manager = moWidgetManager::s_Get();
        // -1 stands for no manager; a negative answer keeps the font the widget already has.
        const int32_t font = manager ? manager->LoadFont(ini.GetLastValue().GetText()) : -1;
        if (font >= 0)
            SetFont(static_cast<uint32_t>(font));
    }
    if (ini.FindValue(section, "TEXT_JUSTIFY"))
    {
        ini.GetValue(section, "TEXT_JUSTIFY", "");
        const uint32_t bits = s_JustifyOfWords(ini.GetLastValue().GetText());
        // Without a known word the justification stays as it was, for example inherited from the
        // parent.
        if (bits != 0)
            SetTextJustify(bits);
    }
    // Negative margins are raised to 0 before the cast, which would turn -3 into a huge unsigned
    // number.
    if (ini.FindValue(section, "TEXT_MARGIN"))
        SetTextMargin(static_cast<uint32_t>(std::max(ini.GetInt(section, "TEXT_MARGIN", 0), 0)));
}
