/*
 * Supplies a canon unit that mirrors the reserve of a nearby vehicle and lets it raise a water
 * wall. Update first charges what was spent to the current supplier, then searches for the nearest
 * one again, then decides whether the wall may stand, and last splashes the fires ahead. The wall
 * works through links between fire points: ComputeWall finds the pairs it cuts and prepares their
 * links, StartWaterWall and StopWaterWall switch them, and ClearWall undoes the preparation.
 * Links, splash points and the supplier are remembered by UID and looked up at each use, so one
 * that has gone is skipped.
 */
#include "SIMU/SimuActor/sacUnitCanon.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmSphere.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuFire/sfiHotPointLink.h"
#include "SIMU/SimuFire/sfiLinksManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
// Null when there is no entity, no such component, or one of another class; callers test the
// result instead of the entity.
sbCoSimplePosition* PositionOf(weEntity* entity)
{
    weComponent* c = entity ? entity->GetComponent(weCOMP_SB_ENTITY_POSITION) : nullptr;
    return dynamic_cast<sbCoSimplePosition*>(c);
}

// Only a position that is an sbCoEntityPosition can give a grid; a null position passes through
// the cast and gives null too.
sbGridManager* GridOf(sbCoSimplePosition* position)
{
    auto* entityPosition = dynamic_cast<sbCoEntityPosition*>(position);
    return entityPosition ? entityPosition->GetGrid() : nullptr;
}

// The hot point component wins over the smoke point one; null when the entity has neither.
sfiCoPoint* PointOf(weEntity* entity)
{
    if (!entity)
        return nullptr;
    weComponent* c = entity->GetComponent(weCOMP_SFI_HOT_POINT);
    if (!c)
        c = entity->GetComponent(weCOMP_SFI_SMOKE_POINT);
    return static_cast<sfiCoPoint*>(c);
}

int Sign(float v)
{
    return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
}
} // namespace

// StopWaterWall comes before ClearWall, since it needs the link records that ClearWall empties.
sacUnitCanon::~sacUnitCanon()
{
    if (sbCoEntityPosition::s_IsLevelReleasing())
        return; // the level's links and points go with it
    StopWaterWall();
    ClearWall();
}

// The pointers are kept, not owned, and nodes, flows, active and links may be null: the code that
// uses them tests them or falls back. The own reserve is emptied before props is looked at,
// because its points only ever come from the supplier that UpdateSupply finds.
void sacUnitCanon::Setup(weEntity* entity, wpPropertySet* props, sacActiveEntityList* active, sfiLinksManager* links,
                         kxVector<sgINode*>* nodes, kxVector<uint8_t>* flows)
{
    m_entity = entity;
    m_active = active;
    m_links = links;
    m_nodes = nodes;
    m_flows = flows;
    if (sacCapacityReserve* own = OwnReserve())
    {
        own->reserveMax = 0.0f;
        own->reservePoints = 0.0f;
    }
    if (!props)
        return;
    const char* C = "CANON";
    sacCanonProps& p = m_props;
    props->DeclareF32(C, "ResupplyRadius", &p.resupplyRadius, 0, "Radius in cm in which canon search for ressuply");
    props->DeclareF32(C, "WaterWallWidth", &p.wallWidth, 0,
                      "Width in cm of the water wall (activate view option to see it)");
    props->DeclareF32(C, "WaterWallHeight", &p.wallHeight, 0,
                      "Height in cm of the water wall (activate view option to see it)");
    props->DeclareF32(C, "WaterWall_ReserveComsumption", &p.wallConsumption, 0,
                      "Water comsumption in points/sec of waterwall");
    props->DeclareF32(C, "SplashOffset", &p.splashOffset, 0,
                      "Distance between unit and spash zone (activate view option to see it)");
    props->DeclareF32(C, "SplashWidth", &p.splashWidth, 0, "Splash zone width in cm (activate view option to see it)");
    props->DeclareF32(C, "SplashHeigth", &p.splashHeight, 0,
                      "Splash zone height in cm (activate view option to see it)");
    props->DeclareF32(C, "SplashLength", &p.splashLength, 0,
                      "Splash zone length in cm (activate view option to see it)");
    props->DeclareF32(C, "SplashEffect", &p.splashEffect, 0, "Splash effect (FirePoint / s)");
}

// ---- Links to the rest of the world --------------------------------------------------------------

sfiLinksManager* sacUnitCanon::Links() const
{
    // The manager given to Setup comes first; without one the fire module's is used, and without
    // that module the result is null and no wall link can be made or found.
    if (m_links)
        return m_links;
    sfiFireManager* fire = sfiFireManager::s_GetModule();
    return fire ? &fire->GetLinksManager() : nullptr;
}

// Finds a recorded link again by a scan of all links. The number alone is not enough: both end
// points must match too, in the recorded order, so that a different link under the same number is
// not switched or removed by mistake.
sfiHotPointLink* sacUnitCanon::Resolve(const WallLink& record) const
{
    const sfiLinksManager* links = Links();
    if (!links)
        return nullptr;
    for (uint32_t i = 0; i < links->GetLinkCount(); ++i)
    {
        sfiHotPointLink* link = links->GetLink(i);
        if (link->GetUID() == record.number && link->GetFirst() && link->GetSecond() &&
            link->GetFirst()->GetPointUID() == record.first && link->GetSecond()->GetPointUID() == record.second)
            return link;
    }
    return nullptr;
}

// Null when the entity, its capacity component or its unit set is missing; callers take that as no
// supplier.
sacCapacityReserve* sacUnitCanon::ReserveOf(uint32_t uid)
{
    weEntity* entity = sacCoUnit::s_FindEntity(uid);
    auto* capacity = entity ? dynamic_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
    sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr;
    return set ? &set->reserve : nullptr;
}

sacCapacityReserve* sacUnitCanon::OwnReserve() const
{
    auto* capacity = m_entity ? dynamic_cast<sacCoCapacity*>(m_entity->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
    sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr;
    return set ? &set->reserve : nullptr;
}

sbCoSimplePosition* sacUnitCanon::Position() const
{
    return PositionOf(m_entity);
}

// Leaves out untouched and returns false when the unit has no position component.
bool sacUnitCanon::UnitPosition(mmPnt3<float>& out) const
{
    sbCoSimplePosition* position = Position();
    if (!position)
        return false;
    sbSPosition pose;
    position->GetPosition(pose);
    out = pose.position;
    return true;
}

// Setters are called only where type or activation differ, and Connect follows each such change so
// that the points' joining keeps up with the link. For a direct, active link that becomes an
// inactive opening: Connect(false) under the old type, the new type, Connect(true), the way, then
// inactive and Connect(false).
void sacUnitCanon::SetLink(sfiHotPointLink* link, uint32_t type, uint32_t way, bool activated)
{
    if (link->GetType() != type)
    {
        if (link->GetType() == sfiLINK_DIRECT)
            link->Connect(false); // a link that stops being direct stops joining its points
        link->SetType(type);
        link->Connect(link->IsActivated());
    }
    link->SetWay(way);
    if (link->IsActivated() != activated)
    {
        link->SetActivated(activated);
        link->Connect(activated);
    }
}

// Puts a link that existed before the wall back as it was. On a link already in its saved state
// only SetWay is called again, which lets ClearWall repeat what StopWaterWall has done.
void sacUnitCanon::RestoreLink(sfiHotPointLink* link, const WallLink& saved)
{
    // Activated, then way, then type, as the link's setters would have them back.
    if (link->IsActivated() != saved.activated)
    {
        link->SetActivated(saved.activated);
        link->Connect(saved.activated);
    }
    link->SetWay(saved.way);
    if (link->GetType() != saved.type)
    {
        if (link->GetType() == sfiLINK_DIRECT)
            link->Connect(false);
        link->SetType(saved.type);
        link->Connect(link->IsActivated());
    }
}

// ---- Supply -------------------------------------------------------------------------------------

uint32_t sacUnitCanon::FindSupplier() const
{
    // 0 finds nobody; so does a negative or unset radius from a damaged class or record.
    if (!(m_props.resupplyRadius > 0.0f))
        return 0;
    sbCoSimplePosition* position = Position();
    sbGridManager* grid = GridOf(position);
    const sacCapacityReserve* own = OwnReserve();
    if (!position || !grid || !own)
        return 0;
    sbSPosition pose;
    position->GetPosition(pose);
    const mmSphere sphere(pose.position, m_props.resupplyRadius);
    // Cells beyond the grid are clamped away by the query; a radius past it searches the grid.
    const float reach = std::min((100.0f + m_props.resupplyRadius) / 100.0f, 65536.0f);
    // The extra 100 rounds the reach up by a cell: a radius of 1500 gives (100 + 1500) / 100 = 16
    // cells to each side. The cap at 65536 keeps the conversion to int32_t and the sums with cx
    // and cy from overflowing for a huge radius.
    const int32_t k = static_cast<int32_t>(reach);
    const int32_t cx = sbWorldToCell(pose.position.x);
    const int32_t cy = sbWorldToCell(pose.position.y);
    sbEntitySet found;
    grid->CollectEntities(cx - k, cy - k, cx + k, cy + k, found, sbCELL_OCCUPATION_2);
    uint32_t best = 0;
    float bestDistance = 0.0f;
    for (weEntity* entity : found) // in UID order: ties keep the first
    {
        if (entity == m_entity || entity->GetType() != sbENTITY_FIREVEHICLE)
            continue;
        sbCoSimplePosition* at = PositionOf(entity);
        auto* unit = dynamic_cast<sacCoSimuActor*>(entity->GetComponent(weCOMP_SAC_UNIT));
        const sacCapacityReserve* reserve = ReserveOf(entity->GetUID());
        // A dead unit, or one without position or reserve, cannot supply.
        if (!at || !unit || !reserve || unit->GetVitalState() == sacVITAL_DEAD)
            continue;
        // A supplier needs points left or an infinite reserve, a resupply power, a resupply radius
        // of exactly 0 and the same fire agent as the canon.
        if ((reserve->reservePoints == 0.0f && !reserve->infiniteReserve) || reserve->resupplyPower == 0.0f ||
            reserve->resupplyRadius != 0.0f || reserve->fireAgent != own->fireAgent)
            continue;
        if (!at->BoundsMeet(sphere))
            continue;
        sbSPosition other;
        at->GetPosition(other);
        const float distance = (other.position - pose.position).Length();
        // best == 0 means that nobody was taken yet, so the first candidate is accepted whatever
        // its distance; later ones must be strictly nearer.
        if (best == 0 || distance < bestDistance)
        {
            best = entity->GetUID();
            bestDistance = distance;
        }
    }
    return best;
}

// Refreshes the supplier and the two hose lists. While the supplier stays the same its reserve is
// not copied here; SyncReserve keeps the two in step.
void sacUnitCanon::UpdateSupply()
{
    const uint32_t found = FindSupplier();
    if (m_nodes)
        m_nodes->clear();
    if (m_flows)
        m_flows->clear();
    sacCapacityReserve* own = OwnReserve();
    // Nodes and flows are parallel lists, so both get an entry or neither does. A supplier without
    // a position still adds a null node, which keeps the indices matched.
    auto hose = [&](uint8_t flowing) {
        sbCoSimplePosition* at = PositionOf(sacCoUnit::s_FindEntity(m_supplier));
        if (m_nodes && m_flows)
        {
            m_nodes->push_back(at ? at->GetNode() : nullptr);
            m_flows->push_back(flowing);
        }
    };
    if (found != m_supplier)
    {
        m_supplier = found;
        const sacCapacityReserve* supplier = ReserveOf(found);
        if (!own)
            return;
        if (!supplier)
        {
            m_supplier = 0;
            own->reserveMax = 0.0f;
            if (!own->infiniteReserve)
                own->reservePoints = 0.0f;
            // The synced value must follow every direct write to the own points, or SyncReserve
            // would take the write for spending and charge it to the next supplier.
            m_syncedReserve = own->reservePoints;
            return;
        }
        own->reserveMax = supplier->reserveMax;
        own->infiniteReserve = supplier->infiniteReserve;
        // std::clamp needs its lower bound not above its upper one, hence the max with 0 for a
        // negative reserveMax.
        own->reservePoints = std::clamp(supplier->reservePoints, 0.0f, std::max(own->reserveMax, 0.0f));
        m_syncedReserve = own->reservePoints;
        // Nothing has been drawn from the new supplier yet, so its hose starts without flow.
        hose(0);
        return;
    }
    if (m_supplier != 0)
        hose(m_consuming);
}

// Passes the change of the own points since the last sync on to the supplier. With 100 synced, 90
// now and a supplier at 100, the supplier drops to 90 and both agree. If another consumer had
// already brought it to 80, it drops to 70 and the canon takes over 70 as its own and synced
// value.
void sacUnitCanon::SyncReserve(float dt)
{
    sacCapacityReserve* own = OwnReserve();
    if (!own)
        return;
    float b = own->reservePoints;
    if (m_wallActive)
    {
        // A standing wall draws its consumption per second here; the difference then reaches the
        // supplier below like any other spending.
        if (!own->infiniteReserve)
            own->reservePoints =
                std::clamp(own->reservePoints - dt * m_props.wallConsumption, 0.0f, std::max(own->reserveMax, 0.0f));
        b = own->reservePoints;
    }
    else if (b == m_syncedReserve)
    {
        // Exact comparison is right here: the synced value is a copy of the own points, so it
        // differs only if something changed them.
        m_consuming = 0;
        return;
    }
    m_consuming = 1;
    sacCapacityReserve* supplier = m_supplier ? ReserveOf(m_supplier) : nullptr;
    // With an infinite own reserve nothing is charged.
    if (!supplier || own->infiniteReserve)
        return;
    if (!supplier->infiniteReserve)
        supplier->reservePoints = std::clamp(supplier->reservePoints + (b - m_syncedReserve), 0.0f,
                                             std::max(supplier->reserveMax, 0.0f));
    m_syncedReserve = b;
    // The supplier's value wins when the two differ, after its own clamping or because others drew
    // from it.
    if (supplier->reservePoints != b)
        m_syncedReserve = own->reservePoints =
            std::clamp(supplier->reservePoints, 0.0f, std::max(own->reserveMax, 0.0f));
}

// The order matters: spending is charged before UpdateSupply may change the supplier, so that it
// falls on the vehicle it was drawn from, and before the wall's reserve test, so that the test
// sees the points left.
void sacUnitCanon::Update(const cglSFrameInfo* step)
{
    const float dt = step ? step->dt : 0.0f;
    if (m_supplier != 0)
    {
        if (m_deployed)
            SyncReserve(dt);
        else
            m_consuming = 0;
    }
    else if (!m_deployed)
        m_consuming = 0;
    UpdateSupply();
    if (m_wallRequested && m_deployed)
    {
        const sacCapacityReserve* own = OwnReserve();
        // The wall comes down when two seconds of consumption or less remain: at 5 points per
        // second it falls once the reserve is at 10. SetWaterWall(false) also drops the request,
        // so that a refilled reserve does not raise it again without a new order.
        if (m_supplier == 0 || !own || own->reservePoints <= 2.0f * m_props.wallConsumption)
            SetWaterWall(false, mmPnt3<float>());
        else
            StartWaterWall();
    }
    if (m_wallActive)
        Splash(step);
}

void sacUnitCanon::SetDeployed(bool deployed)
{
    if ((m_deployed != 0) == deployed)
        return;
    m_deployed = deployed ? 1 : 0;
    m_consuming = 0;
    if (deployed)
        return;
    // The wall is lowered before the sync, so that SyncReserve only settles what was already
    // spent, and the sync runs before m_supplier is cleared, as it needs the supplier to charge.
    SetWaterWall(false, mmPnt3<float>());
    SyncReserve(0.0f);
    m_supplier = 0;
    if (sacCapacityReserve* own = OwnReserve())
    {
        own->reserveMax = 0.0f;
        if (!own->infiniteReserve)
            own->reservePoints = 0.0f;
        m_syncedReserve = own->reservePoints;
    }
    if (m_nodes)
        m_nodes->clear();
    if (m_flows)
        m_flows->clear();
}

// ---- The wall -----------------------------------------------------------------------------------

bool sacUnitCanon::SetWaterWall(bool on, const mmPnt3<float>& target)
{
    if (!on)
    {
        if (m_wallRequested)
        {
            StopWaterWall();
            ClearWall();
            m_wallRequested = 0;
        }
        return true;
    }
    const sacCapacityReserve* own = OwnReserve();
    mmPnt3<float> at;
    if (!m_deployed || m_supplier == 0 || !own || own->fireAgent != 0 || !UnitPosition(at))
        return false;
    if (!CheckWallPath(target))
        return false;
    // ComputeWall and Crosses read m_aim, so it is set before them; it is a unit vector and keeps
    // the vertical slope to the target.
    m_aim = mmNormalize(target - at);
    ComputeWall();
    m_wallRequested = 1;
    StartWaterWall();
    return true;
}

// Walks the ground from the unit towards the target and refuses a path where the height jumps by
// more than MAX_STEP between one cell and the next. Only the direction of the target counts; the
// length walked is the wall's width.
bool sacUnitCanon::CheckWallPath(const mmPnt3<float>& target) const
{
    mmPnt3<float> at;
    if (!UnitPosition(at))
        return false;
    const sbGridManager* grid = GridOf(Position());
    float dx = target.x - at.x;
    float dy = target.y - at.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f || !grid)
        return true; // the wall stands over one cell
    dx /= length;
    dy /= length;
    float h = at.z;
    int32_t previousX = sbWorldToCell(at.x);
    int32_t previousY = sbWorldToCell(at.y);
    // Each step of 100 cm reaches another cell within two steps; the count bounds the walk of a
    // wall wider than any level (a damaged class or record).
    constexpr int32_t MAX_SAMPLES = 1 << 20;
    for (int32_t n = 0; n < MAX_SAMPLES; ++n)
    {
        const float d = static_cast<float>(n) * 100.0f;
        const int32_t x = sbWorldToCell(at.x + dx * d);
        const int32_t y = sbWorldToCell(at.y + dy * d);
        // The unit's own cell is skipped this way, so the first comparison is between the unit's
        // height and the next cell's.
        if (x == previousX && y == previousY)
            continue;
        previousX = x;
        previousY = y;
        // A cell outside the grid is passed over and h stays that of the last cell inside.
        if (const sbCell* cell = grid->IsInside(x, y) ? grid->GetCell(x, y) : nullptr)
        {
            if (std::fabs(cell->height - h) > MAX_STEP)
                return false;
            h = cell->height;
        }
        // With a wall width of 500 the walk ends at the first new cell entered at d = 400 or
        // later.
        if (!(d + 100.0f < m_props.wallWidth))
            return true;
    }
    return true;
}

// Tells whether the segment between two points passes through the wall, a vertical plane through
// the unit along the aim. With the unit at the origin, aim (0, 1, 0) and points (-100, 200, 0) and
// (100, 200, 0), the normal is (1, 0, 0) and the hit is (0, 200, 0), between the points and 200
// ahead of the unit.
bool sacUnitCanon::Crosses(const sfiCoPoint* a, const sfiCoPoint* b) const
{
    mmPnt3<float> pa, pb, u;
    if (!a || !b || !a->GetPointPosition(pa) || !b->GetPointPosition(pb) || !UnitPosition(u))
        return false;
    const mmPnt3<float>& aim = m_aim;
    const mmPnt3<float> normal(aim.y, -aim.x, 0.0f); // aim x (0, 0, 1)
    const mmPnt3<float> d = mmNormalize(pa - pb);
    const float along = mmPnt3<float>::Dot(normal, d);
    if (std::fabs(along) <= 0.01f)
        return false; // parallel to the wall
    // The normal is shorter than 1 when the aim is tilted; dividing by along cancels its length,
    // so t is still a distance along d.
    const float t = -mmPnt3<float>::Dot(pa - u, normal) / along;
    const mmPnt3<float> hit = pa + d * t;
    // Equal signs put both points on one side of the plane. A point exactly on it gives 0 and
    // still counts as cut.
    if (Sign(mmPnt3<float>::Dot(pa - hit, normal)) == Sign(mmPnt3<float>::Dot(pb - hit, normal)))
        return false;
    if (mmPnt3<float>::Dot(hit - u, aim) < 0.0f)
        return false; // behind the unit
    if (mmPnt3<float>::Dot(hit - (u + aim * m_props.wallWidth), aim) > 0.0f)
        return false; // beyond the wall's far end
    // Not above the wall's top edge: the line through U rising along the aim at the elevation of the
    // aim plus the wall's slope.
    const float flat = std::sqrt(aim.x * aim.x + aim.y * aim.y);
    const float angle = std::atan2(aim.z, flat) + std::atan2(m_props.wallHeight, m_props.wallWidth);
    const mmPnt3<float> rel = hit - u;
    const float h = flat > 0.0f ? (rel.x * aim.x + rel.y * aim.y) / flat : 0.0f;
    // Holds for a hit on or below the top edge. With a level aim, width 600 and height 300, the
    // edge is at 100 above the unit where h = 200.
    return std::cos(angle) * rel.z - std::sin(angle) * h <= 0.0f;
}

// Prepares the wall for the current aim without raising it: collects the splash points, finds the
// cut pairs and leaves their links as inactive openings for StartWaterWall.
void sacUnitCanon::ComputeWall()
{
    if (m_wallComputed)
    {
        // A standing wall aimed anew comes down first, so that the new one rises whole.
        StopWaterWall();
        ClearWall();
    }
    mmPnt3<float> u;
    sbCoSimplePosition* position = Position();
    sbGridManager* grid = GridOf(position);
    if (!UnitPosition(u))
        return;
    // The search is centred on the middle of the wall and reaches WALL_CELLS to each side,
    // whatever the wall's width.
    const mmPnt3<float> centre = u + m_aim * (m_props.wallWidth * 0.5f);
    sbEntitySet found;
    if (grid)
    {
        const int32_t cx = sbWorldToCell(centre.x);
        const int32_t cy = sbWorldToCell(centre.y);
        grid->CollectEntities(cx - WALL_CELLS, cy - WALL_CELLS, cx + WALL_CELLS, cy + WALL_CELLS, found,
                              sbCELL_ENTITY_ORIGIN);
    }
    // The splash box in the unit's frame (forward is -y).
    sbSPosition pose;
    // UnitPosition succeeded above, so position is not null here.
    position->GetPosition(pose);
    mmMatrix44 toLocal;
    toLocal.SetIdentity();
    (void)toLocal.SetInverse(sacCoUnit::s_TransformOf(pose));
    const float halfWidth = m_props.splashWidth * 0.5f;
    const float nearY = -m_props.splashOffset;
    // Forward being negative, farY is the lower bound: an offset of 200 and a length of 500 accept
    // y from -700 to -200.
    const float farY = -m_props.splashOffset - m_props.splashLength;

    std::map<Pair, std::pair<sfiCoPoint*, sfiCoPoint*>> cut;
    for (weEntity* entity : found)
    {
        const uint16_t type = entity->GetType();
        if (type != sbENTITY_HOTPOINT && type != sbENTITY_SMOKEPOINT)
            continue;
        if (auto* hot = static_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT)))
        {
            mmPnt3<float> p, local;
            if (hot->GetPointPosition(p))
            {
                mmTransformPoint(local, toLocal, p);
                if (local.x >= -halfWidth && local.x <= halfWidth && local.y >= farY && local.y <= nearY &&
                    local.z >= -1000.0f && local.z <= m_props.splashHeight)
                {
                    // Points that do not burn yet are kept as well, since Splash looks at the
                    // intensity at every step; only those already burning get an active entry.
                    m_splashPoints.push_back(entity->GetUID());
                    if (hot->GetIntensity() > 0.0f && m_active)
                        m_active->Add(entity, ACTIVE_UNDER_ATTACK, 0);
                }
            }
        }
        sfiCoPoint* point = PointOf(entity);
        if (!point)
            continue;
        // Points are tied by influence or by a direct link; both ties are candidates, and the wall
        // must cut either.
        kxVector<sfiCoPoint*> others(point->GetInfluencers().begin(), point->GetInfluencers().end());
        if (const sfiLinksManager* links = Links())
        {
            kxVector<sfiHotPointLink*> touching;
            links->CollectLinks(point, touching);
            for (sfiHotPointLink* link : touching)
                if (link->GetType() == sfiLINK_DIRECT)
                    others.push_back(link->GetFirst() == point ? link->GetSecond() : link->GetFirst());
        }
        for (sfiCoPoint* other : others)
        {
            if (!other || other == point)
                continue;
            const uint32_t ua = point->GetPointUID();
            const uint32_t ub = other->GetPointUID();
            // The lower UID goes first, so a pair met from both of its ends is handled once.
            const Pair key = ua < ub ? Pair(ua, ub) : Pair(ub, ua);
            if (cut.count(key) || !Crosses(point, other))
                continue;
            cut[key] = ua < ub ? std::make_pair(point, other) : std::make_pair(other, point);
        }
    }
    // The pairs in UID order give the wall's links their numbers and places alike on every peer.
    sfiLinksManager* links = Links();
    for (const auto& [key, points] : cut)
    {
        m_cutPairs.insert(key);
        bool existed = false;
        sfiHotPointLink* link = links ? links->CreateLink(points.first, points.second, &existed, true) : nullptr;
        if (!link)
            continue;
        // The record is taken before SetLink changes the link, as RestoreLink later needs the
        // former state. Links that existed go to m_savedLinks to be restored, new ones to
        // m_ownLinks to be removed.
        WallLink record;
        record.number = link->GetUID();
        record.first = link->GetFirst()->GetPointUID();
        record.second = link->GetSecond()->GetPointUID();
        record.activated = link->IsActivated();
        record.type = link->GetType();
        record.way = link->GetWay();
        (existed ? m_savedLinks : m_ownLinks).push_back(record);
        SetLink(link, sfiLINK_OPENING, sfiLINK_BOTH_WAYS, false);
    }
    m_wallComputed = 1;
}

// Does nothing while the wall is up, so Update can call it at every step. The wall is computed
// first if no preparation is left.
void sacUnitCanon::StartWaterWall()
{
    if (m_wallActive)
        return;
    if (!m_wallComputed)
        ComputeWall();
    m_wallActive = 1;
    for (const WallLink& record : m_ownLinks)
        if (sfiHotPointLink* link = Resolve(record))
            SetLink(link, link->GetType(), link->GetWay(), true);
    for (const WallLink& record : m_savedLinks)
        if (sfiHotPointLink* link = Resolve(record))
            SetLink(link, sfiLINK_OPENING, sfiLINK_BOTH_WAYS, true);
}

// Switches the links back but keeps the records, so the wall can rise again without being computed
// anew.
void sacUnitCanon::StopWaterWall()
{
    if (!m_wallActive)
        return;
    m_wallActive = 0;
    for (const WallLink& record : m_ownLinks)
        if (sfiHotPointLink* link = Resolve(record))
            SetLink(link, link->GetType(), link->GetWay(), false);
    for (const WallLink& record : m_savedLinks)
        if (sfiHotPointLink* link = Resolve(record))
            RestoreLink(link, record);
}

// Undoes ComputeWall. The saved links are restored here too, because ComputeWall already changed
// them and StopWaterWall does nothing for a wall that was never started.
void sacUnitCanon::ClearWall()
{
    if (!m_wallComputed)
        return;
    m_cutPairs.clear();
    sfiLinksManager* links = Links();
    for (const WallLink& record : m_ownLinks)
        if (sfiHotPointLink* link = Resolve(record))
            links->RemoveLinkBetween(link->GetFirst(), link->GetSecond());
    m_ownLinks.clear();
    for (const WallLink& record : m_savedLinks)
        if (sfiHotPointLink* link = Resolve(record))
            RestoreLink(link, record);
    m_savedLinks.clear();
    RemoveSplashEntries();
    m_splashPoints.clear();
    m_wallComputed = 0;
}

void sacUnitCanon::RemoveSplashEntries()
{
    if (!m_active)
        return;
    for (uint32_t uid : m_splashPoints)
        if (weEntity* entity = sacCoUnit::s_FindEntity(uid))
            m_active->Remove(entity, ACTIVE_UNDER_ATTACK);
}

// Lowers the intensity of each burning splash point by effect, efficiency, difficulty and time. An
// effect of 10 with efficiency 0.5, power 1 and a step of 0.1 s gives -0.5; a fire at 0.3 is then
// held at the bound 0, so -0.3 is added.
void sacUnitCanon::Splash(const cglSFrameInfo* step)
{
    const float dt = step ? step->dt : 0.0f;
    const sacCapacityReserve* own = OwnReserve();
    if (!own)
        return;
    for (uint32_t uid : m_splashPoints)
    {
        weEntity* entity = sacCoUnit::s_FindEntity(uid);
        auto* hot = entity ? static_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
        if (!hot || !hot->IsEnabled() || !(hot->GetIntensity() > 0.0f))
            continue;
        const float effect = -m_props.splashEffect;
        float bound = effect < 0.0f ? 0.0f : hot->GetIntensityMax();
        // Foam may push a fire of type 1 below 0, to a fifth of its maximum: -20 for a maximum of
        // 100.
        if (bound == 0.0f && hot->GetFireType() == 1 && own->fireAgent == sacAGENT_FOAM)
            bound = -0.2f * hot->GetIntensityMax();
        // Efficiencies are laid out four fire types to an agent, so agent 2 and type 1 give 9.
        // Outside the table an error is reported and the change stays 0.
        const int32_t index = hot->GetFireType() + own->fireAgent * 4;
        float change = 0.0f;
        if (index < 0 || index >= static_cast<int32_t>(sacCapacityReserve::EFFICIENCY_COUNT))
            kxERROR(kxERR_FAILED, "Bad Fire Agent on fire %d", static_cast<int32_t>(hot->GetPointUID()));
        else
        {
            float power = 1.0f;
            if (const sbMissionSettings* settings = sbMissionSettings::s_GetInstance())
                power = settings->GetCurrentDifficulty().fireAttackPower;
            change = effect * own->GetEfficiency(own->fireAgent, hot->GetFireType()) * power * dt;
        }
        const float current = hot->GetIntensity();
        float next = current + change;
        if (change > 0.0f)
            next = std::min(next, bound);
        else if (change < 0.0f)
            next = std::max(next, bound);
        hot->AddIntensity(next - current);
        // The gauge goes once the fire is out at exactly 0. A point that foam has soaked below 0 keeps
        // its gauge while the wall stands, as it does under an attack-fire order.
        if (hot->GetIntensity() == 0.0f && m_active)
            m_active->Remove(entity, ACTIVE_UNDER_ATTACK);
    }
}

// ---- Record -------------------------------------------------------------------------------------

bool sacUnitCanon::Serialize(kxStreamIO& stream)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    sacCanonProps& p = m_props;
    bool ok = true;
    if (ok && stored >= 5)
        ok = stream.Move(p.splashOffset) && stream.Move(p.splashWidth) && stream.Move(p.splashHeight) &&
             stream.Move(p.splashLength) && stream.Move(p.splashEffect);
    if (ok && stored >= 4)
        ok = stream.Move(p.wallConsumption);
    if (ok && stored >= 3)
    {
        if (stored <= 5)
        {
            // The wall's flags of an old block: read past, a wall rises only on a new order.
            uint8_t requested = 0, active = 0;
            ok = stream.Move(requested) && stream.Move(active);
        }
        ok = ok && stream.Move(p.wallHeight) && stream.Move(p.wallWidth) && stream.Move(m_aim.x) &&
             stream.Move(m_aim.y) && stream.Move(m_aim.z);
    }
    if (ok && stored >= 2)
        ok = stream.Move(m_deployed) && stream.Move(m_syncedReserve);
    if (ok && stored >= 1)
        ok = stream.Move(p.resupplyRadius);
    return ok && wbSerializeTag(stream, wbTAG_END);
}
