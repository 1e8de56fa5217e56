/*
 * Keeps a list of separately allocated timer records, addressed by index. Records are appended at
 * the end and removed only from the tail, so the indices of the remaining timers stay valid.
 */
#include "KXLIB/Core/kxChronoManager.h"

#include <cstring>

kxChronoManager::kxChronoManager() = default;

kxChronoManager::~kxChronoManager()
{
    RemoveChronosFrom(0);
}

int32_t kxChronoManager::AddChrono(const char* name)
{
    kxChrono* chrono = static_cast<kxChrono*>(kxALLOC(sizeof(kxChrono), 1, kxHEAP_DEFAULT, kxMEM_OBJECT));
    if (!chrono)
        return -1;
    // Zeroing also terminates the name: strncpy copies at most 63 characters and adds no
    // terminator when it fills them.
    std::memset(chrono, 0, sizeof(*chrono));
    if (name)
        std::strncpy(chrono->name, name, sizeof(chrono->name) - 1);
    m_chronos.push_back(chrono);
    return static_cast<int32_t>(m_chronos.size()) - 1;
}

kxChrono* kxChronoManager::GetChrono(int32_t index) const
{
    if (index < 0 || index >= GetChronoCount())
        return nullptr;
    return m_chronos[static_cast<size_t>(index)];
}

void kxChronoManager::RemoveChronosFrom(int32_t first)
{
    if (first < 0)
        first = 0;
    // Freed before the resize drops the pointers.
    for (size_t i = static_cast<size_t>(first); i < m_chronos.size(); ++i)
        kxFREE(m_chronos[i], kxMEM_OBJECT);
    if (static_cast<size_t>(first) < m_chronos.size())
        m_chronos.resize(static_cast<size_t>(first));
}
