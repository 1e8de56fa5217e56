/*
 * Stores each text once without regard to ASCII case and hands out a pointer to the stored copy.
 * Intern adds a text on a miss, while Find only looks and leaves the hit and miss counters alone.
 * The first spelling interned is the one kept, unless a call asks for upper case.
 */
#include "WORLD/WorldBase/wpStringPool.h"

#include "KXLIB/Core/Base/kxMem.h"

#include <new>

int32_t wpCompareNoCase(const char* a, const char* b)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++p, ++q)
    {
        uint32_t c = *p, d = *q;
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (d >= 'A' && d <= 'Z')
            d += 'a' - 'A';
        // Bytes compare unsigned after folding, and the terminator sorts first: "AB" against "abc"
        // meets 0 against 'c' and gives -1.
        if (c != d)
            return c < d ? -1 : 1;
        if (c == 0)
            return 0;
    }
}

std::size_t wpStringPool::EntryHash::Hash(const char* text)
{
    // FNV-1a over the bytes with A-Z folded to a-z.
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p)
    {
        uint32_t c = *p;
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        hash = (hash ^ c) * 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

wpStringPool::wpStringPool()
    : m_hits(0)
    , m_misses(0)
{
}

wpStringPool::~wpStringPool() = default;

const char* wpStringPool::Intern(const char* text, bool upper)
{
    if (!text)
        text = "";
    auto it = m_texts.find(text);
    if (it != m_texts.end())
    {
        ++m_hits;
    }
    else
    {
        Entry entry(text);
        // An empty text may have no buffer, so only a missing buffer for a non-empty text counts
        // as failure.
        if (!entry.text.GetBuffer() && *text)
            return nullptr; // the copy could not be made
        it = m_texts.insert(std::move(entry)).first;
        ++m_misses;
    }
    // Changes the shared entry in place, also for earlier users of the text; its hash stays the
    // same because EntryHash folds A-Z.
    if (upper)
        it->text.MakeUpper();
    return it->text.GetText();
}

const char* wpStringPool::Find(const char* text) const
{
    auto it = m_texts.find(text ? text : "");
    return it != m_texts.end() ? it->text.GetText() : nullptr;
}

void* wpStringPool::operator new(std::size_t size) noexcept
{
    return kxALLOC(static_cast<uint32_t>(size), 1, kxHEAP_MAIN, kxMEM_OBJECT);
}

void wpStringPool::operator delete(void* block) noexcept
{
    if (block)
        kxFREE(block, kxMEM_OBJECT);
}
