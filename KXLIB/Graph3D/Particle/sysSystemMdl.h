#pragma once
// The simulation half of a particle system: a fixed-size array of particles that are born, aged,
// moved by forces, optionally stopped by collision planes, and handed to a camera-facing renderer
// (sysFacingRender). Times inside are frames of a fixed 60 Hz clock (sysFRAME_MS); callers pass
// milliseconds. The particle node owns one, reads it from its particle file (Serialize), calls Init
// with that file's folder, ComputeBounds, then Advance every frame and Render in each pass.
//
// Every random draw of the particle module (births, noise tables, rays) comes from one display-side
// generator, s_Random, seeded explicitly: drawing never moves the simulation's shared seed.
//
// The array is sized by MaxParticles, computed in 64 bits with a cycle and an emission window of at
// least one frame each, and capped at kMAX_PARTICLES (a larger count is reported and cut).
// Main thread only.
#include "KXLIB/Core/kxRandom.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/Particle/sysParticle.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPlane.h"
#include "KXLIB/math/mmSphere.h"

#include <cstdint>
#include <memory>

class kxStreamIO;
class sysFacingRender;
class sysForceMdl;
class sysSystemMdlCB;

class sysSystemMdl
{
public:
    static constexpr uint32_t kVERSION = 104;
    static constexpr uint32_t kMAX_PARTICLES = 1u << 16; // largest particle array, reported when cut
    static constexpr uint32_t kMAX_NAME = 1024;          // bytes of a stored shader or force name
    static constexpr uint32_t kMAX_NAMES = 256;          // names of the stored name list

    sysSystemMdl();
    virtual ~sysSystemMdl();
    sysSystemMdl(const sysSystemMdl&) = delete;
    sysSystemMdl& operator=(const sysSystemMdl&) = delete;

    // The block in the stream's direction (version 104 written). A short stream leaves the later
    // fields at their defaults; false only when the version itself cannot be moved.
    virtual bool Serialize(kxStreamIO& stream);
    // Sizes the array (all dead), makes the renderer for directory + "/" + name, and arms emission
    // (oneShot systems wait for Start). No name: nothing is drawn. A name that is not plain (a "..",
    // an absolute path, more than one folder) is reported and nothing is drawn: the name chooses
    // where the shader's caches are written.
    virtual void Init(const kxString& directory);
    // One frame of the node: latches the world matrix and simulates elapsedMs (and any lag) in
    // chunks of 4 (8 in step mode) frames. Nothing once finished.
    virtual void Advance(float elapsedMs, const mmMatrix44& world);
    virtual void Update(float elapsedMs); // simulates elapsedMs (whole frames; the rest is kept)
    // Queues the live particles for drawing in the pass (pass id bits). The shadow pass (8) latches
    // neither the flags nor the camera basis. Nothing once finished or before Init.
    virtual void Render(const uint32_t* passId);
    virtual void InitParticle(uint32_t index); // a birth into slot index
    virtual void OnParticlesResized() {}

    void Start(uint32_t startFrame); // emission on again from the cycle frame startFrame
    void Stop() { m_emitting = 0; }  // live particles keep living
    bool IsEmitting() const { return m_emitting != 0; }
    bool IsFinished() const { return m_finished != 0; }

    void SetBirthTotal(uint32_t total); // resizes the array (all dead) when it changes
    uint32_t MaxParticles() const;      // the array size the settings need, capped (see above)
    // Simulates every particle from birth to death without births, collisions or callbacks, and
    // keeps the sphere that held them; the particles are dead again afterwards. Bounded work: at most
    // 6000 frames, and about 8 million particle steps for a large array (at least 60 frames).
    void ComputeBounds();
    const mmSphere& GetBounds() const { return m_bounds; }
    void SetAlphaTest(bool on);

    // The one display-side generator of the particle module.
    static kxRandom& s_Random();
    static float s_Draw() { return float(s_Random().Next()) * sysRANDOM_SCALE; } // 0 .. 1

    // Settings.
    void SetSpeed(float v) { m_speed = v; }
    void SetSize(float v) { m_size = v; }
    void SetAlpha(float v) { m_alpha = v; }
    void SetStepMode(uint8_t v) { m_stepMode = v; }
    void SetOneShot(uint8_t v) { m_oneShot = v; }
    // Multiplies the births per frame (1 by default; 0 or less: no births). Particles already born
    // are untouched, and the array size does not change, so a scale above 1 is capped by it.
    void SetScaleValue(float v) { m_scaleValue = v; }
    float GetScaleValue() const { return m_scaleValue; }
    void SetAlwaysUpdate(uint8_t v) { m_alwaysUpdate = v; }
    void SetLift(uint8_t v) { m_liftFlag = v; }
    void SetShape(int32_t v) { m_shape = v; }
    int32_t GetShape() const { return m_shape; }
    void SetCallback(sysSystemMdlCB* callback) { m_callback = callback; }
    void SetCollide(uint8_t v) { m_collide = v; }
    void SetLag(float ms) { m_lag = ms; }
    float GetLag() const { return m_lag; }
    uint32_t GetParticleCount() const { return uint32_t(m_particles.size()); }
    uint8_t GetAlwaysUpdate() const { return m_alwaysUpdate; }
    uint8_t GetOneShot() const { return m_oneShot; }
    uint8_t GetFireBlend() const { return m_fireBlend; }
    float GetAlpha() const { return m_alpha; }
    float GetCycleTime() const { return m_cycleTime; }
    float GetBirthAccumulator() const { return m_birthAccumulator; }
    const uint8_t* GetRenderFlags() const { return m_renderFlags; }
    const mmMatrix44& GetCameraBasis() const { return m_cameraBasis; }
    const mmMatrix44& GetWorld() const { return m_world; }
    const kxString& GetName() const { return m_name; }
    kxVString& GetNameList() { return m_nameList; }
    const kxVString& GetNameList() const { return m_nameList; }
    kxVector<sysForceMdl*>& GetForces() { return m_forces; }
    kxVector<sysParticle>& GetParticles() { return m_particles; }
    const kxVector<sysParticle>& GetParticles() const { return m_particles; }
    kxVector<mmPlane>& GetPlanes() { return m_planes; }
    sysFacingRender* GetFacingRender() const { return m_facingRender.get(); }

    // The stored settings, public for the loaders, the tools and the tests.
    kxString m_name;          // particle shader file, relative to the folder given to Init
    kxVString m_nameList;     // names of the force nodes acting on this system
    uint8_t m_useRate = 0;    // 1: births from birthRate; 0: birthTotal over the emission window
    uint32_t m_birthTotal = 0;
    uint32_t m_birthRate = 0;
    float m_speed = 0.0f;     // distance per frame
    float m_speedVariation = 0.0f;
    uint8_t m_useDirection = 0;
    mmPnt3<float> m_direction;
    int32_t m_shape = 0;      // cloud volume: 0 box, 1 sphere, 2 cylinder
    uint32_t m_emitStart = 0; // frames
    uint32_t m_emitStop = 0;
    uint32_t m_reserved = 0;
    uint32_t m_displayUntil = 0; // cycle length, frames
    uint8_t m_oneShot = 0;
    uint8_t m_alwaysUpdate = 0;
    uint8_t m_mirrorFlag = 0;
    uint8_t m_liftFlag = 0;
    uint8_t m_fireBlend = 0;
    uint32_t m_life = 0;      // frames
    uint32_t m_lifeVariation = 0;
    float m_size = 0.0f;
    float m_sizeVariation = 0.0f;
    float m_spinTime = 0.0f;  // frames a turn; below 1 no spin
    float m_spinVariation = 0.0f;
    float m_phase = 0.0f;     // radians
    float m_phaseVariation = 0.0f;
    float m_growFor = 0.0f;   // frames
    float m_fadeFor = 0.0f;

protected:
    void KillAll();
    void PushOut(mmPnt3<float>& point) const; // out of the collision planes (cloud births)

    float m_alpha = 1.0f;
    uint8_t m_stepMode = 0;
    kxVector<sysForceMdl*> m_forces; // not owned
    kxVector<sysParticle> m_particles;
    uint8_t m_renderFlags[3] = {0, 0, 0};
    mmMatrix44 m_cameraBasis;
    std::unique_ptr<sysFacingRender> m_facingRender;
    uint8_t m_dirty = 1;
    float m_stepAccumulator = 0.0f;
    float m_birthAccumulator = 0.0f;
    float m_cycleTime = 0.0f;
    float m_lag = 0.0f;
    float m_scaleValue = 1.0f;
    mmPnt3<float> m_emitterPosition;
    mmPnt3<float> m_emitterAxis;
    mmMatrix44 m_world;
    mmSphere m_bounds;
    uint8_t m_emitting = 1;
    uint8_t m_finished = 0;
    sysSystemMdlCB* m_callback = nullptr;
    uint8_t m_collide = 1;
    kxVector<mmPlane> m_planes;
    kxVector<uint32_t> m_moved; // scratch of Update: the particles a step moved
};
