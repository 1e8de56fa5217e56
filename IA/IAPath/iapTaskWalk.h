#pragma once
// "TskWalk": asks the path manager for a path to the goal and follows it step by step, placing the
// unit on the ground (a person faces where it goes; a vehicle rests on its wheels, tilted with the
// ground). People may reserve their goal cell (cell flag sbCELL_WALKER) for as long as the task has
// not stopped, however it ends, so that two walkers do not stop in one cell: a goal cell already
// reserved sends the walker to a free reachable cell at most 3 cells away, and with none the task
// ends at once without moving. When the path stops at a strap the
// task hands over to the command that crosses it and queues a new walk to the same goal behind it.
// The navigator's walking flag is set while the task runs, arrived when it reached its goal.
//
// Arguments: actor UID, goal (nine reals), reserve (int), blocking word.
#include "IA/IAPath/iapTask.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuBase/sbSPosition.h"

#include <cstdint>

class iapCoNavigator;
class sacCoCapacity;
class sacCoSimuActor;
class sbCellManager;
class sbGridManager;
class sbCoEntityPosition;
class spCoPath;
class weEntity;

class iapTaskWalk : public iapTask
{
public:
    static constexpr int32_t SEARCH_RING = 4;      // rings of the free-cell search (cells 1 to 3 away)
    static constexpr uint16_t SEARCH_MASK = 0x30C1; // cells a free-cell search must test

    iapTaskWalk() = default;
    ~iapTaskWalk() override; // gives back a reservation still held

    // Without the actor, its actor component or its navigator and path the task fails (error 1).
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Process(const cglSFrameInfo* step) override;
    // Stops the path, clears the navigator's walking flag and gives back the goal cell.
    void Stop() override;
    // A running walk asks its path to stop (a vehicle brakes) and ends when the path says so. The
    // navigator has given way to whatever comes next: the braking's end tells it neither arrival nor
    // the end of a walk (the walk queued behind it has not started yet).
    void Interrupt() override;

    // Where to walk when the goal cell is already reserved (see above); the chosen cell is
    // reserved. False when no cell is free.
    bool ReserveDestination(mmPnt3<float>& out, const mmPnt3<float>& goal);

    // The ground under a point: a ray from it straight down through the level's scene, of which only
    // ground nodes (user word odd, below the entity words) count; the highest of them gives the height
    // (cm) and its world normal (unit length) in normal. 0 with the normal (0, 0, 1) when the ray meets
    // no ground, or without a level scene.
    float PickGround(const mmPnt3<float>& point, mmPnt3<float>& normal) const;

    bool IsReserved() const { return m_reserved; }
    int32_t GetReservedCellX() const { return m_reservedCell[0]; }
    int32_t GetReservedCellY() const { return m_reservedCell[1]; }
    const sbSPosition& GetGoal() const { return m_goal; }

private:
    sbGridManager* GetGrid() const;
    void ReleaseReservation();
    void CrossStrap();
    void PoseStep();
    // Completes a pose whose x and y are set: a person stands at its cell's height facing the way it
    // goes; a vehicle takes the path's heading and rests on the ground under its wheels (see .cpp).
    void UpdatePose(sbSPosition& pose) const;
    float CellHeight(float x, float y) const; // the ground height of the cell, 0 off the grid or unknown
    void RestOnGround(sbSPosition& pose) const;

    sbCoEntityPosition* m_position = nullptr;
    iapCoNavigator* m_navigator = nullptr;
    sacCoSimuActor* m_actor = nullptr;
    sacCoCapacity* m_capacity = nullptr;
    spCoPath* m_path = nullptr;
    uint32_t m_actorUID = 0;
    uint16_t m_actorType = 0;
    sbSPosition m_goal;
    bool m_reserve = false;
    bool m_reserved = false;
    bool m_movedOffStart = false;
    bool m_interrupted = false; // braking after the navigator's stop: it no longer speaks for the walk
    int32_t m_reservedCell[2] = {0, 0};
    bool m_rested = false;                  // a vehicle was laid on the ground by this walk
    float m_restedAt[3] = {0.0f, 0.0f, 0.0f}; // where: x, y (cm) and heading (radians)
    sbCellManager* m_reservedGrid = nullptr; // the grid the reservation was made in
};
