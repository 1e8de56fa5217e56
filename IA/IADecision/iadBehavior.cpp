/*
 * Gives behaviours their common footing: Init caches the entity's components, and commands are
 * then built by name and queued on the entity's command stack. PushCommand and InsertCommand both
 * go through MakeCommand, which filters out what the entity cannot do. GoToNearestAmbulance builds
 * on them to send an entity to a healing vehicle close by.
 */
#include "IA/IADecision/iadBehavior.h"

#include "KXLIB/Core/Base/kxMem.h"

#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "KXLIB/Core/kxRandom.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <memory>
#include <new>

namespace
{
// Leaves out untouched when it returns false, so callers must test the result before using the
// position.
bool PositionOf(const weEntity* entity, mmPnt3<float>& out)
{
    const auto* position =
        entity ? static_cast<const sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
    if (!position)
        return false;
    sbSPosition pose;
    position->GetPosition(pose);
    out = pose.position;
    return true;
}
} // namespace

kxRandom& iadBehavior::s_GetRunTimeRandom()
{
    // One generator for all callers, seeded with 1: the sequence is the same in each run, and
    // every draw shifts what the next caller gets.
    static kxRandom random(1);
    return random;
}

void iadBehavior::Init(wpPropertySet* /*props*/, weEntity* entity, const iacTaskCreationContext* link)
{
    m_entity = entity;
    m_link = link;
    m_factory = link ? link->commands : nullptr;
    // The link and factory are set even without an entity; the component pointers then keep their
    // earlier values.
    if (!entity)
        return;
    m_stack = static_cast<iacCoCommandStack*>(entity->GetComponent(weCOMP_IAC_COMMAND_STACK));
    m_capacity = static_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
    m_unit = static_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT));
    m_civil = static_cast<sacCoCivil*>(entity->GetComponent(weCOMP_SAC_CIVIL));
}

void iadBehavior::Leave()
{
    if (m_stack)
        m_stack->Clear();
}

bool iadBehavior::Serialize(kxStreamIO& stream, uint32_t /*version*/)
{
    uint8_t stored = 0;
    // The behaviour's own record is just a version between two tags; the first part that fails
    // skips the rest.
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}

// Returns null when the factory, stack or capacity is missing, when the capacity refuses the name,
// or when creation fails. The caller owns the command it gets.
kxOwner<sbCommand> iadBehavior::MakeCommand(const char* name, const sbArgList& args) const
{
    if (!m_factory || !m_stack || !m_capacity || !m_capacity->CanDoCommand(name))
        return nullptr;
    kxOwner<sbCommand> command(m_factory->Create(name, args));
    if (command && command->GetError() != 0)
        return nullptr; // failed at creation: never queued, never run
    return command;
}

sbCommand* iadBehavior::PushCommand(const char* name, const sbArgList& args)
{
    kxOwner<sbCommand> command = MakeCommand(name, args);
    // The raw pointer is taken before the move empties the owner. It is returned only if the stack
    // accepted the command, which the stack then holds, so callers must not delete it. A non-null
    // command also proves m_stack is set, as MakeCommand checks it.
    sbCommand* made = command.get();
    return made && m_stack->PushBack(std::move(command)) ? made : nullptr;
}

sbCommand* iadBehavior::InsertCommand(uint32_t index, const char* name, const sbArgList& args)
{
    kxOwner<sbCommand> command = MakeCommand(name, args);
    sbCommand* made = command.get();
    return made && m_stack->InsertAt(std::move(command), index) ? made : nullptr;
}

void iadBehavior::GoToNearestAmbulance()
{
    const sacUnitCapacitiesSet* own = m_capacity ? m_capacity->GetUnitSet() : nullptr;
    // Only a capacity set that denies rescue stops here; an entity without a set goes on.
    if (own && !own->actions.couldBeRescue)
        return;
    const sacActorManager* actors = m_link ? m_link->actors : nullptr;
    mmPnt3<float> here;
    if (!actors || !m_entity || !PositionOf(m_entity, here))
        return;
    const weEntity* nearest = nullptr;
    float nearestSq = 0.0f;
    for (const sacCoSimuActor* actor : actors->GetSimulatedActors())
    {
        const weEntity* entity = actor ? actor->GetEntity() : nullptr;
        if (!entity || entity->GetType() != sbENTITY_FIREVEHICLE)
            continue;
        const auto* capacity = static_cast<const sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
        const sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr;
        if (!set || !set->actions.canHeal)
            continue;
        const auto* damage = static_cast<const sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE));
        // A vehicle without a damage state is accepted, and so is one at exactly 0 life points;
        // only negative values rule it out.
        if (damage && damage->GetLifePoints() < 0.0f)
            continue;
        mmPnt3<float> there;
        if (!PositionOf(entity, there))
            continue;
        const float dx = there.x - here.x, dy = there.y - here.y, dz = there.z - here.z;
        // Squared distances order vehicles as real ones would, without a square root: offsets 3,
        // 4, 0 give 25 for a distance of 5.
        const float sq = dx * dx + dy * dy + dz * dz;
        // The first candidate is taken whatever its distance; after that only a strictly closer
        // one replaces it, so on a tie the earlier in the list stays.
        if (!nearest || sq < nearestSq)
        {
            nearest = entity;
            nearestSq = sq;
        }
    }
    // The range is checked once, on the winner, against a squared limit; a vehicle exactly at the
    // limit is too far.
    if (nearest && nearestSq < AMBULANCE_RANGE_SQ)
        PushCommand("CmdMoveToAmbulance",
                    sbArgList::Make(m_entity->GetUID(), nearest->GetUID(), int32_t(0), int32_t(-1)));
}
