#pragma once
// "BehaviorCivil": the mind of a civilian. A fainted or dead civilian drops its orders; otherwise it
// heads for the nearest ambulance in reach, follows the unit that leads it (a "CmdMoveTo" once it is
// more than 300 cm away while the leader is on no rope or ladder, stopped once it has caught up or
// the leader is down) and, when idle, plays
// waiting animations: "WAITSHOCKED" while shocked and alone (when its class has the tag), else
// "WAIT1" to "WAIT3" drawn from the run-time random sequence (display only: nothing simulated
// depends on the choice).
//
// Save block: BEGIN, version 0, the base block, END.
#include "IA/IADecision/iadBehavior.h"

class iacNavigator;
class sanCoAnimPlayer;
class sacCoSimuActor;
class sbCoEntityPosition;

class iadBehaviorCivil : public iadBehavior
{
public:
    static constexpr float FOLLOW_RANGE_SQ = 90000.0f; // (300 cm)^2: beyond it the civilian follows

    void Init(wpPropertySet* props, weEntity* entity, const iacTaskCreationContext* link) override;
    void Update(const cglSFrameInfo* step) override;
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // The idle animation choice; draws one run-time number whenever it gets past its checks, a
    // second when a shocked animation gives way to a plain one.
    void PlayIdleAnimation();

    bool HasShockedAnimation() const { return m_hasShocked; }
    bool IsStarted() const { return m_started; }
    const kxString& GetIdleAnimation() const { return m_idleAnim; }

private:
    sacCoSimuActor* Leader() const; // the unit the civilian follows, or null

    sanCoAnimPlayer* m_player = nullptr;
    sbCoEntityPosition* m_position = nullptr;
    iacNavigator* m_navigator = nullptr; // the civilian's own (component 0x0C0A), when it has one
    bool m_hasShocked = true;
    bool m_started = false;
    kxString m_idleAnim;
};
