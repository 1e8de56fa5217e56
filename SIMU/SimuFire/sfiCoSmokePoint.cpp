/*
 * Moves smoke through a network of linked points, one step per Update. A step first checks whether
 * the point's opening lets smoke out, then, if the point is active, passes smoke to its
 * influencers and lastly tests for a flashover that heats the hot points it covers. Which flow
 * runs depends on the generator source and the extract source, whose hop distances the recursive
 * Set and Clear calls spread from neighbour to neighbour. AddIntensity and the property observer
 * go through SetIntensity, which also drives activation, the painted disc and the notice to the
 * manager. Sources and covered hot points are raw pointers, so ForgetPoint has to run before a
 * point goes away.
 */
#include "SIMU/SimuFire/sfiCoSmokePoint.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuFire/sfiOpening.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <algorithm>

namespace
{
// Painting and erasing both add it, so a heat range of 300 covers a radius of 400 both times.
constexpr float kDiscMargin = 100.0f; // cm added to every disc range

// Turns a saved UID back into a component while a state record is read; null when no entity has
// that UID.
sfiCoHotPoint* HotOfUID(uint32_t uid)
{
    weEntity* e = sfiFireManager::s_FindEntity(uid);
    return e ? static_cast<sfiCoHotPoint*>(e->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
}

sfiCoSmokePoint* SmokeOfUID(uint32_t uid)
{
    weEntity* e = sfiFireManager::s_FindEntity(uid);
    return e ? static_cast<sfiCoSmokePoint*>(e->GetComponent(weCOMP_SFI_SMOKE_POINT)) : nullptr;
}
} // namespace

sfiCoSmokePoint::sfiCoSmokePoint() : sfiCoPoint(sfiPOINT_SMOKE)
{
}

// Without a property set the class defaults stay and no observer is registered; Release makes the
// matching null test.
void sfiCoSmokePoint::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    sfiCoPoint::Init(entity, props, typeId);
    if (!props)
        return;
    const char* P = "SMOKEPOINT_PROPS";
    const char* D = "SMOKEPOINT_DAMAGE";
    const char* T = "SMOKEPOINT_TAGS";
    const char* G = "SMOKEPOINT_DEBUG";
    props->DeclareBool(P, "Enable", &m_enable, 0x10, "Enbale the hotpoint");
    props->DeclareF32(P, "CurrentIntensity", &m_currentIntensity, 0x10, "Current intensity of the point");
    props->DeclareF32(P, "IntensityMax", &m_intensityMax, 0, "Intensity Max of the point");
    props->DeclareF32(P, "HeatRange", &m_heatRange, 0, "Heat Range");
    props->DeclareF32(P, "FlashoverThreshold", &m_flashoverThreshold, 0, "Flashover threshold");
    props->DeclareF32(P, "FirstFlashoverTempo", &m_firstFlashoverTempo, 0, "tempo before first Flashover ");
    props->DeclareF32(P, "FlashoverTempo", &m_flashoverTempo, 0, "tempo before a new Flashover ");
    props->DeclareF32(P, "InfluenceRange", &m_influenceRange, 0, "Influence Range");
    props->DeclareF32(P, "AccumulationThreshold", &m_accumulationThreshold, 0,
                      "Accumulation of smoke before dispersion");
    props->DeclareF32(P, "MinThresholdBeforeExtraction", &m_minThresholdBeforeExtraction, 0,
                      "Minimum intensity befaore accepting extraction");
    props->DeclareBool(P, "Corrosive", &m_corrosive, 0, "SP is corrosive or not");
    props->DeclareF32(D, "UnitHeatDamage", &m_unitHeatDamage, 0, "Damge caused by the heat to the unit stamina");
    props->DeclareF32(D, "UnitOxygenDamage", &m_unitOxygenDamage, 0, "Damage in oxygen to the units");
    props->DeclareF32(D, "HotPointIntensityDamage", &m_hotPointIntensityDamage, 0,
                      "Intensity added to the hot point");
    props->DeclareBool(T, "Extractor", &m_extractor, 0, "Check if the smoke point is an extractor");
    props->DeclareF32(T, "ExtractionRate", &m_extractionRate, 0, "Extraction Rate");
    props->DeclareBool(G, "Activated", &m_activated, 0x09, "Status of the smokepoint");
    props->DeclareF32(G, "InitialIntensity", &m_initialIntensity, 0x09, "Initial intensity of the point");
    props->DeclareU32(G, "ExtractSourceDistance", &m_extractSourceDistance, 0x09, "Distance to the extract source");
    props->DeclareU32(G, "GeneratorSourceDistance", &m_generatorSourceDistance, 0x09,
                      "Distance to the extract source");
    props->DeclareF32(G, "FirstFlashoverDtTempo", &m_firstFlashoverDtTempo, 0x09, "Dt Tempo for the first flashover");
    props->DeclareF32(G, "FlashoverDtTempo", &m_flashoverDtTempo, 0x09, "Dt Tempo for a new flashover");
    props->DeclareU32(G, "ExtractorEntityUID", &m_extractorEntityUID, 0x09, "UID of the Extractor Entity");
    props->DeclareBool(G, "AddVisited", &m_addVisited, 0x09, "Is Add Visited ?");
    props->DeclareBool(G, "RemoveVisited", &m_removeVisited, 0x09, "Is Remove Visited ?");
    // A class that gives an intensity starts from it when the point is reset.
    if (m_initialIntensity == 0.0f && m_currentIntensity <= m_intensityMax)
        m_initialIntensity = m_currentIntensity;
    // The observers receive this object as user data, so Release has to remove the same two before
    // the object goes away.
    props->AddObserver(P, "Enable", &s_OnEnable, this);
    props->AddObserver(P, "CurrentIntensity", &s_OnCurrentIntensity, this);
}

void sfiCoSmokePoint::Release()
{
    if (wpPropertySet* props = GetPropertySet())
    {
        props->RemoveObserver("SMOKEPOINT_PROPS", "Enable", &s_OnEnable, this);
        props->RemoveObserver("SMOKEPOINT_PROPS", "CurrentIntensity", &s_OnCurrentIntensity, this);
    }
    sfiCoPoint::Release();
}

bool sfiCoSmokePoint::s_OnEnable(const kxString*, const kxString*, const void* value, void* user)
{
    static_cast<sfiCoSmokePoint*>(user)->SetEnabled(*static_cast<const bool*>(value));
    return true;
}

bool sfiCoSmokePoint::s_OnCurrentIntensity(const kxString*, const kxString*, const void* value, void* user)
{
    auto* self = static_cast<sfiCoSmokePoint*>(user);
    const float v = *static_cast<const float*>(value);
    // SetIntensity returns early when the member already equals v, and then leaves activation
    // alone. The separate Activate call below covers that case.
    self->SetIntensity(v);
    // A value above the maximum is still applied as the current intensity but does not become the
    // one a reset returns to.
    if (v <= self->m_intensityMax)
        self->m_initialIntensity = v;
    self->Activate(v > 0.0f && self->m_enable);
    return true;
}

// Does nothing without a manager, a grid, a positive heat range or a known position. Erasing must
// use the same position and range as the painting did, or cells stay marked.
void sfiCoSmokePoint::Disc(bool paint)
{
    sfiFireManager* manager = sfiFireManager::s_GetModule();
    sbGridManager* grid = manager ? manager->GetGrid() : nullptr;
    mmPnt3<float> at;
    if (!grid || m_heatRange <= 0.0f || !GetPointPosition(at))
        return;
    if (paint)
        grid->PaintDisc(at, m_heatRange + kDiscMargin, sbCELL_FIRE_ZONE_4, m_entity, true);
    else
        grid->EraseDisc(at, m_heatRange + kDiscMargin, sbCELL_FIRE_ZONE_4, m_entity, true);
}

void sfiCoSmokePoint::Activate(bool on)
{
    if (on == m_activated)
        return;
    // The equality test above has returned for an unchanged state, so an active point here is
    // being switched off and its disc has to go.
    if (m_activated)
        Disc(false);
    m_activated = on;
    if (on)
        Disc(true);
    // Comes after the flag and the disc are updated, so the manager sees the new state.
    sfiFireManager::s_OnPointActivationChanged(this);
}

// Sets no upper limit; the cap at the maximum is in AddIntensity. An unchanged value returns
// before Activate, so it causes no repainting or notice.
void sfiCoSmokePoint::SetIntensity(float intensity)
{
    if (intensity < 0.0f)
        intensity = 0.0f;
    if (intensity == m_currentIntensity)
        return;
    m_currentIntensity = intensity;
    Activate(intensity > 0.0f && m_enable);
}

// With a maximum of 100, 90 plus 20 gives 100, and 90 minus 95 gives 0. A point set above its
// maximum drops to it on the next call: 150 minus 10 is 140, stored as 100.
void sfiCoSmokePoint::AddIntensity(float delta)
{
    if (m_currentIntensity + delta >= 0.0f)
        SetIntensity(std::min(m_currentIntensity + delta, m_intensityMax));
    else
        SetIntensity(0.0f);
}

void sfiCoSmokePoint::Reset()
{
    sfiCoPoint::Reset();
    m_generatorSource = nullptr;
    m_generatorSourceDistance = NO_DISTANCE;
    m_extractionPath = 0;
    if (m_extractor)
    {
        // The flag goes off first because ClearExtractSource tests it on the source. The call must
        // also come before the source pointer is nulled below, since it passes the news on only
        // from a point that still holds that source.
        m_extractor = false;
        ClearExtractSource(this, 0);
    }
    m_extractSourceDistance = NO_DISTANCE;
    m_extractSource = nullptr;
    // Zero also replaces the -1 that marks a first flashover as done, so after a reset the first
    // delay applies again.
    m_firstFlashoverDtTempo = 0.0f;
    m_flashoverDtTempo = 0.0f;
}

// ---------------------------------------------------------------------------------------------------
// Source propagation
// ---------------------------------------------------------------------------------------------------

void sfiCoSmokePoint::SetGeneratorSource(sfiCoSmokePoint* source, uint32_t distance)
{
    // The flag marks points on the current recursion path, so a loop in the links cannot re-enter
    // one. It is cleared on the way out, which lets a shorter route found later in the same walk
    // still reach the point.
    if (m_addVisited)
        return;
    m_addVisited = true;
    // The strict comparison keeps the shortest distance and ends the walk. A point at 3 that is
    // offered 2 takes it and offers 3 to its neighbours; offered 3 again, it refuses.
    if (source && distance < m_generatorSourceDistance)
    {
        m_generatorSource = source;
        m_generatorSourceDistance = distance;
        // The cast is unchecked, here and in the flows below, so the influencers of a smoke point
        // must all be smoke points.
        for (sfiCoPoint* p : sfiPointSet(m_influencers))
            if (p->IsEnabled())
                static_cast<sfiCoSmokePoint*>(p)->SetGeneratorSource(source, distance + 1);
    }
    m_addVisited = false;
}

void sfiCoSmokePoint::ClearGeneratorSource(sfiCoSmokePoint* source, uint32_t distance)
{
    if (m_removeVisited)
        return;
    m_removeVisited = true;
    // A point gives up the source if the caller stood nearer to it, meaning its route may run
    // through the caller, or if the source itself has none any more. With points at 1, 2 and 3 and
    // a first call at 0, each compares with the old distance of the one before (0 < 1, 1 < 2, 2 <
    // 3) and all three are cleared.
    if (m_generatorSource == source && (distance < m_generatorSourceDistance || !source->m_generatorSource))
    {
        // Saved before the reset, because the neighbours must compare with the distance this point
        // had; NO_DISTANCE would never be less than theirs.
        const uint32_t old = m_generatorSourceDistance;
        m_generatorSource = nullptr;
        m_generatorSourceDistance = NO_DISTANCE;
        for (sfiCoPoint* p : sfiPointSet(m_influencers))
            if (p->IsEnabled())
                static_cast<sfiCoSmokePoint*>(p)->ClearGeneratorSource(source, old);
    }
    else if (m_generatorSource)
    {
        // This point keeps a source, so it offers it to the neighbours, which may just have lost
        // theirs. Standing at 2, it offers 3.
        for (sfiCoPoint* p : sfiPointSet(m_influencers))
            if (p->IsEnabled())
                static_cast<sfiCoSmokePoint*>(p)->SetGeneratorSource(m_generatorSource,
                                                                     m_generatorSourceDistance + 1);
    }
    m_removeVisited = false;
}

void sfiCoSmokePoint::SetExtractSource(sfiCoSmokePoint* source, uint32_t distance)
{
    // Works like SetGeneratorSource, but passes on only to neighbours that also count this point
    // as an influencer, since Extraction later moves smoke from such a neighbour through its own
    // influencers.
    if (m_addVisited)
        return;
    m_addVisited = true;
    if (source && distance < m_extractSourceDistance)
    {
        m_extractSource = source;
        m_extractSourceDistance = distance;
        m_extractionPath = 1;
        for (sfiCoPoint* p : sfiPointSet(m_influencers))
            if (p->IsEnabled() && p->IsInfluencer(this))
                static_cast<sfiCoSmokePoint*>(p)->SetExtractSource(source, distance + 1);
    }
    m_addVisited = false;
}

void sfiCoSmokePoint::ClearExtractSource(sfiCoSmokePoint* source, uint32_t distance)
{
    if (m_removeVisited)
        return;
    m_removeVisited = true;
    // While the source is still an extractor, a point no farther from it than the caller keeps its
    // route: at 3 with a caller at 4, it stays. Once the source's flag is off nothing is kept, so
    // callers must clear m_extractor first.
    const bool keep = distance >= m_extractSourceDistance && source && source->m_extractor;
    if (m_extractSource == source && !keep)
    {
        const uint32_t old = m_extractSourceDistance;
        m_extractSource = nullptr;
        m_extractSourceDistance = NO_DISTANCE;
        m_extractionPath = 0;
        for (sfiCoPoint* p : sfiPointSet(m_influencers))
            if (p->IsEnabled() && p->IsInfluencer(this))
                static_cast<sfiCoSmokePoint*>(p)->ClearExtractSource(source, old);
    }
    else if (m_extractSource)
    {
        // A point with a surviving route, or with another extractor, refills the cleared
        // neighbours around it. This is how they switch to a second open door.
        for (sfiCoPoint* p : sfiPointSet(m_influencers))
            if (p->IsEnabled() && p->IsInfluencer(this))
                static_cast<sfiCoSmokePoint*>(p)->SetExtractSource(m_extractSource, m_extractSourceDistance + 1);
    }
    m_removeVisited = false;
}

// ---------------------------------------------------------------------------------------------------
// Covered hot points
// ---------------------------------------------------------------------------------------------------

void sfiCoSmokePoint::AddCoveredHotPoint(sfiCoHotPoint* hot)
{
    if (hot && std::find(m_coveredHotPoints.begin(), m_coveredHotPoints.end(), hot) == m_coveredHotPoints.end())
        m_coveredHotPoints.push_back(hot);
}

void sfiCoSmokePoint::RemoveCoveredHotPoint(const sfiCoHotPoint* hot)
{
    m_coveredHotPoints.erase(std::remove(m_coveredHotPoints.begin(), m_coveredHotPoints.end(), hot),
                             m_coveredHotPoints.end());
}

void sfiCoSmokePoint::ForgetPoint(const sfiCoPoint* point)
{
    // The leaving point skips itself and keeps its own fields.
    if (point == this)
        return;
    // Only this point's fields are cleared and nothing is passed on to neighbours, so every point
    // that may refer to the leaving one needs its own call.
    if (static_cast<const sfiCoPoint*>(m_generatorSource) == point)
    {
        m_generatorSource = nullptr;
        m_generatorSourceDistance = NO_DISTANCE;
    }
    if (static_cast<const sfiCoPoint*>(m_extractSource) == point)
    {
        m_extractSource = nullptr;
        m_extractSourceDistance = NO_DISTANCE;
        m_extractionPath = 0;
    }
    m_coveredHotPoints.erase(std::remove_if(m_coveredHotPoints.begin(), m_coveredHotPoints.end(),
                                            [point](sfiCoHotPoint* h) { return static_cast<const sfiCoPoint*>(h) == point; }),
                             m_coveredHotPoints.end());
}

// ---------------------------------------------------------------------------------------------------
// Step
// ---------------------------------------------------------------------------------------------------

void sfiCoSmokePoint::Update(const cglSFrameInfo* frame, weEntity*)
{
    // A missing frame gives a step of zero, for which Distribute moves nothing and the flashover
    // timers do not advance.
    const float dt = frame ? frame->dt : 0.0f;
    // Runs before the activation test so that a point without smoke still notices its door opening
    // or closing and updates the routes of its neighbours.
    UpdateExtractor();
    if (!m_activated)
        return;
    // Without a generator the point evens out with lower neighbours. With one it fills up to the
    // accumulation threshold first and then pushes smoke outward.
    if (!m_generatorSource)
    {
        Dispersion(dt);
        if (m_extractSource)
            Extraction(dt);
    }
    else
    {
        if (m_currentIntensity < m_accumulationThreshold)
            Accumulation(dt);
        else
            Spreading(dt);
        Extraction(dt);
    }
    // Comes last, so it judges the intensity left after this step's flows.
    Flashover(dt);
}

// Acts on changes: the routes are spread or cleared only when the opening's state differs from
// m_extractor. While it stays open, each step reports the fill ratio to the item, so 40 of 100
// gives 0.4 and a maximum of 0 gives 0.
void sfiCoSmokePoint::UpdateExtractor()
{
    if (m_extractorEntityUID == 0)
        return;
    // An opening that cannot be found, here or by Find below, leaves the extractor state as it
    // was.
    if (!sfiOpening::Exists(m_extractorEntityUID))
    {
        if (sfiFireManager::s_FirstReport(sfiFireManager::REPORT_DOOR_LIST))
        {
            kxERROR(kxERR_FAILED, "A compute Door list is necessary to rebuild links");
        }
        return;
    }
    sacCoItem* item = sfiOpening::Find(m_extractorEntityUID);
    if (!item)
        return;
    // A destroyed opening of any kind lets smoke out; an intact one does so only if it is a door
    // and open.
    const bool letsOut =
        sfiOpening::IsDestroyed(item) || (sfiOpening::IsDoor(item) && sfiOpening::IsOpen(item));
    if (letsOut && !m_extractor)
    {
        m_extractor = true;
        // Distance 1 beats any route to another extractor, which is at least 2 hops, so an open
        // point becomes its own source.
        SetExtractSource(this, 1);
        sfiOpening::NotifySmoke(item, GetPointUID());
    }
    else if (!letsOut && m_extractor)
    {
        // Must precede the clear, which would otherwise see a live extractor and could keep routes
        // to it.
        m_extractor = false;
        ClearExtractSource(this, 0);
        sfiOpening::NotifySmoke(item, 0);
    }
    else if (m_extractor)
        sfiOpening::NotifySmokeFlow(item, m_intensityMax != 0.0f ? m_currentIntensity / m_intensityMax : 0.0f);
}

// Shares the amount equally and takes from this point only what was accepted. With 10 here, an
// amount of 6 and three neighbours, each is offered 2; if one has room for 0.5, the amount falls
// to 4.5 and this point ends at 5.5. The refused part is not offered to the others.
void sfiCoSmokePoint::Distribute(float amount, const kxVector<sfiCoSmokePoint*>& chosen)
{
    // An empty list would divide by zero below. The negated test also turns away a NaN amount.
    if (chosen.empty() || !(amount > 0.0f))
        return;
    amount = std::min(amount, m_currentIntensity);
    const float share = amount / static_cast<float>(chosen.size());
    for (sfiCoSmokePoint* n : chosen)
    {
        const float room = n->m_intensityMax - n->m_currentIntensity;
        if (share > room)
        {
            // A neighbour above its maximum has negative room, which counts as none.
            const float taken = std::max(room, 0.0f);
            n->AddIntensity(taken);
            amount -= share - taken;
        }
        else
            n->AddIntensity(share);
    }
    AddIntensity(-amount);
}

// Levels towards lower neighbours. At 80 with neighbours at 20, 40 and 90, the first two are
// chosen; their mean is 30, so the flow is 50 times dt. For a dt of 0.1 that is 5, or 2.5 each.
void sfiCoSmokePoint::Dispersion(float dt)
{
    kxVector<sfiCoSmokePoint*> chosen;
    float sum = 0.0f;
    for (sfiCoPoint* p : m_influencers)
        if (p->IsEnabled() && p->GetIntensity() < m_currentIntensity)
        {
            chosen.push_back(static_cast<sfiCoSmokePoint*>(p));
            sum += p->GetIntensity();
        }
    if (chosen.empty())
        return;
    Distribute((m_currentIntensity - sum / static_cast<float>(chosen.size())) * dt, chosen);
}

// Needs a generator source, which Update has checked. Neighbours within FAR_FROM_EXTRACTOR hops of
// an extractor are left to Extraction. The flow grows with the fill: 25 of 100 at a generation
// rate of 8 and a dt of 0.5 moves 1.
void sfiCoSmokePoint::Accumulation(float dt)
{
    kxVector<sfiCoSmokePoint*> chosen;
    for (sfiCoPoint* p : m_influencers)
    {
        auto* n = static_cast<sfiCoSmokePoint*>(p);
        if (n->IsEnabled() && n->m_currentIntensity < m_currentIntensity && n->FarFromExtractor())
            chosen.push_back(n);
    }
    if (chosen.empty() || m_intensityMax == 0.0f)
        return;
    Distribute(m_currentIntensity / m_intensityMax * m_generatorSource->m_generationRate * dt, chosen);
}

void sfiCoSmokePoint::Spreading(float dt)
{
    kxVector<sfiCoSmokePoint*> chosen;
    for (sfiCoPoint* p : m_influencers)
    {
        auto* n = static_cast<sfiCoSmokePoint*>(p);
        // Selects by distance from the generator, not by intensity, so smoke can move into a
        // fuller neighbour. Points with no generator source qualify too, as NO_DISTANCE is the
        // largest value.
        if (n->IsEnabled() && n->m_generatorSourceDistance >= m_generatorSourceDistance && n->FarFromExtractor())
            chosen.push_back(n);
    }
    if (chosen.empty() || m_intensityMax == 0.0f)
        return;
    // Points farther from the generator pass smoke on faster, up to a factor of 5: distance 3
    // gives 3, distance 9 gives 5. At distance 3, 60 of 100, a rate of 10 and a dt of 0.1, the
    // amount is 1.8.
    const float hops = static_cast<float>(std::min<uint32_t>(m_generatorSourceDistance, 5));
    Distribute(hops * (m_currentIntensity / m_intensityMax) * m_generatorSource->m_generationRate * dt, chosen);
}

void sfiCoSmokePoint::Extraction(float dt)
{
    if (m_extractor)
    {
        // Here smoke leaves the network: no neighbour receives it, and AddIntensity stops at 0.
        AddIntensity(-dt * m_extractionRate);
        return;
    }
    sfiCoSmokePoint* e = m_extractSource;
    // Despite its name the threshold works as an upper limit: points send smoke only while the
    // extractor's own intensity is below it. At 0 they send nothing.
    if (!e || !(m_currentIntensity > 0.0f) || !(e->m_currentIntensity < e->m_minThresholdBeforeExtraction))
        return;
    // Only an extractor itself stands at distance 1; 0 or 1 on another point (a value written by
    // hand) sends nothing rather than dividing by zero or by a negative hop count.
    if (m_extractSourceDistance <= 1 || m_extractSourceDistance > FAR_FROM_EXTRACTOR)
        return;
    // The pull weakens with distance: full rate at 2 hops, a quarter at 5.
    const float rate = e->m_extractionRate / static_cast<float>(m_extractSourceDistance - 1);
    if (!(rate > 0.0f))
        return;
    kxVector<sfiCoSmokePoint*> chosen;
    for (sfiCoPoint* p : m_influencers)
    {
        auto* n = static_cast<sfiCoSmokePoint*>(p);
        // Equal distances are allowed, so smoke may also move sideways; points without an extract
        // source hold NO_DISTANCE and drop out.
        if (n->IsEnabled() && n->m_extractSourceDistance <= m_extractSourceDistance)
            chosen.push_back(n);
    }
    Distribute(rate * dt, chosen);
}

void sfiCoSmokePoint::Flashover(float dt)
{
    // A first tempo of -1 turns flashovers off; a repeat tempo of -1 allows just the first.
    // Returning here leaves both timers where they stand, unlike the reset below.
    if (m_firstFlashoverTempo == -1.0f || (m_firstFlashoverDtTempo == -1.0f && m_flashoverTempo == -1.0f) ||
        m_coveredHotPoints.empty() || m_currentIntensity < m_flashoverThreshold)
        return;
    bool reset = false;
    // The wait has to be unbroken: one covered hot point that is active or burnt out, or one
    // influencer below its own threshold, starts it again.
    for (const sfiCoHotPoint* hot : m_coveredHotPoints)
        reset = reset || hot->IsActivated() || hot->GetFireState() == sfiFIRE_BURNT_OUT;
    for (const sfiCoPoint* p : m_influencers)
        reset = reset || p->GetIntensity() < static_cast<const sfiCoSmokePoint*>(p)->m_flashoverThreshold;
    if (reset)
    {
        m_flashoverDtTempo = 0.0f;
        // Clears a first wait that is under way but leaves -1 alone, so a point that has flashed
        // over stays on the repeat timer.
        if (m_firstFlashoverDtTempo > 0.0f && m_firstFlashoverDtTempo < m_firstFlashoverTempo)
            m_firstFlashoverDtTempo = 0.0f;
        return;
    }
    // With a first tempo of 10 and a repeat tempo of 30, the first flashover comes after 10 and
    // later ones after 30 each.
    if (m_firstFlashoverDtTempo == -1.0f)
    {
        m_flashoverDtTempo += dt;
        if (m_flashoverDtTempo < m_flashoverTempo)
            return;
    }
    else
    {
        m_firstFlashoverDtTempo += dt;
        if (m_firstFlashoverDtTempo < m_firstFlashoverTempo)
            return;
    }
    // Walks a copy, so the loop holds even if heating a hot point changes the member list.
    const kxVector<sfiCoHotPoint*> covered = m_coveredHotPoints;
    for (sfiCoHotPoint* hot : covered)
        if (!hot->IsActivated())
            hot->AddIntensity(m_hotPointIntensityDamage);
    m_firstFlashoverDtTempo = -1.0f;
    // The influencers are marked as past their first flashover too, so their next one waits for
    // the repeat tempo.
    for (sfiCoPoint* p : m_influencers)
        static_cast<sfiCoSmokePoint*>(p)->m_firstFlashoverDtTempo = -1.0f;
    m_flashoverDtTempo = 0.0f;
}

// ---------------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------------

bool sfiCoSmokePoint::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (!sfiCoPoint::Serialize(stream, version))
        return false;
    uint8_t v = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &v))
        return false;
    uint32_t obsolete = 0;
    uint8_t extractor = m_extractor ? 1 : 0;
    // The order of the terms is the stream layout, and the chain stops at the first failure with
    // earlier members already changed. Version 16 carries neither distance nor the extractor byte;
    // the locals for old fields only keep the stream in step.
    const bool ok = (v < 16 || stream.MoveBool(m_corrosive)) &&
                    (v < 13 || (stream.Move(m_firstFlashoverDtTempo) && stream.Move(m_firstFlashoverTempo))) &&
                    (v < 12 || stream.Move(m_minThresholdBeforeExtraction)) &&
                    (v < 9 || v == 14 || stream.Move(m_extractorEntityUID)) &&
                    (v < 8 || stream.Move(m_accumulationThreshold)) &&
                    (v < 7 || (stream.Move(m_flashoverTempo) && stream.Move(m_flashoverDtTempo))) &&
                    (v < 6 || stream.Move(m_generationRate)) &&
                    (v < 5 || v > 9 || stream.Move(m_generatorSourceDistance)) &&
                    (v < 4 || stream.Move(m_extractionRate)) &&
                    (v < 3 || v > 9 || stream.Move(m_extractSourceDistance)) &&
                    (v < 2 || (stream.Move(m_unitHeatDamage) && stream.Move(m_heatRange))) &&
                    stream.Move(m_flashoverThreshold) && stream.Move(m_unitOxygenDamage) &&
                    (v != 0 || stream.Move(obsolete)) && stream.Move(m_hotPointIntensityDamage) &&
                    stream.Move(m_extractionPath) && (v > 10 || stream.Move(extractor)) &&
                    stream.Move(m_influenceRange);
    if (!ok)
        return false;
    if (stream.GetDirection() == kxSTREAM_READ)
    {
        m_generatorSourceDistance = NO_DISTANCE;
        m_extractSourceDistance = NO_DISTANCE;
        // With the flag off, the next UpdateExtractor treats an open door as newly opened and
        // spreads the routes again.
        m_extractor = false;
    }
    return wbSerializeTag(stream, wbTAG_END);
}

bool sfiCoSmokePoint::SerializeState(kxStreamIO& stream, uint32_t version)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    if (!sfiCoPoint::SerializeState(stream, version))
        return false;
    uint8_t stored = STATE_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, STATE_VERSION, &stored))
        return false;
    if (stored >= 4)
    {
        uint32_t count = static_cast<uint32_t>(m_coveredHotPoints.size());
        // The count from the stream is checked before the loop relies on it.
        if (!stream.Move(count) || !stream.CanRead(4, count, "covered hot points"))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t hotUID = reading ? 0 : m_coveredHotPoints[i]->GetPointUID();
            if (!stream.Move(hotUID))
                return false;
            // A UID that finds no hot point is dropped without failing the read. Points already
            // listed stay, as the list is not emptied first.
            if (reading)
                if (sfiCoHotPoint* hot = HotOfUID(hotUID))
                    AddCoveredHotPoint(hot);
        }
    }
    if (stored <= 1 && !stream.Skip(8))
        return false;
    if (stored <= 2)
    {
        uint32_t extractUID = 0, generatorUID = 0;
        // Version 0 holds just the extract UID, so the generator UID stays 0. Both UIDs are read
        // before either is resolved.
        if (!stream.Move(extractUID) || (stored >= 1 && !stream.Move(generatorUID)))
            return false;
        m_extractSource = SmokeOfUID(extractUID);
        m_generatorSource = SmokeOfUID(generatorUID);
    }
    else if (reading)
    {
        m_extractSource = nullptr;
        m_generatorSource = nullptr;
    }
    return wbSerializeTag(stream, wbTAG_END);
}

// Must consume the same bytes as SerializeState for every stored version, or what follows in the
// stream is misread; a change to one needs the same change in the other.
bool sfiCoSmokePoint::s_SkipState(kxStreamIO& stream)
{
    if (!sfiCoPoint::s_SkipState(stream))
        return false;
    uint8_t stored = STATE_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, STATE_VERSION, &stored))
        return false;
    if (stored >= 4)
    {
        uint32_t count = 0;
        if (!stream.Move(count) || !stream.CanRead(4, count, "covered hot points") || !stream.Skip(4 * count))
            return false;
    }
    if (stored <= 1 && !stream.Skip(8))
        return false;
    // Two UIDs of 4 bytes for versions 1 and 2, one for version 0.
    if (stored <= 2 && !stream.Skip(stored >= 1 ? 8 : 4))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}
