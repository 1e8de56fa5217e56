#pragma once
// "CmdWalk": one movement of a unit on its path command stack. It prepares the unit (a ladder truck
// folds its ladder, a water tower parks its sprinkler), starts the walking animation of a person
// ("CARRYWALK" for a fireman who carries someone, else "WALK") and walks with "TskWalk".
//
// Arguments: actor UID, goal (nine reals: x, y, heading, position x, y, z, rotation x, y, z),
// reserve (int: reserve the goal cell), player feedback (int), -1.
#include "IA/IAPath/iapCommand.h"
#include "SIMU/SimuBase/sbSPosition.h"

#include <cstdint>

class sacCoSimuActor;

class iapCommandWalk : public iapCommand
{
public:
    iapCommandWalk() = default;

    // Without an actor component the command fails (error 1) and stops.
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;

    uint32_t GetActorUID() const { return m_actorUID; }
    sacCoSimuActor* GetActor() const { return m_actor; }
    const sbSPosition& GetGoal() const { return m_goal; }

    // Reads the nine reals of a pose.
    static bool s_ReadGoal(sbArgList::Reader& args, sbSPosition& goal);
    // Appends the nine reals of a pose.
    static void s_AddGoal(sbArgList& args, const sbSPosition& goal);

private:
    sacCoSimuActor* m_actor = nullptr;
    uint32_t m_actorUID = 0;
    sbSPosition m_goal;
    int32_t m_reserve = 0;
};
