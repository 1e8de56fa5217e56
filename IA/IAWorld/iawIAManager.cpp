/*
 * Sets up the AI's command factory, task factory and navigation layer around one shared context,
 * and gives firemen, fire vehicles and civilians a command stack and an actor. Entering the main
 * level puts these components in two lists of plain pointers: the actors sorted by unique id, the
 * stacks in order of arrival. Each step runs the listed actors and then the navigation. Life-cycle
 * calls, entity hooks and saving are passed on to the navigation as well. InitContext must come
 * first, since the navigation and the context are set up there.
 */
#include "IA/IAWorld/iawIAManager.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IACommand/iacCommandFactory.h"
#include "IA/IACommand/iacTaskFactory.h"
#include "IA/IACommand/iacTaskPlayAnim.h"
#include "IA/IADecision/iadBehavior.h"
#include "IA/IADecision/iadCoActor.h"
#include "IA/IAPath/iapNavigatorManager.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/proScope.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

namespace
{
// CreateComponents and DestroyComponents both ask this, so the types that are given components are
// the same ones that have them taken away.
bool HasAIComponents(uint16_t type)
{
    return type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE || type == sbENTITY_CIVIL;
}

// The entity of a unique id in any group, or null once it has been deleted.
weEntity* FindEntity(uint32_t uid)
{
    // The groups are tried in turn; an object that is not a weEntity fails the cast and the search
    // goes on with the next group.
    wbUIDController* uids = wbUIDController::s_Get();
    if (!uids)
        return nullptr;
    // Units are level entities (group 2) but for the rare character.
    for (int32_t group : {2, 1, 3, 0})
        if (auto* entity = dynamic_cast<weEntity*>(uids->FindObject(group, uid)))
            return entity;
    return nullptr;
}
} // namespace

iawIAManager::iawIAManager()
{
    SetName("IAManager");
}

iawIAManager::~iawIAManager()
{
    // The navigation goes first because its destructor takes its names off the factories it
    // reaches through m_context, which must still be there.
    m_navigator.reset();
    m_commandFactory.reset();
    m_taskFactory.reset();
}

void iawIAManager::Init(void* entityTable, swSimuManager* simuManager)
{
    iacTaskCreationContext context;
    context.simu = simuManager;
    context.world = entityTable;
    if (simuManager)
    {
        // Without a simulation manager these three pointers keep the context's defaults.
        context.commands = simuManager->GetCommandFactory();
        context.tasks = simuManager->GetTaskFactory();
        context.actors = simuManager->GetActorManager();
    }
    InitContext(context);
}

void iawIAManager::InitContext(const iacTaskCreationContext& context)
{
    // A second call returns here, so the first context stays in force and nothing is registered
    // twice.
    if (m_initialised)
        return;
    m_initialised = true;
    Create();
    // Copied before its address is handed out: the factories, the navigation and every actor
    // created later receive a pointer to this member, not to the caller's context.
    m_context = context;
    m_commandFactory = kxMakeHeapOwner<iacCommandFactory>(kxHEAP_IA);
    if (m_commandFactory)
        m_commandFactory->Register(&m_context);
    m_taskFactory = kxMakeHeapOwner<iacTaskFactory>(kxHEAP_IA);
    if (m_taskFactory)
        m_taskFactory->Register(&m_context);
    m_navigator = kxMakeHeapOwner<iapNavigatorManager>(kxHEAP_IA);
    if (m_navigator)
        m_navigator->Init(&m_context);
}

void iawIAManager::UpdateActors(const cglSFrameInfo* step)
{
    proScope scope("iawIAManager::UpdateActors");
    if (!step)
        return;
    // A step of zero length leaves the previous animation step length in place.
    if (step->step > 0.0f)
        iacTaskPlayAnim::s_SetStepLength(step->step);
    // A pause or a set m_owner holds back only the actors; the navigation below still gets its
    // step.
    if (!m_paused && !m_owner)
    {
        // Command callbacks and damage scripts run inside the loop and may delete entities: the
        // snapshot is checked against the entity before each actor runs.
        m_snapshot = m_actors;
        for (const Entry& entry : m_snapshot)
        {
            weEntity* entity = FindEntity(entry.uid);
            // The entity may still exist while its actor has been removed or replaced, so the
            // stored pointer is only compared here and not used until it matches. Actors added
            // during the loop wait for the next step.
            if (!entity || entity->GetComponent(weCOMP_IAD_ACTOR) != entry.actor)
                continue;
            entry.actor->Update(step);
        }
        // Emptied at once so that no actor pointer is kept beyond the loop.
        m_snapshot.clear();
    }
    // Running after the actors lets the navigation process, in this same step, the path commands
    // they have just queued.
    if (m_navigator)
        m_navigator->Update(step);
}

bool iawIAManager::Serialize(kxStreamIO& stream, uint32_t version)
{
    // The stored version selects the layout: 1 may hold the old nested block, 2 holds nothing
    // more, and 3 or above holds the navigation's block.
    uint8_t stored = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, SERIALIZE_VERSION, &stored) ||
        !wmBaseManager::Serialize(stream, version))
        return false;
    // The former AI block: two nested blocks around one unused word. Earlier builds wrote version 1
    // without it, the END tag right after the version.
    if (stored < 2 && !wbNextIsTag(stream, wbTAG_END))
    {
        uint8_t inner = 0;
        // The word is moved only to bring the stream to the two closing tags; its value goes
        // nowhere.
        uint32_t unused = 0;
        if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, 1, &inner) ||
            !wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, 1, &inner) || !stream.Move(unused) ||
            !wbSerializeTag(stream, wbTAG_END) || !wbSerializeTag(stream, wbTAG_END))
            return false;
    }
    if (stored >= 3 && m_navigator && !m_navigator->Serialize(stream, version))
        return false;
    // Every entity has loaded by now: the units' saved orders are made again.
    if (stream.GetDirection() == kxSTREAM_READ)
        for (iacCoCommandStack* stack : m_stacks)
            if (stack)
                stack->RebuildSavedCommands(m_context.commands);
    return wbSerializeTag(stream, wbTAG_END);
}

bool iawIAManager::LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version)
{
    // Earlier builds wrote no level block for this manager: the hub's END stands where it begins.
    if (wbNextIsTag(stream, wbTAG_END))
        return true;
    uint8_t stored = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, LEVEL_VERSION, &stored) ||
        !weComponentManager::LevelSerialize(levelType, stream, version))
        return false;
    // A version 1 block ends right after the base's data; from version 2 on the navigation's block
    // stands before the END tag.
    if (stored > 1 && m_navigator && !m_navigator->LevelSerialize(levelType, stream, version))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}

void iawIAManager::Release()
{
    // Released while the context and both factories still exist, because the navigation
    // unregisters its names through them.
    if (m_navigator)
        m_navigator->Release();
    m_navigator.reset();
    m_commandFactory.reset();
    m_taskFactory.reset();
    // Only pointers are dropped here; the components themselves are deleted in DestroyComponents.
    m_actors.clear();
    m_stacks.clear();
    weComponentManager::Release();
}

bool iawIAManager::Start()
{
    weComponentManager::Start();
    if (m_navigator)
        m_navigator->Start();
    return true;
}

void iawIAManager::Update()
{
    // This overload takes no step and runs no actor: those advance only through UpdateActors.
    if (m_navigator)
        m_navigator->Update();
}

bool iawIAManager::LevelCreate(uint32_t levelType, wpPropertySet* levelSettings)
{
    const bool base = weComponentManager::LevelCreate(levelType, levelSettings);
    // Both calls are made before the results are joined, so a failure in the base does not keep
    // the navigation from seeing the level. A missing navigation counts as success.
    const bool navigator = !m_navigator || m_navigator->LevelCreate(levelType, levelSettings);
    return base && navigator;
}

void iawIAManager::LevelRelease(uint32_t levelType)
{
    // The reverse of LevelCreate: the navigation lets go of the level before the base does.
    if (m_navigator)
        m_navigator->LevelRelease(levelType);
    weComponentManager::LevelRelease(levelType);
    // The entities of the layer are going away; those that stay enter again when a level starts.
    m_stacks.clear();
    m_actors.clear();
}

bool iawIAManager::LevelStart(uint32_t levelType)
{
    // The idle animations' sequence starts from the shared simulation seed, read without a draw: it
    // changes from game to game, and the peers of a network game, who share that seed, draw alike.
    iadBehavior::s_GetRunTimeRandom().Seed(sbSimUtil::s_GetSeed());
    const bool base = weComponentManager::LevelStart(levelType);
    const bool navigator = !m_navigator || m_navigator->LevelStart(levelType);
    return base && navigator;
}

void iawIAManager::LevelReset(uint32_t levelType)
{
    weComponentManager::LevelReset(levelType);
    if (m_navigator)
        m_navigator->LevelReset(levelType);
}

void iawIAManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    if (!entity)
        return;
    // Other types get nothing from this manager, but the navigation is still asked and decides for
    // itself.
    if (!HasAIComponents(entity->GetType()))
    {
        if (m_navigator)
            m_navigator->CreateComponents(entity, props);
        return;
    }
    // A component that is already there is kept, so a repeated call adds nothing. The stack comes
    // first and the actor last, so the entity already carries its stack when the navigation and
    // the actor are set up.
    if (!entity->GetComponent(weCOMP_IAC_COMMAND_STACK))
    {
        auto* stack = new iacCoCommandStack;
        stack->Init(entity, props, weCOMP_IAC_COMMAND_STACK);
        entity->AddComponent(stack);
    }
    if (m_navigator)
        m_navigator->CreateComponents(entity, props);
    if (!entity->GetComponent(weCOMP_IAD_ACTOR))
    {
        auto* actor = new iadCoActor;
        actor->InitActor(entity, props, weCOMP_IAD_ACTOR, &m_context);
        entity->AddComponent(actor);
    }
}

void iawIAManager::DestroyComponents(weEntity* entity)
{
    if (!entity)
        return;
    // The navigation's components go first and the command stack last, so the stack still exists
    // while the others are torn down.
    if (m_navigator)
        m_navigator->DestroyComponents(entity);
    if (!HasAIComponents(entity->GetType()))
        return;
    if (weComponent* actor = entity->GetComponent(weCOMP_IAD_ACTOR))
    {
        // Taken off the list before deletion, otherwise UpdateActors would later hold a dangling
        // pointer. An actor deleted from inside that loop is caught there by the component check.
        RemoveActor(static_cast<iadCoActor*>(actor));
        entity->RemoveComponent(actor);
        kxOwner<weComponent>(actor).reset(); // made by this manager: released and deleted here
    }
    if (weComponent* stack = entity->GetComponent(weCOMP_IAC_COMMAND_STACK))
    {
        // The stack may still be listed if the entity never left the level, and Serialize walks
        // this list.
        for (size_t i = 0; i < m_stacks.size(); ++i)
            if (m_stacks[i] == stack)
            {
                m_stacks.erase(m_stacks.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        entity->RemoveComponent(stack);
        kxOwner<weComponent>(stack).reset(); // made by this manager: released and deleted here
    }
}

void iawIAManager::OnEntityEnterLevel(uint32_t levelType, weEntity* entity)
{
    // Only the main level fills the two lists; the navigation is told of every level type below.
    if (entity && levelType == sbLEVEL_LEVEL)
        for (const auto& [id, component] : entity->GetComponents())
        {
            if (!component)
                continue;
            if (id == weCOMP_IAC_COMMAND_STACK)
            {
                auto* stack = static_cast<iacCoCommandStack*>(component);
                // An entity that enters again must not be listed twice, or its saved commands
                // would be rebuilt twice and one removal would leave a stale pointer.
                bool listed = false;
                for (const iacCoCommandStack* s : m_stacks)
                    listed = listed || s == stack;
                if (!listed)
                    m_stacks.push_back(stack);
            }
            else if (id == weCOMP_IAD_ACTOR)
            {
                auto* actor = static_cast<iadCoActor*>(component);
                AddActor(actor, entity->GetUID());
                // Set on every entry, even for an actor already listed, so entering again puts the
                // starting behavior back.
                actor->SetBehavior(entity->GetType() == sbENTITY_CIVIL ? "BehaviorCivil" : "BehaviorWaiting");
            }
        }
    if (entity && m_navigator)
        m_navigator->OnEntityEnterLevel(levelType, entity);
}

void iawIAManager::OnEntityLeaveLevel(uint32_t levelType, weEntity* entity)
{
    if (!entity)
        return;
    if (m_navigator)
        m_navigator->OnEntityLeaveLevel(levelType, entity);
    if (levelType != sbLEVEL_LEVEL)
        return;
    if (auto* stack = static_cast<iacCoCommandStack*>(entity->GetComponent(weCOMP_IAC_COMMAND_STACK)))
        for (size_t i = 0; i < m_stacks.size(); ++i)
            if (m_stacks[i] == stack)
            {
                // Cleared while still listed and before its actor is taken off; a stack that is
                // not in the list is left as it is.
                stack->Clear();
                m_stacks.erase(m_stacks.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    // An entity without an actor passes null, which RemoveActor turns down.
    RemoveActor(static_cast<iadCoActor*>(entity->GetComponent(weCOMP_IAD_ACTOR)));
}

void iawIAManager::AddActor(iadCoActor* actor, uint32_t entityUID)
{
    if (!actor)
        return;
    // Duplicates are recognised by the actor pointer, not by the id.
    for (const Entry& entry : m_actors)
        if (entry.actor == actor)
            return;
    // Finds the place behind all ids up to and including this one: adding 7 to 3, 7, 9 stops at
    // index 2 and gives 3, 7, 7, 9. The actors therefore run in id order, whatever order they
    // entered in.
    size_t at = 0;
    while (at < m_actors.size() && m_actors[at].uid <= entityUID)
        ++at;
    m_actors.insert(m_actors.begin() + static_cast<std::ptrdiff_t>(at), Entry{entityUID, actor});
}

bool iawIAManager::RemoveActor(const iadCoActor* actor)
{
    if (!actor)
        return false;
    for (size_t i = 0; i < m_actors.size(); ++i)
        if (m_actors[i].actor == actor)
        {
            // Erasing shifts the later entries down and keeps the id order that AddActor relies
            // on. Leaving at once is enough, as an actor is listed only once.
            m_actors.erase(m_actors.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}
