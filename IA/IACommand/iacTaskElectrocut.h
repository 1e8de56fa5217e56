#pragma once
// "TskElectrocut": a victim (a unit, or a civilian for entity type 18) touching an electrical fire
// loses stamina and life every step (electric coefficients) for the duration, and is marked as
// electrocuted by the hot point meanwhile; stopping clears the mark. Victim and hot point are held by
// their UIDs: a victim that has gone ends the task.
//
// Arguments: victim UID, hot point entity UID, duration (real, seconds), blocking word.
#include "IA/IACommand/iacTask.h"

class sacCoSimuActor;

class iacTaskElectrocut : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* step) override;
    void Stop() override;

private:
    sacCoSimuActor* FindVictim() const;

    uint32_t m_victim = 0;
    uint32_t m_hotPoint = 0;
    float m_duration = 0.0f;
    float m_elapsed = 0.0f;
};
