/*
 * Loads localisation files into tables and answers key lookups over them. LoadLanguage picks a
 * file, LoadFile reads it into a table that becomes the current one, and ResolveSubKeys then
 * rewrites that table's texts in place. m_current is a plain pointer to a table owned by m_tables,
 * so it is set again whenever a table is added or replaced.
 */
#include "KXLIB/Overlay/Loc/lcManager.h"

#include "KXLIB/Core/kxError.h"

#include <cstring>
#include <filesystem>
#include <string>

bool lcManager::Load(const char* path)
{
    return LoadFile(path);
}

bool lcManager::LoadFile(const char* path)
{
    kxString directory, name, extension;
    lcFileL::s_SplitPath(path, directory, name, extension);
    auto table = std::make_unique<lcFileL>(name.GetText(), extension.GetText(), directory.GetText());
    // The table is filled before m_tables is touched, which is why a failed read leaves the loaded
    // tables and the current one as they were.
    if (!table->Read())
        return false;
    for (auto& existing : m_tables)
        if (kxStrICmp(existing->GetPath().GetText(), table->GetPath().GetText()) == 0)
        {
            // Reusing the slot keeps the table's place in the search order. The old table is
            // destroyed here, so text pointers taken from it are no longer valid.
            existing = std::move(table);
            m_current = existing.get();
            return true;
        }
    m_tables.push_back(std::move(table));
    m_current = m_tables.back().get();
    return true;
}

kxWString* lcManager::FindText(const char* key)
{
    if (!key)
        key = "";
    if (m_current)
        if (lcField* field = m_current->FindField(key))
            return &field->text;
    for (auto& table : m_tables)
        if (lcField* field = table->FindField(key))
            return &field->text;
    return nullptr;
}

const kxWString& lcManager::GetText(const char* key)
{
    const kxWString* text = FindText(key);
    return text ? *text : m_default;
}

void lcManager::GetText(const char* key, kxWString& out)
{
    out = GetText(key);
}

void lcManager::SetText(const char* key, const kxWString& text)
{
    if (!m_current)
    {
        m_tables.push_back(std::make_unique<lcFileL>("", "", ""));
        m_current = m_tables.back().get();
    }
    // Only the current table is searched: a key that exists just in another table gets a new field
    // here, which then hides the other one in lookups.
    lcField* field = m_current->FindField(key ? key : "");
    if (!field)
        field = &m_current->AddField(key ? key : "");
    field->text = text;
}

namespace
{
// Characters that end a sub-key word.
bool EndsKey(char16_t c)
{
    if (c == 0 || c == u'\t' || c == u'\n' || c == u'\r' || c == u' ')
        return true;
    // The range test must precede the narrowing, or U+012E would pass for '.'. '&' is not in the
    // list, so "&A&B" is one word.
    return c < 128 && std::strchr("!\"%'()*+,-./:;<=>?[\\]^`{}", static_cast<char>(c)) != nullptr;
}
} // namespace

void lcManager::ResolveSubKeys()
{
    if (!m_current)
        return;
    for (const std::string& name : m_current->GetOrder())
    {
        lcField* field = m_current->FindField(name.c_str());
        if (!field)
            continue;
        // Works on a copy, so a text that embeds its own key inserts the stored text, not the
        // half-replaced one.
        std::u16string text(field->text.GetText(), static_cast<size_t>(field->text.GetLength()));
        bool changed = false;
        for (size_t i = 0; i < text.size();)
        {
            if (text[i] != u'&')
            {
                ++i;
                continue;
            }
            size_t end = i + 1;
            while (end < text.size() && !EndsKey(text[end]))
                ++end;
            std::string key;
            for (size_t k = i; k < end; ++k)
                key.push_back(static_cast<char>(text[k] & 0xFF));
            const lcField* sub = m_current->FindField(key.c_str());
            // Length after the replacement: 32760 characters with a 4-character word and a
            // 13-character text give 32769, one too many.
            if (sub && text.size() - (end - i) + static_cast<size_t>(sub->text.GetLength()) > MAX_RESOLVED_LENGTH)
            {
                // Texts embedding each other several times grow geometrically: a few lines could
                // ask for gigabytes. The rest of this text keeps its key words.
                kxERROR(kxERR_FAILED, "Text of key '%s' too long with its sub-keys (over %u characters), file '%s'",
                        field->name.GetText(), static_cast<unsigned>(MAX_RESOLVED_LENGTH),
                        m_current->GetPath().GetText());
                break;
            }
            if (sub)
            {
                const std::u16string inserted(sub->text.GetText(), static_cast<size_t>(sub->text.GetLength()));
                text.replace(i, end - i, inserted);
                // Skips the inserted text, so its own key words wait for another pass and a
                // self-reference cannot loop forever.
                i += inserted.size();
                changed = true;
            }
            else
                i = end;
        }
        if (changed)
            field->text = kxWString(text.c_str());
    }
}

kxString lcManager::s_LanguageFile(const char* code, const char* dataRoot)
{
    kxString path(dataRoot ? dataRoot : "");
    // An empty root gets no slash, which would make the path absolute; testing it first also
    // avoids indexing at -1.
    if (!path.IsEmpty() && path.GetText()[path.GetLength() - 1] != '/')
        path += "/";
    kxString tail;
    tail.Format("Data/Localize/Lang_%s/GameTraductionDB_%s.loc", code ? code : "", code ? code : "");
    path += tail.GetText();
    return path;
}

bool lcManager::LoadLanguage(const char* code, const char* dataRoot)
{
    kxString path = s_LanguageFile(code, dataRoot);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path.GetText(), error))
    {
        kxERROR(kxERR_FAILED, "Localization file '%s' not found.", path.GetText());
        path = s_LanguageFile("ENG", dataRoot);
    }
    if (!Load(path.GetText()))
        return false;
    ResolveSubKeys();
    // If A embeds &B and B embeds &C, in that order, the first pass leaves &C in A and this one
    // replaces it.
    ResolveSubKeys();
    return true;
}
