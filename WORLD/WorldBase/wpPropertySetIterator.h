#pragma once
// Walks the kept properties of a property set in key order. An iterator created to skip hidden
// properties passes over those with wpFLAG_HIDDEN. Adding or removing properties of the set while
// walking it invalidates the iterator.
#include "KXLIB/Core/Base/kxSTLAllocator.h"
#include "KXLIB/Core/kxGlobals.h"
#include "WORLD/WorldBase/wpStringPool.h"

#include <map>

class wpProperty;

// Key ("GROUP.name", a text of the key pool) -> property (owned by the set), ordered without regard
// to case.
using wpPropertyMap = std::map<const char*, kxOwner<wpProperty>, wpNoCaseLess,
                                 kxSTLAllocator<std::pair<const char* const, kxOwner<wpProperty>>>>;

class wpPropertySetIterator
{
public:
    wpPropertySetIterator(wpPropertyMap::const_iterator position, wpPropertyMap::const_iterator end,
                          bool skipHidden);

    bool IsEnd() const { return m_position == m_end; }
    void Next(); // the next entry (passing over hidden ones when asked); nothing at the end
    wpProperty* GetProperty() const { return IsEnd() ? nullptr : m_position->second.get(); }
    const char* GetKey() const { return IsEnd() ? nullptr : m_position->first; }

private:
    void SkipHidden();

    wpPropertyMap::const_iterator m_position;
    wpPropertyMap::const_iterator m_end;
    bool m_skipHidden;
};
