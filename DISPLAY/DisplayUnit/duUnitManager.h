#pragma once
// The unit display manager: gives firemen, fire vehicles and civilians their unit display (duCoUnit),
// whose main actor is the entity's main node, keeps the list of the units active in the level (in
// the order they entered) and updates them each frame, runs their particles from the level quadtree,
// keeps the units the grab cursor holds, and saves its manager and level blocks. Main thread only.
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>
#include <memory>

struct cglSFrameInfo;
class diRingBatch;
class duCoUnit;
class geCustomShaderLoader;
class mgCamera;
class mmFrustum;
class sgGraphEngine;
class sbQuadTreeManager;
class swSimuManager;
class weComponent;

class duUnitManager : public weComponentManager, public kxHeapObject<kxHEAP_GRAPHIC>
{
public:
    static constexpr uint8_t VERSION = 1;       // manager block version written
    static constexpr uint8_t LEVEL_VERSION = 0; // level block version written

    duUnitManager(); // named "UnitDisplay"
    ~duUnitManager() override;

    // Keeps the level graph engine, the custom shader loader and the simulation manager (none owned;
    // each may be null), installs the units' particle update in the level quadtree and, with a
    // device, makes the range rings' shader, texture and buffers. Always true.
    virtual bool Init(sgGraphEngine* graph, geCustomShaderLoader* loader = nullptr, swSimuManager* simu = nullptr);
    void Release() override; // the quadtree's unit hook removed; lists emptied; base
    // Firemen, fire vehicles and civilians get a duCoUnit unless they have one (an editor's or a
    // test's own display). A unit whose setup fails (no model and no "noitem.sg") is reported once,
    // deleted and not stored: the entity is shown without it. Other entities get nothing.
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    // The entity's duCoUnit leaves it (its actor taken off the entity's position first) and the list.
    void DestroyComponents(weEntity* entity) override;
    // An entity with a duCoUnit joins the active list (once); a leaving one leaves it.
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override;
    void LevelRelease(uint32_t levelType) override; // the active and grabbed lists are emptied
    // Manager block: BEGIN, version 1, END. Level block: BEGIN, version 0, END; reading it runs each
    // active unit's RestoreAfterLevelLoad. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    [[nodiscard]] bool LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version) override;

    // The per-frame update: the sprinkler particle counter starts again from 0 and each active unit
    // is updated in list order.
    virtual void Update(const cglSFrameInfo* frame);
    const kxVector<duCoUnit*>& GetActiveUnits() const { return m_active; }

    // The units the grab cursor holds, by unique id: added once, removed keeping the order, emptied.
    void AddGrabbed(weEntity* entity);
    void RemoveGrabbed(weEntity* entity);
    void ClearGrabbed() { m_grabbed.clear(); }
    const kxVector<uint32_t>& GetGrabbed() const { return m_grabbed; }

    // One flat ring: centre (cm), radius (cm), colour (ARGB).
    struct Ring
    {
        mmPnt3<float> centre{0.0f, 0.0f, 0.0f};
        float radius = 0.0f;
        uint32_t colour = 0;
    };
    // The designer's range rings of the active units but civilians, while their switch is on:
    // 0 attack zone (red, AttackZoneRange or DefensiveAttackZoneRange by AgressiveWaiting, about the
    // waiting post), 1 escape (green, EscapeSecurityRange), 2 idle zone (blue, IdleZoneRange or
    // DefensiveIdleZoneRange), 3 safe position of the waiting behaviour (yellow, 50 cm). Each ring
    // only when the camera sees it.
    void RenderRanges(mgCamera* camera);
    // The resupply radius (blue) of each grabbed item or vehicle that has one, 20 cm above it.
    void RenderGrabbedRanges(mgCamera* camera);
    // The rings the two renders draw, in order, those the frustum sees (null: all of them).
    void GatherRanges(const mmFrustum* frustum, kxVector<Ring>& out) const;
    void GatherGrabbedRanges(const mmFrustum* frustum, kxVector<Ring>& out) const;
    void SetRangeSwitch(uint32_t index, bool on)
    {
        if (index < 4)
            m_rangeSwitches[index] = on ? 1 : 0;
    }
    bool GetRangeSwitch(uint32_t index) const { return index < 4 && m_rangeSwitches[index] != 0; }
    diRingBatch* GetRings() const { return m_rings.get(); }

    // Particles of the units' jets drawn this frame (reset by Update, raised by the units).
    static uint32_t s_GetSprinklerParticles() { return s_sprinklerParticles; }
    static void s_AddSprinklerParticles(uint32_t count) { s_sprinklerParticles += count; }

    sgGraphEngine* GetGraphEngine() const { return m_graph; }
    // The level quadtree vehicles move through (null: the simulation's cells', when they exist).
    void SetQuadTree(sbQuadTreeManager* quadtree) { m_quadtree = quadtree; }

private:
    static void s_UnitParticles(weComponent& unit, float elapsed, double now);
    static inline uint32_t s_sprinklerParticles = 0;

    sgGraphEngine* m_graph = nullptr;
    geCustomShaderLoader* m_loader = nullptr;
    swSimuManager* m_simu = nullptr;
    sbQuadTreeManager* m_quadtree = nullptr;
    kxVector<duCoUnit*> m_active;   // not owned
    kxVector<uint32_t> m_grabbed;   // entity unique ids
    uint8_t m_rangeSwitches[4] = {};
    std::unique_ptr<diRingBatch> m_rings;
};
