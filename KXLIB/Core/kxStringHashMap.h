#pragma once
// Hash map keyed by a narrow string: script type names, sound database names, resource caches.
//
// Buckets follow the classic prime table (53, 97, 193, 389, ...): a key lives in bucket
// kxStringHash(key) % bucket count. Before an insertion that would make the element count exceed the
// bucket count, the table grows to the smallest listed prime not below the new count and every node is
// relinked. A new node goes to the head of its bucket. Iteration runs bucket by bucket, each chain
// from its head, so the order depends only on the keys and the order of insertion, never on addresses.
//
// The fixed hash spreads similar keys badly (long chains), so lookups go through a side index: an
// open-addressed table from a strong 64-bit hash of the key to its node, made when the map first
// holds more than kIndexFrom nodes (small maps walk their short chains) and kept in step by Insert,
// Erase and Clear from then on. Each index slot is one 8-byte word, the node's address with 16 bits
// of the key's hash above it, so the table stays small enough to sit in cache and a probe rejects
// other keys without visiting their nodes. A key held by several nodes (Insert allows it) is marked in
// the index, and its lookup walks the chain as before, so Find returns the same node either way.
// Nodes, the bucket array and the index come from heap 20 "STL". One thread at a time.
#include "KXLIB/Core/Base/kxSTLAllocator.h"
#include "KXLIB/Core/kxStringBasic.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// h = (h << 1) XOR c over the text, each byte taken as a signed 8-bit value (bytes from 0x80 enter as
// negative numbers). 0 for an empty text and for a string without buffer.
inline uint32_t kxStringHash(const kxString& key)
{
    uint32_t h = 0;
    const char* text = key.GetText();
    for (int32_t i = 0, n = key.GetLength(); i < n; ++i)
        h = (h << 1) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
    return h;
}

// The side index's hash: 64 bits from the whole text, eight bytes at a time. Not the map's bucket
// hash: only lookups use it, so it may change freely.
inline uint64_t kxStringStrongHash(const char* text, uint32_t n)
{
    // One multiply per word on the running value (the words' own products do not wait on it), then
    // a finaliser that folds the high bits down, where the index takes its home slot.
    constexpr uint64_t k1 = 0xBF58476D1CE4E5B9ull;
    constexpr uint64_t k2 = 0x94D049BB133111EBull;
    const uint32_t total = n;
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(n) * k2);
    while (n >= 8)
    {
        uint64_t w;
        std::memcpy(&w, text, 8);
        h = (h ^ (w * k2 + (w >> 29))) * k1;
        text += 8;
        n -= 8;
    }
    if (n > 0)
    {
        // The last 1-7 bytes, read without a byte loop: the text's last 8 bytes when it has as many,
        // else two overlapping halves, else three single bytes (each covers every byte).
        uint64_t w;
        if (total >= 8)
        {
            std::memcpy(&w, text + n - 8, 8);
            w >>= 8 * (8 - n);
        }
        else if (n >= 4)
        {
            uint32_t lo, hi;
            std::memcpy(&lo, text, 4);
            std::memcpy(&hi, text + n - 4, 4);
            w = lo | static_cast<uint64_t>(hi) << 32;
        }
        else
        {
            const auto byte = [](char c) { return static_cast<uint64_t>(static_cast<unsigned char>(c)); };
            w = byte(text[0]) | byte(text[n / 2]) << 8 | byte(text[n - 1]) << 16;
        }
        h = (h ^ (w * k2 + (w >> 29))) * k1;
    }
    h = (h ^ (h >> 31)) * k2;
    return h ^ (h >> 29);
}

// Exact, case-sensitive equality. Two strings without buffer are equal; a string without buffer
// differs from every string with one, an empty text included.
// Names and paths are short: whole words compared in line (the last word overlapping the one
// before it) beat a call to memcmp.
inline bool kxStringEqual(const kxString& a, const kxString& b)
{
    const char* p = a.GetBuffer();
    const char* q = b.GetBuffer();
    if (!p || !q)
        return !p && !q;
    if (a.GetLength() != b.GetLength())
        return false;
    const size_t n = static_cast<size_t>(a.GetLength());
    const auto word = [](const char* t) {
        uint64_t w;
        std::memcpy(&w, t, 8);
        return w;
    };
    if (n >= 8)
    {
        for (size_t i = 0; i + 8 < n; i += 8)
            if (word(p + i) != word(q + i))
                return false;
        return word(p + n - 8) == word(q + n - 8);
    }
    if (n >= 4)
    {
        uint32_t x[2], y[2];
        std::memcpy(&x[0], p, 4);
        std::memcpy(&x[1], p + n - 4, 4);
        std::memcpy(&y[0], q, 4);
        std::memcpy(&y[1], q + n - 4, 4);
        return x[0] == y[0] && x[1] == y[1];
    }
    for (size_t i = 0; i < n; ++i)
        if (p[i] != q[i])
            return false;
    return true;
}

template <class V>
class kxStringHashMap
{
public:
    struct Node
    {
        Node* next;
        const kxString key; // the map's own copy
        V value;
    };

    template <bool CONST>
    class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Node;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<CONST, const Node*, Node*>;
        using reference = std::conditional_t<CONST, const Node&, Node&>;
        using MapPointer = std::conditional_t<CONST, const kxStringHashMap*, kxStringHashMap*>;

        Iterator() = default;
        Iterator(pointer node, MapPointer map) : m_node(node), m_map(map) {}
        operator Iterator<true>() const requires(!CONST) { return Iterator<true>(m_node, m_map); }

        reference operator*() const { return *m_node; }
        pointer operator->() const { return m_node; }
        Iterator& operator++()
        {
            m_node = m_map->NextNode(m_node);
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& other) const { return m_node == other.m_node; }
        pointer GetNode() const { return m_node; }

    private:
        pointer m_node = nullptr; // null: end
        MapPointer m_map = nullptr;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    // Buckets: the smallest listed prime not below bucketHint (53 for 0 to 53, 193 for 100).
    explicit kxStringHashMap(uint32_t bucketHint = 0);
    ~kxStringHashMap(); // destroys every node

    kxStringHashMap(const kxStringHashMap&) = delete;
    kxStringHashMap& operator=(const kxStringHashMap&) = delete;

    iterator Find(const kxString& key);             // end() when absent
    const_iterator Find(const kxString& key) const;
    // Adds a node even when the key is present already (callers look it up first). Like every
    // container on kxSTLAllocator, throws std::bad_alloc when the memory manager refuses the storage.
    iterator Insert(const kxString& key, const V& value);
    // Unlinks the node, destroys its value and key, frees it. end() is ignored.
    void Erase(const_iterator where);
    void Clear(); // erases every node; the bucket count stays

    uint32_t Size() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    uint32_t GetBucketCount() const { return static_cast<uint32_t>(m_buckets.size()); }

    iterator begin() { return iterator(FirstNode(), this); }
    iterator end() { return iterator(nullptr, this); }
    const_iterator begin() const { return const_iterator(FirstNode(), this); }
    const_iterator end() const { return const_iterator(nullptr, this); }

    // The listed prime used for a wanted bucket count; the largest listed prime beyond it.
    static uint32_t NextBucketCount(uint32_t n);

    // Checks that the side index names exactly the map's keys, each unique key's own node and a mark
    // for each key held more than once (for tests). HasIndex: the map has had more than 8 nodes.
    bool IsIndexConsistent() const;
    bool HasIndex() const { return !m_index.empty(); }

private:
    using NodeAllocator = kxSTLAllocator<Node, kxHEAP_STL>;
    using BucketVector = std::vector<Node*, kxSTLAllocator<Node*, kxHEAP_STL>>;

    // One slot of the side index: bits 49-63 hold the top 15 bits of the key's strong hash and bit 48
    // is set (a tag that is never 0 and rejects most other keys without visiting their nodes), bits 0-47 the address of a node
    // holding the key, with bit 0 set when more nodes hold it. 0: a free slot. The slot's home is the
    // strong hash's low bits. User-space addresses fit in 48 bits here; should a node ever lie above,
    // the map drops its index and walks its chains from then on.
    using IndexEntry = uint64_t;
    using IndexVector = std::vector<IndexEntry, kxSTLAllocator<IndexEntry, kxHEAP_STL>>;
    static constexpr uint64_t kShared = 1;
    static constexpr int kTagShift = 48;
    static constexpr uint64_t kNodeBits = (uint64_t(1) << kTagShift) - 1;
    static constexpr uint32_t kIndexFrom = 8;
    // Most slots a table of 8-byte slots may fill: 7/8 keeps it half the size at 3/4, while
    // probes stay short, since a mismatching slot costs a tag compare in a cache line already read.
    static constexpr size_t kLoadNum = 7, kLoadDen = 8;

    uint32_t BucketOf(const kxString& key) const { return kxStringHash(key) % static_cast<uint32_t>(m_buckets.size()); }
    static uint64_t StrongHash(const kxString& key)
    {
        return kxStringStrongHash(key.GetBuffer() ? key.GetBuffer() : "", static_cast<uint32_t>(key.GetLength()));
    }
    // Bit 48 is always set, so a tag is never 0 and a slot is free exactly when its tag is 0.
    static uint64_t TagOf(uint64_t hash) { return (hash & ~kNodeBits) | (uint64_t(1) << kTagShift); }
    static Node* NodeOf(IndexEntry entry) { return reinterpret_cast<Node*>(entry & kNodeBits & ~kShared); }
    static bool EntryHolds(IndexEntry entry, uint64_t hash, const kxString& key)
    {
        return (entry & ~kNodeBits) == TagOf(hash) && kxStringEqual(NodeOf(entry)->key, key);
    }
    static bool Fits(const Node* node) { return (reinterpret_cast<uintptr_t>(node) & ~kNodeBits) == 0; }
    static IndexEntry EntryOf(uint64_t hash, const Node* node, uint64_t shared)
    {
        return TagOf(hash) | reinterpret_cast<uintptr_t>(node) | shared;
    }
    size_t HomeOf(IndexEntry entry) const
    {
        return static_cast<size_t>(StrongHash(NodeOf(entry)->key)) & (m_index.size() - 1);
    }
    Node* FindInChain(const kxString& key) const; // the first node of the key's chain holding it
    [[gnu::always_inline]] inline Node* FindNode(const kxString& key) const;
    // The probe past the home slot's group of 8, for the few keys whose run leaves it.
    [[gnu::noinline]] Node* FindBeyondGroup(const kxString& key, uint64_t hash, size_t home) const;
    IndexEntry* FindEntry(const kxString& key, uint64_t hash); // null when absent
    void IndexInsert(Node* node);
    void IndexErase(const Node* node); // after the node left its chain
    void IndexRemoveAt(size_t at);
    void IndexGrow();
    void IndexBuild(Node* node); // the index of every node and of node, not linked yet
    Node* FirstNode() const;
    Node* NextNode(const Node* node) const;
    void Reserve(uint32_t wanted); // grows the table so that wanted elements fit

    BucketVector m_buckets;
    uint32_t m_count = 0;
    IndexVector m_index;     // power-of-two size, at most kLoadNum/kLoadDen full; empty while the map is small
    uint32_t m_indexed = 0;  // entries in use (distinct keys)
    bool m_noIndex = false;  // a node lay beyond 48 bits: chains only
};

// ---------------------------------------------------------------------------------------------------

template <class V>
uint32_t kxStringHashMap<V>::NextBucketCount(uint32_t n)
{
    static constexpr uint32_t primes[] = {
        53u,        97u,        193u,       389u,       769u,        1543u,       3079u,
        6151u,      12289u,     24593u,     49157u,     98317u,      196613u,     393241u,
        786433u,    1572869u,   3145739u,   6291469u,   12582917u,   25165843u,   50331653u,
        100663319u, 201326611u, 402653189u, 805306457u, 1610612741u, 3221225473u, 4294967291u,
    };
    for (uint32_t p : primes)
        if (p >= n)
            return p;
    return primes[std::size(primes) - 1];
}

template <class V>
kxStringHashMap<V>::kxStringHashMap(uint32_t bucketHint)
    : m_buckets(NextBucketCount(bucketHint), nullptr)
{
}

template <class V>
kxStringHashMap<V>::~kxStringHashMap()
{
    Clear();
}

template <class V>
typename kxStringHashMap<V>::Node* kxStringHashMap<V>::FindInChain(const kxString& key) const
{
    for (Node* node = m_buckets[BucketOf(key)]; node; node = node->next)
        if (kxStringEqual(node->key, key))
            return node;
    return nullptr;
}

template <class V>
inline typename kxStringHashMap<V>::Node* kxStringHashMap<V>::FindNode(const kxString& key) const
{
    if (m_index.empty())
        return FindInChain(key);
    const uint64_t hash = StrongHash(key);
    const size_t mask = m_index.size() - 1; // at least 64 slots: whole groups of 8
    const IndexEntry* index = m_index.data();
    const size_t home = static_cast<size_t>(hash) & mask;
    // First the slots from home to the end of its aligned group of 8 (one cache line), tested
    // together without a branch per slot: nearly every key sits there, so a lookup costs one
    // predictable probe instead of a loop whose length the branch predictor cannot know.
    const IndexEntry* group = index + (home & ~size_t(7));
    // Bit 8i+7 set: slot i's tag is the key's; the same for an empty slot (tag 0, never a key's).
    uint64_t match = 0, empty = 0;
#if defined(__SSE2__)
    const __m128i tag = _mm_set1_epi16(static_cast<short>(TagOf(hash) >> kTagShift));
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i)
    {
        const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group) + i);
        match |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(pair, tag)))) << (16 * i);
        empty |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(pair, zero)))) << (16 * i);
    }
    // The mask has a bit per byte; bit 8i+7 is the high byte of slot i's top 16-bit lane, its tag.
    match &= 0x8080808080808080ull;
    empty &= 0x8080808080808080ull;
#else
    for (uint32_t i = 0; i < 8; ++i)
    {
        const uint64_t t = group[i] >> kTagShift;
        match |= static_cast<uint64_t>(t == (TagOf(hash) >> kTagShift)) << (8 * i + 7);
        empty |= static_cast<uint64_t>(t == 0) << (8 * i + 7);
    }
#endif
    const uint64_t fromHome = ~uint64_t(0) << (8 * (home & 7));
    for (match &= fromHome; match; match &= match - 1)
    {
        const IndexEntry entry = group[std::countr_zero(match) >> 3];
        if (kxStringEqual(NodeOf(entry)->key, key)) // unique in the index: this is the key's entry
            return (entry & kShared) ? FindInChain(key) : NodeOf(entry);
    }
    if (empty & fromHome)
        return nullptr; // the run from home ends inside the group without the key
    return FindBeyondGroup(key, hash, home);
}

template <class V>
typename kxStringHashMap<V>::Node* kxStringHashMap<V>::FindBeyondGroup(const kxString& key, uint64_t hash,
                                                                      size_t home) const
{
    const size_t mask = m_index.size() - 1;
    for (size_t at = ((home | 7) + 1) & mask;; at = (at + 1) & mask)
    {
        const IndexEntry entry = m_index[at];
        if (!entry)
            return nullptr;
        if (EntryHolds(entry, hash, key))
            return (entry & kShared) ? FindInChain(key) : NodeOf(entry);
    }
}

template <class V>
typename kxStringHashMap<V>::IndexEntry* kxStringHashMap<V>::FindEntry(const kxString& key, uint64_t hash)
{
    if (m_index.empty())
        return nullptr;
    const size_t mask = m_index.size() - 1;
    for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask)
    {
        IndexEntry& entry = m_index[at];
        if (!entry)
            return nullptr;
        if (EntryHolds(entry, hash, key))
            return &entry;
    }
}

template <class V>
void kxStringHashMap<V>::IndexGrow()
{
    IndexVector index(m_index.empty() ? 64 : m_index.size() * 2, IndexEntry{});
    const size_t mask = index.size() - 1;
    for (const IndexEntry entry : m_index)
    {
        if (!entry)
            continue;
        size_t at = static_cast<size_t>(StrongHash(NodeOf(entry)->key)) & mask;
        while (index[at])
            at = (at + 1) & mask;
        index[at] = entry;
    }
    m_index.swap(index);
}

template <class V>
void kxStringHashMap<V>::IndexBuild(Node* node)
{
    size_t size = 64;
    while (size * kLoadNum < kLoadDen * (static_cast<size_t>(m_count) + 1))
        size *= 2;
    IndexVector index(size, IndexEntry{}); // may throw: nothing changed yet
    m_index.swap(index);
    for (Node* head : m_buckets)
        for (Node* n = head; n; n = n->next)
            IndexInsert(n);
    IndexInsert(node);
}

template <class V>
void kxStringHashMap<V>::IndexInsert(Node* node)
{
    const uint64_t hash = StrongHash(node->key);
    if (IndexEntry* entry = FindEntry(node->key, hash))
    {
        *entry |= kShared; // a second node with this key
        return;
    }
    if ((static_cast<size_t>(m_indexed) + 1) * kLoadDen > m_index.size() * kLoadNum)
        IndexGrow();
    const size_t mask = m_index.size() - 1;
    size_t at = static_cast<size_t>(hash) & mask;
    while (m_index[at])
        at = (at + 1) & mask;
    m_index[at] = EntryOf(hash, node, 0);
    ++m_indexed;
}

template <class V>
void kxStringHashMap<V>::IndexRemoveAt(size_t at)
{
    // Backward shift: later entries of the same run move up, so no probe meets a gap before its key.
    const size_t mask = m_index.size() - 1;
    size_t hole = at;
    for (size_t next = (hole + 1) & mask; m_index[next]; next = (next + 1) & mask)
    {
        const size_t home = HomeOf(m_index[next]);
        // The entry may fill the hole unless its home lies cyclically in (hole, next].
        if (((next - home) & mask) >= ((next - hole) & mask))
        {
            m_index[hole] = m_index[next];
            hole = next;
        }
    }
    m_index[hole] = IndexEntry{};
    --m_indexed;
}

template <class V>
void kxStringHashMap<V>::IndexErase(const Node* node)
{
    const uint64_t hash = StrongHash(node->key);
    IndexEntry* entry = FindEntry(node->key, hash);
    if (!entry)
        return;
    if (*entry & kShared)
    {
        // Count the nodes still holding the key (all in the erased node's chain).
        Node* other = nullptr;
        int32_t count = 0;
        for (Node* n = m_buckets[BucketOf(node->key)]; n; n = n->next)
        {
            if (n != node && kxStringEqual(n->key, node->key))
            {
                other = n;
                ++count;
            }
        }
        if (count > 0)
        {
            *entry = EntryOf(hash, other, count > 1 ? kShared : 0); // the slot may have named the erased node
            return;
        }
    }
    else if (NodeOf(*entry) != node)
        return; // not indexed under this node (cannot happen while in step)
    IndexRemoveAt(static_cast<size_t>(entry - m_index.data()));
}

template <class V>
bool kxStringHashMap<V>::IsIndexConsistent() const
{
    if (m_index.empty())
        return m_indexed == 0;
    uint32_t used = 0;
    for (const IndexEntry entry : m_index)
        used += entry ? 1 : 0;
    if (used != m_indexed || (m_count > 0 && m_index.size() * kLoadNum < kLoadDen * static_cast<size_t>(m_indexed)))
        return false;
    uint32_t keys = 0;
    for (const Node& node : *this)
    {
        // Nodes holding this key; the first one walked stands for it.
        uint32_t holders = 0;
        const Node* first = nullptr;
        for (const Node& other : *this)
        {
            if (kxStringEqual(other.key, node.key))
            {
                ++holders;
                if (!first)
                    first = &other;
            }
        }
        if (first != &node)
            continue;
        ++keys;
        const size_t mask = m_index.size() - 1;
        const uint64_t hash = StrongHash(node.key);
        const IndexEntry* found = nullptr;
        for (size_t at = static_cast<size_t>(hash) & mask; m_index[at]; at = (at + 1) & mask)
        {
            if (EntryHolds(m_index[at], hash, node.key))
            {
                found = &m_index[at];
                break;
            }
        }
        if (!found || ((*found & kShared) != 0) != (holders > 1))
            return false;
        if (holders == 1 && NodeOf(*found) != &node)
            return false;
        if (!kxStringEqual(NodeOf(*found)->key, node.key))
            return false;
        if (FindNode(node.key) != FindInChain(node.key))
            return false;
    }
    return keys == m_indexed;
}

template <class V>
typename kxStringHashMap<V>::iterator kxStringHashMap<V>::Find(const kxString& key)
{
    return iterator(FindNode(key), this);
}

template <class V>
typename kxStringHashMap<V>::const_iterator kxStringHashMap<V>::Find(const kxString& key) const
{
    return const_iterator(FindNode(key), this);
}

template <class V>
void kxStringHashMap<V>::Reserve(uint32_t wanted)
{
    const uint32_t old = static_cast<uint32_t>(m_buckets.size());
    if (wanted <= old)
        return;
    const uint32_t count = NextBucketCount(wanted);
    if (count <= old)
        return;
    BucketVector buckets(count, nullptr);
    // Each old chain is taken from its head; every node goes to the head of its new bucket.
    for (uint32_t b = 0; b < old; ++b)
    {
        while (Node* node = m_buckets[b])
        {
            m_buckets[b] = node->next;
            const uint32_t nb = kxStringHash(node->key) % count;
            node->next = buckets[nb];
            buckets[nb] = node;
        }
    }
    m_buckets.swap(buckets);
}

template <class V>
typename kxStringHashMap<V>::iterator kxStringHashMap<V>::Insert(const kxString& key, const V& value)
{
    Reserve(m_count + 1);
    NodeAllocator allocator;
    Node* node = allocator.allocate(1);
    try
    {
        new (node) Node{nullptr, key, value};
    }
    catch (...) // a value whose copy throws: the node goes back
    {
        allocator.deallocate(node, 1);
        throw;
    }
    try
    {
        if (!Fits(node))
        {
            m_noIndex = true;
            m_index = IndexVector();
            m_indexed = 0;
        }
        if (!m_noIndex && !m_index.empty())
            IndexInsert(node);
        else if (!m_noIndex && m_count + 1 > kIndexFrom)
            IndexBuild(node);
    }
    catch (...) // no room for the index: the node goes back, the map stays as it was
    {
        node->~Node();
        allocator.deallocate(node, 1);
        throw;
    }
    const uint32_t b = BucketOf(node->key);
    node->next = m_buckets[b];
    m_buckets[b] = node;
    ++m_count;
    return iterator(node, this);
}

template <class V>
void kxStringHashMap<V>::Erase(const_iterator where)
{
    const Node* target = where.GetNode();
    if (!target)
        return;
    for (Node** link = &m_buckets[BucketOf(target->key)]; *link; link = &(*link)->next)
    {
        if (*link == target)
        {
            Node* node = *link;
            *link = node->next;
            IndexErase(node);
            node->~Node();
            NodeAllocator().deallocate(node, 1);
            --m_count;
            return;
        }
    }
}

template <class V>
void kxStringHashMap<V>::Clear()
{
    NodeAllocator allocator;
    if (m_index.size() >= m_count && m_count > kIndexFrom)
    {
        // Release the nodes from the highest address down, using the index's storage (dropped here
        // anyway) to sort them. Heap free lists hand back the last node freed first, so the next map
        // built on them gets its nodes and key texts in rising address order, as a fresh heap would:
        // lookups in insertion order then read memory in sequence instead of at random. Bucket order
        // would leave the free lists in hash order and scatter every map built after this one.
        // Values still go in bucket order, as they always have; only keys and storage follow the sort.
        IndexEntry* nodes = m_index.data();
        size_t n = 0;
        for (Node*& head : m_buckets)
        {
            for (Node* node = head; node; node = node->next)
            {
                node->value.~V();
                nodes[n++] = reinterpret_cast<uintptr_t>(node);
            }
            head = nullptr;
        }
        std::sort(nodes, nodes + n, [](IndexEntry a, IndexEntry b) { return a > b; });
        for (size_t i = 0; i < n; ++i)
        {
            Node* node = reinterpret_cast<Node*>(nodes[i]);
            using Key = kxString;
            node->key.~Key();
            allocator.deallocate(node, 1);
        }
    }
    for (Node*& head : m_buckets)
    {
        while (Node* node = head)
        {
            head = node->next;
            node->~Node();
            allocator.deallocate(node, 1);
        }
    }
    m_count = 0;
    std::fill(m_index.begin(), m_index.end(), IndexEntry{});
    m_indexed = 0;
}

template <class V>
typename kxStringHashMap<V>::Node* kxStringHashMap<V>::FirstNode() const
{
    for (Node* head : m_buckets)
        if (head)
            return head;
    return nullptr;
}

template <class V>
typename kxStringHashMap<V>::Node* kxStringHashMap<V>::NextNode(const Node* node) const
{
    if (node->next)
        return node->next;
    for (uint32_t b = BucketOf(node->key) + 1; b < m_buckets.size(); ++b)
        if (m_buckets[b])
            return m_buckets[b];
    return nullptr;
}
