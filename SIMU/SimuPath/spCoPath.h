#pragma once
// The path component (weCOMP_SP_PATH) of every fireman, fire vehicle and civilian: its tuning from
// the entity's class (costs per terrain layer and move mode, strap costs, vehicle geometry, speeds),
// the current request (start pose, goal, speed, allowed straps), the live path state, the vehicle's
// manoeuvres, predicted states and trail of past poses. The path manager creates it, hands out its
// slot and moves it every step; the AI reads its state and crosses the straps it stops at.
//
// Units: centimetres, seconds and radians, unless a property text says metres. Headings are the
// path's own: 0 along +x, the entity's heading minus pi / 2.
#include "GRAPHIC/GraphicElement/geTransform.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuPath/spAStarRecord.h"
#include "SIMU/SimuPath/spCostSet.h"
#include "SIMU/SimuPath/spMotionState.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>
#include <deque>
#include <memory>

class sbCoEntityPosition;
class spPathManager;
class weEntity;
struct sbSPosition;
struct spDataPath;

// Move modes; each has its cost set, named by its property prefix.
enum spEMoveMode : uint32_t
{
    spMOVE_CLASSIC = 0,    // "Classic"
    spMOVE_FORCE = 1,      // "ForceMode"
    spMOVE_ATTACK = 2,     // "Attack"
    spMOVE_MOVE = 3,       // "Move"
    spMOVE_CARRY = 4,      // "Carry"
    spMOVE_MODE_COUNT = 5,
};

// Path states (GetPathState).
enum spEPathState : uint8_t
{
    spPATH_LIVE = 0,      // request accepted, path live
    spPATH_NO_ROUTE = 1,  // no route found (vehicles)
    spPATH_FINISHED = 3,  // arrived or stopped
    spPATH_FAILED = 4,    // refused or failed
    spPATH_AT_STRAP = 7,  // a walker waits at a strap for the AI to cross it
};

// Motion states (GetMotionStatus).
enum spEMotionStatus : int32_t
{
    spMOTION_IDLE = 1,
    spMOTION_MOVING = 2,
    spMOTION_EMERGENCY = 4,
};

// Starts on a cache line (alignas): every simulation step reads the members grouped together in it
// for thousands of objects, and they then lie in the lines they were grouped for.
class alignas(64) spCoPath : public weComponent
{
public:
    static constexpr uint8_t VERSION = 3;          // block version written
    static constexpr uint32_t TRAIL_MAX = 60;      // entries kept in the trail
    static constexpr float DIAGONAL_SPEED = 0.7092199f; // speed factor of a diagonal step

    spCoPath();
    ~spCoPath() override;

    // Init with the type id, the manager as owner, the entity's position component; for a type id
    // other than 0 the strap costs, the five cost sets with their layer properties ("Classic_ITEM"
    // ...), "SectorCostMultiplier" and the speed (and, for fire vehicles, steering) properties are
    // declared in the set. Mode "Classic" selected.
    void InitPath(weEntity* entity, wpPropertySet* props, uint16_t typeId, spPathManager* manager);
    void Release() override;
    // The component's block, then this one (version 3): BEGIN, version, strap mask (v >= 2), for fire
    // vehicles the trail (v >= 3: u32 count, then x, y, heading floats, newest first, then the trail
    // count u32), END. A newer version is reported ("Incompatible file version...") and read as 3; a
    // trail count beyond 60 or the bytes left is refused. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // Turns class costs of -1 into forbidden ones in every set and lists them again. Run at InitPath
    // and whenever the class values may have been applied since (entering the level, a request).
    void RefreshCosts();

    void SetMoveMode(uint32_t mode);           // a mode of 5 or more is ignored
    uint32_t GetMoveMode() const { return m_mode; }
    // True selects "ForceMode"; false goes back to "Classic" only from "ForceMode".
    void SelectAlternativeCosts(bool alternative);
    const spCostSet& GetCostSet() const { return m_costSets[m_mode]; }
    spCostSet& GetCostSet(uint32_t mode) { return m_costSets[mode < spMOVE_MODE_COUNT ? mode : 0]; }
    float GetStrapCost(uint32_t bit) const { return bit < 6 ? m_strapCosts[bit] : 0.0f; }
    void SetStrapCost(uint32_t bit, float cost) { if (bit < 6) m_strapCosts[bit] = cost; }

    // The request: heading = pose heading - pi / 2 in [0, 2 pi) (0 within 1e-8 of 0 or 2 pi); people
    // take the pose position as path position, vehicles as position and start position with the
    // rear-axle point (back wheel distance behind) as path position; the path and goal cells are
    // those positions / 100; goal and speed (m/s, 0 = WalkSpeed) are stored.
    void SetRequest(const sbSPosition& pose, const mmPnt3<float>& goal, float requestedSpeed);
    // SetRequest with the position component's pose and the stored goal and speed (nothing without one).
    void RefreshPose();
    void SetStopping(bool stopping); // false also runs RefreshPose
    // A fire vehicle's entity follows its path: the position component moves (display smoothed) to
    // the path position, turned to the path heading + pi / 2; its height and tilt stay. The traffic
    // pass and RefreshPose read that component, so it must follow every step the vehicle drives.
    // Nothing for other entities or without a position component.
    void PlaceEntity();

    void SetStrapMask(uint32_t mask) { m_strapMask = mask; }
    uint32_t GetStrapMask() const { return m_strapMask; }
    void SetStrapEntity(weEntity* entity) { m_strapEntity = entity; }
    weEntity* GetStrapEntity() const { return m_strapEntity; }
    void SetGrapnelCells(int32_t ax, int32_t ay, int32_t bx, int32_t by);
    const int32_t* GetGrapnelCells() const { return m_grapnelCells; } // ax, ay, bx, by

    kxVector<mmPnt3<int32_t>>& GetApproachPoints() { return m_approachPoints; }
    void SetApproachDistance(float cm) { m_approachDistance = cm; }
    float GetApproachDistance() const { return m_approachDistance; }

    // Cells per second of a step: RequestedSpeed, else WalkSpeed; x 0.7092199 when diagonal.
    float GetStepSpeed(bool diagonal) const;

    int32_t GetMotionStatus() const;
    bool HasManoeuvres() const { return !m_manoeuvres.empty(); }
    spManoeuvreQueue& GetManoeuvres() { return m_manoeuvres; }
    bool HasPrediction() const { return !m_predicted.empty(); }
    void ClearPrediction() { m_predicted.clear(); }
    std::deque<spMotionState>& GetPrediction() { return m_predicted; }
    bool PopPrediction(spMotionState& out); // false when empty
    void SaveMotionState(spMotionState& out) const;
    void LoadMotionState(const spMotionState& state);

    void SetEmergencyStop(uint8_t flag, spCoPath* yieldTo); // also clears the watch counter and prediction
    spCoPath* GetYieldTarget() const { return m_yieldTarget; }
    // Steps to stand still from CurrentSpeed (0 when standing); step in seconds.
    int32_t GetStopTicks(float step) const;
    int32_t GetWatchTicks(float step) const;
    // The vehicle's ground box at a future step for the traffic pass: the predicted state of that step
    // (the last one when the prediction is shorter) when there is a prediction, the path is not
    // finished and step is not 0 (true); else the current state (false). The box is the position
    // component's local box scaled about its origin to (size in cells x 100 - 50) along x and y (z
    // kept; a flat box is centred on the origin, no size gives 0); the transform places it at the
    // state's position turned by the entity heading (path heading + pi / 2) about z.
    bool GetPredictedBox(uint32_t step, mmAABB& box, geTransform& transform) const;
    bool IsNearGoal() const;
    bool IsManoeuvreEndNearGoal() const;
    bool HasSameDestination(const spCoPath& other) const;

    // Measures the front and back wheel distances from the wheel nodes of a fire vehicle's model.
    void LocateWheels();
    // Takes back the walker reservation (sbCELL_WALKER) of every reserved cell and forgets them.
    void ReleaseReservedCells();
    kxVector<mmPnt3<int32_t>>& GetReservedCells() { return m_reservedCells; }

    // The live request.
    uint8_t GetPathState() const { return m_pathState; }
    void SetPathState(uint8_t state) { m_pathState = state; }
    uint32_t GetSlot() const { return m_slot; }
    void SetSlot(uint32_t slot) { m_slot = slot; }
    spDataPath* GetDataPath() const { return m_dataPath; }
    void SetDataPath(spDataPath* data) { m_dataPath = data; }
    spPathManager* GetOwner() const { return m_owner; }
    void SetOwner(spPathManager* owner) { m_owner = owner; }
    weEntity* GetEntity() const { return m_entity; }
    sbCoEntityPosition* GetPositionComponent() const { return m_positionComponent; }

    const mmPnt3<float>& GetPathPosition() const { return m_pathPosition; }
    void SetPathPosition(const mmPnt3<float>& p) { m_pathPosition = p; }
    const mmPnt3<float>& GetPosition() const { return m_position; }
    void SetPosition(const mmPnt3<float>& p) { m_position = p; }
    const mmPnt3<float>& GetStartPosition() const { return m_startPosition; }
    void SetStartPosition(const mmPnt3<float>& p) { m_startPosition = p; }
    int32_t GetPathCellX() const { return m_pathCell[0]; }
    int32_t GetPathCellY() const { return m_pathCell[1]; }
    void SetPathCell(int32_t x, int32_t y) { m_pathCell[0] = x; m_pathCell[1] = y; }
    int32_t GetGoalCellX() const { return m_goalCell[0]; }
    int32_t GetGoalCellY() const { return m_goalCell[1]; }
    const mmPnt3<float>& GetGoal() const { return m_goal; }
    void SetGoal(const mmPnt3<float>& goal) { m_goal = goal; }
    float GetHeading() const { return m_heading; }
    void SetHeading(float heading) { m_heading = heading; }
    float GetLeftover() const { return m_leftover; }
    void SetLeftover(float seconds) { m_leftover = seconds; }
    float GetRequestedSpeed() const { return m_requestedSpeed; }

    // Speeds and vehicle geometry.
    float GetWalkSpeed() const { return m_walkSpeed; }  // "WalkSpeed" (people) / "BackwardSpeed", m/s
    void SetWalkSpeed(float metresPerSecond) { m_walkSpeed = metresPerSecond; }
    float GetRunSpeed() const { return m_runSpeed; }    // "RunSpeed" (people) / "ForwardSpeed", m/s
    float GetCurrentSpeed() const { return m_currentSpeed; } // centimetres per second
    void SetCurrentSpeed(float cmPerSecond) { m_currentSpeed = cmPerSecond; }
    float GetForwardSpeed() const { return m_runSpeed; } // "ForwardSpeed", metres per second
    void SetForwardSpeed(float metresPerSecond) { m_runSpeed = metresPerSecond; }
    // The vehicle runs at full speed at once: current speed = ForwardSpeed x 100.
    void StartAtFullSpeed() { m_currentSpeed = m_runSpeed * 100.0f; }
    float GetDeceleratePower() const { return m_deceleratePower; } // m/s^2
    float GetBackWheelDistance() const { return m_backWheel; }
    void SetBackWheelDistance(float cm) { m_backWheel = cm; }
    float GetFrontWheelDistance() const { return m_frontWheel; }
    float GetThinMoveRadius() const { return m_thinMoveRadius; }
    float GetGoalOffset() const { return m_goalOffset; }
    void SetGoalOffset(float cm) { m_goalOffset = cm; }
    float GetSectorCostMultiplier() const { return m_sectorCostMultiplier; }
    void SetSectorCostMultiplier(float m) { m_sectorCostMultiplier = m; }
    uint32_t GetSearchBudget() const { return m_searchBudget; } // "ASTAR_NbIterationPerFrame"
    void SetSearchBudget(uint32_t iterations) { m_searchBudget = iterations; }
    // Steering of a fire vehicle (speeds in m/s, powers in m/s^2, lengths in cm, sizes in cells).
    float GetBackwardSpeed() const { return m_walkSpeed; }
    float GetTurnSpeed() const { return m_turnSpeed; }
    void SetTurnSpeed(float metresPerSecond) { m_turnSpeed = metresPerSecond; }
    float GetAcceleratePower() const { return m_acceleratePower; }
    void SetAcceleratePower(float power) { m_acceleratePower = power; }
    void SetDeceleratePower(float power) { m_deceleratePower = power; }
    float GetTurningRadius() const { return m_turningRadius; }
    void SetTurningRadius(float cm) { m_turningRadius = cm; }
    float GetCinematicAngleLimit() const { return m_cinematicAngleLimit; }
    float GetWheelToFrontOffset() const { return m_wheelToFront; }
    float GetWheelToBackOffset() const { return m_wheelToBack; }
    void SetWheelOffsets(float toFront, float toBack) { m_wheelToFront = toFront; m_wheelToBack = toBack; }
    void SetFrontWheelDistance(float cm) { m_frontWheel = cm; }
    // "NoGroundContact": the vehicle is not laid on the ground as it moves (height 0, tilt kept).
    bool HasNoGroundContact() const { return m_noGroundContact; }
    void SetNoGroundContact(bool on) { m_noGroundContact = on; }
    uint32_t GetCellWidth() const { return m_cellWidth; }
    uint32_t GetCellLength() const { return m_cellLength; }
    void SetCellSize(uint32_t width, uint32_t length) { m_cellWidth = width; m_cellLength = length; }
    float GetBackwardMultiplierCost() const { return m_backwardMultiplierCost; }
    float GetChangeDirCost() const { return m_changeDirCost; }
    void SetDirectionCosts(float backwardMultiplier, float changeDir) { m_backwardMultiplierCost = backwardMultiplier; m_changeDirCost = changeDir; }
    void SetThinMoveRadius(float cm) { m_thinMoveRadius = cm; }
    float GetProgress() const { return m_progress; }
    void SetProgress(float progress) { m_progress = progress; }
    void SetForward(bool forward) { m_forward = forward ? 1 : 0; }

    bool IsStopping() const { return m_isStopping; }
    bool IsWaitingForPath() const { return m_waitingForPath; }
    void SetWaitingForPath(bool waiting) { m_waitingForPath = waiting; }
    uint8_t GetEmergencyStop() const { return m_emergencyStop ? 1 : 0; }
    void SetSpeedStatus(int32_t status) { m_speedStatus = status; }
    int32_t GetSpeedStatus() const { return m_speedStatus; }
    float GetPathStartTime() const { return m_pathStartTime; }
    void SetPathStartTime(float t) { m_pathStartTime = t; }
    float GetArrivalTime() const { return m_arrivalTime; }
    void SetArrivalTime(float t) { m_arrivalTime = t; }

    // Trail of past rear-axle poses (x, y, heading), newest first, at most 60.
    struct TrailEntry
    {
        float x = 0.0f, y = 0.0f, heading = 0.0f;
    };
    std::deque<TrailEntry>& GetTrail() { return m_trail; }
    uint32_t GetTrailCount() const { return m_trailCount; }
    // Inserts (x, y, heading) as the newest entry when the trail is empty or the newest entry lies
    // more than 100 cm away in x or in y; the oldest goes beyond 60. True when one was added.
    bool AddTrail(float x, float y, float heading);
    const std::deque<TrailEntry>& GetTrail() const { return m_trail; }

    // The record of this walker's last cell search, made at its first search while the path manager
    // records (null before); it is display data only, neither saved nor compared between peers.
    spAStarRecord* GetAStarRecord() const { return m_aStarRecord.get(); }
    spAStarRecord& MakeAStarRecord();

private:
    void DeclareVehicle(wpPropertySet* props);

    // What every step reads of every path, moving or not: first and together, so that stepping
    // thousands of idle paths reads one or two cache lines of each instead of one per member.
    spDataPath* m_dataPath = nullptr;
    bool m_waitingForPath = false;
    bool m_isStopping = false;
    int32_t m_speedStatus = 0;
    spManoeuvreQueue m_manoeuvres;
    mmPnt3<float> m_pathPosition;
    mmPnt3<float> m_position;
    mmPnt3<float> m_startPosition;
    int32_t m_pathCell[2] = {0, 0};
    int32_t m_goalCell[2] = {0, 0};
    uint8_t m_pathState = spPATH_FINISHED;
    float m_leftover = 0.0f;
    float m_heading = 0.0f;
    float m_backwardMultiplierCost = 2.0f;
    float m_changeDirCost = 2.0f;
    float m_collisionCost = 10.0f;
    float m_frontWheel = 333.0f;
    float m_backWheel = 333.0f;
    float m_wheelToFront = 100.0f;
    float m_wheelToBack = 100.0f;
    float m_turningRadius = 500.0f;
    float m_walkSpeed = 3.5f;
    float m_runSpeed = 10.0f;
    float m_turnSpeed = 7.0f;
    float m_acceleratePower = 2.0f;
    float m_deceleratePower = 2.0f;
    float m_currentSpeed = 0.0f;
    float m_progress = 0.0f;
    uint8_t m_forward = 1;
    float m_thinMoveRadius = 800.0f;
    float m_cinematicAngleLimit = 0.2f;
    uint32_t m_searchBudget = 2000;
    std::deque<spMotionState> m_predicted;
    sbCoEntityPosition* m_positionComponent = nullptr;
    mmPnt3<float> m_goal;
    std::deque<TrailEntry> m_trail;
    uint32_t m_trailCount = 0;
    std::unique_ptr<spAStarRecord> m_aStarRecord;
    uint32_t m_cellWidth = 0;
    uint32_t m_cellLength = 3;
    float m_goalOffset = 0.0f;
    uint32_t m_slot = 0;
    float m_strapCosts[6] = {0, 0, 0, 0, 0, 0};
    float m_sectorCostMultiplier = 1.0f;
    float m_requestedSpeed = 0.0f;
    weEntity* m_strapEntity = nullptr;
    int32_t m_grapnelCells[4] = {0, 0, 0, 0};
    uint32_t m_strapMask = 0;
    kxVector<mmPnt3<int32_t>> m_reservedCells;
    bool m_emergencyStop = false;
    int32_t m_watchCounter = 0;
    float m_pathStartTime = 0.0f;
    float m_arrivalTime = 0.0f;
    uint32_t m_framesToWatch = 10;
    float m_collNearEndRadius = 2000.0f;
    kxVector<mmPnt3<int32_t>> m_approachPoints;
    float m_approachDistance = 0.0f;
    spCoPath* m_yieldTarget = nullptr;
    spPathManager* m_owner = nullptr;
    spCostSet m_costSets[spMOVE_MODE_COUNT];
    uint32_t m_mode = spMOVE_CLASSIC;
    bool m_noGroundContact = false;
    weEntity* m_entity = nullptr;
};
