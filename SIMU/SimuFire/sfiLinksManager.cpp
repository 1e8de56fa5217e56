#include "SIMU/SimuFire/sfiLinksManager.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuFire/sfiCoPoint.h"
#include "SIMU/SimuFire/sfiHotPointLink.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

namespace
{
sfiCoPoint* Resolve(sfiLinksManager::FindEntity find, uint32_t uid)
{
    weEntity* entity = find ? find(uid) : nullptr;
    if (!entity)
        return nullptr;
    weComponent* c = entity->GetComponent(weCOMP_SFI_HOT_POINT);
    if (!c)
        c = entity->GetComponent(weCOMP_SFI_SMOKE_POINT);
    return static_cast<sfiCoPoint*>(c);
}
} // namespace

bool sfiHotPointLink::Serialize(kxStreamIO& stream)
{
    constexpr uint8_t VERSION = 4;
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    if (stored >= 3 && !stream.Move(m_openingEntity))
        return false;
    if ((stored == 2 || stored == 3) && !stream.Skip(4))
        return false;
    if (stored >= 1 && (!stream.Move(m_dtTempo) || !stream.Move(m_tempoActivated)))
        return false;
    if (!stream.Move(m_uid) || !stream.Move(m_kind) || !stream.Move(m_direction) || !stream.Move(m_activated) ||
        !stream.Move(m_tempo))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}

bool sfiLinksManager::Serialize(kxStreamIO& stream, FindEntity find)
{
    constexpr uint8_t VERSION = 1;
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored) ||
        !stream.Move(m_nextUID))
        return false;
    uint32_t count = GetLinkCount();
    if (!stream.Move(count))
        return false;
    if (stream.GetDirection() != kxSTREAM_READ)
    {
        for (sfiHotPointLink* link : m_links)
        {
            uint32_t a = link->GetFirst()->GetPointUID();
            uint32_t b = link->GetSecond()->GetPointUID();
            if (!stream.Move(a) || !stream.Move(b) || !link->Serialize(stream))
                return false;
        }
        return wbSerializeTag(stream, wbTAG_END);
    }
    DeleteAllLinks();
    // Each link takes at least its two UIDs and its framed record.
    if (!stream.CanRead(8 + 10, count, "fire links"))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t a = 0, b = 0;
        if (!stream.Move(a) || !stream.Move(b))
            return false;
        sfiCoPoint* pa = Resolve(find, a);
        sfiCoPoint* pb = Resolve(find, b);
        sfiHotPointLink* link = pa && pb && pa != pb ? FindLink(pa, pb) : nullptr;
        if (!link && pa && pb && pa != pb)
        {
            link = new sfiHotPointLink(m_nextUID, pa, pb);
            m_links.push_back(link);
        }
        if (link)
        {
            if (!link->Serialize(stream))
                return false;
            continue;
        }
        sfiHotPointLink dropped(0, nullptr, nullptr);
        if (!dropped.Serialize(stream))
            return false;
    }
    return wbSerializeTag(stream, wbTAG_END);
}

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
