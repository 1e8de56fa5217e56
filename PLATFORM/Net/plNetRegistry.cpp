// The class registries of the network layer: events, ghosted objects and connections, by name.
#include "PLATFORM/Net/plNetConnection.h"
#include "PLATFORM/Net/plNetEvent.h"
#include "PLATFORM/Net/plNetObject.h"
#include "PLATFORM/Net/plNetRegistry.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace
{
// The list is a function-local static, built on the first call, so registrations made by
// constructors of static objects in other source files work whatever order those files are
// initialised in.
std::vector<plNetEventClass>& Events()
{
    static std::vector<plNetEventClass> classes; // sorted by name; the index is the id
    return classes;
}

std::vector<plNetObjectClass>& Objects()
{
    static std::vector<plNetObjectClass> classes;
    return classes;
}

std::map<std::string, plNetConnectionFactory>& Connections()
{
    static std::map<std::string, plNetConnectionFactory> classes;
    return classes;
}

// Binary search in strcmp order, which v must already follow. The result is only the place where
// name belongs, possibly end(), so callers still compare the name found there.
template <class T>
typename std::vector<T>::iterator Lower(std::vector<T>& v, const char* name)
{
    return std::lower_bound(v.begin(), v.end(), name,
                            [](const T& c, const char* n) { return std::strcmp(c.name.c_str(), n) < 0; });
}

// An insertion shifts the entries behind it. Registering "B" and then "A" gives A id 0 and moves B
// from 0 to 1, so ids depend on the set of names, not on registration order, and are final only
// after the last registration.
template <class T>
void Renumber(std::vector<T>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        v[i].id = static_cast<uint32_t>(i);
}
} // namespace

bool plNetRegisterEvent(const char* name, plNetDirection direction, plNetGuarantee guarantee,
                        plNetEventFactory factory)
{
    std::vector<plNetEventClass>& v = Events();
    if (!name || !*name || !factory || v.size() >= plNetMaxClasses)
        return false;
    auto at = Lower(v, name);
    if (at != v.end() && at->name == name)
        return false;
    plNetEventClass c;
    c.name = name;
    c.direction = direction;
    c.guarantee = guarantee;
    c.factory = factory;
    // Inserting at the lower bound keeps the order that Lower needs. It may also move entries in
    // memory, so pointers from earlier plNetFindEvent calls must not be kept across a
    // registration.
    v.insert(at, c);
    Renumber(v);
    return true;
}

const plNetEventClass* plNetFindEvent(const char* name)
{
    std::vector<plNetEventClass>& v = Events();
    if (!name)
        return nullptr;
    auto at = Lower(v, name);
    return at != v.end() && at->name == name ? &*at : nullptr;
}

const plNetEventClass* plNetFindEvent(uint32_t id)
{
    const std::vector<plNetEventClass>& v = Events();
    // Indexing by id works because Renumber keeps each id equal to its position.
    return id < v.size() ? &v[id] : nullptr;
}

bool plNetRegisterObjectClass(const char* name, plNetObjectFactory factory)
{
    std::vector<plNetObjectClass>& v = Objects();
    if (!name || !*name || !factory || v.size() >= plNetMaxClasses)
        return false;
    // Lower passes name to strcmp, so the null check has to come first.
    auto at = Lower(v, name);
    if (at != v.end() && at->name == name)
        return false;
    plNetObjectClass c;
    c.name = name;
    c.factory = factory;
    v.insert(at, c);
    Renumber(v);
    return true;
}

const plNetObjectClass* plNetFindObjectClass(const char* name)
{
    std::vector<plNetObjectClass>& v = Objects();
    if (!name)
        return nullptr;
    auto at = Lower(v, name);
    return at != v.end() && at->name == name ? &*at : nullptr;
}

const plNetObjectClass* plNetFindObjectClass(uint32_t id)
{
    const std::vector<plNetObjectClass>& v = Objects();
    return id < v.size() ? &v[id] : nullptr;
}

bool plNetRegisterConnectionClass(const char* name, plNetConnectionFactory factory)
{
    if (!name || !*name || !factory)
        return false;
    // emplace leaves an existing entry untouched and reports false, so the first factory
    // registered under a name stays.
    return Connections().emplace(name, factory).second;
}

plNetConnectionFactory plNetFindConnectionClass(const char* name)
{
    // find builds a std::string from name, which must not be null.
    if (!name)
        return nullptr;
    auto found = Connections().find(name);
    return found == Connections().end() ? nullptr : found->second;
}
