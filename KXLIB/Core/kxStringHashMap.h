#pragma once
// Hash map keyed by a narrow string: script type names, sound database names, resource caches.
//
// Buckets follow the classic prime table (53, 97, 193, 389, ...): a key lives in bucket
// kxStringHash(key) % bucket count. Before an insertion that would make the element count exceed the
// bucket count, the table grows to the smallest listed prime not below the new count and every node is
// relinked. A new node goes to the head of its bucket. Iteration runs bucket by bucket, each chain
// from its head, so the order depends only on the keys and the order of insertion, never on addresses.
// Nodes and the bucket array come from heap 20 "STL". One thread at a time.
#include "KXLIB/Core/Base/kxSTLAllocator.h"
#include "KXLIB/Core/kxStringBasic.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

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

// Exact, case-sensitive equality. Two strings without buffer are equal; a string without buffer
// differs from every string with one, an empty text included.
inline bool kxStringEqual(const kxString& a, const kxString& b)
{
    if (!a.GetBuffer() || !b.GetBuffer())
        return !a.GetBuffer() && !b.GetBuffer();
    return a.GetLength() == b.GetLength() &&
           std::memcmp(a.GetBuffer(), b.GetBuffer(), static_cast<size_t>(a.GetLength())) == 0;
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

private:
    using NodeAllocator = kxSTLAllocator<Node, kxHEAP_STL>;
    using BucketVector = std::vector<Node*, kxSTLAllocator<Node*, kxHEAP_STL>>;

    uint32_t BucketOf(const kxString& key) const { return kxStringHash(key) % static_cast<uint32_t>(m_buckets.size()); }
    Node* FindNode(const kxString& key) const;
    Node* FirstNode() const;
    Node* NextNode(const Node* node) const;
    void Reserve(uint32_t wanted); // grows the table so that wanted elements fit

    BucketVector m_buckets;
    uint32_t m_count = 0;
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
typename kxStringHashMap<V>::Node* kxStringHashMap<V>::FindNode(const kxString& key) const
{
    for (Node* node = m_buckets[BucketOf(key)]; node; node = node->next)
        if (kxStringEqual(node->key, key))
            return node;
    return nullptr;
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
