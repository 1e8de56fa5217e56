/*
 * Holds the process-wide instance and deletes commands as they leave its two lists, through
 * trimming, a new recording or destruction.
 */
#include "CORE/CoreCommand/ccmCommandHistory.h"

#include <cstddef>
#include <new>

ccmCommandHistory* ccmCommandHistory::s_instance = nullptr;

ccmCommandHistory* ccmCommandHistory::s_Create(int32_t depth)
{
    s_Destroy();
    s_instance = new (std::nothrow) ccmCommandHistory(depth);
    return s_instance;
}

void ccmCommandHistory::s_Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

ccmCommandHistory::ccmCommandHistory(int32_t depth) : m_depth(depth)
{
}

ccmCommandHistory::~ccmCommandHistory()
{
    DeleteAll(m_undone);
    DeleteAll(m_done);
}

void ccmCommandHistory::DeleteAll(std::deque<ccmCommand*>& list)
{
    for (ccmCommand* c : list)
        delete c;
    list.clear();
}

bool ccmCommandHistory::AddCommand(ccmCommand* command)
{
    if (!command)
        return false;
    m_done.push_front(command);
    DeleteAll(m_undone);
    // A depth of 0 or -3 still gives 1, so the loop can't delete the command just pushed to the
    // front. With depth 20, the 21st push deletes one from the back.
    const size_t keep = m_depth < 1 ? 1 : static_cast<size_t>(m_depth);
    while (m_done.size() > keep)
    {
        delete m_done.back();
        m_done.pop_back();
    }
    return true;
}
