#pragma once
// "CmdMoveToAmbulance": the ambulance run. The actor walks to the "use" dummy of an ambulance (the
// given one, or the nearest living fire vehicle that can heal). There a fireman hands over what he
// carries: a civilian is saved, a carried fireman is healed; a fireman who carries nothing is healed
// himself, and when civilians follow him he waits there, playing "WAIT2", until every one of them
// has been taken in. A fireman then walks back to where the run started (a "CmdMoveTo" queued
// behind the command); a civilian who came by himself is saved.
//
// Arguments: actor UID, ambulance UID (0: the nearest), feedback, -1.
#include "IA/IACommand/iacCommand.h"
#include "SIMU/SimuBase/sbSPosition.h"

#include <cstdint>

class sacCoSimuActor;
class sacUnitCapacitiesSet;

class iacCommandMoveToAmbulance : public iacCommand
{
public:
    // Without the actor's unit (or civilian) component, or without an ambulance:
    // "iacCommandMoveToAmbulance::Create - failed".
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Process(const cglSFrameInfo* frame) override;
    void Stop() override;

    uint32_t GetAmbulanceUID() const { return GetTargetUID(); }
    const sbSPosition& GetReturnPoint() const { return m_return; }

    // The nearest fire vehicle of the level that can heal and is not destroyed (negative life
    // points), by straight distance from the point; the first of equally near ones in level order.
    // 0 when none.
    static uint32_t s_FindNearestAmbulance(const iacTaskCreationContext* context, const mmPnt3<float>& from);

private:
    // Heals a fireman who lacks life or stamina: both back to his maximum life, and state normal.
    static void HealFireman(weEntity* fireman);
    // Queues the walk back to the return point.
    void QueueWalkBack();

    sbTask* m_move = nullptr;
    sacCoSimuActor* m_actorComponent = nullptr;
    sbSPosition m_return;
    sacUnitCapacitiesSet* m_capacities = nullptr;
    uint8_t m_hasFollowers = 0; // watched while waiting for the followers
    uint8_t m_arrived = 0;      // watched by the arrival condition
};
