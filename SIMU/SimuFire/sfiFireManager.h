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
// A range of 0 or less paints nothing. Each disc registers the point's entity in its cells.
//
// It also owns the links between the level's fire points (sfiLinksManager), edited through
// CreateLink / DeleteLink, which tell the link observers, and rebuilds the points' neighbour lists
// from their positions and radii. A point that leaves the level takes its links and its place in
// the neighbour lists with it. The fire simulation proper (growth, spreading, the links' effect on
// heat and smoke, extinction) joins this manager with its own subsystem.
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuFire/sfiHotPointLink.h"
#include "SIMU/SimuFire/sfiLinksManager.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>

class sbGridManager;
class sfiCoHotPoint;
class sfiCoPoint;
class sfiCoSmokePoint;
class weComponent;
struct cglSFrameInfo;
struct sbSGridEntity;

class sfiFireManager : public weComponentManager
{
public:
    sfiFireManager(); // named "FireManager", no grid, no point, no link
    ~sfiFireManager() override;

    // Creates the manager (build state 1) with the simulation manager's property set.
    void Init(wpPropertySet* simulationProperties);

    using weComponentManager::LevelCreate;
    // Level type 0 with a grid: registers the paint raster record on the grid. Always true.
    bool LevelCreate(uint32_t levelType, wpPropertySet* levelProperties, sbGridManager* grid);
    // Takes the record off the grid of the level created last; for level type 0 every link and
    // item link goes (without telling the observers).
    void LevelRelease(uint32_t levelType) override;

    // A hot-point component for an entity of type 11, a smoke-point component for type 12.
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    void DestroyComponents(weEntity* entity) override;
    // The level's hot and smoke points: a point is known from the moment its entity enters a level
    // until it leaves (or its components are destroyed). A point that goes loses its links (the
    // before-change observers are told of each), its item links, its neighbours, and its place in
    // the other points' neighbour lists.
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override;

    using weComponentManager::Update;
    // One fire step, run only when the run gate lets the fire through (run mode 0, or 1 with flag
    // 0x01); the points' own evolution comes with the fire simulation.
    void Update(const cglSFrameInfo* step);

    // Every hot-point entity of the level whose position lies within radius (3-D, bounds included) of
    // the point, into points (ordered by unique id).
    void CollectHotPointsInRadius(float x, float y, float z, float radius, sbEntitySet& points) const;

    // Links between fire points (entities of type 11 or 12 with their point component).
    // Nothing unless both entities exist, are distinct fire points and the kind fits: kind 2 (smoke
    // link) joins a hot point with a smoke point in either order, kinds 0 (constraint) and 1 (force)
    // two points of one type; other kinds do nothing. The link of the two points is found (either
    // order) or made; an existing link is announced to the before-change observers. It takes the
    // kind and the direction: a smoke link's direction says where its hot point is (1 when it is
    // the link's first point, else 2); another kind's direction is taken as given from first to
    // second entity and turned to the link's own order (1 and 2 swap when the link was made the
    // other way round). A constraint link also makes its downstream point a neighbour of its
    // upstream point when the downstream point lies within the upstream point's radius. Last the
    // after-change observers are told. The link, or null when nothing was done.
    sfiHotPointLink* CreateLink(weEntity* first, weEntity* second, int32_t kind, int32_t direction);
    // When both entities exist, are fire points and a link joins them (either order): the
    // before-change observers are told and the link is removed; true. Otherwise nothing; false.
    bool DeleteLink(weEntity* first, weEntity* second);
    // The link between the two entities' points (either order); null when none.
    sfiHotPointLink* FindLink(weEntity* first, weEntity* second) const;
    // The kind of the link between the two entities' points and its direction seen from first to
    // second (1 and 2 swapped when the link holds them the other way round), so that CreateLink
    // (first, second, kind, direction) makes the same link again. False, outputs unchanged, when
    // there is no link.
    bool GetLinkFrom(weEntity* first, weEntity* second, int32_t* kind, int32_t* direction) const;
    sfiLinksManager& GetLinksManager() { return m_links; }
    const sfiLinksManager& GetLinksManager() const { return m_links; }
    void AddLinkObserver(const sfiLinkObserver& observer); // appended
    // Removes the first observer with the same callbacks and context; false when absent.
    bool RemoveLinkObserver(const sfiLinkObserver& observer);

    // Item links: the items (their item component) that a hot point's attack zone names. Added by
    // whoever builds the attack zones; DropItemLinks removes every link to the item before the item
    // is destroyed (null: nothing). A pair is kept once.
    void AddItemLink(sfiCoHotPoint* hotPoint, weComponent* item);
    void DropItemLinks(const weComponent* item);
    bool HasItemLink(const sfiCoHotPoint* hotPoint, const weComponent* item) const;
    uint32_t GetItemLinkCount() const { return static_cast<uint32_t>(m_itemLinks.size()); }

    // Neighbour lists of the level's points: every list of that kind is cleared, then for every
    // point A and every other point B of the kind whose position lies within A's radius (distance at
    // most the radius, 3-D), A is added to B's neighbours. Points without a position take no part.
    void RefreshHotPointNeighbors();
    void RefreshSmokePointNeighbors();
    const kxVector<sfiCoHotPoint*>& GetHotPoints() const { return m_hotPoints; }
    const kxVector<sfiCoSmokePoint*>& GetSmokePoints() const { return m_smokePoints; }

    // The paint raster callbacks: the discs of the record's entity at its first pose.
    static void s_PaintPointDiscs(const sbSGridEntity& record, void* user);
    static void s_ErasePointDiscs(const sbSGridEntity& record, void* user);

    sbGridManager* GetGrid() const { return m_grid; }
    uint32_t GetStepCount() const { return m_steps; } // steps the run gate let through

private:
    struct ItemLink
    {
        sfiCoHotPoint* hotPoint; // not owned
        const weComponent* item; // not owned
    };

    void PaintDiscs(const sbSGridEntity& record, bool paint);
    // The point leaves: its links (told to the before-change observers), item links and neighbours.
    void ForgetPoint(sfiCoPoint* point);
    void NotifyBefore(sfiHotPointLink* link);
    void NotifyAfter(sfiHotPointLink* link);

    sbGridManager* m_grid;               // not owned
    wpPropertySet* m_simulationProperties; // not owned
    kxVector<sfiCoHotPoint*> m_hotPoints;  // the hot points of the level, in the order they entered
    kxVector<sfiCoSmokePoint*> m_smokePoints; // the smoke points of the level, likewise
    sfiLinksManager m_links;
    kxVector<sfiLinkObserver> m_linkObservers;
    kxVector<ItemLink> m_itemLinks;
    uint32_t m_steps;
};
