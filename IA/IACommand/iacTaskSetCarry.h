#pragma once
// "TskSetCarry": the carrier's carried entity becomes the given one (0 puts it down); ends in Start.
//
// Arguments: carrier UID, carried entity UID (int, 0 for none), blocking word.
#include "IA/IACommand/iacTask.h"

class iacTaskSetCarry : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;

private:
    uint32_t m_carrier = 0;
    uint32_t m_carried = 0;
};
