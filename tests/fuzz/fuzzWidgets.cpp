// Fuzzes the overlay widgets without a device. The first byte picks what the rest is:
//   0  a widget description (with the files it includes, see fuzzFileSet.h) loaded into a manager,
//      then the mouse moved over it, clicked and the frame updated;
//   1  a graphic database (with its includes) loaded into a catalogue, every frame of every entry
//      placed;
//   2  a settings text rewritten: key, value and text, cut at the file separator;
//   3  input events on a fixed page whose handlers remove or replace their own widget, remove their
//      parent, or start editing (three bytes per event: operation and two arguments);
//   4  input events and list operations on a page of a list box of typed cells and an edit text
//      (three bytes per event as in 3);
//   5  input events on a page of a combo box, scroll bars (one too short for its thumb) and a radio
//      group, with frames of chosen lengths, positions set, bars resized and parts removed (three
//      bytes per event as in 3).
#include "KXLIB/Core/kxReplaceKeyValue.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetVScrollBar.h"
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/OverlayWidget/moWidgetGroupBox.h"
#include "KXLIB/OverlayWidget/moWidgetHScrollBar.h"
#include "KXLIB/OverlayWidget/moWidgetComboBox.h"
#include "KXLIB/OverlayWidget/moWidgetProgressBar.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "tests/fuzz/fuzzFileSet.h"
#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

namespace
{
// Adds a plain widget to a page. The pages are fixed and not fuzz input, so a refused AddWidget is
// a mistake in the setup and traps.
moWidget* Make(moWidgetManager& manager, moWidget* parent, const char* name, float x, float y, float width,
               float height)
{
    moWidget* widget = manager.New<moWidget>();
    if (manager.AddWidget(parent, widget) < 0)
        __builtin_trap();
    widget->SetName(name);
    widget->SetVisibleEnabled(true);
    widget->SetSize(width, height);
    widget->Move(x, y, false);
    return widget;
}

// Removes the widget while its own handler is still running, then writes to it to show that the
// object outlives the call.
bool RemoveSelf(moWidget* w, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    moWidgetManager::s_Get()->RemoveWidget(w);
    w->SetText(u"removed"); // lives until the next Update
    return true;
}

// Removes the parent from within the child's handler, then writes to the child, which must still
// exist when the handler goes on.
bool RemoveParent(moWidget* w, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    if (auto* parent = static_cast<moWidget*>(w->GetParent()))
        moWidgetManager::s_Get()->RemoveWidget(parent);
    w->SetText(u"parent removed");
    return true;
}

// Declared ahead because Replacement installs this handler and the handler calls Replacement.
bool ReplaceSelf(moWidget* w, E_MO_ACTION, const T_MO_INPUT_STATE&);

// Makes the successor with the same handler, so it can be replaced in its turn: every button
// release on the newest one continues the chain.
moWidget* Replacement(moWidgetManager& manager)
{
    moWidget* widget = manager.New<moWidget>();
    widget->CreateCallbacks();
    widget->GetCallbacks()->onButtonUp = ReplaceSelf;
    return widget;
}

// Puts a new widget in the place of the one whose handler is running. The successor gets the size
// and position that Events gave REPLACE, so later clicks there can hit it. The old widget is
// written to last, after it has left the tree.
bool ReplaceSelf(moWidget* w, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    moWidgetManager& manager = *moWidgetManager::s_Get();
    moWidget* next = Replacement(manager);
    manager.ReplaceWidget(w, next);
    next->SetName("REPLACED");
    next->SetVisibleEnabled(true);
    next->SetSize(100.0f, 100.0f);
    next->Move(100.0f, 0.0f, false);
    w->SetText(u"replaced");
    return true;
}

// Plain moves return false and change nothing; only a state with a wheel step replaces the widget.
// The successor gets no callbacks, so this happens once per page.
bool ReplaceOnMove(moWidget* w, const T_MO_INPUT_STATE& state)
{
    if (state.wheel == 0)
        return false;
    moWidgetManager& manager = *moWidgetManager::s_Get();
    moWidget* next = manager.New<moWidget>();
    manager.ReplaceWidget(w, next);
    next->SetVisibleEnabled(true);
    next->SetSize(50.0f, 50.0f);
    return true;
}

// The cast is unchecked, so this handler may be attached to edit text widgets only.
void StartEditing(moWidget* w, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    static_cast<moWidgetEditText*>(w)->SetEditMode(true);
}

// Acts on the loss of focus only, so the widget is removed in the middle of a focus change.
void RemoveOnFocus(moWidget* w, bool focused)
{
    if (!focused)
        moWidgetManager::s_Get()->RemoveWidget(w);
}

// Builds the fixed page of mode 3, whose handlers change the widget tree during dispatch, and then
// plays the input as events of three bytes.
void Events(const uint8_t* data, size_t size)
{
    moWidgetManager manager;
    if (!manager.Init())
        __builtin_trap();
    manager.SetButtonAction(moWidgetManager::BUTTON_RIGHT, MO_ACTION_DRAG);
    moWidget* root = manager.GetRoot();
    moWidget* page = Make(manager, root, "PAGE", 0, 0, 400, 300);
    Make(manager, page, "REMOVE", 0, 0, 100, 100)->CreateCallbacks();
    manager.FindWidget("REMOVE")->GetCallbacks()->onButtonDown = RemoveSelf;
    moWidget* replace = Make(manager, page, "REPLACE", 100, 0, 100, 100);
    replace->CreateCallbacks();
    replace->GetCallbacks()->onButtonUp = ReplaceSelf;
    moWidget* sub = Make(manager, page, "SUB", 200, 0, 200, 200);
    // This widget hangs below SUB and not below the page, so RemoveParent takes SUB away and
    // leaves PAGE with REMOVE, REPLACE, MOVER and EDIT for further events.
    moWidget* killer = Make(manager, sub, "REMOVE_PARENT", 200, 0, 100, 100);
    killer->CreateCallbacks();
    killer->GetCallbacks()->onButtonDown = RemoveParent;
    moWidget* wheel = Make(manager, sub, "WHEEL", 300, 0, 100, 100);
    wheel->CreateCallbacks();
    wheel->GetCallbacks()->onMouseMove = ReplaceOnMove;
    moWidget* leaving = Make(manager, sub, "LEAVING", 200, 100, 100, 100);
    leaving->CreateCallbacks();
    leaving->GetCallbacks()->onFocus = RemoveOnFocus;
    moWidget* mover = Make(manager, page, "MOVER", 0, 100, 100, 100);
    mover->SetUserMovable(true);
    auto* edit = manager.New<moWidgetEditText>();
    manager.AddWidget(page, edit);
    edit->SetName("EDIT");
    edit->SetVisibleEnabled(true);
    edit->SetSize(200.0f, 30.0f);
    edit->Move(0.0f, 250.0f, false);
    edit->CreateCallbacks();
    edit->GetCallbacks()->onButtonDownAction = StartEditing;
    manager.Update();

    // An incomplete last event is dropped: 7 bytes give two events, at 0 and 3, and the last byte
    // is ignored. The cap of 2000 events bounds the time of one input. Adding 2 to i, and not
    // subtracting it from size, keeps an empty input from wrapping around.
    for (size_t i = 0; i + 2 < size && i < 3 * 2000; i += 3)
    {
        const uint8_t op = data[i], a = data[i + 1], b = data[i + 2];
        switch (op % 10)
        {
        // Each coordinate runs from -20 to 490 in steps of 2, so the mouse also leaves the page of
        // 400 by 300 on every side.
        case 0: manager.OnMouseMove(a * 2 - 20, b * 2 - 20); break;
        case 1: manager.OnButtonDown(a % 3); break;
        case 2: manager.OnButtonUp(a % 3); break;
        case 3: manager.OnButtonDoubleClick(a % 3); break;
        // The signed cast gives both wheel directions: a = 255 becomes -1 and turns by -120.
        case 4: manager.OnMouseWheel(static_cast<int8_t>(a) * 120); break;
        // The shift binds before the or, so a is the low byte and b the high one: 0x41 and 0x00
        // give 'A'. All 16-bit values can occur, lone surrogates included.
        case 5: manager.OnChar(a | b << 8); break;
        case 6: manager.OnKeyDown(a); break;
        case 7: manager.OnKeyUp(a); break;
        case 8: manager.Update(); break;
        case 9: manager.SetEditFocus(manager.FindWidget("EDIT"), a & 1); break;
        }
    }
    // Removed widgets live until the next Update, so this one deals with removals made by the last
    // events before the manager shuts down.
    manager.Update();
    manager.Shutdown();
}

// Plays events on a list box and an edit text. Besides input, the events change the list's lines,
// columns and sizes directly, so its state can shift between a button press and its release.
void ListEvents(const uint8_t* data, size_t size)
{
    moWidgetManager manager;
    if (!manager.Init())
        __builtin_trap();
    manager.SetButtonAction(moWidgetManager::BUTTON_RIGHT, MO_ACTION_DRAG);
    moWidget* page = Make(manager, manager.GetRoot(), "PAGE", 0, 0, 400, 300);
    auto* list = manager.New<moWidgetListBox>();
    if (manager.AddWidget(page, list) < 0)
        __builtin_trap();
    list->SetName("LIST");
    list->SetVisibleEnabled(true);
    list->SetScrollBarWidth(16);
    list->CreateChildren();
    list->SetSize(200.0f, 100.0f);
    list->Move(0.0f, 0.0f, false);
    list->SetLineHeight(20);
    list->SetColumnCount(3);
    // The three columns and the scroll bar fill the list exactly: 60 + 60 + 64 + 16 = 200.
    list->SetColumnWidth(0, 60);
    list->SetColumnWidth(1, 60);
    list->SetColumnWidth(2, 64);
    list->SetSeparatorColor(0, 255, 0, 255);
    list->SetHighlightLineColor(1, 2, 3, 4);
    list->SetHighlightCellColor(1, 2, 3, 4);
    auto* edit = manager.New<moWidgetEditText>();
    if (manager.AddWidget(page, edit) < 0)
        __builtin_trap();
    edit->SetName("EDIT");
    edit->SetVisibleEnabled(true);
    edit->SetSize(200.0f, 30.0f);
    edit->Move(0.0f, 250.0f, false);
    static const int32_t kTypes[] = {moWidgetListBox::CELL_PLAIN, moWidgetListBox::CELL_BUTTON, moWidgetListBox::CELL_EDIT,
                                     moWidgetListBox::CELL_PROGRESS, moWidgetListBox::CELL_CURVE,
                                     moWidgetListBox::CELL_RENDER, 7};
    // One line per entry: seven lines of height 20 make 140, more than the list's height of 100,
    // so there is something to scroll from the start.
    for (int32_t type : kTypes)
        list->AddLine(type);
    manager.Update();

    for (size_t i = 0; i + 2 < size && i < 3 * 2000; i += 3)
    {
        const uint8_t op = data[i], a = data[i + 1], b = data[i + 2];
        switch (op % 20)
        {
        case 0: manager.OnMouseMove(a * 2 - 20, b * 2 - 20); break;
        case 1: manager.OnButtonDown(a % 3); break;
        case 2: manager.OnButtonUp(a % 3); break;
        case 3: manager.OnButtonDoubleClick(a % 3); break;
        case 4: manager.OnMouseWheel(static_cast<int8_t>(a) * 120); break;
        case 5: manager.OnChar(a | b << 8); break;
        case 6: manager.OnKeyDown(a); break;
        case 7: manager.Update(); break;
        case 8: list->AddLine(kTypes[a % std::size(kTypes)]); break;
        // Two types for a list that starts with three columns, so a line may name fewer cells than
        // there are columns.
        case 9: list->AddLineTyped({kTypes[a % std::size(kTypes)], kTypes[b % std::size(kTypes)]}); break;
        // An index up to 15 can lie past the last line; RemoveLine gets whatever GetLine answers
        // for it.
        case 10: list->RemoveLine(list->GetLine(a % 16)); break;
        case 11:
            // Clearing happens for one value of a in 256, so the list mostly keeps its lines.
            // Otherwise b, read as signed, selects from -128 to 127.
            if (a == 0)
                list->Clear();
            else
                list->Select(static_cast<int8_t>(b));
            break;
        // The signed casts in this and the next cases bring in negative counts, indices and
        // heights as well as ones far past the real range.
        case 12: list->SetColumnCount(static_cast<int8_t>(a)); break;
        case 13: list->SetColumnWidth(static_cast<int8_t>(a), b); break;
        case 14: list->SetLineHeight(static_cast<int8_t>(a)); break;
        case 15: list->SetFirstVisibleLine(static_cast<int8_t>(a)); break;
        case 16:
            if (moWidgetListBoxLine* line = list->GetLine(a % 16))
                line->SetCellType(b % 4, kTypes[b % std::size(kTypes)]);
            break;
        case 17: list->AddText(a & 1 ? u"words that wrap\tin the column\r\nand more" : u"", b % 4); break;
        case 18: edit->SendEvent(moWidgetEditText::EV_CURSOR, static_cast<int8_t>(a)); break;
        case 19:
            // With no scroll bar to send to, the event switches the edit mode of the edit text
            // instead, so it is not wasted.
            if (moWidgetVScrollBar* bar = list->GetScrollBar())
                bar->SendEvent(moWidgetVScrollBar::EV_POSITION, static_cast<int8_t>(a), b % 12);
            else
                edit->SetEditMode(a & 1);
            break;
        }
    }
    manager.Update();
    list->Render(); // no device: every draw is skipped, the walk over the lines is not
    edit->Render();
    manager.Shutdown();
}

// A clock that stands still until ClassEvents moves `now`, so the same input always sees the same
// times and a crash can be repeated.
class StepClock : public kxClock
{
public:
    int64_t GetTime() override { return now; }
    int64_t now = 0;
};

// The page of mode 5, as a description.
constexpr char kClassPage[] =
    "[Page]\nTYPE = WIDGET\nPARENT = ROOT\nSIZE = 0 0 500 300\nVISIBLE = 1\nENABLE = 1\n"
    "[Combo]\nTYPE = COMBO\nPARENT = PAGE\nSIZE = 0 0 200 150\nVISIBLE = 1\nENABLE = 1\nCB_REDUCED_HEIGHT = 20\n"
    "CB_VSCROLL_WIDTH = 16\nCB_LB_LINE_HEIGHT = 20\n"
    "[V]\nTYPE = VSCROLL\nPARENT = PAGE\nSIZE = 220 0 16 200\nVISIBLE = 1\nENABLE = 1\nVS_POSITION = 2\nVS_RANGE = 10\n"
    "[H]\nTYPE = HSCROLL\nPARENT = PAGE\nSIZE = 250 0 200 16\nVISIBLE = 1\nENABLE = 1\nHS_POSITION = 2\nHS_RANGE = 10\n"
    "[Short]\nTYPE = VSCROLL\nPARENT = PAGE\nSIZE = 220 210 16 37\nVISIBLE = 1\nENABLE = 1\nVS_POSITION = 1\n"
    "VS_RANGE = 3\n"
    "[Group]\nTYPE = GROUP\nPARENT = PAGE\nSIZE = 250 50 200 60\nVISIBLE = 1\nENABLE = 1\nGB_NO_EMPTY_SELECTION = 1\n"
    "[T0]\nTYPE = BUTTON\nPARENT = GROUP\nSIZE = 0 0 50 50\nVISIBLE = 1\nENABLE = 1\nBTN_SUB_TYPE = TOGGLE\n"
    "[T1]\nTYPE = BUTTON\nPARENT = GROUP\nSIZE = 60 0 50 50\nVISIBLE = 1\nENABLE = 1\nBTN_SUB_TYPE = TOGGLE\n"
    "[T2]\nTYPE = BUTTON\nPARENT = GROUP\nSIZE = 120 0 50 50\nVISIBLE = 1\nENABLE = 1\nBTN_START_STATE = DOWN\n"
    "[Bar]\nTYPE = PROGRESS\nPARENT = PAGE\nSIZE = 250 120 200 10\nVISIBLE = 1\nENABLE = 1\n";

// Loads the page from kClassPage, keeps pointers to its composite widgets and plays events on
// them, with time under the input's control.
void ClassEvents(const uint8_t* data, size_t size)
{
    // sizeof counts the literal's closing zero, and the - 1 keeps it out of the written file.
    const std::string path =
        fuzzWriteFileSet(reinterpret_cast<const uint8_t*>(kClassPage), sizeof(kClassPage) - 1, "ini");
    moWidgetManager manager;
    if (!manager.Init() || !manager.LoadDescription(path.c_str()))
        __builtin_trap();
    StepClock clock;
    manager.SetClock(&clock);
    // The sections are written [Combo] or [Short] but looked up in capitals. The casts are
    // unchecked and rely on each section's TYPE, so change the two together.
    auto* combo = static_cast<moWidgetComboBox*>(manager.FindWidget("COMBO"));
    auto* vbar = static_cast<moWidgetVScrollBar*>(manager.FindWidget("V"));
    auto* hbar = static_cast<moWidgetHScrollBar*>(manager.FindWidget("H"));
    auto* shortBar = static_cast<moWidgetVScrollBar*>(manager.FindWidget("SHORT"));
    auto* progress = static_cast<moWidgetProgressBar*>(manager.FindWidget("BAR"));
    // The travel of the short bar must be 0: its height of 37 leaves the thumb no way to go. The
    // test traps if a change to the page or the layout loses that case.
    if (!combo || !vbar || !hbar || !shortBar || !progress || shortBar->GetTravel() != 0)
        __builtin_trap();
    moWidgetListBox* list = combo->GetListBox();
    for (int line = 0; list && line < 4; ++line)
    {
        list->AddLine(moWidgetListBox::CELL_PLAIN);
        // The cell is tested since a line may come without one; the text just gives the combo box
        // something to show.
        if (moWidget* cell = list->GetLine(line)->GetCell(0))
            cell->SetText(u"line");
    }
    manager.Update();

    for (size_t i = 0; i + 2 < size && i < 3 * 2000; i += 3)
    {
        const uint8_t op = data[i], a = data[i + 1], b = data[i + 2];
        switch (op % 14)
        {
        case 0: manager.OnMouseMove(a * 2 - 20, b * 2 - 20); break;
        case 1: manager.OnButtonDown(a % 3); break;
        case 2: manager.OnButtonUp(a % 3); break;
        case 3: manager.OnButtonDoubleClick(a % 3); break;
        // Adding b breaks up the whole multiples of 120: a = 1 and b = 5 give 125, so partial
        // wheel steps occur too.
        case 4: manager.OnMouseWheel(static_cast<int8_t>(a) * 120 + static_cast<int8_t>(b)); break;
        case 5:
            // Time moves here only, by 0 to 1020, and a = 0 runs a frame in which no time has
            // passed.
            clock.now += a * 4;
            manager.Update();
            manager.Render();
            break;
        // An odd a scales the second argument by 100000: a = 3 and b = 2 give 3000 and 200000,
        // while a = 2 gives 2000 and 2. Both can be negative.
        case 6: vbar->SetScrollPosition(static_cast<int8_t>(a) * 1000, static_cast<int8_t>(b) * (a & 1 ? 100000 : 1)); break;
        case 7: hbar->SetScrollPosition(static_cast<int8_t>(a), static_cast<int8_t>(b)); break;
        // The two bars have different classes, so one is cast to their common base to give the
        // conditional a single type. The width goes from 0 to 63.75 in quarters, the height from 0
        // to 255.
        case 8: (b & 1 ? static_cast<moWidget*>(vbar) : hbar)->SetSize(a / 4.0f, b); break;
        case 9: combo->SetDeployed(a & 1); break;
        case 10:
            // The list may have been removed by case 13. The remainder keeps the sign of a, so the
            // index runs from -5 to 5, on both sides of the four lines added above.
            if (list)
                list->Select(static_cast<int8_t>(a) % 6);
            break;
        case 11: combo->SetSize(a, b); break;
        // The second argument runs from -3 to 3 and the third from 0 to 7: b = 254 is -2 as signed
        // and gives -2 and 7.
        case 12: progress->SetValues(static_cast<int8_t>(a), static_cast<int8_t>(b) % 4, (b >> 2) % 8); break;
        case 13:
        {
            // A part of a composite widget goes: the rest keeps working without it.
            moWidget* parts[] = {vbar->GetThumb(), vbar->GetFirstArrow(), hbar->GetSecondArrow(), combo->GetEdit(),
                                 combo->GetDeployButton(), list};
            // The getters are asked anew for each event, so the same part can be picked again
            // after its removal and the answer has to be tested.
            if (moWidget* part = parts[a % 6])
            {
                // Unlike the other parts, the list is held in a local across events, so the
                // pointer is cleared when the widget goes; cases 10 and 13 would use it afterwards
                // otherwise.
                if (part == list)
                    list = nullptr;
                manager.RemoveWidget(part);
            }
            break;
        }
        }
    }
    manager.Update();
    // The clock is declared after the manager and so destroyed before it; the manager must let go
    // of its address first.
    manager.SetClock(nullptr);
    manager.Shutdown();
}

// Loads the input as a widget description and gives the result one click, one key and one
// character. A description that is refused gets no input, but the manager is still shut down.
void Description(const uint8_t* data, size_t size)
{
    const std::string path = fuzzWriteFileSet(data, size, "ini");
    moWidgetManager manager;
    if (!manager.Init())
        __builtin_trap();
    if (manager.LoadDescription(path.c_str()))
    {
        manager.Update();
        manager.OnMouseMove(100, 100);
        manager.OnButtonDown(moWidgetManager::BUTTON_LEFT);
        manager.OnButtonUp(moWidgetManager::BUTTON_LEFT);
        manager.OnKeyDown('A');
        manager.OnChar('a');
        manager.Update();
        manager.LoadDescription(path.c_str()); // the same sections again restyle
        manager.Update();
    }
    manager.Shutdown();
}

// Loads the input as a graphic database and asks for every entry's frames. Most answers are
// discarded: the calls only have to return.
void Graphics(const uint8_t* data, size_t size)
{
    const std::string path = fuzzWriteFileSet(data, size, "ini");
    moGraphicCtrl catalogue;
    if (!catalogue.Load(path.c_str()))
        return;
    for (int32_t t = 0; t < catalogue.GetTextureCount(); ++t)
    {
        const moGraphicTexture* entry = catalogue.GetTexture(t);
        // Every index below the count must have an entry, so null is a broken rule here and not
        // bad input.
        if (!entry)
            __builtin_trap();
        // The count comes from the input: a negative one is taken as 1 and a large one cut to 64,
        // which bounds the loop.
        const int32_t frames = entry->frameCount < 0 ? 1 : entry->frameCount > 64 ? 64 : entry->frameCount;
        // Includes one frame before the first and one at the count: 3 frames give -1, 0, 1, 2 and
        // 3.
        for (int32_t f = -1; f <= frames; ++f)
        {
            float rect[4];
            moGraphicCtrl::s_GetFrameRect(*entry, f, 256, rect);
            // Asks again with 0 in place of 256, an edge case that must return as well.
            moGraphicCtrl::s_GetFrameRect(*entry, f, 0, rect);
            (void)moGraphicCtrl::s_GetPlacementIndex(*entry, f);
            (void)catalogue.IsFrameDrawn(t, f);
        }
    }
    (void)catalogue.FindTexture("BUTTON");
    (void)catalogue.FindSceneGraph("VIEW");
}

// Rewrites one key in a text and checks the result against the old text. Parts after the third are
// ignored.
void Settings(const uint8_t* data, size_t size)
{
    const std::vector<std::string_view> parts = fuzzSplitFileSet(data, size);
    // The first part is read without a test, so the split has to give at least one even for empty
    // input. The copies are needed because a string_view has no closing zero for c_str() to rely
    // on.
    const std::string key(parts[0]);
    const std::string value(parts.size() > 1 ? parts[1] : std::string_view());
    const std::string body(parts.size() > 2 ? parts[2] : std::string_view());
    // Built from a C string, so the text ends at the first zero byte of the body.
    kxString text(body.c_str());
    const kxString before = text;
    const bool replaced = kxReplaceKeyValue(text, key.c_str(), value.c_str());
    if (!replaced && std::strcmp(text.GetText(), before.GetText()) != 0)
        __builtin_trap(); // a refused rewrite leaves the text untouched
    if (replaced && text.GetLength() < before.GetLength())
        __builtin_trap(); // the text never shrinks
    int32_t number = 0;
    // Takes up to four bytes of the value as a number; missing ones stay 0. On a little-endian
    // machine "AB" gives 0x4241, which is 16961.
    std::memcpy(&number, value.data(), value.size() < sizeof(number) ? value.size() : sizeof(number));
    kxReplaceKeyValueInt(text, key.c_str(), number);
    // Dividing by 7 mostly gives fractions that do not end, such as 0.142857 for 1, so the number
    // formatting gets long values. Both calls work on the text the first rewrite left.
    kxReplaceKeyValueFloat(text, key.c_str(), static_cast<float>(number) / 7.0f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static local is initialised once, on the first input, so the silencing is not repeated for
    // each run.
    static const bool silenced = kxFuzzSilenceReports();
    (void)silenced;
    // Must come before data[0] is read. An input of one byte goes on, and its mode then gets no
    // data at all.
    if (size == 0)
        return 0;
    // Every first byte picks a mode: 9 gives 3, which is Events.
    switch (data[0] % 6)
    {
    case 0: Description(data + 1, size - 1); break;
    case 1: Graphics(data + 1, size - 1); break;
    case 2: Settings(data + 1, size - 1); break;
    case 3: Events(data + 1, size - 1); break;
    case 4: ListEvents(data + 1, size - 1); break;
    case 5: ClassEvents(data + 1, size - 1); break;
    }
    return 0;
}
