/*
 * Ties a unit's behaviours to its command stack. InitActor builds the behaviour list from the
 * entity type and looks up the sibling components; before it runs, and again after Release, the
 * stack and current behaviour are null and the other methods pass over them. Each Update lets the
 * current behaviour act first and the stack second, so an order queued by the behaviour is already
 * there when the stack is processed. Orders from elsewhere come through PushCommand into the same
 * stack.
 */
#include "IA/IADecision/iadCoActor.h"

#include "KXLIB/Core/Base/kxMem.h"

#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IACommand/iacCommand.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IADecision/iadBehaviorAttack.h"
#include "IA/IADecision/iadBehaviorCivil.h"
#include "IA/IADecision/iadBehaviorWaiting.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <memory>
#include <cstdio>

#include <new>

iadCoActor::iadCoActor()
{
    m_taskNames.reserve(TASK_SLOTS);
}

iadCoActor::~iadCoActor()
{
    // Called in a destructor, this runs the class's own Release, which drops m_current before the
    // behaviour it points to is deleted below.
    Release();
    // Emptying each owner from the front fixes the deletion order here; clear() then only drops
    // null owners.
    for (kxOwner<iadBehavior>& behavior : m_behaviors) // in list order
        behavior.reset();
    m_behaviors.clear();
}

void iadCoActor::InitActor(weEntity* entity, wpPropertySet* props, uint16_t typeId, const iacTaskCreationContext* link)
{
    weComponent::Init(entity, props, typeId);
    m_link = link;
    if (entity)
    {
        m_stack = static_cast<iacCoCommandStack*>(entity->GetComponent(weCOMP_IAC_COMMAND_STACK));
        m_actor = entity->GetComponent(weCOMP_SAC_UNIT);
        if (!m_actor)
            m_actor = entity->GetComponent(weCOMP_SAC_CIVIL);
        m_capacity = static_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
        switch (entity->GetType())
        {
        case sbENTITY_CHARACTER:
        case sbENTITY_FIREMAN:
        case sbENTITY_FIREVEHICLE:
            // The order matters twice: the first entry becomes current below, and Serialize
            // matches saved blocks to behaviours by position alone, without names.
            AddBehavior(kxOwner<iadBehavior>(new iadBehaviorWaiting));
            AddBehavior(kxOwner<iadBehavior>(new iadBehaviorAttack));
            break;
        case sbENTITY_CIVIL:
            AddBehavior(kxOwner<iadBehavior>(new iadBehaviorCivil));
            break;
        default:
            break;
        }
        for (const kxOwner<iadBehavior>& behavior : m_behaviors)
            behavior->Init(props, entity, link);
        if (!m_behaviors.empty())
        {
            // Assigned directly, so a later SetBehavior with this same name returns early and does
            // not run Enter either.
            m_current = m_behaviors[0].get();
            m_currentBehavior = m_current->GetName();
        }
    }
    // The strings must exist before their addresses are declared below. Topping up to ten, rather
    // than adding ten, keeps the count right if this runs again.
    while (m_taskNames.size() < TASK_SLOTS)
        m_taskNames.push_back(kxString());
    if (props)
    {
        props->DeclareString("ACTOR", "CurrentBehavior", &m_currentBehavior, wpFLAG_LABEL | wpFLAG_HIDDEN,
                             "Current behavior");
        props->DeclareString("ACTOR", "CurrentCommand", &m_currentCommand, wpFLAG_LABEL | wpFLAG_HIDDEN,
                             "Current command");
        for (uint32_t i = 0; i < TASK_SLOTS; ++i)
        {
            char key[16];
            std::snprintf(key, sizeof key, "Task%u", i);
            props->DeclareString("ACTOR", key, &m_taskNames[i], wpFLAG_LABEL | wpFLAG_HIDDEN, "Task");
        }
    }
}

void iadCoActor::Release()
{
    weComponent::Release();
    // The behaviours stay in m_behaviors until the destructor, so FindBehavior still finds them,
    // while Update only clears the published names.
    m_current = nullptr;
    m_stack = nullptr;
    m_capacity = nullptr;
}

void iadCoActor::AddBehavior(kxOwner<iadBehavior> behavior)
{
    // Keeps the list free of nulls, since the loops over it dereference every entry unchecked.
    if (behavior)
        m_behaviors.push_back(std::move(behavior));
}

iadBehavior* iadCoActor::FindBehavior(const char* name) const
{
    if (!name)
        return nullptr;
    for (const kxOwner<iadBehavior>& behavior : m_behaviors)
        if (behavior->GetName().EqualsNoCase(name))
            return behavior.get();
    return nullptr;
}

iacWaitingSearch* iadCoActor::FindWaitingSearch() const
{
    return dynamic_cast<iadBehaviorWaiting*>(FindBehavior("BehaviorWaiting"));
}

void iadCoActor::SetBehavior(const char* name)
{
    // A null name gets past this test and FindBehavior returns null for it, so the actor ends up
    // with no current behaviour.
    if (m_current && name && m_current->GetName().EqualsNoCase(name))
        return;
    // Leave has to come before Enter: it clears the stack, and would wipe any order the new
    // behaviour had just queued.
    if (m_current)
        m_current->Leave();
    m_current = FindBehavior(name);
    if (m_current)
    {
        m_current->Enter();
        m_currentBehavior = m_current->GetName();
    }
}

void iadCoActor::Update(const cglSFrameInfo* step)
{
    // Orders read from a save game for a unit that was not in the level yet when the load ended.
    if (m_stack && m_stack->GetSavedRecordCount() > 0)
        m_stack->RebuildSavedCommands(m_link ? m_link->commands : nullptr);
    if (m_current)
        m_current->Update(step);
    if (m_stack)
        m_stack->Process(step);
    // Rebuilt from nothing after Process, so the names match the command now at the head and no
    // finished task lingers. A head that is not an iacCommand shows its name but no tasks.
    m_currentCommand.Clear();
    for (kxString& name : m_taskNames)
        name.Clear();
    if (sbCommand* head = m_stack ? m_stack->GetCurrent() : nullptr)
    {
        m_currentCommand = head->GetName();
        if (auto* command = dynamic_cast<iacCommand*>(head))
            command->GetTaskStates(m_taskNames);
    }
}

void iadCoActor::ClearCommands()
{
    if (m_stack)
        m_stack->Clear();
}

sbCommand* iadCoActor::PushCommand(const char* name, const sbArgList& args)
{
    // A unit without a capacity component is refused like one whose capacity says no, and in both
    // cases before any command is created.
    const sbCommandFactory* factory = m_link ? m_link->commands : nullptr;
    if (!factory || !m_stack || !m_capacity || !m_capacity->CanDoCommand(name))
        return nullptr;
    iacCommandOwner made(factory->Create(name, args));
    if (!made || made->GetError() != 0)
        return nullptr; // failed at creation: never queued, never run
    sbCommand* command = made.get(); // the stack's from here, also when it refuses it
    return m_stack->PushBack(std::move(made)) ? command : nullptr;
}

bool iadCoActor::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (version < 2)
        return true;
    uint8_t stored = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    // A version 1 block has nothing between its version and END, so the behaviours keep the state
    // they got from Init.
    if (stored != 1)
    {
        uint32_t count = static_cast<uint32_t>(m_behaviors.size());
        if (!stream.Move(count))
            return false;
        const bool reading = stream.GetDirection() == kxSTREAM_READ;
        const uint32_t own = static_cast<uint32_t>(m_behaviors.size());
        // With 1 block stored and 2 behaviours here, only the first is read and the second keeps
        // its state. With 2 stored and 1 here, one is read and the rest is handled below. Writing
        // covers the whole list.
        const uint32_t moved = reading && count < own ? count : own;
        for (uint32_t i = 0; i < moved; ++i)
            if (!m_behaviors[i]->Serialize(stream, version))
                return false;
        if (reading && count > own)
        {
            // Blocks of behaviours this actor does not have: the entity record's size takes the
            // stream past them and the END tag.
            kxERROR(kxERR_FAILED, "iadCoActor::Serialize - %u behaviour blocks stored, %u read", count, own);
            return true;
        }
    }
    return wbSerializeTag(stream, wbTAG_END);
}
