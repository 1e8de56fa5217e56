#pragma once
// The water wall of a water canon: the placement marker the play cursor shows while the player chooses
// where to raise the wall, and the curtain of water sprayed ahead of the unit while the wall stands,
// a particle model ("[DISPLAY] WaterWallModel" in "Data/Gfx/Effect") fed through the canon's nozzle
// and aimed so that it falls at the wall's distance, where its particles die. Owned by the unit
// display; main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/Particle/sysParticle.h"
#include "KXLIB/Graph3D/Particle/sysSystemMdlCB.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>
#include <memory>
#include <vector>

struct cglSFrameInfo;
class geWaterWallSelection;
class sacCoUnit;
class sacUnitCanon;
class sbCoSimplePosition;
class sgActor;
class sgGraphEngine;
class sgGravity;
class sgINode;
class sgParticle;
class weEntity;
class wpPropertySet;

// Kills the curtain's particles that went the wall's width or more ahead of the unit.
class duWaterWallParticleCB : public sysSystemMdlCB
{
public:
    explicit duWaterWallParticleCB(sacCoUnit* unit) : m_unit(unit) {}
    void OnUpdate(sysSystemMdl& system) override;
    // The cut: forward = the unit's forward axis without its z, normalised; a live particle (age below
    // 0.99) with forward . p - forward . unit >= width dies (size 0, age 1), whatever its height.
    // Returns how many died; none when the forward axis is vertical.
    static uint32_t s_CutAhead(kxVector<sysParticle>& particles, const mmPnt3<float>& unit,
                               const mmPnt3<float>& forward, float width);

private:
    sacCoUnit* m_unit; // link
};

class duWaterWall
{
public:
    duWaterWall();
    ~duWaterWall(); // Release
    duWaterWall(const duWaterWall&) = delete;
    duWaterWall& operator=(const duWaterWall&) = delete;

    // The marker (on the unit's node) when the unit has a water canon, the model key on props, and,
    // when the model file exists and the unit has a nozzle, the curtain's actor on the nozzle: its
    // gravities taken out, its sprays then clouds looping at speed 15 through the cut.
    void Setup(sgGraphEngine* graph, weEntity* entity, wpPropertySet* props);
    // Per frame: the marker shows the cursor's choice, turned to its heading with its forward end
    // (the mesh's -y, as the unit's) raised by its elevation; while the wall stands the curtain is aimed
    // ballistically from the nozzle to the wall's width ahead.
    void Update(const cglSFrameInfo* frame);
    // The particle pass: the curtain's systems run while the wall stands, else they stop (dt, now ms).
    void UpdateParticles(float dt, double now);
    // Frees the callback, the actor and the gravities; the marker leaves its node and is deleted.
    void Release();

    // The play cursor's choice: where the marker stands and how it is aimed from the unit toward the
    // pointer, the heading as the unit's (0 looks along -y, turning toward +x) and the elevation of
    // the pointer above the unit's horizontal.
    bool shown = false;
    bool valid = false;
    float markerX = 0.0f; // cm, world
    float markerY = 0.0f;
    float heading = 0.0f;   // radians
    float elevation = 0.0f; // radians

    const kxString& GetModel() const { return m_model; }
    geWaterWallSelection* GetMarker() const { return m_marker.get(); }
    sgActor* GetActor() const { return m_actor.get(); }
    const kxVector<sgParticle*>& GetParticles() const { return m_particles; }
    size_t GetGravityCount() const { return m_gravities.size(); }
    uint32_t GetAimCount() const { return m_aims; }        // aims computed so far
    float GetLaunchSpeed() const { return m_launchSpeed; } // the last aim that reached the wall; 15 before

private:
    sacUnitCanon* Canon() const;
    sgINode* UnitNode() const;
    static bool Standing(const sacUnitCanon* canon);

    kxString m_model;
    std::unique_ptr<sgActor> m_actor;
    kxVector<sgParticle*> m_particles; // not owned
    std::vector<std::unique_ptr<sgGravity>> m_gravities;
    std::unique_ptr<geWaterWallSelection> m_marker;
    sacCoUnit* m_unit = nullptr;             // link
    sbCoSimplePosition* m_position = nullptr; // link: its node is the unit's
    std::unique_ptr<duWaterWallParticleCB> m_callback;
    uint32_t m_aims = 0;
    float m_launchSpeed = 15.0f;
};
