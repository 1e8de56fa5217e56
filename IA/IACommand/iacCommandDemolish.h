#pragma once
// "CmdDemolish": a bulldozer drives onto its target (its planning stops 800 cm short of it) and
// knocks it down: its "demolish" animation (or "SingleItem\si_Veh_P_bulldozer_action" without that
// tag) loops while the target loses BreakPower life points a second; the target's gauge shows
// meanwhile. The animation stops with the command.
//
// Arguments: bulldozer UID, target UID, feedback, -1.
#include "IA/IACommand/iacCommand.h"
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class sacActiveEntityList;
class sanCoAnimPlayer;

class iacCommandDemolish : public iacCommand
{
public:
    static constexpr float GOAL_OFFSET_CM = 800.0f;
    static constexpr intptr_t GAUGE_STEPS = 3;

    // The bulldozer needs a unit set and the target must exist ("iacCommandDemolish::Create -
    // failed"); a target without a damage state fails silently.
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Process(const cglSFrameInfo* frame) override;
    void Stop() override;

    const kxString& GetAnimation() const { return m_animation; }

private:
    sacActiveEntityList* m_active = nullptr;
    sbTask* m_break = nullptr;
    sanCoAnimPlayer* m_player = nullptr;
    kxString m_animation;
};
