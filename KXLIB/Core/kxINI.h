#pragma once
// The engine's INI files: sections of "key = value" lines, section and key names case-insensitive
// (stored upper-cased), values kept as text and converted by the typed getters. Beyond the plain
// format a file may name parent files whose sections it inherits ("#INCLUDE", or "#DEFAULT", keys
// FILE0 to FILE255, contiguous from 0), default keys for all its sections ("#DEFAULT"), named texts
// that values refer to with '#' and the name ("#DEFINE"), and value types (the key followed by
// "#TYPE"). A file whose first byte has its top bit set is scrambled and is unscrambled on reading.
// Files are read through kxFile in text mode, so a pak entry is found before the disk.
//
// Lookups leave their text in the last value, which the typed getters convert: one thread at a
// time, and a caller reads the value before the next lookup. Numbers are parsed in the "C" locale,
// integers as 32-bit values.
#include "KXLIB/Core/kxINISection.h"
#include "KXLIB/Core/kxVString.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class kxINI;

// Value types of "#TYPE" keys.
enum kxINIValueType : int32_t
{
    kxINI_TYPE_NONE = 0, // key missing, or another word
    kxINI_TYPE_INT = 1,
    kxINI_TYPE_FLOAT = 2,
    kxINI_TYPE_ENUM = 3, // the following words are the enumeration's names
    kxINI_TYPE_FILE = 4,
    kxINI_TYPE_SCRIPT = 5,
};

using kxININotFoundCallback = void (*)(kxINI* file, const char* section, const char* key);

class kxINI
{
public:
    // The scrambling offset: a scrambled file has it added to every byte (mod 256).
    static constexpr uint8_t SCRAMBLE_OFFSET = 0x80;
    // References expanded in one value at most; further references are left as written.
    static constexpr int32_t MAX_DEFINE_EXPANSIONS = 64;
    // Parent files nested at most this deep (an include cycle is refused before).
    static constexpr int32_t MAX_HERITAGE_DEPTH = 32;

    kxINI();
    virtual ~kxINI();

    // Clears, reads and parses the file, then loads its parents when heritage is set and the file
    // has an "#INCLUDE" section. False when the file cannot be read (no report), or a parent could
    // not be loaded (reported; the file's own sections stay usable).
    bool Load(const kxString& name, bool keepOrder, bool heritage);
    void Clear(); // sections, parents, order list, file name and last value; flags reset
    // Splits a text into lines, cleans and stores them (the loaded flag is not touched).
    void ParseText(const kxString& text, bool keepOrder);
    void ParseText(std::string_view text, bool keepOrder);
    void StoreSectionsAndKeys(const kxVString& lines, bool keepOrder);
    bool BuildHeritage(); // loads the parents; false when one could not be loaded
    // Subtracts the offset from every byte when the first has its top bit set or force is set.
    static void Unscramble(kxString& text, bool force);
    static void Scramble(kxString& text); // what a tool writing scrambled files does
    bool IsLoaded() const { return m_loaded; }
    const kxString& GetFileName() const { return m_fileName; }

    // The full lookup: the section's own key (as written), then "#DEFAULT" (expanded), then the
    // parents in FILE order (expanded). Not found: the last value becomes the default text
    // (expanded; empty for null), the not-found callback runs, false.
    bool GetValue(const char* section, const char* key, const char* defaultText);
    const kxString& GetLastValue() const { return m_lastValue; }
    bool GetBool(const char* section, const char* key, bool defaultValue);   // bit 0 of the integer
    int32_t GetInt(const char* section, const char* key, int32_t defaultValue); // atol rules, 32-bit
    float GetFloat(const char* section, const char* key, float defaultValue);   // atof rules
    // out emptied; the value cut into blank-separated words (space, tab, CR, LF). Element count.
    int32_t GetIntList(const char* section, const char* key, std::vector<int32_t>& out);
    int32_t GetFloatList(const char* section, const char* key, std::vector<float>& out);
    int32_t GetStringList(const char* section, const char* key, kxVString& out);
    kxINIValueType GetType(const char* section, const char* key); // from the key + "#TYPE"
    bool GetEnumNames(kxVString& out); // last value "ENUM a b c": out = a, b, c; else false, untouched
    int32_t GetEnumIndex(const kxString& name, int32_t defaultValue); // position among the last value's names

    bool FindValue(const char* section, const char* key);            // section, then "#DEFAULT"; raw
    bool FindValueInHeritage(const char* section, const char* key);  // the same, then the parents
    // Null when absent. Read only: a file that changes its sections does so through EditSection.
    const kxINISection* FindSection(const char* name) const;
    bool HasSection(const char* name) const { return FindSection(name) != nullptr; }
    bool HasIncludeSection() const { return HasSection("#INCLUDE"); }
    bool FindKey(const char* section, const char* key, kxString& out) const; // raw text of one section
    bool IsDirectiveSection(const char* name) const; // exists and begins with '#'

    int32_t GetSectionCount() const { return static_cast<int32_t>(m_sections.size()); }
    const kxString& GetSectionName(int32_t i) const; // i-th head in file order (keepOrder loads only)
    int32_t GetParentCount() const { return static_cast<int32_t>(m_parents.size()); }
    kxINI* GetParent(int32_t i) const; // null outside the range

    void SetNotFoundCallback(kxININotFoundCallback callback) { m_notFound = callback; }

protected:
    kxINISection* AddSectionEntry(std::string_view upperName); // a new empty section
    // A section to change (null when absent): the expansions remembered so far are forgotten.
    kxINISection* EditSection(const char* name);
    // Reads a whole file as text (kxFile "rt"), cut at the bytes read and unscrambled.
    static bool ReadText(const kxString& name, kxString& out);
    bool m_loaded;
    bool m_keepOrder;
    kxString m_fileName;
    kxVString m_order;

private:
    struct SectionHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    using SectionTable = std::unordered_map<std::string, std::unique_ptr<kxINISection>, SectionHash, std::equal_to<>>;

    const char* FindRaw(const char* section, const char* key) const; // the section's own key
    // The full lookup of GetValue into out (the last value is left alone, except for the not-found
    // callback, which reads it); the same from the "#DEFAULT" step on.
    bool Lookup(const char* section, const char* key, const char* defaultText, std::string& out);
    bool LookupBeyondSection(const char* section, const char* key, const char* defaultText, std::string& out);
    void Expand(std::string& text);     // "#DEFINE" references, remembered at the top of a lookup
    void ExpandText(std::string& text); // the expansion itself
    bool DefineText(std::string_view name, std::string& out); // a define's text by the full lookup
    bool BuildHeritage(int32_t depth, std::vector<std::string>& chain);
    // Whether FindValueInParents would find the key, without its effects.
    static bool InHeritage(const kxINI* parent, const char* section, const char* key, int32_t depth);
    // The remembered expansions and define outcomes of this file and of every file that inherits from
    // it, since their lookups reach this file's sections.
    void ForgetExpansions();
    static bool FindValueInParents(kxINI* parent, const char* section, const char* key, int32_t depth,
                                   std::string& out);
    bool FindValueInHeritage(const char* section, const char* key, int32_t depth);

    kxString m_lastValue;
    SectionTable m_sections;
    // Results of the expansions made at the top of a lookup, by the text expanded: a value or default
    // read again is not expanded again. Such an expansion depends only on the sections of this file
    // and its parents, so the table is emptied whenever they change. Not used while a not-found
    // callback is set, since an expansion made again would call it again.
    std::unordered_map<std::string, std::string> m_expanded;
    // What a "#DEFINE" reference's name found, by the name as written: its text in "#DEFINE" (used as
    // is), its text in "#DEFAULT" (expanded again at each use, since a nested expansion depends on
    // what is left of the budget), or nothing anywhere. A name found in a parent is not remembered
    // (the parent's lookup leaves its last value behind). An expansion reaching its 256 look-ups asks
    // for the same few names again and again: each is then a hash probe instead of upper-casing and
    // searching the sections. Emptied with m_expanded, and not used while a not-found callback is set.
    enum class DefineSource : uint8_t
    {
        Define,
        Default,
        Nowhere,
    };
    struct DefineMemo
    {
        DefineSource source;
        std::string text;
    };
    std::unordered_map<std::string, DefineMemo, SectionHash, std::equal_to<>> m_defines;
    std::vector<std::unique_ptr<kxINI>> m_parents;
    kxINI* m_heir = nullptr; // the file that loaded this one as a parent and owns it; null for a top file
    kxININotFoundCallback m_notFound;
};
