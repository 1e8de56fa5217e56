#pragma once
// The water canon of a canon unit (kind 2). The canon has no water of its own: it connects to the
// nearest suitable fire vehicle within its resupply radius and mirrors that supplier's reserve in
// the unit's reserve, passing its own consumption back. Deployed and supplied it raises a water
// wall, a curtain in the vertical plane of its aim: the fire points on either side stop heating
// each other (the links between them become active opening links of both ways) and the splash box
// in front of the unit puts out the hot points in it.
//
// Everything the canon keeps across steps names entities and links by UID and link number, found
// again each time, so that a point or a supplier leaving the level is never called into; the cut
// pairs are ordered by their owners' UIDs, which numbers the wall's links alike on every peer.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>
#include <set>
#include <utility>

class kxStreamIO;
class sacActiveEntityList;
class sacCapacityReserve;
class sbCoSimplePosition;
class sfiCoPoint;
class sfiHotPointLink;
class sfiLinksManager;
class sgINode;
class weEntity;
class wpPropertySet;
struct cglSFrameInfo;

// The canon's class values (group "CANON"); distances in cm.
struct sacCanonProps
{
    float resupplyRadius = 600.0f;
    float wallWidth = 1000.0f;
    float wallHeight = 700.0f;
    float wallConsumption = 5.0f; // reserve points per second while the wall stands
    float splashOffset = 0.0f;
    float splashWidth = 0.0f;
    float splashHeight = 0.0f;
    float splashLength = 0.0f;
    float splashEffect = 0.0f; // fire points per second; positive puts fires out
};

class sacUnitCanon
{
public:
    static constexpr uint8_t VERSION = 6;
    static constexpr int32_t ACTIVE_UNDER_ATTACK = 1; // active-entity kind of a hot point being watered
    static constexpr int32_t WALL_CELLS = 11;         // cells around the wall's centre searched for points
    static constexpr float MAX_STEP = 300.0f;         // ground step the wall may cross between cells, cm

    // A cut pair: the owner UIDs of its two points, smaller first.
    using Pair = std::pair<uint32_t, uint32_t>;

    sacUnitCanon() = default;
    ~sacUnitCanon(); // a standing wall gives the fire its links back
    sacUnitCanon(const sacUnitCanon&) = delete;
    sacUnitCanon& operator=(const sacUnitCanon&) = delete;

    // Keeps the unit (its position and capacity components are found through it), the active-entity
    // list, the links manager (null: the fire manager's, found when needed) and the unit's resupply
    // lists; empties the unit's reserve and declares the "CANON" properties.
    void Setup(weEntity* entity, wpPropertySet* props, sacActiveEntityList* active, sfiLinksManager* links,
               kxVector<sgINode*>* nodes, kxVector<uint8_t>* flows);
    // One step: the reserve exchange, the supplier, the wall's upkeep and the splash.
    void Update(const cglSFrameInfo* step);

    void SetDeployed(bool deployed);
    // Raises the wall towards the point (false when not deployed, not supplied, not water, or the
    // ground along the wall steps by more than MAX_STEP), or drops it (true).
    bool SetWaterWall(bool on, const mmPnt3<float>& target);

    // The nearest fire vehicle able to supply the canon within its radius; 0 for none.
    uint32_t FindSupplier() const;
    void UpdateSupply();
    void SyncReserve(float dt);
    bool CheckWallPath(const mmPnt3<float>& target) const;
    void StartWaterWall();
    void StopWaterWall();
    void ComputeWall();
    void ClearWall();
    void Splash(const cglSFrameInfo* step);
    // Whether the segment between the two points crosses the wall as it is aimed now.
    bool Crosses(const sfiCoPoint* a, const sfiCoPoint* b) const;

    // BEGIN, version 6, newest first: [5] splash offset, width, height, length, effect; [4] wall
    // consumption; [3] wall requested and wall active (u8, only in blocks of version 3 to 5; read and
    // not applied: a wall rises again only on a new order), wall height, wall width, aim (3 x f32);
    // [2] deployed (u8), synced reserve; [1] resupply radius; END. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);

    bool IsDeployed() const { return m_deployed != 0; }
    bool IsSupplied() const { return m_supplier != 0; }
    uint32_t GetSupplier() const { return m_supplier; }
    bool IsConsuming() const { return m_consuming != 0; }
    float GetSyncedReserve() const { return m_syncedReserve; }
    bool IsWallRequested() const { return m_wallRequested != 0; }
    bool IsWallActive() const { return m_wallActive != 0; }
    bool IsWallComputed() const { return m_wallComputed != 0; }
    const mmPnt3<float>& GetAim() const { return m_aim; }
    sacCanonProps& GetProps() { return m_props; }
    const sacCanonProps& GetProps() const { return m_props; }
    const std::set<Pair>& GetCutPairs() const { return m_cutPairs; }
    uint32_t GetWallLinkCount() const { return static_cast<uint32_t>(m_ownLinks.size()); }
    uint32_t GetSavedLinkCount() const { return static_cast<uint32_t>(m_savedLinks.size()); }
    const kxVector<uint32_t>& GetSplashPoints() const { return m_splashPoints; } // hot point entity UIDs

private:
    // A link the wall changed: its number and its points' owner UIDs (first, second) find it again;
    // the saved fields are what a link that existed before the wall gets back.
    struct WallLink
    {
        uint32_t number = 0;
        uint32_t first = 0;
        uint32_t second = 0;
        bool activated = false;
        uint32_t type = 0;
        uint32_t way = 0;
    };

    sfiLinksManager* Links() const;
    sfiHotPointLink* Resolve(const WallLink& record) const;
    sacCapacityReserve* OwnReserve() const;
    static sacCapacityReserve* ReserveOf(uint32_t uid);
    sbCoSimplePosition* Position() const;
    bool UnitPosition(mmPnt3<float>& out) const;
    // The link's fields as its own setters change them: a change of type re-connects it (a direct
    // link stops joining its points first), a change of Activated too.
    static void SetLink(sfiHotPointLink* link, uint32_t type, uint32_t way, bool activated);
    static void RestoreLink(sfiHotPointLink* link, const WallLink& saved);
    void RemoveSplashEntries();

    weEntity* m_entity = nullptr; // the unit, not owned
    sacActiveEntityList* m_active = nullptr;
    sfiLinksManager* m_links = nullptr; // null: the fire manager's
    kxVector<sgINode*>* m_nodes = nullptr;
    kxVector<uint8_t>* m_flows = nullptr;

    uint32_t m_supplier = 0;
    uint8_t m_deployed = 0;
    float m_syncedReserve = 0.0f;
    uint8_t m_consuming = 0;
    uint8_t m_wallRequested = 0;
    mmPnt3<float> m_aim{0.0f, 0.0f, 0.0f};
    uint8_t m_wallActive = 0;
    uint8_t m_wallComputed = 0;
    sacCanonProps m_props;
    std::set<Pair> m_cutPairs;
    kxVector<WallLink> m_ownLinks;   // links made for the wall
    kxVector<WallLink> m_savedLinks; // links that existed before it, with their fields
    kxVector<uint32_t> m_splashPoints;
};
