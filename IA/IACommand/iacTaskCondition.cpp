/*
 * Polls one watched value and stops the task when it compares as asked with a reference. Create
 * reads the arguments that the value type calls for, and Start and Process share Test, so a
 * condition that already holds ends the task without waiting for a step.
 */
#include "IA/IACommand/iacTaskCondition.h"

#include "IA/IACommand/iacTaskBreak.h"
#include "SIMU/SimuActor/sacCoDamageState.h"

namespace
{
// Equality is exact, for floats too; an unknown comparison never holds.
template <class T>
bool Holds(int32_t comparison, T value, T reference)
{
    switch (comparison)
    {
    case 0: return value == reference;
    case 1: return value >= reference;
    case 2: return value <= reference;
    default: return false;
    }
}
} // namespace

void iacTaskCondition::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    args.ReadInt(m_comparison);
    args.ReadInt(m_type);
    // The arguments differ by type, so the type must be read first and each case must consume
    // exactly its own, or the blocking word is read from the wrong place.
    switch (m_type)
    {
    case TYPE_BYTE:
    case TYPE_INT:
        args.ReadPointer(m_address);
        args.ReadInt(m_intReference);
        break;
    case TYPE_FLOAT:
        args.ReadPointer(m_address);
        args.ReadFloat4(m_floatReference);
        break;
    case TYPE_LIFE_POINTS:
        args.ReadUID(m_entity);
        args.ReadFloat4(m_floatReference);
        break;
    default: break;
    }
    ReadBlocking(args);
    // Only types 0 to 2 need an address. Life points use a UID, and an unknown type watches
    // nothing.
    const bool watched = m_type == TYPE_LIFE_POINTS || m_type < 0 || m_type > TYPE_LIFE_POINTS || m_address;
    if (args.HasFailed() || !watched)
        SetError(ERROR_FAILED, "iacTaskCondition::Create - failed");
}

void iacTaskCondition::Start()
{
    iacTask::Start();
    Test();
}

void iacTaskCondition::Process(const cglSFrameInfo*)
{
    Test();
}

void iacTaskCondition::Test()
{
    bool holds = false;
    switch (m_type)
    {
    case TYPE_BYTE:
        // The reference is cut to its low byte to match the unsigned value: -1 compares as 255,
        // 256 as 0.
        holds = Holds<int32_t>(m_comparison, *static_cast<const uint8_t*>(m_address), m_intReference & 0xFF);
        break;
    case TYPE_FLOAT: holds = Holds(m_comparison, *static_cast<const float*>(m_address), m_floatReference); break;
    case TYPE_INT: holds = Holds(m_comparison, *static_cast<const int32_t*>(m_address), m_intReference); break;
    case TYPE_LIFE_POINTS:
        if (const sacCoDamageState* damage = iacTaskBreak::s_FindDamageState(m_entity))
            holds = Holds(m_comparison, damage->GetLifePoints(), m_floatReference);
        else
            holds = true; // the watched entity has gone
        break;
    default: return;
    }
    if (holds)
        Stop();
}
