#pragma once
// The engine's named-object managers (cameras, viewports): each maps a name to an object it owns
// (keys compare exactly, case included) and deletes them all when it goes.
#include "KXLIB/Core/kxGlobalObject.h"
#include "KXLIB/Core/kxStringHashMap.h"

template <class T>
class mgNamedCtrl : public kxGlobalObject
{
public:
    mgNamedCtrl() : m_map(100) {}
    ~mgNamedCtrl() override
    {
        for (auto it = m_map.begin(); it != m_map.end(); ++it)
            delete it->value;
    }
    mgNamedCtrl(const mgNamedCtrl&) = delete;
    mgNamedCtrl& operator=(const mgNamedCtrl&) = delete;

    // The object of that name; null when there is none.
    T* Find(const kxString& name) const
    {
        auto it = m_map.Find(name);
        return it == m_map.end() ? nullptr : it->value;
    }
    // The object of that name, made (default) when there is none yet.
    T* Get(const kxString& name)
    {
        if (T* found = Find(name))
            return found;
        T* made = new T;
        m_map.Insert(name, made);
        return made;
    }
    uint32_t Size() const { return m_map.Size(); }

private:
    kxStringHashMap<T*> m_map;
};

