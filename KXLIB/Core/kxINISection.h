#pragma once
// One section of an INI file: a table from the upper-cased key to its value text. Keys and values
// live on heap 19 "Ini" of the memory manager. One thread at a time.
#include "KXLIB/Core/Base/kxSTLAllocator.h"
#include "KXLIB/Core/kxStringBasic.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

using kxIniText = std::basic_string<char, std::char_traits<char>, kxSTLAllocator<char, kxHEAP_INI>>;

class kxINISection
{
public:
    kxINISection();
    virtual ~kxINISection();

    // Parses "key = value" and stores it: both sides trimmed of spaces and tabs, a value that begins
    // with '"' loses its first and last characters, the key is upper-cased; a key already present
    // takes the new value. A line without '=' is ignored.
    void AddLine(std::string_view line);
    void AddLine(const kxString& line) { AddLine(std::string_view(line.GetText(), static_cast<size_t>(line.GetLength()))); }
    // The value of a key (upper-cased for the lookup), or null. Valid until the key changes.
    const char* Find(std::string_view key) const;
    // Replaces or inserts a value under a key (upper-cased here; the section keeps its own copy).
    void SetValue(std::string_view key, std::string_view value);
    uint32_t GetKeyCount() const { return static_cast<uint32_t>(m_keys.size()); }
    // Calls visit(key, value) for every key (upper-cased) in the table's own order, which carries no
    // meaning. The section must not change during the walk.
    template <class F>
    void ForEachKey(F&& visit) const
    {
        for (const auto& entry : m_keys)
            visit(entry.first.c_str(), entry.second.c_str());
    }

private:
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
        size_t operator()(const kxIniText& s) const { return std::hash<std::string_view>()(std::string_view(s)); }
    };
    using Table = std::unordered_map<kxIniText, kxIniText, Hash, std::equal_to<>,
                                     kxSTLAllocator<std::pair<const kxIniText, kxIniText>, kxHEAP_INI>>;
    Table m_keys;
};

// Upper-cased copy (ASCII) of a name, as sections and keys are stored.
std::string kxIniUpper(std::string_view name);

// The upper-case form of a name for one lookup: short names (the usual up to 255 characters) on the
// stack, longer ones on the heap. The view lives as long as this object.
class kxIniUpperName
{
public:
    explicit kxIniUpperName(std::string_view name);
    kxIniUpperName(const kxIniUpperName&) = delete; // the view points into this object
    kxIniUpperName& operator=(const kxIniUpperName&) = delete;
    std::string_view View() const { return m_view; }

private:
    char m_local[256];
    std::string m_big;
    std::string_view m_view;
};
