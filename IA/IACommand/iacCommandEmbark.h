#pragma once
// "CmdEmbark": a fireman walks to a fire vehicle's "transport" dummy (held for him alone), the
// "EMBARK" sound plays, and the vehicle takes him aboard; the command then ends.
//
// Arguments: passenger UID, vehicle UID, feedback, -1.
#include "IA/IACommand/iacCommand.h"

#include <cstdint>

class sacCoUnit;

class iacCommandEmbark : public iacCommand
{
public:
    // The vehicle must exist, be a fire vehicle and have a unit component, else
    // "iacCommandEmbark::Create - failed".
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* frame) override;
    void Stop() override;

    bool IsEmbarked() const { return m_embarked != 0; }

private:
    // The unit component of the fire vehicle of that UID; null for anything else or nobody.
    static sacCoUnit* s_Vehicle(uint32_t uid);

    uint32_t m_vehicleUID = 0; // the vehicle is found again by UID when he boards
    uint8_t m_embarked = 0; // watched by the closing condition
    sbTask* m_move = nullptr;
};
