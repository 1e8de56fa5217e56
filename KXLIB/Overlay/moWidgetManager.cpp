/*
 * Keeps texts in a map by key and widgets in a list of plain pointers; a null key or name counts
 * as an empty one.
 */
#include "KXLIB/Overlay/moWidgetManager.h"

#include "KXLIB/Overlay/moWidget.h"

#include <algorithm>
#include <cstring>

void moWidgetManager::SetText(const char* key, const kxWString& text)
{
    // Map entries stay in place, so text pointers handed out by GetText survive the adding of
    // other keys.
    m_texts[key ? key : ""] = text;
}

kxWString* moWidgetManager::GetText(const char* key)
{
    auto it = m_texts.find(key ? key : "");
    return it == m_texts.end() ? nullptr : &it->second;
}

void moWidgetManager::GetText(const char* key, kxWString& out)
{
    const kxWString* text = GetText(key);
    out = text ? *text : kxWString();
}

void moWidgetManager::AddWidget(moWidget* widget)
{
    if (widget && std::find(m_widgets.begin(), m_widgets.end(), widget) == m_widgets.end())
        m_widgets.push_back(widget);
}

void moWidgetManager::RemoveWidget(moWidget* widget)
{
    // Keeps the order of the others, on which FindWidget's first match depends; an unknown widget
    // changes nothing.
    m_widgets.erase(std::remove(m_widgets.begin(), m_widgets.end(), widget), m_widgets.end());
}

moWidget* moWidgetManager::FindWidget(const char* name, const moWidget* parent, int32_t) const
{
    name = name ? name : "";
    for (moWidget* widget : m_widgets)
        if (std::strcmp(widget->GetName().GetText(), name) == 0 && (!parent || widget->GetParent() == parent))
            return widget;
    return nullptr;
}
