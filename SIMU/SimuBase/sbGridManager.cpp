/*
 * Keeps cells, quadtree, sectors and observers in step as entities enter, move and leave the grid.
 * Each entity operation first resolves the record's entity pointer, then runs the parts chosen by
 * the mode bits. Painting and erasing both work at the record's oldPose, so a move erases there
 * and then paints a copy whose oldPose is the new pose. Observers hear of an arrival or a move
 * once the structures have changed, but of a removal beforehand.
 */
#include "SIMU/SimuBase/sbGridManager.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbScenePicker.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <climits>

// Shared by all grid managers, so the last SetScene wins and a null root withdraws the scene.
sgINode* sbGridManager::s_levelScene = nullptr;

namespace
{
bool Has(uint8_t mode, uint8_t part)
{
    // sbGRID_ALL switches on every part: mode 0x01 passes for cells and quadtree alike, while mode
    // 0x02 passes for cells only.
    return (mode & (sbGRID_ALL | part)) != 0;
}

const sbCoEntityPosition* PositionOf(const weEntity* entity)
{
    return entity ? static_cast<const sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION))
                  : nullptr;
}

// Whether a footprint cell's grid coordinates can be formed at all (the cell manager then skips those
// beyond the grid): far cells of a footprint read from a file would overflow them.
bool Addressable(int32_t x, int32_t y, const sbFootprintCell& c)
{
    // The sum is made in 64 bits because signed 32-bit overflow is undefined: x 10 with dx
    // 2147483647 gives 2147483657, which is refused here.
    const int64_t cx = int64_t(x) + c.dx;
    const int64_t cy = int64_t(y) + c.dy;
    return cx >= INT32_MIN && cx <= INT32_MAX && cy >= INT32_MIN && cy <= INT32_MAX;
}

bool IsFirePoint(const weEntity* entity)
{
    // The entity must not be null; PaintEntity knows this from the position it found, EraseEntity
    // from its own test.
    return entity->GetType() == sbENTITY_HOTPOINT || entity->GetType() == sbENTITY_SMOKEPOINT;
}
} // namespace

sbGridManager::sbGridManager()
{
    m_observers.reserve(40);
}

sbGridManager::~sbGridManager()
{
    sbGridManager::Release();
}

bool sbGridManager::Init(int32_t sizeX, int32_t sizeY)
{
    m_quadTree.Init(float(sizeX) * sbCELL_SIZE, float(sizeY) * sbCELL_SIZE);
    if (!sbCellManager::Init(sizeX, sizeY))
        return false;
    return m_sectors.Init(this);
}

void sbGridManager::Release()
{
    // The sector manager was given this grid in Init, so it is released while the cells still
    // exist.
    m_sectors.Release();
    sbCellManager::Release();
    m_quadTree.Release();
}

void sbGridManager::SetScene(sgINode* sceneRoot)
{
    if (sbScenePicker* picker = GetGroundPicker())
        picker->SetScene(sceneRoot);
    s_levelScene = sceneRoot;
}

void sbGridManager::AddObserver(const sbGridObserver& observer)
{
    // Capacity doubles when full, for example from 40 to 80; the minimum of 1 covers a capacity of
    // 0, which doubling would leave at 0.
    if (m_observers.size() == m_observers.capacity())
        m_observers.reserve(std::max<size_t>(1, m_observers.size() * 2));
    m_observers.push_back(observer);
}

bool sbGridManager::RemoveObserver(const sbGridObserver& observer)
{
    auto it = std::find(m_observers.begin(), m_observers.end(), observer);
    if (it == m_observers.end())
        return false;
    m_observers.erase(it);
    return true;
}

void sbGridManager::ResolveEntity(sbSGridEntity& record)
{
    // A pointer already set is kept without checking it against the uid, and uid 0 means there is
    // nothing to look up.
    if (record.entity || record.uid == 0)
        return;
    // The entity stays null when there is no controller, or when the object found is not a
    // weEntity, since dynamic_cast then yields null.
    if (wbUIDController* uids = wbUIDController::s_Get())
        record.entity = dynamic_cast<weEntity*>(uids->FindObject(2, record.uid));
}

bool sbGridManager::AddEntity(sbSGridEntity& record, uint8_t mode)
{
    ResolveEntity(record);
    if (Has(mode, sbGRID_CELLS) && !PaintEntity(record))
        return false;
    if (Has(mode, sbGRID_QUADTREE) && !m_quadTree.AddEntity(record))
        return false;
    for (size_t i = 0; i < m_observers.size(); ++i) // by index: a callback may change the list
    {
        // Copied rather than referenced, because a callback that adds an observer may reallocate
        // the list. The size is read again on each pass, so an observer appended during the round
        // is called in it too.
        const sbGridObserver o = m_observers[i];
        if (o.add)
            o.add(record, o.user);
    }
    return true;
}

bool sbGridManager::RemoveEntity(sbSGridEntity& record, uint8_t mode)
{
    ResolveEntity(record);
    // Observers run while the entity's node and cells are still in place, so they can still query
    // them.
    for (size_t i = 0; i < m_observers.size(); ++i) // by index: a callback may change the list
    {
        const sbGridObserver o = m_observers[i];
        if (o.remove)
            o.remove(record, o.user);
    }
    if (Has(mode, sbGRID_QUADTREE) && !m_quadTree.RemoveEntity(record))
        return false;
    if (Has(mode, sbGRID_CELLS))
        EraseEntity(record);
    return true;
}

bool sbGridManager::MoveEntity(sbSGridEntity& record, uint8_t mode)
{
    ResolveEntity(record);
    bool ok = true;
    if (Has(mode, sbGRID_CELLS))
        ok = MoveEntityCells(record) && ok;
    // The call stands to the left of && so that it runs whatever ok holds; swapping the operands
    // would skip the quadtree after an earlier failure. The observers below are told in either
    // case.
    if (Has(mode, sbGRID_QUADTREE))
        ok = m_quadTree.MoveEntity(record) && ok;
    for (size_t i = 0; i < m_observers.size(); ++i) // by index: a callback may change the list
    {
        const sbGridObserver o = m_observers[i];
        if (o.move)
            o.move(record, o.user);
    }
    return ok;
}

bool sbGridManager::PaintEntity(const sbSGridEntity& record)
{
    weEntity* entity = record.entity;
    if (const sbCoEntityPosition* position = PositionOf(entity))
    {
        // The cell comes from oldPose, even for an entity that is just entering, so callers of
        // AddEntity must have filled that pose.
        const int32_t x = sbWorldToCell(record.oldPose.position.x);
        const int32_t y = sbWorldToCell(record.oldPose.position.y);
        SetCellFlag(x, y, sbCELL_ENTITY_ORIGIN, entity);
        if (!IsFirePoint(entity))
        {
            const sbFootprint& cells = record.cellsToPaint ? *record.cellsToPaint : position->GetFootprint();
            for (const sbFootprintCell& c : cells)
                if (Addressable(x, y, c))
                    SetCellFlag(x + c.dx, y + c.dy, c.flag, entity);
        }
    }
    // These callbacks run even when the entity is null or has no position component, so they must
    // not assume that record.entity is set.
    for (const sbPaintRaster& r : GetPaintRasters())
        if (r.paint)
            r.paint(record, r.user);
    return true;
}

bool sbGridManager::EraseEntity(const sbSGridEntity& record)
{
    weEntity* entity = record.entity;
    // A position that leaves the grid while its entity destroys its components is no longer found on
    // the entity: the record's cells still say what it painted, and the cells must forget the entity.
    const sbCoEntityPosition* position = PositionOf(entity);
    // When cellsToErase is null, this condition guarantees a position, which the choice of
    // footprint below dereferences.
    if (entity && (position || record.cellsToErase))
    {
        const int32_t x = sbWorldToCell(record.oldPose.position.x);
        const int32_t y = sbWorldToCell(record.oldPose.position.y);
        if (!IsFirePoint(entity))
        {
            const sbFootprint& cells = record.cellsToErase ? *record.cellsToErase : position->GetFootprint();
            for (const sbFootprintCell& c : cells)
                if (Addressable(x, y, c))
                    UnsetCellFlag(x + c.dx, y + c.dy, c.flag, entity);
        }
        UnsetCellFlag(x, y, sbCELL_ENTITY_ORIGIN, entity);
    }
    for (const sbPaintRaster& r : GetPaintRasters())
        if (r.erase)
            r.erase(record, r.user);
    return true;
}

bool sbGridManager::MoveEntityCells(const sbSGridEntity& record)
{
    // Erasing comes first because the two footprints may overlap. With cells at dx 0 and 1 and a
    // move from x 10 to 11, the old cells are 10 and 11 and the new ones 11 and 12; erasing last
    // would act on cell 11 just after it was painted.
    EraseEntity(record);
    sbSGridEntity moved = record;
    moved.oldPose = record.newPose;
    PaintEntity(moved);
    return true;
}

bool sbGridManager::Serialize(kxStreamIO& stream, uint32_t version)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t stored = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    // Older blocks hold less: the size word exists from version 2 and the sector block from
    // version 3.
    if (stored >= 2)
    {
        // A grid of 256 by 128 packs to 0x00800100; the low half gives back 256 and the high half
        // 128.
        uint32_t size = uint32_t(GetWidth()) | (uint32_t(GetHeight()) << 16);
        if (stream.Serialize(&size, sizeof size, 1) != 1)
            return false;
        if (reading && size != (uint32_t(GetWidth()) | (uint32_t(GetHeight()) << 16)))
            kxERROR(kxERR_FAILED, "Unable to load grid file : Grid size is different (local=%d,%d  File=%d,%d)",
                    int32_t(GetWidth()), int32_t(GetHeight()), int32_t(size & 0xFFFF), int32_t(size >> 16));
    }
    if (!sbCellManager::Serialize(stream, version))
        return false;
    // A version 2 block ends after the cells, so reading sectors from it would consume the END tag
    // as sector data.
    if (stored >= 3 && !m_sectors.Serialize(stream, version))
        return false;
    // A file whose cells name sectors its tables lack would send every connectivity query outside
    // them: such cells lose their sector, with a report, instead.
    if (reading)
        m_sectors.ValidateCellSectors();
    return wbSerializeTag(stream, wbTAG_END);
}
