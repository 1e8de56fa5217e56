#pragma once
// The unit component (weCOMP_SAC_UNIT) of firemen and fire vehicles: the player slot that owns the
// unit (set by the fire station that registers it), its waiting post and whether it keeps it when
// stopped, its ranges, the equipment the capacity gates ask about, the value a fire station copies
// from a vehicle into the firemen it carries, and its turrets, ladder, sprinkler and attack postures.
// World units: centimetres; angles in radians.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuActor/sacUnitCanon.h"
#include "SIMU/SimuActor/sacUnitHelico.h"
#include "SIMU/SimuActor/sacUnitScout.h"

#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuBase/sbSPosition.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <set>

class sbDummy;
class sfiCoPoint;
class sfiCoHotPoint;
class sgINode;
class wpPropertySet;

// Called when the sprinkler of a unit is switched on (1) or off (0) by the simulation, so that the
// display starts or stops the jet.
using sacSprinklerSwitchFn = void (*)(int32_t on, void* context);

// The unit kinds ("UNIT.Type", stored in the class files and saves) that the code tells apart; the
// other kinds aim and act as any unit of their entity type.
enum sacEUnitKind : int32_t
{
    sacUNIT_KIND_NONE = 0,
    sacUNIT_KIND_WATER_CANON = 2,
    sacUNIT_KIND_SCOUT = 7,
    sacUNIT_KIND_WATER_TOWER = 15,
    sacUNIT_KIND_LADDER_VEHICLE = 21,
};

// The ranges of a unit that the attack-position test reads.
struct sacUnitAim
{
    float baseRangeCm = 0.0f; // how far its fire agent carries
    float reachCm = 0.0f;     // how far around its aim it may stand (free aim points: 1.5 x this)
};

// The unit's own properties (group "UNIT"): sprinkler, turrets, ladder, texts and voice keys.
struct sacUnitProps
{
    static constexpr uint32_t VOCAL_COUNT = 6;

    bool sprinklerActive = false;
    bool xTurretMoving = false;
    bool zTurretMoving = false;
    uint32_t ladderState = 0;    // displayed: 0 folded, 1 moving, 2 deployed
    uint32_t simLadderState = 0; // simulated: 0 folded, 1 moving, 2 deployed
    float ladderMovingTimeLeft = 0.0f;    // seconds
    float sprinklerMovingTimeLeft = 0.0f; // seconds
    kxString icon;
    kxString publicName;
    kxString familyName; // text key; firemen draw "&FF_Name1" .. "&FF_Name30" at setup
    float turretXRotSpeed = 45.0f; // degrees per second
    float turretXAngle = 0.0f;
    float turretZRotSpeed = 60.0f; // degrees per second
    float turretZAngle = 0.0f;
    float keepSprinklerActiveRange = 1.5707964f;
    float ladderTranslationSpeed = 200.0f; // cm per second
    float ladderMaxLength = 2500.0f;       // cm
    float ladderCurrentLength = 0.0f;      // cm
    float ladderXRotMinAngle = -3.14159f;
    float ladderXRotMaxAngle = 3.14159f;
    kxString vocalSelection[VOCAL_COUNT];
    kxString vocalAcknowledge[VOCAL_COUNT];
    kxString vocalFireOutOfRange;
    kxString vocalFireTooNear;
    kxString vocalReserveEmpty;
    float xSprinklerAngleMax = 1.0472f;
    float distFromNacelToFire = 600.0f;   // cm
    float heightFromNacelToFire = 300.0f; // cm
    float pickBoxSeparator = 0.5f;
};

class sacCoUnit : public sacCoSimuActor
{
public:
    static constexpr uint8_t UNIT_VERSION = 19; // block version written
    static constexpr uint32_t FAMILY_NAME_COUNT = 30;
    static constexpr uint32_t JET_AGENT_COUNT = 5; // water, foam, halon, powder, metal

    sacCoUnit() = default;

    // The actor's setup, then the guard position at the unit's place, the unit properties, a
    // fireman's family name (one draw of the simulation generator) and the simulated ladder states
    // from "Ladder state".
    // The setup also observes XSprinklerAngleMax: a new angle a (script, editor) is stored and turns
    // attack posture 2's nozzle direction to (0, -cos a, sin a).
    void Setup(weEntity* entity, wpPropertySet* props, uint16_t typeId, sacActiveEntityList* active) override;
    // Stops observing the property set, then the actor's release.
    void Release() override;
    // The simulated and settled ladder states take the displayed state ("Ladder state"); also for
    // the owner once the class file has filled the properties.
    void ApplyClassLadderState();
    // The actor's step, the resupply scan of its reserve, then the sprinkler and ladder timers.
    void Update(const cglSFrameInfo* step) override;
    // BEGIN, version 19, the actor's record, then the unit's fields newest first (a block of version
    // b holds those of b down to 1; the scout, helicopter and water canon parts at versions 18, 16
    // and 13 only when the unit has one), END. A block older than 14 puts the sprinkler target at the
    // origin. False when the stream ended.
    bool Serialize(kxStreamIO& stream, uint32_t version) override;

    sacUnitProps& GetProps() { return m_props; }
    const sacUnitProps& GetProps() const { return m_props; }
    const mmPnt3<float>& GetSprinklerTarget() const { return m_sprinklerTarget; }
    // Stores the target as it is (loading, setup); the aiming form below also turns the turret.
    void SetSprinklerTarget(const mmPnt3<float>& target) { m_sprinklerTarget = target; }
    uint32_t GetSettledLadderState() const { return m_settledLadderState; }
    void SetSettledLadderState(uint32_t state) { m_settledLadderState = state; }
    float GetLadderBaseLength() const { return m_ladderBaseLength; }
    // The entity the ladder is put against (its UID), 0 for none.
    uint32_t GetLadderTargetEntity() const { return m_ladderTargetEntity; }
    void SetLadderTargetEntity(uint32_t uid) { m_ladderTargetEntity = uid; }
    bool IsHeroic() const { return m_heroic != 0; }
    void SetHeroic(bool on) { m_heroic = on ? 1 : 0; }
    bool IsResupplyNeighbour(uint32_t uid) const;
    // The unit's resupply lists (its reserve's scan, or the canon's hose to its supplier): the nodes the
    // links end at and, per node, whether it flows.
    const kxVector<sgINode*>& GetResupplyNodes() const { return m_resupplyNodes; }
    const kxVector<uint8_t>& GetResupplyFlows() const { return m_resupplyFlows; }
    // Binds the named dummies of the unit's model below root (root included, depth first, names
    // compared lower-cased): the first "_ROTX" and "_ROTZ" nodes (more than one is reported); the
    // ladder's graphic nodes, "LADDER1" its base (also the X rotation node, and its box's minimum y
    // the base length when it is a mesh), the others its segments, the highest-numbered segment's
    // first graphic child the nacelle; for a vehicle its wheels (every "wheel" node; fewer than four
    // leave none, reported; each placed by the two characters after the last "_" of its name: "FR"
    // slot 0, "F?" slot 1, "?R" the first free even slot from 2, any other pair the first free odd
    // slot from 3; a slot left empty drops it and every later one, reported; their local positions
    // follow in slot order); the sprinkler dummy ("dum_Sprinkler2" with a water canon, else
    // "dum_Sprinkler1"); the turret pivots. The jet gravities, one per fire agent, are taken when
    // given. The actor manager binds every unit as it enters the level, before its first step.
    void BindSceneNodes(sgINode* root, const float* jetGravities = nullptr);
    // The jet gravity of each fire agent (index sacAGENT_*), read from the unit's sprinkler effects:
    // "DISPLAY.WaterSprinkler", "FoamSprinkler", "PowderSprinkler" and "MetalSprinkler" name the
    // effect "Data/Gfx/Effect/<name>.sg", whose gravity node's force strength it is (its ".gravity"
    // side file beside the effect). An agent without a sprinkler, an effect that is missing or one
    // without a gravity node keeps 1.0; more than one gravity node reports "More than one gravity in
    // file [%s]" and the first counts. Every peer reads the same files as the unit enters the level.
    static void s_ReadJetGravities(wpPropertySet* props, float out[JET_AGENT_COUNT]);
    bool IsBound() const { return m_bound; }
    sgINode* GetXRotationNode() const { return m_xRotationNode; }
    sgINode* GetZRotationNode() const { return m_zRotationNode; }
    sgINode* GetLadderBase() const { return m_ladderBase; }
    const kxVector<sgINode*>& GetLadderSegments() const { return m_ladderSegments; }
    sgINode* GetNacelle() const { return m_nacelle; }
    sgINode* GetSprinklerNode() const { return m_sprinklerNode; }
    const mmPnt3<float>& GetXPivot() const { return m_xPivot; }
    const mmPnt3<float>& GetZPivot() const { return m_zPivot; }
    // The downward pull on the jet of the unit's current fire agent (1.0 unless the binding gave one).
    float GetJetGravity() const;
    float GetJetGravity(uint32_t agent) const { return agent < JET_AGENT_COUNT ? m_jetGravity[agent] : 0.0f; }
    const kxVector<sgINode*>& GetWheels() const { return m_wheels; }
    const kxVector<mmPnt3<float>>& GetWheelPositions() const { return m_wheelPositions; }

    int32_t GetOwner() const { return m_owner; } // player slot, 0 to 3
    void SetOwner(int32_t slot) { m_owner = slot; }

    // Nothing while the unit carries an entity: a carrier neither faints nor dies.
    void CheckVitalState() override;

    uint8_t GetKeepPost() const { return m_keepPost; } // non-zero: a stop leaves the waiting post where it is
    void SetKeepPost(uint8_t keep) { m_keepPost = keep; }
    const mmPnt3<float>& GetWaitingPost() const { return m_waitingPost; }
    void SetWaitingPost(const mmPnt3<float>& post) { m_waitingPost = post; }

    sacUnitAim& GetAim() { return m_aim; }
    const sacUnitAim& GetAim() const { return m_aim; }

    // The entity a fireman carries ("Carried Entity"); 0 when none.
    uint32_t GetCarriedEntity() const { return m_carriedEntity; }
    // A new value detaches the entity carried so far from the unit's position and attaches the new
    // one (not 0); the value already stored changes nothing.
    void SetCarriedEntity(uint32_t uid);
    // The equipment the capacity gates ask about: an aerial ladder (and whether it stands deployed),
    // a water canon part (kind 2) and the marker of a stand-in unit that takes no passenger.
    bool HasLadder() const { return m_hasLadder; }
    // The simulated ladder ("Sim Ladder state"): 1 moving, 2 deployed, 0 folded; false without a ladder.
    bool IsLadderMoving() const { return m_hasLadder && m_props.simLadderState == 1; }
    bool IsLadderDeployed() const { return m_hasLadder && m_props.simLadderState == 2; }
    bool IsLadderFolded() const { return m_hasLadder && m_props.simLadderState == 0; }
    // Gives or takes the ladder, settled deployed or folded (simulated, settled and displayed states).
    void SetLadder(bool has, bool deployed)
    {
        m_hasLadder = has;
        m_props.simLadderState = m_settledLadderState = m_props.ladderState = deployed ? 2u : 0u;
    }
    bool HasWaterCanon() const { return m_canon != nullptr; }
    bool IsWaterCanonDeployed() const { return m_canon && m_canon->IsDeployed(); }
    // The parts of the unit's kind: a water canon for kind 2 and a scout rope for kind 7 (made by
    // Setup), a helicopter (never made by Setup; given by the rest of the program). Null when none.
    sacUnitCanon* GetCanonPart() const { return m_canon.get(); }
    sacUnitScout* GetScoutPart() const { return m_scout.get(); }
    sacUnitHelico* GetHelicopterPart() const { return m_helicopter.get(); }
    void GiveHelicopterPart() { m_helicopter = std::make_unique<sacUnitHelico>(); }
    // Makes and sets up the water canon part, as Setup does for kind 2 (a unit whose kind is given
    // after its setup) on the property set given, else the entity's; nothing when it has one.
    void GiveCanonPart(wpPropertySet* props = nullptr);
    bool IsFakeUnit() const { return m_fake; }
    void SetFakeUnit(bool fake) { m_fake = fake; }
    // Whether a world point (cm) lies in a pick box of the unit. PICK_LADDER: a unit with a ladder and
    // no sprinkler dummy, the point inside the local box (bounds included) of a graphic node of the
    // ladder subtree, each node testing it in its own frame. Other parts: the point in the frame of the
    // unit's scene node, inside the position component's local box cut across its y axis at the
    // fraction PickBoxSeparator of its length: PICK_CABIN keeps the part from the cut to the maximum,
    // PICK_BACK the part from the minimum to the cut, any other part the whole box. False without the
    // node (or with a singular node matrix).
    enum : int32_t
    {
        PICK_CABIN = 0,
        PICK_BACK = 1,
        PICK_LADDER = 2,
    };
    bool IsPointInPickBox(const mmPnt3<float>& point, int32_t part) const;
    // The level entity of a unique id; null for 0 or an id not in use.
    static weEntity* s_FindEntity(uint32_t uid);

    // The 32-bit value copied from a vehicle into each fireman that embarked in it.
    uint32_t GetEmbarkValue() const { return m_embarkValue; }
    void SetEmbarkValue(uint32_t value) { m_embarkValue = value; }


    // ---- Equipment: turrets, ladder, sprinkler and attack postures. Angles in radians (X negative
    // upwards, Z the heading, 0 along the unit's -y), distances in cm. The turret angles and the
    // ladder length are simulation state: they move in the fixed step (StepEquipment) and the frame
    // only places the scene nodes from them (UpdateAnims).

    // One step of an angle towards a target: the difference is taken the short way round; within
    // 0.001 the target itself; else at most dt x speed (radians per second). Not wrapped.
    static float RotateTowards(float target, float current, float dt, float speed);
    // The world matrix of a pose, as its position component places the drawn model: rotations about
    // z, x, y (in this order), then the translation.
    static mmMatrix44 s_TransformOf(const sbSPosition& pose);
    // The unit's simulated pose (the origin without a position component).
    sbSPosition GetPose() const;

    // The heading that turns the turret from its Z pivot towards the point (see the tilt allowance
    // of a sprinkler unit without ladder). False, yaw 0, without a Z rotation node.
    bool ComputeTurretYaw(const sbSPosition& pose, const mmPnt3<float>& point, float& yaw) const;
    // The ladder pose that puts its tip on the point: Z angle, X angle (negative upwards) and length.
    // False without a ladder, when the point is beyond the longest ladder, or the angle is outside
    // its limits; the outputs are written before each test.
    bool ComputeLadderPose(const sbSPosition& pose, const mmPnt3<float>& point, float& zAngle, float& xAngle,
                           float& length) const;
    bool CanLadderReach(const sbSPosition& pose, const mmPnt3<float>& point) const;
    // A water tower's nacelle point to water the fire point from; true when the ladder reaches it.
    bool PlaceNacelle(const sbSPosition& pose, const mmPnt3<float>& fire, mmPnt3<float>& nacelle) const;
    // The ladder's world direction from its base (the unit's -y without a ladder).
    mmPnt3<float> GetLadderDirection() const;

    // Orders the simulated ladder; the timers of the fixed step settle it.
    void DeployLadderTo(const mmPnt3<float>& point, uint32_t entity);
    void FoldLadder();
    void ComputeLadderMoveTime(const mmPnt3<float>& target);
    const mmPnt3<float>& GetLadderTarget() const { return m_ladderTarget; }
    bool IsLadderTargetActive() const { return m_ladderTargetActive != 0; }
    bool IsLadderInUse() const { return m_ladderUsers != 0; }
    uint32_t GetLadderUsers() const { return m_ladderUsers; }
    void AddLadderUser(bool add);
    // At the end of a load: a moving or deployed ladder settles on its target, others fold. Called
    // by reading the record, and again by the binding when the record was read before it.
    void RestoreLadderAfterLoad();

    // Aims the sprinkler at the point: the turn time, the target, the wanted heading; a turn wider
    // than KeepSprinklerActiveRange switches the sprinkler off (the callback is told once).
    void SetSprinklerTarget(const mmPnt3<float>& target, const mmPnt3<float>& secondary);
    const mmPnt3<float>& GetSprinklerSecondary() const { return m_sprinklerSecondary; }
    void SetSprinklerSwitchCallback(sacSprinklerSwitchFn callback, void* context)
    {
        m_sprinklerSwitch = callback;
        m_sprinklerSwitchContext = context;
    }
    // Switches the sprinkler; a change is told to the callback, when one is installed.
    void SwitchSprinkler(bool on);
    bool IsJetDirty() const { return m_jetDirty != 0; }
    void SetJetDirty() { m_jetDirty = 1; }
    // The elevation kept for the turret (-0.7 until an aim stores one).
    float GetAimElevation() const { return m_aimElevation; }
    void SetAimElevation(float elevation) { m_aimElevation = elevation; }
    // The jet's launch from the sprinkler dummy (or the chosen posture's nozzle) to the sprinkler
    // target, for the display: recomputed when the jet is dirty, the dummy exists and the sprinkler
    // is on.
    void UpdateSprinklerJet();
    const mmPnt3<float>& GetJetSpeeds() const { return m_jetSpeeds; }
    float GetJetLaunchSpeed() const { return m_jetLaunchSpeed; }
    // The vehicle's turret elevation that waters the point with the lowest launch speed (a water
    // tower: its nacelle's). False for firemen, or when no elevation reaches.
    bool ComputeSprinklerAim(const sbSPosition& pose, const mmPnt3<float>& point, float& elevation);

    // The nozzle positions and directions of the four attack postures (see the table in the .cpp), a
    // fireman's measured on model (the unit's drawn model; null: the one its position holds).
    void CaptureAttackPostures(sgINode* model = nullptr);
    const mmPnt3<float>& GetPostureNozzlePosition(int32_t index) const { return m_postureNozzle[index & 3]; }
    const mmPnt3<float>& GetPostureNozzleDirection(int32_t index) const { return m_postureDirection[index & 3]; }
    void SetPostureNozzle(int32_t index, const mmPnt3<float>& position, const mmPnt3<float>& direction)
    {
        m_postureNozzle[index & 3] = position;
        m_postureDirection[index & 3] = direction;
    }
    // The posture a fireman or vehicle attacks the target from: tag, nozzle, direction, the attack
    // zone's fourth bit and the index. False (tag "attackfire", index -1) when none reaches.
    bool ChooseAttackPosture(const char*& tag, const mmPnt3<float>& attacker, const mmPnt3<float>& target,
                             const sfiCoHotPoint* hotPoint, mmPnt3<float>& nozzle, mmPnt3<float>& direction,
                             bool& fourthBit, int32_t& index) const;
    bool GetPostureNozzle(int32_t index, const mmPnt3<float>& actor, const mmPnt3<float>& target,
                          mmPnt3<float>& nozzle, mmPnt3<float>& direction) const;
    void SetChosenPosture(int32_t index) { m_chosenPosture = index; }
    int32_t GetChosenPosture() const { return m_chosenPosture; }
    // The frame of posture k's nozzle with the turret aimed at the point.
    void GetAimedNozzleMatrix(mmMatrix44& out, const sbSPosition& pose, int32_t posture,
                              const mmPnt3<float>& point) const;

    // The unit's attack power on the fire point: FireAttackPower x the efficiency of its agent on
    // the point's type x the difficulty's FireAttackPower (1 without a point or a unit set; 0, and
    // "Bad Fire Agent on fire %d", for an agent and type outside the table).
    float GetFireAttackPower(const sfiCoPoint* point) const;
    bool IsSuitableAgent(const sfiCoPoint* point) const;
    bool IsBestAgent(const sfiCoPoint* point) const;

    // The fixed step of the turret and the ladder (dt seconds): angles and length move towards the
    // sprinkler or ladder target.
    void StepEquipment(float dt);
    // Per frame: the jet, then the scene nodes placed from the simulated angles and length.
    void UpdateAnims(const cglSFrameInfo* frame);
    // The world position of a dummy on the turret or ladder nodes with the ladder settled on its
    // target (ComputeLadderPose; the current pose when the target is out of reach or inactive), as
    // every peer computes it whatever the display shows; the nodes and the simulated values are put
    // back afterwards.
    mmPnt3<float> DummyPositionAtLadderTarget(const sbDummy& dummy);
    // The display setters: place the nodes and store the values.
    void SetTurretZAngle(float angle);
    void SetTurretXAngle(float angle);
    void SetLadderXAngle(float angle);
    void SetLadderLength(float length);

private:
    // The turret/ladder frame: the pose's transform moved by the Z pivot and turned by z, then moved
    // by the X pivot and turned by x (each part only with its node).
    mmMatrix44 TurretFrame(const sbSPosition& pose, float zAngle, float xAngle) const;
    void KeepNacelleLevel();
    void StepTurret(float dt);
    void StepLadder(float dt);

    static bool s_OnSprinklerAngleMax(const kxString* group, const kxString* name, const void* proposed, void* user);

    // Read by every simulation step of every unit: first, together (the props' countdowns follow).
    std::unique_ptr<sacUnitHelico> m_helicopter;
    bool m_bound = false;
    uint32_t m_carriedEntity = 0;
    kxVector<sgINode*> m_resupplyNodes;
    kxVector<uint8_t> m_resupplyFlows;
    std::set<uint32_t> m_resupplyUids;
    // After the resupply lists it writes: destroyed before them.
    std::unique_ptr<sacUnitCanon> m_canon;
    sacUnitProps m_props;
    mmPnt3<float> m_sprinklerTarget{0.0f, 0.0f, 0.0f};
    mmPnt3<float> m_sprinklerSecondary{0.0f, 0.0f, 0.0f};
    mmPnt3<float> m_ladderTarget{0.0f, 0.0f, 0.0f};
    uint8_t m_ladderTargetActive = 0;
    uint32_t m_ladderTargetEntity = 0;
    uint32_t m_ladderUsers = 0;
    uint32_t m_settledLadderState = 0;
    uint8_t m_jetDirty = 0;
    uint8_t m_heroic = 0;
    float m_ladderBaseLength = 0.0f;
    void BindWheels(sgINode& root);

    std::unique_ptr<sacUnitScout> m_scout;
    sgINode* m_xRotationNode = nullptr; // scene nodes: not owned
    sgINode* m_zRotationNode = nullptr;
    sgINode* m_ladderBase = nullptr;
    kxVector<sgINode*> m_ladderSegments;
    sgINode* m_nacelle = nullptr;
    sgINode* m_sprinklerNode = nullptr;
    mmPnt3<float> m_xPivot{0.0f, 0.0f, 0.0f};
    mmPnt3<float> m_zPivot{0.0f, 0.0f, 0.0f};
    float m_jetGravity[JET_AGENT_COUNT] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    bool m_ladderRestorePending = false; // read from a record before the model was bound
    kxVector<sgINode*> m_wheels; // not owned; by slot
    kxVector<mmPnt3<float>> m_wheelPositions;
    int32_t m_owner = 0;
    uint8_t m_keepPost = 0;
    mmPnt3<float> m_waitingPost{0.0f, 0.0f, 0.0f};
    sacUnitAim m_aim;
    bool m_hasLadder = false;
    bool m_fake = false;
    uint32_t m_embarkValue = 0;
    sacSprinklerSwitchFn m_sprinklerSwitch = nullptr;
    void* m_sprinklerSwitchContext = nullptr;
    float m_aimElevation = -0.7f;
    mmPnt3<float> m_jetSpeeds{0.0f, 0.0f, 0.0f};
    float m_jetLaunchSpeed = 0.0f;
    mmPnt3<float> m_postureNozzle[4];
    mmPnt3<float> m_postureDirection[4] = {{0.0f, -0.98f, 0.173f}, {0.0f, -0.866f, 0.5f}, {0.0f, -0.5f, 0.866f},
                                           {0.0f, -0.5f, 0.866f}};
    int32_t m_chosenPosture = -1;
    wpPropertySet* m_observedProps = nullptr; // the set whose XSprinklerAngleMax this unit observes
    // The values the scene nodes were last placed with (NaN: never).
    float m_placedZ = std::numeric_limits<float>::quiet_NaN();
    float m_placedX = std::numeric_limits<float>::quiet_NaN();
    float m_placedLength = std::numeric_limits<float>::quiet_NaN();
};
