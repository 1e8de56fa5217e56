/*
 * Turns the level's sector data into one route graph per movement layer and searches the human one
 * for people. Init stores the sector manager and RebuildGraphs fills the graphs; straps can be
 * added only after that, because AddStrap refuses while the human layer has no node lists. Portal
 * nodes are owned by m_layerNodes and strap nodes by their strap, while the lists by sector only
 * point at both. ComputeRoute ties two nodes of the request into the shared graph with temporary
 * links, searches, and takes the links off again, so one search has to end before the next begins.
 * BuildSectorList then widens the finished route into the sectors a cell search may enter. The
 * muted node and the removal hook are static and so shared by all calculators.
 */
#include "SIMU/SimuPath/spSectorRouteCalculator.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbCellProperties.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbPortal.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuPath/AStar.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spDataPath.h"
#include "SIMU/SimuPath/spPathNode.h"
#include "SIMU/SimuPath/spPathSettings.h"
#include "SIMU/SimuPath/spRouteSearch.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// The item type an item declares in its property set ("ITEM.Type"); 0 without.
int32_t ItemType(weEntity* item)
{
    wpPropertySet* props = item->GetPropertySet();
    wpProperty* property = props ? props->GetProperty("ITEM", "Type") : nullptr;
    if (!property)
        return 0;
    kxString text;
    property->ToString(&text);
    // Text that does not start with a number reads as 0, the same answer as an item without the
    // property.
    return static_cast<int32_t>(std::strtol(text.GetText(), nullptr, 10));
}

// Bit number of the highest set bit of a strap kind (0 for 0 and 1).
uint32_t KindBit(uint8_t kind)
{
    // Used as an index into the strap cost table: kind 4 is shifted twice (4, 2, 1) and gives 2.
    // Lower bits do not count, so 6 gives 2 as well.
    uint32_t bit = 0;
    while (kind > 1)
    {
        kind >>= 1;
        ++bit;
    }
    return bit;
}

// Erases at constant cost after the search, but the list does not keep its order. That order
// decides which node MutePathNode finds first. A node that is not in the list is ignored.
void EraseNode(kxVector<spPathNode*>& list, const spPathNode* node)
{
    auto it = std::find(list.begin(), list.end(), node);
    if (it == list.end())
        return;
    *it = list.back(); // the last element takes its place
    list.pop_back();
}
} // namespace

spSectorRouteCalculator::spSectorRouteCalculator() = default;

spSectorRouteCalculator::~spSectorRouteCalculator()
{
    // Removing the remaining straps calls the removal hook and the notice, so the contexts
    // installed for them must still be alive here.
    Reset();
}

bool spSectorRouteCalculator::Init(uint32_t, wpPropertySet*, sbSectorManager* sectors)
{
    m_sectors = sectors;
    // One slot per id. Slot 0 stays null because id 0 stands for "no strap", which lets
    // GetStrap(0) answer null without a special case.
    m_strapTable.assign(STRAP_CAPACITY, nullptr);
    Reset();
    return true;
}

void spSectorRouteCalculator::Release(uint32_t)
{
    // Must run before the manager is forgotten: RemoveStrap needs its grid to find the sectors of
    // the strap nodes and the manager itself to undo the connectivity.
    Reset();
    m_sectors = nullptr;
}

sbCellManager* spSectorRouteCalculator::Grid() const
{
    return m_sectors ? m_sectors->GetCellGrid() : nullptr;
}

uint16_t spSectorRouteCalculator::Sector(uint32_t layer, const sbCell* cell) const
{
    // A missing cell counts as sector 0, which ComputeRoute treats as having no sector at all.
    if (!cell)
        return 0;
    return layer == 0 ? cell->humanSector : cell->vehicleSector;
}

uint16_t spSectorRouteCalculator::SectorAt(uint32_t layer, int32_t x, int32_t y) const
{
    sbCellManager* grid = Grid();
    return grid ? Sector(layer, grid->GetCell(x, y)) : 0;
}

const kxVector<spPathNode*>* spSectorRouteCalculator::GetSectorNodes(uint32_t layer, uint32_t sector) const
{
    if (layer >= LAYER_COUNT || sector >= m_sectorNodes[layer].size())
        return nullptr;
    return &m_sectorNodes[layer][sector];
}

void spSectorRouteCalculator::RebuildGraphs()
{
    Reset();
    if (!m_sectors)
        return;
    const uint8_t previous = m_sectors->GetMovementClass();
    // Layer 0 has to be built first. Grapnel anchors of either layer go through AddStrap, which
    // links into the human lists and refuses while these are empty.
    for (uint8_t layer = 0; layer < LAYER_COUNT; ++layer)
    {
        m_sectors->SetMovementClass(layer);
        if (sbSectorGroupInfo* info = m_sectors->GetGroupInfo(layer))
            BuildGraph(*info);
    }
    m_sectors->SetMovementClass(previous);
}

void spSectorRouteCalculator::Reset()
{
    // Straps go before the portal nodes, because RemoveStrap follows the links of the strap nodes
    // and edits their targets, which must still exist.
    while (!m_usedIds.empty())
        RemoveStrap(m_usedIds.front());
    for (spGraphStrap*& strap : m_strapTable) // straps left over by a graph that is gone
        if (strap)
        {
            FreeStrap(strap);
            strap = nullptr;
        }
    m_freeIds.clear();
    m_usedIds.clear();
    // Ids are queued in ascending order, so the first strap after a reset gets id 1 again.
    for (uint32_t id = 1; id < STRAP_CAPACITY; ++id)
        m_freeIds.push_back(id);
    m_strapIndex.clear();
    for (uint32_t layer = 0; layer < LAYER_COUNT; ++layer)
    {
        for (spPathNode* node : m_layerNodes[layer])
            delete node;
        m_layerNodes[layer].clear();
        m_sectorNodes[layer].clear();
        m_sectorCells[layer].clear();
    }
    // The muted node may be one of those just freed, so the pointer must not survive. The sector
    // pair is lost with it; whoever wants to mute again after a rebuild has to read the pair
    // beforehand.
    UnmutePathNode();
}

void spSectorRouteCalculator::BuildGraph(sbSectorGroupInfo& info)
{
    const uint32_t layer = info.GetMovementClass();
    sbCellManager* grid = Grid();
    if (layer >= LAYER_COUNT || !grid)
        return;
    const size_t count = info.GetSectors().size();
    auto& lists = m_sectorNodes[layer];
    lists.assign(count, kxVector<spPathNode*>());
    m_sectorCells[layer].assign(count, 0);
    // Counts the cells of each sector once here, so that GetLinkCost can work out a burning share
    // without walking the grid. Sector 0 is left at zero.
    for (int32_t x = 0; x < grid->GetWidth(); ++x)
        for (int32_t y = 0; y < grid->GetHeight(); ++y)
        {
            const uint16_t sector = Sector(layer, grid->GetCell(x, y));
            if (sector && sector < count)
                ++m_sectorCells[layer][sector];
        }

    const size_t first = m_layerNodes[layer].size();
    for (sbPortal* portal : info.GetPortals())
    {
        auto* node = new spPathNode();
        node->cells = portal;
        // The mean of the two cell centres lies on their common edge: cells 3 and 4 have centres
        // 350 and 450, which gives 400.
        node->position.x = ((portal->ax + 0.5f) * 100.0f + (portal->bx + 0.5f) * 100.0f) * 0.5f;
        node->position.y = ((portal->ay + 0.5f) * 100.0f + (portal->by + 0.5f) * 100.0f) * 0.5f;
        const float za = portal->cellA ? portal->cellA->height : 0.0f;
        const float zb = portal->cellB ? portal->cellB->height : 0.0f;
        node->position.z = (za + zb) * 0.5f;
        m_layerNodes[layer].push_back(node);
    }
    const char* format = layer == 0 ? "Invalid human sector number %d. Max = %d" : "Invalid vehicle sector number %d. Max = %d";
    // The lists are filled completely before any linking starts, since the pass after this one
    // links each node to all others of its list.
    for (size_t i = first; i < m_layerNodes[layer].size(); ++i)
    {
        spPathNode* node = m_layerNodes[layer][i];
        for (const sbCell* cell : {node->cells->cellA, node->cells->cellB})
        {
            const uint16_t sector = Sector(layer, cell);
            if (sector >= lists.size())
            {
                kxERROR(kxERR_FAILED, format, int32_t(sector), int32_t(lists.size()));
                continue;
            }
            lists[sector].push_back(node);
        }
    }
    // AddLink works in one direction, and the two inner loops visit each pair in both orders. A
    // list of 4 different nodes therefore gets 12 links.
    for (auto& list : lists)
        for (spPathNode* a : list)
            for (spPathNode* b : list)
                if (a != b)
                    a->AddLink(b, 0, false);

    for (const auto& anchor : info.GetGrapplingCells())
    {
        const sbCell* cell = grid->GetCell(anchor.x, anchor.y);
        const uint16_t sector = Sector(layer, cell);
        const int32_t around[4][2] = {{anchor.x - 1, anchor.y}, {anchor.x, anchor.y + 1}, {anchor.x + 1, anchor.y},
                                      {anchor.x, anchor.y - 1}};
        int32_t best = -1;
        // Picks the neighbour with the greatest drop among those in another sector. For an anchor
        // at height 300 with neighbours at 0 and 250 the drops are 300 and 50, so the first wins;
        // on a tie the earlier one stays. Starting from -1000 means that a neighbour somewhat
        // higher than the anchor can still be chosen.
        float bestDrop = -1000.0f;
        for (int32_t i = 0; cell && i < 4; ++i)
        {
            const sbCell* next = grid->GetCell(around[i][0], around[i][1]);
            if (!next || Sector(layer, next) == sector)
                continue;
            const float drop = cell->height - next->height;
            if (drop > bestDrop)
            {
                bestDrop = drop;
                best = i;
            }
        }
        // Also reached when the anchor itself has no cell, because the loop is then not entered.
        if (best < 0)
        {
            kxERROR(kxERR_FAILED, "Non fatale : Grappin mal positionné. Cliquer sur ignorer");
            continue;
        }
        // Entity 0 keeps this strap out of the entity index, so FindStrap and RemoveEntityStraps
        // do not reach it; it is removed by id or by Reset.
        AddStrap(anchor.x, anchor.y, around[best][0], around[best][1], 0, spSTRAP_GRAPNEL);
    }
}

// Makes a node that stands on one cell instead of between two: both sides of its portal name the
// same cell. The portal is allocated here and flagged with ownsCells, unlike the nodes of
// BuildGraph, which point at portals of the sector data. The caller owns the node.
spPathNode* spSectorRouteCalculator::NewCellNode(int32_t x, int32_t y) const
{
    sbCellManager* grid = Grid();
    auto* node = new spPathNode();
    node->cells = new sbPortal();
    node->ownsCells = true;
    node->cells->cellA = node->cells->cellB = grid ? grid->GetCell(x, y) : nullptr;
    node->cells->ax = node->cells->bx = static_cast<uint16_t>(x);
    node->cells->ay = node->cells->by = static_cast<uint16_t>(y);
    node->position.x = x * 100.0f + 50.0f;
    node->position.y = y * 100.0f + 50.0f;
    node->position.z = node->cells->cellA ? node->cells->cellA->height : 0.0f;
    return node;
}

// Links the node with all nodes of the sector in both directions but does not enter it in the
// sector's list. A temporary node thus stays invisible to the list and only its links have to be
// undone.
void spSectorRouteCalculator::LinkInto(spPathNode* node, uint32_t layer, uint32_t sector, bool temporary)
{
    if (layer >= LAYER_COUNT || sector >= m_sectorNodes[layer].size())
        return;
    for (spPathNode* other : m_sectorNodes[layer][sector])
    {
        node->AddLink(other, 0, temporary);
        other->AddLink(node, 0, temporary);
    }
}

// Drops every temporary link held by the sector's nodes, whatever it points at. The links that
// start at the temporary node itself are not touched.
void spSectorRouteCalculator::UnlinkSector(uint32_t layer, uint32_t sector)
{
    if (layer >= LAYER_COUNT || sector >= m_sectorNodes[layer].size())
        return;
    for (spPathNode* other : m_sectorNodes[layer][sector])
        other->RemoveTemporaryLinks();
}

uint32_t spSectorRouteCalculator::AddStrap(int32_t ax, int32_t ay, int32_t bx, int32_t by, uint32_t entity, uint8_t kind)
{
    if (!HasGraph())
        return 0;
    // Done before an id is taken, so replacing an entity's strap works even when all ids are in
    // use.
    if (entity != 0)
        RemoveEntityStraps(entity);
    if (m_freeIds.empty())
    {
        kxERROR(kxERR_FAILED, "No strap left (%u in use): the strap of entity %u is refused", STRAP_CAPACITY - 1, entity);
        return 0;
    }
    // Ids are taken at the front and given back at the end, so a released id is handed out again
    // only after those that were already free.
    const uint32_t id = m_freeIds.front();
    m_freeIds.pop_front();
    m_usedIds.push_back(id);

    auto* strap = new spGraphStrap();
    strap->kind = kind;
    strap->entity = entity;
    strap->id = id;
    if (entity != 0)
        m_strapIndex[entity] = strap;
    strap->nodeA = NewCellNode(ax, ay);
    strap->nodeB = NewCellNode(bx, by);
    sbCellManager* grid = Grid();
    for (spPathNode* node : {strap->nodeA, strap->nodeB})
    {
        node->kind = kind;
        node->strapId = id;
        int32_t x = node->cells->ax, y = node->cells->ay;
        if (grid)
        {
            x = std::clamp<int32_t>(node == strap->nodeA ? ax : bx, 0, grid->GetWidth() - 1);
            y = std::clamp<int32_t>(node == strap->nodeA ? ay : by, 0, grid->GetHeight() - 1);
        }
        const uint16_t sector = SectorAt(0, x, y);
        if (sector < m_sectorNodes[0].size())
        {
            // Linking comes before the node joins the list; the other way round LinkInto would
            // link the node to itself.
            LinkInto(node, 0, sector, false);
            m_sectorNodes[0][sector].push_back(node);
        }
    }
    // The 1 marks these two links as a strap crossing, where ordinary links pass 0. GetLinkCost
    // prices them by the kind of the node instead of by fire.
    strap->nodeA->AddLink(strap->nodeB, 1, false);
    strap->nodeB->AddLink(strap->nodeA, 1, false);
    m_strapTable[id] = strap;
    if (m_sectors)
        m_sectors->LinkGroupsByCells(ax, ay, bx, by, id, 0);
    return id;
}

void spSectorRouteCalculator::FreeStrap(spGraphStrap* strap)
{
    // Clears the static pointer before the node it names is deleted. Only the pointer goes; the
    // recorded pair of sector numbers stays.
    if (strap->nodeA == s_muted || strap->nodeB == s_muted)
        s_muted = nullptr;
    delete strap->nodeA;
    delete strap->nodeB;
    delete strap;
}

void spSectorRouteCalculator::RemoveStrap(uint32_t id)
{
    spGraphStrap* strap = GetStrap(id);
    if (!strap || !HasGraph())
        return;
    // Both callbacks run before anything is changed, so the strap, its nodes and its links are
    // still whole. Whoever keeps pointers to the nodes has to drop them now, because FreeStrap
    // deletes them below.
    if (s_strapRemoval)
        s_strapRemoval(*strap, s_strapRemovalContext);
    if (m_removalNotice)
        m_removalNotice(*strap, m_removalNoticeContext);
    if (strap->entity != 0)
    {
        auto it = m_strapIndex.find(strap->entity);
        // The entry is erased only if it still names this strap, so an index entry for another
        // strap of the same entity is left alone.
        if (it != m_strapIndex.end() && it->second == strap)
            m_strapIndex.erase(it);
    }
    for (spPathNode* node : {strap->nodeA, strap->nodeB})
    {
        const uint16_t sector = SectorAt(0, sbWorldToCell(node->position.x), sbWorldToCell(node->position.y));
        if (sector < m_sectorNodes[0].size())
            EraseNode(m_sectorNodes[0][sector], node);
    }
    for (spPathNode* node : {strap->nodeA, strap->nodeB})
    {
        const spPathNode* other = node == strap->nodeA ? strap->nodeB : strap->nodeA;
        // Links are made in both directions, so the node's own links lead to the nodes that point
        // back at it. The partner is skipped because it is deleted together with this node.
        for (spPathLink* link : node->links)
            if (link->target != other)
                link->target->RemoveLinksTo(node);
    }
    // The end cells are read from the nodes, so this has to come before FreeStrap.
    if (m_sectors)
        m_sectors->UnlinkGroupsByCells(strap->nodeA->cells->ax, strap->nodeA->cells->ay, strap->nodeB->cells->ax,
                                       strap->nodeB->cells->ay, id, 0);
    m_strapTable[id] = nullptr;
    FreeStrap(strap);
    auto used = std::find(m_usedIds.begin(), m_usedIds.end(), id);
    if (used != m_usedIds.end())
        m_usedIds.erase(used);
    m_freeIds.push_back(id);
}

bool spSectorRouteCalculator::RemoveEntityStraps(uint32_t entity)
{
    if (entity == 0)
        return false;
    auto it = m_strapIndex.find(entity);
    if (it == m_strapIndex.end() || !HasGraph())
        return true;
    spGraphStrap* strap = it->second;
    // Copied first, since RemoveStrap frees the strap. An unpaired strap has 0 here, for which
    // GetStrap finds nothing.
    const uint32_t paired = strap->paired;
    RemoveStrap(strap->id);
    if (spGraphStrap* pair = GetStrap(paired))
    {
        pair->paired = 0;
        RemoveStrap(paired);
    }
    return true;
}

// The pairing is stored on both sides, so removing through either entity takes both straps away,
// and ComputeRoute can recognise the pair from either end. Nothing happens unless both ids have a
// strap.
void spSectorRouteCalculator::PairStraps(uint32_t a, uint32_t b)
{
    spGraphStrap* sa = GetStrap(a);
    spGraphStrap* sb = GetStrap(b);
    if (!sa || !sb)
        return;
    sa->paired = b;
    sb->paired = a;
}

spGraphStrap* spSectorRouteCalculator::FindStrap(uint32_t entity) const
{
    auto it = m_strapIndex.find(entity);
    return it == m_strapIndex.end() ? nullptr : it->second;
}

spGraphStrap* spSectorRouteCalculator::GetStrap(uint32_t id) const
{
    return id < m_strapTable.size() ? m_strapTable[id] : nullptr;
}

spGraphStrap* spSectorRouteCalculator::FirstStrap()
{
    // The walk is a position in m_usedIds kept in the object, so two walks cannot be nested.
    // Removing the strap just returned moves the following one into its position, and NextStrap
    // then passes over it; collect the ids first when removing.
    m_strapCursor = 0;
    return NextStrap();
}

spGraphStrap* spSectorRouteCalculator::NextStrap()
{
    if (m_strapCursor >= m_usedIds.size())
        return nullptr;
    return GetStrap(m_usedIds[m_strapCursor++]);
}

// Links the node to the sector lying past an opening, or undoes this when link is false. The first
// item of type 1 or 2 in the cell gives an axis, and the sign of the dot product tells on which
// side of the item the point lies; the sector is taken 100 units further out on that side. With a
// level axis (1, 0), the item at x 350 and the point at x 370, the sign is +1 and x 470 is looked
// up. Linking and unlinking need the same point to reach the same sector.
void spSectorRouteCalculator::HandleOpeningCell(spPathNode* node, float px, float py, bool link)
{
    sbCellManager* grid = Grid();
    const int32_t cx = sbWorldToCell(px), cy = sbWorldToCell(py);
    const sbCellProperties* record = grid ? grid->GetCellProperties(cx, cy) : nullptr;
    if (!record)
        return;
    for (weEntity* item : record->GetEntities())
    {
        if (!item || item->GetType() != sbENTITY_ITEM)
            continue;
        const int32_t type = ItemType(item);
        auto* position = static_cast<sbCoSimplePosition*>(item->GetComponent(weCOMP_SB_ENTITY_POSITION));
        if ((type != 1 && type != 2) || !position)
            continue;
        sbSPosition pose;
        position->GetPosition(pose);
        mmMatrix44 matrix;
        sbCoSimplePosition::s_BuildNodeMatrix(matrix, pose.position, pose.rotation);
        const float axisX = -matrix.m[1][0], axisY = -matrix.m[1][1], axisZ = -matrix.m[1][2];
        const float dot = axisX * (px - pose.position.x) + axisY * (py - pose.position.y) + axisZ * (0.0f - pose.position.z);
        const float sign = dot < 0.0f ? -1.0f : 1.0f;
        const int32_t tx = sbWorldToCell(px + sign * axisX * 100.0f);
        const int32_t ty = sbWorldToCell(py + sign * axisY * 100.0f);
        if (!grid->IsInside(tx, ty))
            return;
        const uint16_t sector = SectorAt(0, tx, ty);
        if (link)
            LinkInto(node, 0, sector, true);
        else
            UnlinkSector(0, sector);
        return;
    }
}

bool spSectorRouteCalculator::ComputeRoute(spCoPath* path)
{
    spDataPath* data = path ? path->GetDataPath() : nullptr;
    sbCellManager* grid = Grid();
    if (!data || !grid)
    {
        if (path)
            path->SetPathState(spPATH_FAILED);
        return false;
    }
    m_sectors->SetMovementClass(sbMOVEMENT_PEOPLE);
    const int32_t sx = path->GetPathCellX(), sy = path->GetPathCellY();
    const int32_t gx = path->GetGoalCellX(), gy = path->GetGoalCellY();
    const uint16_t startSector = SectorAt(0, sx, sy);
    const uint16_t goalSector = SectorAt(0, gx, gy);
    // Stored before the check, so after a failure the path data still shows which end had no
    // sector.
    data->startSector = startSector;
    data->goalSector = goalSector;
    if (startSector == 0 || goalSector == 0)
    {
        path->SetPathState(spPATH_FAILED);
        return false;
    }
    // The path data owns the two end nodes. The former route may still point at the old ones, and
    // it is cleared below before anything reads it.
    delete data->startNode;
    delete data->goalNode;
    data->startNode = NewCellNode(sx, sy);
    data->goalNode = NewCellNode(gx, gy);
    data->startX = sx;
    data->startY = sy;
    data->goalX = gx;
    data->goalY = gy;
    data->route.clear();
    data->strapGroups.clear();
    spPathNode* S = data->startNode;
    spPathNode* G = data->goalNode;

    LinkInto(S, 0, startSector, true);
    LinkInto(G, 0, goalSector, true);
    // Neither node is in the sector's list, so LinkInto did not join them to each other. Without
    // this link a request within one sector would have to go through a portal.
    if (startSector == goalSector)
        S->AddLink(G, 0, true);
    const uint16_t startFlags = grid->GetCell(sx, sy)->flags;
    const uint16_t goalFlags = grid->GetCell(gx, gy)->flags;
    const uint16_t opening = sbCELL_OPENING | sbCELL_OPENING_RAISED;
    if (startFlags & opening)
        HandleOpeningCell(S, path->GetPathPosition().x, path->GetPathPosition().y, true);
    if (goalFlags & opening)
        HandleOpeningCell(G, path->GetGoal().x, path->GetGoal().y, true);

    const spRouteSearchUser user{this, path};
    AStar<spPathNode*> search(spPathSettings::sectorRouteMaxNodes, &user);
    search.Start(S, G);
    while (search.Step() == AStar<spPathNode*>::SEARCHING)
    {
    }

    // The graph is cleaned before the result is looked at, so a failed search leaves no links to S
    // or G behind either. Nodes that kept such links would point at freed memory once the next
    // request replaces S and G.
    UnlinkSector(0, startSector);
    UnlinkSector(0, goalSector);
    if (startSector == goalSector)
        S->RemoveTemporaryLinks();
    if (startFlags & opening)
        HandleOpeningCell(S, path->GetPathPosition().x, path->GetPathPosition().y, false);
    if (goalFlags & opening)
        HandleOpeningCell(G, path->GetGoal().x, path->GetGoal().y, false);

    const int32_t state = search.GetState();
    if (state != AStar<spPathNode*>::FOUND)
    {
        path->SetPathState(spPATH_FAILED);
        if (state == AStar<spPathNode*>::OUT_OF_NODES)
            kxERROR(kxERR_TRACE, "Out of memory. Path is too long");
        return false;
    }
    search.GetSolution(data->route);
    data->strapGroups.assign(data->route.size(), 0);
    // Numbers the strap nodes of the route so that a strap and its pair share one number; 0 means
    // no strap. With strap ids 0, 5, 5, 6, 6, where 5 and 6 are paired, the first 5 raises the
    // counter to 2 because its pair differs from the previous id 0. The 6 keeps it because its
    // pair is the previous id 5, giving 0, 2, 2, 2, 2. The counter stops at MAX_STRAP_GROUP and so
    // fits the byte.
    uint32_t counter = 1;
    uint32_t previous = 0;
    for (size_t i = 0; i < data->route.size(); ++i)
    {
        const uint32_t id = data->route[i]->strapId & 0xFFFF;
        if (id == 0)
            data->strapGroups[i] = 0;
        else
        {
            if (id != previous)
            {
                const spGraphStrap* strap = GetStrap(id);
                const uint32_t paired = strap ? strap->paired : 0;
                if (paired != previous && counter < MAX_STRAP_GROUP)
                    ++counter;
            }
            data->strapGroups[i] = static_cast<uint8_t>(counter);
        }
        previous = id;
    }
    return true;
}

float spSectorRouteCalculator::GetLinkCost(const spPathNode* from, const spPathNode* to, const spCoPath* path) const
{
    const spPathLink* link = from->FindLink(to);
    const float base = link ? link->cost : 0.0f;
    const spCostSet& set = path->GetCostSet();
    // The price depends on the node being left, not on the target. Without a cost table the strap
    // costs its plain link cost.
    if (link && link->strap)
        return base * (set.strapCosts ? set.strapCosts[KindBit(from->kind)] : 1.0f);
    const spDataPath* data = path->GetDataPath();
    const uint32_t layer = data && data->kind == spKIND_VEHICLE ? 1 : 0;
    const uint16_t sector = SectorAt(layer, sbWorldToCell(to->position.x), sbWorldToCell(to->position.y));
    if (sector >= m_sectorCells[layer].size() || !m_sectors)
        return base;
    const uint32_t cells = m_sectorCells[layer][sector];
    sbSectorGroupInfo* info = m_sectors->GetGroupInfo(static_cast<uint8_t>(layer));
    const sbSector* record = info ? info->GetSector(sector) : nullptr;
    if (cells == 0 || !record) // a sector of no cells (bad level data) has no burning share
        return base;
    float fire = set.GetLayerCost(sbCELL_FIRE_ZONE_1);
    // The FORBIDDEN marker must not enter the product as a number. With 100 in its place a burning
    // sector becomes dear but stays passable for the sector search.
    if (fire == spCostSet::FORBIDDEN)
        fire = 100.0f;
    const float burning = static_cast<float>(record->GetFireCellCount());
    // Raises the cost with the burning share of the sector. With a base of 1000, a multiplier of
    // 1, a fire cost of 100 and 8 burning cells out of 50, the factor is 1 + 100 * 8 / 4 / 50 = 5,
    // so the link costs 5000.
    return base * (1.0f + path->GetSectorCostMultiplier() * fire * burning / 4.0f / static_cast<float>(cells));
}

void spSectorRouteCalculator::BuildSectorList(spDataPath* data) const
{
    if (!data)
        return;
    const uint32_t layer = data->kind == spKIND_VEHICLE ? 1 : 0;
    kxVector<uint32_t>& allowed = data->sectors;
    allowed.clear();
    allowed.reserve(300);
    // Holds only the sectors the route touches. Keeping them apart from the growing result limits
    // the widening to one ring of neighbours.
    kxVector<uint32_t> scratch;
    auto addOnce = [](kxVector<uint32_t>& list, uint32_t sector) {
        if (std::find(list.begin(), list.end(), sector) == list.end())
            list.push_back(sector);
    };
    for (const spPathNode* node : data->route)
    {
        addOnce(scratch, Sector(layer, node->cells->cellA));
        addOnce(scratch, Sector(layer, node->cells->cellB));
    }
    for (uint32_t sector : scratch)
    {
        addOnce(allowed, sector);
        if (layer != 0)
            continue;
        // People may also enter the sectors next to the route: if it touches 4 and 7, and a portal
        // joins 7 to 9, then 9 is allowed too. Vehicles keep to the sectors of the route and its
        // two ends.
        if (const kxVector<spPathNode*>* nodes = GetSectorNodes(0, sector))
            for (const spPathNode* node : *nodes)
            {
                addOnce(allowed, Sector(0, node->cells->cellA));
                addOnce(allowed, Sector(0, node->cells->cellB));
            }
    }
    addOnce(allowed, data->startSector);
    addOnce(allowed, data->goalSector);
    std::sort(allowed.begin(), allowed.end());
}

bool spSectorRouteCalculator::MutePathNode(uint32_t a, uint32_t b)
{
    const auto& lists = m_sectorNodes[0];
    if (lists.empty())
        return false;
    if (a >= lists.size() || b >= lists.size())
    {
        kxERROR(kxERR_FAILED, "MutePathNode : sector %u or %u beyond the %u sectors", a, b, unsigned(lists.size()));
        return false;
    }
    // A strap node is entered in a single list, so for two different sectors only a portal node
    // can match. If none does, an earlier mute stays in force.
    const kxVector<spPathNode*>& inB = lists[b];
    for (spPathNode* node : lists[a])
        if (std::find(inB.begin(), inB.end(), node) != inB.end())
        {
            s_muted = node;
            m_mutedA = a;
            m_mutedB = b;
            return true;
        }
    return false;
}

void spSectorRouteCalculator::UnmutePathNode()
{
    s_muted = nullptr;
    m_mutedA = 0;
    m_mutedB = 0;
}

void spSectorRouteCalculator::s_SetStrapRemovalHook(StrapRemovalHook hook, void* context)
{
    s_strapRemoval = hook;
    s_strapRemovalContext = context;
}
