#include "SIMU/SimuFire/sfiLinksManager.h"

#include "SIMU/SimuFire/sfiHotPointLink.h"

sfiLinksManager::~sfiLinksManager()
{
    DeleteAllLinks();
}

sfiHotPointLink* sfiLinksManager::CreateLink(sfiCoPoint* a, sfiCoPoint* b, bool* existed)
{
    if (existed)
        *existed = false;
    if (!a || !b || a == b)
        return nullptr;
    if (sfiHotPointLink* link = FindLink(a, b))
    {
        if (existed)
            *existed = true;
        return link;
    }
    auto* link = new sfiHotPointLink(m_nextUID++, a, b);
    m_links.push_back(link);
    return link;
}

sfiHotPointLink* sfiLinksManager::FindLink(const sfiCoPoint* a, const sfiCoPoint* b) const
{
    for (sfiHotPointLink* link : m_links)
        if (link->Joins(a, b))
            return link;
    return nullptr;
}

bool sfiLinksManager::RemoveLink(const sfiHotPointLink* link)
{
    for (size_t i = 0; i < m_links.size(); ++i)
        if (m_links[i] == link)
        {
            delete m_links[i];
            m_links.erase(m_links.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

void sfiLinksManager::CollectLinks(const sfiCoPoint* point, kxVector<sfiHotPointLink*>& out) const
{
    for (sfiHotPointLink* link : m_links)
        if (link->Touches(point))
            out.push_back(link);
}

void sfiLinksManager::DeleteAllLinks()
{
    for (sfiHotPointLink* link : m_links)
        delete link;
    m_links.clear();
}
