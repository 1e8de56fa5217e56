#pragma once
// "CmdStopWaterTower" (actor UID, -1): parks a vehicle's sprinkler; its jet stops at once.
#include "IA/IACommand/iacCommand.h"

class sacCoUnit;

class iacCommandStopWaterTower : public iacCommand
{
public:
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;

private:
    sacCoUnit* m_unit = nullptr;
};
