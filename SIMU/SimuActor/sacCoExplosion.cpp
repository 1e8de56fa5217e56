/*
 * Turns an entity's loss of its last life points into a blast on the entities around it.
 * CheckExplosion decides whether to explode, Explode gathers what the blast reaches, and
 * ApplyBlast hands out the damage; the last two can also run on their own. Gathering walks the
 * grid cells around the centre and lets Reach settle each candidate by line of sight, with earlier
 * results of the same blast standing in for some tests. The distance cutoffs belong to ApplyBlast,
 * so the reached set may hold entities outside a radius, and the exploding entity itself.
 */
#include "SIMU/SimuActor/sacCoExplosion.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCellProperties.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cmath>

namespace
{
sacExplosionObserver s_globalHook{nullptr, nullptr};

sbCoSimplePosition* PositionOf(const weEntity* entity)
{
    if (!entity)
        return nullptr;
    // Both ids are read through sbCoSimplePosition, so the component under either must derive from
    // it; the entity position wins when both are present.
    weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!c)
        c = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    return static_cast<sbCoSimplePosition*>(c);
}

sacCoItem* ItemOf(const weEntity* entity)
{
    return entity ? static_cast<sacCoItem*>(entity->GetComponent(weCOMP_SAC_ITEM)) : nullptr;
}

// The simulated position, and the point 30 cm up the entity's own up axis.
void Points(const sbCoSimplePosition& position, mmPnt3<float>& at, mmPnt3<float>& raised)
{
    sbSPosition pose;
    position.GetPosition(pose);
    mmMatrix44 orientation;
    // Built at the origin, so the Z axis depends on the rotation alone. An entity at (100, 200, 0)
    // with its up axis along z gets the raised point (100, 200, 30); one lying on its side is
    // raised sideways.
    sbCoSimplePosition::s_BuildNodeMatrix(orientation, mmPnt3<float>(0.0f, 0.0f, 0.0f), pose.rotation);
    mmPnt3<float> up;
    orientation.GetZAxis(up);
    at = pose.position;
    raised = pose.position + up * sacCoExplosion::TARGET_RAISE;
}

bool IsCandidateType(uint16_t type)
{
    return type == sbENTITY_HOTPOINT || type == sbENTITY_ITEM || type == sbENTITY_FIREMAN ||
           type == sbENTITY_FIREVEHICLE || type == sbENTITY_CIVIL;
}
} // namespace

sacCoExplosion::sacCoExplosion() : m_canExplode(false) {}

void sacCoExplosion::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    if (props)
    {
        const char* G = "EXPLOSION";
        props->DeclareBool(G, "CanExplode", &m_canExplode, 0x10,
                           "If the object explode or not when it has no more life points");
        props->DeclareF32(G, "HP_Explode_Power", &hpPower, 0x10, "Points added to HP that are in HP explode radius");
        props->DeclareF32(G, "HP_Explode_Radius", &hpRadius, 0x10, "Radius in which HP are affected by explosion");
        props->DeclareF32(G, "Stamina_Explode_Power", &staminaPower, 0x10,
                          "Stamina points removed from entity inside stamina explode radius");
        props->DeclareF32(G, "Stamina_Explode_Radius", &staminaRadius, 0x10,
                          "Radius in which entity can loose stamina when object explode");
        props->DeclareF32(G, "LP_Explode_Power", &lpPower, 0x10,
                          "Life points removed from entity inside stamina explode radius");
        props->DeclareF32(G, "LP_Explode_Radius", &lpRadius, 0x10,
                          "Radius in which entity can loose lifepoints when object explode");
    }
    weComponent::Init(entity, props, typeId);
    m_entity = entity;
}

void sacCoExplosion::Release()
{
    weComponent::Release();
    m_entity = nullptr;
}

sbCoSimplePosition* sacCoExplosion::FindPosition() const
{
    return PositionOf(m_entity);
}

sacCoDamageState* sacCoExplosion::FindDamage() const
{
    return m_entity ? static_cast<sacCoDamageState*>(m_entity->GetComponent(weCOMP_SAC_DAMAGE_STATE)) : nullptr;
}

bool sacCoExplosion::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t v = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &v) ||
        !weComponent::Serialize(stream, version))
        return false;
    bool ok = stream.MoveBool(m_canExplode);
    // Both branches take 20 bytes, so the fields after them line up. The door flag must be set
    // before an old record is read; sacCoItem::Init does that for doors, whose five blast values
    // then keep what they had.
    if (ok && v <= 2 && m_doorFlag)
        ok = stream.Skip(5 * sizeof(uint32_t)); // old doors stored five words of their own here
    else
        ok = ok && stream.Move(hpPower) && stream.Move(hpRadius) && stream.Move(staminaPower) &&
             stream.Move(staminaRadius) && stream.Move(lpPower);
    ok = ok && stream.Move(lpRadius) && stream.MoveBool(m_exploded);
    return ok && wbSerializeTag(stream, wbTAG_END);
}

void sacCoExplosion::CheckExplosion()
{
    ++m_checks;
    sacCoDamageState* damage = FindDamage();
    if (!damage)
        return;
    if (m_canExplode && damage->GetLifePoints() <= 0.0f && !m_exploded)
    {
        // Returns without marking, so a later check can still explode once there is a position.
        if (!FindPosition())
            return;
        // Marked first: the blast may come back here through a neighbour's explosion.
        m_exploded = true;
        sbEntitySet reached;
        Explode(reached);
        ApplyBlast(reached, true, true, true);
        const uint32_t owner = m_entity ? m_entity->GetUID() : GetOwnerUID();
        const kxVector<sacExplosionObserver> observers = m_observers; // one may remove itself
        // An observer removed during the round is still called from the copy, so its user pointer
        // must stay valid until the round ends.
        for (const sacExplosionObserver& o : observers)
            o.callback(owner, o.user);
        if (s_globalHook.callback)
            s_globalHook.callback(owner, s_globalHook.user);
    }
    // Follows the life points even when nothing exploded: an entity that died with CanExplode off
    // counts as exploded, and switching it on later has no effect until a check has seen its life
    // above 0.
    m_exploded = damage->GetLifePoints() <= 0.0f;
}

bool sacCoExplosion::Reach(weEntity* candidate, const mmPnt3<float>& centre, kxVector<sacTTestedEntities>& tested)
{
    sbCoSimplePosition* position = PositionOf(candidate);
    if (!position)
        return false;
    mmPnt3<float> at, target;
    Points(*position, at, target);
    const uint16_t type = candidate->GetType();
    const float radius = type == sbENTITY_HOTPOINT ? hpRadius : type == sbENTITY_ITEM ? lpRadius : staminaRadius;
    mmPnt3<float> v = target - centre;
    const float d2 = v.SquaredLength();
    const float length = std::sqrt(d2);
    // A target on the centre keeps a zero vector, whose dot product of 0 matches no record below.
    if (length > 0.0f)
        v = v * (1.0f / length);

    // A candidate met in an earlier cell and not reached stays out; its answer would be the same.
    for (const sacTTestedEntities& record : tested)
        if (record.entity == candidate)
            return false;
    // The first record within about 16 degrees (dot product above 0.96) decides, and the rest are
    // not consulted. If that line was clear to 500 cm, a candidate at 300 cm passes untested
    // (90000 < 250000), while one at 700 cm needs its own test.
    bool needTest = true;
    for (const sacTTestedEntities& record : tested)
    {
        if (record.entity == m_entity)
            continue;
        if (record.direction.x * v.x + record.direction.y * v.y + record.direction.z * v.z <= SAME_DIRECTION)
            continue;
        // With an obstacle met at 400 cm (160000), a candidate at 600 cm (360000) is turned away,
        // while one at 300 cm gets a test of its own.
        if (record.blocked)
        {
            // The obstacle that record met is this candidate's own node, so the blast got as far
            // as the candidate and no test is needed.
            if (record.obstacle && record.obstacle == position->GetNode())
                needTest = false;
            else if (d2 > record.hitDistance)
                return false; // behind the obstacle that record met
        }
        else if (d2 < record.distance)
            needTest = false;
        break;
    }

    sacTTestedEntities record;
    record.entity = candidate;
    record.distance = d2;
    record.direction = v;
    bool reached = true;
    if (needTest)
    {
        ++m_lastTests;
        // The candidate's own blocking is lifted for the test, or it could hide itself, and is put
        // back whatever the result.
        sacCoItem* item = ItemOf(candidate);
        const uint8_t blocking = item ? item->GetBlocking() : 0;
        if (item)
            item->SetBlocking(0);
        mmPnt3<float> hit = target;
        sgINode* node = nullptr;
        reached = sbHookLineOfSight(target, centre, radius, false, &hit, &node);
        if (item)
            item->SetBlocking(blocking);
        record.blocked = reached ? 0 : 1;
        record.hitDistance = (centre - hit).SquaredLength();
        record.obstacle = node;
    }
    // An answer taken from an earlier record is stored too, as a clear line at this candidate's
    // distance. A candidate turned away behind an obstacle leaves no record; met again, it finds
    // the same first match and so the same answer.
    if (reached || needTest)
        tested.push_back(record);
    return reached;
}

void sacCoExplosion::Explode(sbEntitySet& reached)
{
    m_lastTests = 0;
    sbCoSimplePosition* position = FindPosition();
    if (!position)
        return;
    mmPnt3<float> at, centre;
    Points(*position, at, centre);
    // The grid comes from the entity position, so an entity with just a simple position reaches
    // nothing.
    auto* gridPosition = static_cast<sbCoEntityPosition*>(m_entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
    sbGridManager* grid = gridPosition ? gridPosition->GetGrid() : nullptr;
    if (!grid)
        return;
    float r = std::max({lpRadius, hpRadius, staminaRadius});
    // Written this way round so that a NaN fails the comparison and becomes 0, as a negative
    // radius does.
    if (!(r >= 0.0f))
        r = 0.0f;
    // Cells of 100 cm, kept inside the grid (a designer's radius may be anything).
    auto cell = [](float cells, uint16_t size) {
        // Clamped while still a float, since casting a value outside the int32_t range is
        // undefined. The upper limit is the size itself because the loops stop before x1 and y1.
        return static_cast<int32_t>(std::clamp(cells, 0.0f, static_cast<float>(size)));
    };
    // At x = 2550 with r = 1000 the box runs from 1550 to 3550, so x0 is 15, x1 is 36 and columns
    // 15 to 35 are visited if the grid is that wide.
    const int32_t x0 = cell(std::floor((at.x - r) / 100.0f), grid->GetWidth());
    const int32_t x1 = cell(std::ceil((at.x + r) / 100.0f), grid->GetWidth());
    const int32_t y0 = cell(std::floor((at.y - r) / 100.0f), grid->GetHeight());
    const int32_t y1 = cell(std::ceil((at.y + r) / 100.0f), grid->GetHeight());

    // The exploding item shields nothing during its own blast.
    sacCoItem* own = ItemOf(m_entity);
    const uint8_t ownBlocking = own ? own->GetBlocking() : 0;
    if (own)
        own->SetBlocking(0);
    kxVector<sacTTestedEntities> tested;
    for (int32_t x = x0; x < x1; ++x)
        for (int32_t y = y0; y < y1; ++y)
        {
            const sbCellProperties* cell = grid->GetCellProperties(x, y);
            if (!cell)
                continue;
            const sbCellEntities entities = cell->GetEntities();
            for (size_t i = 0; i < entities.size(); ++i)
            {
                weEntity* candidate = entities[i];
                if (!candidate || !IsCandidateType(candidate->GetType()) || reached.count(candidate))
                    continue;
                if (Reach(candidate, centre, tested))
                    reached.insert(candidate);
            }
        }
    if (own)
        own->SetBlocking(ownBlocking);
}

void sacCoExplosion::ApplyBlast(const sbEntitySet& reached, bool lifePoints, bool hotPoints, bool stamina)
{
    sbCoSimplePosition* position = FindPosition();
    if (!position)
        return;
    sbSPosition pose;
    position->GetPosition(pose);
    // Distances here run between the plain positions, while Reach works with the raised points.
    const mmPnt3<float> centre = pose.position;
    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    // Difficulty scales damage to units, not to items or hot points; without mission settings the
    // factor is 1. With lpPower 20 and K 1.5 a fireman is hit for 30 and an item for 20.
    const float K = settings ? settings->GetCurrentDifficulty().hitDamage : 1.0f;
    for (weEntity* entity : reached)
    {
        if (entity == m_entity)
            continue;
        sbCoSimplePosition* other = PositionOf(entity);
        if (!other)
            continue;
        sbSPosition at;
        other->GetPosition(at);
        const float d2 = (at.position - centre).SquaredLength();
        const uint16_t type = entity->GetType();
        auto* damage = static_cast<sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE));
        auto* capacity = static_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
        const bool person = type == sbENTITY_FIREMAN || type == sbENTITY_CIVIL;
        const bool unit = person || type == sbENTITY_FIREVEHICLE;

        // The power is the same anywhere inside the radius, and an entity exactly on the edge is
        // left out, as the comparison is strict.
        if (lifePoints && (type == sbENTITY_ITEM || unit) && d2 < lpRadius * lpRadius && damage)
        {
            const sacItemCapacitiesSet* items = capacity ? capacity->GetItemSet() : nullptr;
            const bool spared =
                type == sbENTITY_ITEM && items && (items->couldBeBreak || items->couldBeExtricate || items->couldBeDemolish);
            if (!spared)
                damage->ApplyHit(unit ? lpPower * K : lpPower, true);
        }
        if (hotPoints && type == sbENTITY_HOTPOINT && d2 < hpRadius * hpRadius)
        {
            auto* hot = static_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT));
            if (hot && hot->IsEnabled())
                hot->AddIntensity(hpPower);
        }
        if (stamina && unit && d2 < staminaRadius * staminaRadius)
        {
            sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr;
            if (set && damage)
            {
                // Difficulty counts for persons here but not for vehicles, unlike the life points
                // above.
                set->SetStaminaPoints(set->staminaPoints - (person ? staminaPower * K : staminaPower));
                // Stamina may not exceed the life left, so this has to follow the hit above: 50
                // stamina less 20 is 30, but with 25 life points left it is set to 25.
                if (damage->GetLifePoints() < set->staminaPoints)
                    set->SetStaminaPoints(damage->GetLifePoints());
            }
        }
    }
}

void sacCoExplosion::AddObserver(sacExplosionObserver::Callback callback, void* user)
{
    // Duplicates are accepted: a pair added twice is called twice and needs two removals.
    m_observers.push_back({callback, user});
}

bool sacCoExplosion::RemoveObserver(sacExplosionObserver::Callback callback, void* user)
{
    const auto it = std::find(m_observers.begin(), m_observers.end(), sacExplosionObserver{callback, user});
    if (it == m_observers.end())
        return false;
    m_observers.erase(it);
    return true;
}

void sacCoExplosion::SetGlobalHook(sacExplosionObserver::Callback callback, void* user)
{
    s_globalHook = {callback, user};
}

void sacCoExplosion::ClearGlobalHook()
{
    s_globalHook = {nullptr, nullptr};
}
