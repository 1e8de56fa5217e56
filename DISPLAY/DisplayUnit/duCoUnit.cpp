#include "DISPLAY/DisplayUnit/duCoUnit.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayItem/diCoDispDamageState.h"
#include "DISPLAY/DisplayItem/diCoGraphicPosition.h"
#include "DISPLAY/DisplayItem/diCoParticles.h"
#include "DISPLAY/DisplayUnit/duUnitManager.h"
#include "GRAPHIC/GraphicElement/geBaseActor.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "IA/IAPath/iapCoNavigator.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/Particle/sysSystemMdl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneImport/siGraphBank.h"
#include "KXLIB/SceneImport/siNode.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgDummy.h"
#include "KXLIB/SceneObject/sgForceField.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "KXLIB/Graph3D/Particle/sysForceMdl.h"
#include "KXLIB/Graph3D/Mesh/mshMesh.h"
#include "SIMU/SimuActor/sacCapacityReserve.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbQuadTreeManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float PI = 3.14159265f;

// The file's node under parent, with its subtree: graphic classes become graphic nodes, the rest
// (bones, dummies, groups) plain nodes; each keeps its name and local matrix.
void BuildNode(const siNode& source, sgINode* parent, uint32_t depth)
{
    if (depth > siNode::MAX_DEPTH)
        return;
    sgNode* node = source.classId == sgCLASS_MESH || source.classId == sgCLASS_GRAPHIC ? new sgGraphic : new sgNode;
    node->SetName(source.name);
    node->SetLocalMatrix(source.localMatrix);
    node->SetParent(parent);
    for (const std::unique_ptr<siNode>& child : source.children)
        if (child)
            BuildNode(*child, node, depth + 1);
}

kxString StringProperty(wpPropertySet* props, const char* group, const char* name)
{
    kxString text;
    wpProperty* property = props ? props->GetProperty(group, name) : nullptr;
    if (property && (property->GetTypeCode() == wpPROPERTY_STRING || property->GetTypeCode() == wpPROPERTY_SSTRING))
        property->ToString(&text);
    return text;
}

// Every node of the subtree (root included) of the class or a subclass, depth first.
void Collect(sgINode* node, int32_t classId, kxVector<sgINode*>& out)
{
    if (!node)
        return;
    if (node->IsKindOf(classId))
        out.push_back(node);
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        Collect(node->GetChild(i), classId, out);
}

void Detach(sgINode* node)
{
    if (node && node->GetParent())
        node->SetParent(nullptr);
}

// A person's actor is culled as a whole: its culling never reaches the graphics below it, which are
// drawn whenever the actor is. Graphics hung below it after it was built (the jet, the sparks on the
// nozzle and the actors holding them, the model's own particles) are put in view for good, as the
// actor does with its meshes.
void PutInViewBelow(const sgINode* actor, sgGraphic* graphic)
{
    if (actor && graphic && actor->GetClassId() == geFireman::CLASS_ID)
        graphic->SetInView(true);
}

// The point turned about X by angle (as the X rotation matrix turns row vectors).
mmPnt3<float> RotateX(const mmPnt3<float>& p, float angle)
{
    mmMatrix44 r;
    r.SetRotationX(angle);
    mmPnt3<float> out;
    mmTransformPoint(out, r, p);
    return out;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// The jet's particles

uint32_t duSprinklerParticleCB::s_CutAtTarget(kxVector<sysParticle>& particles, const mmPnt3<float>& nozzle,
                                              const mmPnt3<float>& target)
{
    mmPnt3<float> direction = nozzle - target;
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!(length > 0.0f))
        return 0;
    direction = direction * (1.0f / length);
    const float plane = direction.x * target.x + direction.y * target.y + direction.z * target.z;
    uint32_t cut = 0;
    for (sysParticle& p : particles)
    {
        if (p.age >= sysDEAD_AGE)
            continue;
        if (direction.x * p.position.x + direction.y * p.position.y + direction.z * p.position.z <= plane)
        {
            p.size = 0.0f;
            p.currentSize = 0.0f;
            p.Kill();
            ++cut;
        }
    }
    return cut;
}

void duSprinklerParticleCB::OnUpdate(sysSystemMdl& system)
{
    if (!m_unit || !m_unit->GetSprinklerNode())
        return;
    s_CutAtTarget(system.GetParticles(), m_unit->GetSprinklerNode()->GetWorldPosition(), m_unit->GetSprinklerTarget());
}

// ---------------------------------------------------------------------------------------------------
// Construction

duCoUnit::duCoUnit() = default;

duCoUnit::~duCoUnit()
{
    if (m_state != weCOMPONENT_RELEASED || m_actor)
        Release();
}

bool duCoUnit::HasMainActor() const
{
    return m_actor && m_node == m_actor.get();
}

kxString duCoUnit::s_ModelPath(uint32_t entityType, const kxString& model)
{
    const char* folder = entityType == sbENTITY_FIREMAN       ? "Fireman"
                         : entityType == sbENTITY_FIREVEHICLE ? "FireVehicle"
                         : entityType == sbENTITY_CIVIL       ? "Civilian"
                                                              : nullptr;
    kxString path;
    if (folder && !model.IsEmpty())
        path.Format("Data/Gfx/Unit/%s/%s.sg", folder, model.GetText());
    return path;
}

kxString duCoUnit::s_ChooseModelFile(uint32_t entityType, const kxString& model, int32_t characterQuality)
{
    kxString path = model.IsEmpty() ? kxString(NO_ITEM) : s_ModelPath(entityType, model);
    if (path.IsEmpty())
        path.Format("Data/Gfx/Unit/FireVehicle/%s.sg", model.GetText());
    if (!kxFileExists(path, false))
    {
        if (std::strcmp(path.GetText(), NO_ITEM) != 0)
            kxERROR(kxERR_TRACE, "File %s does not exist.", path.GetText());
        path = NO_ITEM;
        if (!kxFileExists(path, false))
        {
            kxERROR(kxERR_TRACE, "File %s does not exist.", path.GetText());
            return kxString();
        }
        return path;
    }
    if (entityType == sbENTITY_FIREMAN && characterQuality != 1 && !model.IsEmpty())
    {
        // "<dir>/<title>_LOD.sg" beside the full model.
        const char* text = path.GetText();
        const size_t length = std::strlen(text);
        kxString lod;
        lod.Format("%.*s_LOD.sg", static_cast<int>(length - 3), text);
        if (kxFileExists(lod, false))
            path = lod;
    }
    return path;
}

kxString duCoUnit::s_DeadModelPath(uint32_t entityType, const kxString& model)
{
    kxString path;
    if (model.IsEmpty())
        return path;
    // Civilians share the firemen's folder for their dead model.
    if (entityType == sbENTITY_FIREMAN || entityType == sbENTITY_CIVIL)
        path.Format("Data/Gfx/Unit/Fireman/%s.sg", model.GetText());
    else
        path.Format("Data/Gfx/Unit/FireVehicle/%s.sg", model.GetText());
    return path;
}

float duCoUnit::s_BurialDepth(float timer, float decay, float vanish)
{
    if (!(vanish > 0.0f))
        return timer >= decay ? -101.0f : 0.0f; // no sinking time: buried at once
    return (timer - decay) / vanish * -100.0f;
}

void duCoUnit::DeclareSprinklerKeys()
{
    if (!m_props)
        return;
    m_props->DeclareString("DISPLAY", "CurrentSprinkler", &m_currentSprinkler, wpFLAG_LABEL, "Current sprinkler model");
    m_props->DeclareString("DISPLAY", "WaterSprinkler", &m_sprinklers[0], 0,
                           "Particle model which must be used for water sprinkler");
    m_props->DeclareString("DISPLAY", "PowderSprinkler", &m_sprinklers[1], 0,
                           "Particle model which must be used for powder sprinkler");
    m_props->DeclareString("DISPLAY", "MetalSprinkler", &m_sprinklers[2], 0,
                           "Particle model which must be used for metal sprinkler");
    m_props->DeclareString("DISPLAY", "FoamSprinkler", &m_sprinklers[3], 0,
                           "Particle model which must be used for foam sprinkler");
}

void duCoUnit::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    weComponent::Init(entity, props, typeId);
    m_entity = entity;
    if (entity)
    {
        m_unit = dynamic_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT));
        m_civil = dynamic_cast<sacCoCivil*>(entity->GetComponent(weCOMP_SAC_CIVIL));
    }
    if (props)
        props->DeclareString("DISPLAY", "MODEL", &m_model, wpFLAG_LABEL, "Scene file of the unit");
    if (entity && entity->GetType() != sbENTITY_CIVIL)
        DeclareSprinklerKeys();
    BuildBareModel(entity ? entity->GetType() : 0);
}

void duCoUnit::BuildBareModel(uint32_t entityType)
{
    m_actor = std::make_unique<sgActor>();
    if (!m_node)
        m_node = m_actor.get(); // a node given before stays the main node
    const kxString path = s_ModelPath(entityType, m_model);
    m_modelFile = path;
    m_actor->SetName(m_model);
    if (!path.IsEmpty() && kxFileExists(path, false))
        if (siGraphBank* bank = siGraphBank::GetInstance())
            if (const std::shared_ptr<siGraph> graph = bank->GetGraph(path); graph && graph->GetRoot())
                // The actor stands for the file's root.
                for (const std::unique_ptr<siNode>& child : graph->GetRoot()->children)
                    if (child)
                        BuildNode(*child, m_actor.get(), 1);
    m_actor->BuildChildMap();
}

// ---------------------------------------------------------------------------------------------------
// Setup

bool duCoUnit::Setup(sgGraphEngine* graph, geCustomShaderLoader* loader, weEntity* entity, wpPropertySet* props,
                     sbQuadTreeManager* quadtree)
{
    if (!graph)
    {
        Init(entity, props, weCOMP_DU_UNIT);
        return true;
    }
    // 1. The entity's components this one works with.
    weComponent::Init(entity, props, weCOMP_DU_UNIT);
    m_entity = entity;
    m_graph = graph;
    m_loader = loader;
    m_quadtree = quadtree;
    const uint32_t type = entity ? entity->GetType() : 0;
    if (entity)
    {
        m_damage = static_cast<diCoDispDamageState*>(entity->GetComponent(weCOMP_DI_DISP_DAMAGE_STATE));
        m_drawn = static_cast<diCoGraphicPosition*>(entity->GetComponent(weCOMP_DI_GRAPHIC_POSITION));
        m_particles = static_cast<diCoParticles*>(entity->GetComponent(weCOMP_DI_PARTICLES));
        m_unit = dynamic_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT));
        m_navigator = dynamic_cast<iapCoNavigator*>(entity->GetComponent(weCOMP_IAP_NAVIGATOR));
        weComponent* position = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
        if (!position)
            position = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
        m_position = dynamic_cast<sbCoSimplePosition*>(position);
    }

    // 2 and 3. Shadow type and model name.
    if (props)
        props->DeclareEnum("DISPLAY", "ShadowType", &m_shadowType, 0, "Shadow type");
    m_model = StringProperty(props, "DISPLAY", "Model");

    // 4 to 6. The model file.
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    const int32_t quality = settings ? settings->options.characterQuality : 1;
    m_modelFile = s_ChooseModelFile(type, m_model, quality);
    if (m_modelFile.IsEmpty())
        return false;
    m_params.generalFlags[0] = 1;

    // 7 and 8. The main actor.
    if (!BuildMainActor(m_modelFile, type))
        return false;

    // 9. The dead model.
    if (props)
    {
        props->DeclareString("DISPLAY", "DeadModel", &m_deadModel, 1, "model used for dead state");
        props->DeclareF32("DISPLAY", "DeadDecayTime", &m_deadDecayTime, 0, "Time for dead model to appear");
        props->DeclareF32("DISPLAY", "DeadVanishTime", &m_deadVanishTime, 0, "Time for unit to vanish (to be burried)");
    }
    BuildDeadModel(type);

    // 10. Damage models, picking, drawn moves.
    if (m_damage)
        m_damage->SetRoot(m_actor.get());
    const uintptr_t user = reinterpret_cast<uintptr_t>(entity);
    m_actor->SetUserData(user);
    kxVector<sgINode*> meshes;
    Collect(m_actor.get(), sgCLASS_MESH, meshes);
    for (sgINode* mesh : meshes)
        mesh->SetUserData(user);
    if (m_position)
        m_position->SetTeleportMode(false);

    // The supply links, drawn from the unit's node: of a unit whose (full) capacity set resupplies
    // around it, and of a water canon (its hose from its supplier to it).
    const auto* capacity = entity ? dynamic_cast<const sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
    const sacCapacityReserve* reserve = capacity && capacity->GetUnitSet() ? capacity->GetReserve() : nullptr;
    if (m_unit && reserve && (reserve->resupplyRadius > 0.0f || m_unit->HasWaterCanon()))
    {
        m_resupplyRecord = {&m_unit->GetResupplyFlows(), &m_unit->GetResupplyNodes(), 0.0f};
        m_resupplyLink = std::make_unique<diResupplyLink>(&m_resupplyRecord, m_actor.get(), graph,
                                                          m_unit->HasWaterCanon(), true);
    }

    // 11. The model's own particles: clouds, then sprays.
    kxVector<sgINode*> particles;
    graph->PickByClassID(sgCLASS_PCLOUD, &particles, m_actor.get());
    graph->PickByClassID(sgCLASS_SUPER_SPRAY, &particles, m_actor.get());
    if (!particles.empty())
    {
        m_modelParticles = std::make_unique<kxVector<sgParticle*>>();
        for (sgINode* node : particles)
        {
            auto* particle = static_cast<sgParticle*>(node);
            particle->SetAlwaysUpdate(1);
            PutInViewBelow(m_actor.get(), particle);
            m_modelParticles->push_back(particle);
        }
    }

    // 12 and 13. Civilians, else the sprinkler and the electric effect.
    if (type == sbENTITY_CIVIL)
        m_civil = entity ? dynamic_cast<sacCoCivil*>(entity->GetComponent(weCOMP_SAC_CIVIL)) : nullptr;
    else
    {
        DeclareSprinklerKeys();
        if (props)
            props->DeclareBool("SPRINKLER", "DisplayActive", &m_displayActive, 8,
                               "separator of cabine and back for pickbox");
        if (m_unit)
        {
            m_sprinklerCallback = std::make_unique<duSprinklerParticleCB>(m_unit);
            if (!m_unit->IsBound())
            {
                float gravities[sacCoUnit::JET_AGENT_COUNT];
                sacCoUnit::s_ReadJetGravities(props, gravities);
                m_unit->BindSceneNodes(m_actor.get(), gravities);
            }
            UpdateSprinklerModel(AgentSlot());
            if (type == sbENTITY_FIREMAN)
                BuildElectric();
            m_unit->SetSprinklerSwitchCallback(&s_OnSprinklerChanged, this);
        }
    }

    // The water wall of a water canon (its nozzle bound above): its marker, and its curtain when the class names one.
    if (m_unit && m_unit->HasWaterCanon())
    {
        m_waterWall = std::make_unique<duWaterWall>();
        m_waterWall->Setup(graph, entity, props);
    }

    // 14. Picking box.
    UpdatePickBox();

    // 15. Suspension of vehicles.
    if (type == sbENTITY_FIREVEHICLE && props)
    {
        props->DeclareF32("DISPLAY", "Susp_SpringStiffness", &m_springStiffness, 0,
                          "Diplay suspension : stiffness of the spring");
        props->DeclareF32("DISPLAY", "Susp_ImpulsionCoeff", &m_impulseCoeff, 0,
                          "Diplay suspension : multiplier applide to impulsion");
        props->DeclareF32("DISPLAY", "Susp_MaxDisplacement", &m_maxDisplacement, 0,
                          "Diplay suspension : maximum authiorized displacement");
        props->DeclareF32("DISPLAY", "Wheel_MaxSteeringAngle", &m_maxSteering, 0, "Diplay wheel steering : In radian");
        props->DeclareF32("DISPLAY", "Susp_AnimMaxAngle", &m_animMaxAngle, 0,
                          "Suspension display when breaking or accelerating max angle In radian");
        props->DeclareF32("DISPLAY", "Susp_AnimDuration", &m_animDuration, 0,
                          "Suspension display when breaking or accelerating duration in second");
        props->DeclareF32("DISPLAY", "Susp_AnimAngle", &m_animAngle, 9, "Current angle");
    }

    // 16. Firemen receive no shadow, and cast none at low shadow quality.
    if (type == sbENTITY_FIREMAN)
    {
        geSetReceiveShadow(*graph, m_actor.get(), false);
        const int32_t shadows = settings ? settings->options.shadowQuality : 3;
        if (shadows == 0 || shadows == 1)
            geSetCastShadow(*graph, m_actor.get(), false);
    }
    return true;
}

bool duCoUnit::BuildMainActor(const kxString& path, uint32_t type)
{
    if (type == sbENTITY_FIREMAN || type == sbENTITY_CIVIL)
    {
        auto fireman = std::make_unique<geFireman>(path, m_graph, nullptr, &m_params);
        const mmMatrix44 base = fireman->GetLocalMatrix();
        struct Action
        {
            float angle;
            mmPnt3<float> offset;
        };
        static const Action kActions[4] = {
            {PI, {0.0f, -50.0f, 0.0f}}, {-PI / 2.0f, {50.0f, 0.0f, 0.0f}},
            {0.0f, {0.0f, 50.0f, 0.0f}}, {PI / 2.0f, {-50.0f, 0.0f, 0.0f}}};
        for (int i = 0; i < 4; ++i)
        {
            auto* dummy = new sgDummy;
            kxString name;
            name.Format("dum_action%d", i + 1);
            dummy->SetName(name);
            mmMatrix44 local;
            local.SetRotationZ(kActions[i].angle);
            local.SetTranslation(kActions[i].offset);
            local.SetProduct(base, local); // turned and placed about the actor, then the actor's own matrix
            dummy->SetLocalMatrix(local);
            dummy->SetParent(fireman.get());
        }
        m_actor = std::move(fireman);
    }
    else
        m_actor = std::make_unique<sgActor>(path, m_graph, nullptr, &m_params);
    m_node = m_actor.get();
    Detach(m_actor.get());
    m_actor->BuildChildMap();
    mmAABB box(0, 0, 0, 0, 0, 0);
    geGetLargestMeshBox(*m_graph, m_actor.get(), box);
    m_meshMin = box.min;
    m_meshMax = box.max;
    // The position takes the actor's box when the actor is attached to it; the quadtree places the
    // vehicle by it too. The actor's evaluations leave this box alone: the pose bounds they build
    // beside it are what culling, drawing and picking test.
    m_actor->SetBoundingBox(box);
    return true;
}

void duCoUnit::BuildDeadModel(uint32_t type)
{
    const kxString path = s_DeadModelPath(type, m_deadModel);
    if (path.IsEmpty())
        return;
    if (!kxFileExists(path, false))
    {
        kxERROR(kxERR_TRACE, "File %s does not exist.", path.GetText());
        return;
    }
    m_deadActor = std::make_unique<sgActor>(path, m_graph, nullptr, &m_params);
    Detach(m_deadActor.get());
    geSetShadows(*m_graph, m_deadActor.get(), false, false);
}

int32_t duCoUnit::AgentSlot() const
{
    if (!m_entity)
        return -1;
    int32_t agent = sacAGENT_WATER;
    if (auto* capacity = dynamic_cast<sacCoCapacity*>(m_entity->GetComponent(weCOMP_SAC_CAPACITY)))
        agent = capacity->GetFireAgent();
    // The table's entries by agent: water, powder, metal, foam; halon has none.
    switch (agent)
    {
    case sacAGENT_WATER: return 0;
    case sacAGENT_POWDER: return 1;
    case sacAGENT_METAL: return 2;
    case sacAGENT_FOAM: return 3;
    default: return 4;
    }
}

void duCoUnit::UpdateSprinklerModel(int32_t slot)
{
    if (slot < 0 || slot > 4)
        slot = 4;
    // 1. The model of the agent.
    m_currentSprinkler = m_sprinklers[slot];
    kxString path;
    path.Format("Data/Gfx/Effect/%s.sg", m_currentSprinkler.GetText());
    const bool exists = !m_currentSprinkler.IsEmpty() && kxFileExists(path, false);

    // 2. The previous jet goes.
    const bool hadOne = m_sprinklerActor || m_sprinklerGravity;
    m_sprinklerGravity.reset();
    if (m_sprinklerActor)
        Detach(m_sprinklerActor.get());
    m_sprinklerActor.reset();
    m_sprinklerParticles.clear();
    m_lastAgent = slot;

    // 3. The new one, on the nozzle.
    sgINode* nozzle = m_unit ? m_unit->GetSprinklerNode() : nullptr;
    if (exists && nozzle && m_graph)
    {
        m_sprinklerActor = std::make_unique<sgActor>(path, m_graph, nullptr, &m_params);
        Detach(m_sprinklerActor.get());
        mmMatrix44 identity;
        identity.SetIdentity();
        m_sprinklerActor->SetLocalMatrix(identity);
        kxVector<sgINode*> gravities;
        Collect(m_sprinklerActor.get(), sgCLASS_GRAVITY, gravities);
        if (gravities.size() > 1)
            kxERROR(kxERR_FAILED, "More than one gravity in file [%s]", path.GetText());
        if (!gravities.empty())
        {
            // The jet's aim is the simulation's (its gravities are read as the unit enters the level):
            // the node only leaves the jet so that the drawn particles do not fall twice.
            auto* gravity = static_cast<sgGravity*>(gravities[0]);
            gravity->SetParent(nullptr);
            gravity->UpdateWorldMatrix();
            m_sprinklerGravity.reset(gravity);
        }
        for (int32_t i = 0; i < m_sprinklerActor->GetChildCount(); ++i)
        {
            sgINode* child = m_sprinklerActor->GetChild(i);
            if (!child || !child->IsKindOf(sgCLASS_PARTICLE))
                continue;
            auto* particle = static_cast<sgParticle*>(child);
            particle->SetAlwaysUpdate(1);
            particle->SetLocalMatrix(identity);
            particle->SetSpeed(15.0f);
            particle->SetOneShot(0);
            particle->SetCallback(m_sprinklerCallback.get());
            if (!m_displayActive)
                particle->Stop();
            PutInViewBelow(m_actor.get(), particle);
            m_sprinklerParticles.push_back(particle);
        }
        PutInViewBelow(m_actor.get(), m_sprinklerActor.get());
        m_sprinklerActor->SetParent(nozzle);
        m_sprinklerActor->BuildChildMap();
        if (m_actor)
            m_actor->BuildChildMap();
    }
    else if (hadOne)
    {
        kxERROR(kxERR_TRACE, "ChildMap Error");
        if (m_actor)
            m_actor->BuildChildMap();
    }
}

float duCoUnit::s_DrawnJetSpeed(const mmPnt3<float>& nozzle, const mmPnt3<float>& axis, const mmPnt3<float>& target,
                                float gravity)
{
    mmPnt3<float> speeds;
    float launch = 0.0f;
    if (!(gravity > 0.0f) || !geComputeBallisticSpeed(nozzle, target, axis, gravity, speeds, launch))
        return 0.0f;
    return launch > 0.0f && std::isfinite(launch) ? launch : 0.0f;
}

float duCoUnit::JetSpeed(sgParticle& drops) const
{
    // The simulation works the jet's launch out when a turret aims it; a fireman's hose has no turret,
    // so his drawn jet is launched from the drawn nozzle, along its axis, onto the simulated target
    // under the drawn jet's own gravity.
    if (m_unit && m_unit->GetJetLaunchSpeed() > 0.0f)
        return m_unit->GetJetLaunchSpeed();
    float gravity = 0.0f;
    if (m_sprinklerGravity && m_sprinklerGravity->GetForce())
    {
        m_sprinklerGravity->UpdateWorldMatrix();
        const sysForceMdl& pull = *m_sprinklerGravity->GetForce();
        gravity = -pull.m_direction.z * pull.m_strength;
    }
    const mmMatrix44& world = drops.GetWorldMatrix();
    const mmPnt3<float> nozzle(world.m[3][0], world.m[3][1], world.m[3][2]);
    const mmPnt3<float> axis(world.m[2][0], world.m[2][1], world.m[2][2]);
    const float speed = m_unit ? s_DrawnJetSpeed(nozzle, axis, m_unit->GetSprinklerTarget(), gravity) : 0.0f;
    return speed > 0.0f ? speed : 15.0f; // the jet model's own speed
}

void duCoUnit::BuildElectric()
{
    const auto build = [this](const char* path, sgINode* parent, sgParticle*& particle) -> sgActor* {
        if (!kxFileExists(kxString(path), false) || !parent)
            return nullptr;
        auto* actor = new sgActor(kxString(path), m_graph, nullptr, &m_params);
        Detach(actor);
        kxVector<sgINode*> found;
        Collect(actor, sgCLASS_PARTICLE, found);
        for (sgINode* node : found)
        {
            auto* p = static_cast<sgParticle*>(node);
            p->Stop();
            p->SetAlwaysUpdate(1);
            particle = p;
        }
        actor->SetParent(parent);
        return actor;
    };
    sgINode* nozzle = m_unit ? m_unit->GetSprinklerNode() : nullptr;
    m_electric2Actor = build("Data/Gfx/Effect/electric2.sg", nozzle, m_electric2);
    PutInViewBelow(m_actor.get(), m_electric2Actor);
    PutInViewBelow(m_actor.get(), m_electric2);
    sgActor* one = build("Data/Gfx/Effect/electric1.sg", m_graph ? static_cast<sgINode*>(m_graph->GetRoot()) : nullptr,
                         m_electric1);
    m_electric1Actor.reset(one);
}

// ---------------------------------------------------------------------------------------------------
// Release and block

void duCoUnit::Release()
{
    // The entity's other components may have gone before this one (an entity destroys its components
    // in the order of their ids): a link is used only while the entity still holds it.
    const auto held = [this](uint16_t id, const weComponent* link) {
        return link && m_entity && m_entity->GetComponent(id) == link;
    };
    m_resupplyLink.reset();
    if (m_waterWall)
        m_waterWall->Release();
    m_waterWall.reset();
    if (held(weCOMP_SAC_UNIT, m_unit) && m_actor)
        m_unit->SetSprinklerSwitchCallback(nullptr, nullptr);
    if (!held(weCOMP_DI_DISP_DAMAGE_STATE, m_damage))
        m_damage = nullptr;
    m_unit = nullptr;
    m_navigator = nullptr;
    m_civil = nullptr;
    m_drawn = nullptr;
    m_particles = nullptr;
    m_modelParticles.reset();
    m_sprinklerGravity.reset();
    for (sgParticle* particle : m_sprinklerParticles)
        particle->SetCallback(nullptr);
    m_sprinklerParticles.clear();
    m_sprinklerCallback.reset();
    if (m_electric1Actor)
        Detach(m_electric1Actor.get());
    m_electric1Actor.reset();
    m_electric1 = m_electric2 = nullptr;
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    const bool teardown = settings && settings->levelTeardown;
    if (m_damage && !teardown && m_actor && m_damage->GetRoot() == m_actor.get())
        m_damage->SetRoot(nullptr);
    if (m_deadActor)
        Detach(m_deadActor.get());
    m_deadActor.reset();
    if (m_sprinklerActor)
        Detach(m_sprinklerActor.get());
    m_sprinklerActor.reset();
    if (m_actor)
        Detach(m_actor.get());
    if (m_node == m_actor.get())
        m_node = nullptr;
    m_actor.reset();
    m_electric2Actor = nullptr;
    weComponent::Release();
}

bool duCoUnit::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (s_BareBlockFollows(stream)) // as earlier builds wrote it
        return weComponent::Serialize(stream, version);
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    if (!weComponent::Serialize(stream, version))
        return false;
    if (stored > 1 && !stream.MoveText(m_model, 4096, "unit model name"))
        return false;
    if (stored > 2 && !stream.Move(m_shadowType))
        return false;
    if (stored > 3 && !(stream.Move(m_deadDecayTime) && stream.Move(m_deadVanishTime) && stream.Move(m_deadTimer)))
        return false;
    if (!wbSerializeTag(stream, wbTAG_END))
        return false;
    if (stream.GetDirection() == kxSTREAM_READ && (stored == 3 || stored == 4))
        m_shadowType = 1;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Per frame

sacCoSimuActor* duCoUnit::SimuActor() const
{
    if (m_unit)
        return m_unit;
    return m_civil;
}

int32_t duCoUnit::GetVitalState() const
{
    const sacCoSimuActor* actor = SimuActor();
    return actor ? actor->GetVitalState() : -1;
}

bool duCoUnit::IsDeadModelShown() const
{
    return m_deadActor && m_deadActor->GetParent();
}

void duCoUnit::Update(const cglSFrameInfo* frame)
{
    if (!HasMainActor() || !m_graph)
        return; // a bare unit, or one whose node is someone else's
    const uint32_t type = m_entity ? m_entity->GetType() : 0;
    // 1. Vehicles follow their box through the quadtree.
    if (type == sbENTITY_FIREVEHICLE)
        UpdateQuadTree();
    // 2. The jet of the current agent.
    if (m_unit)
    {
        const int32_t slot = AgentSlot();
        if (slot != m_lastAgent)
            UpdateSprinklerModel(slot);
    }
    // 3. The drawn position.
    UpdateDrawnPosition(frame);
    // 4. A sprinkler switch waits for the drawn unit to reach where it happened.
    if (m_pendingSprinkler)
    {
        m_pendingSprinkler = false;
        void* value = m_pendingValue ? reinterpret_cast<void*>(uintptr_t(1)) : nullptr;
        if (m_drawn)
            m_drawn->PostEvent(&s_ApplySprinklerDisplay, value, this);
        else
            s_ApplySprinklerDisplay(value, this);
    }
    // 6 and 7.
    UpdatePickBox();
    if (type == sbENTITY_FIREVEHICLE && m_unit && !m_unit->GetWheels().empty())
        AnimateWheels(frame);
    // 9. The dead model and the burial.
    UpdateBurial(frame);
    if (m_resupplyLink)
        m_resupplyLink->Update(frame);
    if (m_waterWall)
        m_waterWall->Update(frame);
}

void duCoUnit::UpdateQuadTree()
{
    m_actor->UpdateWorldMatrix();
    mmPnt3<float> min, max;
    m_actor->GetWorldBoxMinMax(min, max);
    if (min.x == m_lastBoxMin.x && min.y == m_lastBoxMin.y && min.z == m_lastBoxMin.z && max.x == m_lastBoxMax.x &&
        max.y == m_lastBoxMax.y && max.z == m_lastBoxMax.z)
        return;
    m_lastBoxMin = min;
    m_lastBoxMax = max;
    // Only a vehicle the level's quadtree holds changes cell.
    if (m_quadtree && m_quadtree->GetRoot() && m_actor->GetParent())
        m_quadtree->AddNode(m_actor.get());
}

void duCoUnit::UpdateDrawnPosition(const cglSFrameInfo* frame)
{
    if (!m_drawn)
        return;
    // A sinking body is placed by the burial alone.
    if (m_deadActor && m_deadTimer > m_deadDecayTime && GetVitalState() == sacVITAL_DEAD)
        return;
    if (m_drawn->GetPendingEvents() != 0)
    {
        m_drawn->Update(frame);
        return;
    }
    if (m_position && m_position->GetTeleportMode())
    {
        m_drawn->Reset();
        return;
    }
    if (m_position && m_drawn->GetSampleCount() == 0)
    {
        sbSPosition shown, simulated;
        m_position->GetGraphicPosition(shown);
        m_position->GetPosition(simulated);
        const float a[6] = {shown.position.x, shown.position.y, shown.position.z,
                            shown.rotation.x, shown.rotation.y, shown.rotation.z};
        const float b[6] = {simulated.position.x, simulated.position.y, simulated.position.z,
                            simulated.rotation.x, simulated.rotation.y, simulated.rotation.z};
        bool agree = true;
        for (int i = 0; i < 6 && agree; ++i)
            agree = std::fabs(a[i] - b[i]) <= 0.001f;
        if (agree && !(frame && frame->step > 0.0f))
        {
            m_drawn->Reset();
            return;
        }
    }
    m_drawn->Update(frame);
}

void duCoUnit::UpdatePickBox()
{
    if (!HasMainActor() || m_actor->GetClassId() != geFireman::CLASS_ID || !SimuActor())
        return;
    const int32_t state = SimuActor()->GetVitalState();
    const bool lying = state == sacVITAL_FAINTED || state == sacVITAL_DEAD;
    const mmAABB box = lying ? mmAABB(-80, -160, 0, 80, 160, 80) : mmAABB(-70, -70, 0, 70, 70, 200);
    static_cast<geFireman*>(m_actor.get())->SetPickingBox(box);
}

void duCoUnit::AnimateWheels(const cglSFrameInfo* frame)
{
    const float dt = frame ? frame->dt : 0.0f;
    // 1. The tilt target follows the navigator's speed status (2 braking, 3 accelerating, 4 reversing),
    // read once a simulation step has run, and changes when the drawn unit gets there.
    if (frame && frame->step > 0.0f && m_navigator)
    {
        const uint32_t state = uint32_t(m_navigator->GetSpeedStatus());
        if (state != m_lastNavState)
        {
            void* value = reinterpret_cast<void*>(uintptr_t(state));
            if (m_drawn)
                m_drawn->PostEvent(&s_SetTiltTarget, value, this);
            else
                s_SetTiltTarget(value, this);
            m_lastNavState = state;
        }
    }
    // 2. The tilt moves toward its target.
    if (m_targetAngle != m_animAngle && m_animDuration > 0.0f)
    {
        const float stepAngle = m_animMaxAngle / m_animDuration * dt;
        if (m_targetAngle > m_animAngle)
            m_animAngle = std::min(m_targetAngle, m_animAngle + stepAngle);
        else
            m_animAngle = std::max(m_targetAngle, m_animAngle - stepAngle);
    }
    // 3. The body matrix: someone else's move becomes the base; the tilt is written over it.
    if (m_actor->GetLocalMatrix() != m_lastBody)
        m_baseBody = m_actor->GetLocalMatrix();
    mmMatrix44 work = m_baseBody;
    if (m_animAngle != 0.0f)
    {
        work.RotateX(m_animAngle);
        m_actor->SetLocalMatrix(work);
    }
    m_lastBody = m_actor->GetLocalMatrix();

    // 4. The frame's motion in the body frame.
    mmPnt3<float> displacement(0, 0, 0), turn(0, 0, 0);
    if (m_drawn)
    {
        displacement = m_drawn->GetFrameDisplacement();
        turn = m_drawn->GetTurnBlend();
    }
    mmMatrix44 rotation = work;
    rotation.SetTranslation(mmPnt3<float>(0, 0, 0));
    mmMatrix44 inverse;
    if (!inverse.SetInverse(rotation))
        inverse.SetIdentity();
    mmPnt3<float> local;
    mmTransformPoint(local, inverse, displacement);
    const float speed = std::sqrt(displacement.x * displacement.x + displacement.y * displacement.y +
                                  displacement.z * displacement.z);
    const float localLength = std::sqrt(local.x * local.x + local.y * local.y + local.z * local.z);
    if (localLength > 0.0f)
        local = local * (1.0f / localLength);
    float steering = std::clamp(turn.z * 3.0f, -m_maxSteering, m_maxSteering);
    const float ix = turn.x * m_impulseCoeff * 1000.0f;
    const float iy = turn.y * m_impulseCoeff * 1000.0f;

    // 5. Rolling: forward is -y; any other way rolls the wheels back and mirrors the steering. A vehicle
    // that did not move this frame has no way of travel: it keeps its steering as it is.
    if (speed > 0.0f)
    {
        if (local.y > -0.1f)
        {
            m_wheelRoll -= speed;
            steering = -steering;
        }
        else
            m_wheelRoll += speed;
    }
    m_wheelRoll = std::fmod(m_wheelRoll, 140.0f * PI);
    m_steering = steering;
    const float wheelAngle = m_wheelRoll * (1.0f / WHEEL_RADIUS);

    // 6. Each wheel: steering of the front ones, impulses, roll, spring, and kept down under the tilt.
    const kxVector<sgINode*>& wheels = m_unit->GetWheels();
    const kxVector<mmPnt3<float>>& rests = m_unit->GetWheelPositions();
    for (size_t k = 0; k < wheels.size() && k < rests.size(); ++k)
    {
        sgINode* wheel = wheels[k];
        if (!wheel)
            continue;
        const mmPnt3<float>& rest = rests[k];
        mmPnt3<float> p = wheel->GetLocalPosition();
        p.x = rest.x;
        p.y = rest.y;
        mmMatrix44 m;
        m.SetIdentity();
        const kxString& name = wheel->GetName();
        const size_t length = std::strlen(name.GetText());
        const char last = length >= 1 ? name.GetText()[length - 1] : '\0';
        const char before = length >= 2 ? name.GetText()[length - 2] : '\0';
        if (before == 'F')
        {
            m.RotateZ(steering);
            if (ix > 0.0f)
                p.z += ix;
        }
        else if (ix < 0.0f)
            p.z -= ix;
        if (last == 'R')
        {
            if (iy > 0.0f)
                p.z += iy;
        }
        else if (iy < 0.0f)
            p.z -= iy;
        m.RotateX(wheelAngle);
        const float d = std::clamp(rest.z - p.z, -m_maxDisplacement, m_maxDisplacement);
        p.z = rest.z + d * m_springStiffness;
        if (m_animAngle != 0.0f)
            p = RotateX(p, -m_animAngle);
        m.SetTranslation(p);
        wheel->SetLocalMatrix(m);
    }
}

void duCoUnit::UpdateBurial(const cglSFrameInfo* frame)
{
    if (!m_deadActor)
        return;
    sacCoSimuActor* actor = SimuActor();
    if (!actor || actor->GetVitalState() != sacVITAL_DEAD)
    {
        Detach(m_deadActor.get());
        m_deadTimer = 0.0f;
        if (m_actor->IsHidden())
            m_actor->Show();
        return;
    }
    m_deadTimer += frame ? frame->dt : 0.0f;
    if (m_deadTimer < m_deadDecayTime)
        return;
    if (!m_deadActor->GetParent())
    {
        if (sgINode* parent = m_actor->GetParent())
        {
            m_deadActor->SetLocalMatrix(m_actor->GetLocalMatrix());
            m_deadActor->SetParent(parent);
        }
    }
    if (m_actor->IsHidden())
        return;
    const float z = s_BurialDepth(m_deadTimer, m_deadDecayTime, m_deadVanishTime);
    sbSPosition pose;
    if (m_position)
        m_position->GetPosition(pose); // where the unit died: the simulation keeps it there
    if (z >= -100.0f && z <= 0.0f)
        pose.position.z += z;
    else
        m_actor->Hide();
    // Only the drawn node sinks: the burial runs on the display's frame time, and moving the simulated
    // position from here (or settling the body on the ground through the simulation) would make the
    // simulation depend on the frame rate (networked peers would disagree on where the body lies).
    if (m_position)
        m_position->SetGraphicPosition(pose);
}

void duCoUnit::UpdateParticles(float dt, double now)
{
    if (m_waterWall)
        m_waterWall->UpdateParticles(dt, now);
    if (m_modelParticles)
        for (sgParticle* particle : *m_modelParticles)
            particle->UpdateDeltaTime(dt, now);
    // Every frame, not only while one of the effects is active: an effect just switched off keeps
    // advancing until its particles have died out, instead of hanging frozen in the air.
    if (m_particles)
        m_particles->UpdateParticles(dt, now);
    if (m_unit)
    {
        for (sgParticle* particle : m_sprinklerParticles)
        {
            if (m_displayActive)
            {
                if (!particle->IsEmitting())
                    particle->Start(0);
                particle->SetSpeed(JetSpeed(*particle));
                if (const std::shared_ptr<sysSystemMdl>& system = particle->GetSystem())
                {
                    uint32_t live = 0;
                    for (const sysParticle& p : system->GetParticles())
                        live += p.age < sysDEAD_AGE ? 1u : 0u;
                    duUnitManager::s_AddSprinklerParticles(live);
                }
                // The jet's box holds it from the nozzle to the target.
                mmMatrix44 inverse;
                if (inverse.SetInverse(particle->GetWorldMatrix()))
                {
                    mmPnt3<float> target;
                    mmTransformPoint(target, inverse, m_unit->GetSprinklerTarget());
                    const mmPnt3<float> centre = target * 0.5f;
                    const float half =
                        0.5f * std::sqrt(target.x * target.x + target.y * target.y + target.z * target.z);
                    particle->SetBoundingBox(
                        mmAABB(centre.x - half, centre.y - half, centre.z - half, centre.x + half, centre.y + half,
                               centre.z + half));
                    particle->Invalidate();
                }
            }
            else if (particle->IsEmitting())
                particle->Stop();
            particle->UpdateDeltaTime(dt, now);
        }
        if (m_entity && m_entity->GetType() == sbENTITY_FIREMAN)
        {
            const uint32_t source = m_unit->GetElectrocutingHotPoint();
            if (source != 0)
            {
                if (m_electric2 && !m_electric2->IsEmitting())
                    m_electric2->Start(0);
                if (m_electric1 && !m_electric1->IsEmitting())
                {
                    if (weEntity* hot = sacCoUnit::s_FindEntity(source))
                        if (auto* at = dynamic_cast<sbCoSimplePosition*>(hot->GetComponent(weCOMP_SB_ENTITY_POSITION)))
                        {
                            sbSPosition pose;
                            at->GetPosition(pose);
                            m_electric1Actor->SetLocalPosition(pose.position);
                        }
                    m_electric1->Start(0);
                }
            }
            else
            {
                if (m_electric2 && m_electric2->IsEmitting())
                    m_electric2->Stop();
                if (m_electric1 && m_electric1->IsEmitting())
                    m_electric1->Stop();
            }
            if (m_electric2)
                m_electric2->UpdateDeltaTime(dt, now);
            if (m_electric1)
                m_electric1->UpdateDeltaTime(dt, now);
        }
    }
}

void duCoUnit::MarkNotOwned(int32_t localPlayer)
{
    if (!HasMainActor() || !m_unit)
        return;
    const int32_t owner = m_unit->IsFakeUnit() ? -1 : m_unit->GetOwner();
    if (owner == localPlayer)
        return;
    m_notOwned = true;
    kxVector<sgINode*> meshes;
    Collect(m_actor.get(), sgCLASS_MESH, meshes);
    for (sgINode* node : meshes)
        if (node->GetClassId() == sgCLASS_MESH)
            if (mshDisplayRecord* record = static_cast<sgMesh*>(node)->GetDisplayState())
                record->highlight = 1;
}

void duCoUnit::RestoreAfterLevelLoad()
{
    if (!HasMainActor())
        return;
    // The simulation keeps its turret and ladder: the drawn nodes are placed from them each frame.
    if (m_deadTimer > 0.0f && m_position)
    {
        const float z = s_BurialDepth(m_deadTimer, m_deadDecayTime, m_deadVanishTime);
        if (z >= -100.0f && z < 0.0f)
        {
            // The burial goes on from the stored timer: the dead model shows again and the drawn
            // body is lowered where it was (the simulated pose stays where the unit died).
            sbSPosition pose;
            m_position->GetPosition(pose);
            pose.position.z += z;
            m_position->SetGraphicPosition(pose);
            m_actor->Invalidate();
        }
        else if (z < -100.0f)
            m_actor->Hide();
    }
}

// ---------------------------------------------------------------------------------------------------
// Hooks

void duCoUnit::s_SetTiltTarget(void* state, void* unit)
{
    auto* self = static_cast<duCoUnit*>(unit);
    if (!self)
        return;
    switch (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(state)))
    {
    case 2: self->m_targetAngle = self->m_animMaxAngle; break;
    case 3: self->m_targetAngle = -self->m_animMaxAngle; break;
    case 0:
    case 1:
    case 4: self->m_targetAngle = 0.0f; break;
    default: break;
    }
}

void duCoUnit::s_ApplySprinklerDisplay(void* value, void* unit)
{
    auto* self = static_cast<duCoUnit*>(unit);
    if (!self)
        return;
    self->m_displayActive = value != nullptr;
}

void duCoUnit::s_OnSprinklerChanged(int32_t value, void* unit)
{
    auto* self = static_cast<duCoUnit*>(unit);
    if (!self)
        return;
    self->m_pendingSprinkler = true;
    self->m_pendingValue = value != 0;
}
