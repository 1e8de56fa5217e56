/*
 * Keeps the cells an entity occupies in step with its pose and carries linked entities along when
 * it moves. A change of pose runs from Move through FollowMove, which moves the linked children
 * and then calls UpdateGridPosition to rebuild the footprint and send it to the grid manager with
 * SendRecord. Two footprints are shared by these steps: the one painted now and the previous one,
 * which is erased or, in inactive manual mode, kept aside. A grid must be set before the entity
 * can be added, and links are held as UIDs that are looked up again at each use.
 */
#include "SIMU/SimuBase/sbCoEntityPosition.h"

#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbScenePicker.h"
#include "SIMU/SimuBase/sbSimuEvents.h"
#include "WORLD/WorldBase/wbP3fProperty.h"
#include "WORLD/WorldBase/wbSStringProperty.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfPi = kPi / 2.0f;
constexpr const char* kPositionGroup = "ENTITY_POSITION";
constexpr const char* kOccupationGroup = "OCCUPATION";
constexpr const char* kLinkedGroup = "LINKED_ENTITIES";

// The operation SendRecord passes to the grid manager. Its switch treats every value other than
// kAdd and kMove as a removal.
enum : int32_t
{
    kAdd = 0,
    kMove = 1,
    kRemove = 2,
};

// Link arithmetic uses this matrix instead of the node's, so it also works for an entity without a
// node.
mmMatrix44 PoseMatrix(const sbSPosition& pose)
{
    mmMatrix44 m;
    sbCoSimplePosition::s_BuildNodeMatrix(m, pose.position, pose.rotation);
    return m;
}

// The comparison is exact, without tolerance. The x, y and heading fields are left out, so a
// difference in them alone does not count as a move.
bool PoseChanged(const sbSPosition& a, const sbSPosition& b)
{
    return a.position.x != b.position.x || a.position.y != b.position.y || a.position.z != b.position.z ||
           a.rotation.x != b.rotation.x || a.rotation.y != b.rotation.y || a.rotation.z != b.rotation.z;
}

// A pose stores its ground position and heading twice, so x, y and heading are filled from the
// same values as position and rotation.
sbSPosition PoseOfMatrix(const mmMatrix44& m)
{
    geTransform t;
    geMatrixToTransform(m, t);
    sbSPosition pose;
    pose.position = t.position;
    pose.rotation = t.angles;
    pose.x = t.position.x;
    pose.y = t.position.y;
    pose.heading = t.angles.z;
    return pose;
}

// Gives the x at height y on the edge from a to b. From (0, 0) to (4, 2), y = 1 gives 0 + 1 * 4 /
// 2 = 2. A horizontal edge would divide by zero, so it answers with the x of b.
float Interpolate(const mmPnt3<float>& a, const mmPnt3<float>& b, float y)
{
    if (b.y == a.y)
        return b.x;
    return a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
}
} // namespace

sbCoEntityPosition::sbCoEntityPosition()
    : m_entity(nullptr), m_grid(nullptr), m_gridX(0), m_gridY(0), m_occupationMode(sbOCCUPATION_RECTANGULAR),
      m_rectSizeX(0), m_rectSizeY(0), m_occupationType(8), m_orientation(sbORIENTATION_NORTH), m_ghost(false),
      m_inGrid(false), m_pickDistance(5000.0f), m_pickNumber(2), m_activated(true), m_parent(0), m_relative(nullptr),
      m_movable(false), m_occupationLocked(false), m_oversizeReported(false)
{
    m_background = false;
}

sbCoEntityPosition::~sbCoEntityPosition()
{
    if (m_props)
    {
        // The removals mirror the AddObserver calls in Init by group, name and handler. An
        // observer added there needs its removal here, because it was registered with this object
        // as its user pointer.
        m_props->RemoveObserver(kOccupationGroup, "Activated", &s_OnActivated, this);
        m_props->RemoveObserver(kOccupationGroup, "Occupation_Mode", &s_OnOccupationMode, this);
        m_props->RemoveObserver(kOccupationGroup, "AGO_VPickNumber", &s_OnPickNumber, this);
        m_props->RemoveObserver(kOccupationGroup, "AGO_VPickDistance", &s_OnPickDistance, this);
        m_props->RemoveObserver(kPositionGroup, "GridX", &s_OnGridX, this);
        m_props->RemoveObserver(kPositionGroup, "GridY", &s_OnGridY, this);
    }
    delete m_relative;
}

void sbCoEntityPosition::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    // Set before the early return below, so that an entity without a property set still has its
    // UID in grid records and messages.
    m_entity = entity;
    sbCoSimplePosition::Init(entity, props, typeId);
    if (!props)
        return;
    props->DeclareU16(kPositionGroup, "GridX", &m_gridX, wpFLAG_HIDDEN, "Grid Position");
    props->DeclareU16(kPositionGroup, "GridY", &m_gridY, wpFLAG_HIDDEN, "Grid Position");
    props->DeclareU32(kPositionGroup, "Orientation", &m_orientation, wpFLAG_LABEL | wpFLAG_HIDDEN,
                      "Grid Orientation (0-NORTH, 1-WEST, 2-SOUTH, 3-EAST)");
    props->DeclareBool(kPositionGroup, "GhostMode", &m_ghost, wpFLAG_LABEL | wpFLAG_HIDDEN, "Mode ghost");
    props->DeclareBool(kPositionGroup, "InGrid", &m_inGrid, wpFLAG_LABEL | wpFLAG_HIDDEN,
                       "Entity in grid or not");
    props->DeclareBool(kPositionGroup, "Movable", &m_movable, wpFLAG_NONE,
                       "Movable entity : Use for backgroud object that moves (performance optimization)");
    props->DeclareEnum(kOccupationGroup, "Occupation_Type", &m_occupationType, wpFLAG_NONE,
                       "Occupation type in grid cells");
    props->DeclareBool(kOccupationGroup, "Activated", &m_activated, wpFLAG_NONE, "Activity of occupation");
    props->DeclareU16(kOccupationGroup, "Rect_SizeX", &m_rectSizeX, wpFLAG_NONE, "Rectangle occupation Size");
    props->DeclareU16(kOccupationGroup, "Rect_SizeY", &m_rectSizeY, wpFLAG_NONE, "Rectangle occupation Size");
    props->DeclareEnum(kOccupationGroup, "Occupation_Mode", &m_occupationMode, wpFLAG_NONE,
                       "Type of occupation : automatic (AGO) manual or rectangular");
    props->DeclareF32(kOccupationGroup, "AGO_VPickDistance", &m_pickDistance, wpFLAG_HIDDEN,
                      "Auto Generated Occupation:\nVertical picking origin");
    props->DeclareU32(kOccupationGroup, "AGO_VPickNumber", &m_pickNumber, wpFLAG_HIDDEN,
                      "Auto Generated Occupation:\nNumber of successful vertical picking needed to determine "
                      "occupation (excluding center)");
    // Only kept properties can be observed; the set answers false for the others.
    props->AddObserver(kOccupationGroup, "Activated", &s_OnActivated, this);
    props->AddObserver(kOccupationGroup, "Occupation_Mode", &s_OnOccupationMode, this);
    props->AddObserver(kOccupationGroup, "AGO_VPickNumber", &s_OnPickNumber, this);
    props->AddObserver(kOccupationGroup, "AGO_VPickDistance", &s_OnPickDistance, this);
    props->AddObserver(kPositionGroup, "GridX", &s_OnGridX, this);
    props->AddObserver(kPositionGroup, "GridY", &s_OnGridY, this);
}

void sbCoEntityPosition::Release()
{
    // While the whole level is being released, neither the grid nor the linked entities are
    // touched; just the relative matrix is freed. In the other case the cells are given back
    // first, then the links, both before the base class releases its part.
    if (s_levelReleasing)
    {
        delete m_relative;
        m_relative = nullptr;
    }
    else
    {
        // With or without a node: cells that still listed a deleted entity would hand it to the
        // next reader of the cell (a neighbour leaving the grid, a fire scan).
        if (m_inGrid)
            RemoveFromGrid();
        DetachAll();
    }
    sbCoSimplePosition::Release();
}

void sbCoEntityPosition::AttachNode(sgINode* node)
{
    // The removal has to come before the base call, while m_node still holds the old node for the
    // record. Replacing one node with another leaves the grid membership as it is.
    if (!node && m_inGrid)
        RemoveFromGrid();
    sbCoSimplePosition::AttachNode(node);
}

// ---------------------------------------------------------------------------------------------------
// Grid membership

void sbCoEntityPosition::SendRecord(const sbSPosition& oldPose, const sbSPosition& newPose, const sbFootprint* erase,
                                    const sbFootprint* paint, int32_t operation)
{
    // Builds one record for all three operations. The old and new sizes are equal because a record
    // describes a change of pose or cells, not of size. The type comes from CurrentType() at the
    // moment of sending, so callers that change what it depends on must send the removal first.
    if (!m_grid)
        return;
    sbSGridEntity record;
    record.oldPose = oldPose;
    record.newPose = newPose;
    record.oldSizeX = record.newSizeX = m_rectSizeX;
    record.oldSizeY = record.newSizeY = m_rectSizeY;
    record.occupationType = CurrentType();
    record.entity = m_entity;
    record.uid = m_entity ? m_entity->GetUID() : GetOwnerUID();
    record.cellsToErase = erase;
    record.cellsToPaint = paint;
    record.node = m_node;
    switch (operation)
    {
    case kAdd:
        m_grid->AddEntity(record, sbGRID_ALL);
        break;
    case kMove:
        m_grid->MoveEntity(record, sbGRID_ALL);
        break;
    default:
        m_grid->RemoveEntity(record, sbGRID_ALL);
        break;
    }
}

void sbCoEntityPosition::AddToGrid()
{
    if (!m_grid)
        return;
    // Set first, because UpdateGridPosition sends its record only for an entity that is in the
    // grid.
    m_inGrid = true;
    // With no footprint yet, one is built and added in the same call. An existing footprint is
    // painted as it stands, and just the grid cell is refreshed.
    if (m_footprint.empty())
    {
        UpdateGridPosition(m_pose, m_pose, false);
        return;
    }
    GetGridCell(m_gridX, m_gridY);
    SendRecord(m_pose, m_pose, &m_footprint, &m_footprint, kAdd);
    // In manual mode UpdateGridPosition does not swap the footprints, so the previous one must
    // already equal the painted one for the next move to erase the right cells.
    if (m_occupationMode == sbOCCUPATION_MANUAL && m_previousFootprint.empty())
        m_previousFootprint = m_footprint;
}

bool sbCoEntityPosition::RemoveFromGrid()
{
    // Without a grid nothing changes, not even m_inGrid. The method does not test membership
    // itself; its callers here do so first.
    if (!m_grid)
        return false;
    sbSGridEntity record;
    record.oldPose = record.newPose = m_pose;
    record.oldSizeX = record.newSizeX = m_rectSizeX;
    record.oldSizeY = record.newSizeY = m_rectSizeY;
    record.occupationType = CurrentType();
    record.entity = m_entity;
    record.uid = m_entity ? m_entity->GetUID() : GetOwnerUID();
    record.cellsToErase = &m_footprint;
    record.node = m_node;
    const bool result = m_grid->RemoveEntity(record, sbGRID_ALL);
    // Both flags are cleared after the record is sent, since the record must carry the type the
    // cells were painted with. The footprint is kept, so a later AddToGrid can paint it again.
    m_inGrid = false;
    m_ghost = false;
    return result;
}

void sbCoEntityPosition::GetGridCell(uint16_t& x, uint16_t& y) const
{
    // The cells stay signed until they are clamped: casting cell -3 straight to 16 bits would give
    // 65533 instead of 0. On a grid 100 cells wide, cell 120 becomes 99. Without a grid the upper
    // limit is the largest 16-bit value.
    int32_t cx = sbWorldToCell(m_pose.position.x);
    int32_t cy = sbWorldToCell(m_pose.position.y);
    // The last cell is size - 1: clamping to the size itself would name a cell outside the grid.
    const int32_t maxX = m_grid ? std::max(int32_t(m_grid->GetWidth()) - 1, 0) : int32_t(UINT16_MAX);
    const int32_t maxY = m_grid ? std::max(int32_t(m_grid->GetHeight()) - 1, 0) : int32_t(UINT16_MAX);
    x = static_cast<uint16_t>(std::clamp(cx, 0, maxX));
    y = static_cast<uint16_t>(std::clamp(cy, 0, maxY));
}

uint32_t sbCoEntityPosition::s_HeadingToOrientation(float heading)
{
    // Each orientation covers an eighth of a turn on both sides of its axis, so NORTH takes both
    // ends of the range. A heading of 100 degrees (1.745) lies between 0.785 and 2.356 and gives
    // WEST; 350 degrees (6.109) is beyond the last limit, 5.498, and gives NORTH.
    const float h = s_ReduceAngle(heading);
    if (h < kPi / 4.0f)
        return sbORIENTATION_NORTH;
    if (h < 3.0f * kPi / 4.0f)
        return sbORIENTATION_WEST;
    if (h < 5.0f * kPi / 4.0f)
        return sbORIENTATION_SOUTH;
    if (h < 7.0f * kPi / 4.0f)
        return sbORIENTATION_EAST;
    return sbORIENTATION_NORTH;
}

// Rounds to the nearest integer with halves going towards zero: 2.5 gives 2 and -2.5 gives -2,
// while 2.6 gives 3. Working on the absolute value keeps the result symmetric around the entity,
// which std::floor on the signed value would not.
int32_t sbCoEntityPosition::s_Round(float value)
{
    const float a = std::fabs(value);
    const float f = std::floor(a);
    const float r = (a - f > 0.5f) ? f + 1.0f : f;
    return static_cast<int32_t>(value < 0.0f ? -r : r);
}

void sbCoEntityPosition::UpdateGridPosition(const sbSPosition& oldPose, const sbSPosition& newPose, bool move)
{
    // The swap must come before the builders, which fill m_footprint from empty. When a builder
    // returns early, for example because the occupation is inactive, the record erases the old
    // cells and paints none. A manual footprint is not rebuilt, so it is left in place.
    if (m_occupationMode != sbOCCUPATION_MANUAL)
    {
        m_previousFootprint.swap(m_footprint); // the footprint painted so far becomes the previous one
        m_footprint.clear();
    }
    else if (m_previousFootprint.empty() && !m_footprint.empty() && !move)
        m_previousFootprint = m_footprint;
    m_orientation = s_HeadingToOrientation(newPose.rotation.z);
    // GetGridCell reads m_pose and not newPose, so callers must already have stored the new pose.
    // The automatic builder needs the refreshed cell, because its offsets are measured from it.
    GetGridCell(m_gridX, m_gridY);

    const sbFootprint* erase = &m_previousFootprint;
    const sbFootprint* paint = &m_footprint;
    switch (m_occupationMode)
    {
    case sbOCCUPATION_AUTOMATIC:
        BuildAutomaticFootprint(newPose);
        break;
    case sbOCCUPATION_RECTANGULAR:
        BuildRectangularFootprint(newPose);
        break;
    case sbOCCUPATION_MANUAL:
        if (!m_activated)
            erase = paint = nullptr; // the component's own footprint, empty in that state
        break;
    default:
        break;
    }
    // Outside the grid the footprint is still rebuilt, but nothing is sent.
    if (m_inGrid)
        SendRecord(oldPose, newPose, erase, paint, move ? kMove : kAdd);
}

void sbCoEntityPosition::BuildAutomaticFootprint(const sbSPosition& pose)
{
    if (!m_node || !m_activated || !m_grid || m_grid->GetWidth() == 0)
        return;
    // The four ground corners of the node's box are turned by the matrix alone; the translation is
    // added later from the pose. The bounds of the turned corners give the range of cells to test,
    // which can be larger than the shape itself, and PickFootprintCell then drops the cells the
    // entity does not cover.
    const mmMatrix44& world = m_node->GetWorldMatrix();
    const mmAABB& box = m_nodeBox;
    const float xs[4] = {box.min.x, box.min.x, box.max.x, box.max.x};
    const float ys[4] = {box.min.y, box.max.y, box.max.y, box.min.y};
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (int32_t i = 0; i < 4; ++i)
    {
        const float rx = xs[i] * world.m[0][0] + ys[i] * world.m[1][0];
        const float ry = xs[i] * world.m[0][1] + ys[i] * world.m[1][1];
        if (i == 0 || rx < x0)
            x0 = rx;
        if (i == 0 || rx > x1)
            x1 = rx;
        if (i == 0 || ry < y0)
            y0 = ry;
        if (i == 0 || ry > y1)
            y1 = ry;
    }
    const int32_t lastX = int32_t(m_grid->GetWidth()) - 1;
    const int32_t lastY = int32_t(m_grid->GetHeight()) - 1;
    // Clamping to the last cell keeps the loops inside the grid. A box wholly beyond an edge still
    // yields the cells of that edge, and the picking decides about them.
    const int32_t cx0 = std::clamp(sbWorldToCell(x0 + pose.position.x), 0, lastX);
    const int32_t cx1 = std::clamp(sbWorldToCell(x1 + pose.position.x), 0, lastX);
    const int32_t cy0 = std::clamp(sbWorldToCell(y0 + pose.position.y), 0, lastY);
    const int32_t cy1 = std::clamp(sbWorldToCell(y1 + pose.position.y), 0, lastY);
    // Picking starts this far above the entity's own height, so the distance must exceed the
    // height of its model.
    const float z = m_pickDistance + pose.position.z;
    const uint16_t flag = sbCellManager::OccupationTypeToFlag(m_occupationType);
    for (int32_t y = cy0; y <= cy1; ++y)
        for (int32_t x = cx0; x <= cx1; ++x)
        {
            // Cells are stored as offsets from the entity's cell, so the set stays valid when the
            // entity changes cell: entity in column 10, cell in column 12, offset 2.
            const int32_t dx = x - int32_t(m_gridX);
            const int32_t dy = y - int32_t(m_gridY);
            if (PickFootprintCell(z, dx, dy))
                m_footprint.insert(sbFootprintCell{dx, dy, flag});
        }
}

bool sbCoEntityPosition::PickFootprintCell(float z, int32_t dx, int32_t dy) const
{
    // The picking test belongs to automatic mode; in the other modes the cell is accepted.
    if (m_occupationMode != sbOCCUPATION_AUTOMATIC)
        return true;
    sbScenePicker* picker = m_grid ? m_grid->GetGroundPicker() : nullptr;
    if (!picker)
        return false;
    const uint32_t own = m_entity ? m_entity->GetUID() : GetOwnerUID();
    const float cx = sbCellCentre(int32_t(m_gridX) + dx);
    const float cy = sbCellCentre(int32_t(m_gridY) + dy);
    // The first probe is the cell's centre, the other four lie 25 units from it on each axis. A
    // hit at the centre is enough. Otherwise m_pickNumber of the others must hit: with 2, a missed
    // centre and hits on the first and third outer probes accept the cell. A number above 4 leaves
    // the decision to the centre, and 0 accepts the cell after the first probe.
    static constexpr float kOffsets[5][2] = {{0, 0}, {-25, 25}, {25, 25}, {25, -25}, {-25, -25}};
    uint32_t count = 0;
    for (int32_t i = 0; i < 5; ++i)
    {
        bool hit = false;
        for (sgINode* node : picker->PickDown(mmPnt3<float>(cx + kOffsets[i][0], cy + kOffsets[i][1], z)))
        {
            // The limit is tested before the cast, because smaller user data is not an entity
            // pointer. The loop goes on past nodes of other entities, so something lying above
            // this entity does not hide it.
            const uintptr_t user = node->GetUserData();
            if (user >= sgUSER_DATA_ENTITY_MIN && reinterpret_cast<const weEntity*>(user)->GetUID() == own)
            {
                hit = true;
                break;
            }
        }
        if (hit && i == 0)
            return true;
        if (hit)
            ++count;
        if (count >= m_pickNumber)
            return true;
    }
    return false;
}

void sbCoEntityPosition::BuildRectangularFootprint(const sbSPosition& pose)
{
    // Without a grid no cell can be occupied: the footprint is built when the entity enters one.
    if (m_rectSizeX == 0 || m_rectSizeY == 0 || !m_activated || !m_grid || m_grid->GetWidth() == 0 ||
        m_grid->GetHeight() == 0)
        return;
    int32_t xmin, xmax, ymin, ymax;
    // The extents are taken for an unturned rectangle around cell (0, 0) and then turned by the
    // exact heading, not by the four-way orientation. All of this is in cell units: at 90 degrees
    // the corner (2, 0) becomes (0, 2).
    sbCellManager::FootprintExtents(0, 0, sbORIENTATION_NORTH, m_rectSizeX, m_rectSizeY, xmin, xmax, ymin, ymax);
    const float h = pose.rotation.z;
    const float c = std::cos(h);
    const float s = std::sin(h);
    const float px[4] = {float(xmin), float(xmin), float(xmax), float(xmax)};
    const float py[4] = {float(ymin), float(ymax), float(ymax), float(ymin)};
    mmPnt3<float> corner[4];
    for (int32_t i = 0; i < 4; ++i)
        corner[i] = mmPnt3<float>(px[i] * c - py[i] * s, px[i] * s + py[i] * c, 0.0f);
    const uint16_t flag = sbCellManager::OccupationTypeToFlag(m_occupationType);

    float x0 = corner[0].x, x1 = corner[0].x, y0 = corner[0].y, y1 = corner[0].y;
    for (const mmPnt3<float>& p : corner)
    {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // The size comes from data: only the cells that can lie on the grid are listed, relative to the
    // cell the footprint is painted from, so that a rectangle far larger than the grid costs no more
    // than the grid. A rectangle that does not fit the grid at all is reported (once).
    const int32_t width = m_grid->GetWidth();
    const int32_t height = m_grid->GetHeight();
    const int64_t originX = sbWorldToCell(pose.position.x);
    const int64_t originY = sbWorldToCell(pose.position.y);
    // The limits are offsets from the entity's cell. With a grid 100 wide, the entity in column 98
    // and the rectangle reaching from -3 to 3, the first column is max(-3, -98) = -3 and the last
    // is min(3, 100 - 1 - 98) = 1. The 64-bit type keeps the negation and the subtraction from
    // overflowing for far positions.
    const int64_t firstX = std::max<int64_t>(s_Round(x0), -originX);
    const int64_t lastX = std::min<int64_t>(s_Round(x1), width - 1 - originX);
    const int64_t firstY = std::max<int64_t>(s_Round(y0), -originY);
    const int64_t lastY = std::min<int64_t>(s_Round(y1), height - 1 - originY);
    // The span covers one cell more than the difference of its ends, hence the >=: on a grid 10
    // wide, -5 to 4 fits with 10 cells, while -5 to 5 needs 11 and is reported.
    if (!m_oversizeReported &&
        (int64_t(s_Round(x1)) - s_Round(x0) >= width || int64_t(s_Round(y1)) - s_Round(y0) >= height))
    {
        m_oversizeReported = true;
        kxERROR(kxERR_FAILED,
                "Entity %d: occupation rectangle %d x %d does not fit the grid (%d x %d); only its cells on the "
                "grid are occupied",
                int32_t(m_entity ? m_entity->GetUID() : GetOwnerUID()), int32_t(m_rectSizeX), int32_t(m_rectSizeY),
                width, height);
    }
    // The rectangle lies wholly off the grid, so the footprint stays empty.
    if (firstX > lastX || firstY > lastY)
        return;

    // A rectangle within 0.01 radian of a quarter turn is filled as its bounding box. Both ends
    // are tested because rounding can leave the remainder of an exact quarter turn just above 0 or
    // just below the full quarter.
    const float r = std::fmod(std::fabs(h), kHalfPi);
    if (r < 0.01f || r > kHalfPi - 0.01f)
    {
        for (int64_t x = firstX; x <= lastX; ++x) // in the footprint's own order: each cell appends
            for (int64_t y = firstY; y <= lastY; ++y)
                m_footprint.insert(sbFootprintCell{int32_t(x), int32_t(y), flag});
        return;
    }

    // The corners run around the rectangle, so the neighbours of the lowest one are its left and
    // right corners and the one two steps on is the top. Adding 3 modulo 4 steps back by one
    // without a negative index.
    int32_t low = 0;
    for (int32_t i = 1; i < 4; ++i)
        if (corner[i].y < corner[low].y)
            low = i;
    mmPnt3<float> left = corner[(low + 3) % 4];
    mmPnt3<float> right = corner[(low + 1) % 4];
    // Which neighbour lies on the left depends on the heading, so they are ordered by x.
    if (right.x < left.x)
        std::swap(left, right);
    const mmPnt3<float>& bottom = corner[low];
    const mmPnt3<float>& top = corner[(low + 2) % 4];
    // Rows come bottom to top, the footprint orders by column first: the cells are gathered and
    // sorted once.
    static thread_local std::vector<sbFootprintCell> cells; // kept from one build to the next
    cells.clear();
    // Walks up the turned rectangle row by row and fills from its left edge to its right edge. A
    // square of corners (-2, -2) to (2, 2) turned by 45 degrees has its lowest corner at (0,
    // -2.83): that row gets column 0, and the next, at y = -1.83, gets columns -1 to 1.
    for (float y = bottom.y; y <= top.y; y += 1.0f)
    {
        const int32_t row = s_Round(y);
        if (row < firstY)
            continue;
        if (row > lastY)
            break; // rows only grow
        // Each side has two edges that meet at its outer corner: below that corner the edge from
        // the bottom applies, above it the edge to the top.
        const float lx = y < left.y ? Interpolate(bottom, left, y) : Interpolate(left, top, y);
        const float rx = y < right.y ? Interpolate(bottom, right, y) : Interpolate(right, top, y);
        const int64_t from = std::max<int64_t>(s_Round(lx), firstX);
        const int64_t to = std::min<int64_t>(s_Round(rx), lastX);
        for (int64_t x = from; x <= to; ++x)
            cells.push_back(sbFootprintCell{int32_t(x), row, flag});
    }
    m_footprint.assign(cells);
}

// ---------------------------------------------------------------------------------------------------
// Moves

void sbCoEntityPosition::Move(const sbSPosition& pose, bool follow, int32_t keepLink)
{
    // Copied before the base class changes m_pose, since FollowMove needs the old pose for the
    // cells to erase.
    const sbSPosition old = m_pose;
    sbSPosition reduced = pose;
    reduced.rotation = mmPnt3<float>(s_ReduceAngle(pose.rotation.x), s_ReduceAngle(pose.rotation.y),
                                     s_ReduceAngle(pose.rotation.z));
    // The angles are compared in reduced form, so a turn by a full circle is no move and causes no
    // grid or link work.
    if (!PoseChanged(old, reduced))
        return;
    sbCoSimplePosition::Move(pose, follow, 0);
    FollowMove(old, follow, keepLink);
}

void sbCoEntityPosition::FollowMove(const sbSPosition& oldPose, bool follow, int32_t keepLink)
{
    const mmMatrix44 mine = PoseMatrix(m_pose);
    // Children are moved before this entity's own footprint is updated further down.
    const LinkSet linked = m_linked; // a child may detach itself while it moves
    for (uint32_t id : linked)
    {
        sbCoEntityPosition* child = s_PositionOf(id);
        if (!child || !child->m_relative)
            continue;
        mmMatrix44 world;
        world.SetProduct(mine, *child->m_relative); // the relative matrix applies first
        // The 1 keeps the child's relative matrix as it is. With 0 the child would recompute it
        // from its parent after each move, and rounding errors would build up.
        child->Move(PoseOfMatrix(world), follow, 1);
    }
    // An entity that moves by itself stays linked but changes its place relative to its parent, so
    // the relative matrix is computed again. With an unturned parent at x = 100 and this entity
    // moved to 130, the offset becomes 30; if the parent then goes to 150, the child goes to 180.
    if (m_parent && !keepLink)
        if (sbCoEntityPosition* parent = s_PositionOf(m_parent))
        {
            mmMatrix44 inverse;
            // When the parent's matrix has no inverse, the old relative matrix stays in force.
            if (inverse.SetInverse(PoseMatrix(parent->m_pose)))
            {
                if (!m_relative)
                    m_relative = new mmMatrix44();
                m_relative->SetProduct(inverse, mine);
                // The number of links has not changed, so the entries are rewritten and none is
                // removed.
                parent->RewriteLinkProperties(uint32_t(parent->m_linked.size()));
            }
        }
    if (m_inGrid)
        UpdateGridPosition(oldPose, m_pose, true);
}

void sbCoEntityPosition::PlaceInGrid(const sbSPosition& pose, bool ghost)
{
    // Outside the grid there are no cells to repaint: the pose and the ghost flag are stored and
    // used when the entity is added.
    if (!m_inGrid)
    {
        Place(pose);
        m_ghost = ghost;
        return;
    }
    // The ghost change is made where the footprint is painted now; then the footprint follows the
    // entity to its new place (the stored pose changes first, so Move alone would see no change).
    SetGhostMode(ghost);
    const sbSPosition old = m_pose;
    Place(pose);
    // FollowMove is called with keepLink 0, so a linked entity placed this way gets a new offset
    // to its parent, and its own children come along.
    if (PoseChanged(old, m_pose))
        FollowMove(old, false, 0);
}

void sbCoEntityPosition::MoveToCell(int32_t x, int32_t y)
{
    sbSPosition pose = m_pose;
    // The position and its copy in x and y must change together. Height and rotation are kept.
    pose.position.x = pose.x = sbCellCentre(x);
    pose.position.y = pose.y = sbCellCentre(y);
    Move(pose, false, 0);
}

// ---------------------------------------------------------------------------------------------------
// Occupation settings

void sbCoEntityPosition::SetGhostMode(bool on)
{
    if (on == m_ghost)
        return;
    // With nothing painted, storing the flag is enough; the next AddToGrid uses it.
    if (!m_inGrid || !m_grid)
    {
        m_ghost = on;
        return;
    }
    // The cells count their holders per flag, so the removal must name the type that was painted.
    // Changing m_ghost first would take back a flag that was not set and leave the old one on the
    // cells.
    SendRecord(m_pose, m_pose, &m_footprint, &m_footprint, kRemove); // with the current type
    m_ghost = on;
    SendRecord(m_pose, m_pose, &m_footprint, &m_footprint, kAdd);
}

void sbCoEntityPosition::SetOccupationActive(bool on)
{
    if (on == m_activated)
        return;
    // The lock refuses switching off, not switching on. SetOccupationLocked depends on this when
    // it activates the occupation.
    if (!on && m_occupationLocked)
        return;
    if (m_occupationMode != sbOCCUPATION_MANUAL)
    {
        m_activated = on;
        // The pose is the same on both sides, so the move just exchanges the old cells for the new
        // ones. When switching off, the builders leave the footprint empty.
        UpdateGridPosition(m_pose, m_pose, true);
        return;
    }
    // Manual mode: the designer's set is kept aside while inactive. The record names exactly the cells
    // that were painted and those to paint, so that the holder counts stay balanced.
    m_activated = on;
    const sbFootprint none;
    if (on)
    {
        // The kept set is copied and not moved, so both footprints are equal while the occupation
        // is active and the next move erases the right cells.
        m_footprint = m_previousFootprint;
        if (m_inGrid)
            SendRecord(m_pose, m_pose, &none, &m_footprint, kMove);
    }
    else
    {
        const sbFootprint painted = m_footprint;
        m_previousFootprint = m_footprint;
        m_footprint.clear();
        if (m_inGrid)
            SendRecord(m_pose, m_pose, &painted, &none, kMove);
    }
}

void sbCoEntityPosition::SetOccupationLocked(bool on)
{
    m_occupationLocked = on;
    // Locking switches an inactive occupation on. Unlocking leaves it as it is.
    if (on && !m_activated)
        SetOccupationActive(true);
}

void sbCoEntityPosition::SetOccupationMode(uint32_t mode)
{
    if (mode == m_occupationMode)
        return;
    m_occupationMode = mode;
    // Manual mode starts from the cells painted so far, so the grid needs no record. When leaving
    // manual mode, UpdateGridPosition swaps the manual set into the previous footprint and thereby
    // erases it.
    if (mode == sbOCCUPATION_MANUAL)
        m_previousFootprint = m_footprint;
    else
        UpdateGridPosition(m_pose, m_pose, true);
}

void sbCoEntityPosition::AddOccupationCell(int32_t x, int32_t y, uint16_t flag)
{
    // The mode changes before the activation, so that an active automatic or rectangular footprint
    // is taken over as the start of the manual set. The cell is given in grid coordinates and
    // stored as an offset: for an entity in cell (10, 20), cell (12, 19) becomes (2, -1).
    SetOccupationMode(sbOCCUPATION_MANUAL);
    SetOccupationActive(true);
    if (!m_footprint.insert(sbFootprintCell{x - int32_t(m_gridX), y - int32_t(m_gridY), flag}).second)
        return;
    // At this point the previous footprint still lacks the new cell, so the record erases the old
    // set and paints the new one. The copy on the next line makes them equal again for later
    // moves.
    UpdateGridPosition(m_pose, m_pose, true);
    m_previousFootprint = m_footprint;
}

void sbCoEntityPosition::RemoveOccupationCell(int32_t x, int32_t y, uint16_t flag)
{
    SetOccupationMode(sbOCCUPATION_MANUAL);
    SetOccupationActive(true);
    // The flag is part of what is looked up, so it must be the one the cell was added with. When
    // nothing is found, the switch to active manual mode still remains.
    if (m_footprint.erase(sbFootprintCell{x - int32_t(m_gridX), y - int32_t(m_gridY), flag}) == 0)
        return;
    UpdateGridPosition(m_pose, m_pose, true);
    m_previousFootprint = m_footprint;
}

void sbCoEntityPosition::SetPickNumber(uint32_t n)
{
    m_pickNumber = n;
    // The other modes do not pick, so the number is stored for a later switch to automatic mode.
    if (m_occupationMode == sbOCCUPATION_AUTOMATIC)
        UpdateGridPosition(m_pose, m_pose, true);
}

void sbCoEntityPosition::SetPickDistance(float distance)
{
    m_pickDistance = distance;
    // The start height can change which cells are hit, so an automatic footprint is rebuilt in
    // place.
    if (m_occupationMode == sbOCCUPATION_AUTOMATIC)
        UpdateGridPosition(m_pose, m_pose, true);
}

// ---------------------------------------------------------------------------------------------------
// Links

sbCoEntityPosition* sbCoEntityPosition::s_PositionOf(uint32_t uid)
{
    // Links hold UIDs and not pointers, so an entity that no longer exists gives null here.
    // Callers must expect that, as well as null for an entity without this component.
    wbUIDController* uids = wbUIDController::s_Get();
    if (!uids || uid == 0)
        return nullptr;
    auto* entity = dynamic_cast<weEntity*>(uids->FindObject(2, uid));
    return entity ? static_cast<sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
}

void sbCoEntityPosition::RewriteLinkProperties(uint32_t oldCount)
{
    if (!m_props)
        return;
    char key[32];
    // Entries are numbered by their place in the link set, so adding or removing a link can
    // renumber others and all of them are written again. A link whose child cannot be found still
    // takes its number.
    uint32_t index = 0;
    for (uint32_t id : m_linked)
    {
        sbCoEntityPosition* child = s_PositionOf(id);
        geTransform t;
        if (child && child->m_relative)
            geMatrixToTransform(*child->m_relative, t);
        const char* className = "";
        if (child && child->m_entity)
            className = child->m_entity->GetPropertySet()->GetName().GetText();
        std::snprintf(key, sizeof key, "%.2d_ENTITY_CLASS", int32_t(index));
        if (wbSStringProperty* p =
                m_props->DeclareSString(className, key, kLinkedGroup, "", wpFLAG_LABEL | wpFLAG_KEPT))
            p->SetString(className);
        std::snprintf(key, sizeof key, "%.2d_ENTITY_RELATIVE_POS", int32_t(index));
        if (wbP3fProperty* p =
                m_props->DeclareP3f(kLinkedGroup, key, nullptr, wpFLAG_LABEL | wpFLAG_KEPT, ""))
            p->SetRaw(t.position);
        std::snprintf(key, sizeof key, "%.2d_ENTITY_RELATIVE_ANGLES", int32_t(index));
        if (wbP3fProperty* p =
                m_props->DeclareP3f(kLinkedGroup, key, nullptr, wpFLAG_LABEL | wpFLAG_KEPT, ""))
            p->SetRaw(t.angles);
        ++index;
    }
    // oldCount is the number of links before the change. Going from 3 links to 2 rewrites entries
    // 00 and 01 and removes the three properties of 02.
    for (; index < oldCount; ++index) // entries of links that are gone
    {
        std::snprintf(key, sizeof key, "%.2d_ENTITY_CLASS", int32_t(index));
        m_props->RemoveProperty(kLinkedGroup, key);
        std::snprintf(key, sizeof key, "%.2d_ENTITY_RELATIVE_POS", int32_t(index));
        m_props->RemoveProperty(kLinkedGroup, key);
        std::snprintf(key, sizeof key, "%.2d_ENTITY_RELATIVE_ANGLES", int32_t(index));
        m_props->RemoveProperty(kLinkedGroup, key);
    }
}

void sbCoEntityPosition::AttachEntity(uint32_t uid)
{
    const uint32_t own = m_entity ? m_entity->GetUID() : GetOwnerUID();
    sbCoEntityPosition* child = s_PositionOf(uid);
    if (!child || child == this)
        return;
    if (child->m_parent == own && m_linked.count(uid))
        return; // already ours
    // An entity follows one parent at a time. It must be detached from the other parent first.
    if (child->m_parent != 0)
    {
        kxERROR(kxERR_FAILED, "Here entity %d - Entity (%d) already linked to entity %d", int32_t(own), int32_t(uid),
                int32_t(child->m_parent));
        return;
    }
    // A link to one of our own ancestors would make every move follow itself for ever.
    for (uint32_t up = m_parent, guard = 0; up != 0 && guard < 4096; ++guard)
    {
        if (up == uid)
        {
            kxERROR(kxERR_FAILED, "Here entity %d - Entity (%d) is linked above it and cannot follow it",
                    int32_t(own), int32_t(uid));
            return;
        }
        const sbCoEntityPosition* above = s_PositionOf(up);
        up = above ? above->m_parent : 0;
    }
    mmMatrix44 inverse;
    // If no inverse exists, the identity stands in and the child's own pose becomes its relative
    // matrix.
    if (!inverse.SetInverse(PoseMatrix(m_pose)))
        inverse.SetIdentity();
    child->m_parent = own;
    if (!child->m_relative)
        child->m_relative = new mmMatrix44();
    // Attaching does not move the child; it records where the child stands as seen from this
    // entity.
    child->m_relative->SetProduct(inverse, PoseMatrix(child->m_pose)); // child first, then the inverse
    // Taken before the insertion. As the set only grows here, no old entry is removed.
    const uint32_t count = uint32_t(m_linked.size());
    m_linked.insert(uid);
    RewriteLinkProperties(count);
}

void sbCoEntityPosition::DetachEntity(uint32_t uid)
{
    if (m_linked.find(uid) == m_linked.end())
        return;
    // The child keeps its present pose. When it no longer exists, the link and its properties are
    // still removed below.
    if (sbCoEntityPosition* child = s_PositionOf(uid))
    {
        child->m_parent = 0;
        delete child->m_relative;
        child->m_relative = nullptr;
    }
    const uint32_t count = uint32_t(m_linked.size());
    m_linked.erase(uid);
    RewriteLinkProperties(count);
}

void sbCoEntityPosition::DetachAll()
{
    // DetachEntity erases from m_linked, so the loop runs over a copy.
    const LinkSet linked = m_linked;
    for (uint32_t id : linked)
    {
        // The event is pushed for a child that is still registered, even one without this
        // component, and before its link is cut.
        if (s_PositionOf(id) || (wbUIDController::s_Get() && wbUIDController::s_Get()->FindObject(2, id)))
            if (sbSimuEvents* events = sbSimuEvents::s_Get())
                events->PushEvent(sbSIMU_EVENT_REMOVE_ENTITY, 0, int32_t(id), "NONAME");
        DetachEntity(id);
    }
    if (m_parent)
    {
        const uint32_t own = m_entity ? m_entity->GetUID() : GetOwnerUID();
        // The parent's DetachEntity normally clears this entity's parent and relative matrix as
        // well. The lines after it cover a parent that is gone, and deleting the matrix again does
        // no harm because the pointer is null by then.
        if (sbCoEntityPosition* parent = s_PositionOf(m_parent))
            parent->DetachEntity(own);
        m_parent = 0; // also when the parent is gone
        delete m_relative;
        m_relative = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------
// Property observers: the proposed value is stored through the component's own operations.

bool sbCoEntityPosition::s_OnActivated(const kxString*, const kxString*, const void* proposed, void* user)
{
    // In each of these handlers the untyped value is read with the type its property was declared
    // with in Init. A changed declaration needs the same change in the handler.
    static_cast<sbCoEntityPosition*>(user)->SetOccupationActive(*static_cast<const bool*>(proposed));
    return true;
}

bool sbCoEntityPosition::s_OnOccupationMode(const kxString*, const kxString*, const void* proposed, void* user)
{
    static_cast<sbCoEntityPosition*>(user)->SetOccupationMode(*static_cast<const uint32_t*>(proposed));
    return true;
}

bool sbCoEntityPosition::s_OnPickNumber(const kxString*, const kxString*, const void* proposed, void* user)
{
    static_cast<sbCoEntityPosition*>(user)->SetPickNumber(*static_cast<const uint32_t*>(proposed));
    return true;
}

bool sbCoEntityPosition::s_OnPickDistance(const kxString*, const kxString*, const void* proposed, void* user)
{
    static_cast<sbCoEntityPosition*>(user)->SetPickDistance(*static_cast<const float*>(proposed));
    return true;
}

bool sbCoEntityPosition::s_OnGridX(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* self = static_cast<sbCoEntityPosition*>(user);
    // MoveToCell centres both coordinates, so setting the column also brings the entity to the
    // middle of its present row.
    self->MoveToCell(*static_cast<const uint16_t*>(proposed), self->m_gridY);
    return true;
}

bool sbCoEntityPosition::s_OnGridY(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* self = static_cast<sbCoEntityPosition*>(user);
    self->MoveToCell(self->m_gridX, *static_cast<const uint16_t*>(proposed));
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Block

bool sbCoEntityPosition::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (!sbCoSimplePosition::Serialize(stream, version))
        return false;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    // The stored version decides which fields follow. The order of the tests below is the layout
    // of the block, not the order of the versions, so the fields must not be rearranged.
    uint8_t stored = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    if (!stream.Move(m_orientation) || !stream.MoveBool(m_ghost) || !stream.MoveBool(m_inGrid))
        return false;
    if (reading)
        m_inGrid = false; // the simulation adds the entity again at level start
    if (stored >= 10 && !stream.MoveBool(m_movable))
        return false;
    if (stored == 7)
    {
        if (!stream.Skip(sizeof(uint32_t))) // a word this version wrote and nothing reads
            return false;
    }
    if (stored >= 7)
    {
        uint32_t count = uint32_t(m_linked.size());
        if (!stream.Move(count))
            return false;
        if (!reading)
        {
            for (uint32_t id : m_linked)
            {
                // Move takes a variable it may write to, and the elements of the set are constant,
                // hence the copy.
                uint32_t value = id;
                if (!stream.Move(value))
                    return false;
                const sbCoEntityPosition* child = s_PositionOf(id);
                mmMatrix44 relative;
                if (child && child->m_relative)
                    relative = *child->m_relative;
                else
                    relative.SetIdentity(); // a link whose child is gone still keeps the layout
                if (!relative.Serialize(stream))
                    return false;
            }
        }
        else
        {
            // An entry has 68 bytes from version 9 on, a 4-byte UID and a matrix of 16 floats;
            // before that it is the UID alone. The count is checked before the loop relies on it.
            if (!stream.CanRead(stored >= 9 ? 68 : 4, count, "linked entities"))
                return false;
            for (uint32_t i = 0; i < count; ++i)
            {
                uint32_t id = 0;
                if (!stream.Move(id))
                    return false;
                // The link can be refused, for instance when the entity is unknown or has another
                // parent. The matrix is read in either case, to keep the stream in step.
                AttachEntity(id);
                if (stored >= 9)
                {
                    mmMatrix44 relative;
                    if (!relative.Serialize(stream))
                        return false;
                    sbCoEntityPosition* child = s_PositionOf(id);
                    // The saved matrix replaces the one AttachEntity has just derived from the
                    // present poses, provided the link was accepted.
                    if (child && m_linked.count(id) && child->m_relative)
                        *child->m_relative = relative;
                }
            }
        }
    }
    if (stored >= 4 && (!stream.Move(m_rectSizeX) || !stream.Move(m_rectSizeY)))
        return false;
    // Read before the footprint, because the choice of the set below depends on it.
    if (stored >= 6 && !stream.MoveBool(m_activated))
        return false;
    if (stored >= 5 && !stream.Move(m_occupationType))
        return false;
    if (stored >= 3)
    {
        // The mode has 32 bits in memory but 16 in the stream, so it passes through a local
        // variable.
        uint16_t mode = static_cast<uint16_t>(m_occupationMode);
        if (!stream.Move(mode) || !stream.Move(m_pickDistance) || !stream.Move(m_pickNumber))
            return false;
        m_occupationMode = mode;
        // In inactive manual mode the set kept aside is the one that is saved. Reading puts it
        // back in the same place, so a later activation restores it.
        const bool aside = m_occupationMode == sbOCCUPATION_MANUAL && !m_activated;
        sbFootprint& cells = aside ? m_previousFootprint : m_footprint;
        uint32_t count = uint32_t(cells.size());
        if (!stream.Move(count))
            return false;
        if (!reading)
        {
            for (const sbFootprintCell& c : cells)
            {
                sbFootprintCell e = c;
                if (!stream.Move(e.dx) || !stream.Move(e.dy) || !stream.Move(e.flag))
                    return false;
            }
        }
        else
        {
            // Ten bytes per cell: two 4-byte offsets and a 2-byte flag.
            if (!stream.CanRead(10, count, "footprint cells"))
                return false;
            m_footprint.clear();
            m_previousFootprint.clear();
            // Gathered and sorted once: the count comes from the file, and inserting cells one by one
            // in the wrong order would move the whole set for each. A cell further from the entity
            // than any grid is wide cannot be occupied and is dropped.
            std::vector<sbFootprintCell> read;
            read.reserve(count);
            uint32_t dropped = 0;
            for (uint32_t i = 0; i < count; ++i)
            {
                sbFootprintCell e{0, 0, 0};
                if (!stream.Move(e.dx) || !stream.Move(e.dy) || !stream.Move(e.flag))
                    return false;
                // Widened to 64 bits first, because the absolute value of the smallest 32-bit
                // integer does not fit in 32 bits. A dropped cell has already been read, so the
                // next one starts at the right place.
                if (std::abs(int64_t(e.dx)) > UINT16_MAX || std::abs(int64_t(e.dy)) > UINT16_MAX)
                    ++dropped;
                else
                    read.push_back(e);
            }
            cells.assign(read);
            // One message gives the number of dropped cells, so that a damaged block does not fill
            // the log.
            if (dropped)
                kxERROR(kxERR_FAILED, "Entity %d: %u footprint cells lie outside any grid and are dropped",
                        int32_t(m_entity ? m_entity->GetUID() : GetOwnerUID()), dropped);
        }
    }
    return wbSerializeTag(stream, wbTAG_END);
}
