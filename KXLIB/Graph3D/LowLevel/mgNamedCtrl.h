#pragma once
// The engine's named-object managers (cameras, viewports): each maps a name to an object it owns
// (keys compare exactly, case included). The objects live on the "Graph" heap and go, in the order
// they were made, with the manager.
#include "KXLIB/Core/kxGlobalObject.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStringHashMap.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

template <class T>
class mgNamedCtrl : public kxGlobalObject
{
public:
    mgNamedCtrl() : m_map(100) {}
    ~mgNamedCtrl() override
    {
        m_map.Clear();
        for (kxHeapOwner<T>& object : m_objects)
            object.reset();
    }
    mgNamedCtrl(const mgNamedCtrl&) = delete;
    mgNamedCtrl& operator=(const mgNamedCtrl&) = delete;

    // The object of that name; null when there is none.
    T* Find(const kxString& name) const
    {
        auto it = m_map.Find(name);
        return it == m_map.end() ? nullptr : it->value;
    }
    // The object of that name, made (default) when there is none yet; null when the heap cannot give
    // its block (reported by the memory manager).
    T* Get(const kxString& name)
    {
        if (T* found = Find(name))
            return found;
        kxHeapOwner<T> made = kxMakeHeapOwner<T>(mgHEAP_GRAPH);
        if (!made)
            return nullptr;
        m_map.Insert(name, made.get());
        m_objects.push_back(std::move(made));
        return m_objects.back().get();
    }
    uint32_t Size() const { return m_map.Size(); }

private:
    kxStringHashMap<T*> m_map;             // name -> one of the objects below
    kxVector<kxHeapOwner<T>> m_objects;    // every object made, in that order
};
