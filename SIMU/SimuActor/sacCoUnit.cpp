#include "SIMU/SimuActor/sacCoUnit.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuBase/sbActionFindByRootName.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

void sacCoUnit::Setup(weEntity* entity, wpPropertySet* props, uint16_t typeId, sacActiveEntityList* active)
{
    sacCoSimuActor::Setup(entity, props, typeId, active);
    if (weComponent* c = entity ? entity->GetComponent(weCOMP_SB_ENTITY_POSITION) : nullptr)
        if (auto* position = dynamic_cast<sbCoSimplePosition*>(c))
        {
            sbSPosition pose;
            position->GetPosition(pose);
            m_waitingPost = pose.position;
        }
    if (props)
    {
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
        for (uint32_t i = 0; i < sacUnitProps::VOCAL_COUNT; ++i)
            props->DeclareString(U, ("VocalSelection" + std::to_string(i + 1)).c_str(), &p.vocalSelection[i], 0x01,
                                 "Voice key played on selection");
        for (uint32_t i = 0; i < sacUnitProps::VOCAL_COUNT; ++i)
            props->DeclareString(U, ("VocalAcknowledge" + std::to_string(i + 1)).c_str(), &p.vocalAcknowledge[i],
                                 0x01, "Voice key played on an order");
        props->DeclareString(U, "VocalFireOutOfRange", &p.vocalFireOutOfRange, 0x01, "Voice key: fire too far");
        props->DeclareString(U, "VocalFireTooNear", &p.vocalFireTooNear, 0x01, "Voice key: fire too near");
        props->DeclareString(U, "VocalReserveEmpty", &p.vocalReserveEmpty, 0x01, "Voice key: reserve empty");
        props->DeclareF32(U, "XSprinklerAngleMax", &p.xSprinklerAngleMax, 0, "Largest downward sprinkler elevation");
        props->DeclareF32(U, "DistFromNacelToFire", &p.distFromNacelToFire, 0, "Nacelle to fire, horizontal, cm");
        props->DeclareF32(U, "HeightFromNacelToFire", &p.heightFromNacelToFire, 0, "Nacelle to fire, vertical, cm");
        props->DeclareF32(U, "PickBoxSeparator", &p.pickBoxSeparator, 0, "Cabin share of the vehicle box");
        props->DeclareBool("SPRINKLER", "SimActive", &p.sprinklerActive, 0x08, "Sprinkler switched on");
        props->DeclareBool(U, "FakeUnit", &m_fake, 0,
                           "Set this unit as fake : remove it from minimap, cannot be selected, command embark is "
                           "impossible");
    }
    if (m_unitType == sacUNIT_KIND_WATER_CANON)
        m_canon = std::make_unique<sacUnitCanonRecord>();
    else if (m_unitType == sacUNIT_KIND_SCOUT)
        m_scout = std::make_unique<sacUnitPartRecord>(sacUnitPartRecord{1});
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

void sacCoUnit::ApplyClassLadderState()
{
    m_props.simLadderState = m_props.ladderState;
    m_settledLadderState = m_props.ladderState;
}

void sacCoUnit::Update(const cglSFrameInfo* step)
{
    sacCoSimuActor::Update(step);
    if (!step)
        return;
    weEntity* entity = GetEntity();
    auto* capacity = entity ? dynamic_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
    if (sacCapacityReserve* reserve = capacity ? capacity->GetReserve() : nullptr)
    {
        weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
        reserve->ResupplyScan(step, entity, dynamic_cast<sbCoSimplePosition*>(c), m_resupplyNodes, m_resupplyFlows,
                              m_resupplyUids);
    }
    const float dt = step->dt;
    if (m_props.sprinklerMovingTimeLeft > 0.0f)
    {
        m_props.sprinklerMovingTimeLeft -= dt;
        if (HasLadder())
            m_settledLadderState = m_props.simLadderState = 2;
    }
    if (m_props.ladderMovingTimeLeft > 0.0f)
    {
        m_props.ladderMovingTimeLeft -= dt;
        if (m_props.ladderMovingTimeLeft <= 0.0f)
            m_settledLadderState = m_props.simLadderState = m_settledLadderState == 0 ? 2u : 0u;
    }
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
    const char* at = std::strstr(name, "LADDER");
    return at ? static_cast<int32_t>(std::strtol(at + 6, nullptr, 10)) : 0;
}
} // namespace

void sacCoUnit::BindSceneNodes(sgINode* root, const float* jetGravities)
{
    weEntity* entity = GetEntity();
    if (!root || !entity)
        return;
    m_bound = true;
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
    m_ladderSegments.clear();
    m_nacelle = nullptr;
    for (sgINode* node : FindNodes(*root, "LADDER"))
    {
        if (!node->IsKindOf(sgCLASS_GRAPHIC))
            continue;
        if (std::strstr(node->GetName().GetText(), "LADDER1"))
        {
            m_ladderBase = node;
            m_xRotationNode = node;
        }
        else
            m_ladderSegments.push_back(node);
    }
    sgINode* top = nullptr;
    int32_t topNumber = 0;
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
    if (m_ladderBase && m_ladderBase->GetClassId() == sgCLASS_MESH)
        m_ladderBaseLength = std::fabs(static_cast<sgGraphic*>(m_ladderBase)->GetBoundingBox().min.y);
    if (m_ladderBase)
        m_hasLadder = true;

    if (entity->GetType() == sbENTITY_FIREVEHICLE)
        BindWheels(*root);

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
}

float sacCoUnit::GetJetGravity() const
{
    const sacUnitCapacitiesSet* set = CapacitySet();
    const int32_t agent = set ? set->reserve.fireAgent : 0;
    return (agent >= 0 && agent < static_cast<int32_t>(JET_AGENT_COUNT)) ? m_jetGravity[agent] : m_jetGravity[0];
}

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
        if (!underscore || std::strlen(underscore) < 3)
            continue;
        const char a = underscore[1];
        const char b = underscore[2];
        sgINode** slot = nullptr;
        if (a == 'F')
            slot = &slots[b == 'R' ? 0 : 1];
        else
            slot = firstFree(b == 'R' ? 2 : 3);
        if (slot)
            *slot = wheel;
    }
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

void sacCoUnit::SetCarriedEntity(uint32_t uid)
{
    if (uid == m_carriedEntity)
        return;
    weEntity* entity = GetEntity();
    auto* position =
        entity ? dynamic_cast<sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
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
    if (stream.GetDirection() == kxSTREAM_READ && stored < 14)
        m_sprinklerTarget = mmPnt3<float>(0.0f, 0.0f, 0.0f);
    return wbSerializeTag(stream, wbTAG_END);
}

bool sacCoUnit::ComputeAim(const char*, const mmPnt3<float>& standCm, const mmPnt3<float>& targetCm,
                           mmPnt3<float>& aimPoint, mmPnt3<float>& direction) const
{
    if (!(m_aim.baseRangeCm > 0.0f)) // nothing to deliver with
        return false;
    const mmPnt3<float> nozzle = standCm + mmPnt3<float>(0.0f, 0.0f, m_aim.aimHeightCm);
    const mmPnt3<float> toTarget = targetCm - nozzle;
    const float length = toTarget.Length();
    if (!(length > 0.0f)) // no direction to aim in
        return false;
    aimPoint = nozzle;
    direction = toTarget * (1.0f / length);
    return true;
}

bool sacCoUnit::ComputeSprinklerAim(const mmPnt3<float>& standCm, const mmPnt3<float>& targetCm, float& yaw,
                                    float& pitch) const
{
    const mmPnt3<float> turret = standCm + mmPnt3<float>(0.0f, 0.0f, m_aim.aimHeightCm);
    const mmPnt3<float> toTarget = targetCm - turret;
    const float squared = toTarget.SquaredLength();
    const float range = m_aim.baseRangeCm;
    if (!(range > 0.0f) || !(squared > 0.0f) || squared > range * range)
        return false;
    yaw = std::atan2(toTarget.y, toTarget.x);
    pitch = std::atan2(toTarget.z, std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y));
    return true;
}

mmPnt3<float> sacCoUnit::OrientTurret(const mmPnt3<float>& standCm, float yaw, float pitch) const
{
    const float arm = m_aim.armLengthCm;
    const mmPnt3<float> along(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch));
    return standCm + mmPnt3<float>(0.0f, 0.0f, m_aim.aimHeightCm) + along * arm;
}

bool sacCoUnit::IsPointInPickBox(const mmPnt3<float>& point, int32_t) const
{
    weEntity* entity = s_FindEntity(m_ownerUID);
    weComponent* c = entity ? entity->GetComponent(weCOMP_SB_ENTITY_POSITION) : nullptr;
    const auto* position = static_cast<const sbCoSimplePosition*>(c);
    sgINode* node = position ? position->GetNode() : nullptr;
    if (!node)
        return false;
    const mmMatrix44& world = node->GetWorldMatrix();
    const mmPnt3<float> d(point.x - world.m[3][0], point.y - world.m[3][1], point.z - world.m[3][2]);
    const mmPnt3<float> local(d.x * world.m[0][0] + d.y * world.m[0][1] + d.z * world.m[0][2],
                              d.x * world.m[1][0] + d.y * world.m[1][1] + d.z * world.m[1][2],
                              d.x * world.m[2][0] + d.y * world.m[2][1] + d.z * world.m[2][2]);
    const mmAABB& box = position->GetNodeBoundingBox();
    return local.x >= box.min.x && local.x <= box.max.x && local.y >= box.min.y && local.y <= box.max.y &&
           local.z >= box.min.z && local.z <= box.max.z;
}

void sacCoUnit::CheckVitalState()
{
    if (m_carriedEntity != 0)
        return;
    sacCoSimuActor::CheckVitalState();
}

weEntity* sacCoUnit::s_FindEntity(uint32_t uid)
{
    wbUIDController* uids = wbUIDController::s_Get();
    if (!uids || uid == 0)
        return nullptr;
    return dynamic_cast<weEntity*>(uids->FindObject(2, uid)); // group 2: the level's entities
}

bool sacUnitCanonRecord::Serialize(kxStreamIO& stream)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    bool ok = true;
    if (ok && stored >= 5)
        for (float& v : splash)
            ok = ok && stream.Move(v);
    if (ok && stored >= 4)
        ok = stream.Move(wallConsumption);
    if (ok && stored >= 3)
    {
        if (stored <= 5)
            ok = stream.Move(wallRequested) && stream.Move(wallActive);
        ok = ok && stream.Move(wallHeight) && stream.Move(wallWidth) && stream.Move(aim.x) && stream.Move(aim.y) &&
             stream.Move(aim.z);
    }
    if (ok && stored >= 2)
        ok = stream.Move(deployed) && stream.Move(syncedReserve);
    if (ok && stored >= 1)
        ok = stream.Move(resupplyRadius);
    return ok && wbSerializeTag(stream, wbTAG_END);
}

bool sacUnitPartRecord::Serialize(kxStreamIO& stream)
{
    uint8_t stored = version;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, version, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}
