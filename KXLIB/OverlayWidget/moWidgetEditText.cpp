/*
 * Lets the user type into a single-line field and draws its text and caret. A primary press starts
 * editing through the manager, which holds the edit focus; key events then reach OnKey, which
 * edits a copy of the text and hands the result to the base class. Each Render first brings the
 * scroll offset in line with the cursor, and TextOrigin applies that offset for both the caret and
 * the text, so the two stay aligned.
 */
#include "KXLIB/OverlayWidget/moWidgetEditText.h"

#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace
{
// The engine's millisecond clock, or the monotonic one without an engine.
int64_t NowMs()
{
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        if (kxClock* clock = engine->GetClock())
            return clock->GetTime();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

void moWidgetEditText::SetEditMode(bool on)
{
    moWidgetManager* manager = moWidgetManager::s_Get();
    if (!manager)
    {
        SendEvent(EV_EDIT_MODE, on); // a widget outside a manager edits alone
        return;
    }
    if (on)
    {
        // An edit already running under the manager is ended before this widget takes the focus.
        // The cursor then goes behind the last character, so typing continues the text.
        if (manager->IsEditMode())
            manager->SetEditFocus(nullptr, false);
        manager->SetEditFocus(this, true);
        SetCursor(GetText().GetLength());
    }
    else
        manager->SetEditFocus(this, false);
}

bool moWidgetEditText::s_UpdateCaretBlink(int64_t nowMs)
{
    // The blink state is static, so all edit fields share one phase. A toggle at 1000 ms holds
    // through 1500 and flips at 1501; after a long pause there is still just one flip per call.
    if (nowMs - s_caretToggled > 500)
    {
        s_caretOn = !s_caretOn;
        s_caretToggled = nowMs;
    }
    return s_caretOn;
}

void moWidgetEditText::TextOrigin(float& x, float& y, int32_t& width, bool& overflows) const
{
    const moWidgetStyle& style = GetStyle();
    const float box[4] = {GetX(), GetY(), GetWidth(), GetHeight()};
    const char16_t* text = GetText().GetText();
    style.LayoutText(text, box, x, y);
    width = style.MeasureText(text);
    const float margin = static_cast<float>(style.GetTextMargin());
    // This is the same limit as in UpdateScroll: a field 100 wide with margins of 4 has room for
    // 92. Text that fits keeps the style's alignment; longer text starts at the left margin, moved
    // left by the scroll.
    overflows = static_cast<float>(width) > GetWidth() - 2.0f * margin;
    if (overflows)
        x = GetX() + margin - m_scroll;
}

void moWidgetEditText::UpdateScroll()
{
    const moWidgetStyle& style = GetStyle();
    const float room = GetWidth() - 2.0f * static_cast<float>(style.GetTextMargin());
    const int32_t width = style.MeasureText(GetText().GetText());
    if (!m_editMode || static_cast<float>(width) <= room || !style.GetFontObject())
    {
        m_scroll = 0.0f;
        return;
    }
    // The caret keeps inside the room, 2 pixels (its width) from the right edge.
    int32_t extent[2] = {0, 0};
    const int32_t cursor = std::clamp(m_cursor, 0, GetText().GetLength());
    if (cursor > 0)
        style.GetFontObject()->GetTextExtent(GetText().GetText(), extent, style.GetFontSize(), static_cast<uint32_t>(cursor));
    const float caret = static_cast<float>(extent[0]);
    // The offset moves only when the caret would leave the room. With room 100, text 150 wide and
    // the caret at its end, it becomes 150 - 98 = 52, which is also the upper bound 150 - 100 + 2.
    // Pressing Home then puts the caret at 0, left of 52, and the offset returns to 0.
    if (caret - m_scroll > room - 2.0f)
        m_scroll = caret - (room - 2.0f);
    if (caret < m_scroll)
        m_scroll = caret;
    m_scroll = std::clamp(m_scroll, 0.0f, std::max(static_cast<float>(width) - room + 2.0f, 0.0f));
}

bool moWidgetEditText::GetCaretRect(float rect[4]) const
{
    const moWidgetStyle& style = GetStyle();
    const mgFontDx* font = style.GetFontObject();
    if (!font)
        return false;
    const char16_t* text = GetText().GetText();
    float x = 0.0f, y = 0.0f;
    int32_t width = 0;
    bool overflows = false;
    TextOrigin(x, y, width, overflows);
    const uint32_t size = style.GetFontSize();
    int32_t extent[2] = {0, 0};
    const int32_t cursor = std::clamp(m_cursor, 0, GetText().GetLength());
    // Only the characters before the cursor are measured; at cursor 0 the extent stays zero and
    // the caret stands at the text origin.
    if (cursor > 0)
        font->GetTextExtent(text, extent, size, static_cast<uint32_t>(cursor));
    rect[0] = std::floor(x) + static_cast<float>(extent[0]);
    rect[1] = std::floor(y);
    rect[2] = 2.0f;
    // A font size of 0 means no explicit size, so the font's own height is used, never below 0.
    rect[3] = static_cast<float>(size != 0 ? size : static_cast<uint32_t>(std::max(style.GetFontHeight(), 0)));
    return true;
}

void moWidgetEditText::DrawOwnText(const float rect[4], float z)
{
    float x = 0.0f, y = 0.0f;
    int32_t width = 0;
    bool overflows = false;
    TextOrigin(x, y, width, overflows);
    moWidgetManager* manager = moWidgetManager::s_Get();
    moGraphicCtrl* catalogue = manager ? manager->GetGraphicCtrl() : nullptr;
    if (!overflows || !catalogue)
    {
        GetStyle().DrawTextAt(GetText().GetText(), x, y, z);
        return;
    }
    // A text longer than the field is cut at its margins.
    const float margin = static_cast<float>(GetStyle().GetTextMargin());
    const float room[4] = {rect[0] + margin, rect[1], std::max(rect[2] - 2.0f * margin, 0.0f), rect[3]};
    // The clip must be popped right after the text, or it would go on cutting whatever is drawn
    // next.
    catalogue->PushClip(room);
    GetStyle().DrawTextAt(GetText().GetText(), x, y, z);
    catalogue->PopClip();
}

void moWidgetEditText::Render()
{
    // This has to come first, since GetCaretRect and DrawOwnText read the scroll offset through
    // TextOrigin. The order of the condition below also means that the blink advances only while a
    // field is in edit mode.
    UpdateScroll();
    float rect[4];
    if (m_editMode && s_UpdateCaretBlink(NowMs()) && GetCaretRect(rect))
        moWidgetStyle::DrawRect(rect, GetDepth() - 0.0002f, 0xFFFFFFFFu, false);
    moWidget::Render();
}

void moWidgetEditText::Renew()
{
    // The manager is told while the widget still counts as editing; only then are the members put
    // back to their defaults.
    if (m_editMode)
        SetEditMode(false);
    m_editMode = false;
    m_editType = 0;
    m_maxLength = -1;
    m_cursor = 0;
    m_insert = true;
    m_toUpper = m_toLower = false;
    m_scroll = 0.0f;
    moWidget::Renew();
}

bool moWidgetEditText::SetActive(bool on)
{
    if (!on)
        m_editMode = false;
    return moWidget::SetActive(on);
}

bool moWidgetEditText::OnButtonDown(E_MO_ACTION action, const T_MO_INPUT_STATE& state)
{
    // A disabled field, such as the one in a combo box, cannot be put into edit mode by a press.
    if (action == MO_ACTION_PRIMARY && IsEnabled())
        SetEditMode(true);
    return moWidget::OnButtonDown(action, state);
}

void moWidgetEditText::OnKey(int32_t code)
{
    // Gives a widget without text an empty one to edit. Here and below the event goes straight to
    // moWidget::OnEvent, because this class's own EV_TEXT case would set the cursor back to 0
    // after every key.
    if (!HasText())
        moWidget::OnEvent(EV_TEXT, reinterpret_cast<intptr_t>(u""), 0, 0, 0);
    const kxWString& text = GetText();
    const int32_t length = text.GetLength();
    m_cursor = std::clamp(m_cursor, 0, length);
    std::u16string line(text.GetText(), static_cast<size_t>(length));
    const uint32_t word = static_cast<uint32_t>(code);
    // A high word of 0xFFFF marks a virtual key, anything else a character. The low words overlap,
    // so the mark is needed: 0xFFFF0025 is VK_LEFT, while 0x0025 is the percent sign.
    if ((word & 0xFFFF0000u) == 0xFFFF0000u)
    {
        switch (static_cast<int32_t>(word & 0xFFFFu))
        {
        case VK_END: m_cursor = length; break;
        case VK_HOME: m_cursor = 0; break;
        case VK_LEFT:
            if (m_cursor > 0)
                --m_cursor;
            break;
        case VK_RIGHT:
            if (m_cursor < length)
                ++m_cursor;
            break;
        case VK_INSERT: SendEvent(EV_INSERT_MODE, !m_insert); break;
        case VK_DELETE:
            if (m_cursor < length)
            {
                line.erase(static_cast<size_t>(m_cursor), 1);
                moWidget::OnEvent(EV_TEXT, reinterpret_cast<intptr_t>(line.c_str()), 0, 0, 0);
            }
            break;
        default: break;
        }
        return;
    }
    const char16_t character = static_cast<char16_t>(word & 0xFFFFu);
    if (character == VK_BACK)
    {
        if (m_cursor > 0)
        {
            --m_cursor;
            line.erase(static_cast<size_t>(m_cursor), 1);
            moWidget::OnEvent(EV_TEXT, reinterpret_cast<intptr_t>(line.c_str()), 0, 0, 0);
        }
        return;
    }
    if (character == VK_RETURN)
    {
        if (moWidgetManager* manager = moWidgetManager::s_Get())
            manager->SetEditFocus(this, false);
        else
            m_editMode = false;
        return;
    }
    // A negative limit means no limit; a limit of 0 accepts no characters.
    if (m_maxLength >= 0 && length >= m_maxLength)
        return;
    if (m_cursor > length)
        m_cursor = length;
    // With "abc" and the cursor at 1, typing X gives "aXbc" in insert mode and "aXc" in overwrite
    // mode, with the cursor at 2 either way. At the end of the text both modes append, as there is
    // nothing to overwrite.
    if (m_cursor == length)
        line.push_back(character);
    else if (m_insert)
        line.insert(static_cast<size_t>(m_cursor), 1, character);
    else
        line[static_cast<size_t>(m_cursor)] = character;
    moWidget::OnEvent(EV_TEXT, reinterpret_cast<intptr_t>(line.c_str()), 0, 0, 0);
    ++m_cursor;
}

int32_t moWidgetEditText::OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d)
{
    switch (code)
    {
    case EV_KEY_DOWN:
        if (m_editMode)
            OnKey(static_cast<int32_t>(a));
        break;
    // Text set from outside may be shorter than the old one, so the cursor returns to the start,
    // which is valid for any length. The base call below then receives the text itself.
    case EV_TEXT: m_cursor = 0; break;
    case EV_EDIT_TYPE: m_editType = static_cast<int32_t>(a); break;
    case EV_EDIT_MODE: m_editMode = a != 0; break;
    case EV_MAX_LENGTH: m_maxLength = static_cast<int32_t>(a); break;
    case EV_TO_UPPER: m_toUpper = a != 0; break;
    case EV_TO_LOWER: m_toLower = a != 0; break;
    case EV_CURSOR:
        if (HasText()) // a cursor outside the text would edit outside it
            m_cursor = std::clamp(static_cast<int32_t>(a), 0, GetText().GetLength());
        break;
    case EV_INSERT_MODE: m_insert = a != 0; break;
    default: break;
    }
    return moWidget::OnEvent(code, a, b, c, d);
}

void moWidgetEditText::CopyFrom(const moWidget& other)
{
    moWidget::CopyFrom(other);
    if (!other.IsEditText())
        return;
    const auto& edit = static_cast<const moWidgetEditText&>(other);
    m_editType = edit.m_editType;
    m_maxLength = edit.m_maxLength;
    m_cursor = edit.m_cursor;
    m_editMode = edit.m_editMode;
    m_toUpper = edit.m_toUpper;
    m_toLower = edit.m_toLower;
}

void moWidgetEditText::LoadProperties(kxINI& ini, const char* section)
{
    moWidget::LoadProperties(ini, section);
    // Without the key, -1 is sent, so loading removes an earlier limit. The two case flags
    // likewise fall back to false, whereas a missing EDIT_TYPE leaves the type as it was.
    SendEvent(EV_MAX_LENGTH, ini.FindValue(section, "EDIT_MAX_LENGTH") ? ini.GetInt(section, "EDIT_MAX_LENGTH", -1) : -1);
    SendEvent(EV_TO_UPPER, ini.GetBool(section, "EDIT_TO_UPPER", false));
    SendEvent(EV_TO_LOWER, ini.GetBool(section, "EDIT_TO_LOWER", false));
    if (ini.FindValue(section, "EDIT_TYPE"))
    {
        static const char* const kTypes[] = {"S32", "U32", "F32", "ALPHA", "ALPHANUM", "FILENAME", "IP"};
        ini.GetValue(section, "EDIT_TYPE", "");
        // The stored type is the table index plus one: "S32" gives 1 and "IP" gives 7. An unknown
        // name gives 0, so reordering the table would change the stored numbers.
        int32_t type = 0;
        for (int32_t i = 0; i < 7; ++i)
            if (kxStrICmp(ini.GetLastValue().GetText(), kTypes[i]) == 0)
                type = i + 1;
        SendEvent(EV_EDIT_TYPE, type);
    }
}
