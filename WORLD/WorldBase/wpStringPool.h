#pragma once
// A pool of interned texts: one stored copy of each text whatever its letter case, at an address that
// stays valid until the pool is destroyed. Used for the group and name texts of properties and for
// the keys of property sets. Lookups fold the letters A-Z to a-z and then compare bytes as unsigned
// values (the order of the keys of a property set). Texts live on heap 16, nodes on heap 20.
// Main thread only.
#include "KXLIB/Core/Base/kxSTLAllocator.h"
#include "KXLIB/Core/kxStringBasic.h"

#include <cstddef>
#include <cstdint>
#include <unordered_set>

// <0, 0, >0: a and b compared with A-Z folded to a-z, bytes unsigned. Null counts as empty.
int32_t wpCompareNoCase(const char* a, const char* b);

struct wpNoCaseLess
{
    using is_transparent = void;
    bool operator()(const char* a, const char* b) const { return wpCompareNoCase(a, b) < 0; }
};

class wpStringPool
{
public:
    wpStringPool();
    ~wpStringPool();
    wpStringPool(const wpStringPool&) = delete;
    wpStringPool& operator=(const wpStringPool&) = delete;

    // The pooled text equal to text without regard to case: found (a hit) or inserted as a copy (a
    // miss). upper: the pooled text is upper-cased in place, which never moves it in the pool. Null
    // counts as the empty text. Null only when the copy could not be made (reported by the memory
    // manager).
    const char* Intern(const char* text, bool upper);
    const char* Find(const char* text) const; // the pooled text, or null; not counted

    int32_t GetHits() const { return m_hits; }
    int32_t GetMisses() const { return m_misses; }
    uint32_t GetCount() const { return static_cast<uint32_t>(m_texts.size()); }

    static void* operator new(std::size_t size) noexcept; // heap 5; null on failure
    static void operator delete(void* block) noexcept;

private:
    struct Entry
    {
        explicit Entry(const char* t) : text(t) {}
        mutable kxString text; // mutable: upper-casing keeps the order
    };
    // Hashed on the folded letters, so that upper-casing a pooled text in place keeps its bucket; a
    // lookup costs one hash and a compare or two instead of a walk down an ordered tree.
    struct EntryHash
    {
        using is_transparent = void;
        std::size_t operator()(const Entry& e) const { return Hash(e.text.GetText()); }
        std::size_t operator()(const char* text) const { return Hash(text); }
        static std::size_t Hash(const char* text);
    };
    struct EntryEqual
    {
        using is_transparent = void;
        bool operator()(const Entry& a, const Entry& b) const
        {
            return wpCompareNoCase(a.text.GetText(), b.text.GetText()) == 0;
        }
        bool operator()(const Entry& a, const char* b) const { return wpCompareNoCase(a.text.GetText(), b) == 0; }
        bool operator()(const char* a, const Entry& b) const { return wpCompareNoCase(a, b.text.GetText()) == 0; }
    };

    std::unordered_set<Entry, EntryHash, EntryEqual, kxSTLAllocator<Entry>> m_texts;
    int32_t m_hits;
    int32_t m_misses;
};
