#pragma once
// A bank of shared resources read from files (meshes, triangle-mesh data, lights, shaders, motions,
// effects): a key maps to a shared pointer to the loaded object, so that every user of one key
// shares one object. The bank is one of the holders; RemoveUnused drops the entries nobody else
// holds. Keys compare exactly, case included: each loader normalises its own keys.
#include "KXLIB/Core/kxStringHashMap.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

template <class T>
class mgBank
{
public:
    using Map = kxStringHashMap<std::shared_ptr<T>>;
    using iterator = typename Map::iterator;

    mgBank() : m_map(100) {}
    virtual ~mgBank() = default;
    mgBank(const mgBank&) = delete;
    mgBank& operator=(const mgBank&) = delete;

    iterator Find(const kxString& key) { return m_map.Find(key); }
    iterator begin() { return m_map.begin(); }
    iterator end() { return m_map.end(); }
    uint32_t Size() const { return m_map.Size(); }

    // The entry's pointer, made (empty) when the key is absent.
    std::shared_ptr<T>& operator[](const kxString& key)
    {
        iterator it = m_map.Find(key);
        if (it == m_map.end())
            it = m_map.Insert(key, std::shared_ptr<T>());
        return it->value;
    }

    // A new object from the file under the key; an earlier object of the key stays alive for its
    // other holders only.
    std::shared_ptr<T> Load(const kxString& file, const kxString& key)
    {
        std::shared_ptr<T> object = kxMakeHeapShared<T>(mgBankHeap<T>, file);
        (*this)[key] = object;
        return object;
    }

    // Rewrites the name as "<path without extension><N><extension without its dot>", N the next
    // value of the counter of this type (shared by every bank of T): "Gfx/tree.mesh" becomes
    // "Gfx/tree<1>mesh", "Name" becomes "Name<1>".
    static void MakeUniqueName(kxString& name)
    {
        const int32_t counter = ++s_counter;
        const std::string text(name.GetText(), size_t(name.GetLength()));
        const size_t separator = text.find_last_of("/\\");
        const size_t dot = text.rfind('.');
        std::string base = text, extension;
        if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
        {
            base = text.substr(0, dot);
            extension = text.substr(dot + 1);
        }
        const std::string unique = base + "<" + std::to_string(counter) + ">" + extension;
        name = kxString(unique.c_str());
    }

    // A default object under "DefaultBankObject<N>".
    std::shared_ptr<T> CreateDefault()
    {
        kxString name("DefaultBankObject");
        MakeUniqueName(name);
        std::shared_ptr<T> object = kxMakeHeapShared<T>(mgBankHeap<T>);
        (*this)[name] = object;
        return object;
    }

    // Drops every entry whose object only the bank holds.
    void RemoveUnused()
    {
        for (iterator it = m_map.begin(); it != m_map.end();)
        {
            iterator next = it;
            ++next;
            if (it->value.use_count() == 1)
                m_map.Erase(it);
            it = next;
        }
    }

    static int32_t GetCounter() { return s_counter; }

private:
    Map m_map;
    static inline int32_t s_counter = 0;
};
