#include "SIMU/SimuPath/spSectorRouteCalculator.h"

#include "KXLIB/Core/kxError.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbPortal.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"

#include <algorithm>

spSectorRouteCalculator::spSectorRouteCalculator() : m_people(nullptr), m_mutedA(0), m_mutedB(0)
{
}

void spSectorRouteCalculator::BuildSectorLists(sbSectorManager& sectors)
{
    UnmutePathNode(); // a rebuilt graph has no muted portal
    sbCellManager* grid = sectors.GetCellGrid();
    m_people = sectors.GetGroupInfo(sbMOVEMENT_PEOPLE);
    for (uint8_t c = 0; c < 2; ++c)
    {
        sbSectorGroupInfo* info = sectors.GetGroupInfo(c);
        if (!info || !grid)
            continue;
        const size_t count = info->GetSectors().size();
        auto& cells = info->GetSectorCells();
        auto& portals = info->GetSectorPortals();
        cells.assign(count, kxVector<sbCellWork*>());
        portals.assign(count, kxVector<sbPortal*>());
        for (int32_t x = 0; x < grid->GetWidth(); ++x)
            for (int32_t y = 0; y < grid->GetHeight(); ++y)
            {
                const uint16_t sector = info->GetCellSector(*grid->GetCell(x, y));
                if (sector && sector < count)
                    cells[sector].push_back(sectors.GetCellWork(x, y));
            }
        for (sbPortal* portal : info->GetPortals())
        {
            const uint16_t sa = portal->cellA ? info->GetCellSector(*portal->cellA) : 0;
            const uint16_t sb = portal->cellB ? info->GetCellSector(*portal->cellB) : 0;
            if (sa && sa < count)
                portals[sa].push_back(portal);
            if (sb && sb < count && sb != sa)
                portals[sb].push_back(portal);
        }
    }
}

bool spSectorRouteCalculator::MutePathNode(uint32_t a, uint32_t b)
{
    if (!m_people)
        return false;
    auto& lists = m_people->GetSectorPortals();
    if (a >= lists.size() || b >= lists.size())
    {
        kxERROR(kxERR_FAILED, "MutePathNode : sector %u or %u beyond the %u sectors", a, b, unsigned(lists.size()));
        return false;
    }
    if (lists.size() < 2 || lists[a].empty())
        return false;
    const kxVector<sbPortal*>& inB = lists[b];
    for (sbPortal* portal : lists[a])
        if (std::find(inB.begin(), inB.end(), portal) != inB.end())
        {
            s_muted = portal;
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
