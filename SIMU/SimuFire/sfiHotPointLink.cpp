/*
 * Couples two fire points and works on them in phases that share the activated flag. The first
 * phase sets that flag from the state of the door or window and takes away or gives back the
 * proximity of the points; the later ones read it to decide whether heat or smoke passes. Heat
 * transfer and smoke feeding both count their delay in the same tempo fields. Neighbour lists live
 * in the points, so a change of type or state has to be followed by Connect to reach them.
 */
#include "SIMU/SimuFire/sfiHotPointLink.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuFire/sfiOpening.h"
#include "WORLD/WorldBase/wbTag.h"

namespace
{
sfiCoHotPoint* AsHot(sfiCoPoint* p)
{
    return p && p->IsHot() ? static_cast<sfiCoHotPoint*>(p) : nullptr;
}

sfiCoSmokePoint* AsSmoke(sfiCoPoint* p)
{
    return p && !p->IsHot() ? static_cast<sfiCoSmokePoint*>(p) : nullptr;
}

// Squared distance between the two points; false when one has no position.
bool SquaredDistance(const sfiCoPoint* a, const sfiCoPoint* b, float& out)
{
    mmPnt3<float> pa, pb;
    if (!a || !b || !a->GetPointPosition(pa) || !b->GetPointPosition(pb))
        return false;
    out = (pb - pa).SquaredLength();
    return true;
}

// Without a frame no time passes, so the tempo does not advance.
float Dt(const cglSFrameInfo* frame)
{
    return frame ? frame->dt : 0.0f;
}
} // namespace

// The properties are bound to the addresses of the members, so they refer to this very object.
sfiHotPointLink::sfiHotPointLink(uint32_t uid, sfiCoPoint* a, sfiCoPoint* b) : m_uid(uid), m_b(b), m_a(a)
{
    const char* P = "LINK_PROPS";
    const char* D = "LINK_DEBUG";
    m_props.DeclareBool(P, "Activated", &m_activated, 0, "Status of the link");
    m_props.DeclareF32(P, "Tempo", &m_tempo, 0, "Tempo of the link");
    m_props.DeclareU32(D, "UID", &m_uid, 0x09, "UID of the link");
    m_props.DeclareEnum(D, "Type", &m_type, 0x09, "Type of the link");
    m_props.DeclareEnum(D, "Way", &m_way, 0x09, "Way of the link");
    m_props.DeclareBool(D, "TempoActivated", &m_tempoActivated, 0x09, "Tempo Activation");
    m_props.DeclareF32(D, "DtTempo", &m_dtTempo, 0x09, "DtTempo of the link");
    m_props.DeclareU32(D, "OpenningEntity", &m_openingEntity, 0x09, "Openning Entity  UID");
    // The type is still the opening default here, so this connects nothing. Whoever turns the link
    // into a direct one has to call Connect after SetType.
    Connect(true);
}

sfiHotPointLink::~sfiHotPointLink()
{
    // The type is read at this moment: a link changed from direct to another type without
    // Connect(false) first would leave its points as link neighbours.
    if (m_type == sfiLINK_DIRECT && m_a && m_b && !sbCoEntityPosition::s_IsLevelReleasing())
    {
        m_a->RemoveLinkNeighbour(m_b);
        m_b->RemoveLinkNeighbour(m_a);
    }
}

void sfiHotPointLink::Connect(bool on)
{
    if (m_type != sfiLINK_DIRECT || !m_a || !m_b)
        return;
    if (on)
    {
        m_a->AddLinkNeighbour(m_b);
        m_b->AddLinkNeighbour(m_a);
    }
    else
    {
        m_a->RemoveLinkNeighbour(m_b);
        m_b->RemoveLinkNeighbour(m_a);
    }
}

// The flag alone does not touch the points; Connect brings their link neighbours in line when the
// link is direct.
void sfiHotPointLink::SetState(bool on)
{
    m_activated = on;
    Connect(on);
}

bool sfiHotPointLink::Serialize(kxStreamIO& stream, uint32_t)
{
    // Starts at the current version, so that writing takes the current layout. When reading, a
    // field that an older record lacks keeps the value the object already has.
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    if (stored >= 3 && !stream.Move(m_openingEntity))
        return false;
    // A version 3 record holds the opening entity, then these four skipped bytes, then the tempo
    // fields; version 4 goes straight from the entity to the tempo fields.
    if ((stored == 2 || stored == 3) && !stream.Skip(4))
        return false;
    if (stored >= 1 && (!stream.Move(m_dtTempo) || !stream.MoveBool(m_tempoActivated)))
        return false;
    if (!stream.Move(m_uid) || !stream.Move(m_type) || !stream.Move(m_way) || !stream.MoveBool(m_activated) ||
        !stream.Move(m_tempo))
        return false;
    if (stream.GetDirection() == kxSTREAM_READ)
    {
        // Works with null points too: Connect returns and AsHot gives null, so such a link reads
        // its record through without touching a point. The links manager uses this to pass over a
        // record.
        Connect(m_activated);
        if (sacCoItem* item = m_openingEntity ? sfiOpening::Find(m_openingEntity) : nullptr)
        {
            if (sfiCoHotPoint* hot = AsHot(m_a))
                hot->AddDamagedItem(item);
            if (sfiCoHotPoint* hot = AsHot(m_b))
                hot->AddDamagedItem(item);
        }
    }
    return wbSerializeTag(stream, wbTAG_END);
}

// Each way is cut separately: from A to B, only B drops A. Both points must be non-null, which
// UpdateLinkState checks first.
void sfiHotPointLink::RemoveProximity()
{
    if (m_way == sfiLINK_BOTH_WAYS || m_way == sfiLINK_FIRST_TO_SECOND)
        m_b->RemoveNeighbour(m_a);
    if (m_way == sfiLINK_BOTH_WAYS || m_way == sfiLINK_SECOND_TO_FIRST)
        m_a->RemoveNeighbour(m_b);
}

// Each point's own radius decides whom it reaches. With radii 5 for A and 3 for B at a distance of
// 4, 16 <= 25 makes A an influencer of B, while 16 <= 9 fails for the other direction. A hot and a
// smoke point are not joined.
void sfiHotPointLink::RestoreProximity()
{
    float d2 = 0.0f;
    if (m_a->IsHot() != m_b->IsHot() || !SquaredDistance(m_a, m_b, d2))
        return;
    const float ra = m_a->GetRadius(); // lighting range of a hot point, influence range of a smoke point
    const float rb = m_b->GetRadius();
    if (d2 <= ra * ra)
        m_b->AddInfluencer(m_a);
    if (d2 <= rb * rb)
        m_a->AddInfluencer(m_b);
}

void sfiHotPointLink::UpdateLinkState(const cglSFrameInfo*)
{
    if (!m_a || !m_b)
        return;
    sacCoItem* item = m_type == sfiLINK_OPENING && m_openingEntity ? sfiOpening::Find(m_openingEntity) : nullptr;
    if (item)
    {
        // The link is switched on first and off again below if the opening is open or destroyed,
        // so a door that closes again blocks once more. For an opening link Connect does nothing,
        // so only the flag changes.
        if (!m_activated)
            SetState(true);
        sfiCoHotPoint* hotA = AsHot(m_a);
        sfiCoHotPoint* hotB = AsHot(m_b);
        if (hotA && hotB)
        {
            // The crossing notice carries the UID of the sleeping side; when both sleep, it is
            // B's. Once neither sleeps, a crossing noted earlier ends in a burst notice.
            if (hotA->IsSleeping() && !hotB->IsSleeping())
                sfiOpening::NotifyCrossing(item, hotA->GetPointUID());
            else if (hotB->IsSleeping())
                sfiOpening::NotifyCrossing(item, hotB->GetPointUID());
            else if (sfiOpening::HasCrossed(item))
                sfiOpening::NotifyBurst(item);
        }
        if (sfiOpening::IsOpen(item))
        {
            // The sleeping side gets the request, with the opening and the other point as the
            // place where the lighting stops. Nothing bursts here: the fire manager's
            // CheckBackdraft acts on the request.
            if (hotA && hotB && hotA->IsSleeping())
                hotA->RequestBackdraft(m_openingEntity, hotB->GetPointUID());
            else if (hotA && hotB && hotB->IsSleeping())
                hotB->RequestBackdraft(m_openingEntity, hotA->GetPointUID());
            sfiOpening::NotifyBurst(item);
            SetState(false);
        }
        else if (sfiOpening::IsDestroyed(item))
        {
            sfiOpening::NotifyBurst(item);
            SetState(false);
        }
    }
    if (m_type != sfiLINK_OPENING && m_type != sfiLINK_DIRECT)
        return;
    // A direct link joins the working sets even while inactive; an opening link does so only while
    // inactive, so a closed door keeps the two rooms apart.
    if (m_a->IsHot() && (m_type == sfiLINK_DIRECT || !m_activated))
    {
        // Once either end is stepped every step, both are.
        if (sfiFireManager* manager = sfiFireManager::s_GetModule())
        {
            if (m_a->IsWorking() && !m_b->IsWorking())
                manager->JoinWorkingSet(m_b);
            if (m_b->IsWorking() && !m_a->IsWorking())
                manager->JoinWorkingSet(m_a);
        }
    }
    // Runs at every step, so both calls repeat on the same points. For smoke points on an active
    // direct link, UpdateSmokeLink adds influencers after this removal, which is why it belongs to
    // a later phase.
    if (m_activated)
        RemoveProximity();
    else
        RestoreProximity();
}

void sfiHotPointLink::TransferHeat(const cglSFrameInfo* frame)
{
    sfiCoHotPoint* a = AsHot(m_a);
    sfiCoHotPoint* b = AsHot(m_b);
    if (m_type != sfiLINK_DIRECT || !m_activated || !a || !b)
        return;
    // The giver must burn, be awake and reach the lighting threshold of the receiver, not its own.
    auto gives = [](const sfiCoHotPoint* from, const sfiCoHotPoint* to) {
        return from->IsActivated() && !from->IsSleeping() && from->GetIntensity() >= to->GetLightingThreshold();
    };
    m_tempoActivated = false;
    if (m_way == sfiLINK_FIRST_TO_SECOND)
        m_tempoActivated = gives(a, b);
    else if (m_way == sfiLINK_SECOND_TO_FIRST)
        m_tempoActivated = gives(b, a);
    else if (m_way == sfiLINK_BOTH_WAYS)
        m_tempoActivated = gives(a, b) || gives(b, a);
    if (!m_tempoActivated)
        return;
    // Grows only in steps where an end gives. From zero, with a tempo of 2 and steps of 0.5, three
    // steps stop at 1.5 and the fourth reaches 2 and passes heat.
    m_dtTempo += Dt(frame);
    if (m_dtTempo < m_tempo)
        return;
    auto pass = [](const sfiCoHotPoint* from, sfiCoHotPoint* to) {
        if (!from->IsSleeping() && from->GetIntensity() >= 0.0f)
            to->AddLightingContribution(from->GetIntensity());
    };
    if (m_way == sfiLINK_FIRST_TO_SECOND)
        pass(a, b);
    else if (m_way == sfiLINK_SECOND_TO_FIRST)
        pass(b, a);
    else
    {
        // Both directions pass even if only one end met the test above; here each giver only has
        // to be awake.
        pass(b, a);
        pass(a, b);
    }
}

void sfiHotPointLink::UpdateSmokeLink(const cglSFrameInfo*)
{
    sfiCoSmokePoint* a = AsSmoke(m_a);
    sfiCoSmokePoint* b = AsSmoke(m_b);
    if (!a || !b)
        return;
    if (m_type == sfiLINK_DIRECT)
    {
        if (m_activated)
        {
            if (m_way == sfiLINK_BOTH_WAYS)
            {
                b->AddInfluencer(a);
                a->AddInfluencer(b);
            }
            else if (m_way == sfiLINK_FIRST_TO_SECOND)
                a->AddInfluencer(b); // a gives its smoke to b
            else if (m_way == sfiLINK_SECOND_TO_FIRST)
                b->AddInfluencer(a);
            return;
        }
        float d2 = 0.0f;
        if (!SquaredDistance(a, b, d2))
            return;
        // Beyond the range only the channel made them neighbours, so that ends with it. Points in
        // range stay as RestoreProximity left them.
        if (d2 > a->GetInfluenceRange() * a->GetInfluenceRange())
            a->RemoveNeighbour(b);
        if (d2 > b->GetInfluenceRange() * b->GetInfluenceRange())
            b->RemoveNeighbour(a);
        return;
    }
    if (m_type != sfiLINK_OPENING || !m_openingEntity)
        return;
    const uint32_t NONE = sfiCoSmokePoint::NO_DISTANCE;
    if (m_activated)
    {
        // The closed opening cuts the sources that came through it.
        sfiCoSmokePoint* gen = a->GetGeneratorSource();
        const uint32_t ga = a->GetGeneratorSourceDistance();
        const uint32_t gb = b->GetGeneratorSourceDistance();
        // Distances count steps from the source. With the same source at 1 in a and 2 in b, b is
        // taken to have it through this opening and loses it; different sources or other gaps are
        // left alone. The NONE tests keep the additions to real distances.
        if (gen && gen == b->GetGeneratorSource() && ga != NONE && gb != NONE)
        {
            if (gb == ga + 1)
                b->ClearGeneratorSource(gen, gb - 1);
            else if (ga == gb + 1)
                a->ClearGeneratorSource(gen, ga - 1);
        }
        sfiCoSmokePoint* ext = a->GetExtractSource();
        const uint32_t ea = a->GetExtractSourceDistance();
        const uint32_t eb = b->GetExtractSourceDistance();
        if (ext && ext == b->GetExtractSource() && ea != NONE && eb != NONE)
        {
            if (eb == ea + 1)
                b->ClearExtractSource(ext, eb - 1);
            else if (ea == eb + 1)
                a->ClearExtractSource(ext, ea - 1);
        }
        return;
    }
    // The opening is open or destroyed: the sources pass.
    const uint32_t ea = a->GetExtractSourceDistance();
    const uint32_t eb = b->GetExtractSourceDistance();
    // The nearer end passes its source on, one step farther: with a at 2 and b at 5, b takes a's
    // source at 3. Equal distances, such as none on both ends, change nothing.
    if (ea < eb)
        b->SetExtractSource(a->GetExtractSource(), ea + 1);
    else if (eb < ea)
        a->SetExtractSource(b->GetExtractSource(), eb + 1);
    const uint32_t ga = a->GetGeneratorSourceDistance();
    const uint32_t gb = b->GetGeneratorSourceDistance();
    if (ga < gb)
        b->SetGeneratorSource(a->GetGeneratorSource(), ga + 1);
    else if (gb < ga)
        a->SetGeneratorSource(b->GetGeneratorSource(), gb + 1);
}

void sfiHotPointLink::FeedSmoke(const cglSFrameInfo* frame)
{
    if (m_type != sfiLINK_GENERATOR)
        return;
    // With both ways the hot point is expected at A, as for first to second; if the ends do not
    // match, nothing is fed.
    sfiCoPoint* hotEnd = m_way == sfiLINK_SECOND_TO_FIRST ? m_b : m_a;
    sfiCoPoint* smokeEnd = m_way == sfiLINK_SECOND_TO_FIRST ? m_a : m_b;
    sfiCoHotPoint* h = AsHot(hotEnd);
    sfiCoSmokePoint* s = AsSmoke(smokeEnd);
    if (!h || !s)
        return;
    if (!m_activated)
    {
        s->ClearGeneratorSource(s, 0);
        return;
    }
    m_tempoActivated = h->IsActivated();
    if (!m_tempoActivated)
    {
        if (s->IsEnabled() && s->GetGeneratorSource())
            s->ClearGeneratorSource(s, 0);
        return;
    }
    const float dt = Dt(frame);
    m_dtTempo += dt;
    if (m_dtTempo < m_tempo || !s->IsEnabled())
        return;
    // The fed point becomes its own source at distance 1, replacing one that came from farther
    // away through an opening.
    if (!s->GetGeneratorSource() || s->GetGeneratorSourceDistance() > 1)
        s->SetGeneratorSource(s, 1);
    const float max = h->GetIntensityMax();
    // A step of 0.1 at intensity 50 of 100 with a rate of 2 adds 0.1. A zero maximum adds nothing,
    // but the rate is still set below.
    if (max != 0.0f)
        s->AddIntensity(dt * h->GetIntensity() / max * h->GetSmokeGenerationRate());
    s->SetGenerationRate(h->GetSmokeGenerationRate());
}
