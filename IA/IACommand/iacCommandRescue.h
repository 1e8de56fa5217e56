#pragma once
// "CmdRescue": a fireman goes to a victim's "lift_body" dummy. A fainted victim is lifted onto his
// shoulders (the two lift animations, then the carry); a conscious civilian is made to follow him
// instead. Either way the rescuer's ambulance run ("CmdMoveToAmbulance") is queued behind the
// command, once: a rescuer who already carries someone, or a civilian who already follows him,
// changes nothing.
//
// Arguments: rescuer UID, victim UID, feedback, -1.
#include "IA/IACommand/iacCommand.h"

#include <cstdint>

class sacCoSimuActor;
class sacCoUnit;

class iacCommandRescue : public iacCommand
{
public:
    // The victim must exist with a position, else "iacCommandRescue::Create - failed".
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* frame) override;
    void Stop() override;

    bool HasReached() const { return m_reached != 0; }

private:
    sbTask* m_move = nullptr;
    sacCoUnit* m_rescuer = nullptr;
    uint8_t m_reached = 0;
};
