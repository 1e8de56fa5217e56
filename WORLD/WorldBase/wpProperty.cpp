#include "WORLD/WorldBase/wpProperty.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "WORLD/WorldBase/wpStringPool.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
wpStringPool* s_groups = nullptr;
wpStringPool* s_names = nullptr;

// Interns a text in a pool. Before s_InitStatic (a programming error) the text is reported and the
// property gets the empty text, so that nothing points at a caller's buffer.
const char* Intern(wpStringPool* pool, const char* text, bool upper)
{
    if (!pool)
    {
        kxERROR(kxERR_ASSERT, "Property '%s' created before wpProperty::s_InitStatic", text ? text : "");
        return "";
    }
    const char* pooled = pool->Intern(text, upper);
    return pooled ? pooled : "";
}

// A list made on first use, on the properties' heap; null when it cannot be allocated.
template <class T>
kxVector<T>* NewList()
{
    void* block = kxALLOC(static_cast<uint32_t>(sizeof(kxVector<T>)), 1, kxHEAP_PROPERTIES, kxMEM_OBJECT);
    return block ? new (block) kxVector<T> : nullptr;
}

template <class T>
void DeleteList(kxVector<T>* list)
{
    if (list)
    {
        list->~kxVector<T>();
        kxFREE(list, kxMEM_OBJECT);
    }
}
} // namespace

wpProperty::wpProperty(const char* name, const char* group, const char* /*description*/, uint8_t flags)
    : m_group(Intern(s_groups, group, true))
    , m_name(Intern(s_names, name, false))
    , m_description(nullptr)
    , m_flags(flags)
    , m_typeCode(0)
    , m_ownsStorage(false)
    , m_observers(nullptr)
    , m_boundClones(nullptr)
    , m_cloneSource(nullptr)
{
}

wpProperty::~wpProperty()
{
    if (m_cloneSource && m_cloneSource->m_boundClones)
    {
        kxVector<wpProperty*>& list = *m_cloneSource->m_boundClones;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    if (HasBoundClones())
    {
        // The clones' values now dangle; at least they no longer point back at this object.
        kxERROR(kxERR_ASSERT, "Property %s.%s deleted while %u clone(s) still use its value", m_group, m_name,
                static_cast<unsigned>(m_boundClones->size()));
        for (wpProperty* clone : *m_boundClones)
            clone->m_cloneSource = nullptr;
    }
    DeleteList(m_boundClones);
    DeleteList(m_observers);
}

bool wpProperty::IsSameProperty(const wpProperty* other) const
{
    return other && other->m_typeCode == m_typeCode && std::strcmp(other->m_name, m_name) == 0 &&
           std::strcmp(other->m_group, m_group) == 0;
}

bool wpProperty::AddObserver(const wpPropertyObserver& observer)
{
    if (!m_observers)
        m_observers = NewList<wpPropertyObserver>();
    if (m_observers)
        m_observers->push_back(observer);
    return true;
}

bool wpProperty::RemoveObserver(wpPropertyObserverCallback callback, void* user)
{
    if (!m_observers)
        return false;
    for (auto it = m_observers->begin(); it != m_observers->end(); ++it)
    {
        if (it->callback == callback && it->user == user)
        {
            m_observers->erase(it);
            return true;
        }
    }
    return false;
}

void wpProperty::NotifyObservers(const void* proposed)
{
    // By index, on a copy of each record: an observer may add or remove observers while it runs.
    for (size_t i = 0; m_observers && i < m_observers->size(); ++i)
    {
        const wpPropertyObserver record = (*m_observers)[i];
        const kxString group(m_group);
        const kxString name(m_name);
        if (record.callback)
            record.callback(&group, &name, proposed, record.user);
    }
}

void wpProperty::BindClone(wpProperty* clone)
{
    wpProperty* owner = m_ownsStorage ? this : m_cloneSource;
    if (!clone || !owner)
        return;
    if (!owner->m_boundClones)
        owner->m_boundClones = NewList<wpProperty*>();
    if (!owner->m_boundClones)
        return; // the clone works; only the owner's check before deletion misses it
    owner->m_boundClones->push_back(clone);
    clone->m_cloneSource = owner;
}

void* wpProperty::operator new(std::size_t size) noexcept
{
    return kxALLOC(static_cast<uint32_t>(size), 1, kxHEAP_PROPERTIES, kxMEM_OBJECT);
}

void wpProperty::operator delete(void* block) noexcept
{
    if (block)
        kxFREE(block, kxMEM_OBJECT);
}

void wpProperty::s_InitStatic()
{
    if (!s_groups)
        s_groups = new wpStringPool;
    if (!s_names)
        s_names = new wpStringPool;
}

void wpProperty::s_ReleaseStatic()
{
    delete s_groups;
    s_groups = nullptr;
    delete s_names;
    s_names = nullptr;
}

int32_t wpProperty::s_GetHits()
{
    return (s_groups ? s_groups->GetHits() : 0) + (s_names ? s_names->GetHits() : 0);
}

int32_t wpProperty::s_GetMisses()
{
    return (s_groups ? s_groups->GetMisses() : 0) + (s_names ? s_names->GetMisses() : 0);
}
