#pragma once
// "CmdHeal": a medic heals a fireman or a civilian where he lies or stands. He goes to the patient's
// "action" dummy (a conscious patient, who plays "being healed" meanwhile) or "lift_body" dummy (an
// unconscious one) and plays his heal animation; the patient's orders are cleared when the medic
// arrives, and he turns to face him. Once the animation is over the patient is back to full life and
// stamina: a fireman stands up normal, a fainted civilian wakes up shocked and follows the medic's
// unit, and the medic steps aside. A healthy patient needs nothing ("VOCAL_HEAL_NOT_NEEDED", 13,
// told whatever the feedback word); a patient being carried is left alone; both end the command
// without error.
//
// Arguments: healer UID, patient UID, feedback, -1.
#include "IA/IACommand/iacCommand.h"

#include <cstdint>

class sacCoSimuActor;

class iacCommandHeal : public iacCommand
{
public:
    static constexpr int32_t FEEDBACK_HEAL_NOT_NEEDED = 13;
    static constexpr float CLOSE_CM = 300.0f;      // nearer than this the patient holds still
    static constexpr float STEP_ASIDE_CM = 300.0f; // where the medic may step aside afterwards

    // The healer needs a capacity; the patient must exist with a damage state, a unit capacity set,
    // a unit or civilian component and a position; otherwise "iacCommandHeal::Create - failed".
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* frame) override;
    void Stop() override;

    bool IsHealed() const { return m_healed != 0; }

private:
    // The patient's simulation actor (unit, else civilian), null when he or it is gone.
    static sacCoSimuActor* s_PatientActor(weEntity* patient);
    static bool s_IsHealthy(weEntity* patient);
    void FinishHeal(weEntity* patient);

    uint32_t m_patientUID = 0; // the patient is found again by UID every step
    sbTask* m_move = nullptr;
    sbTask* m_healAnim = nullptr;
    uint8_t m_healed = 0;
    uint8_t m_turned = 0;
    uint8_t m_close = 0;
};
