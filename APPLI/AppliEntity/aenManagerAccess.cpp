/*
 * Passes each call made on the hub to a list of component managers that it does not own. Small
 * templates walk the list: forward for calls that build up or update, backward for those that tear
 * down, and forward with a combined answer for those that can fail. The two serialisers run their
 * own loops, because the stored block version decides how much a manager moves and the first
 * failure stops them. List order fixes the layout of the stream, so writing and reading need the
 * managers in the same order.
 */
#include "APPLI/AppliEntity/aenManagerAccess.h"

#include "KXLIB/Core/kxStringBasic.h"
#include "WORLD/WorldBase/wbTag.h"

#include <algorithm>

// The loops index the list afresh at each step, so that a manager that changes the hub's list while it
// is called cannot make them read past its end.
namespace
{
template <class Call>
void Forward(const kxVector<weComponentManager*>& managers, Call call)
{
    for (size_t i = 0; i < managers.size(); ++i)
        call(managers[i]);
}

template <class Call>
void Backward(const kxVector<weComponentManager*>& managers, Call call)
{
    // The test comes before the decrement: three managers give 2, 1, 0, and an empty list gives no
    // pass. The inner check skips an index that a removal during the walk has put past the end.
    for (size_t i = managers.size(); i-- > 0;)
        if (i < managers.size())
            call(managers[i]);
}

// Answers true, false, true give false with three calls made, since the call stands left of the
// &&; an empty list gives true.
template <class Call>
bool ForwardAll(const kxVector<weComponentManager*>& managers, Call call)
{
    bool all = true;
    for (size_t i = 0; i < managers.size(); ++i)
        all = call(managers[i]) && all; // every manager is called, whatever the others answered
    return all;
}
} // namespace

aenManagerAccess::aenManagerAccess()
    : m_simuManager(nullptr)
    , m_displayManager(nullptr)
    , m_soundManager(nullptr)
    , m_networkManager(nullptr)
{
    m_managers.reserve(ROOM);
}

aenManagerAccess::~aenManagerAccess() = default;

// Duplicates are not looked for: a manager added twice is called twice by each forwarded call.
void aenManagerAccess::AddManager(weComponentManager* manager)
{
    if (manager)
        m_managers.push_back(manager);
}

bool aenManagerAccess::RemoveManager(weComponentManager* manager)
{
    auto it = std::find(m_managers.begin(), m_managers.end(), manager);
    if (it == m_managers.end())
        return false;
    m_managers.erase(it);
    // The manager may be listed more than once, and its direct pointers go with its last entry:
    // from A, B, A the first removal leaves B, A and the pointers, the second clears them.
    if (std::find(m_managers.begin(), m_managers.end(), manager) == m_managers.end())
    {
        // A direct pointer must not outlive the manager's place in the list.
        for (weComponentManager** direct : {&m_simuManager, &m_displayManager, &m_soundManager, &m_networkManager})
            if (*direct == manager)
                *direct = nullptr;
    }
    return true;
}

void aenManagerAccess::Release()
{
    Backward(m_managers, [](weComponentManager* m) { m->Release(); });
}

bool aenManagerAccess::Start()
{
    return ForwardAll(m_managers, [](weComponentManager* m) { return m->Start(); });
}

bool aenManagerAccess::Serialize(kxStreamIO& stream, uint32_t version)
{
    // Starts at the current version, and wbSerializeVersion may replace it with the one in the
    // stream. With 2 stored, the display manager moves its full block and the network manager just
    // the base part.
    uint8_t stored = SERIALIZE_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, SERIALIZE_VERSION, &stored))
        return false;
    for (size_t i = 0; i < m_managers.size(); ++i)
    {
        weComponentManager* manager = m_managers[i];
        // Save games before version 2 carry no display block, before version 3 no network block:
        // only the base part, which moves nothing.
        const bool older = (stored < 2 && kxStrICmp(manager->GetName(), "DisplayManager") == 0) ||
                           (stored < 3 && kxStrICmp(manager->GetName(), "NetworkManager") == 0);
        // The qualified name bypasses the virtual call, so the base class's Serialize runs even
        // when the manager overrides it.
        const bool ok = older ? manager->wmBaseManager::Serialize(stream, version) : manager->Serialize(stream, version);
        if (!ok)
            return false;
    }
    return wbSerializeTag(stream, wbTAG_END);
}

void aenManagerAccess::Update()
{
    Forward(m_managers, [](weComponentManager* m) { m->Update(); });
}

void aenManagerAccess::LevelRelease(uint32_t levelType)
{
    Backward(m_managers, [levelType](weComponentManager* m) { m->LevelRelease(levelType); });
}

bool aenManagerAccess::LevelStart(uint32_t levelType)
{
    return ForwardAll(m_managers, [levelType](weComponentManager* m) { return m->LevelStart(levelType); });
}

bool aenManagerAccess::LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = LEVEL_SERIALIZE_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, LEVEL_SERIALIZE_VERSION, &stored))
        return false;
    for (size_t i = 0; i < m_managers.size(); ++i)
    {
        weComponentManager* manager = m_managers[i];
        const char* name = manager->GetName();
        // An older file is handled in two ways: the display manager falls back to the base call,
        // while the sound and network managers are skipped and count as successful. With 4 stored,
        // display runs the base part, sound moves its data and network is skipped.
        bool ok = true;
        if (kxStrICmp(name, "DisplayManager") == 0)
        {
            // Level files before version 5 carry no display block: only the base part, which moves nothing.
            ok = stored >= 5 ? manager->LevelSerialize(levelType, stream, version)
                             : manager->wmBaseManager::LevelSerialize(levelType, stream, version);
        }
        else if (kxStrICmp(name, "SoundManager") == 0)
        {
            ok = stored < 3 || manager->LevelSerialize(levelType, stream, version);
        }
        else if (kxStrICmp(name, "NetworkManager") == 0)
        {
            // Level files of versions 4 and 5 were written while its level data moved nothing.
            ok = stored < 6 || manager->LevelSerialize(levelType, stream, version);
        }
        else
        {
            ok = manager->LevelSerialize(levelType, stream, version);
        }
        if (!ok)
            return false;
    }
    return wbSerializeTag(stream, wbTAG_END);
}

void aenManagerAccess::LevelReset(uint32_t levelType)
{
    Forward(m_managers, [levelType](weComponentManager* m) { m->LevelReset(levelType); });
}

void aenManagerAccess::SetActiveLevelType(uint32_t levelType)
{
    // The hub's own value is set first, so a manager that asks the hub during its call already
    // gets the new type.
    wmBaseManager::SetActiveLevelType(levelType);
    Forward(m_managers, [levelType](weComponentManager* m) { m->SetActiveLevelType(levelType); });
}

bool aenManagerAccess::LevelCreate(uint32_t levelType, wpPropertySet* levelSettings)
{
    return ForwardAll(m_managers,
                      [=](weComponentManager* m) { return m->LevelCreate(levelType, levelSettings); });
}

void aenManagerAccess::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    Forward(m_managers, [=](weComponentManager* m) { m->CreateComponents(entity, props); });
}

void aenManagerAccess::DestroyComponents(weEntity* entity)
{
    Backward(m_managers, [=](weComponentManager* m) { m->DestroyComponents(entity); });
}

void aenManagerAccess::OnEntityEnterLevel(uint32_t levelType, weEntity* entity)
{
    Forward(m_managers, [=](weComponentManager* m) { m->OnEntityEnterLevel(levelType, entity); });
}

void aenManagerAccess::OnEntityLeaveLevel(uint32_t levelType, weEntity* entity)
{
    Backward(m_managers, [=](weComponentManager* m) { m->OnEntityLeaveLevel(levelType, entity); });
}

void aenManagerAccess::OnEntityChangeLevel(uint32_t levelType, weEntity* entity)
{
    Forward(m_managers, [=](weComponentManager* m) { m->OnEntityChangeLevel(levelType, entity); });
}
