#include "KXLIB/Overlay/moWidgetManager.h"

void moWidgetManager::SetText(const char* key, const kxWString& text)
{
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
