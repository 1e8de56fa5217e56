#pragma once
// The fire display component (type 0xFD00) of hot points and smoke points. It shows its point with up
// to six particle emitters (main fire, second fire, smoke, ashes, embers, heat shimmer; a smoke point
// only smoke), each a particle model of "Data/Gfx/Effect/<Model>.sg" hung under a geFire node, the
// entity's main node. Every frame the emission zone, particle size and opacity follow the point's
// normalised intensity I (current / maximum intensity) and its radius R (a hot point's
// LifeDamageRange, a smoke point's HeatRange); the particle count and the zone are recomputed only
// when R or a size property changed. The fire display manager creates the components and drives them.
// Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>
#include <memory>

struct cglSFrameInfo;
class geFire;
class sfiCoPoint;
class sgActor;
class sgGravity;
class sgGraphEngine;
class sgINode;
class sgParticle;
class sgWind;
class swSimuManager;
class weEntity;

class dfCoFire : public weComponent
{
public:
    static constexpr int CATEGORY_COUNT = 6; // DISPLAY_FIRE1, DISPLAY_FIRE2, DISPLAY_SMOKE, DISPLAY_ASHES, DISPLAY_EMBER, DISPLAY_HEAT
    static constexpr int SMOKE = 2;          // the only category of a smoke point
    static constexpr uint8_t VERSION = 7;          // block version written
    static constexpr uint8_t CLIPPING_VERSION = 1; // clipping block version written
    static constexpr uint32_t CLIPPING_ENTRIES = 6; // clipping entries written and read
    static constexpr uint32_t MAX_STORED_PLANES = 4096; // a larger stored plane count is a broken block
    static constexpr float EPSILON = 1.1920929e-7f;
    static constexpr float CLIPPING_RANGE = 500.0f; // cm around a particle system for its clipping meshes
    static const char* const s_groups[CATEGORY_COUNT];

    dfCoFire();
    ~dfCoFire() override; // releases what Release did not

    // Set-up by the manager right after construction: the point component of the entity's type, the
    // geFire node (user word: the entity), the properties and the emitters (see the source).
    void Setup(weEntity* entity, swSimuManager* simu, sgGraphEngine* graph, wpPropertySet* props, uint16_t typeId);
    // The emitters (each actor and gravity node detached and deleted), the property bindings and the
    // geFire node go; base Release.
    void Release() override;
    // The component block, then this one (version 7, see the source). Tag and version errors are
    // reported and reading goes on; false when the stream ended (or refused a write).
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    // The clipping block inside it: BEGIN, version 1, NbMaxClippingPlane, the entry count (6 written),
    // per entry a present byte and, when present, the plane count and the planes (normal, distance) of
    // that category's particle node. Entries past the six, and those of a category without particle
    // node, are read and dropped; a plane count past the bytes left ends the read (false).
    [[nodiscard]] bool SerializeClipping(kxStreamIO& stream);

    // Per frame for a burning point. categories: the manager's six switches (hot points); smoke: its
    // smoke-point switch; alphaRef is applied to every emitter when it differs from previousAlphaRef;
    // wind is the level's wind node (null: none).
    void Update(const cglSFrameInfo* frame, bool smoke, const bool* categories, bool alphaRef, bool previousAlphaRef,
                sgWind* wind);
    // Per frame for a point gone out: emission stops and the emitters fade with their live particles.
    // True when every emitter has finished (also without emitters).
    bool UpdateFading(const cglSFrameInfo* frame);
    // On re-ignition: every emitter starts again with its clock at the frame's time.
    void Restart(const cglSFrameInfo* frame);
    // Observer of CLIPPING_PLANE.NbMaxClippingPlane: every particle system under the node rebuilds at
    // most count clipping planes from the level meshes near it (0 removes them).
    void SetClippingPlanes(uint32_t count);
    // Observer of DISPLAY_COMMON.CoefSize_XY and CoefSize_Z and of each category's ParticleDensity and
    // MaxParticleRadius: the value is taken and the affected categories are resized next frame.
    static bool s_OnSizeChanged(const kxString* group, const kxString* name, const void* proposed, void* user);
    static bool s_OnClippingChanged(const kxString* group, const kxString* name, const void* proposed, void* user);
    // Whether a zero density or radius was already reported by a fire component (the first report goes
    // to the error channel, later ones to the trace channel).
    static bool s_GetReported() { return s_reported; }
    static void s_SetReported(bool reported) { s_reported = reported; }

    // The point's radius R (cm) and normalised intensity I (0 without a point).
    float GetPointRadius() const;
    float GetNormalisedIntensity() const;
    bool IsSmokePoint() const;

    sgINode* GetNode() const; // the geFire node; null before Setup or after Release
    void SetNode(sgINode* node) { m_foreignNode = node; } // a node that stands for the fire (not owned)
    geFire* GetFireNode() const { return m_fireNode.get(); }
    sfiCoPoint* GetPoint() const { return m_point; }
    weEntity* GetEntity() const { return m_entity; }
    sgActor* GetEmitter(int category) const;        // null when the category has none
    sgParticle* GetParticleNode(int category) const; // the emitter's first child when it is a particle node
    sgGravity* GetGravity(int category) const;
    bool IsWindAttached() const;

    const kxString& GetModel(int category) const { return m_model[category]; }
    float GetParticleDensity(int category) const { return m_particleDensity[category]; }
    float GetMinParticleRadius(int category) const { return m_minParticleRadius[category]; }
    float GetMaxParticleRadius(int category) const { return m_maxParticleRadius[category]; }
    bool GetRandomize(int category) const { return m_randomize[category]; }
    float GetHeightOffset(int category) const { return m_heightOffset[category]; }
    bool IsResizePending(int category) const { return m_resizePending[category]; }
    float GetAppliedRadius(int category) const { return m_appliedRadius[category]; }
    float GetCoefSizeXY() const { return m_coefSizeXY; }
    float GetCoefSizeZ() const { return m_coefSizeZ; }
    float GetCoefStartSizeXY() const { return m_coefStartSizeXY; }
    float GetCoefStartSizeZ() const { return m_coefStartSizeZ; }
    float GetMinOpacity() const { return m_minOpacity; }
    uint32_t GetLimitsShape() const { return m_limitsShape; }
    uint32_t GetRenderedParticles() const { return m_renderedParticles; }
    uint32_t GetMaxParticles() const { return m_maxParticles; }
    float GetSelectedRadius() const { return m_selectedRadius; }
    uint32_t GetClippingPlaneCount() const { return m_nbMaxClippingPlane; }

private:
    struct Emitters; // the six actors and gravity nodes, and whether the wind is attached

    void DeclareProperties(wpPropertySet* props);
    void BuildEmitters();
    void ReleaseEmitters();
    void StopObserving();
    bool HasCategory(int category) const; // the point type has it
    void CheckSizes(); // the zero density and radius reports after a block was read
    // "[%s].<key> cannot be 0 in Entity %s (%d)", first report on -1, later on -2.
    void ReportZero(int category, const char* key) const;

    kxString m_model[CATEGORY_COUNT];
    float m_particleDensity[CATEGORY_COUNT];
    float m_coefSizeXY = 1.0f;
    float m_coefSizeZ = 1.0f;
    float m_coefStartSizeXY = 1.0f;
    float m_coefStartSizeZ = 0.0f;
    uint32_t m_limitsShape = 0; // 0 box, 1 sphere, 2 vertical cylinder
    float m_appliedRadius[CATEGORY_COUNT];
    float m_minParticleRadius[CATEGORY_COUNT];
    float m_maxParticleRadius[CATEGORY_COUNT];
    bool m_randomize[CATEGORY_COUNT];
    float m_minOpacity = 0.0f;
    float m_heightOffset[CATEGORY_COUNT];
    bool m_resizePending[CATEGORY_COUNT];
    uint32_t m_renderedParticles = 0;
    uint32_t m_maxParticles = 0;
    float m_selectedRadius = 0.0f;
    uint32_t m_nbMaxClippingPlane = 0;
    sgGraphEngine* m_graph = nullptr;
    std::unique_ptr<geFire> m_fireNode;
    sgINode* m_foreignNode = nullptr;
    sfiCoPoint* m_point = nullptr;
    std::unique_ptr<Emitters> m_emitters;
    swSimuManager* m_simu = nullptr;
    weEntity* m_entity = nullptr;
    int8_t m_fixedApplied[CATEGORY_COUNT]; // regular placement last given to each cloud (-1: never)
    bool m_observing = false;
    static inline bool s_reported = false;
};
