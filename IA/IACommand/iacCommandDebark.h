#pragma once
// "CmdDebark": a fire vehicle lets one passenger out, or every passenger (passenger 0), in the first
// step it runs, to the "DEBARK" sound; then it ends. It cannot be cleared while it runs.
//
// Arguments: vehicle UID, passenger UID (0: every passenger), feedback, -1.
#include "IA/IACommand/iacCommand.h"

#include <cstdint>

class sacCoUnit;

class iacCommandDebark : public iacCommand
{
public:
    // Without the vehicle's unit component: "iacCommandDebark::Create - failed".
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* frame) override;

private:
    uint32_t m_passengerUID = 0;
    sacCoUnit* m_vehicle = nullptr;
};
