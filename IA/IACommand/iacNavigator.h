#pragma once
// What the AI's commands and tasks ask of a unit's navigator: the walk to a pose and its state, the
// length of a path and whether a link is reached, and the flags of the link the unit is on. The
// navigation's component (iapCoNavigator, component 0x0C0A) implements it; the commands find it on
// an entity with s_Of.
#include "KXLIB/math/mmPnt3.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

struct sbSPosition;
class sbCellManager;
class spCoPath;
class weEntity;

class iacNavigator
{
public:
    // The navigator component of the entity; null without an entity or a navigator.
    static iacNavigator* s_Of(const weEntity* entity);
    // The low and high neighbours across the steeper axis of a cell (the y axis on equal slopes; x+1
    // or y+1 wins a tie of heights). False unless the four neighbours exist.
    static bool s_FindSlopeCells(const sbCellManager* grid, int32_t x, int32_t y, int32_t low[2], int32_t high[2]);
    // Where a grapnel rope hangs from the grapnel edge cell (x, y), for the climb ("CmdGrapplin") and
    // for a rope restored after a load alike: s_FindSlopeCells gives the edge's low and high
    // neighbours; the wall's face is the edge cell's border on the side of the larger height step
    // (towards the low cell when the edge stands nearer the top's height, else towards the high cell),
    // and the rope hangs there at the high cell's height (cm). False when s_FindSlopeCells fails.
    static bool s_GrapnelAnchor(const sbCellManager* grid, int32_t x, int32_t y, mmPnt3<float>& anchor);

    // Queues the walk to the pose; the reserve flag asks the walk to reserve its goal cell. False,
    // and nothing done, inside a teleport.
    virtual bool GoTo(const sbSPosition& target, bool reserve) = 0;
    virtual void Stop() = 0;
    virtual bool IsInterruptible() const = 0;
    // The length of the unit's path to the pose; false with the largest float when there is none.
    virtual bool ComputePathLength(const sbSPosition& target, float& length) = 0;
    // Whether the unit reaches the lower end of a link (null: the cell) without crossing another.
    virtual bool CanReachLink(const weEntity* link, int32_t cellX, int32_t cellY) = 0;
    virtual bool IsWalking() const = 0;
    virtual bool HasArrived() const = 0;
    // Marks the last walk arrived (a unit halted on its way to a target that started moving waits
    // where it stands, as if there).
    virtual void SetArrived(bool arrived) = 0;
    virtual bool IsOnGrapplin() const = 0;
    virtual void SetOnGrapplin(bool on) = 0;
    virtual bool IsOnStaticLadder() const = 0;
    virtual void SetOnStaticLadder(bool on) = 0;
    virtual bool IsOnAerialLadder() const = 0;
    virtual void SetOnAerialLadder(bool on) = 0;
    virtual bool IsInTeleport() const = 0;
    virtual void SetInTeleport(bool in) = 0;
    virtual void SetLinkEntity(uint32_t uid) = 0;
    virtual spCoPath* GetPath() const = 0;

protected:
    ~iacNavigator() = default;
};
