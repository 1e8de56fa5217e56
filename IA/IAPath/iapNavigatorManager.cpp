#include "IA/IAPath/iapNavigatorManager.h"

#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IAPath/iapCoNavigator.h"
#include "IA/IAPath/iapCoPathCommandStack.h"
#include "IA/IAPath/iapCommandWalk.h"
#include "IA/IAPath/iapTaskWalk.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spDataPath.h"
#include "SIMU/SimuPath/spGraphStrap.h"
#include "SIMU/SimuPath/spPathCalculator.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuPath/spPathNode.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "SIMU/SimuBase/sbTaskFactory.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

namespace
{
bool HasNavigation(const weEntity* entity)
{
    const uint16_t type = entity ? entity->GetType() : 0;
    return type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE || type == sbENTITY_CIVIL;
}

} // namespace

iapNavigatorManager::iapNavigatorManager()
{
    SetName("NavigatorManager");
}

iapNavigatorManager::~iapNavigatorManager()
{
    UninstallHooks();
    Unregister();
}

void iapNavigatorManager::Unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    if (m_context && m_context->commands)
        m_context->commands->Unregister(this);
    if (m_context && m_context->tasks)
        m_context->tasks->Unregister(this);
}

// The hooks are process-wide while worlds may be several (the peers of a local game): they are
// installed while any manager lives and each change is told to every live manager.
void iapNavigatorManager::InstallHooks()
{
    if (m_hooked)
        return;
    m_hooked = true;
    s_live.push_back(this);
    sbHookTable& hooks = sbGetHooks();
    hooks.routeGraphChanged = &s_OnRouteGraphChanged;
    hooks.routeGraphChangedContext = nullptr;
    spSectorRouteCalculator::s_SetStrapRemovalHook(&s_OnStrapRemoved, nullptr);
    sbSectorManager::s_SetConnectivityCallback(&s_AerialLadderConnectivity, nullptr);
}

void iapNavigatorManager::UninstallHooks()
{
    if (!m_hooked)
        return;
    m_hooked = false;
    for (size_t i = 0; i < s_live.size(); ++i)
        if (s_live[i] == this)
        {
            s_live.erase(s_live.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    if (!s_live.empty())
        return;
    sbHookTable& hooks = sbGetHooks();
    if (hooks.routeGraphChanged == &s_OnRouteGraphChanged)
    {
        hooks.routeGraphChanged = nullptr;
        hooks.routeGraphChangedContext = nullptr;
    }
    if (spSectorRouteCalculator::s_GetStrapRemovalHook() == &s_OnStrapRemoved)
        spSectorRouteCalculator::s_SetStrapRemovalHook(nullptr, nullptr);
    if (sbSectorManager::s_GetConnectivityCallback() == &s_AerialLadderConnectivity)
        sbSectorManager::s_SetConnectivityCallback(nullptr, nullptr);
}

void iapNavigatorManager::Release()
{
    UninstallHooks();
    Unregister();
    weComponentManager::Release();
}

void iapNavigatorManager::s_OnRouteGraphChanged(const void* record, void* /*context*/)
{
    if (!record)
        return;
    for (iapNavigatorManager* manager : s_live)
        manager->OnRouteGraphChanged(*static_cast<const spRouteGraphChange*>(record));
}

void iapNavigatorManager::s_OnStrapRemoved(const spGraphStrap& strap, void* /*context*/)
{
    spRouteGraphChange change;
    change.nodeA = strap.nodeA;
    change.nodeB = strap.nodeB;
    change.strap = &strap;
    for (iapNavigatorManager* manager : s_live)
        manager->OnRouteGraphChanged(change);
}

void iapNavigatorManager::OnRouteGraphChanged(const spRouteGraphChange& change)
{
    const spPathNode* nodes[4] = {change.nodeA, change.nodeB, change.strap ? change.strap->nodeA : nullptr,
                                  change.strap ? change.strap->nodeB : nullptr};
    // Stopping a walker never adds or removes entries.
    for (const Entry& entry : m_entries)
    {
        iapCoNavigator* navigator = entry.navigator;
        const spCoPath* path = navigator && navigator->IsWalking() ? navigator->GetPath() : nullptr;
        const spDataPath* data = path ? path->GetDataPath() : nullptr;
        if (!data)
            continue;
        bool crosses = false;
        for (const spPathNode* node : data->route)
            for (const spPathNode* changed : nodes)
                crosses = crosses || (node && node == changed);
        if (crosses)
            navigator->Stop();
    }
}

bool iapNavigatorManager::s_AerialLadderConnectivity(const sbCell* a, const sbCell* /*b*/, weEntity* entity,
                                                     void* context)
{
    const auto* navigator = entity ? dynamic_cast<iapCoNavigator*>(entity->GetComponent(weCOMP_IAP_NAVIGATOR)) : nullptr;
    if (!a || !navigator || !navigator->IsOnAerialLadder() || navigator->GetLinkEntity() == 0)
        return false;
    // The unit's own world answers.
    const iacTaskCreationContext* world = navigator->GetContext();
    swSimuManager* simu = world ? world->simu : nullptr;
    spPathManager* paths = simu ? simu->GetPathManager() : nullptr;
    sbGridManager* grid = simu ? simu->GetCellManager() : nullptr;
    const spGraphStrap* strap =
        paths && paths->GetCalculator() ? paths->GetSectorRouteCalculator().FindStrap(navigator->GetLinkEntity()) : nullptr;
    if (!strap || !grid)
        return false;
    // Asked again from inside the test, this callback would recurse: it is off meanwhile.
    const auto saved = sbSectorManager::s_GetConnectivityCallback();
    sbSectorManager::s_SetConnectivityCallback(nullptr, nullptr);
    bool connected = false;
    for (const spPathNode* end : {strap->nodeA, strap->nodeB})
        if (!connected && end)
            connected = grid->GetSectorManager().AreCellsConnected(
                a, grid->GetCell(sbWorldToCell(end->position.x), sbWorldToCell(end->position.y)), entity->GetUID());
    sbSectorManager::s_SetConnectivityCallback(saved, context);
    return connected;
}

void iapNavigatorManager::Init(const iacTaskCreationContext* context)
{
    Create();
    m_context = context;
    InstallHooks();
    if (m_registered || !context)
        return;
    m_registered = true;
    if (context->commands)
        context->commands->Register(sbCommandCallback{kxString("CmdWalk"), &s_CreateCommand, this});
    if (context->tasks)
        context->tasks->Register(sbTaskCallback{kxString("TskWalk"), &s_CreateTask, this});
}

sbCommandOwner iapNavigatorManager::s_CreateCommand(const char* name, void* user, const sbArgList& args)
{
    if (!name || !kxString(name).EqualsNoCase("CmdWalk"))
        return nullptr;
    kxOwner<iapCommandWalk> command(new iapCommandWalk); // on the AI's heap through its class
    sbArgList::Reader reader(args);
    command->Create(name, user ? static_cast<iapNavigatorManager*>(user)->m_context : nullptr, reader);
    return sbCommandOwner(command.release()); // handed on to the caller
}

sbTaskOwner iapNavigatorManager::s_CreateTask(const char* name, void* user, const sbArgList& args)
{
    if (!name || !kxString(name).EqualsNoCase("TskWalk"))
        return nullptr;
    kxOwner<iapTaskWalk> task(new iapTaskWalk); // on the AI's heap through its class
    sbArgList::Reader reader(args);
    task->Create(user ? static_cast<iapNavigatorManager*>(user)->m_context : nullptr, reader);
    return sbTaskOwner(task.release()); // handed on to the caller
}

void iapNavigatorManager::Update(const cglSFrameInfo* step)
{
    ++m_updates;
    // Processing a stack may queue commands on others, never add or remove entries.
    for (const Entry& entry : m_entries)
        if (entry.stack)
            entry.stack->Process(step);
    for (const Entry& entry : m_entries)
        if (entry.navigator)
            entry.navigator->Update(step);
}

void iapNavigatorManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    if (!HasNavigation(entity))
        return;
    if (!entity->GetComponent(weCOMP_IAP_PATH_COMMAND_STACK))
    {
        auto* stack = new iapCoPathCommandStack;
        stack->Init(entity, props, weCOMP_IAP_PATH_COMMAND_STACK);
        entity->AddComponent(stack);
    }
    if (!entity->GetComponent(weCOMP_IAP_NAVIGATOR))
    {
        auto* navigator = new iapCoNavigator;
        navigator->InitNavigator(entity, props, weCOMP_IAP_NAVIGATOR, m_context);
        entity->AddComponent(navigator);
    }
}

void iapNavigatorManager::DestroyComponents(weEntity* entity)
{
    if (!HasNavigation(entity))
        return;
    Forget(entity);
    if (auto* navigator = static_cast<iapCoNavigator*>(entity->GetComponent(weCOMP_IAP_NAVIGATOR)))
    {
        entity->RemoveComponent(navigator);
        kxOwner<weComponent>(navigator).reset(); // made by this manager: released and deleted here
    }
    if (auto* stack = static_cast<iapCoPathCommandStack*>(entity->GetComponent(weCOMP_IAP_PATH_COMMAND_STACK)))
    {
        entity->RemoveComponent(stack);
        kxOwner<weComponent>(stack).reset(); // made by this manager: released and deleted here
    }
}

void iapNavigatorManager::OnEntityEnterLevel(uint32_t /*levelType*/, weEntity* entity)
{
    if (!HasNavigation(entity))
        return;
    auto* stack = static_cast<iapCoPathCommandStack*>(entity->GetComponent(weCOMP_IAP_PATH_COMMAND_STACK));
    auto* navigator = static_cast<iapCoNavigator*>(entity->GetComponent(weCOMP_IAP_NAVIGATOR));
    if (navigator)
        navigator->BindComponents();
    Forget(entity);
    if (!stack && !navigator)
        return;
    const uint32_t uid = entity->GetUID();
    size_t at = 0;
    while (at < m_entries.size() && m_entries[at].uid <= uid)
        ++at;
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), Entry{uid, navigator, stack});
}

void iapNavigatorManager::OnEntityLeaveLevel(uint32_t /*levelType*/, weEntity* entity)
{
    if (!HasNavigation(entity))
        return;
    if (auto* stack = static_cast<iapCoPathCommandStack*>(entity->GetComponent(weCOMP_IAP_PATH_COMMAND_STACK)))
        stack->Clear(); // its walk gives back its path and its goal cell
    Forget(entity);
}

void iapNavigatorManager::Forget(const weEntity* entity)
{
    const auto* stack = entity->GetComponent(weCOMP_IAP_PATH_COMMAND_STACK);
    const auto* navigator = entity->GetComponent(weCOMP_IAP_NAVIGATOR);
    for (size_t i = 0; i < m_entries.size();)
        if ((stack && m_entries[i].stack == stack) || (navigator && m_entries[i].navigator == navigator))
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
}

void iapNavigatorManager::LevelRelease(uint32_t levelType)
{
    weComponentManager::LevelRelease(levelType);
    m_entries.clear();
}

bool iapNavigatorManager::Serialize(kxStreamIO& stream, uint32_t /*version*/)
{
    uint8_t stored = 0;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}

bool iapNavigatorManager::LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored) ||
        !wmBaseManager::LevelSerialize(levelType, stream, version))
        return false;
    if (stream.GetDirection() == kxSTREAM_READ)
        for (const Entry& entry : m_entries)
            if (entry.navigator)
                entry.navigator->RestoreLinksAfterLoad();
    return wbSerializeTag(stream, wbTAG_END);
}
