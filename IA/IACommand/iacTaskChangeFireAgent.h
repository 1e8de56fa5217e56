#pragma once
// "TskChangeFireAgent": switches the fire agent of a unit's reserve and announces the new agent
// (unit feedback: water 11, foam 7, halon 8, powder 10, metal 9, any other 11); an unchanged agent is
// not announced. Ends in Start.
//
// Arguments: unit UID, fire agent (int), blocking word.
#include "IA/IACommand/iacTask.h"

class iacTaskChangeFireAgent : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;

    // The feedback code that announces an agent.
    static int32_t s_FeedbackOf(int32_t agent);

private:
    uint32_t m_unit = 0;
    int32_t m_agent = 0;
};
