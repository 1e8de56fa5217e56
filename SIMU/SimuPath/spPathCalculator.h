#pragma once
// The calculation engine of the path module, owned by the path manager. For each request it creates
// the path data, runs the search that fits the mover (a sector route then cell legs for people, the
// vehicle planning for fire vehicles), moves every path component once per step, and cuts a path
// short when it is stopped. It registers the strap entities (ladders, doors, teleports) with the
// sector route search and answers a few route queries of the AI and the cursors.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuPath/spCellRouteCalculator.h"
#include "SIMU/SimuPath/spPFVManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"

#include <cstdint>

class sbCellManager;
class sbSectorManager;
class spCoPath;
class wpPropertySet;
struct cglSFrameInfo;
struct spDataPath;

class spPathCalculator
{
public:
    static constexpr float LONG_STEP = 101.0f;      // cm: a longer person step is diagonal
    static constexpr float SNAP_DISTANCE = 25.0f;   // cm: an arriving walker this near the goal is placed on it
    static constexpr float PEOPLE_START = 9999999.0f; // leftover time that fetches the first cell at once

    spPathCalculator();
    ~spPathCalculator(); // Release

    // Sizes the data-path table to the slot count and listens to the "2MetersGrid" mission setting.
    void Init(uint32_t slotCount);
    void Release(); // deletes every live path data; stops listening
    // Takes the level's sector manager and grid; readies the cell and sector route searches. True.
    bool LevelCreate(uint32_t levelType, wpPropertySet* levelProps, sbSectorManager* sectors);
    void LevelRelease(uint32_t levelType); // every live path data deleted, the searches released
    // Rebuilds the route graphs of both layers from the level's sector data.
    void LevelSerialize();

    // Starts the component's path (its slot is set): true when the route (people) or the planning
    // (vehicles) could start; false leaves no path data.
    bool ComputePath(spCoPath* path, const kxVector<spCoPath*>& registered);
    // The step's work of a live path: true when it goes on. False without path data (reported).
    bool ContinuePath(spCoPath* path, const cglSFrameInfo& step, const kxVector<spCoPath*>& registered);
    // One walker step: 1 moving, 2 arrived, 4 at a strap, 0 failed (-1 at a strap without record).
    int32_t WalkStep(spCoPath* path, const cglSFrameInfo& step);
    // One vehicle step: 1 or 3 (see the path states), 0 on failure.
    int32_t VehicleStep(spCoPath* path, const kxVector<spCoPath*>& registered);
    // The component's step: its live path continued, then a vehicle with manoeuvres driven along
    // them, its entity placed at the new pose (spCoPath::PlaceEntity) and its arrival noted.
    bool Move(spCoPath* path, const cglSFrameInfo& step, const kxVector<spCoPath*>& registered);
    void StopPath(spCoPath* path);
    // Deletes the component's path data without touching its entity (which may be going).
    void AbandonPath(spCoPath* path) { if (path && path->GetDataPath()) DropPathData(path); }
    // Abandons the vehicle search running for the component, if any (the component is going).
    void CancelSearchOf(const spCoPath* path)
    {
        if (m_planning.GetState() == spPFVManager::SEARCHING && m_planning.GetSearchedPath() == path)
            m_planning.Cancel();
    }
    // Empties a path data record (route, leg, sector lists), resets it and gives it the grid.
    void DeletePathData(spDataPath* data);

    // Strap registration; nothing before the route graph exists. Positions in cm.
    void AddStaticLadderStrap(uint32_t entity, const mmPnt3<float>& bottom, const mmPnt3<float>& top);
    void AddAerialLadderStrap(uint32_t entity, const mmPnt3<float>& a, const mmPnt3<float>& b);
    void AddTeleportStrap(uint32_t entity, const mmPnt3<float>& a, const mmPnt3<float>& b);
    void AddDoorStrap(uint32_t entity, const mmPnt3<float>& sideOne, const mmPnt3<float>& sideTwo,
                      const mmPnt3<float>& door, bool open);
    bool InvalidateStrapRoutes(uint32_t entity);

    // Whether the position is connected to some entry of the component's trail for its entity.
    bool IsConnectedToTrail(const mmPnt3<float>& position, spCoPath* path) const;
    // Sum of the 3-D distances between consecutive route nodes; 0 with fewer than two.
    static float GetRouteLength(const spDataPath& route);

    spSectorRouteCalculator& GetSectorRoutes() { return m_sectorRoutes; }
    spCellRouteCalculator& GetCellRoutes() { return m_cellRoutes; }
    const spCellRouteCalculator& GetCellRoutes() const { return m_cellRoutes; }
    spPFVManager& GetPlanning() { return m_planning; }
    spDataPath* GetDataPath(uint32_t slot) const { return slot < m_dataPaths.size() ? m_dataPaths[slot] : nullptr; }
    bool* GetPostTreatment() { return &m_postTreatment; } // "Do PFVPostTreatment"
    float GetGameTime() const { return m_gameTime; }
    float GetFixedStep() const { return m_fixedStep; }

private:
    bool NewPath(spCoPath* path, const kxVector<spCoPath*>& registered);
    void DropPathData(spCoPath* path); // deletes the component's path data and clears its slot entry
    static void s_OnTwoMetersGrid(bool twoMeters, void* user);
    static void s_OnStrapRemoved(const spGraphStrap& strap, void* user);

    spPFVManager m_planning;
    sbCellManager* m_grid = nullptr;
    sbSectorManager* m_sectors = nullptr;
    uint32_t m_slotCount = 0;
    bool m_postTreatment = true;
    int32_t m_antibugLimit = 20;
    kxVector<spDataPath*> m_dataPaths; // by slot
    spCellRouteCalculator m_cellRoutes;
    spSectorRouteCalculator m_sectorRoutes;
    float m_gameTime = 0.0f; // seconds, from the last step record
    float m_fixedStep = 0.04f; // seconds, the simulation step of the last step record
};
