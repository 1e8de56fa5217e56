/*
 * Owns the links of a level in one list and runs their phases over it in list order. Links are
 * made between two different points, found by their ends or UID, and deleted here; the points
 * themselves are not owned. Removing a link by UID also gives the points back what the link
 * withheld, while dropping it by pointer only deletes it. Reading a saved record replaces the
 * whole list, finding the points again by their UIDs through the function the caller gives.
 */
#include "SIMU/SimuFire/sfiLinksManager.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuFire/sfiCoPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuFire/sfiHotPointLink.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

namespace
{
// The hot point component wins when an entity has both kinds. A null result makes the reader pass
// over the link.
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

// The smallest link in the stream: two UIDs, then BEGIN, version, UID, type, way, activated, tempo,
// END.
constexpr uint32_t kMinLinkBytes = 8 + 4 + 1 + 17 + 4;

bool CutShort()
{
    kxERROR(kxERR_STREAM, "Fire links record cut short");
    return false;
}
} // namespace

sfiLinksManager::sfiLinksManager()
{
    m_links.reserve(100);
}

sfiLinksManager::~sfiLinksManager()
{
    DeleteAllLinks();
}

sfiHotPointLink* sfiLinksManager::CreateLink(sfiCoPoint* a, sfiCoPoint* b, bool* existed, bool advance)
{
    if (existed)
        *existed = false;
    if (!a || !b || a == b)
        return nullptr;
    // Either order counts as the same pair, so a second call with the ends swapped returns the
    // existing link and makes none.
    if (sfiHotPointLink* link = FindLinkBetween(a, b))
    {
        if (existed)
            *existed = true;
        return link;
    }
    auto* link = new sfiHotPointLink(m_nextUID, a, b);
    // With advance false the next link made takes the same UID, unless the caller changes one.
    // RemoveLink deletes only the first link with a given UID.
    if (advance)
        ++m_nextUID;
    m_links.push_back(link);
    return link;
}

// The order matters here, unlike in FindLinkBetween: the way of a link is told from its first
// point, so the reader must not mix A to B with B to A.
sfiHotPointLink* sfiLinksManager::FindLink(const sfiCoPoint* a, const sfiCoPoint* b) const
{
    for (sfiHotPointLink* link : m_links)
        if (link->GetFirst() == a && link->GetSecond() == b)
            return link;
    return nullptr;
}

sfiHotPointLink* sfiLinksManager::FindLinkBetween(const sfiCoPoint* a, const sfiCoPoint* b) const
{
    for (sfiHotPointLink* link : m_links)
        if (link->Joins(a, b))
            return link;
    return nullptr;
}

bool sfiLinksManager::RemoveLinkBetween(sfiCoPoint* a, sfiCoPoint* b)
{
    sfiHotPointLink* link = FindLinkBetween(a, b);
    return link && RemoveLink(link->GetUID());
}

bool sfiLinksManager::RemoveLink(uint32_t uid)
{
    for (size_t i = 0; i < m_links.size(); ++i)
    {
        sfiHotPointLink* link = m_links[i];
        if (link->GetUID() != uid)
            continue;
        // Taken out of the list before the points are changed; i is not used again, as the
        // function returns after the delete.
        m_links.erase(m_links.begin() + static_cast<std::ptrdiff_t>(i));
        sfiCoPoint* a = link->GetFirst();
        sfiCoPoint* b = link->GetSecond();
        if (a && b && a->GetEntity() && b->GetEntity())
        {
            // The feeding ends with the link, so the smoke point must not keep the source it was
            // given.
            if (link->GetType() == sfiLINK_GENERATOR)
            {
                sfiCoPoint* smoke = a->IsHot() ? b : a;
                if (!smoke->IsHot())
                    static_cast<sfiCoSmokePoint*>(smoke)->ClearGeneratorSource(static_cast<sfiCoSmokePoint*>(smoke), 0);
            }
            else if (a->IsHot() == b->IsHot())
            {
                // Points of the same kind get their proximity back by the rule of
                // RestoreProximity, since no link is left to do it in a later step.
                mmPnt3<float> pa, pb;
                if (a->GetPointPosition(pa) && b->GetPointPosition(pb))
                {
                    const float d = (pb - pa).Length();
                    if (a->GetRadius() >= d)
                        b->AddInfluencer(a);
                    if (b->GetRadius() >= d)
                        a->AddInfluencer(b);
                }
            }
        }
        delete link;
        return true;
    }
    return false;
}

// Only pointers are compared, so a pointer that is not in the list is not followed and gives
// false.
bool sfiLinksManager::DropLink(const sfiHotPointLink* link)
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

// Adds to out without clearing it. The pointers hold only until the link is removed.
void sfiLinksManager::CollectLinks(const sfiCoPoint* point, kxVector<sfiHotPointLink*>& out) const
{
    for (sfiHotPointLink* link : m_links)
        if (link->Touches(point))
            out.push_back(link);
}

// The next UID is kept, so links made afterwards do not start again from old numbers.
void sfiLinksManager::DeleteAllLinks()
{
    for (sfiHotPointLink* link : m_links)
        delete link;
    m_links.clear();
}

void sfiLinksManager::Reset()
{
    for (sfiHotPointLink* link : m_links)
        link->ResetTempo();
}

void sfiLinksManager::UpdatePhase1(const cglSFrameInfo* frame)
{
    for (size_t i = 0; i < m_links.size(); ++i)
        m_links[i]->UpdateLinkState(frame);
}

void sfiLinksManager::UpdatePhase2(const cglSFrameInfo* frame)
{
    for (size_t i = 0; i < m_links.size(); ++i)
        m_links[i]->TransferHeat(frame);
}

void sfiLinksManager::UpdatePhase3(const cglSFrameInfo* frame)
{
    for (size_t i = 0; i < m_links.size(); ++i)
        m_links[i]->UpdateSmokeLink(frame);
    // A second loop, so that all sources have passed through the openings before the generators
    // feed. A source set here is passed on in the next step.
    for (size_t i = 0; i < m_links.size(); ++i)
        m_links[i]->FeedSmoke(frame);
}

bool sfiLinksManager::Serialize(kxStreamIO& stream, FindEntity find)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored) ||
        !stream.Move(m_nextUID))
        return reading ? CutShort() : false;
    // When reading, the stored count replaces this one; when writing, it is the number of links
    // that follow.
    uint32_t count = GetLinkCount();
    if (!stream.Move(count))
        return reading ? CutShort() : false;
    if (!reading)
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
    // The old links go before the count is checked, so a failed check leaves an empty list. A
    // record cut short later leaves the links read so far.
    DeleteAllLinks();
    if (!stream.CanRead(kMinLinkBytes, count, "fire links"))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t a = 0, b = 0;
        if (!stream.Move(a) || !stream.Move(b))
            return CutShort();
        sfiCoPoint* pa = Resolve(find, a);
        sfiCoPoint* pb = Resolve(find, b);
        // A link from a point to itself (a damaged record) is dropped like an unresolved one: it
        // would make the point its own neighbour.
        if (!pa || !pb || pa == pb)
        {
            // The record still has to be read through, or the next link would start in the middle
            // of this one.
            sfiHotPointLink dropped(0, nullptr, nullptr);
            if (!dropped.Serialize(stream))
                return CutShort();
            continue;
        }
        // A second record for the same pair in the same order is read over the first link instead
        // of adding another.
        sfiHotPointLink* link = FindLink(pa, pb);
        if (!link)
        {
            // The UID given here is only provisional: Serialize overwrites it with the stored one,
            // so the counter does not advance.
            link = new sfiHotPointLink(m_nextUID, pa, pb);
            m_links.push_back(link);
        }
        if (!link->Serialize(stream))
            return CutShort();
        // Only version 0 records are checked for shared UIDs. If two links hold 7 and the next UID
        // is 12, the later one becomes 12 and the counter 13.
        if (stored == 0)
            for (const sfiHotPointLink* other : m_links)
                if (other != link && other->GetUID() == link->GetUID())
                {
                    kxERROR(kxERR_FAILED, "Link with same UID %d , I Change for UID %d",
                            static_cast<int>(link->GetUID()), static_cast<int>(m_nextUID));
                    link->SetUID(m_nextUID++);
                    break;
                }
    }
    if (!wbSerializeTag(stream, wbTAG_END))
        return CutShort();
    return true;
}
