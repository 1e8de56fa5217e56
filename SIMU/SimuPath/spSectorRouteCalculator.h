#pragma once
// The sector route search of people. For each movement layer it keeps a route graph whose nodes are
// the portals between sectors (each sector lists the nodes that touch it, all linked to each other),
// plus straps: pairs of nodes joined by a special link through a door, a ladder, a teleport or a
// grapnel rope. A request links temporary start and goal nodes into the graph, runs the A* search
// over it and writes the route, its strap groups, the start and goal sectors into the request's
// path data. The graph is rebuilt from the level's sector data whenever the level's data is read or
// written; routes are never cached.
//
// A mission script may mute one route node, the first shared by the node lists of two sectors of the
// human layer, so that no route passes through it; the muted pair of sector numbers is stored in
// grid files and save games.
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuPath/spGraphStrap.h"

#include <cstdint>
#include <deque>
#include <map>

class sbCellManager;
class sbSectorGroupInfo;
class sbSectorManager;
class spCoPath;
class wpPropertySet;
struct sbCell;
struct spDataPath;
struct spPathNode;

class spSectorRouteCalculator
{
public:
    static constexpr uint32_t STRAP_CAPACITY = 2000; // strap ids run from 1 to 1999
    static constexpr uint32_t LAYER_COUNT = 2;       // 0 people, 1 vehicles
    static constexpr uint8_t MAX_STRAP_GROUP = 200;

    // Told about each strap just before it is removed (the AI's navigation installs it).
    using StrapRemovalHook = void (*)(const spGraphStrap& strap, void* context);

    spSectorRouteCalculator(); // no graph, muted pair (0, 0)
    ~spSectorRouteCalculator(); // Reset
    spSectorRouteCalculator(const spSectorRouteCalculator&) = delete;
    spSectorRouteCalculator& operator=(const spSectorRouteCalculator&) = delete;

    // Takes the level's sector manager (its grid is the level's) and runs Reset. True.
    bool Init(uint32_t levelType, wpPropertySet* levelProps, sbSectorManager* sectors);
    void Release(uint32_t levelType); // Reset; the sector manager is forgotten
    // Reset, then BuildGraph on the human layer's and the vehicle layer's sector data; the sector
    // manager's movement class is left as it was. Nothing without a sector manager.
    void RebuildGraphs();
    // Removes every strap, frees every node and link, empties every node list; ids 1..1999 free again;
    // no muted node.
    void Reset();
    // The graph of one layer (its movement class byte): a node per portal between the two cells'
    // centres, each listed in the node lists of both cells' sectors, every node of a list linked to
    // every other, then a grapnel strap at each anchor of the layer's data. A sector number beyond the
    // lists is reported ("Invalid human sector number %d. Max = %d") and that side skipped; an anchor
    // with no lower neighbour in another sector is reported and skipped.
    void BuildGraph(sbSectorGroupInfo& info);
    bool HasGraph() const { return !m_sectorNodes[0].empty(); } // the human layer has node lists

    // A strap between two cells (nodes at their centres, linked into their human sectors' lists and to
    // each other with strap links), registered with the sector manager's connectivity on layer 0. An
    // entity's former strap (and its pair) is replaced. The new id; 0 without a graph or, with a
    // report, when all 1999 ids are in use.
    uint32_t AddStrap(int32_t ax, int32_t ay, int32_t bx, int32_t by, uint32_t entity, uint8_t kind);
    void RemoveStrap(uint32_t id); // nothing for an id without a strap
    // Removes the entity's strap and the strap paired with it. False for entity 0.
    bool RemoveEntityStraps(uint32_t entity);
    void PairStraps(uint32_t a, uint32_t b);
    spGraphStrap* FindStrap(uint32_t entity) const; // null when the entity has none
    spGraphStrap* GetStrap(uint32_t id) const;      // null for a free or invalid id
    spGraphStrap* FirstStrap();                     // in creation order; null at the end
    spGraphStrap* NextStrap();
    size_t GetStrapCount() const { return m_usedIds.size(); }

    // The human route of the component's request from its path cell to its goal cell, into its path
    // data (route, strap groups, start and goal sectors and cells). False, with State 4, when a cell
    // has no sector, the goal cannot be reached or the search ran out of nodes ("Out of memory. Path
    // is too long" on the trace channel).
    bool ComputeRoute(spCoPath* path);
    // Cost of the link from a node to a target for a component: the link's distance, times the strap
    // cost of the node's kind across a strap, else times the burning share of the target's sector.
    float GetLinkCost(const spPathNode* from, const spPathNode* to, const spCoPath* path) const;
    // The sorted list of sectors the cell search of a path may enter.
    void BuildSectorList(spDataPath* data) const;

    // Mutes the first node of sector a's node list (human layer) that is also in sector b's, records
    // the pair and answers true; nothing changes (false) when the two lists share no node. Sector
    // numbers beyond the node lists are refused with a report.
    bool MutePathNode(uint32_t a, uint32_t b);
    void UnmutePathNode(); // no muted node, pair (0, 0)
    uint32_t GetMutedA() const { return m_mutedA; }
    uint32_t GetMutedB() const { return m_mutedB; }
    static const spPathNode* s_GetMutedNode() { return s_muted; }

    static void s_SetStrapRemovalHook(StrapRemovalHook hook, void* context);
    static StrapRemovalHook s_GetStrapRemovalHook() { return s_strapRemoval; }
    // The owner's own notice of a strap about to be removed (after the hook): the path calculator
    // takes the strap's nodes out of the live routes that hold them.
    void SetStrapRemovalNotice(StrapRemovalHook notice, void* context)
    {
        m_removalNotice = notice;
        m_removalNoticeContext = context;
    }

    // The node list of a sector of a layer; null beyond the lists.
    const kxVector<spPathNode*>* GetSectorNodes(uint32_t layer, uint32_t sector) const;
    const kxVector<spPathNode*>& GetLayerNodes(uint32_t layer) const { return m_layerNodes[layer & 1]; }
    sbSectorManager* GetSectorManager() const { return m_sectors; }

private:
    sbCellManager* Grid() const;
    uint16_t Sector(uint32_t layer, const sbCell* cell) const;
    uint16_t SectorAt(uint32_t layer, int32_t x, int32_t y) const; // 0 outside the grid
    void LinkInto(spPathNode* node, uint32_t layer, uint32_t sector, bool temporary);
    void UnlinkSector(uint32_t layer, uint32_t sector);
    void HandleOpeningCell(spPathNode* node, float px, float py, bool link);
    spPathNode* NewCellNode(int32_t x, int32_t y) const;
    void FreeStrap(spGraphStrap* strap);

    kxVector<kxVector<spPathNode*>> m_sectorNodes[LAYER_COUNT]; // by sector number
    kxVector<spPathNode*> m_layerNodes[LAYER_COUNT];            // owned: the portal nodes
    kxVector<uint32_t> m_sectorCells[LAYER_COUNT];              // cell count by sector number
    std::map<uint32_t, spGraphStrap*> m_strapIndex;             // entity unique id -> strap
    std::deque<uint32_t> m_freeIds;
    std::deque<uint32_t> m_usedIds;
    kxVector<spGraphStrap*> m_strapTable; // by id, owned
    size_t m_strapCursor = 0;
    uint32_t m_mutedA = 0;
    uint32_t m_mutedB = 0;
    sbSectorManager* m_sectors = nullptr;
    StrapRemovalHook m_removalNotice = nullptr;
    void* m_removalNoticeContext = nullptr;

    static inline const spPathNode* s_muted = nullptr;
    static inline StrapRemovalHook s_strapRemoval = nullptr;
    static inline void* s_strapRemovalContext = nullptr;
};
