/*
 * Keeps a tree of overlay widgets and drives it: builds it from INI descriptions or from code,
 * routes mouse and key input into it, updates it and draws it. Init comes first, since input,
 * Update and Render all start at the root it makes. Input calls record the mouse in m_input and
 * pass it down from the root. Update then frees removed widgets, updates the tree and picks the
 * hovered widget, whose hint Render draws over the tree. Removing or replacing a widget leaves the
 * freeing to the next Update, so a handler may remove its own widget.
 */
#include "KXLIB/OverlayWidget/moWidgetManager.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Core/kxLocalScope.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "KXLIB/OverlayWidget/moWidgetComboBox.h"
#include "KXLIB/OverlayWidget/moWidgetGraphicCurve.h"
#include "KXLIB/OverlayWidget/moWidgetGroupBox.h"
#include "KXLIB/OverlayWidget/moWidgetHScrollBar.h"
#include "KXLIB/OverlayWidget/moWidgetProgressBar.h"
#include "KXLIB/OverlayWidget/moWidgetRenderView.h"
#include "KXLIB/OverlayWidget/moWidgetVScrollBar.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Shared by SetHeap in EnsureHeap and kxALLOC in s_Allocate: both have to name the same heap.
constexpr int32_t kHeapOverlay = 28;

// Stands in for m_clock in Update when none is set. A steady clock does not jump when the system
// time is changed, so frame times cannot turn negative.
int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Sets the heap up at the first allocation, so widgets can be made without a separate start-up
// call.
void EnsureHeap()
{
    static bool named = false;
    if (!named)
    {
        kxGetMem()->SetHeap(kHeapOverlay, "Overlay", 0, 64, 32);
        named = true;
    }
}

// The numbers go from CreateFromSection into CreateOfType, so they must stay equal to the
// moWidget::TYPE_ values switched on there.
struct Keyword
{
    const char* name;
    int32_t type;
};
constexpr Keyword kKeywords[] = {{"WIDGET", 0}, {"BUTTON", 1}, {"EDIT", 2},   {"PROGRESS", 3},
                                 {"GROUP", 4},  {"HSCROLL", 5}, {"VSCROLL", 6}, {"LIST", 7},
                                 {"COMBO", 8},  {"CURVE", 9},   {"RENDER", 10}};
} // namespace

// Memory from here goes back through kxFREE with the same kxMEM_OBJECT kind, as Destroy does; a
// plain delete would not match it.
void* moWidgetManager::s_Allocate(size_t size)
{
    EnsureHeap();
    return kxALLOC(size, 1, kHeapOverlay, kxMEM_OBJECT);
}

moWidgetManager::moWidgetManager()
    : m_tooltipBack(moWidgetStyle::s_Argb(0, 0, 255, 127)), m_tooltipBorder(moWidgetStyle::s_Argb(0, 0, 255, 255)),
      m_tooltipText(moWidgetStyle::s_Argb(0, 255, 255, 255))
{
    ResetInput();
}

moWidgetManager::~moWidgetManager()
{
    // Replaced widgets were detached from the tree, so the base would not find them. Those in
    // m_pending are still registered and are left to it; only their ids are dropped.
    for (moWidget* widget : m_replaced)
        Destroy(widget);
    m_replaced.clear();
    m_pending.clear();
    if (s_instance == this)
        s_instance = nullptr;
    s_hovered = nullptr;
    // The kxTree base destroys the registered widgets, children first (higher ids).
}

// The position -1, -1 marks an unknown mouse place: the next OnMouseMove then reports no movement
// instead of a jump. Buttons held down are kept.
void moWidgetManager::ResetMouseState()
{
    m_input.x = m_input.y = -1;
    m_input.dx = m_input.dy = 0;
    m_input.wheel = 0;
}

// Forgets the root's id without destroying the root, so a new Init is needed before input reaches
// a tree again.
void moWidgetManager::ResetInput()
{
    m_rootId = -1;
    m_input = T_MO_INPUT_STATE{};
    // Every button is primary except the right one, which drags; SetButtonAction changes this, and
    // the next reset undoes it.
    for (E_MO_ACTION& action : m_actions)
        action = MO_ACTION_PRIMARY;
    m_actions[BUTTON_RIGHT] = MO_ACTION_DRAG;
    m_editMode = false;
    m_tooltipEnabled = true;
    m_frameTime = 0.0f;
    m_repeatAccumulator = 0;
    m_repeatPeriod = 100;
}

bool moWidgetManager::Init()
{
    s_instance = this;
    // A second Init keeps the graphics and effects that exist; after Shutdown both are made anew.
    if (!m_graphics)
        m_graphics = std::make_unique<moGraphicCtrl>();
    if (!m_effects)
        m_effects = std::make_unique<moWidgetEffectManager>();
    moWidget* root = New<moWidget>();
    const int32_t id = Adopt(nullptr, root);
    // Adopt has already destroyed the root on failure, so it must not be touched here.
    if (id < 0)
        return false;
    m_rootId = id;
    root->SetName("ROOT");
    root->SetPosition(0.0f, 0.0f, true);
    root->SetSize(200000.0f, 200000.0f);
    // Smaller depths lie in front. AddWidget puts each child 0.001 nearer than its parent: 1.0 for
    // the root, 0.999 for its child, 0.998 for a grandchild.
    root->SetDepth(1.0f);
    root->SetVisible(true);
    root->SetEnabled(true);
    root->SetKeepInsideParent(true);
    root->SetFocus(true);
    root->SetActive(true);
    return true;
}

// Drops the resources and the published instance but no widgets: those stay registered until the
// destructor.
void moWidgetManager::Shutdown()
{
    m_graphics.reset();
    m_effects.reset();
    m_fonts = moFontTable();
    m_scratch = kxString();
    ResetInput();
    if (s_instance == this)
        s_instance = nullptr;
}

// The order is left, top, width, height, as PlaceTooltip reads it, not left, top, right, bottom.
void moWidgetManager::SetScreenRect(const float (&rect)[4])
{
    std::copy(rect, rect + 4, m_screenRect);
}

void moWidgetManager::SetButtonAction(int32_t button, E_MO_ACTION action)
{
    if (button >= 0 && button < T_MO_INPUT_STATE::BUTTON_COUNT)
        m_actions[button] = action;
}

// On a negative result the widget still belongs to the caller; Adopt is the variant that destroys
// it.
int32_t moWidgetManager::AddWidget(moWidget* parent, moWidget* widget)
{
    if (!widget)
        return -1;
    // The id is the tag in the high half over the tree's running number: a tag of 0x8000 or more
    // would make it negative, which callers take for a failure while the tree keeps the widget. The
    // tag runs through 1 .. 0x7FFF for the whole process.
    s_tagCounter = static_cast<uint16_t>(s_tagCounter % 0x7FFF + 1);
    // After tag 0x7FFE comes 0x7FFF, then 0x7FFF % 0x7FFF + 1 = 1, so tag 0 is not handed out.
    const int32_t id = Add(parent, widget, s_tagCounter);
    widget->SetId(id);
    if (id >= 0 && parent)
    {
        widget->SetDepth(parent->GetDepth() - 0.001f);
        widget->InheritStyle(*parent);
    }
    return id;
}

// Takes the widget over whatever happens: after a negative result the pointer is dead, which is
// why CreateListBox touches its list only once the id is valid.
int32_t moWidgetManager::Adopt(moWidget* parent, moWidget* widget)
{
    if (!widget)
        return -1;
    const int32_t id = AddWidget(parent, widget);
    if (id < 0)
        Destroy(widget);
    return id;
}

void moWidgetManager::Destroy(moWidget* widget)
{
    // A widget may be a base part at an offset inside its object. The cast finds the start of the
    // whole allocation and must run before the destructor, which ends the object's dynamic type.
    // The widget must not be null.
    void* whole = dynamic_cast<void*>(widget);
    widget->~moWidget();
    kxFREE(whole, kxMEM_OBJECT);
}

int32_t moWidgetManager::CreateWidget(moWidget* parent)
{
    return Adopt(parent, New<moWidget>());
}

int32_t moWidgetManager::CreateButton(moWidget* parent)
{
    return Adopt(parent, New<moWidgetButton>());
}

int32_t moWidgetManager::CreateEditText(moWidget* parent)
{
    return Adopt(parent, New<moWidgetEditText>());
}

// Only stores the scroll bar's width; the bar itself is made by the list's CreateChildren, which
// is not called here.
int32_t moWidgetManager::CreateListBox(moWidget* parent, int32_t scrollBarWidth)
{
    moWidgetListBox* list = New<moWidgetListBox>();
    const int32_t id = Adopt(parent, list);
    if (id >= 0)
        list->SetScrollBarWidth(scrollBarWidth);
    return id;
}

// Returns the new widget's id, or -1 for an unknown type or a failed registration. Sub-widgets are
// not made; CreateFromSection calls CreateChildren for that.
int32_t moWidgetManager::CreateOfType(int32_t type, moWidget* parent)
{
    switch (type)
    {
    case moWidget::TYPE_WIDGET: return CreateWidget(parent);
    case moWidget::TYPE_BUTTON: return CreateButton(parent);
    case moWidget::TYPE_EDIT: return CreateEditText(parent);
    case moWidget::TYPE_PROGRESS: return Adopt(parent, New<moWidgetProgressBar>());
    case moWidget::TYPE_GROUP: return Adopt(parent, New<moWidgetGroupBox>());
    case moWidget::TYPE_HSCROLL: return Adopt(parent, New<moWidgetHScrollBar>());
    case moWidget::TYPE_VSCROLL: return Adopt(parent, New<moWidgetVScrollBar>());
    case moWidget::TYPE_LIST: return CreateListBox(parent, 16);
    case moWidget::TYPE_COMBO: return Adopt(parent, New<moWidgetComboBox>());
    case moWidget::TYPE_CURVE: return Adopt(parent, New<moWidgetGraphicCurve>());
    case moWidget::TYPE_RENDER: return Adopt(parent, New<moWidgetRenderView>());
    default: return -1;
    }
}

// A word outside the table gives -1, as does the "NULL" default CreateFromSection uses for a
// missing TYPE, and the section is then refused.
int32_t moWidgetManager::s_TypeOfKeyword(const char* keyword)
{
    if (!keyword)
        return -1;
    for (const Keyword& k : kKeywords)
        if (kxStrICmp(keyword, k.name) == 0)
            return k.type;
    return -1;
}

// Scans all registered widgets, so names need not be unique: the first match in node order wins.
// Case matters. A given parent must be the direct one; null accepts any.
moWidget* moWidgetManager::FindWidget(const char* name, const moWidget* parent) const
{
    if (!name || !*name)
        return nullptr;
    for (const auto& [id, node] : GetNodes())
    {
        moWidget* widget = static_cast<moWidget*>(node);
        if (!widget->GetName().IsEmpty() && std::strcmp(widget->GetName().GetText(), name) == 0 &&
            (!parent || widget->GetParent() == parent))
            return widget;
    }
    return nullptr;
}

// Queues a widget ahead of its descendants. A widget 5 with children 6 and 7 gives 5, 6, 7, which
// DeletePending takes from the back, so children go first. The search keeps an id from being
// queued twice.
void moWidgetManager::QueueTree(moWidget* widget)
{
    if (std::find(m_pending.begin(), m_pending.end(), widget->GetId()) == m_pending.end())
        m_pending.push_back(widget->GetId());
    widget->ForEachChild([this](moWidget* child) { QueueTree(child); });
}

// Takes the widget out of its parent now but leaves it and its subtree registered, so their ids
// still resolve until the next Update destroys them.
void moWidgetManager::RemoveWidget(moWidget* widget)
{
    if (!widget)
        return;
    if (moWidget* parent = widget->GetParent())
    {
        // The focus and active paths are cleared while the widget is still linked, so that neither
        // keeps leading to it.
        parent->ClearFocusTree();
        parent->ClearActiveTree();
        parent->UnlinkChild(widget);
        // Detached: the parent may go before it.
        widget->SetParent(nullptr);
    }
    else
    {
        widget->ClearFocusTree();
        widget->ClearActiveTree();
    }
    if (widget->GetId() == m_rootId)
        m_rootId = -1;
    QueueTree(widget);
    // The active path was just cleared, so no widget is left for the edit mode to apply to.
    m_editMode = false;
}

// The new widget takes over the old one's id and its place among its siblings, so ids stored
// elsewhere stay valid and now lead to the new one.
void moWidgetManager::ReplaceWidget(moWidget* oldWidget, moWidget* newWidget)
{
    if (!oldWidget || !newWidget || oldWidget == newWidget)
        return;
    moWidget* parent = oldWidget->GetParent();
    if (parent)
    {
        // The new widget may already be a child of this parent; unlinking it first keeps it from
        // standing in the list twice.
        parent->UnlinkChild(newWidget);
        for (kxTreeNode*& entry : parent->GetChildList())
            if (entry == oldWidget)
                entry = newWidget;
        newWidget->SetParent(parent);
        oldWidget->SetParent(nullptr);
    }
    const int32_t id = oldWidget->GetId();
    // The id has to be free before Attach gives it to the new widget, which in turn leaves any id
    // it was registered under.
    Detach(id);
    if (newWidget->GetId() != -1)
        Detach(newWidget->GetId());
    // A deletion queued for this id was meant for the old widget; left in, it would destroy the
    // new one at the next Update.
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), id), m_pending.end());
    newWidget->SetId(id);
    Attach(id, newWidget);
    s_ForgetHovered(oldWidget);
    if (parent && (parent->GetFocusedChild() == oldWidget || parent->GetActiveChild() == oldWidget))
    {
        parent->ClearFocusTree();
        parent->ClearActiveTree();
    }
    // The old widget may be running its own handler: it goes at the next Update.
    m_replaced.push_back(oldWidget);
}

// An id that is no longer registered is skipped, so a stale entry in m_pending does no harm.
void moWidgetManager::EraseId(int32_t id)
{
    if (kxTreeNode* node = Detach(id))
        Destroy(static_cast<moWidget*>(node));
}

void moWidgetManager::DeletePending()
{
    if (m_pending.empty() && m_replaced.empty())
        return;
    // No widget that stays may keep pointing at one that goes (the root's active child may be any
    // widget of the tree while the keyboard edits it).
    std::vector<const moWidget*> doomed(m_replaced.begin(), m_replaced.end());
    // Gathered before anything is destroyed: ForgetChild needs the addresses, and the loop below
    // must not walk a tree with dead widgets in it.
    for (int32_t id : m_pending)
        if (const moWidget* widget = GetWidget(id))
            doomed.push_back(widget);
    for (const auto& [id, node] : GetNodes())
        for (const moWidget* gone : doomed)
            static_cast<moWidget*>(node)->ForgetChild(gone);
    // Last first: children go before the parents that were queued ahead of them.
    while (!m_pending.empty())
    {
        const int32_t id = m_pending.back();
        m_pending.pop_back();
        EraseId(id);
    }
    // These were detached when they were replaced, so they have no id to erase and are destroyed
    // directly.
    while (!m_replaced.empty())
    {
        moWidget* widget = m_replaced.back();
        m_replaced.pop_back();
        Destroy(widget);
    }
}

void moWidgetManager::Update()
{
    const int64_t now = m_clock ? m_clock->GetTime() : NowMs();
    // The first call has no earlier tick to measure from and gives a frame time of 0.
    if (m_lastTick < 0)
        m_lastTick = now;
    m_frameTime = static_cast<float>(now - m_lastTick);
    m_lastTick = now;
    // Runs before the tree is walked, outside any widget's handler, so nothing on the call stack
    // belongs to a widget being destroyed.
    DeletePending();
    moWidget* root = GetRoot();
    if (!root)
    {
        s_hovered = nullptr;
        return;
    }
    // Removing a child of the root clears the root's focus with its subtree; the root always has the
    // mouse, or focus would stop following it for good.
    if (!root->IsFocused())
        root->SetFocus(true);
    root->UpdateState(true, true);
    // The front-most visible widget under the mouse; among equal depths the last visited.
    moWidget* candidate = root;
    const float mx = static_cast<float>(m_input.x);
    const float my = static_cast<float>(m_input.y);
    // The lambda receives itself as an argument so that it can recurse. A hidden widget cuts off
    // its whole subtree.
    auto visit = [&](auto&& self, moWidget* widget) -> void {
        if (!widget->IsVisible())
            return;
        // Children are tested even when the mouse is outside their parent, so one that sticks out
        // can still be hovered.
        if (widget->ContainsPoint(mx, my) && (!candidate || candidate->GetDepth() >= widget->GetDepth()))
            candidate = widget;
        widget->ForEachChild([&](moWidget* child) { self(self, child); });
    };
    // Behind a modal widget nothing shows its hint either.
    if (moWidget* modal = GetModalWidget())
        visit(visit, modal);
    else
        root->ForEachChild([&](moWidget* child) { visit(visit, child); });
    // Still the root when no other widget matched, for instance with the mouse beside a modal
    // widget.
    s_hovered = candidate;
}

void moWidgetManager::Render()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (engine && engine->GetDevice())
        engine->ClearZBuffer(1.0f); // the interface is ordered by its own depths
    if (m_graphics)
        m_graphics->BeginFrame();
    if (moWidget* root = GetRoot())
        root->Render();
    moWidget* hovered = s_hovered;
    // The tooltip is measured and drawn with font 0; without that font no hint appears.
    mgFontDx* font = m_fonts.GetFontAt(0);
    if (m_tooltipEnabled && hovered && !hovered->GetHint().IsEmpty() && font)
    {
        int32_t extent[2] = {0, 0};
        font->GetTextExtent(hovered->GetHint().GetText(), extent, 0, ~0u);
        if (engine)
        {
            const float screen[4] = {0.0f, 0.0f, static_cast<float>(engine->GetBackBufferWidth()),
                                     static_cast<float>(engine->GetBackBufferHeight())};
            // Follows the back buffer at each tooltip, so a changed resolution does not leave it
            // clamped to an old screen. Without an engine the last rectangle set is used.
            SetScreenRect(screen);
        }
        float rect[4];
        PlaceTooltip(static_cast<float>(extent[0]), static_cast<float>(extent[1]), rect);
        moWidgetStyle::DrawRect(rect, 0.0001f, m_tooltipBack, true);
        moWidgetStyle::DrawRect(rect, 0.0001f, m_tooltipBorder, false);
        moWidgetStyle text;
        text.SetFont(0);
        text.SetTextHeight(0);
        text.SetJustify(0);
        const uint32_t c = m_tooltipText;
        text.SetTextColor(c >> 16, c >> 8, c, 255);
        // Starts 2 pixels in and is 2 narrower, so it ends at the box's right edge: a text 100
        // wide gives a box of 102 and an inside of 100 again.
        const float inside[4] = {rect[0] + 2.0f, rect[1], rect[2] - 2.0f, rect[3] - 2.0f};
        text.DrawText(hovered->GetHint().GetText(), inside, 0.0f);
    }
    if (m_graphics)
    {
        // Comes after the tooltip so that its rectangles and text belong to the same frame as the
        // widgets.
        m_graphics->EndFrame();
        m_graphics->Flush();
    }
}

// Puts the box above the mouse and pushes it back onto the screen. On an 800 by 600 screen with
// the mouse at 790, 5 and a text of 100 by 14, y goes from -9 to 0 and x from 790 to 800 - 102 =
// 698. The right and bottom edges are applied last, so a box wider than the screen sticks out on
// the left.
void moWidgetManager::PlaceTooltip(float textWidth, float textHeight, float out[4]) const
{
    float x = static_cast<float>(m_input.x);
    float y = static_cast<float>(m_input.y) - textHeight;
    const float width = textWidth + 2.0f;
    const float height = textHeight + 2.0f;
    const float left = m_screenRect[0];
    const float top = m_screenRect[1];
    const float right = m_screenRect[0] + m_screenRect[2];
    const float bottom = m_screenRect[1] + m_screenRect[3];
    x = std::max(x, left);
    y = std::max(y, top);
    if (x + width >= right)
        x = right - width;
    if (y + height >= bottom)
        y = bottom - height;
    out[0] = x;
    out[1] = y;
    out[2] = width;
    out[3] = height;
}

// Without a graphic control, before Init or after Shutdown, the result is the same 0xFFFF as for
// an unknown name.
uint16_t moWidgetManager::FindGraphic(const char* name) const
{
    // An unknown name gives -1, kept as its low 16 bits: no texture.
    return static_cast<uint16_t>(m_graphics ? m_graphics->FindTexture(name) : -1);
}

// A modal widget hidden itself or through an ancestor does not count. Its id is kept, so it holds
// input again once shown.
moWidget* moWidgetManager::GetModalWidget() const
{
    moWidget* modal = m_modalId != -1 ? GetWidget(m_modalId) : nullptr;
    return modal && modal->IsVisibleInTree() ? modal : nullptr;
}

void moWidgetManager::RefreshFocus()
{
    moWidget* root = GetRoot();
    if (!root)
        return;
    if (!root->IsFocused())
        root->SetFocus(true);
    root->RefreshFocusPath();
}

// True when a key has to be dropped: a modal widget is showing and the active leaf, which would
// get the key, is missing or outside it.
bool moWidgetManager::KeysHeldByModal()
{
    const moWidget* modal = GetModalWidget();
    if (!modal)
        return false;
    moWidget* root = GetRoot();
    const moWidget* leaf = root ? root->FindActiveLeaf() : nullptr;
    return !leaf || !leaf->IsInSubtreeOf(modal);
}

void moWidgetManager::OnMouseMove(int32_t x, int32_t y)
{
    const kxLocalScope local; // the user's input: the callbacks act on this machine only
    if (m_input.x == -1 && m_input.y == -1)
        m_input.dx = m_input.dy = 0;
    else
    {
        // Moving from 100, 50 to 103, 48 gives 3, -2; the old position must be read before it is
        // overwritten below.
        m_input.dx = x - m_input.x;
        m_input.dy = y - m_input.y;
    }
    m_input.x = x;
    m_input.y = y;
    // Moves and wheel turns arrive at the same handler, so a plain move must not carry a wheel
    // value.
    m_input.wheel = 0;
    // The widget under the new position takes this move and whatever comes before the next Update
    // (a click queued right behind the move), not the one under the previous position.
    RefreshFocus();
    if (moWidget* root = GetRoot())
        root->OnMouseMove(m_input);
}

// Sent as a mouse move that goes nowhere, with only the wheel set. The value is cleared afterwards
// so that a following button event does not carry it.
void moWidgetManager::OnMouseWheel(int32_t delta)
{
    const kxLocalScope local; // the user's input: the callbacks act on this machine only
    m_input.wheel = static_cast<int16_t>(delta);
    m_input.dx = m_input.dy = 0;
    if (moWidget* root = GetRoot())
        root->OnMouseMove(m_input);
    m_input.wheel = 0;
}

void moWidgetManager::OnButtonDown(int32_t button)
{
    const kxLocalScope local; // the user's input: the callbacks act on this machine only
    if (button < 0 || button >= T_MO_INPUT_STATE::BUTTON_COUNT)
        return;
    m_input.down[button] = true;
    m_input.pressed[button] = true;
    if (moWidget* root = GetRoot())
        root->OnButtonDown(m_actions[button], m_input);
}

// Reaches the same OnButtonDown handler as a single press. The difference is in the flags: down is
// set in both, pressed only for the single one.
void moWidgetManager::OnButtonDoubleClick(int32_t button)
{
    const kxLocalScope local; // the user's input: the callbacks act on this machine only
    if (button < 0 || button >= T_MO_INPUT_STATE::BUTTON_COUNT)
        return;
    m_input.down[button] = true;
    m_input.pressed[button] = false;
    if (moWidget* root = GetRoot())
        root->OnButtonDown(m_actions[button], m_input);
}

void moWidgetManager::OnButtonUp(int32_t button)
{
    const kxLocalScope local; // the user's input: the callbacks act on this machine only
    if (button < 0 || button >= T_MO_INPUT_STATE::BUTTON_COUNT)
        return;
    // Cleared before the handler runs, so it already sees the button as released.
    m_input.down[button] = false;
    m_input.pressed[button] = false;
    if (moWidget* root = GetRoot())
        root->OnButtonUp(m_actions[button], m_input);
}

// Characters and keys share SendKeyDown and differ in the high half: a character has 0 there, a
// key 0xFFFF. Character 0x41 stays 0x41, while key 0x25 becomes 0xFFFF0025, a negative number.
void moWidgetManager::OnChar(int32_t character)
{
    const kxLocalScope local; // the user's input: the callbacks act on this machine only
    if (KeysHeldByModal())
        return;
    if (moWidget* root = GetRoot())
        root->SendKeyDown(character & 0xFFFF, m_input);
}

void moWidgetManager::OnKeyDown(int32_t key)
{
    const kxLocalScope local; // the user's input: the callbacks act on this machine only
    if (KeysHeldByModal())
        return;
    if (moWidget* root = GetRoot())
        root->SendKeyDown(static_cast<int32_t>(0xFFFF0000u | (static_cast<uint32_t>(key) & 0xFFFFu)), m_input);
}

void moWidgetManager::OnKeyUp(int32_t key)
{
    const kxLocalScope local; // the user's input: the callbacks act on this machine only
    if (KeysHeldByModal())
        return;
    if (moWidget* root = GetRoot())
        root->SendKeyUp(static_cast<int32_t>(0xFFFF0000u | (static_cast<uint32_t>(key) & 0xFFFFu)), m_input);
}

// Switches keyboard editing on or off for a widget, or for the active leaf when it is null. False
// only when there is no widget to act on.
bool moWidgetManager::SetEditFocus(moWidget* widget, bool on)
{
    moWidget* root = GetRoot();
    if (!widget)
        widget = root ? root->FindActiveLeaf() : nullptr;
    if (!widget)
        return false;
    // The event is sent only when the widget's own state differs, so repeating a call does not
    // restart or end an edit twice.
    if (widget->IsEditText() && static_cast<moWidgetEditText*>(widget)->IsEditing() != on)
        widget->SendEvent(moWidgetEditText::EV_EDIT_MODE, on);
    // With the manager already in the wanted mode, the root's active path stays as it is.
    if (on == m_editMode)
        return true;
    if (on)
    {
        if (root)
            root->SetActiveChild(widget, true);
        m_editMode = true;
    }
    else
    {
        if (root)
            root->ClearActiveTree();
        m_editMode = false;
    }
    return true;
}

// Puts the farthest child first: depths 0.998, 0.999, 0.997 become 0.999, 0.998, 0.997. A walk
// over the children then goes from back to front, at every level below the widget.
void moWidgetManager::SortChildrenByDepth(moWidget* widget)
{
    if (!widget)
        return;
    widget->GetChildList().sort([](const kxTreeNode* a, const kxTreeNode* b) {
        return static_cast<const moWidget*>(a)->GetDepth() > static_cast<const moWidget*>(b)->GetDepth();
    });
    widget->ForEachChild([this](moWidget* child) { SortChildrenByDepth(child); });
}

void moWidgetManager::SetText(const char* key, const kxWString& text)
{
    m_texts.SetText(key, text);
}

kxWString* moWidgetManager::GetText(const char* key)
{
    return m_texts.FindText(key);
}

// An unknown key empties the output rather than leaving its old text; the pointer form returns
// null instead.
void moWidgetManager::GetText(const char* key, kxWString& out)
{
    const kxWString* text = GetText(key);
    out = text ? *text : kxWString();
}

int32_t moWidgetManager::LoadFont(const char* name)
{
    if (!name || !*name)
        return -1;
    const kxString path(name);
    // Catches a leading slash or backslash and a drive letter such as "C:". The name is not empty
    // here, so reading its second character stays within the string.
    const bool absolute = name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':');
    if (absolute || std::strstr(name, "..") != nullptr)
    {
        kxERROR(kxERR_FAILED, "moWidgetManager::LoadFont () : font '%s' lies outside the data folder", name);
        return -1;
    }
    const int32_t index = m_fonts.GetFont(name, 256);
    if (index < 0)
        kxERROR(kxERR_FAILED, "moWidgetManager::LoadFont () : Cannot load font : %s", name);
    return index;
}

// Finds the parent a section names and whether it restyles an existing widget through EQUIVALENT.
// For a cell of a list box it also makes the missing lines and returns the line's container as the
// parent.
moWidget* moWidgetManager::ResolveSectionTarget(kxINI& ini, const char* section, int32_t type, kxString& equivalent,
                                                bool& restyle, bool& refused)
{
    refused = false;
    ini.GetValue(section, "PARENT", "NULL");
    moWidget* parent = FindWidget(ini.GetLastValue().GetText());
    restyle = ini.FindValueInHeritage(section, "EQUIVALENT");
    if (!restyle)
        return parent;
    ini.GetValue(section, "EQUIVALENT", "NULL");
    equivalent = ini.GetLastValue();
    int line = -1, cell = -1;
    char rest = 0;
    if (type >= 0 && parent && parent->IsListBox() &&
        std::sscanf(equivalent.GetText(), "L%2di%d%c", &line, &cell, &rest) == 2 && line >= 0 && cell >= 0)
    {
        // A list cell: the lines up to it are made, and the cell takes the section's class.
        auto* list = static_cast<moWidgetListBox*>(parent);
        // Checked before the lines are made, so a refused section leaves the list as it was.
        if (cell >= list->GetColumnCount())
        {
            kxERROR(kxERR_FAILED, "moWidgetManager::CreateFromSection () : %s : cell %s is beyond the %d columns of %s",
                    section, equivalent.GetText(), list->GetColumnCount(), list->GetName().GetText());
            refused = true;
            return parent;
        }
        // "L5i0" on an empty list adds six lines, 0 to 5. The break keeps a failing AddLine from
        // looping forever.
        while (static_cast<int32_t>(list->GetLineCount()) <= line)
            if (!list->AddLine(moWidgetListBox::CELL_PLAIN))
                break;
        moWidgetListBoxLine* row = list->GetLine(line);
        if (!row)
            return parent;
        // The new cell keeps the old one's name and id, so CreateFromSection still finds it by the
        // EQUIVALENT text.
        if (moWidget* widget = row->GetCell(cell); widget && static_cast<int32_t>(widget->GetType()) != type)
            row->SetCellType(cell, type);
        // Cells are children of their line's container, not of the list, and FindWidget compares
        // the direct parent.
        if (moWidget* container = row->GetContainer())
            parent = container;
    }
    return parent;
}

bool moWidgetManager::CreateFromSection(kxINI& ini, const char* section)
{
    ini.GetValue(section, "TYPE", "NULL");
    // Read out at once: GetLastValue holds just the latest value, and ResolveSectionTarget reads
    // further keys.
    const int32_t type = s_TypeOfKeyword(ini.GetLastValue().GetText());
    kxString equivalent;
    bool restyle = false, refused = false;
    moWidget* parent = ResolveSectionTarget(ini, section, type, equivalent, restyle, refused);
    if (type < 0 || refused)
        return false;
    // When EQUIVALENT names no widget under the parent, the section makes a new one instead.
    moWidget* widget = restyle ? FindWidget(equivalent.GetText(), parent) : nullptr;
    if (!widget)
    {
        const int32_t id = CreateOfType(type, parent);
        widget = id < 0 ? nullptr : GetWidget(id);
        if (!widget)
        {
            kxERROR(kxERR_FAILED, "moWidgetManager::CreateFromSection () : %s : no widget of TYPE %d can be made",
                    section, type);
            return false;
        }
    }
    widget->LoadProperties(ini, section);
    // Comes between the two loads: LoadChildProperties needs the sub-widgets to exist.
    if (!restyle)
        widget->CreateChildren();
    widget->LoadChildProperties(ini, section);
    return true;
}

// Makes the file's own sections in order, then those of the files it includes, recursively. A
// PARENT is looked up among the widgets made so far, so order matters. Sections starting with '#'
// make no widget.
void moWidgetManager::CreateFromFile(kxINI& ini)
{
    for (int32_t i = 0; i < ini.GetSectionCount(); ++i)
    {
        const kxString name = ini.GetSectionName(i);
        if (name.GetText()[0] != '#')
            CreateFromSection(ini, name.GetText());
    }
    for (int32_t i = 0; i < ini.GetParentCount(); ++i)
        if (kxINI* parent = ini.GetParent(i))
            CreateFromFile(*parent);
}

// Asks whether a description may use this much memory and takes it off the budget. With 1000 bytes
// left, 600 is granted and leaves 400; 500 is then refused and takes nothing, so a later 400 still
// fits. Outside a load everything is granted and nothing counted.
bool moWidgetManager::ChargeDescription(uint64_t bytes, const kxINI& ini, const char* section, const char* key)
{
    if (!m_loadingDescription || bytes <= m_descriptionLeft)
    {
        if (m_loadingDescription)
            m_descriptionLeft -= bytes;
        return true;
    }
    // The request is rounded up and the rest down, so 1500 bytes against 1400 reads as 2 KB
    // against 1 KB, not as equal figures.
    kxERROR(kxERR_FAILED,
            "Widget description %s: [%s] %s asks for %llu KB, more than the %llu KB left of the description's "
            "budget of %llu MB: ignored",
            ini.GetFileName().GetText(), section, key, static_cast<unsigned long long>((bytes + 1023) >> 10),
            static_cast<unsigned long long>(m_descriptionLeft >> 10),
            static_cast<unsigned long long>(DESCRIPTION_BUDGET_BYTES >> 20));
    return false;
}

// False only when the file cannot be loaded; sections that fail are skipped and do not change the
// result.
bool moWidgetManager::LoadDescription(const char* fileName)
{
    kxINI ini;
    if (!fileName || !ini.Load(kxString(fileName), true, true))
        return false;
    // Each description has its own budget, spent by its sections and those of the files it includes.
    m_loadingDescription = true;
    m_descriptionLeft = DESCRIPTION_BUDGET_BYTES;
    CreateFromFile(ini);
    // From here on ChargeDescription grants everything again, so widgets changed by code are not
    // held to the budget.
    m_loadingDescription = false;
    m_descriptionLeft = DESCRIPTION_BUDGET_BYTES;
    // Sections can set depths and arrive in any order, so sorting waits until all of them are
    // loaded.
    SortChildrenByDepth(GetRoot());
    if (m_graphics && mgEngineDx::s_GetEngine() && mgEngineDx::s_GetEngine()->GetVBCtrl())
        m_graphics->CreateVertexBuffer();
    return true;
}

// The pages are built from the whole tree under the root, so widgets that existed before this
// description are included.
bool moWidgetManager::LoadDescription(const char* fileName, const moTexturePageParams& pages)
{
    if (!LoadDescription(fileName))
        return false;
    moTexturePageBuilder builder;
    builder.Build(pages, GetRoot(), m_graphics.get());
    return true;
}
