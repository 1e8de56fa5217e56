#pragma once
// The localisation manager: the loaded tables of texts and the current one. A key is looked up in the
// current table, then in every table in load order; a key found nowhere gives the (empty) default
// text. Keys beginning with "&" are also sub-keys that other texts embed (ResolveSubKeys).
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Overlay/Loc/lcFileL.h"

#include <cstddef>
#include <memory>
#include <vector>

class lcManager
{
public:
    // Reads a file into a table (replacing the table of the same path) and makes it current. False,
    // nothing changed, when the read fails.
    bool Load(const char* path);
    bool LoadFile(const char* path);
    const kxWString& GetText(const char* key);
    void GetText(const char* key, kxWString& out);
    // The text of a key, null when no table has it; it may be changed in place.
    kxWString* FindText(const char* key);
    // Stores a text in the current table (a table of its own when none is loaded).
    void SetText(const char* key, const kxWString& text);
    // Replaces each "&" key word of the current table's texts that names a field of the table by
    // that field's text. A text that would grow past MAX_RESOLVED_LENGTH characters keeps its remaining
    // key words (reported with the key and the file).
    static constexpr size_t MAX_RESOLVED_LENGTH = 32768;
    void ResolveSubKeys();

    // The language file of a code, "Data/Localize/Lang_<code>/GameTraductionDB_<code>.loc" (below
    // dataRoot, "" for the working folder), or the English one when it is missing (reported), then
    // its sub-keys resolved twice.
    bool LoadLanguage(const char* code, const char* dataRoot = "");
    static kxString s_LanguageFile(const char* code, const char* dataRoot);

    lcFileL* GetCurrent() const { return m_current; }
    size_t GetTableCount() const { return m_tables.size(); }

private:
    std::vector<std::unique_ptr<lcFileL>> m_tables;
    lcFileL* m_current = nullptr;
    kxWString m_default;
};
