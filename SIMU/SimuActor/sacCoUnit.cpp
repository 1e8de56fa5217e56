/*
 * Runs a playable rescue unit: binds its settings, finds the moving nodes of its model, and
 * simulates its turret, ladder and water jet. Setup declares the properties, BindSceneNodes then
 * resolves nodes, pivots and nozzle poses, and the equipment is stepped only after that binding.
 * Orders such as DeployLadderTo and SetSprinklerTarget just store targets and timers; Update moves
 * the angles and length in m_props towards them, and UpdateAnims copies the result onto the nodes
 * and refreshes the jet. Reach and aim queries build hypothetical frames from the pivots, so they
 * can be asked for a pose the unit does not hold. Serialize stores this state, and a ladder saved
 * in mid-move is settled once the model is bound.
 */
#include "SIMU/SimuActor/sacCoUnit.h"
#include "WORLD/WorldEntity/weComponentCast.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Graph3D/Particle/sysForceMdl.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneImport/siGraphBank.h"
#include "KXLIB/SceneImport/siNode.h"
#include "KXLIB/SceneObject/sgForceField.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuBase/sbActionFindByRootName.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxError.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <string>

// Entity and props may each be null; the blocks that need them are then skipped. The base runs
// first, and ApplyClassLadderState comes last because it copies the ladder state that the property
// declarations bind.
void sacCoUnit::Setup(weEntity* entity, wpPropertySet* props, uint16_t typeId, sacActiveEntityList* active)
{
    sacCoSimuActor::Setup(entity, props, typeId, active);
    if (m_unitType == sacUNIT_KIND_WATER_CANON)
        GiveCanonPart(props);
    // The waiting post starts where the unit stands. Without a position component of the expected
    // kind it keeps the value it had.
    if (weComponent* c = entity ? entity->GetComponent(weCOMP_SB_ENTITY_POSITION) : nullptr)
        if (auto* position = weComponentCast<sbCoSimplePosition>(c))
        {
            sbSPosition pose;
            position->GetPosition(pose);
            m_waitingPost = pose.position;
        }
    if (props)
    {
        // Each declaration hands over the address of a field, so this object must outlive the use
        // of those bindings. Units differ between fields: rotation speeds are in degrees per
        // second and get multiplied by kDegToRad where used, while the angles are in radians and
        // the lengths in cm.
        sacUnitProps& p = m_props;
        const char* U = "UNIT";
        props->DeclareBool(U, "SprinklerActive", &p.sprinklerActive, 0x09, "Sprinkler switched on");
        props->DeclareBool(U, "XTurretMoving", &p.xTurretMoving, 0x09, "X turret rotating");
        props->DeclareBool(U, "ZTurretMoving", &p.zTurretMoving, 0x09, "Z turret rotating");
        props->DeclareU32(U, "Ladder state", &p.ladderState, 0x09, "Displayed ladder state");
        props->DeclareU32(U, "Sim Ladder state", &p.simLadderState, 0x09, "Simulated ladder state");
        props->DeclareF32(U, "LadderMovingTimeLeft", &p.ladderMovingTimeLeft, 0x09, "Seconds until the ladder stops");
        props->DeclareF32(U, "SprinklerMovingTimeLeft", &p.sprinklerMovingTimeLeft, 0x09,
                          "Seconds until the sprinkler stops");
        props->DeclareString(U, "Icon", &p.icon, 0x01, "Overlay texture");
        props->DeclareString(U, "PublicName", &p.publicName, 0x01, "Class name shown to the player");
        props->DeclareString(U, "FamilyName", &p.familyName, 0x09, "Family name text key");
        props->DeclareF32(U, "Turret_X_Rot_Speed", &p.turretXRotSpeed, 0, "Degrees per second");
        props->DeclareF32(U, "Turret_X_Current_Angle", &p.turretXAngle, 0x08, "Radians");
        props->DeclareF32(U, "Turret_Z_Rot_Speed", &p.turretZRotSpeed, 0, "Degrees per second");
        props->DeclareF32(U, "Turret_Z_Current_Angle", &p.turretZAngle, 0x08, "Radians");
        props->DeclareF32(U, "KeepSprinklerActiveRange", &p.keepSprinklerActiveRange, 0,
                          "Largest turret turn that keeps the sprinkler on");
        props->DeclareU32(U, "Carried Entity", &m_carriedEntity, 0x09, "Entity carried");
        props->DeclareF32(U, "Ladder_Translation_Speed", &p.ladderTranslationSpeed, 0, "cm per second");
        props->DeclareF32(U, "Ladder_Max_Length", &p.ladderMaxLength, 0, "cm");
        props->DeclareF32(U, "Ladder_Current_Length", &p.ladderCurrentLength, 0x08, "cm");
        props->DeclareF32(U, "Ladder_X_Rot_Min_Angle", &p.ladderXRotMinAngle, 0, "Radians");
        props->DeclareF32(U, "Ladder_X_Rot_Max_Angle", &p.ladderXRotMaxAngle, 0, "Radians");
        // Property names count from 1 and the array from 0, so VocalSelection1 fills
        // vocalSelection[0].
        for (uint32_t i = 0; i < sacUnitProps::VOCAL_COUNT; ++i)
            props->DeclareString(U, ("VocalSelection" + std::to_string(i + 1)).c_str(), &p.vocalSelection[i], 0x01,
                                 "Voice key played on selection");
        for (uint32_t i = 0; i < sacUnitProps::VOCAL_COUNT; ++i)
            props->DeclareString(U, ("VocalAcknowledge" + std::to_string(i + 1)).c_str(), &p.vocalAcknowledge[i],
                                 0x01, "Voice key played on an order");
        props->DeclareString(U, "VocalFireOutOfRange", &p.vocalFireOutOfRange, 0x01, "Voice key: fire too far");
        props->DeclareString(U, "VocalFireTooNear", &p.vocalFireTooNear, 0x01, "Voice key: fire too near");
        props->DeclareString(U, "VocalReserveEmpty", &p.vocalReserveEmpty, 0x01, "Voice key: reserve empty");
        // Kept, so that a script or the editor can change it; the change also turns posture 2's nozzle.
        props->DeclareF32(U, "XSprinklerAngleMax", &p.xSprinklerAngleMax, wpFLAG_KEPT,
                          "Largest downward sprinkler elevation");
        // Drops the registration left by an earlier Setup, so that running Setup again does not
        // leave this unit registered on a previous set.
        if (m_observedProps)
            m_observedProps->RemoveObserver(U, "XSprinklerAngleMax", &s_OnSprinklerAngleMax, this);
        // The set is remembered only when it accepted the observer, because Release uses this
        // pointer to unregister.
        if (props->AddObserver(U, "XSprinklerAngleMax", &s_OnSprinklerAngleMax, this))
            m_observedProps = props;
        props->DeclareF32(U, "DistFromNacelToFire", &p.distFromNacelToFire, 0, "Nacelle to fire, horizontal, cm");
        props->DeclareF32(U, "HeightFromNacelToFire", &p.heightFromNacelToFire, 0, "Nacelle to fire, vertical, cm");
        props->DeclareF32(U, "PickBoxSeparator", &p.pickBoxSeparator, 0, "Cabin share of the vehicle box");
        // Second name for the field already bound as UNIT / SprinklerActive: both properties read
        // and write the same bool.
        props->DeclareBool("SPRINKLER", "SimActive", &p.sprinklerActive, 0x08, "Sprinkler switched on");
        props->DeclareBool(U, "FakeUnit", &m_fake, 0,
                           "Set this unit as fake : remove it from minimap, cannot be selected, command embark is "
                           "impossible");
    }
    if (m_unitType == sacUNIT_KIND_SCOUT)
    {
        m_scout = std::make_unique<sacUnitScout>();
        m_scout->Setup(entity, props);
    }
    // Firemen get a drawn family name, which replaces the one the property gave. The added 1 makes
    // the keys start at 1: a remainder of 0 gives &FF_Name1.
    if (entity && entity->GetType() == sbENTITY_FIREMAN)
    {
        const int32_t n = 1 + sbSimUtil::s_Rand() % static_cast<int32_t>(FAMILY_NAME_COUNT);
        m_props.familyName.Format("&FF_Name%d", n);
    }
    // The motions every unit plays keep loaded for the level (tags the class lacks are skipped).
    if (sanCoAnimPlayer* player = AnimPlayer())
        for (const char* tag : {"WAIT1", "WAIT2", "WAIT3", "WALK", "RUN", "FAINT", "ATTACKFIRE", "ATTACKFIRE_UP",
                                "ATTACKFIRE_DOWN", "ATTACKFIRE_CLOCHE"})
            player->PreloadTag(tag);
    ApplyClassLadderState();
}

// The observer was registered with a raw pointer to this unit, so it has to be removed before the
// unit goes away; otherwise a later change of the property would call into a dead object. Clearing
// the pointer makes a second Release harmless here.
void sacCoUnit::Release()
{
    if (m_observedProps)
        m_observedProps->RemoveObserver("UNIT", "XSprinklerAngleMax", &s_OnSprinklerAngleMax, this);
    m_observedProps = nullptr;
    sacCoSimuActor::Release();
}

// Called with the proposed value, which is read as a float. It stores the angle and rebuilds the
// direction of posture 2 from it, since that direction is otherwise only computed when the model
// is bound. For 0.5236 rad (30 degrees) the direction becomes (0, -0.866, 0.5): forward is -y and
// up is +z.
bool sacCoUnit::s_OnSprinklerAngleMax(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* self = static_cast<sacCoUnit*>(user);
    const float a = *static_cast<const float*>(proposed);
    self->m_props.xSprinklerAngleMax = a;
    self->m_postureDirection[2] = mmPnt3<float>(0.0f, -std::cos(a), std::sin(a));
    return true;
}

// Creates the canon part once; further calls return at once and keep the existing part. Without
// props it falls back on the entity's own property set. The part receives pointers to this unit's
// resupply lists, the same lists that Update passes to ResupplyScan, so these members must stay in
// place as long as the part lives.
void sacCoUnit::GiveCanonPart(wpPropertySet* props)
{
    if (m_canon)
        return;
    m_canon = std::make_unique<sacUnitCanon>();
    weEntity* entity = GetEntity();
    // The fire manager's links are found when the wall needs them.
    m_canon->Setup(entity, props ? props : (entity ? entity->GetPropertySet() : nullptr), GetActiveList(), nullptr, &m_resupplyNodes,
                   &m_resupplyFlows);
}

// Three values describe the ladder: ladderState is the shown one, simLadderState the timed one,
// and m_settledLadderState the state that a running move started from. The code uses 0 for folded,
// 1 for moving and 2 for deployed. All three start equal, so no move is pending.
void sacCoUnit::ApplyClassLadderState()
{
    m_props.simLadderState = m_props.ladderState;
    m_settledLadderState = m_props.ladderState;
}

// The base is updated even with a null step; the rest needs the frame time. The timers are
// advanced before StepEquipment, which moves the real angles and length. The timed state and the
// stepped pose are separate and need not finish in the same frame.
void sacCoUnit::Update(const cglSFrameInfo* step)
{
    sacCoSimuActor::Update(step);
    if (!step)
        return;
    weEntity* entity = GetEntity();
    auto* capacity = entity ? weComponentCast<sacCoCapacity>(entity->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
    if (sacCapacityReserve* reserve = capacity ? capacity->GetReserve() : nullptr)
    {
        weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
        reserve->ResupplyScan(step, entity, weComponentCast<sbCoSimplePosition>(c), m_resupplyNodes, m_resupplyFlows,
                              m_resupplyUids);
    }
    if (m_canon)
        m_canon->Update(step);
    if (m_helicopter)
        m_helicopter->Update(step);
    const float dt = step->dt;
    // While the sprinkler is still turning to a new target, a unit with a ladder counts as
    // deployed in the timed state.
    if (m_props.sprinklerMovingTimeLeft > 0.0f)
    {
        m_props.sprinklerMovingTimeLeft -= dt;
        if (HasLadder())
            m_settledLadderState = m_props.simLadderState = 2;
    }
    // When the time runs out the state flips to the opposite of where the move started:
    // DeployLadderTo stores 0 and ends at 2, FoldLadder stores 2 and ends at 0. The flip is only
    // reached from a time above zero, which is why ComputeLadderMoveTime gives 0.001 and not 0 for
    // a ladder that is already folded.
    if (m_props.ladderMovingTimeLeft > 0.0f)
    {
        m_props.ladderMovingTimeLeft -= dt;
        if (m_props.ladderMovingTimeLeft <= 0.0f)
            m_settledLadderState = m_props.simLadderState = m_settledLadderState == 0 ? 2u : 0u;
    }
    StepEquipment(dt);
}

namespace
{
// The nodes below root (root included, depth first) whose lower-cased name contains the text.
kxVector<sgINode*> FindNodes(sgINode& root, const char* text)
{
    sbActionFindByRootName finder(text);
    sgTraverser traverser;
    traverser.Traverse(finder, root);
    return finder.GetFound();
}

// The number read after the first "LADDER" of a name (0 when none).
int32_t LadderNumber(const char* name)
{
    // The search is case sensitive and 6 is the length of LADDER. LADDER3 gives 3; a name with no
    // digits right after the word gives 0, as strtol does.
    const char* at = std::strstr(name, "LADDER");
    return at ? static_cast<int32_t>(std::strtol(at + 6, nullptr, 10)) : 0;
}
} // namespace

// Resolves the nodes that the rest of the class works on. The order matters: the pivots and the
// sprinkler node must be known before CaptureAttackPostures, and the ladder base before
// RestoreLadderAfterLoad. The canon part must already exist, because it decides which sprinkler
// dummy is looked up. A null root or a missing entity leaves the unit unbound; null gravities keep
// the values already held.
void sacCoUnit::BindSceneNodes(sgINode* root, const float* jetGravities)
{
    weEntity* entity = GetEntity();
    if (!root || !entity)
        return;
    m_bound = true;
    if (m_scout)
        m_scout->BindToModel(root);
    const char* rootName = root->GetName().GetText();

    // Turret rotation dummies: the first match of each.
    const kxVector<sgINode*> rotX = FindNodes(*root, "_ROTX");
    if (rotX.size() > 1)
        kxERROR(kxERR_FAILED, "More than one X rotation dummy in graphic node [%s]", rootName);
    m_xRotationNode = rotX.empty() ? nullptr : rotX[0];
    const kxVector<sgINode*> rotZ = FindNodes(*root, "_ROTZ");
    if (rotZ.size() > 1)
        kxERROR(kxERR_FAILED, "More than one Z rotation dummy in graphic node [%s]", rootName);
    m_zRotationNode = rotZ.empty() ? nullptr : rotZ[0];

    // The ladder: its base ("LADDER1", also the X rotation node), its segments and the nacelle.
    m_ladderBase = nullptr;
    // Emptied first, so that binding another model does not leave pointers to nodes of the
    // previous one.
    m_ladderSegments.clear();
    m_nacelle = nullptr;
    for (sgINode* node : FindNodes(*root, "LADDER"))
    {
        // Dummies and other nodes that are not graphic can carry LADDER in their name too; they
        // are neither base nor segment.
        if (!node->IsKindOf(sgCLASS_GRAPHIC))
            continue;
        if (std::strstr(node->GetName().GetText(), "LADDER1"))
        {
            m_ladderBase = node;
            // Replaces any _ROTX dummy found above: on a ladder unit the base itself carries the
            // elevation.
            m_xRotationNode = node;
        }
        else
            m_ladderSegments.push_back(node);
    }
    sgINode* top = nullptr;
    int32_t topNumber = 0;
    // The segment with the highest number is the outermost one, and its first graphic child is
    // taken as the nacelle. With LADDER2, LADDER3 and LADDER4 the child comes from LADDER4. A
    // segment without a number counts as 0 and is never chosen, so a model with no numbered
    // segment has no nacelle.
    for (sgINode* segment : m_ladderSegments)
    {
        const int32_t number = LadderNumber(segment->GetName().GetText());
        if (number > topNumber)
        {
            top = segment;
            topNumber = number;
        }
    }
    for (int32_t i = 0; top && i < top->GetChildCount(); ++i)
        if (top->GetChild(i) && top->GetChild(i)->IsKindOf(sgCLASS_GRAPHIC))
        {
            m_nacelle = top->GetChild(i);
            break;
        }
    m_ladderBaseLength = 0.0f;
    // The ladder runs along -y from its pivot, so its retracted length is the distance to the low
    // y side of the box: a min.y of -800 gives 800. A base that is not exactly of the mesh class
    // leaves the length at 0.
    if (m_ladderBase && m_ladderBase->GetClassId() == sgCLASS_MESH)
        m_ladderBaseLength = std::fabs(static_cast<sgGraphic*>(m_ladderBase)->GetBoundingBox().min.y);
    if (m_ladderBase)
        m_hasLadder = true;

    if (entity->GetType() == sbENTITY_FIREVEHICLE)
        BindWheels(*root);

    // A unit with the canon part sprays from the second dummy, the others from the first. No match
    // leaves the node null, and StepEquipment then treats the unit as one without a turret jet.
    const kxVector<sgINode*> sprinkler = FindNodes(*root, m_canon ? "dum_Sprinkler2" : "dum_Sprinkler1");
    m_sprinklerNode = sprinkler.empty() ? nullptr : sprinkler[0];

    // Turret pivots, as the model places them.
    if (m_zRotationNode)
        m_zPivot = m_zRotationNode->GetLocalPosition();
    if (m_xRotationNode)
        m_xPivot = m_xRotationNode->GetLocalPosition();

    // The jet's gravity for each fire agent, once, here; never written later.
    if (jetGravities)
        for (uint32_t agent = 0; agent < JET_AGENT_COUNT; ++agent)
            m_jetGravity[agent] = jetGravities[agent];
    // The ladder is never shorter than its base, and the folded tests compare the current length
    // with exactly this value.
    if (m_ladderBase && m_props.ladderCurrentLength < m_ladderBaseLength)
        m_props.ladderCurrentLength = m_ladderBaseLength;
    CaptureAttackPostures(root);
    // The flag is raised by Serialize when the unit was read before its model was bound.
    if (m_ladderRestorePending)
        RestoreLadderAfterLoad();
}

// An agent outside the table, or a unit with no capacity set, uses the first entry.
float sacCoUnit::GetJetGravity() const
{
    const sacUnitCapacitiesSet* set = CapacitySet();
    const int32_t agent = set ? set->reserve.fireAgent : 0;
    return (agent >= 0 && agent < static_cast<int32_t>(JET_AGENT_COUNT)) ? m_jetGravity[agent] : m_jetGravity[0];
}

namespace
{
// Collects depth first, so the caller's first entry is the first gravity in tree order. The depth
// limit stops the recursion on graphs nested deeper than MAX_DEPTH.
void CollectGravities(const siNode& node, kxVector<const siNode*>& out, uint32_t depth)
{
    if (depth > siNode::MAX_DEPTH)
        return;
    if (node.classId == sgCLASS_GRAVITY)
        out.push_back(&node);
    for (const std::unique_ptr<siNode>& child : node.children)
        if (child)
            CollectGravities(*child, out, depth + 1);
}

// The strength of the effect's gravity node, when the effect has one that loads.
bool EffectGravity(const kxString& effect, float& strength)
{
    // On each failure path the strength is left untouched, so the caller's default stays in force.
    kxString path;
    path.Format("Data/Gfx/Effect/%s.sg", effect.GetText());
    if (!kxFileExists(path, true))
        return false;
    siGraphBank* bank = siGraphBank::GetInstance();
    const std::shared_ptr<siGraph> graph = bank ? bank->GetGraph(path) : nullptr;
    if (!graph || !graph->GetRoot())
        return false;
    // These are raw pointers into the graph, valid because the shared pointer above is held until
    // the function ends.
    kxVector<const siNode*> gravities;
    CollectGravities(*graph->GetRoot(), gravities, 0);
    if (gravities.empty())
        return false;
    if (gravities.size() > 1)
        kxERROR(kxERR_FAILED, "More than one gravity in file [%s]", path.GetText());
    // The side file: the node's name, its extension (if any) replaced by "gravity", beside the effect.
    std::string name = gravities[0]->name.GetText();
    // Cuts at the last dot only: a node called jet.a.max leads to jet.a.gravity, and a name
    // without a dot is used whole.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    kxString side;
    side.Format("Data/Gfx/Effect/%s.gravity", name.c_str());
    sgGravity node(false);
    if (!node.Load(side) || !node.GetForce())
        return false;
    strength = node.GetForce()->m_strength;
    return true;
}
} // namespace

// Fills one gravity strength per fire agent, in the array layout that BindSceneNodes copies. Each
// starts at 1, and stays there if there are no props, the agent has no sprinkler effect, or the
// effect's gravity cannot be loaded.
void sacCoUnit::s_ReadJetGravities(wpPropertySet* props, float out[JET_AGENT_COUNT])
{
    for (uint32_t agent = 0; agent < JET_AGENT_COUNT; ++agent)
        out[agent] = 1.0f;
    if (!props)
        return;
    struct Sprinkler
    {
        uint32_t agent;
        const char* key;
    };
    static const Sprinkler kSprinklers[] = {{sacAGENT_WATER, "WaterSprinkler"},
                                            {sacAGENT_FOAM, "FoamSprinkler"},
                                            {sacAGENT_POWDER, "PowderSprinkler"},
                                            {sacAGENT_METAL, "MetalSprinkler"}};
    for (const Sprinkler& s : kSprinklers)
    {
        // Declared without keeping: the name comes from the unit's class and the set is left as it was.
        kxString effect;
        props->DeclareString("DISPLAY", s.key, &effect, 0);
        float strength = 1.0f;
        if (!effect.IsEmpty() && EffectGravity(effect, strength))
            out[s.agent] = strength;
    }
}

// Orders the wheels by the two letters after the last underscore of their name. Right wheels take
// even slots and left ones odd slots; the front pair takes 0 and 1 and the others fill from 2 and
// 3. Six wheels ending in _FR, _FL, _BR, _BL, _BR, _BL land in slots 0 to 5. Fewer than four
// matches leave both wheel lists empty.
void sacCoUnit::BindWheels(sgINode& root)
{
    weEntity* entity = GetEntity();
    m_wheels.clear();
    m_wheelPositions.clear();
    const kxVector<sgINode*> found = FindNodes(root, "wheel");

    if (found.size() < 4)
    {
        kxERROR(kxERR_TRACE, "***  No wheels found on vehicles %s", entity->GetName().GetText());
        return;
    }
    kxVector<sgINode*> slots(found.size(), nullptr);
    // Steps by two to stay on one side of the vehicle. From 2 it looks at 2, 4, 6 and so on, and
    // gives null when that side is full; the wheel is then left out.
    auto firstFree = [&slots](size_t from) -> sgINode** {
        for (size_t i = from; i < slots.size(); i += 2)
            if (!slots[i])
                return &slots[i];
        return nullptr;
    };
    for (sgINode* wheel : found)
    {
        const kxString& name = wheel->GetName();
        const char* text = name.GetText();
        const char* underscore = std::strrchr(text, '_');
        // The length counts the underscore itself, so 3 means that at least two letters follow and
        // both reads below stay inside the name.
        if (!underscore || std::strlen(underscore) < 3)
            continue;
        const char a = underscore[1];
        const char b = underscore[2];
        sgINode** slot = nullptr;
        // Any second letter other than R counts as left, and any first letter other than F as not
        // front. A second front wheel on the same side replaces the first one.
        if (a == 'F')
            slot = &slots[b == 'R' ? 0 : 1];
        else
            slot = firstFree(b == 'R' ? 2 : 3);
        if (slot)
            *slot = wheel;
    }
    // The first empty slot ends the list: wheels before it are kept and those after it are
    // dropped. With slot 3 empty out of 6, slots 0 to 2 remain. Positions are pushed only for kept
    // wheels, so m_wheels and m_wheelPositions stay the same size and share their indices.
    for (size_t i = 0; i < slots.size(); ++i)
    {
        if (!slots[i])
        {
            kxERROR(kxERR_FAILED, "Wheels on vehicle \"%s\" don't follow naming rules conventions :\nwheels are ignored",
                    entity->GetName().GetText());
            slots.resize(i);
            break;
        }
        const mmMatrix44& local = slots[i]->GetLocalMatrix();
        m_wheelPositions.push_back(mmPnt3<float>(local.m[3][0], local.m[3][1], local.m[3][2]));
    }
    m_wheels = slots;
}

// A uid of 0 means that nothing is carried. The old entity is detached before the new one is
// attached, and asking for the one already carried does nothing. The uid is stored even when the
// unit has no position component to attach it to.
void sacCoUnit::SetCarriedEntity(uint32_t uid)
{
    if (uid == m_carriedEntity)
        return;
    weEntity* entity = GetEntity();
    auto* position =
        entity ? weComponentCast<sbCoEntityPosition>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
    if (position && m_carriedEntity != 0)
        position->DetachEntity(m_carriedEntity);
    m_carriedEntity = uid;
    if (position && uid != 0)
        position->AttachEntity(uid);
}

bool sacCoUnit::IsResupplyNeighbour(uint32_t uid) const
{
    return m_resupplyUids.count(uid) != 0;
}

// One routine both reads and writes: each Move goes in the direction of the stream. The blocks run
// from the newest version to the oldest, so a new field belongs at the top with a new version
// number, and the existing order cannot change. A save at version 12 skips the blocks for 13 to 19
// and reads from the range field on. After the first failure the remaining blocks are skipped.
bool sacCoUnit::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = UNIT_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, UNIT_VERSION, &stored) ||
        !sacCoSimuActor::Serialize(stream, version))
        return false;
    sacUnitProps& p = m_props;
    auto point = [&stream](mmPnt3<float>& v) { return stream.Move(v.x) && stream.Move(v.y) && stream.Move(v.z); };
    bool ok = true;
    if (ok && stored >= 19)
        ok = stream.MoveBool(m_fake);
    // An optional part takes room in the stream only when it exists. The reading unit must
    // therefore have the same parts created before it is read, or the fields that follow would be
    // read from the wrong place. The same holds for the helicopter and the canon.
    if (ok && stored >= 18 && m_scout)
        ok = m_scout->Serialize(stream);
    if (ok && stored >= 17)
        ok = stream.Move(m_ladderBaseLength);
    if (ok && stored >= 16 && m_helicopter)
        ok = m_helicopter->Serialize(stream);
    if (ok && stored >= 15)
        ok = stream.Move(m_heroic);
    if (ok && stored >= 14)
        ok = stream.Move(p.distFromNacelToFire) && stream.Move(p.heightFromNacelToFire);
    if (ok && stored >= 13 && m_canon)
        ok = m_canon->Serialize(stream);
    if (ok && stored >= 12)
        ok = stream.Move(p.keepSprinklerActiveRange);
    if (ok && stored >= 11)
        ok = stream.Move(p.xSprinklerAngleMax);
    if (ok && stored >= 10)
        ok = stream.Move(m_jetDirty);
    if (ok && stored >= 9)
        ok = point(m_sprinklerSecondary);
    // The target flag takes two places in the layout, around the ladder state, and the second read
    // wins. Both moves have to stay, since dropping one would shift the user count in existing
    // saves.
    if (ok && stored >= 8)
        ok = point(m_ladderTarget) && stream.Move(m_ladderTargetActive) && stream.Move(p.ladderState) &&
             stream.Move(m_ladderTargetActive) && stream.Move(m_ladderUsers);
    if (ok && stored >= 7)
        ok = stream.Move(p.ladderTranslationSpeed) && stream.Move(p.ladderMaxLength) &&
             stream.Move(p.ladderXRotMinAngle) && stream.Move(p.ladderXRotMaxAngle);
    if (ok && stored >= 6)
        ok = stream.Move(m_carriedEntity);
    if (ok && stored >= 5)
        ok = point(m_sprinklerTarget);
    if (ok && stored >= 4)
        ok = stream.Move(p.turretXAngle) && stream.Move(p.turretZAngle);
    if (ok && stored >= 3)
        ok = stream.Move(p.turretXRotSpeed) && stream.Move(p.turretZRotSpeed);
    // Goes through a local value because the vital state belongs to the base class; the setter is
    // called only when reading.
    if (ok && stored >= 2)
    {
        uint32_t state = static_cast<uint32_t>(GetVitalState());
        ok = stream.Move(state);
        if (ok && stream.GetDirection() == kxSTREAM_READ)
            SetVitalState(static_cast<int32_t>(state));
    }
    if (ok && stored >= 1)
        ok = stream.Move(m_keepPost) && point(m_waitingPost);
    if (!ok)
        return false;
    // Saves below version 14 lose their sprinkler target. It was still read above, to keep the
    // stream in step, and is then cleared.
    if (stream.GetDirection() == kxSTREAM_READ && stored < 14)
        m_sprinklerTarget = mmPnt3<float>(0.0f, 0.0f, 0.0f);
    // A ladder saved while it moved is loaded where its move ends: now when the model is bound,
    // else once it is (a loaded unit is read before it enters the level).
    if (stream.GetDirection() == kxSTREAM_READ)
    {
        m_ladderRestorePending = true;
        RestoreLadderAfterLoad();
    }
    return wbSerializeTag(stream, wbTAG_END);
}

namespace
{
// Bounds are inclusive, so a point on a face counts as inside.
bool InBox(const mmAABB& box, const mmPnt3<float>& p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

// The world point in the frame of a node (the inverse of its world matrix); false when singular.
bool ToNodeFrame(sgINode& node, const mmPnt3<float>& point, mmPnt3<float>& local)
{
    mmMatrix44 inverse;
    if (!inverse.SetInverse(node.GetWorldMatrix()))
        return false;
    mmTransformPoint(local, inverse, point);
    return true;
}

// Depth first from node: whether a graphic node of the subtree holds the point in its own box.
bool InSubtreeBox(sgINode& node, const mmPnt3<float>& point)
{
    // The point is brought into each node's own frame, so turned and extended segments are tested
    // where they stand. Nodes that are not graphic are not tested themselves, but their children
    // still are.
    if (node.IsKindOf(sgCLASS_GRAPHIC))
    {
        mmPnt3<float> local;
        if (ToNodeFrame(node, point, local) && InBox(static_cast<sgGraphic&>(node).GetBoundingBox(), local))
            return true;
    }
    for (int32_t i = 0; i < node.GetChildCount(); ++i)
        if (sgINode* child = node.GetChild(i))
            if (InSubtreeBox(*child, point))
                return true;
    return false;
}
} // namespace

// The ladder part is tested against the real nodes, and only on units that have a ladder and no
// sprinkler node. The other parts use the box of the whole model in the model's frame; a part that
// is neither cabin nor back tests the full box.
bool sacCoUnit::IsPointInPickBox(const mmPnt3<float>& point, int32_t part) const
{
    if (part == PICK_LADDER)
        return m_hasLadder && !m_sprinklerNode && m_ladderBase && InSubtreeBox(*m_ladderBase, point);
    weEntity* entity = s_FindEntity(m_ownerUID);
    weComponent* c = entity ? entity->GetComponent(weCOMP_SB_ENTITY_POSITION) : nullptr;
    const auto* position = static_cast<const sbCoSimplePosition*>(c);
    sgINode* node = position ? position->GetNode() : nullptr;
    mmPnt3<float> local;
    if (!node || !ToNodeFrame(*node, point, local))
        return false;
    // The cabin is the share of the box from the cut to the front end (+y), the back the rest.
    mmAABB box = position->GetNodeBoundingBox();
    // With y from -400 to 400 and a separator of 0.75 the cut is at 200: the cabin holds 200 to
    // 400 and the back -400 to 200. A point exactly on the cut belongs to both.
    const float cut = box.min.y + m_props.pickBoxSeparator * (box.max.y - box.min.y);
    if (part == PICK_CABIN)
        box.min.y = cut;
    else if (part == PICK_BACK)
        box.max.y = cut;
    return InBox(box, local);
}

// The base check is put off for as long as the unit carries an entity.
void sacCoUnit::CheckVitalState()
{
    if (m_carriedEntity != 0)
        return;
    sacCoSimuActor::CheckVitalState();
}

// Gives null for uid 0, for an unknown uid, and for an object that is not an entity, so callers
// have to test the result.
weEntity* sacCoUnit::s_FindEntity(uint32_t uid)
{
    wbUIDController* uids = wbUIDController::s_Get();
    if (!uids || uid == 0)
        return nullptr;
    return dynamic_cast<weEntity*>(uids->FindObject(2, uid)); // group 2: the level's entities
}

// ---- Equipment ---------------------------------------------------------------------------------

namespace
{
constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kDegToRad = 0.017453292f;

// Attack postures: the fireman's animation tag of each index.
const char* const kPostureTags[4] = {"attackfire_down", "attackfire", "attackfire_up", "attackfire_cloche"};

mmPnt3<float> Transformed(const mmMatrix44& m, const mmPnt3<float>& p)
{
    mmPnt3<float> out;
    mmTransformPoint(out, m, p);
    return out;
}

// A direction turned by the rotation of a matrix (row vectors).
mmPnt3<float> Turned(const mmMatrix44& m, const mmPnt3<float>& d)
{
    return mmPnt3<float>(d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
                         d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
                         d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]);
}

// With a matrix that cannot be inverted the point comes back unchanged, still in the world frame.
mmPnt3<float> InFrame(const mmMatrix44& frame, const mmPnt3<float>& p)
{
    mmMatrix44 inverse;
    inverse.SetIdentity();
    if (!inverse.SetInverse(frame))
        return p;
    return Transformed(inverse, p);
}

mmPnt3<float> Translation(const mmMatrix44& m)
{
    return mmPnt3<float>(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// A zero vector is returned as it is, which avoids a division by zero. Callers that need an angle
// test the length separately.
mmPnt3<float> Normalised(const mmPnt3<float>& v)
{
    const float length = v.Length();
    return length > 0.0f ? v * (1.0f / length) : v;
}

mmPnt3<float> Cross(const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    return mmPnt3<float>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Dot(const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float HorizontalDistance(const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
}

// A frame at a point, level, turned to the heading from the point to the target.
mmMatrix44 HeadingFrame(const mmPnt3<float>& at, const mmPnt3<float>& target)
{
    float heading = geHeadingTo(at, target);
    if (heading < 0.0f)
        heading += kTwoPi;
    mmMatrix44 m;
    m.SetRotationZ(heading);
    m.SetTranslation(at);
    return m;
}

// Replaces the rotation of a node's local matrix, keeping its translation.
void SetNodeRotation(sgINode* node, bool aboutZ, float angle)
{
    if (!node)
        return;
    // Only the translation survives; the previous local rotation is dropped. Because the node's
    // origin does not move, the pivots read at binding stay valid however far the turret turns.
    const mmPnt3<float> at = node->GetLocalPosition();
    mmMatrix44 m;
    if (aboutZ)
        m.SetRotationZ(angle);
    else
        m.SetRotationX(angle);
    m.SetTranslation(at);
    node->SetLocalMatrix(m);
}

bool IsOrigin(const mmPnt3<float>& p)
{
    return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f;
}
} // namespace

// Turns by the shorter way; speed is in radians per second. The difference is wrapped once only,
// so both angles must lie within about one turn of each other. From 0.1 towards 6.2 it is 6.1,
// wrapped to -0.183, so a step of 0.1 gives 0.0. The next step passes below zero to -0.083, and
// the one after sees a difference near 0 and returns 6.2. That exact return matters: the stepping
// code tests for arrival with ==.
float sacCoUnit::RotateTowards(float target, float current, float dt, float speed)
{
    float d = target - current;
    if (d > kPi)
        d -= kTwoPi;
    else if (d < -kPi)
        d += kTwoPi;
    if (std::fabs(d) < 0.001f)
        return target;
    float step = dt * speed;
    if (step > std::fabs(d))
        step = std::fabs(d);
    return current + (d < 0.0f ? -step : step);
}

mmMatrix44 sacCoUnit::s_TransformOf(const sbSPosition& pose)
{
    // The frame the position gives the drawn model: turned about z, then x, then y. A vehicle's tilt
    // on a slope (its x and y angles, from the ground normal) is meant for that order.
    mmMatrix44 m;
    sbCoSimplePosition::s_BuildNodeMatrix(m, pose.position, pose.rotation);
    return m;
}

// Without a position component the default-constructed pose is returned, so callers get no sign of
// the failure.
sbSPosition sacCoUnit::GetPose() const
{
    sbSPosition pose;
    weEntity* entity = GetEntity();
    weComponent* c = entity ? entity->GetComponent(weCOMP_SB_ENTITY_POSITION) : nullptr;
    if (auto* position = weComponentCast<sbCoSimplePosition>(c))
        position->GetPosition(pose);
    return pose;
}

// Builds the frame that the moving part would have at the given angles, without touching the
// nodes: unit, then z pivot and turn, then x pivot and turn. The x pivot is local to the part
// turned about z, hence this order. A node the model lacks is skipped along with its pivot.
mmMatrix44 sacCoUnit::TurretFrame(const sbSPosition& pose, float zAngle, float xAngle) const
{
    mmMatrix44 m = s_TransformOf(pose);
    if (m_zRotationNode)
    {
        m.Translate(m_zPivot);
        m.RotateZ(zAngle);
    }
    if (m_xRotationNode)
    {
        m.Translate(m_xPivot);
        m.RotateX(xAngle);
    }
    return m;
}

// Gives the turret heading, in the unit's frame, that points at a world position. It returns false
// with a yaw of 0 when there is no z node or no solution; some callers ignore the result and so
// use 0. Ladder units and units without a sprinkler node take the plain heading; the others
// correct it for the tilt of the vehicle.
bool sacCoUnit::ComputeTurretYaw(const sbSPosition& pose, const mmPnt3<float>& point, float& yaw) const
{
    yaw = 0.0f;
    if (!m_zRotationNode)
        return false;
    const mmMatrix44 transform = s_TransformOf(pose);
    if (m_hasLadder || !m_sprinklerNode)
    {
        yaw = geHeadingTo(m_zPivot, InFrame(transform, point));
        return true;
    }
    // The jet leaves at the aim elevation: find the point on the vertical through the target whose
    // direction from the pivot makes that angle with the unit's up axis, and aim at its trace in the
    // unit's plane.
    mmMatrix44 pivotFrame = transform;
    pivotFrame.Translate(m_zPivot);
    if (m_xRotationNode)
        pivotFrame.Translate(m_xPivot);
    const mmPnt3<float> b = Translation(pivotFrame);
    const mmPnt3<float> up = Normalised(mmPnt3<float>(transform.m[2][0], transform.m[2][1], transform.m[2][2]));
    const float c = std::cos(kPi / 2.0f + m_aimElevation);
    const float dx = point.x - b.x;
    const float dy = point.y - b.y;
    const float k = dx * up.x + dy * up.y;
    // With w = (dx, dy, t) seen from the pivot, this solves (w . up) squared = c squared * |w|
    // squared for t. On level ground with the target 1000 away and an aim elevation of -30
    // degrees, c is 0.5 and t is about 577, the height of a 30 degree slope at that distance.
    const float qa = up.z * up.z - c * c;
    const float qb = 2.0f * k * up.z;
    const float qc = k * k - c * c * (dx * dx + dy * dy);
    float t = 0.0f;
    // The square term has vanished and the equation is linear; if the linear term is zero too, no
    // single height solves it.
    if (std::fabs(qa) < 1e-9f)
    {
        if (qb == 0.0f)
            return false;
        t = -qc / qb;
    }
    else
    {
        const float disc = qb * qb - 4.0f * qa * qc;
        if (disc < 0.0f)
            return false;
        const float r = std::sqrt(disc);
        // Squaring lost the sign of the angle, so there are two roots. The higher one is taken.
        t = std::max((-qb + r) / (2.0f * qa), (-qb - r) / (2.0f * qa));
    }
    const mmPnt3<float> w(point.x, point.y, b.z + t);
    // Drops w onto the plane through the pivot, square to the unit's up axis. On level ground this
    // changes only the height, so the yaw equals the plain heading; on a slope it shifts sideways.
    const mmPnt3<float> r = w - up * Dot(w - b, up);
    yaw = geHeadingTo(m_zPivot, InFrame(transform, r));
    return true;
}

// Finds the turn, elevation and length that bring the ladder tip to a point. False means too far,
// no heading, or an elevation outside the limits. The outputs are written along the way even when
// it fails, so a caller that needs its old values must keep them.
bool sacCoUnit::ComputeLadderPose(const sbSPosition& pose, const mmPnt3<float>& point, float& zAngle, float& xAngle,
                                  float& length) const
{
    if (!m_hasLadder)
        return false;
    const mmPnt3<float> pivot = Translation(TurretFrame(pose, 0.0f, 0.0f));
    length = (point - pivot).Length();
    if (length > m_props.ladderMaxLength)
        return false;
    if (!ComputeTurretYaw(pose, point, zAngle))
        return false;
    const mmPnt3<float> local = InFrame(TurretFrame(pose, zAngle, 0.0f), point);
    // Upwards is negative: a point 400 away and 300 above the pivot gives -0.6435 rad. The two
    // limits use the same sign.
    xAngle = -std::atan2(local.z, std::sqrt(local.x * local.x + local.y * local.y));
    return xAngle >= m_props.ladderXRotMinAngle && xAngle <= m_props.ladderXRotMaxAngle;
}

bool sacCoUnit::CanLadderReach(const sbSPosition& pose, const mmPnt3<float>& point) const
{
    float z = 0.0f, x = 0.0f, length = 0.0f;
    return ComputeLadderPose(pose, point, z, x, length);
}

// Chooses where the nacelle should stand to spray at a fire, and returns whether that place is
// within the ladder's length of the pivot. It uses the heading towards the fire and not the
// present turret angle. A fire exactly at the pivot gives false and leaves the nacelle unwritten.
bool sacCoUnit::PlaceNacelle(const sbSPosition& pose, const mmPnt3<float>& fire, mmPnt3<float>& nacelle) const
{
    const mmMatrix44 transform = s_TransformOf(pose);
    const float heading = m_zRotationNode ? geHeadingTo(m_zPivot, InFrame(transform, fire)) : 0.0f;
    const mmPnt3<float> b = Translation(TurretFrame(pose, heading, 0.0f));
    const float l = (fire - b).Length();
    if (!(l > 0.0f))
        return false;
    const mmPnt3<float> u = (fire - b) * (1.0f / l);
    const sacUnitProps& p = m_props;
    // The fire is closer than the folded ladder is long, so the nacelle goes up over it. With a
    // base of 800, a nacelle distance of 1000 and a level fire at 500, h is 400, reach is 900 and
    // the height is about 806, which puts the nacelle 900 from the pivot.
    if (l < m_ladderBaseLength)
    {
        const float h = l - 0.1f * p.distFromNacelToFire;
        const float reach = 0.1f * p.distFromNacelToFire + m_ladderBaseLength;
        nacelle = mmPnt3<float>(b.x + h * u.x, b.y + h * u.y, b.z + std::sqrt(std::max(0.0f, reach * reach - h * h)));
    }
    else
    {
        // The nacelle stands above the fire by the set height, but never below the pivot. Its rise
        // is then capped at three quarters of the full length, which leaves some length for
        // reaching outwards.
        nacelle.z = std::max(fire.z + p.heightFromNacelToFire, b.z);
        float r = nacelle.z - b.z;
        if (r > 0.75f * p.ladderMaxLength)
        {
            r = 0.75f * p.ladderMaxLength;
            nacelle.z = b.z + r;
        }
        const float h = l - p.distFromNacelToFire;
        float ox = h * u.x, oy = h * u.y;
        // Too long: the height is kept and the horizontal part shortened. With a maximum of 3000,
        // a rise of 1000 and a level fire 5000 away, the horizontal part becomes about 2828.
        if (std::sqrt(ox * ox + oy * oy + r * r) > p.ladderMaxLength)
        {
            const float s = std::sqrt(std::max(0.0f, p.ladderMaxLength * p.ladderMaxLength - r * r));
            ox = s * u.x;
            oy = s * u.y;
        }
        nacelle.x = b.x + ox;
        nacelle.y = b.y + oy;
    }
    return (nacelle - b).Length() <= p.ladderMaxLength;
}

// The ladder points along the negative y axis of its base; without a base the world's -y is
// returned.
mmPnt3<float> sacCoUnit::GetLadderDirection() const
{
    mmPnt3<float> direction(0.0f, -1.0f, 0.0f);
    if (m_ladderBase)
        m_ladderBase->GetWorldMatrix().GetYAxisNegated(direction);
    return direction;
}

// Estimates the seconds a move takes, as turning time plus sliding time. A target at the origin
// stands for folding. Turning 90 degrees at 30 degrees per second takes 3 s, and going from 800 to
// 2300 at 500 cm per second another 3 s, so 6 s. The start is read from m_ladderTarget, so callers
// must store a new target only after this call.
void sacCoUnit::ComputeLadderMoveTime(const mmPnt3<float>& target)
{
    sacUnitProps& p = m_props;
    if (p.simLadderState == 0 && IsOrigin(target))
    {
        p.ladderMovingTimeLeft = 0.001f;
        return;
    }
    const sbSPosition pose = GetPose();
    mmPnt3<float> forward;
    s_TransformOf(pose).GetYAxisNegated(forward);
    const mmPnt3<float> folded = forward * m_ladderBaseLength;
    mmPnt3<float> a = folded;
    // A ladder that is not folded starts from its current target, or from the sprinkler's when it
    // has no ladder target of its own.
    if (p.simLadderState != 0)
        a = (IsOrigin(m_ladderTarget) ? m_sprinklerTarget : m_ladderTarget) - pose.position;
    const mmPnt3<float> b = IsOrigin(target) ? folded : target - pose.position;
    float cosine = Dot(Normalised(a), Normalised(b));
    if (!(a.Length() > 0.0f) || !(b.Length() > 0.0f))
        cosine = 1.0f; // a zero vector has no direction to turn from or to
    const float theta = std::acos(std::clamp(cosine, -1.0f, 1.0f));
    const float delta = std::fabs(b.Length() - a.Length());
    const float turnSpeed = p.turretXRotSpeed * kDegToRad;
    float t = std::fabs(p.turretXRotSpeed) > 0.01f ? theta / turnSpeed : 0.0f;
    // A speed close to zero leaves its share out instead of dividing by it. The limits apply only
    // when both speeds count: at least 0.2 s, at most a full slide plus a full turn. With 3000 cm
    // at 500 cm per second and 30 degrees per second the ceiling is 6 + 12 = 18 s.
    if (std::fabs(p.ladderTranslationSpeed) > 0.01f)
    {
        t += delta / p.ladderTranslationSpeed;
        if (std::fabs(p.turretXRotSpeed) > 0.01f)
            t = std::clamp(t, 0.2f, p.ladderMaxLength / p.ladderTranslationSpeed + kTwoPi / turnSpeed);
    }
    p.ladderMovingTimeLeft = t;
}

// Repeating the same point on a deployed ladder does not restart the timer and only renews the
// target entity. The time is computed before m_ladderTarget is overwritten, because it needs the
// old target as its start. Storing 0 as the settled state makes the flip in Update end at
// deployed.
void sacCoUnit::DeployLadderTo(const mmPnt3<float>& point, uint32_t entity)
{
    const bool moved = point.x != m_ladderTarget.x || point.y != m_ladderTarget.y || point.z != m_ladderTarget.z;
    if (moved || m_props.simLadderState == 0 || m_props.simLadderState == 1)
    {
        ComputeLadderMoveTime(point);
        m_settledLadderState = 0;
        m_props.simLadderState = 1;
    }
    m_ladderTargetActive = 1;
    m_ladderTarget = point;
    m_ladderTargetEntity = entity;
}

// Leaves m_ladderTarget in place, since the move time is measured from it; the cleared flag alone
// makes the stepping code fold. Storing 2 as the settled state makes the flip in Update end at
// folded.
void sacCoUnit::FoldLadder()
{
    m_ladderTargetActive = 0;
    m_ladderTargetEntity = 0;
    ComputeLadderMoveTime(mmPnt3<float>(0.0f, 0.0f, 0.0f));
    m_settledLadderState = 2;
    m_props.simLadderState = 1;
}

// While the count is above zero StepEquipment does not step a ladder unit without a sprinkler, so
// its ladder stands still. Each add needs its matching removal; extra removals stop at zero.
void sacCoUnit::AddLadderUser(bool add)
{
    if (add)
        ++m_ladderUsers;
    else if (m_ladderUsers != 0)
        --m_ladderUsers;
}

// Puts a loaded ladder at the end of its move. Before the ladder is bound it returns with the
// pending flag still set, and BindSceneNodes calls it again. A state of 1 with an active target
// becomes 2 at the target's pose; a state of 1 without one becomes 0 with angles at zero and the
// base length. The nodes follow at the next UpdateAnims.
void sacCoUnit::RestoreLadderAfterLoad()
{
    if (!m_hasLadder)
        return;
    m_ladderRestorePending = false;
    sacUnitProps& p = m_props;
    if (p.ladderState == 2 || (p.ladderState == 1 && m_ladderTargetActive))
    {
        float z = 0.0f, x = 0.0f, length = m_ladderBaseLength;
        // The result is not tested: what the call wrote before stopping is used, and the starting
        // values cover the rest.
        ComputeLadderPose(GetPose(), m_ladderTarget, z, x, length);
        p.turretZAngle = z;
        p.turretXAngle = x;
        p.ladderCurrentLength = length;
        p.ladderState = 2;
        p.xTurretMoving = p.zTurretMoving = false;
    }
    else if (p.ladderState == 1)
    {
        p.turretZAngle = p.turretXAngle = 0.0f;
        p.ladderCurrentLength = m_ladderBaseLength;
        p.ladderState = 0;
        p.xTurretMoving = p.zTurretMoving = false;
    }
    p.simLadderState = m_settledLadderState = p.ladderState;
}

// The callback runs only on a real change, and after the field is updated, so it sees the new
// state.
void sacCoUnit::SwitchSprinkler(bool on)
{
    if (m_props.sprinklerActive == on)
        return;
    m_props.sprinklerActive = on;
    if (m_sprinklerSwitch)
        m_sprinklerSwitch(on ? 1 : 0, m_sprinklerSwitchContext);
}

// Stores a new jet target and estimates the time to turn to it. The old target is needed for that
// estimate, so it is overwritten only afterwards. Setting m_ladderTargetActive also makes
// StepTurret raise the ladder on units that have one.
void sacCoUnit::SetSprinklerTarget(const mmPnt3<float>& target, const mmPnt3<float>& secondary)
{
    sacUnitProps& p = m_props;
    const sbSPosition pose = GetPose();
    if (target.x != m_sprinklerTarget.x || target.y != m_sprinklerTarget.y || target.z != m_sprinklerTarget.z)
    {
        const mmPnt3<float> from = m_sprinklerTarget - pose.position;
        const mmPnt3<float> to = target - pose.position;
        float cosine = Dot(Normalised(from), Normalised(to));
        if (!(from.Length() > 0.0f) || !(to.Length() > 0.0f))
            cosine = 1.0f;
        const float angle = std::acos(std::clamp(cosine, -1.0f, 1.0f));
        // The angle between the old and new directions divided by the turning speed: 90 degrees at
        // 30 degrees per second gives 3 s. The same target again leaves the running time alone.
        p.sprinklerMovingTimeLeft = p.turretXRotSpeed != 0.0f ? angle / (p.turretXRotSpeed * kDegToRad) : 0.0f;
    }
    m_sprinklerTarget = target;
    m_sprinklerSecondary = secondary;
    float wanted = 0.0f;
    ComputeTurretYaw(pose, target, wanted);
    if (wanted < 0.0f)
        wanted += kTwoPi;
    m_ladderTargetActive = 1;
    float current = p.turretZAngle;
    if (current < 0.0f)
        current += kTwoPi;
    // The turn the turret has to make, the short way round: both headings lie in [0, 2 pi) and the
    // turret turns the short way (RotateTowards). The plain difference would switch the jet off for a
    // small turn across north.
    float turn = std::fmod(std::fabs(wanted - current), kTwoPi);
    if (turn > kPi)
        turn = kTwoPi - turn;
    if (turn > p.keepSprinklerActiveRange && p.sprinklerActive)
        SwitchSprinkler(false);
}

// Recomputes the jet only after a turret move has marked it dirty, and only while the sprinkler is
// on; until then the mark is kept. If no arc reaches the target the last launch speed stays, and
// the mark is cleared all the same.
void sacCoUnit::UpdateSprinklerJet()
{
    if (!m_jetDirty || !m_sprinklerNode || !m_props.sprinklerActive)
        return;
    m_sprinklerNode->UpdateWorldMatrix();
    const mmMatrix44& world = m_sprinklerNode->GetWorldMatrix();
    mmPnt3<float> source = Translation(world);
    mmPnt3<float> direction(world.m[2][0], world.m[2][1], world.m[2][2]);
    // With a chosen posture a fireman uses his captured nozzle instead of the live node. For other
    // entities GetPostureNozzle returns false and leaves the node's values in place.
    if (m_chosenPosture >= 0)
        GetPostureNozzle(m_chosenPosture, GetPose().position, m_sprinklerTarget, source, direction);
    float launch = m_jetLaunchSpeed;
    // The factor 1.5 on the gravity also appears in ComputeSprinklerAim and ChooseAttackPosture.
    // The three must agree, or a shot judged possible there would follow another arc here.
    if (geComputeBallisticSpeed(source, m_sprinklerTarget, direction, 1.5f * GetJetGravity(), m_jetSpeeds, launch))
        m_jetLaunchSpeed = launch;
    m_jetDirty = 0;
}

// Finds an elevation from which a vehicle standing at the given pose can hit the point, and
// returns whether there is one. A water tower is judged from the place its nacelle would take;
// other vehicles try three fixed elevations. When no arc reaches the point, the elevation falls
// back on the current turret angle.
bool sacCoUnit::ComputeSprinklerAim(const sbSPosition& pose, const mmPnt3<float>& point, float& elevation)
{
    weEntity* entity = GetEntity();
    if (!entity || entity->GetType() != sbENTITY_FIREVEHICLE)
        return false;
    const float g = 1.5f * GetJetGravity();
    if (GetKind() == sacUNIT_KIND_WATER_TOWER)
    {
        mmPnt3<float> nacelle;
        if (!PlaceNacelle(pose, point, nacelle))
            return false;
        const mmPnt3<float> along = Normalised(mmPnt3<float>(point.x - nacelle.x, point.y - nacelle.y, 0.0f));
        mmPnt3<float> speeds;
        float launch = 0.0f;
        if (!geComputeBallisticSpeed(nacelle, point, along, g, speeds, launch))
        {
            elevation = m_props.turretXAngle;
            return false;
        }
        elevation = -std::atan2(nacelle.z - pose.position.z, HorizontalDistance(pose.position, nacelle));
        return true;
    }
    elevation = m_props.turretXAngle;
    // The loop writes trial angles into the live field. It has no early return, so the restore
    // after it is reached in each case.
    const float kept = m_props.turretXAngle;
    // Negative lifts the jet: the class maximum, then 30 degrees, then 10 degrees.
    const float candidates[3] = {-m_props.xSprinklerAngleMax, -0.5235988f, -0.1745329f};
    float best = std::numeric_limits<float>::max();
    bool won = false;
    for (int32_t i = 0; i < 3; ++i)
    {
        m_props.turretXAngle = candidates[i];
        float yaw = 0.0f;
        if (!ComputeTurretYaw(pose, point, yaw))
            continue;
        mmMatrix44 frame = TurretFrame(pose, yaw, candidates[i]);
        if (m_sprinklerNode)
            frame.Translate(m_postureNozzle[i]);
        mmPnt3<float> direction;
        frame.GetYAxisNegated(direction);
        mmPnt3<float> speeds;
        float total = 0.0f;
        if (!geComputeBallisticSpeed(Translation(frame), point, Normalised(direction), g, speeds, total))
            continue;
        // The weakest horizontal launch speed wins: components of 300 and 400 count as 500. The
        // comparison is strict, so on a tie the earlier candidate stays.
        const float launch = std::sqrt(speeds.x * speeds.x + speeds.y * speeds.y);
        if (launch < best)
        {
            best = launch;
            elevation = candidates[i];
            won = true;
        }
    }
    m_props.turretXAngle = kept;
    return won;
}

// Records for each of the four postures where the jet leaves and which way it points, so that
// later queries need no animation. It relies on m_sprinklerNode and does nothing more than refresh
// the pivots without it. Firemen are measured by playing the animations; vehicles use one nozzle
// and fixed directions, 10 and 30 degrees and the class maximum.
void sacCoUnit::CaptureAttackPostures(sgINode* model)
{
    // Vehicles: every posture leaves from the dummy; its direction is fixed by the posture.
    const float a = m_props.xSprinklerAngleMax;
    const mmPnt3<float> directions[4] = {{0.0f, -0.98f, 0.173f},
                                         {0.0f, -0.866f, 0.5f},
                                         {0.0f, -std::cos(a), std::sin(a)},
                                         {0.0f, -std::cos(a), std::sin(a)}};
    weEntity* entity = GetEntity();
    if (m_zRotationNode)
        m_zPivot = m_zRotationNode->GetLocalPosition();
    if (m_xRotationNode)
        m_xPivot = m_xRotationNode->GetLocalPosition();
    if (!m_sprinklerNode || !entity)
        return;
    if (entity->GetType() == sbENTITY_FIREMAN)
    {
        // Each posture's animation at its end puts the hose where that posture holds it: kept in the
        // fireman's own frame, so that any place and heading can reuse it.
        sanCoAnimPlayer* player = AnimPlayer();
        const mmMatrix44 transform = s_TransformOf(GetPose());
        for (int32_t i = 0; i < 4; ++i)
        {
            if (player)
            {
                // Played on the model being bound: the display binds it before the entity's position
                // holds it, and a posture played on no model would leave every nozzle where the rest
                // pose holds it (a fireman then reaches no fire above his jet's rest angle).
                player->PlayTagImmediate(kPostureTags[i], 0.0f, model);
                player->JumpToEnd();
            }
            m_sprinklerNode->UpdateWorldMatrix();
            const mmMatrix44& world = m_sprinklerNode->GetWorldMatrix();
            // ChooseAttackPosture and GetPostureNozzle later put this local offset back into a
            // frame at the attacker's place and heading.
            m_postureNozzle[i] = InFrame(transform, Translation(world));
            mmMatrix44 inverse;
            inverse.SetIdentity();
            inverse.SetInverse(transform);
            m_postureDirection[i] =
                Normalised(Turned(inverse, mmPnt3<float>(world.m[2][0], world.m[2][1], world.m[2][2])));
            if (player)
                player->ClearQueue();
        }
        return;
    }
    if (entity->GetType() != sbENTITY_FIREVEHICLE)
        return;
    m_sprinklerNode->UpdateWorldMatrix();
    mmPnt3<float> nozzle = Translation(m_sprinklerNode->GetWorldMatrix());
    // The nozzle is stored relative to the last turning part, the frame in which TurretFrame ends,
    // so translating that frame by it gives the nozzle in the world.
    sgINode* frameNode = m_xRotationNode ? m_xRotationNode : m_zRotationNode ? m_zRotationNode : m_nacelle;
    if (frameNode)
        nozzle = InFrame(frameNode->GetWorldMatrix(), nozzle);
    for (int32_t i = 0; i < 4; ++i)
    {
        m_postureNozzle[i] = nozzle;
        m_postureDirection[i] = directions[i];
    }
}

// Picks the posture from which the attacker can hit the target, and gives its animation tag,
// nozzle and direction in the world. False means none fits: index is -1, the tag stays at
// attackfire, and nozzle and direction are not written. Other entity types are refused at once.
bool sacCoUnit::ChooseAttackPosture(const char*& tag, const mmPnt3<float>& attacker, const mmPnt3<float>& target,
                                    const sfiCoHotPoint* hotPoint, mmPnt3<float>& nozzle, mmPnt3<float>& direction,
                                    bool& fourthBit, int32_t& index) const
{
    tag = "attackfire";
    index = -1;
    weEntity* entity = GetEntity();
    const uint16_t type = entity ? entity->GetType() : 0;
    const bool fireman = type == sbENTITY_FIREMAN;
    if (!fireman && type != sbENTITY_FIREVEHICLE)
        return false;
    const float g = 1.5f * GetJetGravity();
    bool allowed[4] = {true, true, true, true};
    fourthBit = true;
    // Ordinary firemen are also limited by the hot point's attack grid. Outside the grid the flags
    // all stay false, so no posture is allowed.
    if (fireman && GetKind() != sacUNIT_KIND_WATER_CANON && hotPoint)
    {
        mmPnt3<float> at;
        hotPoint->GetPointPosition(at);
        const int32_t dx = static_cast<int32_t>(attacker.x / 100.0f) - static_cast<int32_t>(at.x / 100.0f);
        const int32_t dy = static_cast<int32_t>(attacker.y / 100.0f) - static_cast<int32_t>(at.y / 100.0f);
        bool flags[4] = {false, false, false, false};
        constexpr int32_t half = sfiAttackZone::HALF_WIDTH;
        if (dx >= -half && dx <= half && dy >= -half && dy <= half)
        {
            // Cells are 100 units wide and stored row by row, two to a byte, the even one in the
            // low half. With a half width of 10, dx = 2 and dy = -1 give offset 12 + 9 * 21 = 201,
            // so the high half of byte 100.
            const int32_t offset = (dx + half) + (dy + half) * (2 * half + 1);
            const uint8_t byte = hotPoint->GetAttackZone().GetGrid()[offset / 2];
            const uint8_t nibble = (offset & 1) ? (byte >> 4) : (byte & 0x0F);
            for (int32_t f = 0; f < 4; ++f)
                flags[f] = (nibble >> f) & 1;
        }
        // One flag covers the two lower postures together. A nibble of binary 0011 allows postures
        // 0, 1 and 2, refuses 3 and clears the fourth bit.
        allowed[0] = allowed[1] = flags[0];
        allowed[2] = flags[1];
        allowed[3] = flags[2];
        fourthBit = flags[3];
    }
    // The two upward postures need a height difference of at least 200; this applies to vehicles
    // as well.
    if (std::fabs(target.z - attacker.z) < 200.0f)
        allowed[2] = allowed[3] = false;
    if (!allowed[0] && !allowed[1] && !allowed[2] && !allowed[3])
        fourthBit = false;

    const mmMatrix44 frame = HeadingFrame(attacker, target);
    // For an ordinary fireman this is an order of preference: the level posture first, and the
    // first one that reaches wins. Vehicles and water canon units compare all their candidates and
    // keep the lowest horizontal launch speed. Vehicles never try posture 3.
    static const int32_t kFiremanOrder[4] = {1, 0, 2, 3};
    static const int32_t kVehicleOrder[3] = {0, 1, 2};
    const int32_t* order = fireman ? kFiremanOrder : kVehicleOrder;
    const int32_t count = fireman ? 4 : 3;
    const bool firstWins = fireman && GetKind() != sacUNIT_KIND_WATER_CANON;
    float best = std::numeric_limits<float>::max();
    for (int32_t n = 0; n < count; ++n)
    {
        const int32_t i = order[n];
        if (!allowed[i])
            continue;
        const mmPnt3<float> from = Transformed(frame, m_postureNozzle[i]);
        const mmPnt3<float> along = Turned(frame, m_postureDirection[i]);
        mmPnt3<float> speeds;
        float total = 0.0f;
        if (!geComputeBallisticSpeed(from, target, along, g, speeds, total))
            continue;
        const float launch = std::sqrt(speeds.x * speeds.x + speeds.y * speeds.y);
        if (!(launch < best))
            continue;
        best = launch;
        tag = kPostureTags[i];
        nozzle = from;
        direction = along;
        index = i;
        if (firstWins)
            break;
    }
    if (index < 0)
        fourthBit = false;
    return index >= 0;
}

// For firemen only; with another entity or a bad index the outputs are left alone, which
// UpdateSprinklerJet relies on.
bool sacCoUnit::GetPostureNozzle(int32_t index, const mmPnt3<float>& actor, const mmPnt3<float>& target,
                                 mmPnt3<float>& nozzle, mmPnt3<float>& direction) const
{
    weEntity* entity = GetEntity();
    if (!entity || entity->GetType() != sbENTITY_FIREMAN || index < 0 || index >= 4)
        return false;
    const mmMatrix44 frame = HeadingFrame(actor, target);
    nozzle = Transformed(frame, m_postureNozzle[index]);
    // Only the height of the captured nozzle is used; horizontally the jet starts at the actor
    // himself.
    nozzle.x = actor.x;
    nozzle.y = actor.y;
    direction = Turned(frame, m_postureDirection[index]);
    return true;
}

// Gives the nozzle frame as if the turret were already aimed at the point. The turn is solved
// first and the elevation then in the turned frame, because the x pivot swings round with the
// turret.
void sacCoUnit::GetAimedNozzleMatrix(mmMatrix44& out, const sbSPosition& pose, int32_t posture,
                                     const mmPnt3<float>& point) const
{
    const mmMatrix44 transform = s_TransformOf(pose);
    const float z = m_zRotationNode ? geHeadingTo(m_zPivot, InFrame(transform, point)) : 0.0f;
    float x = 0.0f;
    if (m_xRotationNode)
    {
        mmMatrix44 turned = transform;
        if (m_zRotationNode)
        {
            turned.Translate(m_zPivot);
            turned.RotateZ(z);
        }
        x = geElevationAngle(m_xPivot, InFrame(turned, point));
    }
    out = TurretFrame(pose, z, x);
    // The mask keeps the index within the four entries; a posture of -1 reads entry 3.
    if (m_sprinklerNode)
        out.Translate(m_postureNozzle[posture & 3]);
}

// Power is the unit's attack power times the efficiency of its agent on this kind of fire, times
// the difficulty factor when mission settings exist. A power of 20, an efficiency of 0.5 and a
// factor of 1.5 give 15. Without a point or a capacity set the base value is 1.
float sacCoUnit::GetFireAttackPower(const sfiCoPoint* point) const
{
    float power = 1.0f;
    const sacUnitCapacitiesSet* set = CapacitySet();
    if (set && point)
    {
        // The efficiency table holds four fire types per agent: agent 2 on type 1 reads entry 9.
        // An index out of range is logged and gives 0, and an entry the class did not supply
        // counts as 0 too.
        const int32_t index = set->reserve.fireAgent * 4 + point->GetFireType();
        if (index < 0 || index >= static_cast<int32_t>(sacCapacityReserve::EFFICIENCY_COUNT))
        {
            kxERROR(kxERR_FAILED, "Bad Fire Agent on fire %d", static_cast<int32_t>(point->GetOwnerUID()));
            power = 0.0f;
        }
        else
        {
            const float efficiency = static_cast<size_t>(index) < set->reserve.efficiencies.size()
                                         ? set->reserve.efficiencies[static_cast<size_t>(index)]
                                         : 0.0f;
            power = set->fireAttack.fireAttackPower * efficiency;
        }
    }
    if (const sbMissionSettings* settings = sbMissionSettings::s_GetInstance())
        power *= settings->GetCurrentDifficulty().fireAttackPower;
    return power;
}

// Tells whether the agent works on the fire at all. It differs from IsBestAgent only for powder,
// which is accepted here on type 0 as well as type 2.
bool sacCoUnit::IsSuitableAgent(const sfiCoPoint* point) const
{
    const sacUnitCapacitiesSet* set = CapacitySet();
    if (!set || !point)
        return false;
    const int32_t type = point->GetFireType();
    switch (set->reserve.fireAgent)
    {
    case sacAGENT_WATER: return type == 0;
    case sacAGENT_FOAM: return type == 1;
    case sacAGENT_POWDER: return type == 0 || type == 2;
    case sacAGENT_METAL: return type == 3;
    default: return false;
    }
}

// Stricter than IsSuitableAgent: each agent matches a single fire type, so powder on a type 0 fire
// is suitable but not best.
bool sacCoUnit::IsBestAgent(const sfiCoPoint* point) const
{
    const sacUnitCapacitiesSet* set = CapacitySet();
    if (!set || !point)
        return false;
    const int32_t type = point->GetFireType();
    switch (set->reserve.fireAgent)
    {
    case sacAGENT_WATER: return type == 0;
    case sacAGENT_FOAM: return type == 1;
    case sacAGENT_POWDER: return type == 2;
    case sacAGENT_METAL: return type == 3;
    default: return false;
    }
}

// Nothing moves before a model is bound, since the pivots and the base length come from it. A unit
// with a sprinkler node takes the turret path even if it also has a ladder, and its user count
// then plays no part.
void sacCoUnit::StepEquipment(float dt)
{
    if (!m_bound)
        return;
    if (m_sprinklerNode)
        StepTurret(dt);
    else if (m_hasLadder && m_ladderUsers == 0)
        StepLadder(dt);
}

// Works out the wanted turn, elevation and length, then moves one step towards them. A ladder with
// a target turns first and extends only once both angles match; without a target it retracts first
// and then turns back to zero. This keeps the ladder short while it swings. Units without a ladder
// just turn.
void sacCoUnit::StepTurret(float dt)
{
    sacUnitProps& p = m_props;
    const sbSPosition pose = GetPose();
    float wantedZ = 0.0f;
    float wantedX = m_aimElevation;
    float wantedLength = m_ladderBaseLength;
    ComputeTurretYaw(pose, m_sprinklerTarget, wantedZ);
    const bool targeted = m_hasLadder && m_ladderTargetActive;
    if (m_hasLadder && !m_ladderTargetActive)
        wantedZ = wantedX = 0.0f;
    if (targeted)
    {
        // The ladder is led to the place where the nacelle should stand, not to the fire itself.
        mmPnt3<float> nacelle;
        PlaceNacelle(pose, m_sprinklerTarget, nacelle);
        const mmPnt3<float> pivot = Translation(TurretFrame(pose, wantedZ, 0.0f));
        wantedX = -std::atan2(nacelle.z - pivot.z, HorizontalDistance(pivot, nacelle));
        wantedLength = (nacelle - pivot).Length();
    }
    const float xSpeed = p.turretXRotSpeed * kDegToRad;
    const float zSpeed = p.turretZRotSpeed * kDegToRad;
    auto turn = [&]() {
        p.turretXAngle = RotateTowards(wantedX, p.turretXAngle, dt, xSpeed);
        p.turretZAngle = RotateTowards(wantedZ, p.turretZAngle, dt, zSpeed);
    };
    auto extend = [&]() {
        const float d = wantedLength - p.ladderCurrentLength;
        const float step = std::min(std::fabs(d), p.ladderTranslationSpeed * dt);
        p.ladderCurrentLength += d < 0.0f ? -step : step;
    };
    // Taken before moving, so the extension starts in the step after the one in which the angles
    // arrive.
    const bool anglesThere = [&]() { return p.turretXAngle == wantedX && p.turretZAngle == wantedZ; }();
    if (!m_hasLadder)
        turn();
    else if (targeted)
    {
        if (!anglesThere)
            turn();
        else
            extend();
    }
    else if (p.ladderCurrentLength != wantedLength)
        extend();
    else
        turn();
    p.xTurretMoving = p.turretXAngle != wantedX;
    p.zTurretMoving = p.turretZAngle != wantedZ;
    // The shown ladder pose follows the length alone. It is 2 at the wanted length and 0 at the base
    // length, the second test winning. So a tower whose turret still turns, with its ladder still
    // retracted, shows a folded ladder.
    if (m_hasLadder)
    {
        p.ladderState = 1;
        if (p.ladderCurrentLength == wantedLength)
            p.ladderState = 2;
        if (p.ladderCurrentLength == m_ladderBaseLength)
            p.ladderState = 0;
    }
}

// Moves one axis per step: elevation, turn, then length when deploying, and the exact reverse when
// folding, so the ladder swings while short and is laid down last. Arrival is tested again after
// the move, so the state changes in the step that completes it.
void sacCoUnit::StepLadder(float dt)
{
    sacUnitProps& p = m_props;
    float wantedZ = 0.0f, wantedX = 0.0f, wantedLength = m_ladderBaseLength;
    if (m_ladderTargetActive)
    {
        float z = 0.0f, x = 0.0f, length = m_ladderBaseLength;
        if (ComputeLadderPose(GetPose(), m_ladderTarget, z, x, length))
        {
            wantedZ = z;
            wantedX = x;
            wantedLength = length;
        }
        else
            m_ladderTargetActive = 0; // unreachable: the ladder folds
    }
    const bool deploying = m_ladderTargetActive != 0;
    const float xSpeed = p.turretXRotSpeed * kDegToRad;
    const float zSpeed = p.turretZRotSpeed * kDegToRad;
    const bool hasZ = m_zRotationNode != nullptr;
    auto xThere = [&]() { return p.turretXAngle == wantedX; };
    // A model without a z node cannot turn, so that axis counts as arrived; otherwise the sequence
    // would stop there.
    auto zThere = [&]() { return !hasZ || p.turretZAngle == wantedZ; };
    auto lengthThere = [&]() { return p.ladderCurrentLength == wantedLength; };
    auto moveX = [&]() { p.turretXAngle = RotateTowards(wantedX, p.turretXAngle, dt, xSpeed); };
    auto moveZ = [&]() { p.turretZAngle = RotateTowards(wantedZ, p.turretZAngle, dt, zSpeed); };
    auto moveLength = [&]() {
        const float d = wantedLength - p.ladderCurrentLength;
        // The step is cut to what remains: 50 left at 200 cm per second over 0.1 s moves 20, while
        // 15 left moves 15.
        const float step = std::min(std::fabs(d), p.ladderTranslationSpeed * dt);
        p.ladderCurrentLength += d < 0.0f ? -step : step;
    };
    p.ladderState = 1;
    if (deploying)
    {
        if (!xThere())
            moveX();
        else if (!zThere())
            moveZ();
        else if (!lengthThere())
            moveLength();
        if (xThere() && zThere() && lengthThere())
            p.ladderState = 2;
    }
    else
    {
        if (!lengthThere())
            moveLength();
        else if (!zThere())
            moveZ();
        else if (!xThere())
            moveX();
        if (xThere() && zThere() && lengthThere())
            p.ladderState = 0;
    }
    p.xTurretMoving = p.zTurretMoving = p.ladderState == 1;
}

// Brings the model up to the simulated pose. The jet is refreshed first, from the nodes as they
// stand, so a turn applied below reaches the jet at the next call. On a ladder unit the base takes
// the elevation and the plain x setter is not used.
void sacCoUnit::UpdateAnims(const cglSFrameInfo*)
{
    UpdateSprinklerJet();
    // The nodes show the simulated pose; a node already there is left alone (no dirty jet).
    const sacUnitProps& p = m_props;
    if (m_zRotationNode && p.turretZAngle != m_placedZ)
        SetTurretZAngle(p.turretZAngle);
    if (m_ladderBase)
    {
        if (p.turretXAngle != m_placedX)
            SetLadderXAngle(p.turretXAngle);
        if (p.ladderCurrentLength != m_placedLength)
            SetLadderLength(p.ladderCurrentLength);
    }
    else if (m_xRotationNode && p.turretXAngle != m_placedX)
        SetTurretXAngle(p.turretXAngle);
}

// Updates the node, the simulated angle and the placed angle together; UpdateAnims compares the
// last two to tell whether the node needs moving.
void sacCoUnit::SetTurretZAngle(float angle)
{
    SetNodeRotation(m_zRotationNode, true, angle);
    m_jetDirty = 1;
    m_props.turretZAngle = m_placedZ = angle;
}

void sacCoUnit::SetTurretXAngle(float angle)
{
    SetNodeRotation(m_xRotationNode, false, angle);
    m_jetDirty = 1;
    m_props.turretXAngle = m_placedX = angle;
    KeepNacelleLevel();
}

// The clamped angle is written back to the simulated one too, so the simulation cannot run on
// beyond the limits. The lower limit must not exceed the upper one, as std::clamp requires.
void sacCoUnit::SetLadderXAngle(float angle)
{
    angle = std::clamp(angle, m_props.ladderXRotMinAngle, m_props.ladderXRotMaxAngle);
    SetNodeRotation(m_ladderBase, false, angle);
    m_props.turretXAngle = m_placedX = angle;
}

// Shares the extension equally between the segments, each sliding along -y. From a base of 800 to
// 2300 with three segments, each gets a local y of -500. The early return also guards the division
// by the number of segments.
void sacCoUnit::SetLadderLength(float length)
{
    if (m_ladderSegments.empty())
        return;
    // The upper bound is raised to the base length when the class maximum is smaller, so the clamp
    // bounds never cross.
    length = std::clamp(length, m_ladderBaseLength, std::max(m_ladderBaseLength, m_props.ladderMaxLength));
    const float offset = -(length - m_ladderBaseLength) / static_cast<float>(m_ladderSegments.size());
    for (sgINode* segment : m_ladderSegments)
    {
        mmPnt3<float> at = segment->GetLocalPosition();
        at.y = offset;
        segment->SetLocalPosition(at);
    }
    m_props.ladderCurrentLength = m_placedLength = length;
}

// Cancels the ladder's elevation so that the nacelle floor stays horizontal while its heading is
// kept. The x axis is flattened, then crossed with the vertical to give the forward axis, and
// those two give the up axis: x = (1, 0, 0) leads to forward (0, -1, 0) and up (0, 0, 1). The
// position is not changed.
void sacCoUnit::KeepNacelleLevel()
{
    if (!m_nacelle)
        return;
    mmMatrix44 local;
    local.SetTranslationMatrix(m_nacelle->GetLocalPosition());
    m_nacelle->SetLocalMatrix(local);
    mmMatrix44 world = m_nacelle->GetWorldMatrix();
    mmPnt3<float> x;
    world.GetXAxis(x);
    x.z = 0.0f;
    x = Normalised(x);
    const mmPnt3<float> w = Normalised(Cross(x, mmPnt3<float>(0.0f, 0.0f, 1.0f)));
    const mmPnt3<float> z = Normalised(Cross(w, x));
    world.SetXAxis(x);
    world.SetYAxisNegated(w);
    world.SetZAxis(z);
    m_nacelle->SetWorldMatrix(world, true);
}

// Answers where a dummy will be once the ladder has reached its target. It poses the real nodes at
// the target, reads the dummy and puts the nodes back. With no target, or one out of reach, the
// present pose is used.
mmPnt3<float> sacCoUnit::DummyPositionAtLadderTarget(const sbDummy& dummy)
{
    sacUnitProps& p = m_props;
    const float keptZ = p.turretZAngle, keptX = p.turretXAngle, keptLength = p.ladderCurrentLength;
    const uint8_t keptDirty = m_jetDirty;
    float z = keptZ, x = keptX, length = keptLength;
    if (m_ladderTargetActive && !ComputeLadderPose(GetPose(), m_ladderTarget, z, x, length))
    {
        z = keptZ;
        x = keptX;
        length = keptLength;
    }
    auto place = [this](float zAngle, float xAngle, float len) {
        if (m_zRotationNode)
            SetTurretZAngle(zAngle);
        if (m_ladderBase)
        {
            SetLadderXAngle(xAngle);
            SetLadderLength(len);
        }
        else if (m_xRotationNode)
            SetTurretXAngle(xAngle);
    };
    place(z, x, length);
    mmPnt3<float> at;
    dummy.GetWorldPosition(at);
    place(keptZ, keptX, keptLength);
    // The setters clamp the values and mark the jet dirty, so the simulated fields and the mark
    // are written back directly; otherwise a mere question could change the running move.
    p.turretZAngle = keptZ;
    p.turretXAngle = keptX;
    p.ladderCurrentLength = keptLength;
    m_jetDirty = keptDirty;
    return at;
}
