#pragma once
// The fire manager: the component manager of the fire simulation, named "FireManager", created and
// owned by the simulation manager. It creates the hot-point (weCOMP_SFI_HOT_POINT) and smoke-point
// (weCOMP_SFI_SMOKE_POINT) components of fire entities (sbENTITY_HOTPOINT, sbENTITY_SMOKEPOINT) and
// keeps the level's points: every point in the order it entered the level, and the sets, ordered by
// owner UID, of the hot points, the smoke points, the active ones of each kind, the working hot
// points (burning, or heated by a burning influencer) and the soaked ones (negative intensity).
// Each step it updates the working and soaked hot points and every smoke point; nothing is random
// and every set is walked in UID order, so that every peer of a network game computes the same
// fire.
//
// While a level of type 0 exists it watches the grid: an entity that enters, leaves or moves gets
// its fire neighbourhood rebuilt from the cells' entity lists (hot points find the points that heat
// them, the points they heat and the items they damage; items find the hot points that see them),
// and every fire point painted into the grid paints its discs of cell flags:
//
//   flag                point   range                               exact test  when
//   sbCELL_FIRE_ZONE_1  hot     LifeDamageRange                     yes         while active
//   sbCELL_FIRE_ZONE_2  hot     HeatRange (becomes the registered)  yes         while active
//   sbCELL_FIRE_ZONE_3  hot     LightingRange                       no          always
//   sbCELL_FIRE_ZONE_4  smoke   HeatRange                           yes         while active
//   sbCELL_FIRE_ZONE_5  smoke   InfluenceRange                      no          always
//
// A disc of range r covers the cells within r + 100 cm; a range of 0 or less paints nothing. Each
// disc registers the point's entity in its cells.
//
// It knows the level's wind (a waypoint of type 1), owns the links between fire points
// (sfiLinksManager), edited through CreateHotPointLink / DeleteHotPointLink, which tell the link
// observers, and writes the fire blocks of the lockstep desynchronisation dump.
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuFire/sfiCoPoint.h"
#include "SIMU/SimuFire/sfiHotPointLink.h"
#include "SIMU/SimuFire/sfiLinksManager.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>
#include <set>

class kxStreamIO;
class sacCoItem;
class sbGridManager;
class sfiCoHotPoint;
class sfiCoSmokePoint;
class weComponent;
struct cglSFrameInfo;
struct sbSGridEntity;

class sfiFireManager : public weComponentManager
{
public:
    static constexpr uint8_t VERSION = 0;       // manager block
    static constexpr uint8_t LEVEL_VERSION = 1; // level record

    sfiFireManager(); // named "FireManager", no grid, no point, no link
    ~sfiFireManager() override;

    // Creates the manager (build state 1) with the simulation manager's property set and makes it
    // the fire module's manager: the points report their activation changes, soaking and working
    // state to it.
    void Init(wpPropertySet* simulationProperties);
    void Release() override; // the module forgets this manager; then the base Release
    bool Start() override;   // build state 2; true
    // BEGIN, version 0, END. False when the stream ended.
    bool Serialize(kxStreamIO& stream, uint32_t version) override;
    // Every hot and smoke point back to its class values, then the links.
    void Reset();

    using weComponentManager::LevelCreate;
    // Level type 0 with a grid: the grid and paint observers go onto the grid, the sets and lists are
    // emptied and the wind forgotten. Always true.
    bool LevelCreate(uint32_t levelType, wpPropertySet* levelProperties, sbGridManager* grid);
    // Takes the observers off the grid; for level type 0 every link, set, list and item fire list
    // goes (without telling the observers), and the wind and the grid are forgotten.
    void LevelRelease(uint32_t levelType) override;
    // The base record, then BEGIN, version 1, the links record, the hot point count and for each hot
    // point (entry order) its owner UID and state record, the same for the smoke points, END. Reading
    // gives each stored state to the point of its UID, whatever the order; a state whose UID names no
    // point (or one already served) is passed over and reported, as is a point left without a state,
    // so that a record whose points differ in count, order or UID still reads in step. A record of
    // version 0 (no counts, no UIDs) is read in list order. Every hot point then joins the fire list
    // of each item its attack zone names. False when the stream ended.
    bool LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version) override;

    // A hot-point component for an entity of type 11, a smoke-point component for type 12.
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    // The point leaves the fire lists of its attack zone's items, then the component goes.
    void DestroyComponents(weEntity* entity) override;
    // A wind waypoint becomes the wind (a second one is reported, "The winddirection is already in
    // the level", and ignored); a point joins its sets and list.
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    // The wind is forgotten; a point loses its links (a hot point tells the before-change observers of
    // each), leaves its sets and list and stops burning.
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override;

    using weComponentManager::Update;
    // One fire step, run only when the run gate lets the fire through (run mode 0, or 1 with
    // sbRUN_FIRE): the links' first phase (doors and windows), every enabled working hot point, then
    // every enabled soaked one (a point in both is updated twice), the links' heat and smoke phases,
    // then every smoke point.
    void Update(const cglSFrameInfo* step);

    // Every hot-point entity registered in the cells around the point whose position lies within
    // radius (3-D, bounds included) of it, into points (ordered by unique id, each once).
    void CollectHotPointsInRadius(float x, float y, float z, float radius, sbEntitySet& points) const;
    // The wind waypoint's Size; 0 without wind. SetWindSize changes it when there is a wind.
    float GetWindSize() const;
    void SetWindSize(float size);
    weEntity* GetWind() const { return m_wind; }

    // The two fire blocks of the desynchronisation dump: "FIRE/HP" (per hot point in UID order:
    // position x, y, z, intensity and life time, f32) and "FIRE/SMOKE" (per smoke point: position and
    // intensity), each as its u32 CRC-32 then its name in string form.
    void WriteSyncDump(kxStreamIO& out) const;

    // Links between fire points (entities of type 11 or 12 with their point component).
    // Nothing unless both entities exist, are distinct fire points and the kind fits: type 2 (generator
    // link) joins a hot point with a smoke point in either order, types 0 (opening) and 1 (direct)
    // two points of one type; other kinds do nothing. The link of the two points is found (either
    // order) or made; an existing link is announced to the before-change observers. It takes the
    // type (a direct link's points are joined again by Connect) and the way: a generator link's way
    // says where its hot point is (1 when it is the link's first point, else 2); another type's way
    // is taken as given from first to second entity and turned to the link's own order (1 and 2
    // swap when the link was made the other way round). An opening link also makes the point the
    // way leads from an influencer of the other one when its radius reaches it. Last the
    // after-change observers are told. The link, or null when nothing was done.
    sfiHotPointLink* CreateHotPointLink(weEntity* first, weEntity* second, int32_t kind, int32_t direction);
    // When both entities exist, are fire points and a link joins them (either order): the
    // before-change observers are told and the link is removed; true. Otherwise nothing; false.
    bool DeleteHotPointLink(weEntity* first, weEntity* second);
    // The link between the two entities' points (either order); null when none.
    sfiHotPointLink* FindLink(weEntity* first, weEntity* second) const;
    // The kind of the link between the two entities' points and its direction seen from first to
    // second (1 and 2 swapped when the link holds them the other way round), so that
    // CreateHotPointLink (first, second, kind, direction) makes the same link again. False, outputs
    // unchanged, when there is no link.
    bool GetLinkFrom(weEntity* first, weEntity* second, int32_t* kind, int32_t* direction) const;
    sfiLinksManager& GetLinksManager() { return m_links; }
    const sfiLinksManager& GetLinksManager() const { return m_links; }
    void AddLinkObserver(const sfiLinkObserver& observer); // appended
    // Removes the first observer with the same callbacks and context; false when absent.
    bool RemoveLinkObserver(const sfiLinkObserver& observer);

    // Item fire lists: the hot points whose attack zone names an item. AddItemLink names the item in
    // the hot point's attack zone and puts the point into the item's fire list (created here and
    // owned by this manager). DropItemLinks (item component, weCOMP_SAC_ITEM) takes the item out of
    // the attack zone of every hot point of its list and deletes the list: false for null, true
    // otherwise.
    void AddItemLink(sfiCoHotPoint* hotPoint, sacCoItem* item);
    bool DropItemLinks(weComponent* item);
    bool HasItemLink(const sfiCoHotPoint* hotPoint, const sacCoItem* item) const;
    uint32_t GetItemLinkCount() const; // pairs over every list

    // Neighbour sets rebuilt over the whole level: every hot point's influencers are cleared, then
    // for every ordered pair (P, Q) of distinct hot points with distance(P, Q) at most P's lighting
    // range, P becomes an influencer of Q. The same for the smoke points with their influence range.
    void RebuildHotPointNeighbours();
    void RebuildSmokePointNeighbours();
    const kxVector<sfiCoHotPoint*>& GetHotPoints() const { return m_hotPointList; }
    const kxVector<sfiCoSmokePoint*>& GetSmokePoints() const { return m_smokePointList; }
    const sfiPointSet& GetActiveHotPoints() const { return m_activeHotPoints; }
    const sfiPointSet& GetWorkingHotPoints() const { return m_workingHotPoints; }
    const sfiPointSet& GetSoakedHotPoints() const { return m_soakedHotPoints; }

    // The grid observer and paint observer callbacks.
    static void s_OnEntityEnteredGrid(const sbSGridEntity& record, void* user);
    static void s_OnEntityLeftGrid(const sbSGridEntity& record, void* user);
    static void s_OnEntityMovedInGrid(const sbSGridEntity& record, void* user);
    static void s_PaintPointDiscs(const sbSGridEntity& record, void* user);
    static void s_ErasePointDiscs(const sbSGridEntity& record, void* user);

    // Backdraft. A group is the set of hot points reached from a point through its influencers and
    // link neighbours; every walk takes a fresh visited set, so that each point is handled once.
    // A group whose points all burn at or above their SleepingThreshold (percent of IntensityMax)
    // goes dormant; opening a door or damaging an opening of the room bursts it once.
    using Visited = std::set<const sfiCoPoint*>;
    // Whether the whole group is at or above its thresholds.
    static bool CanSleep(const sfiCoHotPoint* point, Visited& visited);
    // Spreads the sleeping flag over the connected points that may take part in a backdraft; waking
    // tells the doors near each point that the fire burst through them.
    static void SetSleeping(bool value, sfiCoHotPoint* point, Visited& visited);
    // The request flags go from the points of the group that hold one.
    static void ClearBackdraftRequest(sfiCoHotPoint* point, Visited& visited);
    // Every sleeping point of the group, except the one named by stopUID and what lies beyond it,
    // gets the intensity and burns.
    static void IgniteBackdraftGroup(float intensity, sfiCoHotPoint* point, uint32_t stopUID, Visited& visited);
    // Destroys every intact window near the points of the group that may take part.
    static void BlowWindows(sfiCoHotPoint* point, Visited& visited);
    static void ClearMakeBackdraft(sfiCoHotPoint* point, Visited& visited);
    // Before a working point's step: a pending request bursts; then the first damaged door or window
    // near a point that may take part bursts (one per step).
    void CheckBackdraft(sfiCoHotPoint* point);
    // After a working point's step: it and its group fall asleep when the whole group may.
    void CheckSleep(sfiCoHotPoint* point);
    // A door opened: the group bursts towards the point across it (destination).
    void TriggerBackdraft(sfiCoHotPoint* point, uint32_t opening, uint32_t destination);
    // A door or window near the point was damaged.
    void BackdraftThroughItem(sfiCoHotPoint* point, sacCoItem* item);
    // The percentage of a point: intensity over IntensityMax x 100; 100 without a maximum.
    static float s_Percentage(const sfiCoHotPoint* point);
    // What the opening item gives and is told: its intensities after a backdraft and after a break
    // (50 and 20 without an item), the burst (a door near a waking point) and the backdraft through
    // it (the opening a request named, with the hot point's UID). Tests may install hooks in the
    // item's place; a hook left null asks the item itself.
    struct OpeningHooks
    {
        float (*afterBackdraftIntensity)(const sacCoItem* item, void* context);
        float (*afterBreakIntensity)(const sacCoItem* item, void* context);
        void (*notifyBurst)(sacCoItem* item, void* context);
        void (*onBackdraft)(sacCoItem* item, uint32_t hotPointUID, void* context);
        void* context;
    };
    static float s_AfterBackdraftIntensity(const sacCoItem* item);
    static float s_AfterBreakIntensity(const sacCoItem* item);
    static void s_SetOpeningHooks(const OpeningHooks& hooks) { s_openingHooks = hooks; }

    sbGridManager* GetGrid() const { return m_grid; }
    uint32_t GetStepCount() const { return m_steps; } // steps the run gate let through

    // The fire module: the manager whose Init ran last (null after its Release).
    static sfiFireManager* s_GetModule() { return s_module; }
    // Diagnostics given once per world: true the first time the kind is asked of this manager.
    enum : uint32_t
    {
        REPORT_WIND_POWER = 1u << 0,    // "Invalid WindPower ..."
        REPORT_DOOR_LIST = 1u << 1,     // "A compute Door list is necessary to rebuild links"
        REPORT_ZONES_OLDER = 1u << 2,   // attack zones: an older, usable layout
        REPORT_ZONES_VERSION = 1u << 3, // attack zones: a layout too old to use
        REPORT_ZONES_SIZE = 1u << 4,    // attack zones: a grid of another size
    };
    bool FirstReport(uint32_t kind)
    {
        const bool first = (m_reported & kind) == 0;
        m_reported |= kind;
        return first;
    }
    // The same asked of the fire module; true without one (nothing remembers the report).
    static bool s_FirstReport(uint32_t kind) { return s_module ? s_module->FirstReport(kind) : true; }
    // The activation hook every point calls after its activated or sleeping flag changed: the point
    // joins or leaves the active set of its kind, a hot point's working neighbourhood is updated, then
    // the display hook is told.
    static void s_OnPointActivationChanged(sfiCoPoint* point);
    static void s_SetSoaked(sfiCoPoint* point, bool soaked); // the soaked set follows the intensity
    static void s_ForgetPoint(sfiCoPoint* point);            // out of every set and list (a dying point)
    // The display's hook, called last by the activation hook (null: none).
    using DisplayHook = void (*)(sfiCoPoint* point, void* context);
    static void s_SetDisplayHook(DisplayHook hook, void* context);
    // The scratch list of the item damage pass.
    static kxVector<sacCoItem*>& s_GetScratchList();
    // The level entity of a unique id; null for 0 or an id not in use.
    static weEntity* s_FindEntity(uint32_t uid);

    // The working set follows a point: present means its activation changed or it entered the grid;
    // absent means it left the grid.
    void UpdateWorkingSet(sfiCoPoint* point, bool present);
    // The hot point joins the working set (stepped every step from now on).
    void JoinWorkingSet(sfiCoPoint* point);

private:
    void PaintDiscs(const sbSGridEntity& record, bool paint);
    void EnteredGrid(weEntity* entity, const mmPnt3<float>& at);
    void LeftGrid(weEntity* entity, const mmPnt3<float>& at);
    void MovedInGrid(weEntity* entity, const mmPnt3<float>& from, const mmPnt3<float>& to);
    // Entity scans over the square of cells within trunc((range + 100) / 100) of the position's cell:
    // the cells that carry any flag of the mask, or with allOfMask every flag of it.
    void CollectAround(const mmPnt3<float>& at, float range, sbEntitySet& out, uint16_t mask = 0xFFFF,
                       bool allOfMask = false, bool report = false) const;
    // Every entity registered in the cells of the rectangle (clamped to the grid) that carry any flag
    // of the mask (every flag of it with allOfMask), each once, ordered by UID. A cell's list is read
    // through an 8-bit index: the first CELL_READ_LIMIT entities of a cell are seen, the rest not. An
    // entry that cannot be read (empty) counts as absent; with report it is also reported on the
    // Failed channel as an invalid cell property.
    static constexpr uint32_t CELL_READ_LIMIT = 256;
    void CollectCells(int32_t x0, int32_t y0, int32_t x1, int32_t y1, sbEntitySet& out, uint16_t mask,
                      bool allOfMask = false, bool report = false) const;
    // The entities of the position's own cell.
    void CollectOwnCell(const mmPnt3<float>& at, sbEntitySet& out) const;
    void RegisterHotPointWithItems(sfiCoHotPoint* hot, const mmPnt3<float>& at);
    void RegisterItemWithHotPoints(weEntity* item, const mmPnt3<float>& at);
    void UnregisterItemFromHotPoints(weEntity* item, const mmPnt3<float>& at);
    // Hot point H: the points of its cell that reach it become its influencers, and the points around
    // it that it reaches get it as influencer.
    void LinkHotPointAt(sfiCoHotPoint* hot, const mmPnt3<float>& at);
    // The hot points around the position lose H as influencer (report: a leaving point's scan, which
    // reports unreadable cell entries); DropFromCellSmoke: the smoke points of the position's cell
    // no longer cover H.
    void UnlinkHotPointAt(sfiCoHotPoint* hot, const mmPnt3<float>& at, bool report = false);
    void DropFromCellSmoke(sfiCoHotPoint* hot, const mmPnt3<float>& at);
    void LinkSmokePointAt(sfiCoSmokePoint* smoke, const mmPnt3<float>& at);
    void ForgetPointLinks(sfiCoPoint* point, bool tell);
    void ReleaseItemFireLists();
    void Join(sfiCoPoint* point);
    void Leave(sfiCoPoint* point);
    void NotifyBefore(sfiHotPointLink* link);
    void NotifyAfter(sfiHotPointLink* link);

    kxVector<kxVector<sfiCoHotPoint*>*> m_itemFireLists; // owned
    sfiLinksManager m_links;
    sbGridManager* m_grid;                 // not owned
    weEntity* m_wind;                      // not owned
    kxVector<sfiLinkObserver> m_linkObservers;
    sfiPointSet m_activeHotPoints;
    sfiPointSet m_hotPoints;
    sfiPointSet m_smokePoints;
    sfiPointSet m_activeSmokePoints;
    sfiPointSet m_workingHotPoints;
    wpPropertySet* m_simulationProperties; // not owned
    sfiPointSet m_soakedHotPoints;
    kxVector<sfiCoHotPoint*> m_hotPointList;     // the level's hot points in the order they entered
    kxVector<sfiCoSmokePoint*> m_smokePointList; // the same for smoke points
    kxVector<sfiCoPoint*> m_workingList;         // the step's copy of the working and soaked sets
    uint32_t m_steps;
    uint32_t m_reported = 0; // the REPORT_* kinds already given

    static inline sfiFireManager* s_module = nullptr;
    static inline DisplayHook s_displayHook = nullptr;
    static inline OpeningHooks s_openingHooks{nullptr, nullptr, nullptr, nullptr, nullptr};
    static inline void* s_displayContext = nullptr;
};
