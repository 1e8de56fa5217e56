#pragma once
// The navigator (component 0x0C0A) of a fireman, fire vehicle or civilian: it turns a move order into
// the commands of the unit's path command stack (iapCoPathCommandStack): the command that takes the
// unit off a grappling-hook rope, a static ladder or an aerial ladder when it is on one, then the walk
// "CmdWalk". The movement tasks call GoTo and watch the walking and arrived flags; the link commands
// set the four link flags and the link entity while the unit is on a link. Main thread, fixed step.
#include "IA/IACommand/iacNavigator.h"
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/math/mmPnt3.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstddef>
#include <cstdint>

struct cglSFrameInfo;
struct iacTaskCreationContext;
struct sbSPosition;
class geRope;
class iapCoPathCommandStack;
class sbCellManager;
class sbCoEntityPosition;
class spCoPath;

class iapCoNavigator : public weComponent, public iacNavigator, public kxHeapObject<kxHEAP_IA>
{
public:
    static constexpr uint8_t VERSION = 4; // block version written

    // Strap bits of a path request.
    static constexpr uint32_t STRAP_STATIC_LADDER = 0x01;
    static constexpr uint32_t STRAP_AERIAL_LADDER = 0x02;
    static constexpr uint32_t STRAP_GRAPPLIN = 0x04;
    static constexpr uint32_t STRAP_OPEN_DOOR = 0x08;
    static constexpr uint32_t STRAP_TELEPORT = 0x10;
    static constexpr uint32_t STRAP_CLOSED_DOOR = 0x20;

    iapCoNavigator() = default;

    // The component's initialisation; keeps the context and looks up the entity's path command stack,
    // path and position components.
    void InitNavigator(weEntity* entity, wpPropertySet* props, uint16_t typeId, const iacTaskCreationContext* context);
    // Looks the entity's path command stack, path and position components up again (components
    // made after the navigator are found once the entity enters the level).
    void BindComponents();
    void Release() override;
    // The component's block, then BEGIN, version 4, [v > 1: the component block], [v > 3: link entity
    // u32], [v > 2: on aerial ladder, on grappling hook, on static ladder, in teleport (u8 each)], END.
    // A newer version is reported and read as 4. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // Queues the walk to the pose (after the command that takes the unit off its link, when on one)
    // on the path command stack, which is emptied first (a vehicle's queued commands are interrupted
    // instead, so that it brakes). The reserve flag asks the walk to reserve its goal cell (never for
    // a fire vehicle). False, and nothing done, inside a teleport.
    bool GoTo(const sbSPosition& target, bool reserve) override;
    // Nothing inside a teleport; otherwise people's path command stack is cleared, a vehicle's
    // commands interrupted, and walking and arrived become false.
    void Stop() override;
    // The path command stack is empty or its head is not uninterruptible.
    bool IsInterruptible() const override;
    // Busy and speed status refreshed.
    void Update(const cglSFrameInfo* step);

    // The straps a unit's path may cross, from its capacity set: 8 (open doors); 27 with CanLadder
    // (static and aerial ladders, open doors, teleports); plus 4 with CanGrapplin, 32 with CanUse.
    static uint32_t s_GetStrapMask(const weEntity* unit);
    uint32_t GetStrapMask() const { return s_GetStrapMask(GetEntity()); }

    // The cell of the ground below a grappling-hook wall: for a cell carrying sbCELL_GRAPPLIN the
    // lowest of its four neighbours (tried y+1, y-1, x+1, x-1; a later one must be strictly lower)
    // and the cell itself as edge; for another cell the nearest such cell within 3 cells is taken
    // first. False outside the grid or without one.
    static bool s_FindGroundCell(const sbCellManager* grid, int32_t x, int32_t y, int32_t low[2], int32_t edge[2]);
    // The low and high neighbours across the steeper axis of a cell and where a grapnel rope hangs:
    // iacNavigator::s_FindSlopeCells and iacNavigator::s_GrapnelAnchor.
    // The length of the unit's path to the pose (the path is requested and stopped at once); false
    // with the largest float when there is none.
    bool ComputePathLength(const sbSPosition& target, float& length) override;
    // Whether the unit reaches the lower end of a link without crossing another: the path to the
    // lower end of the link (a teleport's lower end; otherwise, or without a link, the centre of the
    // cell) is requested and stopped at once; false when it was found and one of its last two route
    // nodes is a ladder, grapnel or teleport strap; true otherwise.
    bool CanReachLink(const weEntity* link, int32_t cellX, int32_t cellY) override;
    // The cell of a link's lower end: with a link entity, the lower (smaller height) end of its strap
    // in the route graph; without one (a rope), the ground cell below the unit's grappling wall.
    // False when neither is known.
    bool GetLinkCell(uint32_t link, int32_t cell[2]) const;
    // Which way the unit leaves its link to reach the point: 0 when the link's lower end is unknown;
    // otherwise the path from that end to the point is requested and stopped at once: 1 when it was
    // found and one of its first two route nodes is a ladder or grapnel strap, else 2.
    int32_t GetLinkDirection(const mmPnt3<float>& target);

    // After a level or save was read, rebuilds what the links need and the save does not hold: the
    // aerial-ladder strap of a ladder vehicle whose ladder stands deployed, and, for a unit caught
    // inside a teleport, its arrival at the exit (the higher end, or the lower one when the unit
    // stands on the higher end's cell) with CanLadder given back and the teleport flags cleared;
    // otherwise, for a scout on a grappling rope, the rope anchored again on the edge it climbs and
    // stretched between its two rope dummies.
    void RestoreLinksAfterLoad();

    bool IsBusy() const { return m_busy; }
    bool IsWalking() const override { return m_walking; }
    void SetWalking(bool walking) { m_walking = walking; }
    bool HasArrived() const override { return m_arrived; }
    void SetArrived(bool arrived) override { m_arrived = arrived; }
    bool IsOnGrapplin() const override { return m_onGrapplin; }
    void SetOnGrapplin(bool on) override { m_onGrapplin = on; }
    bool IsOnStaticLadder() const override { return m_onStaticLadder; }
    void SetOnStaticLadder(bool on) override { m_onStaticLadder = on; }
    bool IsOnAerialLadder() const override { return m_onAerialLadder; }
    void SetOnAerialLadder(bool on) override { m_onAerialLadder = on; }
    bool IsInTeleport() const override { return m_inTeleport; }
    void SetInTeleport(bool in) override { m_inTeleport = in; }
    uint32_t GetLinkEntity() const { return m_linkEntity; }
    void SetLinkEntity(uint32_t uid) override { m_linkEntity = uid; }
    int32_t GetSpeedStatus() const { return m_speedStatus; }

    iapCoPathCommandStack* GetPathCommandStack() const { return m_stack; }
    spCoPath* GetPath() const override { return m_path; }
    sbCoEntityPosition* GetPosition() const { return m_position; }
    const iacTaskCreationContext* GetContext() const { return m_context; }
    weEntity* GetEntity() const { return m_entity; }

private:
    // The rope of a unit loaded on a grappling rope: anchored where s_GrapnelAnchor hangs it for the
    // grapnel edge nearest the unit (s_FindGroundCell), and stretched from "dum_corde2" to
    // "dum_corde1". Nothing without both dummies or an edge. The climb order hangs its rope by the same
    // rule, so that a loaded rope hangs where it hung when the game was saved (a point half a cell
    // towards the low cell, at the edge's height, put it elsewhere than the order had).
    void RestoreRope(geRope& rope);

    bool IsVehicle() const;
    sbCellManager* Grid() const;

    weEntity* m_entity = nullptr;
    iapCoPathCommandStack* m_stack = nullptr;
    spCoPath* m_path = nullptr;
    const iacTaskCreationContext* m_context = nullptr;
    sbCoEntityPosition* m_position = nullptr;
    bool m_busy = false;
    bool m_walking = false;
    bool m_onGrapplin = false;
    bool m_onStaticLadder = false;
    bool m_onAerialLadder = false;
    bool m_inTeleport = false;
    uint32_t m_linkEntity = 0;
    int32_t m_speedStatus = 0;
    bool m_arrived = false;
};
