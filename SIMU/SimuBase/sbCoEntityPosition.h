#pragma once
// The position of an entity that takes part in the grid (weCOMP_SB_ENTITY_POSITION): units, people,
// items, hot and smoke points and other placed objects. On top of the simple position it keeps the entity's
// grid cell and grid orientation, computes the cells the entity occupies (its footprint) in one of
// three occupation modes, paints and erases that footprint through the grid manager as the entity
// enters the grid, moves, turns ghost or leaves, and carries linked entities along when it moves.
//
// Occupation modes: 0 automatic (vertical picks of the entity's own scene nodes), 1 rectangular
// (Rect_SizeX x Rect_SizeY cells turned by the heading), 2 manual (the designer's cells). Footprint
// cells are relative to the grid cell and carry OccupationTypeToFlag(occupation type).
#include "KXLIB/Core/Base/kxSTLAllocator.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbFootprintCell.h"
#include "SIMU/SimuBase/sbSGridEntity.h"

#include <cstdint>
#include <set>

class sbGridManager;

enum sbEOccupationMode : uint32_t
{
    sbOCCUPATION_AUTOMATIC = 0,
    sbOCCUPATION_RECTANGULAR = 1,
    sbOCCUPATION_MANUAL = 2,
};

// Starts on a cache line (alignas): every simulation step reads the members grouped together in it
// for thousands of objects, and they then lie in the lines they were grouped for.
class alignas(64) sbCoEntityPosition : public sbCoSimplePosition
{
public:
    static constexpr uint8_t VERSION = 10;        // block version written
    static constexpr uint32_t GHOST_OCCUPATION = 7; // occupation type sent while in ghost mode

    using LinkSet = std::set<uint32_t, std::less<uint32_t>, kxSTLAllocator<uint32_t>>;

    sbCoEntityPosition(); // mode 1, type 8, activated, not a background element, out of the grid
    ~sbCoEntityPosition() override; // frees the relative matrix

    // The simple position's properties, then those of groups "ENTITY_POSITION" and "OCCUPATION" with
    // their observers (Activated, Occupation_Mode, AGO_VPickNumber, AGO_VPickDistance, GridX, GridY).
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    // While the level is being torn down only the relative matrix is freed; otherwise the entity
    // leaves the grid (when it is in it, with or without a node) and every link is dissolved. Then the base.
    void Release() override;
    // The simple position's block, then this one (version 10): BEGIN, version, orientation (u32), ghost
    // (u8), in grid (u8, read and cleared), movable (u8, v10), [v7: a dropped u32], [v >= 7: linked
    // count, each id (u32) and from v9 the child's relative matrix (64)], [v >= 4: rectangle x, y
    // (u16)], [v >= 6: activated (u8)], [v >= 5: occupation type (u32)], [v >= 3: mode (u16), pick
    // distance (f32), pick number (u32), footprint count and (dx i32, dy i32, flag u16) each], END.
    // The footprint stored is the designer's set while a manual occupation is inactive. Reading
    // attaches each linked id (unknown ids are dropped). False when the stream ended.
    bool Serialize(kxStreamIO& stream, uint32_t version) override;
    // Detaching the node (null) while in the grid first takes the entity out of the grid.
    void AttachNode(sgINode* node) override;
    // When the position or rotation changes: the base Move, the linked entities follow (keeping their
    // relative matrices), a linked entity that moves by itself (keepLink 0) gets a new relative matrix,
    // and the footprint is repainted while in the grid.
    void Move(const sbSPosition& pose, bool follow, int32_t keepLink = 0) override;
    // Places the entity at the pose, sets the ghost mode, and, while in the grid, repaints the
    // footprint at the new place.
    virtual void PlaceInGrid(const sbSPosition& pose, bool ghost);

    void SetGrid(sbGridManager* grid) { m_grid = grid; } // the grid to be painted into (not owned)
    sbGridManager* GetGrid() const { return m_grid; }
    // Enters the grid: computes the footprint when it is empty, else paints the one it has.
    void AddToGrid();
    // Leaves the grid: erases the footprint at the current pose; in grid and ghost mode cleared.
    // False without a grid.
    bool RemoveFromGrid();
    // The cell of the position, clamped to the grid (0 .. size - 1); unclamped without a grid.
    void GetGridCell(uint16_t& x, uint16_t& y) const;
    // Repaints (move) or paints (add) after a pose change: orientation, grid cell and footprint are
    // recomputed from the new pose.
    void UpdateGridPosition(const sbSPosition& oldPose, const sbSPosition& newPose, bool move);

    void SetGhostMode(bool on);          // re-adds the entity with the other occupation type
    void SetOccupationActive(bool on);   // refused (false -> stays true) while locked
    void SetOccupationLocked(bool on);   // locking activates an inactive occupation
    void SetOccupationMode(uint32_t mode);
    // The designer's cursor on a selected entity: manual mode, active, then the cell (x, y: grid
    // cells) with its flag added to (removed from) the footprint and the footprint repainted.
    void AddOccupationCell(int32_t x, int32_t y, uint16_t flag);
    void RemoveOccupationCell(int32_t x, int32_t y, uint16_t flag);

    // Links the entity of that id to this one when it has an entity position without parent; it
    // keeps its pose relative to this entity from then on. Reported when it is linked elsewhere.
    void AttachEntity(uint32_t uid);
    void DetachEntity(uint32_t uid);
    // Asks for the removal of every linked entity that still exists (simulation event 1), detaches it,
    // and leaves this entity's own parent.
    void DetachAll();

    // Orientation of a heading (radians, any value): 0 NORTH .. 3 EAST by quarter turns around the axes.
    static uint32_t s_HeadingToOrientation(float heading);
    // Rounds to the nearest integer, halves toward zero.
    static int32_t s_Round(float value);
    // While set, Release keeps the grid and the links alone (the whole level is going away).
    static void s_SetLevelReleasing(bool on) { s_levelReleasing = on; }
    static bool s_IsLevelReleasing() { return s_levelReleasing; }

    const sbFootprint& GetFootprint() const { return m_footprint; }
    const sbFootprint& GetPreviousFootprint() const { return m_previousFootprint; }
    const LinkSet& GetLinkedEntities() const { return m_linked; }
    uint32_t GetParent() const { return m_parent; }
    const mmMatrix44* GetRelativeMatrix() const { return m_relative; }
    uint32_t GetOrientation() const { return m_orientation; }
    uint32_t GetOccupationMode() const { return m_occupationMode; }
    uint32_t GetOccupationType() const { return m_occupationType; }
    void SetOccupationType(uint32_t type) { m_occupationType = type; } // takes effect at the next repaint
    void SetRectSize(uint16_t x, uint16_t y) { m_rectSizeX = x; m_rectSizeY = y; } // likewise
    uint16_t GetRectSizeX() const { return m_rectSizeX; }
    uint16_t GetRectSizeY() const { return m_rectSizeY; }
    uint16_t GetGridX() const { return m_gridX; }
    uint16_t GetGridY() const { return m_gridY; }
    bool IsInGrid() const { return m_inGrid; }
    bool IsGhost() const { return m_ghost; }
    bool IsOccupationActive() const { return m_activated; }
    bool IsOccupationLocked() const { return m_occupationLocked; }
    bool IsMovable() const { return m_movable; }
    float GetPickDistance() const { return m_pickDistance; }
    uint32_t GetPickNumber() const { return m_pickNumber; }
    void SetPickNumber(uint32_t n);      // recomputes in automatic mode
    void SetPickDistance(float distance); // likewise
    weEntity* GetEntity() const { return m_entity; }

    // Property observers (public so that the owner of a kept property may call them).
    static bool s_OnActivated(const kxString* group, const kxString* name, const void* proposed, void* user);
    static bool s_OnOccupationMode(const kxString* group, const kxString* name, const void* proposed, void* user);
    static bool s_OnPickNumber(const kxString* group, const kxString* name, const void* proposed, void* user);
    static bool s_OnPickDistance(const kxString* group, const kxString* name, const void* proposed, void* user);
    static bool s_OnGridX(const kxString* group, const kxString* name, const void* proposed, void* user);
    static bool s_OnGridY(const kxString* group, const kxString* name, const void* proposed, void* user);

private:
    void BuildAutomaticFootprint(const sbSPosition& pose);
    void BuildRectangularFootprint(const sbSPosition& pose);
    bool PickFootprintCell(float z, int32_t dx, int32_t dy) const;
    void FollowMove(const sbSPosition& oldPose, bool follow, int32_t keepLink);
    void SendRecord(const sbSPosition& oldPose, const sbSPosition& newPose, const sbFootprint* erase,
                    const sbFootprint* paint, int32_t operation);
    void MoveToCell(int32_t x, int32_t y);
    void RewriteLinkProperties(uint32_t oldCount);
    static sbCoEntityPosition* s_PositionOf(uint32_t uid);
    uint32_t CurrentType() const { return m_ghost ? GHOST_OCCUPATION : m_occupationType; }

    // What the simulation step reads of every actor (its grid, cell and footprint): first, together.
    weEntity* m_entity; // the owner, not owned
    sbGridManager* m_grid;
    uint16_t m_gridX;
    uint16_t m_gridY;
    uint32_t m_occupationMode;
    sbFootprint m_footprint;
    LinkSet m_linked;
    uint16_t m_rectSizeX;
    uint16_t m_rectSizeY;
    uint32_t m_occupationType;
    uint32_t m_orientation;
    bool m_ghost;
    bool m_inGrid;
    sbFootprint m_previousFootprint;
    float m_pickDistance;
    uint32_t m_pickNumber;
    bool m_activated;
    uint32_t m_parent;
    mmMatrix44* m_relative; // owned
    bool m_movable;
    bool m_occupationLocked;
    bool m_oversizeReported; // a rectangle larger than the grid is reported once

    static inline bool s_levelReleasing = false;
};
