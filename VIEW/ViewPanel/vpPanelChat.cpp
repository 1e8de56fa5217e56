#include "VIEW/ViewPanel/vpPanelChat.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"

#include <algorithm>
#include <cstdio>

namespace
{
moWidget* Find(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}

vbaInterfaceEventStack* Events()
{
    vbaServices* services = vbaServices::s_GetInstance();
    return services ? services->GetEventStack() : nullptr;
}

// The room a line has, in pixels: the widget's width, no further than the right edge of the frame the
// lines are kept in (the screen's workspace), and, beside the minimap (when its frame shows at the
// height of the lines, as on a screen too small to hold them below it), no further than its left edge.
float LineRoom(const moWidget* line, const moWidget* output, const moWidget* map)
{
    if (!line)
        return 0.0f;
    float room = line->GetWidth();
    const moWidget* rows = output ? output : line;
    if (const moWidget* screen = rows->GetParent())
        room = std::min(room, screen->GetX() + screen->GetWidth() - line->GetX());
    if (map && map->IsVisible() && rows->GetY() < map->GetY() + map->GetHeight() &&
        rows->GetY() + rows->GetHeight() > map->GetY() && line->GetX() < map->GetX())
        room = std::min(room, map->GetX() - line->GetX());
    return std::max(room, 0.0f);
}

// The text cut at its first line end and to the room given in the widget's font (a text that cannot
// be measured keeps its length). The cut is found by halving, each try one measure of the text.
kxWString FitToWidth(const kxWString& text, const moWidget* widget, float room)
{
    kxWString out = text;
    for (int32_t i = 0; i < out.GetLength(); ++i)
        if (out[i] == u'\r' || out[i] == u'\n')
        {
            out.Truncate(i);
            break;
        }
    if (out.GetLength() > vpPanelChat::MAX_LINE_LENGTH)
        out.Truncate(vpPanelChat::MAX_LINE_LENGTH);
    const mgFontDx* font = widget ? widget->GetStyle().GetFontObject() : nullptr;
    if (!font || widget->GetWidth() <= 0.0f)
        return out;
    const uint32_t size = widget->GetStyle().GetFontSize();
    const auto fits = [&](int32_t units) {
        int32_t extent[2] = {0, 0};
        font->GetTextExtent(out.GetText(), extent, size, static_cast<uint32_t>(units));
        return static_cast<float>(extent[0]) <= room;
    };
    if (fits(out.GetLength()))
        return out;
    int32_t kept = 0, over = out.GetLength(); // kept units fit, over do not
    while (over - kept > 1)
    {
        const int32_t mid = (kept + over) / 2;
        (fits(mid) ? kept : over) = mid;
    }
    out.Truncate(kept);
    return out;
}
} // namespace

vpPanelChat::vpPanelChat()
    : vbaPanel(ID, "PANEL_CHAT")
{
}

vpPanelChat::~vpPanelChat()
{
    Release();
    if (s_built == this)
        s_built = nullptr;
}

bool vpPanelChat::Build()
{
    m_area = Find(AREA);
    if (m_area)
    {
        m_area->SetVisibleEnabled(false);
        m_area->CreateCallbacks();
        m_area->GetCallbacks()->onButtonDown = &s_OnAreaPress;
    }
    m_input = dynamic_cast<moWidgetEditText*>(Find(INPUT));
    if (m_input)
    {
        m_input->CreateCallbacks();
        m_input->GetCallbacks()->onEvent = &s_OnInputEvent;
        m_input->SetText(u"");
    }
    m_mapArea = Find(MAP_AREA);
    m_output = Find(OUTPUT);
    for (int32_t i = 0; i < LINES; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "WID_CHAT_LINE%d", i + 1);
        m_lines[i] = Find(name);
        std::snprintf(name, sizeof name, "WID_CHAT_LINE%d_BACK", i + 1);
        m_backs[i] = Find(name);
    }
    s_built = this;
    return true;
}

void vpPanelChat::Release()
{
    for (int32_t i = 0; i < LINES; ++i)
    {
        SetLine(i, kxWString());
        m_lifetimes[i] = 0.0f;
    }
    FreeListener();
}

void vpPanelChat::FreeListener()
{
    if (m_listener)
    {
        if (vbaInterfaceEventStack* events = Events())
            events->FreeConsumer(m_listener);
        m_listener = 0;
    }
}

bool vpPanelChat::s_OnAreaPress(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    return true;
}

void vpPanelChat::GiveFocus(bool on)
{
    moWidgetManager* widgets = moWidgetManager::s_Get();
    if (!m_input || !widgets)
        return;
    if (on || m_input->IsEditing())
        widgets->SetEditFocus(m_input, on);
}

void vpPanelChat::Activate(bool on)
{
    vbaPanel::Activate(on);
    if (on)
    {
        if (m_area && m_mapArea)
        {
            // Above the minimap; below it when the minimap stands at the top of the screen.
            float y = m_mapArea->GetY() - m_area->GetHeight() - 3.0f;
            if (y < 0.0f)
                y = m_mapArea->GetY() + m_mapArea->GetHeight() + 3.0f;
            // Inside the screen: beside a minimap at the screen's right edge the input would run off
            // it, and the typist would see only the end of his line.
            float x = m_mapArea->GetX() + 3.0f;
            if (const moWidget* screen = m_area->GetParent())
                x = std::max(screen->GetX(), std::min(x, screen->GetX() + screen->GetWidth() - m_area->GetWidth()));
            m_area->Move(x, y, true);
        }
        m_focusPending = true;
    }
    else
        m_focusPending = false; // a chat closed before its first frame takes no keys
    GiveFocus(on);
    if (m_area)
        m_area->SetVisibleEnabled(on);
}

void vpPanelChat::Update(const cglSFrameInfo* frame)
{
    if (m_focusPending)
    {
        m_focusPending = false;
        GiveFocus(true);
    }
    m_closedThisFrame = false;
    if (m_output && m_mapArea)
    {
        // Above the input line above the minimap; when the minimap stands at the top of the screen,
        // below it and the input line, so that no line covers it.
        const float areaHeight = m_area ? m_area->GetHeight() : 0.0f;
        float y = m_mapArea->GetY() - areaHeight - m_output->GetHeight() - 6.0f;
        if (y < 0.0f)
            y = m_mapArea->GetY() + m_mapArea->GetHeight() + areaHeight + 6.0f;
        m_output->Move(m_mapArea->GetX() + 3.0f, y, true);
    }
    if (vbaInterfaceEventStack* events = m_listener ? Events() : nullptr)
        for (wbEvent* e = events->GetNext(m_listener, nullptr); e; e = events->GetNext(m_listener, e))
            if (e->type == vbaEVENT_CHAT_LINE)
                if (const vbaInterfaceEvent* line = vbaInterfaceEvent::s_From(e))
                    AddLine(line->wideText);
    AgeLines(frame ? frame->dt : 0.0f);
}

const kxWString& vpPanelChat::GetLineText(int32_t line) const
{
    static const kxWString none;
    return line >= 0 && line < LINES ? m_texts[line] : none;
}

void vpPanelChat::SetLine(int32_t line, const kxWString& text)
{
    m_texts[line] = text;
    for (moWidget* widget : {m_lines[line], m_backs[line]})
        if (widget)
        {
            if (text.IsEmpty())
                widget->ClearText();
            else
                widget->SetText(text.GetText());
        }
}

void vpPanelChat::AddLine(const kxWString& text)
{
    for (int32_t n = LINES - 1; n >= 1; --n)
    {
        SetLine(n, m_texts[n - 1]);
        m_lifetimes[n] = m_lifetimes[n - 1];
    }
    SetLine(0, FitToWidth(text, m_lines[0], LineRoom(m_lines[0], m_output, m_mapArea)));
    m_lifetimes[0] = LINE_TIME;
}

void vpPanelChat::AgeLines(float dt)
{
    for (int32_t i = 0; i < LINES; ++i)
    {
        if (m_lifetimes[i] <= 0.0f)
            continue;
        m_lifetimes[i] -= dt;
        if (m_lifetimes[i] <= 0.0f)
        {
            SetLine(i, kxWString());
            m_lifetimes[i] = 0.0f;
        }
    }
}

void vpPanelChat::Reset()
{
    Activate(false);
    m_focusPending = false;
    m_closedThisFrame = false;
    for (int32_t i = 0; i < LINES; ++i)
    {
        SetLine(i, kxWString());
        m_lifetimes[i] = 0.0f;
    }
}

void vpPanelChat::EnsureListener()
{
    // Only a network game has chat lines; an unread listener would keep every event queued.
    const sbSimuSettings* simu = sbSimuSettings::s_Get();
    if (m_listener == 0 && simu && simu->networkGame)
        if (vbaInterfaceEventStack* events = Events())
            m_listener = events->AllocConsumer();
}

void vpPanelChat::OnEnter()
{
    if (m_input && !m_input->GetText().IsEmpty())
    {
        if (s_sender)
            s_sender(m_input->GetText());
        m_input->SetText(u"");
    }
    Activate(false);
    m_closedThisFrame = true;
}

int32_t vpPanelChat::s_OnInputEvent(moWidget* widget, uint32_t code, intptr_t a, intptr_t, intptr_t, intptr_t)
{
    vpPanelChat* self = s_built;
    if (!self || widget != self->m_input || !self->IsActive() || code != moWidget::EV_KEY_DOWN)
        return 0;
    const bool enter = (static_cast<uint32_t>(a) & 0xFFFFu) == 13u;
    if (self->m_focusPending)
    {
        // The input has the keyboard from the moment it opens, so that the keys typed before the next
        // frame go into it. While focus is pending, the character of the Enter that opened it may
        // still come (it follows its key at once): the edit widget took it as the end of its editing,
        // so the editing starts again; any other key means it will not come. Either way the opening
        // press is spent, and the next Enter, even in this frame, sends.
        self->m_focusPending = false;
        if (enter)
            self->GiveFocus(true);
        return 0;
    }
    if (enter)
        self->OnEnter();
    return 0;
}
