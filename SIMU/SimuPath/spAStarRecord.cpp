/*
 * Records one search: Begin, then NextIteration for each expansion, then End with the cells found.
 */
#include "SIMU/SimuPath/spAStarRecord.h"

#include "SIMU/SimuPath/spDataPath.h"

void spAStarRecord::Begin()
{
    m_next = 0;
    m_count = 0;
    m_result.clear();
    m_complete = false;
}

kxVector<spAStarRecordCell>& spAStarRecord::NextIteration()
{
    kxVector<spAStarRecordCell>& list = m_iterations[m_next];
    list.clear();
    // After slot 49 this wraps to 0, so the 51st iteration takes the first one's place.
    m_next = (m_next + 1) % ITERATIONS;
    if (m_count < ITERATIONS)
        ++m_count;
    return list;
}

void spAStarRecord::End(const kxVector<spCellNode>& found)
{
    m_result.clear();
    m_result.reserve(found.size());
    for (const spCellNode& cell : found)
        m_result.push_back({int32_t(cell.x), int32_t(cell.y), 0});
    m_complete = true;
}
