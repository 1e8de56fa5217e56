#pragma once
// The selection cursor: the markers of the selected and hovered units (a ring under a fireman, four
// corners around a fire vehicle; attached below the unit's own scene node), the blinking of a selected
// unit's or an order target's meshes, the steady highlight of the hovered unit's meshes, and the
// selections of the other players of a network game (grey markers). Markers are pooled by kind and
// reused last in, first out. The status manager shows the gauges of the selected and hovered
// entities. Main thread only; remote changes arrive as game commands in the simulation step.
#include "DISPLAY/DisplayWorld/dwCursor.h"
#include "KXLIB/Core/Base/kxSTLAllocator.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <set>

class dfDisplayFireManager;
class dwDisplayStatusManager;
class sgMesh;
class weEntity;
class wpPropertySet;
struct mmAABB;

class dwCursorSelection : public dwCursor
{
public:
    static constexpr int32_t MAX_PLAYERS = 4;
    using Selection = std::set<uint32_t, std::less<uint32_t>, kxSTLAllocator<uint32_t>>;
    static constexpr uint32_t OWNED_COLOUR = 0xFF00FF00u;
    static constexpr uint32_t NOT_OWNED_COLOUR = 0xFFC0C0C0u;
    static constexpr uint32_t HOVER_COLOUR = 0xFFFFFF00u;
    // Sends a local selection change to the other players (unique id, player, operation 0 add, 1
    // remove, 2 clear with id 0); installed by the game-command side.
    using MirrorSender = void (*)(uint32_t uid, int32_t player, int32_t operation, void* context);

    struct BlinkRecord
    {
        sgMesh* mesh = nullptr;
        float elapsed = 0.0f; // seconds
    };
    enum Pool
    {
        POOL_PERSON_SELECTION,
        POOL_VEHICLE_SELECTION,
        POOL_PERSON_HOVER,
        POOL_VEHICLE_HOVER,
        POOL_COUNT,
    };

    dwCursorSelection() = default;
    ~dwCursorSelection() override; // its settings leave the property set; pooled markers are deleted

    // The base's Init, then stores the others and declares in the property set, group "SELECTION"
    // (hidden from filtered listing): BlinkPeriod, BlinkTime, BlinkColor, Scale, OffsetX, OffsetY.
    void Init(sgGraphEngine* graph, sgINode* root, dwDisplayStatusManager* status, dfDisplayFireManager* fire,
              wpPropertySet* properties);
    void Reset() override; // forgets the status manager, then ClearHighlights
    // The hovered meshes lit in BlinkColor; each blink record fades in and out over BlinkPeriod until
    // BlinkTime has passed, then its highlight ends.
    void Update(const float* seconds) override;

    // The selection of one player. The local player's: marker (owned), gauge, blink, and sent to the
    // others in network mode; another player's: a grey marker while any other player has the entity.
    void AddToSelection(weEntity* entity, int32_t player);
    void RemoveFromSelection(weEntity* entity, int32_t player);
    void ClearSelection(int32_t player);
    void SetHoveredEntity(weEntity* entity);
    void MarkTarget(weEntity* entity); // the entity's meshes blink
    void StopBlinking();
    // Active markers, scratch and hovered meshes and the local selection emptied; no hover; blinks end.
    // The other players' selections stay.
    void ClearHighlights();
    // Level release, after ClearHighlights: everything goes, pooled markers deleted (attached ones
    // go with the level's scene).
    void ResetAll();
    // The entity leaves the level: it leaves the local and the other players' selections (markers
    // pooled) and the hover.
    void OnEntityLeaveLevel(weEntity* entity);

    // A selection change of another player from the game-command stream: the entity of the unique id
    // (level group); operation 0 adds, 1 removes (an unknown or zero id is ignored), 2 clears the
    // player's selection; other operations and players outside 0 to 3 do nothing.
    void ApplyPlayerSelection(uint32_t entityId, int32_t player, int32_t operation);
    // The same on the display's selection cursor (nothing without a display).
    static void s_MirrorSelection(uint32_t entityId, int32_t player, int32_t operation);
    // The unique ids the player has selected as shown here (another player's, or the local one's);
    // null for a player outside 0 to 3.
    const Selection* GetPlayerSelection(int32_t player) const
    {
        return (player >= 0 && player < MAX_PLAYERS) ? &m_selections[player] : nullptr;
    }

    static void s_SetNetworkMode(bool on) { s_networkMode = on; }
    static bool s_GetNetworkMode() { return s_networkMode; }
    static void s_SetMirrorSender(MirrorSender sender, void* context)
    {
        s_sender = sender;
        s_senderContext = context;
    }

    const std::list<sgMesh*>& GetActiveMarkers() const { return m_activeMarkers; }
    const kxVector<sgINode*>& GetHoveredMeshes() const { return m_hoveredMeshes; }
    const std::list<BlinkRecord>& GetBlinks() const { return m_blinks; }
    const std::deque<sgMesh*>& GetPool(Pool pool) const { return m_pools[pool]; }
    weEntity* GetHoveredEntity() const { return m_hovered; }
    bool IsSelected(const weEntity* entity) const;
    // The other players that have the entity selected (empty when none).
    std::set<int32_t> GetRemotePlayers(const weEntity* entity) const;
    float GetBlinkPeriod() const { return m_blinkPeriod; }
    float GetBlinkTime() const { return m_blinkTime; }
    void SetBlink(float period, float time)
    {
        m_blinkPeriod = period;
        m_blinkTime = time;
    }
    const mgColor& GetBlinkColor() const { return m_blinkColor; }

    // The scene node the entity's markers hang below: its entity position's node, else its simple
    // position's; null when it has neither or no node.
    static sgINode* s_GetUnitNode(const weEntity* entity);

    static inline mmPnt3<float> s_scale{0.9f, 0.9f, 1.0f};
    static inline float s_offsetX = 30.0f;
    static inline float s_offsetY = 50.0f;

private:
    struct ByUID
    {
        bool operator()(const weEntity* a, const weEntity* b) const;
    };

    void CreateMarker(weEntity* entity, bool selection, bool owned);
    void DestroyMarker(weEntity* entity, bool selection, bool owned);
    void PlaceVehicleCorner(sgINode* unit, const mmPnt3<float>& position, float degrees, int32_t index,
                            bool selection, bool owned);
    sgMesh* GetVehicleCornerMesh(bool selection, bool owned);
    sgMesh* TakePooled(Pool pool);
    void GetLargestMeshBox(sgINode* node, mmAABB& box);
    void MarkEntityMeshes(weEntity* entity, bool selected);
    void CollectMeshes(sgINode* node, kxVector<sgINode*>& out);
    void DetachMarker(sgINode* below, const char* name, Pool pool);
    void EndBlinks(); // highlight cleared, records deleted
    void RemoveGauge(weEntity* entity);
    void AddGauge(weEntity* entity);
    void Send(uint32_t uid, int32_t player, int32_t operation) const;
    void ForgetRemote(weEntity* entity, int32_t player);
    void RemoveProperties();

    std::list<sgMesh*> m_activeMarkers; // attached below units, owned by their parents
    kxVector<sgINode*> m_scratchMeshes;
    kxVector<sgINode*> m_hoveredMeshes;
    wpPropertySet* m_properties = nullptr;
    float m_blinkPeriod = 0.55f;
    float m_blinkTime = 0.5f;
    mgColor m_blinkColor{64, 64, 64, 255};
    dwDisplayStatusManager* m_status = nullptr;
    weEntity* m_hovered = nullptr;
    dfDisplayFireManager* m_fire = nullptr;
    std::deque<sgMesh*> m_pools[POOL_COUNT]; // owned while pooled
    std::list<BlinkRecord> m_blinks;
    std::set<weEntity*, ByUID> m_local;
    std::map<weEntity*, std::set<int32_t>> m_remote;
    Selection m_selections[MAX_PLAYERS]; // unique ids shown per player

    static inline bool s_networkMode = false;
    static inline MirrorSender s_sender = nullptr;
    static inline void* s_senderContext = nullptr;
};
