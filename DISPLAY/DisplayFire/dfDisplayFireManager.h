#pragma once
// The display of the fires: the component manager that gives every hot point and smoke point its fire
// display component (dfCoFire, 0xFD00), follows the fire simulation's activity changes through its
// display hook (burning points are active, points gone out fade until their particles are gone),
// drives active and fading fires each frame, owns the level's single wind node that bends fire
// particles, draws the damage and heat zones of the selected hot point and the designer view of the
// emission zones, and switches the picking of fire nodes. The display manager creates it, routes the
// entity events of waypoints, hot points and smoke points to it, binds its display switches (the six
// particle categories, the smoke points, the alpha reference) and reads its particle counters.
// Main thread only (the simulation's hook runs on it too).
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

struct cglSFrameInfo;
class dfCoFire;
class mgCamera;
class mgIBDx;
class mgTextureDx;
class mgVBDx;
class sfiCoPoint;
class sgGraphEngine;
class sgWind;
class shdShader;
class swSimuManager;
class weEntity;
class wpPropertySet;

class dfDisplayFireManager : public weComponentManager, public kxHeapObject<kxHEAP_GRAPHIC>
{
public:
    static constexpr int CATEGORY_COUNT = 6; // fire 1, fire 2, fire smoke, ashes, ember, heat
    static constexpr uint8_t VERSION = 0;    // save block version written
    static constexpr const char* ZONE_TEXTURE = "Data\\Gfx\\Interface\\Textures\\HPZone.tga";

    dfDisplayFireManager(); // named "FireDisplay", fire picking off, every switch on
    ~dfDisplayFireManager() override;

    // The current fire display manager (null when none was initialised); the simulation's hook reaches it.
    static dfDisplayFireManager* s_GetCurrent() { return s_current; }

    // Traces "change the geFire picking to %s" ("true" or "false") on channel -2 and sets the switch;
    // while it is off, picking ignores fire nodes.
    void SetFirePicking(bool on);
    bool GetFirePicking() const { return m_firePicking; }

    // Stores the level scene and the simulation manager (either may be null); with an engine on a
    // device, makes the zone shader (the range rings' pass), loads the zone texture and makes the
    // 8-vertex zone buffer and its 12 indices; becomes the current fire display and installs its hook
    // in the fire simulation. Always true.
    virtual bool Init(sgGraphEngine* graph, swSimuManager* simu = nullptr);
    // The hook and the global go; the zone buffers go back to the device; base release.
    void Release() override;
    // BEGIN, version 0, END (no payload). False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // Types 11 and 12: a dfCoFire set up and stored under 0xFD00 (one there before is released and deleted).
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    // The entity's 0xFD00 component is removed, released and deleted (whatever its type).
    void DestroyComponents(weEntity* entity) override;
    // A hot or smoke point with its component is entered (and active at once when it burns); a wind
    // waypoint makes the level's wind node ("Wind nodealready exists in level" for a second one).
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    void OnEntityLeaveLevel(uint32_t /*levelType*/, weEntity* entity) override { RemoveEntity(entity); }
    // The entity leaves: the selection forgets it, a wind waypoint takes its wind node with it, a
    // point's component leaves the entered, active and fading fires.
    virtual void RemoveEntity(weEntity* entity);
    // Empties the fading, active and entered fires and the debug zone set; forgets the selected point,
    // the wind node (the scene's) and the wind entity; base level release of layer 0.
    virtual void LevelClear();

    // Per frame: the wind's force, then every active fire (map order) and every fading fire (a fading
    // fire whose emitters are all done leaves); the slot totals are summed.
    virtual void Update(const cglSFrameInfo* frame);
    using wmBaseManager::Update;
    // The selected hot point's zones (two textured quads of the ring texture, tinted by the zone
    // colours) and the emission zone debug view.
    void RenderZones(mgCamera* camera);

    // The simulation's display hook: a burning point (activated and, for a hot point, not sleeping)
    // restarts and is active; otherwise it fades.
    static void s_OnPointActivity(sfiCoPoint* point, void* manager);
    void OnPointActivity(sfiCoPoint* point);

    bool* GetCategorySwitch(int category) { return &m_categories[category]; } // 0 to 5
    bool* GetSmokeSwitch() { return &m_smoke; }
    bool* GetAlphaRefSwitch() { return &m_alphaRef; }
    // The alpha-ref value last applied to the emitters; set to the opposite of the switch so that the
    // next update applies the switch to every emitter.
    void SetPreviousAlphaRef(bool value) { m_previousAlphaRef = value; }
    bool GetPreviousAlphaRef() const { return m_previousAlphaRef; }
    uint32_t GetMaxParticles() const { return m_maxParticles; }           // slots of every fire, last frame
    uint32_t GetRenderedParticles() const { return m_renderedParticles; } // live particles, last frame
    weEntity* GetSelectedPoint() const { return m_selectedPoint; }
    void SetSelectedPoint(weEntity* entity) { m_selectedPoint = entity; }
    bool* GetZoneSwitch() { return &m_zones; }
    void SetHideZones(bool hide) { m_hideZones = hide; }
    // The designer view of emission zones: the entities drawn, the switch and the category switches.
    void AddDebugZone(weEntity* entity) { m_debugZones.insert(entity); }
    void SetDebugZones(bool on) { m_debugZone = on; }
    bool* GetDebugCategorySwitch(int category) { return &m_debugCategories[category]; }

    bool HasZoneBuffers() const { return m_zoneVertices != nullptr; }
    bool IsActive(const dfCoFire* fire) const { return m_active.count(const_cast<dfCoFire*>(fire)) != 0; }
    bool IsFading(const dfCoFire* fire) const { return m_fading.count(const_cast<dfCoFire*>(fire)) != 0; }
    size_t GetActiveCount() const { return m_active.size(); }
    size_t GetFadingCount() const { return m_fading.size(); }
    const kxVector<dfCoFire*>& GetEnteredFires() const { return m_entered; }
    sgWind* GetWindNode() const { return m_wind; }
    weEntity* GetWindEntity() const { return m_windEntity; }
    sgGraphEngine* GetGraphEngine() const { return m_graph; }
    swSimuManager* GetSimuManager() const { return m_simu; }

    // The colours of the selected point's two zones (ARGB): heat range, then damage range.
    static constexpr uint32_t HEAT_ZONE_COLOR = 0x7FFF5000;
    static constexpr uint32_t DAMAGE_ZONE_COLOR = 0x7FC80000;
    // The two flat quads of the selected point's zones in the plane of its world matrix: quad 0 of
    // half-size heatRangeMax raised 0.6 along the Z axis, quad 1 of half-size lifeDamageRange raised
    // 0.9; corners in the order of the texture coordinates (1,1), (0,1), (1,0), (0,0), drawn as the
    // triangles 0,1,2 and 1,3,2 of each quad. colours: the two zone colours.
    static constexpr uint32_t ZONE_VERTICES = 8;
    static constexpr uint32_t ZONE_INDICES = 12;
    static void s_BuildZoneQuads(const mmMatrix44& world, float heatRangeMax, float lifeDamageRange,
                                 mmPnt3<float> (&corners)[8], uint32_t (&colours)[2]);

private:
    void UpdateWind();
    void RenderSelectedZones();
    void RenderDebugZones();
    static dfCoFire* FireOf(weEntity* entity);

    static inline dfDisplayFireManager* s_current = nullptr;

    void MakeZoneResources();

    bool m_categories[CATEGORY_COUNT] = {true, true, true, true, true, true};
    bool m_smoke = true;
    bool m_previousAlphaRef = false;
    bool m_alphaRef = true;
    std::map<dfCoFire*, dfCoFire*> m_active; // ordered by address, as the display walks it
    sgGraphEngine* m_graph = nullptr;
    std::shared_ptr<mgVBDx> m_zoneVertices;
    std::unique_ptr<mgIBDx> m_zoneIndices;
    std::shared_ptr<shdShader> m_zoneShader;
    std::shared_ptr<mgTextureDx> m_zoneTexture;
    weEntity* m_selectedPoint = nullptr;
    bool m_zones = true;
    std::unordered_set<weEntity*> m_debugZones;
    sgWind* m_wind = nullptr; // the scene's (a child of the level scene's root)
    weEntity* m_windEntity = nullptr;
    uint32_t m_maxParticles = 0;
    uint32_t m_renderedParticles = 0;
    bool m_debugZone = false;
    bool m_debugCategories[CATEGORY_COUNT] = {};
    std::unordered_map<dfCoFire*, dfCoFire*> m_fading;
    bool m_hideZones = false;
    kxVector<dfCoFire*> m_entered;
    swSimuManager* m_simu = nullptr;
    bool m_firePicking = false;
};
