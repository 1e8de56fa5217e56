#pragma once
// The widget manager: the localisation lookup (the wide text of a "&" key in the current language
// table) and the widget tree's index by name. So far the table, its lookups and the widgets' index;
// the pages that make the widgets and the language files come with the overlay.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

#include <map>
#include <string>

class moWidget;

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

    // The widget tree (not owned): a widget joins when its page makes it and leaves before it is
    // deleted. Adding twice keeps one.
    void AddWidget(moWidget* widget);
    void RemoveWidget(moWidget* widget);
    // The first widget whose name equals name exactly and, when a parent is given, whose parent it
    // is; null when none. flag is the search option of the callers (unused by this index).
    moWidget* FindWidget(const char* name, const moWidget* parent, int32_t flag) const;

private:
    kxVector<moWidget*> m_widgets;
    std::map<std::string, kxWString> m_texts;
    static inline moWidgetManager* s_instance = nullptr;
};
