#pragma once
// The civilian component (weCOMP_SAC_CIVIL) of the people of a level (sbENTITY_CIVIL): a simulation actor
// that starts shocked (it waits to be rescued until its properties or a script say otherwise) and
// may be attached to a unit that looks after it (the actor manager keeps the link and saves it with
// the level). It embarks and debarks as a unit does.
#include "SIMU/SimuActor/sacCoSimuActor.h"

#include <cstdint>

class sacCoCivil : public sacCoSimuActor
{
public:
    static constexpr uint8_t CIVIL_VERSION = 0; // block version written

    sacCoCivil(); // state 1 (shocked), attached to no unit

    // The actor's Setup, then the motions of the civilian's postures and walks are kept loaded for
    // the level (tags the class lacks are skipped).
    void Setup(weEntity* entity, wpPropertySet* props, uint16_t typeId, sacActiveEntityList* active) override;

    // BEGIN, version 0, the actor's record, "UNIT.State" (u32), END. A newer block is reported and
    // read with this layout. False when the stream ended.
    bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // Whether the civilian rides a vehicle: its capacity set's embarked flag (false without a unit set).
    bool IsEmbarked() const;

    // The unit the civilian is attached to (its owner UID), 0 for none.
    uint32_t GetAttachedUnit() const { return m_attachedUnit; }
    void SetAttachedUnit(uint32_t unitUID) { m_attachedUnit = unitUID; }

private:
    uint32_t m_attachedUnit = 0;
};
