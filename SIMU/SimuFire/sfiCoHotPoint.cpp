/*
 * Simulates one source of fire: while unlit it gathers heat from burning neighbours and wind, and
 * once that heat has been strong enough for long enough it ignites, grows, declines and damages
 * items in reach. Update picks the work from m_state; HeatAccumulation must run before
 * IgnitionCheck and Drying, as both read the m_lightingSum it leaves. The step changes intensity
 * through SetIntensity, which also refits the heat range and its disc in the grid, while Activate
 * paints or erases the discs. A negative intensity means a soaked point, which has to dry to zero
 * before it can ignite.
 */
#include "SIMU/SimuFire/sfiCoHotPoint.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/math/mmSphere.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbCoWaypoint.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiActorCalls.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kDiscMargin = 100.0f; // cm added to every disc range

const sbMissionSettingsDifficulty& Difficulty()
{
    static const sbMissionSettingsDifficulty neutral;
    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    return settings ? settings->GetCurrentDifficulty() : neutral;
}

// The entity must not be null. weCOMP_SB_ENTITY_POSITION is tried first; the cast needs both
// component types to be, or derive from, sbCoSimplePosition.
sbCoSimplePosition* PositionOf(weEntity* entity)
{
    weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!c)
        c = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    return static_cast<sbCoSimplePosition*>(c);
}

// The scene bounding sphere of an item in world space; false without a node.
bool ItemSphere(const sacCoItem* item, mmSphere& out)
{
    weEntity* entity = sfiGetActorCalls().itemEntity(item);
    sbCoSimplePosition* position = entity ? PositionOf(entity) : nullptr;
    sgINode* node = position ? position->GetNode() : nullptr;
    if (!node)
        return false;
    mmSphere local;
    geGetBoundingSphere(local, node);
    out = local.Transform(node->GetWorldMatrix());
    return true;
}
} // namespace

namespace
{
// The grid's free-cell test asks whether a hot point's heat or life-damage range reaches a position.
bool HotPointReaches(const weEntity* entity, const mmPnt3<float>& position, uint32_t testBits)
{
    const auto* hot = static_cast<const sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT));
    if (!hot || !hot->IsActivated())
        return false;
    mmPnt3<float> at;
    if (!hot->GetPointPosition(at))
        return false;
    const float d2 = (at - position).SquaredLength();
    const float heat = hot->GetHeatRange();
    const float life = hot->GetLifeDamageRange();
    return ((testBits & sbFREE_TEST_HEAT) && d2 <= heat * heat) || ((testBits & sbFREE_TEST_LIFE) && d2 <= life * life);
}
} // namespace

sfiCoHotPoint::sfiCoHotPoint() : sfiCoPoint(sfiPOINT_HOT)
{
    sbGetHooks().hotPointReaches = &HotPointReaches;
}

void sfiCoHotPoint::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    sfiCoPoint::Init(entity, props, typeId);
    m_attackZone.Clear();
    if (!props)
        return;
    const char* P = "HOTPOINT_PROPS";
    const char* T = "HOTPOINT_TAGS";
    const char* D = "HOTPOINT_DAMAGE";
    const char* G = "HOTPOINT_DEBUG";
    props->DeclareBool(P, "Enable", &m_enable, 0x10, "Enable the hotpoint");
    props->DeclareF32(P, "CurrentIntensity", &m_currentIntensity, 0x10, "Current intensity of the point");
    props->DeclareF32(P, "IntensityMax", &m_intensityMax, 0, "Intensity Max of the point");
    props->DeclareF32(P, "IntensityMin", &m_intensityMin, 0, "Minimum of the Intensity");
    props->DeclareF32(P, "LifeDamageRange", &m_lifeDamageRange, 0, "Range of unit life damage");
    props->DeclareF32(P, "HeatRangeMax", &m_heatRangeMax, 0, "Range of the heat");
    props->DeclareF32(P, "LightingRange", &m_lightingRange, 0, "Range of lighting influence");
    props->DeclareF32(P, "LightingThreshold", &m_lightingThreshold, 0, "Lighting threshold for this hot point");
    props->DeclareF32(P, "Tempo", &m_tempo, 0, "Minimum time during which HP has to be influenced before lighting");
    props->DeclareF32(P, "GrowthRate", &m_growthRate, 0, "Growth rate");
    props->DeclareF32(P, "DeathRate", &m_deathRate, 0, "Death rate");
    props->DeclareF32(P, "GrowthTime", &m_growthTime, 0, "Growth time");
    // Signed and unsigned variants of one integer type may alias.
    props->DeclareEnum(T, "Type", reinterpret_cast<uint32_t*>(&m_fireType), 0, "Fire Type");
    props->DeclareBool(T, "Dynamic", &m_dynamic, 0x08, "Check if the Hot Point is dynamic");
    props->DeclareF32(T, "SlopeFactor", &m_slopeFactor, 0,
                      "The Slope factor of the ground. Determine influence on height changes");
    props->DeclareBool(T, "UnderWindInfluence", &m_underWind, 0, "Take into account wind influuence or not");
    props->DeclareBool(T, "MakeBackdraft", &m_makeBackdraft, 0, "Wheter the HP can be part of a backdraft");
    props->DeclareF32(T, "SleepingThreshold", &m_sleepingThreshold, 0,
                      "Sleeping threshold for sleeping (backdraft). Value in percent");
    props->DeclareF32(T, "SmokeGenerationRate", &m_smokeGenerationRate, 0,
                      "Smoke generation rate when is a smoke generator");
    props->DeclareF32(D, "UnitLifeDamage", &m_unitLifeDamage, 0, "Damage to the unit life");
    props->DeclareF32(D, "UnitHeatDamage", &m_unitHeatDamage, 0, "Damage cause by heat");
    props->DeclareBool(G, "Activated", &m_activated, 0x01, "Status of the hotpoint");
    props->DeclareF32(G, "HeatRange", &m_heatRange, 0x09, "Current Heat Range");
    props->DeclareF32(G, "LifeTime", &m_lifeTime, 0x01, "Current Life Time");
    props->DeclareF32(G, "DtTempo", &m_dtTempo, 0x01, "Current Tempo");
    props->DeclareF32(G, "LightingContribution", &m_lightingContribution, 0x09, "Lighting contribution");
    props->DeclareF32(G, "InitialIntensity", &m_initialIntensity, 0x09, "Initial intensity of the point");
    props->DeclareF32(G, "LightingSum", &m_lightingSum, 0x01, "lighting sum");
    props->DeclareBool(G, "Sleeping", &m_sleeping, 0x01, "is sleeping ?");
    props->DeclareEnum(G, "State", reinterpret_cast<uint32_t*>(&m_state), 0x01, "Fire State");
    props->DeclareBool(G, "RequestBackdraft", &m_requestBackdraft, 0x09, "Is Request Backdraft ?");
    props->DeclareU32(G, "EntityBackdraft", &m_entityBackdraft, 0x09, "Entity Backdraft");
    props->DeclareU32(G, "BackdraftDstHotPoint", &m_backdraftDstHotPoint, 0x09, "Backdraft Dst HotPoint");
    m_backdraftDefault = m_makeBackdraft;
    // A class that gives an intensity starts from it when the point is reset.
    if (m_initialIntensity == 0.0f && m_currentIntensity <= m_intensityMax)
        m_initialIntensity = m_currentIntensity;
    // Both observers get this object as a raw pointer, so Release has to remove them with the same
    // arguments before the object goes away.
    props->AddObserver(P, "Enable", &s_OnEnable, this);
    props->AddObserver(P, "CurrentIntensity", &s_OnCurrentIntensity, this);
}

void sfiCoHotPoint::Release()
{
    if (wpPropertySet* props = GetPropertySet())
    {
        props->RemoveObserver("HOTPOINT_PROPS", "Enable", &s_OnEnable, this);
        props->RemoveObserver("HOTPOINT_PROPS", "CurrentIntensity", &s_OnCurrentIntensity, this);
    }
    sfiCoPoint::Release();
}

bool sfiCoHotPoint::s_OnEnable(const kxString*, const kxString*, const void* value, void* user)
{
    static_cast<sfiCoHotPoint*>(user)->SetEnabled(*static_cast<const bool*>(value));
    return true;
}

bool sfiCoHotPoint::s_OnCurrentIntensity(const kxString*, const kxString*, const void* value, void* user)
{
    auto* self = static_cast<sfiCoHotPoint*>(user);
    const float v = *static_cast<const float*>(value);
    // The intensity comes before Activate, because a point being lit paints its heat disc with the
    // range that SetIntensity has just worked out.
    self->SetIntensity(v);
    if (v <= self->m_intensityMax)
        self->m_initialIntensity = v;
    self->Activate(v > 0.0f && self->m_enable);
    if (self->m_activated)
        self->m_state = sfiFIRE_GROWING;
    else if (self->m_growthTime > -1.0f && self->m_growthTime < self->m_lifeTime)
        self->m_state = sfiFIRE_BURNT_OUT;
    else
        self->m_state = sfiFIRE_IDLE;
    return true;
}

// A growth time of -1 means that the point does not decline with age. When life equals growth
// time, say both 60, an active point is already declining while an inactive one is still idle,
// since one test is <= and the other <.
int32_t sfiCoHotPoint::DeriveState() const
{
    if (m_activated)
        return m_growthTime != -1.0f && m_growthTime <= m_lifeTime ? sfiFIRE_DECLINING : sfiFIRE_GROWING;
    return m_growthTime > -1.0f && m_growthTime < m_lifeTime ? sfiFIRE_BURNT_OUT : sfiFIRE_IDLE;
}

bool sfiCoHotPoint::GetTargetPosition(mmPnt3<float>& out) const
{
    mmMatrix44 world;
    // The offset runs 20 cm along the point's own z axis, so it tilts with its matrix. out may
    // already hold the bare position when false is returned.
    if (!GetPointPosition(out) || !GetPointMatrix(world))
        return false;
    mmPnt3<float> up;
    world.GetZAxis(up);
    out = out + up * 20.0f;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Fire and intensity
// ---------------------------------------------------------------------------------------------------

void sfiCoHotPoint::Disc(bool paint, float range, uint16_t flag)
{
    sfiFireManager* manager = sfiFireManager::s_GetModule();
    sbGridManager* grid = manager ? manager->GetGrid() : nullptr;
    mmPnt3<float> at;
    // A range of 0 or less draws no disc, not even the margin. Paint and erase add the same
    // margin, so an erase fits its paint when given the same range.
    if (!grid || range <= 0.0f || !GetPointPosition(at))
        return;
    if (paint)
        grid->PaintDisc(at, range + kDiscMargin, flag, m_entity, true);
    else
        grid->EraseDisc(at, range + kDiscMargin, flag, m_entity, true);
}

void sfiCoHotPoint::Activate(bool on)
{
    if (on == m_activated)
        return;
    // A disabled point keeps its activation whatever is asked; one that is disabled yet still
    // active is reported.
    if (!m_enable)
    {
        if (m_activated)
            kxERROR(kxERR_TRACE, "Internal error. Invalid Hotpoint State '%s'(%d). Enable %d, Activated %d",
                    m_entity ? m_entity->GetName().GetText() : "", static_cast<int>(GetPointUID()),
                    static_cast<int>(m_enable), static_cast<int>(m_activated));
        return;
    }
    if (m_activated)
    {
        // The heat disc is erased with the range it was painted with; m_heatRange may have moved
        // since without a repaint and would then cover other cells.
        Disc(false, m_lifeDamageRange, sbCELL_FIRE_ZONE_1);
        Disc(false, m_registeredHeatRange, sbCELL_FIRE_ZONE_2);
        m_registeredHeatRange = 0.0f;
    }
    m_activated = on;
    if (on)
    {
        Disc(true, m_lifeDamageRange, sbCELL_FIRE_ZONE_1);
        Disc(true, m_heatRange, sbCELL_FIRE_ZONE_2);
        m_registeredHeatRange = m_heatRange;
    }
    sfiFireManager::s_OnPointActivationChanged(this);
}

void sfiCoHotPoint::SetEnabled(bool enable)
{
    sfiCoPoint::SetEnabled(enable);
    m_state = DeriveState();
}

void sfiCoHotPoint::SetIntensity(float intensity)
{
    // A value out of range is refused, not clamped, so callers that want the limit must clamp
    // first, as AddIntensity and Growth do.
    if (intensity > m_intensityMax || intensity < m_intensityMin)
        return;
    m_currentIntensity = intensity;
    sfiFireManager::s_SetSoaked(this, intensity < 0.0f);
    // The heat range runs from the life damage range up to the maximum: with ranges 100 and 500
    // and intensity 50 of 100 it is 100 + 400 x 50 / 100 = 300. A positive intensity that passed
    // the check above implies a positive m_intensityMax, so the division is defined.
    const float heat = intensity > 0.0f
                           ? m_lifeDamageRange + (m_heatRangeMax - m_lifeDamageRange) * intensity / m_intensityMax
                           : m_lifeDamageRange;
    UpdateHeatDisc(heat);
}

void sfiCoHotPoint::UpdateHeatDisc(float radius)
{
    if (radius == m_heatRange)
        return;
    // Repainting waits until the range enters another 100 cm band: 310 to 390 keeps the disc, 390
    // to 410 repaints it. m_registeredHeatRange keeps the painted range meanwhile, so that the
    // later erase matches.
    if (static_cast<int32_t>(radius / 100.0f) == static_cast<int32_t>(m_heatRange / 100.0f))
    {
        m_heatRange = radius; // within one cell: the painted disc stays
        return;
    }
    const bool erased = m_activated && m_enable;
    if (erased)
        Disc(false, m_registeredHeatRange, sbCELL_FIRE_ZONE_2);
    m_heatRange = radius;
    if (erased)
    {
        m_registeredHeatRange = radius;
        Disc(true, radius, sbCELL_FIRE_ZONE_2);
    }
}

void sfiCoHotPoint::AddIntensity(float delta)
{
    // A sum below the minimum would be refused by SetIntensity, so the minimum itself is set.
    if (m_currentIntensity + delta >= m_intensityMin)
        sfiCoPoint::AddIntensity(delta);
    else
        SetIntensity(m_intensityMin);
    // Reaching zero or less puts the fire out, while lighting takes a positive delta: a reduction
    // that leaves some intensity does not light an unlit point.
    if (m_currentIntensity <= 0.0f)
        Activate(false);
    else if (delta > 0.0f)
        Activate(true);
    m_state = DeriveState();
}

void sfiCoHotPoint::Reset()
{
    sfiCoPoint::Reset();
    m_makeBackdraft = m_backdraftDefault;
    m_dtTempo = 0.0f;
    m_lifeTime = 0.0f;
    m_lightingContribution = 0.0f;
    m_sleeping = false;
    m_state = m_currentIntensity > 0.0f ? sfiFIRE_GROWING : sfiFIRE_IDLE;
}

// ---------------------------------------------------------------------------------------------------
// The step
// ---------------------------------------------------------------------------------------------------

void sfiCoHotPoint::Update(const cglSFrameInfo* frame, weEntity* wind)
{
    // The range test relies on sfiFIRE_IDLE being the lowest and sfiFIRE_DECLINING the highest of
    // the states handled below. A sleeping or disabled point does not age, gather heat or do
    // damage.
    if (!m_enable || m_sleeping || m_state < sfiFIRE_IDLE || m_state > sfiFIRE_DECLINING)
        return;
    const float dt = frame ? frame->dt : 0.0f;
    switch (m_state)
    {
    case sfiFIRE_IDLE:
    case sfiFIRE_INFLUENCED:
        HeatAccumulation(dt, wind);
        if (m_currentIntensity >= 0.0f)
            IgnitionCheck(dt);
        else
            Drying(dt);
        break;
    case sfiFIRE_BURNT_OUT:
        // A burnt-out point still gathers heat, as drying uses it, but it has no ignition check
        // and so is not relit by its neighbours.
        HeatAccumulation(dt, wind);
        if (m_currentIntensity < 0.0f)
            Drying(dt);
        break;
    default:
        // Growth runs first, so the damage uses this step's heat range.
        Growth(dt);
        DamageItems(dt);
        break;
    }
}

void sfiCoHotPoint::HeatAccumulation(float dt, weEntity* wind)
{
    m_lightingSum = 0.0f;
    // A burning point needs no ignition heat; its pending contribution is dropped so that it does
    // not pile up for later.
    if (m_activated)
    {
        m_lightingContribution = 0.0f;
        return;
    }
    mmPnt3<float> direction(0.0f, 0.0f, 0.0f);
    float power = 0.0f;
    if (wind)
    {
        sbCoSimplePosition* position = PositionOf(wind);
        mmMatrix44 world;
        if (position && position->GetNode())
            world = position->GetNode()->GetWorldMatrix();
        else if (position)
        {
            sbSPosition pose;
            position->GetPosition(pose);
            sbCoSimplePosition::s_BuildNodeMatrix(world, pose.position, pose.rotation);
        }
        if (position)
        {
            // direction points against the wind entity's y axis, so a positive dot product below
            // marks a neighbour on the side that axis comes from.
            world.GetYAxisNegated(direction);
            direction = mmNormalize(direction);
        }
        const auto* waypoint = static_cast<const sbCoWaypoint*>(wind->GetComponent(weCOMP_SB_WAYPOINT));
        // The waypoint's size serves as wind power. A power of 1 has no effect, as the terms below
        // use power - 1, and anything lower is raised to 1.
        power = waypoint ? waypoint->GetSize() : 0.0f;
        if (power < 1.0f)
        {
            if (sfiFireManager::s_FirstReport(sfiFireManager::REPORT_WIND_POWER))
            {
                kxERROR(kxERR_TRACE, "Invalid WindPower %.1f. Minimum is %.1f", static_cast<double>(power), 1.0);
            }
            power = 1.0f;
        }
    }
    // k makes the slope factor a divisor for neighbours higher up: with a factor of 4, k is 0.75,
    // so a neighbour straight above gives t = 0.25 and a quarter of its intensity, while one
    // straight below gives four times its intensity.
    const float k = m_slopeFactor > 1.0f ? 1.0f - 1.0f / m_slopeFactor : 0.0f;
    mmPnt3<float> here;
    const bool placed = GetPointPosition(here);
    for (const sfiCoPoint* p : m_influencers)
    {
        const auto* n = static_cast<const sfiCoHotPoint*>(p);
        if (!n->m_activated || n->m_sleeping)
            continue;
        mmPnt3<float> there;
        mmPnt3<float> d(0.0f, 0.0f, 0.0f);
        if (placed && n->GetPointPosition(there))
            d = mmNormalize(there - here); // two points at one place give no direction, never NaN
        const float intensity = n->m_currentIntensity;
        float slope = 0.0f;
        if (m_slopeFactor >= 1.0f)
        {
            const float v = -d.z;
            if (v >= 0.0f)
                slope = (m_slopeFactor - 1.0f) * v * intensity;
            else
            {
                const float t = 1.0f - std::fabs(v) * k;
                slope = t < 1.0f ? (t - 1.0f) * intensity : 0.0f;
            }
        }
        float windTerm = 0.0f;
        if (power > 1.0f && m_underWind && n->m_underWind)
        {
            const float dot = mmPnt3<float>::Dot(direction, d);
            if (dot >= 0.0f)
            {
                // With power 3, dot 0.5 and intensity 40 this adds (3 - 1) x 0.5 x 40 = 40. Wind
                // also hastens ignition: each such neighbour moves m_dtTempo on by (3 - 1) x 0.5 x
                // dt, one whole dt here, whether or not the threshold is passed.
                windTerm = (power - 1.0f) * dot * intensity;
                m_dtTempo += (power - 1.0f) * 0.5f * dt;
            }
        }
        const float total = intensity + slope + windTerm;
        if (total > 0.0f)
            m_lightingSum += total;
    }
    // Contributions gathered since the last step are used up here, so they count once.
    m_lightingSum += m_lightingContribution;
    m_lightingContribution = 0.0f;
}

void sfiCoHotPoint::IgnitionCheck(float dt)
{
    // The sum must exceed the threshold; equal is not enough. When it falls back, m_dtTempo keeps
    // its value, so broken spells of influence add up towards ignition.
    if (m_lightingSum > m_lightingThreshold)
    {
        m_underInfluence = true;
        m_state = sfiFIRE_INFLUENCED;
    }
    else
        m_underInfluence = false;
    if (m_activated)
        return;
    if (m_underInfluence)
        m_dtTempo += dt;
    // Difficulty scales the wait: a tempo of 4 at a difficulty tempo of 1.5 needs more than 6 of
    // gathered time.
    if (m_dtTempo > m_tempo * Difficulty().tempo)
    {
        // A point lit at zero would give its neighbours no heat, so it gets an intensity, and gets
        // it before Activate paints the heat disc.
        if (m_currentIntensity == 0.0f)
            SetIntensity(1.0f);
        Activate(true);
        m_underInfluence = false;
        m_dtTempo = 0.0f;
        m_state = sfiFIRE_GROWING;
    }
}

void sfiCoHotPoint::Drying(float dt)
{
    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    const float natural = settings ? settings->naturalEvaporationRate : 0.0f;
    const float factor = settings ? settings->fireEvaporationFactor : 0.0f;
    // Heat from neighbours speeds drying: intensity -10, dt 0.5, factor 0.1, sum 50 and natural
    // rate 1 give -10 + 0.5 x (5 + 1) = -7. The cap at 0 keeps drying from turning into burning;
    // without settings both rates are 0 and nothing dries.
    SetIntensity(std::min(0.0f, m_currentIntensity + dt * (factor * m_lightingSum + natural)));
}

void sfiCoHotPoint::Growth(float dt)
{
    if (m_currentIntensity < 0.0f)
    {
        SetIntensity(0.0f);
        return;
    }
    m_lifeTime += dt;
    float value = 0.0f;
    const float growth = dt * m_growthRate * Difficulty().growthRate;
    // A growth time of -1 or less has no declining phase: the intensity grows until the maximum
    // holds it.
    if (m_growthTime <= -1.0f)
        value = std::min(m_currentIntensity + growth, m_intensityMax);
    else if (m_lifeTime < m_growthTime)
    {
        value = m_currentIntensity + growth;
        if (value > m_intensityMax)
        {
            SetIntensity(m_intensityMax);
            return;
        }
    }
    else
    {
        m_state = sfiFIRE_DECLINING;
        // The death rate is added, so it has to be negative for the fire to fade: 30 with a rate
        // of -4 and dt 0.5 becomes 28.
        value = std::min(m_currentIntensity + dt * m_deathRate, m_intensityMax);
        if (value < 0.0f)
        {
            // Put out before the intensity goes to 0, so the heat disc is erased once and the
            // smaller range is stored without a repaint.
            Activate(false);
            m_state = sfiFIRE_BURNT_OUT;
            SetIntensity(0.0f);
            return;
        }
    }
    SetIntensity(value);
}

void sfiCoHotPoint::DamageItems(float dt)
{
    if (m_damagedItems.empty())
        return;
    mmPnt3<float> at;
    if (!GetPointPosition(at))
        return;
    // A damaged item may be destroyed and change the list: walk a copy.
    kxVector<sacCoItem*>& scratch = sfiFireManager::s_GetScratchList();
    // The scratch list comes from the fire manager and is shared, so nothing called from the loop
    // may refill it.
    scratch = m_damagedItems;
    for (sacCoItem* item : scratch)
    {
        const sfiActorCalls& calls = sfiGetActorCalls();
        weEntity* entity = calls.itemEntity(item);
        sacCoDamageState* damage = sfiDamageOf(entity);
        if (!damage || calls.lifePoints(damage) <= 0.0f)
            continue;
        sbCoSimplePosition* position = PositionOf(entity);
        if (!position)
            continue;
        float amount = 0.0f;
        if (calls.itemType(item) == 4)
        {
            sgINode* node = position->GetNode();
            mmAABB box;
            geGetBoundingBox(box, node);
            mmMatrix44 world;
            if (node)
                world = node->GetWorldMatrix();
            else
            {
                sbSPosition pose;
                position->GetPosition(pose);
                sbCoSimplePosition::s_BuildNodeMatrix(world, pose.position, pose.rotation);
            }
            // Type 4 items are judged by volume instead of position: a box 200 by 200 around the
            // item's origin, from z 0 to half of box.max.z, so a top of 300 gives 150. They take
            // life damage when the life damage sphere touches it, and no heat damage.
            const mmAABB lower(-100.0f, -100.0f, 0.0f, 100.0f, 100.0f, box.max.z / 2.0f);
            if (geSphereTouchesBoxInFrame(lower, world, mmSphere(at, m_lifeDamageRange)))
                amount = dt * m_unitLifeDamage;
        }
        else
        {
            sbSPosition pose;
            position->GetPosition(pose);
            // Heat range is tested first and life damage comes on top: with dt 0.1, heat damage 10
            // and life damage 50, an item in the outer ring takes 1 and one within the life range
            // 1 + 5 = 6.
            const float d2 = (pose.position - at).SquaredLength();
            if (d2 > m_heatRange * m_heatRange)
                continue;
            amount = dt * m_unitHeatDamage;
            if (d2 <= m_lifeDamageRange * m_lifeDamageRange)
                amount += dt * m_unitLifeDamage;
        }
        if (amount != 0.0f)
            calls.applyFireDamage(damage, amount, true);
    }
}

// ---------------------------------------------------------------------------------------------------
// Damaged items
// ---------------------------------------------------------------------------------------------------

void sfiCoHotPoint::AddDamagedItem(sacCoItem* item)
{
    if (!item || std::find(m_damagedItems.begin(), m_damagedItems.end(), item) != m_damagedItems.end())
        return;
    mmSphere sphere;
    mmPnt3<float> at;
    if (!ItemSphere(item, sphere) || !GetPointPosition(at))
        return;
    // Measured with the largest heat range, not the current one, so items the fire may reach later
    // are listed now; DamageItems checks the current range itself. A radius of 50 and a maximum of
    // 400 reach 450.
    const float reach = sphere.radius + m_heatRangeMax;
    if ((sphere.centre - at).SquaredLength() <= reach * reach)
        m_damagedItems.push_back(item);
}

void sfiCoHotPoint::RemoveDamagedItem(const sacCoItem* item)
{
    m_damagedItems.erase(std::remove(m_damagedItems.begin(), m_damagedItems.end(), item), m_damagedItems.end());
}

// ---------------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------------

namespace
{
// The first line of the hot point record that a version reads (the newest fields come first); NO_LINE
// for version 7, which holds none.
constexpr int32_t NO_LINE = 100;
int32_t FirstLine(uint32_t version)
{
    if (version >= 17)
        return 0;
    if (version >= 8)
        return 17 - static_cast<int32_t>(version); // 16 -> 1 ... 8 -> 9
    switch (version)
    {
    case 7: return NO_LINE;
    case 6: return 10;
    case 5:
    case 4: return 11;
    case 3: return 12;
    case 2: return 13;
    default: return 14;
    }
}
} // namespace

bool sfiCoHotPoint::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (!sfiCoPoint::Serialize(stream, version))
        return false;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    const int32_t first = FirstLine(stored);
    auto at = [first](int32_t line) { return first <= line; };
    bool ok = true;
    // [version 17] The range the heat disc is painted with; a point read is painted with it again.
    // Without it a loaded game repainted the disc with the current heat range, which lags the painted
    // one within a cell, and heated other cells than the saved game did.
    if (at(0) && !stream.Move(m_registeredHeatRange))
        return false;
    if (at(1))
    {
        uint32_t count = static_cast<uint32_t>(m_damagedItems.size());
        ok = stream.Move(count) && stream.CanRead(4, count, "damaged items");
        if (ok && reading)
        {
            m_damagedItems.clear();
            for (uint32_t i = 0; ok && i < count; ++i)
            {
                uint32_t uid = 0;
                ok = stream.Move(uid);
                weEntity* entity = ok ? sfiFireManager::s_FindEntity(uid) : nullptr;
                sacCoItem* item = sfiItemOf(entity);
                // An item that cannot be found is reported and left out; loading goes on, since
                // its UID has already been read.
                if (item)
                    m_damagedItems.push_back(item);
                else if (ok)
                    kxERROR(kxERR_TRACE, "Unable to restore DamagedItem %d", static_cast<int>(uid));
            }
        }
        else if (ok)
            for (sacCoItem* item : m_damagedItems)
            {
                uint32_t uid = sfiGetActorCalls().itemOwnerUID(item);
                ok = ok && stream.Move(uid);
            }
    }
    // From here ok guards each line, so after a failed move nothing more is read or written. The
    // order is the record's layout and must not change.
    ok = ok && (!at(2) || m_attackZone.Serialize(stream));
    ok = ok && (!at(3) || stream.Move(m_smokeGenerationRate));
    ok = ok && (!at(4) || stream.Move(m_backdraftDstHotPoint));
    ok = ok && (!at(5) || (stream.MoveBool(m_requestBackdraft) && stream.Move(m_entityBackdraft)));
    ok = ok && (!at(6) || stream.Move(m_state));
    ok = ok && (!at(7) || stream.MoveBool(m_backdraftDefault));
    ok = ok && (!at(8) || (stream.MoveBool(m_sleeping) && stream.Move(m_sleepingThreshold)));
    ok = ok && (!at(9) || stream.MoveBool(m_makeBackdraft));
    ok = ok && (!at(10) || (stream.MoveBool(m_enable) && stream.MoveBool(m_underWind)));
    ok = ok && (!at(11) || stream.Move(m_lightingContribution));
    // Versions up to 6 hold four more bytes before these two floats; they are skipped.
    if (ok && at(12))
        ok = (stored > 6 || stream.Skip(4)) && stream.Move(m_unitLifeDamage) && stream.Move(m_lifeDamageRange);
    ok = ok && (!at(13) || (stream.Move(m_dtTempo) && stream.Move(m_lifeTime)));
    if (ok && at(14))
    {
        for (float* f : {&m_intensityMin, &m_unitHeatDamage, &m_heatRangeMax, &m_lightingRange, &m_lightingThreshold,
                         &m_tempo, &m_growthRate, &m_deathRate, &m_growthTime})
            ok = ok && stream.Move(*f);
        ok = ok && (stored > 4 || stream.Skip(1));
        ok = ok && stream.MoveBool(m_dynamic) && stream.Move(m_slopeFactor) && stream.Move(m_lightingSum) &&
             stream.Move(m_reserved);
        ok = ok && (stored < 1 || stream.Move(m_heatRange));
    }
    if (!ok)
        return false;
    if (reading && stored <= 10 && m_activated)
        m_state = sfiFIRE_GROWING;
    return wbSerializeTag(stream, wbTAG_END);
}

