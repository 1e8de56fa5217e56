#pragma once
// The spatial model of one level: the cell grid, the display quadtree of the level's entity nodes,
// the grid observers and the sector manager. Entity positions enter, leave and move through it: it
// paints their footprints into the cells, moves their nodes in the quadtree and tells the observers
// (the actor manager, the fire manager and the debug display register some).
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbGridObserver.h"
#include "SIMU/SimuBase/sbQuadTreeManager.h"
#include "SIMU/SimuBase/sbSGridEntity.h"
#include "SIMU/SimuBase/sbSectorManager.h"

#include <cstdint>

class sgINode;

// Parts of the entity operations.
enum sbEGridMode : uint8_t
{
    sbGRID_ALL = 0x01,
    sbGRID_CELLS = 0x02,
    sbGRID_QUADTREE = 0x04,
    sbGRID_SECTORS = 0x08,
};

class sbGridManager : public sbCellManager
{
public:
    static constexpr uint8_t VERSION = 3; // block version written

    sbGridManager();
    ~sbGridManager() override; // Release

    // The quadtree over (width x 100, height x 100), the cell grid, then the sector manager over it;
    // the sector manager's answer (false when the grid could not be made).
    bool Init(int32_t sizeX, int32_t sizeY) override;
    // Releases the sector manager, the cell grid and the quadtree. Observers and paint rasters stay.
    void Release() override;
    // Gives the scene root to the ground picker and publishes it as the level scene.
    void SetScene(sgINode* sceneRoot);
    static sgINode* s_GetLevelScene() { return s_levelScene; }
    // Unpublishes the level scene when it is that root (its owner is about to delete it).
    static void s_ForgetLevelScene(const sgINode* sceneRoot)
    {
        if (s_levelScene == sceneRoot)
            s_levelScene = nullptr;
    }

    void AddObserver(const sbGridObserver& observer);    // appended
    bool RemoveObserver(const sbGridObserver& observer); // the first equal one; false when none
    const kxVector<sbGridObserver>& GetObservers() const { return m_observers; }

    // Paints the entity's cells, inserts its node into the quadtree, then tells the observers.
    bool AddEntity(sbSGridEntity& record, uint8_t mode);
    // Tells the observers first, then takes the node out of the quadtree and erases the cells.
    bool RemoveEntity(sbSGridEntity& record, uint8_t mode);
    // Erases the cells at the old pose and paints them at the new one, re-inserts the node, then
    // tells the observers.
    bool MoveEntity(sbSGridEntity& record, uint8_t mode);
    // The record's entity from its unique id (level group) when the pointer is null.
    static void ResolveEntity(sbSGridEntity& record);

    // sbCELL_ENTITY_ORIGIN on the cell of the first pose's position, the footprint (the record's cells to
    // paint, else the position component's) unless the entity is a hot or smoke point, then every
    // paint raster's paint callback. Always true.
    bool PaintEntity(const sbSGridEntity& record);
    // The mirror image of PaintEntity (cells to erase, then sbCELL_ENTITY_ORIGIN, then the erase callbacks);
    // the record's cells suffice when the entity no longer lists its position (it is destroying it).
    bool EraseEntity(const sbSGridEntity& record);
    // Erases at the first pose, then paints a copy whose first pose is the second. Always true.
    bool MoveEntityCells(const sbSGridEntity& record);

    // The block (version 3): BEGIN, version, the grid size (u32: width low, height high), the cell
    // block, the sector block, END. A stored size that differs is reported and read with the local
    // size. After reading, cell sector numbers outside the sector tables are cleared (reported).
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    sbQuadTreeManager& GetQuadTreeManager() { return m_quadTree; }
    sbSectorManager& GetSectorManager() { return m_sectors; }

private:
    sbQuadTreeManager m_quadTree;
    kxVector<sbGridObserver> m_observers;
    sbSectorManager m_sectors;

    static sgINode* s_levelScene;
};
