#pragma once
// The fire manager: the component manager of the fire simulation, named "FireManager", created and
// owned by the simulation manager. It creates the hot-point (0xFE00) and smoke-point (0xFE01)
// components of fire entities (types 11 and 12), answers which hot points lie near a point, and,
// while a level of type 0 exists, paints the discs of cell flags of its points into the cell grid
// through a paint raster record: every fire point painted into the grid paints its discs, and erases
// them when it is erased. A disc of range r covers the cells of radius (r + 100) cm:
//
//   flag    point   range                               sphere test  when
//   0x0002  hot     LifeDamageRange                     yes          while active
//   0x0004  hot     HeatRange (becomes the registered)   yes          while active
//   0x0008  hot     LightingRange                       no           always
//   0x0010  smoke   HeatRange                           yes          while active
//   0x0020  smoke   InfluenceRange                      no           always
//
// A range of 0 or less paints nothing. Each disc registers the point's entity in its cells. The fire
// simulation proper (growth, spreading, links, extinction) joins this manager with its own subsystem.
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>

class sbGridManager;
class sfiCoHotPoint;
struct cglSFrameInfo;
struct sbSGridEntity;

class sfiFireManager : public weComponentManager
{
public:
    sfiFireManager(); // named "FireManager", no grid, no point
    ~sfiFireManager() override;

    // Creates the manager (build state 1) with the simulation manager's property set.
    void Init(wpPropertySet* simulationProperties);

    using weComponentManager::LevelCreate;
    // Level type 0 with a grid: registers the paint raster record on the grid. Always true.
    bool LevelCreate(uint32_t levelType, wpPropertySet* levelProperties, sbGridManager* grid);
    // Takes the record off the grid of the level created last.
    void LevelRelease(uint32_t levelType) override;

    // A hot-point component for an entity of type 11, a smoke-point component for type 12.
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    void DestroyComponents(weEntity* entity) override;
    // The level's hot points: a hot point is known from the moment its entity enters a level until
    // it leaves (or its components are destroyed).
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override;

    using weComponentManager::Update;
    // One fire step, run only when the run gate lets the fire through (run mode 0, or 1 with flag
    // 0x01); the points' own evolution comes with the fire simulation.
    void Update(const cglSFrameInfo* step);

    // Every hot-point entity of the level whose position lies within radius (3-D, bounds included) of
    // the point, into points (ordered by unique id).
    void CollectHotPointsInRadius(float x, float y, float z, float radius, sbEntitySet& points) const;

    // The paint raster callbacks: the discs of the record's entity at its first pose.
    static void s_PaintPointDiscs(const sbSGridEntity& record, void* user);
    static void s_ErasePointDiscs(const sbSGridEntity& record, void* user);

    sbGridManager* GetGrid() const { return m_grid; }
    uint32_t GetStepCount() const { return m_steps; } // steps the run gate let through

private:
    void PaintDiscs(const sbSGridEntity& record, bool paint);

    sbGridManager* m_grid;               // not owned
    wpPropertySet* m_simulationProperties; // not owned
    kxVector<sfiCoHotPoint*> m_hotPoints;  // the hot points of the level, in the order they entered
    uint32_t m_steps;
};
