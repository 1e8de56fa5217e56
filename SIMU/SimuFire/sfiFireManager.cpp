/*
 * Runs the fire side of a level: it keeps the hot and smoke points, the links between points, and
 * for each linked item the list of hot points that hold it. OnEntityEnterLevel puts points into
 * the lists, and the grid callbacks connect them by range to neighbours, to items in sight and,
 * for smoke points, to the hot points they cover. Activation changes arrive through
 * s_OnPointActivationChanged, which maintains the set of working hot points that Update steps
 * between the link phases. The static entry points reach the manager through s_module, which Init
 * sets, and the grid searches need the grid that LevelCreate hands over.
 */
#include "SIMU/SimuFire/sfiFireManager.h"

#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuBase/sbCellProperties.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbCoWaypoint.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbSGridEntity.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiActorCalls.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
constexpr float kDiscMargin = 100.0f;     // cm added to every range
constexpr int32_t kLevelEntityGroup = 2;  // unique-id group of the level's entities
constexpr float kSightRaise = 30.0f;      // cm above the points and items that lines of sight join
constexpr uint32_t kLevelFileWithItems = 15; // level files from this version hold the damaged items

// Marks or clears the cells round a position for one flag. A range of zero or less has no disc at
// all, while a range of 250 is handled as 350 because of the margin. An erase needs the position
// and range of its paint, or it clears other cells than were marked.
void Disc(sbGridManager& grid, bool paint, const mmPnt3<float>& at, float range, uint16_t flag, weEntity* entity,
          bool exact)
{
    if (range <= 0.0f)
        return;
    if (paint)
        grid.PaintDisc(at, range + kDiscMargin, flag, entity, exact);
    else
        grid.EraseDisc(at, range + kDiscMargin, flag, entity, exact);
}

// The type is tested before the component is fetched, so an entity of another type gives null, as
// does a null entity. The other lookups by kind build on this.
sfiCoHotPoint* HotOf(weEntity* entity)
{
    if (!entity || entity->GetType() != sbENTITY_HOTPOINT)
        return nullptr;
    return static_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT));
}

sfiCoSmokePoint* SmokeOf(weEntity* entity)
{
    if (!entity || entity->GetType() != sbENTITY_SMOKEPOINT)
        return nullptr;
    return static_cast<sfiCoSmokePoint*>(entity->GetComponent(weCOMP_SFI_SMOKE_POINT));
}

// The point component of a fire point entity (hot point 11, smoke point 12); null for others.
sfiCoPoint* PointOf(weEntity* entity)
{
    if (sfiCoHotPoint* hot = HotOf(entity))
        return hot;
    return SmokeOf(entity);
}

// Prefers the entity position and falls back to the simple one; both are handed out as the simple
// type. The entity itself must not be null here, which PositionAt checks for its callers.
sbCoSimplePosition* PositionOf(weEntity* entity)
{
    weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!c)
        c = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    return static_cast<sbCoSimplePosition*>(c);
}

// On false, out is left as it was, so callers have to test the result before using it.
bool PositionAt(weEntity* entity, mmPnt3<float>& out)
{
    sbCoSimplePosition* position = entity ? PositionOf(entity) : nullptr;
    if (!position)
        return false;
    sbSPosition pose;
    position->GetPosition(pose);
    out = pose.position;
    return true;
}

// Whether b lies within range of a (3-D distance at most the range); false without positions.
bool Reaches(const sfiCoPoint* a, const sfiCoPoint* b, float range)
{
    mmPnt3<float> pa, pb;
    if (!a->GetPointPosition(pa) || !b->GetPointPosition(pb))
        return false;
    // Squared lengths avoid a root: an offset of (300, 400, 0) gives 250000, which a range of 500
    // just reaches. The sign has to be tested apart, because squaring would turn a range of -500
    // into a valid one.
    return range >= 0.0f && (pb - pa).SquaredLength() <= range * range;
}

// An item of the grid scans: type 2, with an item component and a fixed position.
sacCoItem* FixedItemOf(weEntity* entity)
{
    if (!entity || entity->GetType() != sbENTITY_ITEM)
        return nullptr;
    sacCoItem* item = sfiItemOf(entity);
    const auto* position = static_cast<const sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
    // An item without an entity position counts as fixed; one whose position is movable is kept
    // out of the grid scans.
    if (!item || (position && position->IsMovable()))
        return nullptr;
    return item;
}

// Where a hot point looks from: 30 cm up its up axis.
bool SightSource(const sfiCoHotPoint* hot, mmPnt3<float>& out)
{
    mmMatrix44 world;
    if (!hot->GetPointPosition(out) || !hot->GetPointMatrix(world))
        return false;
    // The raise follows the point's own up axis, so a tilted hot point looks from beside its
    // position and not from straight above it. Targets are raised along the world's z instead.
    mmPnt3<float> up;
    world.GetZAxis(up);
    out = out + up * kSightRaise;
    return true;
}

// Tests the line between two points that the callers have already raised. Blocking is switched
// back on before the result is returned, so any new exit from this function has to keep that
// pairing.
bool ItemSees(sacCoItem* item, const mmPnt3<float>& source, const mmPnt3<float>& target)
{
    sfiGetActorCalls().setBlocking(item, 0); // the item does not hide itself
    const bool clear = sbHookLineOfSight(source, target, 0.0f, false, nullptr, nullptr);
    sfiGetActorCalls().setBlocking(item, 1);
    return clear;
}

// The radius of the bounding sphere of the item's node. It serves as the search range when hot
// points are looked up from the item's side.
float ItemRadius(weEntity* item)
{
    sbCoSimplePosition* position = PositionOf(item);
    mmSphere sphere;
    geGetBoundingSphere(sphere, position ? position->GetNode() : nullptr);
    return sphere.radius;
}

// True while a level file of version 15 or later is being loaded. EnteredGrid then leaves out its
// sight tests, since the file holds their result; with version 14 the answer is false and the
// lists are worked out afresh.
bool LoadingItemLists()
{
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    return settings && settings->loading && settings->saveVersion >= static_cast<int32_t>(kLevelFileWithItems);
}

// Compares every ordered pair, so the cost grows with the square of the list. The relation has a
// direction: with radii of 300 for p and 100 for q at a distance of 200, q gets p as influencer
// but p does not get q.
template <class Point>
void RebuildNeighbours(const kxVector<Point*>& points)
{
    // All points are cleared before the first pair is joined; clearing inside the pair loop would
    // wipe influencers that were just added.
    for (Point* point : points)
        point->ClearInfluencers();
    for (Point* p : points)
        for (Point* q : points)
            if (p != q && Reaches(p, q, p->GetRadius()))
                q->AddInfluencer(p);
}

// Takes out each occurrence of the pointer and keeps the order of the rest. The object itself is
// not deleted, and a pointer that is not in the list changes nothing.
template <class Point>
void Remove(kxVector<Point*>& list, const Point* point)
{
    list.erase(std::remove(list.begin(), list.end(), point), list.end());
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------------------------------

// Filled by the actors' library when it is linked in.
sfiActorCalls& sfiGetActorCalls()
{
    static sfiActorCalls calls;
    return calls;
}

// One list shared by all callers in the program, so its content lasts until the next user changes
// it or Release empties it.
kxVector<sacCoItem*>& sfiFireManager::s_GetScratchList()
{
    static kxVector<sacCoItem*> scratch;
    return scratch;
}

// Turns a stored UID into an entity of the level's group; LevelSerialize hands it to the links for
// that purpose. UID 0 stands for no entity, and an object that is not an entity gives null through
// the dynamic cast.
weEntity* sfiFireManager::s_FindEntity(uint32_t uid)
{
    wbUIDController* uids = wbUIDController::s_Get();
    if (!uids || uid == 0)
        return nullptr;
    return dynamic_cast<weEntity*>(uids->FindObject(kLevelEntityGroup, uid));
}

// There is room for one hook, so a second call replaces the first. A null hook switches the
// display messages off.
void sfiFireManager::s_SetDisplayHook(DisplayHook hook, void* context)
{
    s_displayHook = hook;
    s_displayContext = context;
}

// Call this after the point's flag has changed, since the new state is read from the point and not
// passed in. The sets are brought up to date before the display hook runs, so the hook sees them
// in their new state. Without a module the hook is not told either.
void sfiFireManager::s_OnPointActivationChanged(sfiCoPoint* point)
{
    sfiFireManager* self = s_module;
    if (!self || !point)
        return;
    if (point->IsHot())
    {
        if (point->IsActivated())
            self->m_activeHotPoints.insert(point);
        else
            self->m_activeHotPoints.erase(point);
        // A change of one hot point also decides whether its neighbours have work, so the working
        // set is revised even when the point has just gone out.
        self->UpdateWorkingSet(point, true);
    }
    else if (point->IsActivated())
        self->m_activeSmokePoints.insert(point);
    else
        self->m_activeSmokePoints.erase(point);
    if (s_displayHook)
        s_displayHook(point, s_displayContext);
}

// Soaked hot points have a set of their own, which Update adds to its list after the working ones.
// They are stepped that way even when neither they nor an influencer is active.
void sfiFireManager::s_SetSoaked(sfiCoPoint* point, bool soaked)
{
    if (!s_module || !point)
        return;
    if (soaked)
        s_module->m_soakedHotPoints.insert(point);
    else
        s_module->m_soakedHotPoints.erase(point);
}

// Takes a point out of every list, set and link of the module; with no module there is nothing to
// leave.
void sfiFireManager::s_ForgetPoint(sfiCoPoint* point)
{
    if (s_module)
        s_module->Leave(point);
}

// Puts a hot point to work without asking whether it or an influencer is active. It stays until
// UpdateWorkingSet next judges it, or until it leaves the manager.
void sfiFireManager::JoinWorkingSet(sfiCoPoint* point)
{
    if (!point || !point->IsHot())
        return;
    point->SetWorking(true);
    m_workingHotPoints.insert(point);
}

// Keeps the rule that a hot point works while it is active or has an active influencer. With
// present set, the point and those it influences are judged as they stand; without it, the point
// is taken out and its neighbours are judged as if it were gone.
void sfiFireManager::UpdateWorkingSet(sfiCoPoint* point, bool present)
{
    // The flag on the point and its place in the set change together in these two helpers;
    // changing one alone would make them disagree.
    auto join = [this](sfiCoPoint* p) {
        p->SetWorking(true);
        m_workingHotPoints.insert(p);
    };
    auto leave = [this](sfiCoPoint* p) {
        p->SetWorking(false);
        m_workingHotPoints.erase(p);
    };
    if (present)
    {
        if (point->IsActivated() || point->HasActiveInfluencer())
            join(point);
        else
            leave(point);
        // If A lights up and influences B and C, both join. If A goes out, B stays when it burns
        // itself or when another active point D influences it, and C leaves when it has neither.
        for (sfiCoPoint* q : point->GetInfluenced())
        {
            if (point->IsActivated())
                join(q);
            else if (!q->IsActivated() && !q->HasActiveInfluencer())
                leave(q);
        }
        return;
    }
    leave(point);
    // An inactive point was heating nobody, so its going changes nothing for its neighbours.
    if (!point->IsActivated())
        return;
    for (sfiCoPoint* q : point->GetInfluenced())
    {
        if (q->IsActivated())
            continue;
        // HasActiveInfluencer would still count the leaving point, whose flag is up and whose
        // links are not yet cut, so the influencers are gone through here with that point left
        // out.
        bool heated = false;
        for (const sfiCoPoint* r : q->GetInfluencers())
            heated = heated || (r != point && r->IsActivated());
        if (!heated)
            leave(q);
    }
}

// ---------------------------------------------------------------------------------------------------
// Manager protocol
// ---------------------------------------------------------------------------------------------------

sfiFireManager::sfiFireManager() : m_grid(nullptr), m_wind(nullptr), m_simulationProperties(nullptr), m_steps(0)
{
    SetName("FireManager");
}

// Frees the item lists if no level release has done so. The module pointer is cleared only when it
// names this manager, so that a newer one stays in place.
sfiFireManager::~sfiFireManager()
{
    ReleaseItemFireLists();
    if (s_module == this)
        s_module = nullptr;
}

void sfiFireManager::Init(wpPropertySet* simulationProperties)
{
    m_simulationProperties = simulationProperties;
    Create();
    // Set last, so the static entry points do not reach this manager while Create is still
    // running.
    s_module = this;
}

void sfiFireManager::Release()
{
    // Cleared before the base class releases anything, so that points calling the static functions
    // meanwhile find no module and change nothing.
    if (s_module == this)
        s_module = nullptr;
    s_GetScratchList().clear();
    weComponentManager::Release();
}

bool sfiFireManager::Start()
{
    return weComponentManager::Start();
}

// Stores just a version between two tags. The state of the points and links belongs to the level
// and goes through LevelSerialize.
bool sfiFireManager::Serialize(kxStreamIO& stream, uint32_t)
{
    uint8_t stored = VERSION;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}

// Resets the state of the points and links but takes none of them out of the lists: the level
// stays populated.
void sfiFireManager::Reset()
{
    for (sfiCoHotPoint* hot : m_hotPointList)
        hot->Reset();
    for (sfiCoSmokePoint* smoke : m_smokePointList)
        smoke->Reset();
    m_links.Reset();
}

bool sfiFireManager::LevelCreate(uint32_t levelType, wpPropertySet* levelProperties, sbGridManager* grid)
{
    // Only level type 0 given with a grid sets up the fire data; other calls go straight to the
    // base class.
    if (levelType == 0 && grid)
    {
        if (m_grid) // a level created again: the former grid's observers go first
            LevelRelease(0);
        m_grid = grid;
        // The grid gets this manager as context, and the static callbacks cast it back. The
        // manager therefore has to be taken off the grid again before it goes, which LevelRelease
        // does.
        m_grid->AddObserver({&s_OnEntityEnteredGrid, &s_OnEntityLeftGrid, &s_OnEntityMovedInGrid, this});
        m_grid->AddPaintRaster({&s_PaintPointDiscs, &s_ErasePointDiscs, this});
        m_activeHotPoints.clear();
        m_hotPoints.clear();
        m_smokePoints.clear();
        m_activeSmokePoints.clear();
        m_workingHotPoints.clear();
        m_soakedHotPoints.clear();
        m_hotPointList.clear();
        m_smokePointList.clear();
        m_wind = nullptr;
    }
    return weComponentManager::LevelCreate(levelType, levelProperties);
}

void sfiFireManager::LevelRelease(uint32_t levelType)
{
    // The base class goes first, while grid, links and lists still stand, so whatever it calls
    // back into this manager finds them complete.
    weComponentManager::LevelRelease(levelType);
    if (levelType != 0)
        return;
    if (m_grid)
    {
        // The same callbacks and context as in LevelCreate; a change to one of the two places has
        // to be made in the other.
        m_grid->RemoveObserver({&s_OnEntityEnteredGrid, &s_OnEntityLeftGrid, &s_OnEntityMovedInGrid, this});
        m_grid->RemovePaintRaster({&s_PaintPointDiscs, &s_ErasePointDiscs, this});
    }
    m_links.DeleteAllLinks();
    m_activeHotPoints.clear();
    m_hotPoints.clear();
    m_smokePoints.clear();
    m_activeSmokePoints.clear();
    m_workingHotPoints.clear();
    m_soakedHotPoints.clear();
    m_hotPointList.clear();
    m_smokePointList.clear();
    ReleaseItemFireLists();
    m_wind = nullptr;
    m_grid = nullptr;
}

// These lists belong to the manager, while an item merely holds a pointer to its own. The holder
// is emptied afterwards, so a second call finds nothing to delete.
void sfiFireManager::ReleaseItemFireLists()
{
    for (kxVector<sfiCoHotPoint*>* list : m_itemFireLists)
        delete list;
    m_itemFireLists.clear();
}

namespace
{
// The stored state records of one point kind (from level record version 1: a count, then per record
// the owner UID and the state), each given to the point of that UID; a record whose UID names no
// point of the list, or one already given a state, is passed over and reported, and so is a point
// that receives none. The stream stays in step whatever the two lists hold. Matched by UID rather
// than by place in the list: a level whose points entered in another order than the file's (a point
// added or removed since) would otherwise hand each point another point's covered hot points.
template <class Point>
bool ReadStatesByUID(kxStreamIO& stream, uint32_t version, const kxVector<Point*>& points, const char* kind)
{
    uint32_t count = 0;
    // A record takes at least its UID and an empty tagged block (13 bytes).
    if (!stream.Move(count) || !stream.CanRead(13, count, kind))
        return false;
    std::unordered_map<uint32_t, Point*> byUID;
    // If two points share a UID, emplace keeps the first one, and that one receives the state.
    for (Point* point : points)
        byUID.emplace(point->GetPointUID(), point);
    std::unordered_set<uint32_t> given;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t uid = 0;
        if (!stream.Move(uid))
            return false;
        const auto found = byUID.find(uid);
        // A UID enters the given set only when it names a point, since the second test is not
        // reached otherwise. With points 7 and 8 and records 7, 9, 7, the first record is read, 9
        // is skipped as unknown, the last 7 is skipped as a repeat, and point 8 is reported below.
        if (found == byUID.end() || !given.insert(uid).second)
        {
            kxERROR(kxERR_FAILED, "Fire state of %s %u matches no point of the level: skipped", kind, uid);
            // The state has to be read past even though nobody wants it, or the next UID would be
            // taken from the middle of this record.
            if (!Point::s_SkipState(stream))
                return false;
            continue;
        }
        if (!found->second->SerializeState(stream, version))
            return false;
    }
    for (Point* point : points)
        if (!given.count(point->GetPointUID()))
            kxERROR(kxERR_FAILED, "No fire state stored for %s %u: it keeps its own", kind, point->GetPointUID());
    return true;
}
} // namespace

// Reading and writing share this path, so the order is the file format: base data, begin tag,
// version, links, hot points, smoke points, end tag. When writing, stored keeps the current
// version; when reading, it becomes the version of the record.
bool sfiFireManager::LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version)
{
    if (!weComponentManager::LevelSerialize(levelType, stream, version))
        return false;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t stored = LEVEL_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, LEVEL_VERSION, &stored))
        return false;
    // The links name their ends by UID, so the entities must already exist when a level is read.
    if (!m_links.Serialize(stream, &s_FindEntity))
        return false;
    // Links that are read do not pass through CreateHotPointLink, so their observers are told
    // here.
    if (reading)
        for (uint32_t i = 0; i < m_links.GetLinkCount(); ++i)
            NotifyAfter(m_links.GetLink(i));
    if (reading && stored >= 1)
    {
        if (!ReadStatesByUID(stream, version, m_hotPointList, "hot point"))
            return false;
    }
    else
    {
        // Written, or read from a record without UIDs: one state per point in list order.
        if (stored >= 1)
        {
            // Within this branch a version of 1 or more can only mean writing. An older record is
            // read without count or UIDs, so there the first state goes to the first point of the
            // list, and so on.
            uint32_t count = static_cast<uint32_t>(m_hotPointList.size());
            if (!stream.Move(count))
                return false;
        }
        for (sfiCoHotPoint* hot : m_hotPointList)
        {
            // A copy, because Move takes a variable for both directions; the point's own UID is
            // not touched.
            uint32_t uid = hot->GetPointUID();
            if ((stored >= 1 && !stream.Move(uid)) || !hot->SerializeState(stream, version))
                return false;
        }
    }
    // The items' lists of hot points are derived again from the attack zones. Both sides have to
    // agree, because HasItemLink asks the item's side and DropItemLinks uses it to find the zones.
    if (reading)
        for (sfiCoHotPoint* hot : m_hotPointList)
        {
            if (!hot->GetAttackZone().GetItems())
                continue;
            for (sacCoItem* item : *hot->GetAttackZone().GetItems())
            {
                kxVector<sfiCoHotPoint*>* list = sfiGetActorCalls().fireList(item);
                if (!list)
                {
                    list = new kxVector<sfiCoHotPoint*>();
                    m_itemFireLists.push_back(list);
                    sfiGetActorCalls().setFireList(item, list);
                }
                // An item may already have this hot point in its list, and a second entry would be
                // counted twice by GetItemLinkCount.
                if (std::find(list->begin(), list->end(), hot) == list->end())
                    list->push_back(hot);
            }
        }
    // Smoke points follow in the same two forms as the hot points: matched by UID from version 1
    // on, by place in the list before.
    if (reading && stored >= 1)
    {
        if (!ReadStatesByUID(stream, version, m_smokePointList, "smoke point"))
            return false;
    }
    else
    {
        if (stored >= 1)
        {
            uint32_t count = static_cast<uint32_t>(m_smokePointList.size());
            if (!stream.Move(count))
                return false;
        }
        for (sfiCoSmokePoint* smoke : m_smokePointList)
        {
            uint32_t uid = smoke->GetPointUID();
            if ((stored >= 1 && !stream.Move(uid)) || !smoke->SerializeState(stream, version))
                return false;
        }
    }
    return wbSerializeTag(stream, wbTAG_END);
}

// Gives a point entity its component, which is then owned through the entity until
// DestroyComponents deletes it. The point does not join the manager's lists here but when its
// entity enters the level.
void sfiFireManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    if (!entity)
        return;
    if (entity->GetType() == sbENTITY_HOTPOINT)
    {
        auto* hot = new sfiCoHotPoint();
        hot->Init(entity, props, weCOMP_SFI_HOT_POINT);
        delete entity->AddComponent(hot); // a component it replaces is this manager's too
    }
    else if (entity->GetType() == sbENTITY_SMOKEPOINT)
    {
        auto* smoke = new sfiCoSmokePoint();
        smoke->Init(entity, props, weCOMP_SFI_SMOKE_POINT);
        delete entity->AddComponent(smoke);
    }
}

// Undoes a point's ties from the outside in: item lists, attack zone, links, sets, and at last the
// component itself. The component has to be off the entity before it is deleted, or the entity
// would keep a dead pointer.
void sfiFireManager::DestroyComponents(weEntity* entity)
{
    if (sfiCoHotPoint* hot = HotOf(entity))
    {
        // The loop runs over a copy, so it does not depend on the zone's own list staying
        // unchanged during the calls.
        if (kxVector<sacCoItem*>* items = hot->GetAttackZone().GetItems())
            for (sacCoItem* item : kxVector<sacCoItem*>(*items))
            {
                kxVector<sfiCoHotPoint*>* list = sfiGetActorCalls().fireList(item);
                if (!list)
                    continue;
                Remove(*list, hot);
                // An item held by A and B keeps its list when A goes, now with B alone. When B
                // goes too, the list is taken out of the holder, deleted and forgotten by the
                // item; if it stayed in the holder, ReleaseItemFireLists would delete it a second
                // time.
                if (list->empty())
                {
                    Remove(m_itemFireLists, list);
                    delete list;
                    sfiGetActorCalls().setFireList(item, nullptr);
                }
            }
        hot->GetAttackZone().Clear();
        // Must come before Leave, which drops any remaining links without telling the observers.
        // For smoke points below, the observers are not told in either call.
        ForgetPointLinks(hot, true);
        Leave(hot);
        entity->RemoveComponent(hot);
        hot->Release();
        delete hot;
    }
    if (sfiCoSmokePoint* smoke = SmokeOf(entity))
    {
        ForgetPointLinks(smoke, false);
        Leave(smoke);
        entity->RemoveComponent(smoke);
        smoke->Release();
        delete smoke;
    }
}

// The set decides whether the point is new, and the list keeps the order of arrival in which
// states are written. A point that joins twice is therefore still listed once.
void sfiFireManager::Join(sfiCoPoint* point)
{
    if (point->IsHot())
    {
        auto* hot = static_cast<sfiCoHotPoint*>(point);
        if (m_hotPoints.insert(point).second)
            m_hotPointList.push_back(hot);
    }
    else
    {
        auto* smoke = static_cast<sfiCoSmokePoint*>(point);
        if (m_smokePoints.insert(point).second)
            m_smokePointList.push_back(smoke);
    }
}

void sfiFireManager::Leave(sfiCoPoint* point)
{
    // The point is erased from the sets of both kinds, because its kind can no longer be asked
    // once it is being destroyed. Erasing from a set that does not hold it does nothing.
    m_hotPoints.erase(point);
    m_smokePoints.erase(point);
    m_activeHotPoints.erase(point);
    m_activeSmokePoints.erase(point);
    m_workingHotPoints.erase(point);
    m_soakedHotPoints.erase(point);
    // Compared as points: a dying point is no longer of its own kind.
    m_hotPointList.erase(std::remove_if(m_hotPointList.begin(), m_hotPointList.end(),
                                        [point](sfiCoHotPoint* p) { return static_cast<sfiCoPoint*>(p) == point; }),
                         m_hotPointList.end());
    m_smokePointList.erase(std::remove_if(m_smokePointList.begin(), m_smokePointList.end(),
                                          [point](sfiCoSmokePoint* p) { return static_cast<sfiCoPoint*>(p) == point; }),
                           m_smokePointList.end());
    // Update may be in the middle of this list when a point goes, so the point is removed here as
    // well, or a later turn of that loop would use a dead pointer.
    Remove(m_workingList, point);
    // No link keeps a point that is going.
    ForgetPointLinks(point, false);
    // No smoke point keeps a source or a covered hot point that is going.
    for (sfiCoSmokePoint* smoke : m_smokePointList)
        smoke->ForgetPoint(point);
}

void sfiFireManager::OnEntityEnterLevel(uint32_t levelType, weEntity* entity)
{
    weComponentManager::OnEntityEnterLevel(levelType, entity);
    if (!entity)
        return;
    if (entity->GetType() == sbENTITY_WAYPOINT)
    {
        const auto* waypoint = static_cast<const sbCoWaypoint*>(entity->GetComponent(weCOMP_SB_WAYPOINT));
        if (waypoint && waypoint->GetWaypointType() == sbCoWaypoint::TYPE_WIND)
        {
            // A level has one wind: the first such waypoint stays, and a different one that
            // arrives later is reported and ignored.
            if (m_wind && m_wind != entity)
                kxERROR(kxERR_FAILED, "The winddirection is already in the level");
            else
                m_wind = entity;
        }
        return;
    }
    sfiCoPoint* point = PointOf(entity);
    if (!point)
        return;
    Join(point);
    // The point may already be active when it enters, so it is sorted into the active and working
    // sets as if its state had just changed.
    s_OnPointActivationChanged(point);
}

// Takes the entity out of the level but leaves its component alive, unlike DestroyComponents.
// Observers hear of the lost links for hot points, not for smoke points.
void sfiFireManager::OnEntityLeaveLevel(uint32_t levelType, weEntity* entity)
{
    weComponentManager::OnEntityLeaveLevel(levelType, entity);
    if (!entity)
        return;
    if (entity->GetType() == sbENTITY_WAYPOINT)
    {
        if (entity == m_wind)
            m_wind = nullptr;
        return;
    }
    sfiCoPoint* point = PointOf(entity);
    if (!point)
        return;
    ForgetPointLinks(point, point->IsHot());
    m_hotPoints.erase(point);
    m_smokePoints.erase(point);
    if (point->IsHot())
        Remove(m_hotPointList, static_cast<sfiCoHotPoint*>(point));
    else
        Remove(m_smokePointList, static_cast<sfiCoSmokePoint*>(point));
    // The flag goes down before the next call, which reads it; still raised, it would put the
    // leaving point back into the active set.
    point->Activate(false);
    s_OnPointActivationChanged(point);
}

// ---------------------------------------------------------------------------------------------------
// The step
// ---------------------------------------------------------------------------------------------------

void sfiFireManager::Update(const cglSFrameInfo* step)
{
    proScope scope("sfiFireManager::Update");
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    // Without settings the step runs. A step that is held back does not count in m_steps.
    if (settings && !settings->CanRun(sbRUN_FIRE))
        return;
    ++m_steps;
    m_links.UpdatePhase1(step);
    // Changes to the sets during the step do not change this step's list.
    m_workingList.assign(m_workingHotPoints.begin(), m_workingHotPoints.end());
    m_workingList.insert(m_workingList.end(), m_soakedHotPoints.begin(), m_soakedHotPoints.end());
    // Goes by index and asks for the size each time, because Leave can shorten the list during the
    // loop and an iterator would then be invalid.
    for (size_t i = 0; i < m_workingList.size(); ++i)
    {
        auto* hot = static_cast<sfiCoHotPoint*>(m_workingList[i]);
        if (!hot->IsEnabled())
            continue;
        CheckBackdraft(hot);
        hot->Update(step, m_wind);
        CheckSleep(hot);
    }
    // Emptied so that no point pointers are kept between two steps.
    m_workingList.clear();
    // Phase 1 of the links works on the hot points as the last step left them, phases 2 and 3 on
    // their new state. Smoke points come last and so meet links that have finished the step.
    m_links.UpdatePhase2(step);
    m_links.UpdatePhase3(step);
    // The loop runs over a copy of the set, so a point that joins or leaves during an update does
    // not disturb the iteration.
    for (sfiCoPoint* smoke : sfiPointSet(m_smokePoints))
        smoke->Update(step, m_wind);
}

// Adds to the given set without emptying it first, so results of several calls can be gathered in
// one set.
void sfiFireManager::CollectHotPointsInRadius(float x, float y, float z, float radius, sbEntitySet& points) const
{
    if (!m_grid)
        return;
    const mmPnt3<float> centre(x, y, z);
    sbEntitySet found;
    CollectAround(centre, radius, found);
    for (weEntity* entity : found)
    {
        // The cell search gives a square of candidates, which the true distance narrows. With a
        // radius of 300, a point at an offset of (250, 200, 0) lies in the square, but 62500 +
        // 40000 = 102500 exceeds 90000, so it is left out.
        mmPnt3<float> at;
        if (entity->GetType() == sbENTITY_HOTPOINT && PositionAt(entity, at) &&
            (at - centre).SquaredLength() <= radius * radius)
            points.insert(entity);
    }
}

// Gives 0 when the level has no wind waypoint; SetWindSize does nothing in that case.
float sfiFireManager::GetWindSize() const
{
    const auto* waypoint = m_wind ? static_cast<const sbCoWaypoint*>(m_wind->GetComponent(weCOMP_SB_WAYPOINT)) : nullptr;
    return waypoint ? waypoint->GetSize() : 0.0f;
}

void sfiFireManager::SetWindSize(float size)
{
    if (auto* waypoint = m_wind ? static_cast<sbCoWaypoint*>(m_wind->GetComponent(weCOMP_SB_WAYPOINT)) : nullptr)
        waypoint->SetSize(size);
}

// Writes two checksums in place of the values, one for the hot points and one for the smoke
// points. Equal values in an equal order give equal checksums, so a change to the order of the
// sets or of the values changes the result.
void sfiFireManager::WriteSyncDump(kxStreamIO& out) const
{
    std::vector<uint8_t> block;
    // Each hot point adds five floats of 4 bytes: three hot points make a block of 60 bytes.
    block.reserve(20 * m_hotPoints.size() + 16);
    // Copies the bits of the float without rounding, so even the smallest difference in a value
    // alters the checksum.
    auto put = [&block](float v) {
        uint8_t bytes[4];
        std::memcpy(bytes, &v, 4);
        block.insert(block.end(), bytes, bytes + 4);
    };
    // Stops at the first write that fails. The length counts the closing zero, so FIRE/HP is
    // stored with a length of 8.
    auto emit = [&out, &block](const char* name) {
        // The CRC, then the name as a stream text (u32 length with the terminator, the bytes, the zero).
        const uint32_t crc = kxCrc32(block.data(), static_cast<uint32_t>(block.size()));
        const uint32_t length = static_cast<uint32_t>(std::strlen(name)) + 1;
        return out.Write(&crc, sizeof crc, 1) == 1 && out.Write(&length, sizeof length, 1) == 1 &&
               out.Write(name, 1, length) == length;
    };
    for (const sfiCoPoint* point : m_hotPoints)
    {
        // Starts from zero, so the bytes are defined even when the point has no position to give.
        mmPnt3<float> at(0.0f, 0.0f, 0.0f);
        point->GetPointPosition(at);
        put(at.x);
        put(at.y);
        put(at.z);
        put(point->GetIntensity());
        put(static_cast<const sfiCoHotPoint*>(point)->GetLifeTime());
    }
    if (!emit("FIRE/HP"))
        return;
    // The buffer is used again and must be emptied, or the hot points would count in the second
    // checksum too. Smoke points have no life time here and take 16 bytes each.
    block.clear();
    for (const sfiCoPoint* point : m_smokePoints)
    {
        mmPnt3<float> at(0.0f, 0.0f, 0.0f);
        point->GetPointPosition(at);
        put(at.x);
        put(at.y);
        put(at.z);
        put(point->GetIntensity());
    }
    (void)emit("FIRE/SMOKE");
}

// ---------------------------------------------------------------------------------------------------
// The grid
// ---------------------------------------------------------------------------------------------------

void sfiFireManager::CollectAround(const mmPnt3<float>& at, float range, sbEntitySet& out, uint16_t mask,
                                  bool allOfMask, bool report) const
{
    // Cells are 100 cm wide. A range of 250 gives 350 / 100, cut to 3 cells to each side of the
    // own cell. That is always more than the range itself, so the square misses no position in
    // range; it also takes in some beyond, which callers sort out with Reaches where distance
    // matters.
    const int32_t k = static_cast<int32_t>((range + kDiscMargin) / 100.0f);
    const int32_t cx = sbWorldToCell(at.x);
    const int32_t cy = sbWorldToCell(at.y);
    CollectCells(cx - k, cy - k, cx + k, cy + k, out, mask, allOfMask, report);
}

// Gathers the entities recorded in a rectangle of cells, both ends included. An entity registers
// in all the cells its discs cover, so the set is what keeps it from appearing many times.
void sfiFireManager::CollectCells(int32_t x0, int32_t y0, int32_t x1, int32_t y1, sbEntitySet& out, uint16_t mask,
                                  bool allOfMask, bool report) const
{
    if (!m_grid || m_grid->GetWidth() == 0 || m_grid->GetHeight() == 0)
        return;
    // The rectangle may hang over the edge. On a grid 64 cells wide, -2 to 2 becomes 0 to 2, and
    // 70 to 74 becomes 70 to 63, for which the loop does not run.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, int32_t(m_grid->GetWidth()) - 1);
    y1 = std::min(y1, int32_t(m_grid->GetHeight()) - 1);
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y)
        {
            const uint16_t flags = m_grid->GetCell(x, y)->flags;
            // With allOfMask a cell needs all the bits, otherwise one of them is enough. A mask of
            // 0xFFFF without it therefore passes over just the cells that carry no flag.
            if (allOfMask ? (flags & mask) != mask : (flags & mask) == 0)
                continue;
            const sbCellProperties* record = m_grid->GetCellProperties(x, y);
            if (!record)
                continue;
            const sbCellEntities entities = record->GetEntities();
            // Entries of a cell past CELL_READ_LIMIT are not looked at.
            const size_t count = std::min<size_t>(entities.size(), CELL_READ_LIMIT);
            for (size_t i = 0; i < count; ++i)
            {
                if (entities[i])
                    out.insert(entities[i]);
                else if (report)
                    kxERROR(kxERR_FAILED, "Invalid cell property: entry %d of cell (%d, %d) is empty",
                            static_cast<int>(i), static_cast<int>(x), static_cast<int>(y));
            }
        }
}

// Finds the entities whose discs cover this position. This is how a point learns who reaches it
// without knowing the ranges of the others.
void sfiFireManager::CollectOwnCell(const mmPnt3<float>& at, sbEntitySet& out) const
{
    const int32_t x = sbWorldToCell(at.x), y = sbWorldToCell(at.y);
    CollectCells(x, y, x, y, out, 0xFFFF);
}

// The context is the manager that LevelCreate registered along with this callback.
void sfiFireManager::s_PaintPointDiscs(const sbSGridEntity& record, void* user)
{
    static_cast<sfiFireManager*>(user)->PaintDiscs(record, true);
}

void sfiFireManager::s_ErasePointDiscs(const sbSGridEntity& record, void* user)
{
    static_cast<sfiFireManager*>(user)->PaintDiscs(record, false);
}

// Paints or erases the discs by which the cell searches find a point. Some exist only while the
// point is active, and the erase asks the same flag as the paint, so they have to be erased before
// the flag changes.
void sfiFireManager::PaintDiscs(const sbSGridEntity& record, bool paint)
{
    weEntity* entity = record.entity;
    if (!m_grid || !entity)
        return;
    const mmPnt3<float>& at = record.oldPose.position;
    if (sfiCoHotPoint* hot = HotOf(entity))
    {
        if (hot->IsActivated())
        {
            Disc(*m_grid, paint, at, hot->GetLifeDamageRange(), sbCELL_FIRE_ZONE_1, entity, true);
            // The heat disc is erased with the range it was painted with, which may have changed since.
            // A point that has a painted range without a painted disc (read from a save game) gets its
            // disc back with that range, so that its cells are those of the game that was saved.
            const float registered = hot->GetRegisteredHeatRange();
            // If the disc was painted with 300 and the range has since grown to 450, the erase
            // still uses 300 and sets the stored range to 0; the next paint finds 0, takes 450 and
            // stores that.
            const float heat = paint ? (registered > 0.0f ? registered : hot->GetHeatRange()) : registered;
            Disc(*m_grid, paint, at, heat, sbCELL_FIRE_ZONE_2, entity, true);
            hot->SetRegisteredHeatRange(paint && heat > 0.0f ? heat : 0.0f);
        }
        // Painted for inactive hot points as well, because LinkHotPointAt finds neighbours through
        // this disc and a point that is not burning must be found too.
        Disc(*m_grid, paint, at, hot->GetLightingRange(), sbCELL_FIRE_ZONE_3, entity, false);
    }
    else if (sfiCoSmokePoint* smoke = SmokeOf(entity))
    {
        if (smoke->IsActivated())
            Disc(*m_grid, paint, at, smoke->GetHeatRange(), sbCELL_FIRE_ZONE_4, entity, true);
        Disc(*m_grid, paint, at, smoke->GetInfluenceRange(), sbCELL_FIRE_ZONE_5, entity, false);
    }
}

// On entering and leaving, the position is taken from the record's old pose; only a move uses both
// poses.
void sfiFireManager::s_OnEntityEnteredGrid(const sbSGridEntity& record, void* user)
{
    static_cast<sfiFireManager*>(user)->EnteredGrid(record.entity, record.oldPose.position);
}

void sfiFireManager::s_OnEntityLeftGrid(const sbSGridEntity& record, void* user)
{
    static_cast<sfiFireManager*>(user)->LeftGrid(record.entity, record.oldPose.position);
}

void sfiFireManager::s_OnEntityMovedInGrid(const sbSGridEntity& record, void* user)
{
    static_cast<sfiFireManager*>(user)->MovedInGrid(record.entity, record.oldPose.position, record.newPose.position);
}

// Connects a hot point with its neighbours in both directions. The position given here merely
// picks the cells, while Reaches asks the points themselves, so the hot point must already stand
// there.
void sfiFireManager::LinkHotPointAt(sfiCoHotPoint* hot, const mmPnt3<float>& at)
{
    // The points that reach this one are registered in its cell by their lighting discs.
    sbEntitySet own;
    CollectOwnCell(at, own);
    for (weEntity* e : own)
        if (sfiCoHotPoint* q = HotOf(e); q && q != hot && Reaches(q, hot, q->GetLightingRange()))
            hot->AddInfluencer(q);
    // The smoke points of its cell whose heat reaches it cover it.
    for (weEntity* e : own)
        if (sfiCoSmokePoint* smoke = SmokeOf(e); smoke && Reaches(smoke, hot, smoke->GetHeatRange()))
            smoke->AddCoveredHotPoint(hot);
    sbEntitySet around;
    // Now the other direction, with this point's own range. If it lights 200 and q lights 400 at a
    // distance of 300, q has become an influencer above, but this point does not become one of q.
    CollectAround(at, hot->GetLightingRange(), around);
    for (weEntity* e : around)
        if (sfiCoHotPoint* q = HotOf(e); q && q != hot && Reaches(hot, q, hot->GetLightingRange()))
            q->AddInfluencer(hot);
}

// Asks each hot point in the square to let go of this one, without testing the distance: during a
// move the point already stands elsewhere, and a distance test would measure from the new place.
void sfiFireManager::UnlinkHotPointAt(sfiCoHotPoint* hot, const mmPnt3<float>& at, bool report)
{
    sbEntitySet around;
    CollectAround(at, hot->GetLightingRange(), around, 0xFFFF, false, report);
    for (weEntity* e : around)
        if (sfiCoHotPoint* q = HotOf(e); q && q != hot)
            q->RemoveNeighbour(hot);
}

// Works from the old cell and leaves out the heat test for the same reason as UnlinkHotPointAt.
void sfiFireManager::DropFromCellSmoke(sfiCoHotPoint* hot, const mmPnt3<float>& at)
{
    sbEntitySet own;
    CollectOwnCell(at, own);
    for (weEntity* e : own)
        if (sfiCoSmokePoint* smoke = SmokeOf(e))
            smoke->RemoveCoveredHotPoint(hot);
}

// Among smoke points the relation runs opposite to that of LinkHotPointAt: the point whose
// influence range reaches the other takes that other as its influencer. With ranges of 500 here
// and 200 for q at a distance of 300, this point gets q, and q does not get this point.
void sfiFireManager::LinkSmokePointAt(sfiCoSmokePoint* smoke, const mmPnt3<float>& at)
{
    sbEntitySet around;
    CollectAround(at, smoke->GetInfluenceRange(), around);
    for (weEntity* e : around)
        if (sfiCoSmokePoint* q = SmokeOf(e); q && q != smoke && Reaches(smoke, q, smoke->GetInfluenceRange()))
            smoke->AddInfluencer(q);
    sbEntitySet own;
    CollectOwnCell(at, own);
    for (weEntity* e : own)
        if (sfiCoSmokePoint* q = SmokeOf(e); q && q != smoke && Reaches(q, smoke, q->GetInfluenceRange()))
            q->AddInfluencer(smoke);
    // The hot points within its heat range are the ones its flashover sets on fire. Only cells that
    // hold the position of some entity and lie in some hot point's lighting disc can hold one.
    smoke->ClearCoveredHotPoints();
    sbEntitySet hot;
    CollectAround(at, smoke->GetHeatRange(), hot, sbCELL_ENTITY_ORIGIN | sbCELL_FIRE_ZONE_3, true);
    for (weEntity* e : hot)
        if (sfiCoHotPoint* h = HotOf(e); h && Reaches(smoke, h, smoke->GetHeatRange()))
            smoke->AddCoveredHotPoint(h);
}

// Connects an entity that has just been placed in the grid. Fixed items and hot points look for
// each other from both sides, so it does not matter which of them arrives first.
void sfiFireManager::EnteredGrid(weEntity* entity, const mmPnt3<float>& at)
{
    if (!m_grid || !entity)
        return;
    if (FixedItemOf(entity))
    {
        if (!LoadingItemLists())
            RegisterItemWithHotPoints(entity, at);
        return;
    }
    if (sfiCoHotPoint* hot = HotOf(entity))
    {
        // While a file with item lists is loading, the damaged items are neither cleared nor
        // searched, so that the stored ones stand.
        if (!LoadingItemLists())
        {
            hot->ClearDamagedItems();
            RegisterHotPointWithItems(hot, at);
        }
        hot->ClearInfluencers();
        LinkHotPointAt(hot, at);
        // Comes after the linking, since whether the point has work depends on the influencers
        // just found.
        UpdateWorkingSet(hot, true);
    }
    else if (sfiCoSmokePoint* smoke = SmokeOf(entity))
    {
        smoke->ClearInfluencers();
        LinkSmokePointAt(smoke, at);
    }
}

void sfiFireManager::LeftGrid(weEntity* entity, const mmPnt3<float>& at)
{
    if (!m_grid || !entity)
        return;
    if (FixedItemOf(entity))
    {
        UnregisterItemFromHotPoints(entity, at);
        return;
    }
    if (sfiCoHotPoint* hot = HotOf(entity))
    {
        // Must come before the links are cut: it goes through the points this one influences to
        // see which of them lose their last source of heat.
        UpdateWorkingSet(hot, false);
        hot->ClearDamagedItems();
        UnlinkHotPointAt(hot, at, true);
        hot->ClearInfluencers();
        DropFromCellSmoke(hot, at);
    }
    else if (sfiCoSmokePoint* smoke = SmokeOf(entity))
    {
        // The smoke points that hold this one as influencer cover its cell with their influence
        // discs, or are asked in vain; so the own cell is enough to find them.
        sbEntitySet own;
        CollectOwnCell(at, own);
        for (weEntity* e : own)
            if (sfiCoSmokePoint* q = SmokeOf(e); q && q != smoke)
                q->RemoveNeighbour(smoke);
        smoke->ClearInfluencers();
        smoke->ClearCoveredHotPoints();
    }
}

// A move is a leave at the old position followed by an entry at the new one. The from position has
// to be used for all the undoing and the to position for all the linking, because the neighbours
// differ between the two.
void sfiFireManager::MovedInGrid(weEntity* entity, const mmPnt3<float>& from, const mmPnt3<float>& to)
{
    if (!m_grid || !entity)
        return;
    if (FixedItemOf(entity))
    {
        UnregisterItemFromHotPoints(entity, from);
        RegisterItemWithHotPoints(entity, to);
        return;
    }
    if (sfiCoHotPoint* hot = HotOf(entity))
    {
        // Judges the old neighbours as if the point were gone, while its old links still exist.
        // The second call below does the same for the new neighbours once they are linked.
        UpdateWorkingSet(hot, false);
        hot->ClearDamagedItems();
        RegisterHotPointWithItems(hot, to);
        UnlinkHotPointAt(hot, from);
        hot->ClearInfluencers();
        // The smoke points it leaves behind no longer cover it; those of its new cell may (below).
        DropFromCellSmoke(hot, from);
        LinkHotPointAt(hot, to);
        UpdateWorkingSet(hot, true);
    }
    else if (sfiCoSmokePoint* smoke = SmokeOf(entity))
    {
        sbEntitySet own;
        CollectOwnCell(from, own);
        for (weEntity* e : own)
            if (sfiCoSmokePoint* q = SmokeOf(e); q && q != smoke)
                q->RemoveNeighbour(smoke);
        smoke->ClearInfluencers();
        // Also rebuilds the covered hot points, which it clears itself, so they are not cleared
        // here.
        LinkSmokePointAt(smoke, to);
    }
}

// Adds the fixed items in the square of the greatest heat range, not the current one, that the hot
// point can see. The list is not emptied here, so callers clear it first. Distance is not tested
// beyond the choice of cells.
void sfiFireManager::RegisterHotPointWithItems(sfiCoHotPoint* hot, const mmPnt3<float>& at)
{
    mmPnt3<float> source;
    if (!SightSource(hot, source))
        return;
    sbEntitySet around;
    CollectAround(at, hot->GetHeatRangeMax(), around);
    for (weEntity* e : around)
    {
        sacCoItem* item = FixedItemOf(e);
        mmPnt3<float> target;
        if (!item || !PositionAt(e, target))
            continue;
        target.z += kSightRaise;
        if (ItemSees(item, source, target))
            hot->AddDamagedItem(item);
    }
}

// The same relation as in RegisterHotPointWithItems, looked up from the item: the search range is
// the item's own radius and each hot point found tests its line of sight.
void sfiFireManager::RegisterItemWithHotPoints(weEntity* entity, const mmPnt3<float>& at)
{
    sacCoItem* item = FixedItemOf(entity);
    if (!item)
        return;
    const float radius = ItemRadius(entity);
    // An oversized sphere is reported and still used. On a grid 64 cells wide the limit is 6400
    // cm.
    if (radius > m_grid->GetWidth() * 100.0f || radius > m_grid->GetHeight() * 100.0f)
        kxERROR(kxERR_TRACE, "Invalid HierarchyCullSphere for entity %s(%d), Radius = %.1f ",
                entity->GetName().GetText(), static_cast<int>(entity->GetUID()), static_cast<double>(radius));
    mmPnt3<float> target = at;
    target.z += kSightRaise;
    sbCoSimplePosition* position = PositionOf(entity);
    sgINode* node = position ? position->GetNode() : nullptr;
    auto* graphic = node && node->IsKindOf(sgCLASS_GRAPHIC) ? static_cast<sgGraphic*>(node) : nullptr;
    // The graphic is hidden during the sight tests and shown again afterwards. One that was hidden
    // already is left alone, or the Show below would reveal it. A return added between the two
    // would leave the item invisible.
    const bool hide = graphic && !graphic->IsHidden();
    if (hide)
        graphic->Hide();
    sbEntitySet around;
    CollectAround(at, radius, around);
    for (weEntity* e : around)
    {
        sfiCoHotPoint* hot = HotOf(e);
        mmPnt3<float> source;
        if (hot && SightSource(hot, source) && ItemSees(item, source, target))
            hot->AddDamagedItem(item);
    }
    if (hide)
        graphic->Show();
}

// Repeats the cell search of RegisterItemWithHotPoints at the old position, without the sight
// test, as what was visible then may not be now.
void sfiFireManager::UnregisterItemFromHotPoints(weEntity* entity, const mmPnt3<float>& at)
{
    sacCoItem* item = FixedItemOf(entity);
    if (!item)
        return;
    sbEntitySet around;
    CollectAround(at, ItemRadius(entity), around);
    for (weEntity* e : around)
        if (sfiCoHotPoint* hot = HotOf(e))
            hot->RemoveDamagedItem(item);
}

// ---------------------------------------------------------------------------------------------------
// Links and neighbours
// ---------------------------------------------------------------------------------------------------

void sfiFireManager::NotifyBefore(sfiHotPointLink* link)
{
    const kxVector<sfiLinkObserver> observers = m_linkObservers; // an observer may change the list
    for (const sfiLinkObserver& o : observers)
        if (o.beforeChange)
            o.beforeChange(link, o.context);
}

void sfiFireManager::NotifyAfter(sfiHotPointLink* link)
{
    // As above, a copy is gone through, so an observer removed during the round is still called in
    // it.
    const kxVector<sfiLinkObserver> observers = m_linkObservers;
    for (const sfiLinkObserver& o : observers)
        if (o.afterChange)
            o.afterChange(link, o.context);
}

// Repeated entries are not filtered: an observer added twice is called twice, and has to be
// removed twice, as RemoveLinkObserver takes out one entry for each call.
void sfiFireManager::AddLinkObserver(const sfiLinkObserver& observer)
{
    m_linkObservers.push_back(observer);
}

bool sfiFireManager::RemoveLinkObserver(const sfiLinkObserver& observer)
{
    for (size_t i = 0; i < m_linkObservers.size(); ++i)
    {
        const sfiLinkObserver& o = m_linkObservers[i];
        // Both callbacks and the context must match, so two users of the same functions are told
        // apart by their context.
        if (o.afterChange == observer.afterChange && o.beforeChange == observer.beforeChange &&
            o.context == observer.context)
        {
            m_linkObservers.erase(m_linkObservers.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

// Creates the link between two points, or changes the one they already have. Gives null if either
// entity is no point, if both are the same point, or if the kind does not suit the pair.
sfiHotPointLink* sfiFireManager::CreateHotPointLink(weEntity* first, weEntity* second, int32_t kind,
                                                    int32_t direction)
{
    sfiCoPoint* a = PointOf(first);
    sfiCoPoint* b = PointOf(second);
    if (!a || !b || a == b)
        return nullptr;
    if (kind == sfiLINK_GENERATOR)
    {
        if (a->IsHot() == b->IsHot())
            return nullptr; // a generator link joins a hot point with a smoke point
    }
    else if (kind == sfiLINK_OPENING || kind == sfiLINK_DIRECT)
    {
        if (a->IsHot() != b->IsHot())
            return nullptr; // the other links join two points of one kind
    }
    else
        return nullptr;

    bool existed = false;
    sfiHotPointLink* link = m_links.CreateLink(a, b, &existed, true);
    if (!link)
        return nullptr;
    // Only a link that was there before can have a former state, so a new one is announced just
    // once, after it is finished.
    if (existed)
        NotifyBefore(link);
    if (link->GetType() != static_cast<uint32_t>(kind))
    {
        // A direct link made into another type stops joining its points first.
        if (link->GetType() == sfiLINK_DIRECT)
            link->Connect(false);
        // The type is set between the two Connect calls because the link must come apart under its
        // old type and join under its new one, and then only if it is activated.
        link->SetType(static_cast<uint32_t>(kind));
        link->Connect(link->IsActivated());
    }
    // For a generator link the given direction is ignored: the way runs from the hot point to the
    // smoke point, whichever was named first.
    if (kind == sfiLINK_GENERATOR)
        link->SetWay(link->GetFirst()->IsHot() ? sfiLINK_FIRST_TO_SECOND : sfiLINK_SECOND_TO_FIRST);
    else
    {
        // The way was given from the first entity to the second; a link made the other way round
        // holds its ends swapped.
        uint32_t way = static_cast<uint32_t>(direction);
        // If the link was once made from B to A and is now requested from A to B, its first end is
        // B, so first to second is stored as second to first. Other ways have no sides to swap and
        // stay as given.
        if (link->GetFirst() != a && (way == sfiLINK_FIRST_TO_SECOND || way == sfiLINK_SECOND_TO_FIRST))
            way = way == sfiLINK_FIRST_TO_SECOND ? sfiLINK_SECOND_TO_FIRST : sfiLINK_FIRST_TO_SECOND;
        link->SetWay(way);
    }
    if (kind == sfiLINK_OPENING)
    {
        // The ends are read from the link, not from the arguments, to match the way stored above.
        // With first to second, the second point becomes an influencer of the first, provided its
        // radius reaches it; the opposite way mirrors this, and other ways add none.
        sfiCoPoint* la = link->GetFirst();
        sfiCoPoint* lb = link->GetSecond();
        if (link->GetWay() == sfiLINK_FIRST_TO_SECOND && Reaches(lb, la, lb->GetRadius()))
            la->AddInfluencer(lb);
        else if (link->GetWay() == sfiLINK_SECOND_TO_FIRST && Reaches(la, lb, la->GetRadius()))
            lb->AddInfluencer(la);
    }
    NotifyAfter(link);
    return link;
}

bool sfiFireManager::DeleteHotPointLink(weEntity* first, weEntity* second)
{
    sfiHotPointLink* link = FindLink(first, second);
    if (!link)
        return false;
    // Observers are told while the link is still whole; after the removal there is nothing left to
    // pass to them.
    NotifyBefore(link);
    return m_links.RemoveLink(link->GetUID());
}

sfiHotPointLink* sfiFireManager::FindLink(weEntity* first, weEntity* second) const
{
    const sfiCoPoint* a = PointOf(first);
    const sfiCoPoint* b = PointOf(second);
    return a && b ? m_links.FindLinkBetween(a, b) : nullptr;
}

// Reports the link as seen from the first entity, undoing the swap that CreateHotPointLink makes
// for a link stored the other way round. Either output may be null, and both stay untouched when
// there is no link.
bool sfiFireManager::GetLinkFrom(weEntity* first, weEntity* second, int32_t* kind, int32_t* direction) const
{
    const sfiHotPointLink* link = FindLink(first, second);
    if (!link)
        return false;
    int32_t way = static_cast<int32_t>(link->GetWay());
    if (link->GetFirst() != PointOf(first) && (way == sfiLINK_FIRST_TO_SECOND || way == sfiLINK_SECOND_TO_FIRST))
        way = way == sfiLINK_FIRST_TO_SECOND ? sfiLINK_SECOND_TO_FIRST : sfiLINK_FIRST_TO_SECOND;
    if (kind)
        *kind = static_cast<int32_t>(link->GetType());
    if (direction)
        *direction = way;
    return true;
}

// Records the pair on both sides, in the hot point's attack zone and in the item's list. The list
// is created with the item's first link and belongs to the manager.
void sfiFireManager::AddItemLink(sfiCoHotPoint* hotPoint, sacCoItem* item)
{
    if (!hotPoint || !item)
        return;
    hotPoint->GetAttackZone().AddItem(item);
    kxVector<sfiCoHotPoint*>* list = sfiGetActorCalls().fireList(item);
    if (!list)
    {
        list = new kxVector<sfiCoHotPoint*>();
        m_itemFireLists.push_back(list);
        sfiGetActorCalls().setFireList(item, list);
    }
    if (std::find(list->begin(), list->end(), hotPoint) == list->end())
        list->push_back(hotPoint);
}

// Returns false only when the component is not an item; an item without links counts as done.
bool sfiFireManager::DropItemLinks(weComponent* component)
{
    if (!component || component->GetTypeId() != weCOMP_SAC_ITEM)
        return false;
    sacCoItem* item = sfiItemOf(component);
    kxVector<sfiCoHotPoint*>* list = sfiGetActorCalls().fireList(item);
    if (!list)
        return true;
    // The zones are cleaned while the list still exists, because it is what names the hot points
    // to visit.
    for (sfiCoHotPoint* hot : *list)
        hot->GetAttackZone().RemoveItem(item);
    Remove(m_itemFireLists, list);
    delete list;
    sfiGetActorCalls().setFireList(item, nullptr);
    return true;
}

bool sfiFireManager::HasItemLink(const sfiCoHotPoint* hotPoint, const sacCoItem* item) const
{
    const kxVector<sfiCoHotPoint*>* list = item ? sfiGetActorCalls().fireList(item) : nullptr;
    return list && std::find(list->begin(), list->end(), hotPoint) != list->end();
}

// Counts pairs, not items: two items with lists of 2 and 3 hot points give 5.
uint32_t sfiFireManager::GetItemLinkCount() const
{
    size_t count = 0;
    for (const kxVector<sfiCoHotPoint*>* list : m_itemFireLists)
        count += list->size();
    return static_cast<uint32_t>(count);
}

void sfiFireManager::ForgetPointLinks(sfiCoPoint* point, bool tell)
{
    // The links are gathered first, since dropping one changes the collection they come from.
    kxVector<sfiHotPointLink*> links;
    m_links.CollectLinks(point, links);
    for (sfiHotPointLink* link : links)
    {
        if (tell)
            NotifyBefore(link);
        m_links.DropLink(link);
    }
}

// Works on all pairs of the list by radius, without the grid, and replaces whatever influencers
// the grid callbacks had set.
void sfiFireManager::RebuildHotPointNeighbours()
{
    RebuildNeighbours(m_hotPointList);
}

void sfiFireManager::RebuildSmokePointNeighbours()
{
    RebuildNeighbours(m_smokePointList);
}
