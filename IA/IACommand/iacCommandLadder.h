#pragma once
// "CmdLadder" (climber UID, ladder vehicle UID, snap, force, feedback, -1): a fireman climbs a
// vehicle's aerial ladder up to the window cell it leans on, or down from there. Force 0 lets the
// command choose (up when the climber reaches the ladder's foot without another link), 1 up, any
// other value down; a forced command resumes a climb the climber is already on and builds neither
// the approach nor the getting on. The ladder's dummies are read in the pose the simulated ladder
// settles in, as every peer computes it. A carried victim is hidden while getting on and off.
#include "IA/IACommand/iacCommand.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuBase/sbSPosition.h"

class iacNavigator;
class sacCoUnit;
class sbCoSimplePosition;
class sbDummy;
class swSimuManager;

class iacCommandLadder : public iacCommand
{
public:
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;

    bool IsUp() const { return m_up; }
    sbTask* GetClimbTask() const { return m_climb; }
    uint32_t GetVehicleUID() const { return m_vehicleUID; }

private:
    void Refuse(const char* text, int32_t channel); // reported; stopped without error
    void Fail(const char* text);                    // error 1 and stopped
    // The window registered in the ladder's target cell when it is still whole; 0 otherwise.
    uint32_t WholeWindow(int32_t cellX, int32_t cellY) const;
    // World pose of a dummy: its settled position with the orientation of its node chain.
    sbSPosition DummyPose(const sbDummy& dummy) const;
    mmMatrix44 DummyMatrix(const sbDummy& dummy) const;
    // Hides (shows) the carried entity with an uninterruptible task; true without one.
    bool HideCarried(bool hide);

    sacCoUnit* m_vehicle = nullptr;
    sbCoSimplePosition* m_position = nullptr;
    iacNavigator* m_navigator = nullptr;
    int32_t m_force = 0;
    uint32_t m_vehicleUID = 0;
    uint32_t m_carried = 0;
    sbDummy* m_ladderClimbUp = nullptr;
    sbDummy* m_ladderClimbDown = nullptr;
    sbDummy* m_climbUp = nullptr;
    sbDummy* m_climbDown = nullptr;
    sbDummy* m_climbOut = nullptr;
    sbDummy* m_climbStart = nullptr;
    bool m_up = true;
    bool m_snap = false;
    sbTask* m_climb = nullptr;
    const swSimuManager* m_simu = nullptr;
};
