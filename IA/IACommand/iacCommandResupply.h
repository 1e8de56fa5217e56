#pragma once
// "CmdResupply": a fireman refills his fire-agent reserve from a hydrant, a tank or another unit. He
// walks to the source's "resupply" dummy (held for him alone); when the source holds another agent
// he first pours his old agent out (his reserve falls to 0 at the source's ResupplyPower) and takes
// the new one; then, unless the source never runs dry, the source drains while he fills at the
// source's ResupplyPower, up to his ReserveMax. A water canon unit only takes the source's agent.
// The command ends at once when there is nothing to do (same agent and a full reserve), and as
// soon as the source is empty.
//
// Arguments: actor UID, source UID, feedback, -1.
#include "IA/IACommand/iacCommand.h"

#include <cstdint>

class sacCapacityReserve;
class sacUnitCapacitiesSet;

class iacCommandResupply : public iacCommand
{
public:
    // Without the actor's unit set, or a source with a capacity and a position:
    // "iacCommandResupply::Create - failed".
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* frame) override;
    void Stop() override;

    bool ChangesAgent() const { return m_agentChange != 0; }

    // The reserve of the source's unit set, else of its item set; null when it has none (or is gone).
    static sacCapacityReserve* s_SourceReserve(uint32_t sourceUID);

private:
    sacUnitCapacitiesSet* m_capacities = nullptr;
    sbTask* m_move = nullptr;
    uint32_t m_sourceUID = 0; // the source is found again by its UID every step
    uint8_t m_agentChange = 0;
};
