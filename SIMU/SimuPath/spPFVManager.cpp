#include "SIMU/SimuPath/spPFVManager.h"

void spPFVManager::Prepare(spCoPath* vehicle)
{
    m_searched = vehicle;
    m_iterations = 0;
}

int32_t spPFVManager::Compute(spCoPath*)
{
    // The lattice search is not there yet: every search fails at once.
    m_searchedThisStep = true;
    m_state = IDLE;
    m_searched = nullptr;
    m_iterations = 0;
    return FAILED;
}

void spPFVManager::Cancel()
{
    m_state = IDLE;
    m_searched = nullptr;
}
