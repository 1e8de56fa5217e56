#pragma once
// The unit display component (type 0xFA10) of firemen, fire vehicles and civilians. Setup builds the
// unit's model with its meshes ("[DISPLAY] Model" in "Data/Gfx/Unit/Fireman", "FireVehicle" or
// "Civilian"; "Data\Gfx\Placeable\noitem.sg" without a model or when the file is missing), a
// geFireman for people (picked by a box, with four action dummies "dum_action1".."dum_action4" around
// it) and a plain actor for vehicles; its main actor is the entity's main node. Each frame it moves the
// drawn node along the drawn-position timeline, shows the sprinkler jet when the simulation switched
// it on (the particles stop where the jet meets its target), turns and springs the wheels of vehicles
// and tilts their body when they speed up or brake, sets the picking box of people by their state,
// and shows the dead model of a dead unit, which then sinks out of sight.
//
// Only drawn things change here: the jet's angles, lengths and gravity are the simulation's, and the
// burial moves the drawn node alone, so that the simulated world is the same at every frame rate.
// Without a level scene (Init, or Setup without a graph engine) the actor is a bare copy of the
// model file's nodes, as a dedicated server or a simulation test needs. Main thread only.
#include "DISPLAY/DisplayItem/diResupplyLink.h"
#include "DISPLAY/DisplayUnit/duWaterWall.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/SceneGraph/sgGraphBuilder.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"
#include "KXLIB/Graph3D/Particle/sysParticle.h"
#include "KXLIB/Graph3D/Particle/sysSystemMdlCB.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>
#include <memory>

struct cglSFrameInfo;
class diCoDispDamageState;
class diCoGraphicPosition;
class diCoParticles;
class duCoUnit;
class geCustomShaderLoader;
class iapCoNavigator;
class sacCoCivil;
class sacCoSimuActor;
class sacCoUnit;
class sbCoSimplePosition;
class sbQuadTreeManager;
class sgActor;
class sgGraphEngine;
class sgGravity;
class sgINode;
class sgParticle;
class siNode;

// Kills the jet's particles that passed the plane through the target, across the jet.
class duSprinklerParticleCB : public sysSystemMdlCB
{
public:
    explicit duSprinklerParticleCB(sacCoUnit* unit) : m_unit(unit) {}
    void OnUpdate(sysSystemMdl& system) override;
    // The cut itself: direction = nozzle - target, normalised; a live particle (age below 0.99) with
    // direction . p <= direction . target dies (size 0, age 1). Returns how many died.
    static uint32_t s_CutAtTarget(kxVector<sysParticle>& particles, const mmPnt3<float>& nozzle,
                                  const mmPnt3<float>& target);

private:
    sacCoUnit* m_unit; // link
};

class duCoUnit : public weComponent
{
public:
    static constexpr uint8_t VERSION = 5; // block version written
    static constexpr const char* NO_ITEM = "Data\\Gfx\\Placeable\\noitem.sg";
    static constexpr float WHEEL_RADIUS = 70.0f; // cm

    duCoUnit();  // no node
    ~duCoUnit() override;

    // The bare form (no level scene): base Init; declares "[DISPLAY] Model" and, but for civilians,
    // the sprinkler keys; builds the actor from the model file's nodes (no meshes); the actor becomes
    // the main node unless a node was set before.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    // The full form (see the file comment). graph null falls back to the bare form. False, nothing
    // built, when neither the model file nor "noitem.sg" exists ("File %s does not exist." traced).
    bool Setup(sgGraphEngine* graph, geCustomShaderLoader* loader, weEntity* entity, wpPropertySet* props,
               sbQuadTreeManager* quadtree);
    // Deletes what the unit built (particles list, jet gravity and actor, callback, electric actors,
    // dead model, main actor), the damage display forgets the actor unless the level is being torn
    // down; base Release.
    void Release() override;
    // BEGIN, version 5, the component block, [v > 1: model name], [v > 2: ShadowType u32, forced to 1
    // after reading a version 3 or 4 block], [v > 3: DeadDecayTime, DeadVanishTime, dead timer f32],
    // END. Tag and version errors are reported and reading goes on. The component block alone, as
    // earlier builds wrote it, is read so. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // The per-frame update (the "Display" task).
    void Update(const cglSFrameInfo* frame);
    // The particle pass of the quadtree cells: model particles, the sprinkler jet, the electric
    // effect (dt and now in ms).
    void UpdateParticles(float dt, double now);
    // A unit owned by another player than the local one (a stand-in unit: by none, -1) has every
    // mesh of its main actor marked not owned (the first flag of the mesh's display record); nothing
    // is ever cleared. Nothing without a main actor or a unit component.
    void MarkNotOwned(int32_t localPlayer);
    bool IsMarkedNotOwned() const { return m_notOwned; }
    // After a level load: the displayed turret and ladder of a ladder vehicle take the simulated
    // values, and a burial under way goes on from the stored timer.
    void RestoreAfterLevelLoad();
    bool IsDeadModelShown() const;

    // Hooks the simulation and the drawn-position timeline call.
    static void s_SetTiltTarget(void* state, void* unit);         // state: navigator state as a pointer-sized value
    static void s_ApplySprinklerDisplay(void* value, void* unit); // value non-null: shown
    static void s_OnSprinklerChanged(int32_t value, void* unit);  // the unit component's hook

    // The unit's model file for its kind and model name (see the file comment); the LOD rule applies
    // to firemen when characterQuality is not 1 and the "_LOD.sg" companion exists.
    static kxString s_ModelPath(uint32_t entityType, const kxString& model);
    static kxString s_ChooseModelFile(uint32_t entityType, const kxString& model, int32_t characterQuality);
    // The dead model's file: the firemen's folder for firemen and civilians, else the vehicles'.
    static kxString s_DeadModelPath(uint32_t entityType, const kxString& model);
    // The drawn depth (cm, <= 0) of a dead unit: (timer - decay) / vanish x -100.
    static float s_BurialDepth(float timer, float decay, float vanish);
    // The launch speed (cm per particle frame) that carries a drop leaving `nozzle` along `axis` onto
    // `target` while `gravity` (cm per particle frame squared, > 0) pulls it down; 0 when no arc
    // reaches the target that way (no pull, the target at or above the launch line).
    static float s_DrawnJetSpeed(const mmPnt3<float>& nozzle, const mmPnt3<float>& axis, const mmPnt3<float>& target,
                                 float gravity);

    sgINode* GetNode() const { return m_node; }
    void SetNode(sgINode* node) { m_node = node; } // not owned; replaces the built actor as main node
    sgActor* GetActor() const { return m_actor.get(); } // the built actor; null before Init/Setup
    sgActor* GetDeadModel() const { return m_deadActor.get(); }
    diResupplyLink* GetResupplyLink() const { return m_resupplyLink.get(); }
    duWaterWall* GetWaterWall() const { return m_waterWall.get(); }
    sgActor* GetSprinklerActor() const { return m_sprinklerActor.get(); }
    const kxVector<sgParticle*>& GetSprinklerParticles() const { return m_sprinklerParticles; }
    const kxString& GetModel() const { return m_model; }
    const kxString& GetModelFile() const { return m_modelFile; }
    const kxString& GetCurrentSprinkler() const { return m_currentSprinkler; }
    uint32_t GetShadowType() const { return m_shadowType; }
    float GetDeadTimer() const { return m_deadTimer; }
    float GetDeadDecayTime() const { return m_deadDecayTime; }
    float GetDeadVanishTime() const { return m_deadVanishTime; }
    bool GetDisplayActive() const { return m_displayActive; }
    float GetTilt() const { return m_animAngle; }
    float GetTiltTarget() const { return m_targetAngle; }
    float GetWheelAngle() const { return m_wheelRoll / WHEEL_RADIUS; }
    float GetSteering() const { return m_steering; }
    const mmPnt3<float>& GetMeshBoxMin() const { return m_meshMin; }
    const mmPnt3<float>& GetMeshBoxMax() const { return m_meshMax; }
    weEntity* GetEntity() const { return m_entity; }
    sacCoUnit* GetUnit() const { return m_unit; }
    sacCoCivil* GetCivil() const { return m_civil; }
    // The vital state of the unit's simulation actor; -1 without one.
    int32_t GetVitalState() const;

    // Brings the unit's graphics up to date with its entity (after its creation); counted.
    void Refresh() { ++m_refreshes; }
    uint32_t GetRefreshCount() const { return m_refreshes; }

private:
    void BuildBareModel(uint32_t entityType);
    void DeclareSprinklerKeys();
    bool BuildMainActor(const kxString& path, uint32_t type);
    void BuildDeadModel(uint32_t type);
    void UpdateSprinklerModel(int32_t agent);
    float JetSpeed(sgParticle& drops) const; // the drops' launch speed, cm per particle frame
    void BuildElectric();
    void UpdatePickBox();
    void AnimateWheels(const cglSFrameInfo* frame);
    void UpdateDrawnPosition(const cglSFrameInfo* frame);
    void UpdateBurial(const cglSFrameInfo* frame);
    void UpdateQuadTree();
    sacCoSimuActor* SimuActor() const;
    bool HasMainActor() const;
    int32_t AgentSlot() const; // the sprinkler table entry of the current fire agent; -1 without one

    sacCoUnit* m_unit = nullptr;             // link
    iapCoNavigator* m_navigator = nullptr;   // link: its speed status tilts a vehicle's body
    diCoGraphicPosition* m_drawn = nullptr;  // link
    sacCoCivil* m_civil = nullptr;           // link
    sbCoSimplePosition* m_position = nullptr; // link
    kxString m_model;
    kxString m_modelFile;
    kxString m_sprinklers[5]; // water, powder, metal, foam, none
    int32_t m_lastAgent = -1;
    kxString m_currentSprinkler;
    kxString m_deadModel;
    std::unique_ptr<sgActor> m_deadActor;
    float m_deadDecayTime = 4.0f;
    float m_deadVanishTime = 3.0f;
    float m_deadTimer = 0.0f;
    bool m_deadAligned = false;
    std::unique_ptr<sgActor> m_sprinklerActor;
    kxVector<sgParticle*> m_sprinklerParticles; // not owned
    std::unique_ptr<sgGravity> m_sprinklerGravity;
    mmPnt3<float> m_meshMin, m_meshMax;
    mmPnt3<float> m_lastBoxMin, m_lastBoxMax;
    float m_wheelRoll = 0.0f;
    float m_steering = 0.0f;
    float m_impulseCoeff = 1.0f;
    float m_maxDisplacement = 25.0f;
    float m_maxSteering = 0.6283185f;
    float m_springStiffness = 0.6f;
    float m_animAngle = 0.0f;
    float m_targetAngle = 0.0f;
    float m_animDuration = 0.2f;
    float m_animMaxAngle = 0.2f;
    uint32_t m_lastNavState = 0;
    mmMatrix44 m_baseBody, m_lastBody;
    sgParticle* m_electric2 = nullptr; // not owned
    sgParticle* m_electric1 = nullptr; // not owned
    std::unique_ptr<sgActor> m_electric1Actor;
    sgActor* m_electric2Actor = nullptr; // owned by the nozzle's subtree
    bool m_displayActive = false;
    std::unique_ptr<kxVector<sgParticle*>> m_modelParticles;
    sgGraphEngine* m_graph = nullptr;
    sgBuildParams m_params;
    bool m_pendingSprinkler = false;
    bool m_pendingValue = false;
    diCoDispDamageState* m_damage = nullptr;
    geCustomShaderLoader* m_loader = nullptr;
    std::unique_ptr<sgActor> m_actor; // the main actor, owns its subtree
    sgINode* m_node = nullptr;
    uint32_t m_shadowType = 0;
    std::unique_ptr<duSprinklerParticleCB> m_sprinklerCallback;
    diCoParticles* m_particles = nullptr; // link
    sbQuadTreeManager* m_quadtree = nullptr;
    weEntity* m_entity = nullptr;
    uint32_t m_refreshes = 0;
    bool m_notOwned = false; // marked by MarkNotOwned
    diResupplyRecord m_resupplyRecord;              // the simulated unit's supply lists
    std::unique_ptr<diResupplyLink> m_resupplyLink; // vehicles and water canons, attached to the actor
    std::unique_ptr<duWaterWall> m_waterWall;       // water canons
};
