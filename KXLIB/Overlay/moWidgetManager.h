#pragma once
// The widget manager's localisation lookup: the wide text of a "&" key in the current language table.
// So far only the table and its lookups; widgets, pages and the language files come with the overlay.
#include "KXLIB/Core/kxStringBasic.h"

#include <map>
#include <string>

class moWidgetManager
{
public:
    moWidgetManager() = default;

    static moWidgetManager* s_Get() { return s_instance; }      // null when none is registered
    static void s_Set(moWidgetManager* manager) { s_instance = manager; } // not owned

    // Stores the text of a key (replacing it). The language loader fills the table this way.
    void SetText(const char* key, const kxWString& text);
    // The stored text of the key, or null when the key has none. The text may be changed in place.
    kxWString* GetText(const char* key);
    // Copies the key's text into out; out becomes empty when the key has none.
    void GetText(const char* key, kxWString& out);

private:
    std::map<std::string, kxWString> m_texts;
    static inline moWidgetManager* s_instance = nullptr;
};
