#include "KXLIB/SceneGraph/sgGraphBuilder.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Graph3D/Particle/sysForceMdl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneImport/siGraphBank.h"
#include "KXLIB/SceneObject/sgCamera.h"
#include "KXLIB/SceneObject/sgDummy.h"
#include "KXLIB/SceneObject/sgForceField.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgLod.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "KXLIB/SceneObject/sgTarget.h"

#include <string>
#include <utility>

namespace
{
// The scoped profiler label of one step.
struct Scope
{
    explicit Scope(const char* label) { proBase::s_Begin(label); }
    ~Scope() { proBase::s_End(); }
};

constexpr uint32_t kMapBuckets = 100;

// True when node is `of` or one of its ancestors.
bool ContainsNode(const sgINode* node, const sgINode* of)
{
    for (const sgINode* n = of; n; n = n->GetParent())
        if (n == node)
            return true;
    return false;
}
// A new node of the class, held by owner (nodes live on the default heap through their class).
template <class T, class... A>
T* Make(kxOwner<sgINode>& owner, A&&... args)
{
    T* node = new T(std::forward<A>(args)...);
    owner.reset(node);
    return node;
}

// The extension of the side file a record of the class reads; null for classes without one.
const char* SideExtension(int32_t classId)
{
    switch (classId)
    {
    case sgCLASS_MESH: return "mesh";
    case sgCLASS_LIGHT: return "lgt";
    case sgCLASS_CAMERA: return "cam";
    case sgCLASS_SUPER_SPRAY: return "sspray";
    case sgCLASS_PCLOUD: return "pcloud";
    case sgCLASS_WIND: return "wind";
    case sgCLASS_GRAVITY: return "gravity";
    case sgCLASS_LOD: return "lod";
    default: return nullptr;
    }
}
} // namespace

sgGraphBuilder::sgGraphBuilder() : m_lodMap(kMapBuckets) {}

sgGraphBuilder::~sgGraphBuilder() = default;

kxString sgGraphBuilder::SideFile(const kxString& graphFile, const kxString& recordName, const char* extension)
{
    // The side file stays in the scene's folder: a record name that is absolute or climbs out of it
    // is refused (reported by the data-path check).
    if (!kxCheckDataPath(recordName, false))
    {
        kxERROR(kxERR_FILE, "scene <%s>: record <%s> names a side file outside the scene folder: refused",
                graphFile.GetText(), recordName.GetText());
        return kxString("");
    }
    const std::string file = graphFile.GetText();
    const size_t slash = file.find_last_of("/\\");
    std::string path = slash == std::string::npos ? std::string(".") : file.substr(0, slash);
    std::string name = recordName.GetText();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    path += "/" + name + "." + extension;
    return kxString(path.c_str());
}

bool sgGraphBuilder::BuildHierarchy(const kxString& graphFile, sgINode* parent, sgGraphEngine* engine,
                                    const sgBuildParams* params)
{
    Scope scope("sgGraphBuilder::BuildHierarchy");
    if (params)
        m_params = *params;
    siGraphBank* bank = siGraphBank::GetInstance();
    if (!bank || !parent || !engine)
        return false;
    const std::shared_ptr<siGraph> graph = bank->GetGraph(graphFile);
    return graph && BuildGraph(*graph, graphFile, parent, engine, nullptr);
}

bool sgGraphBuilder::BuildGraph(const siGraph& graph, const kxString& graphFile, sgINode* parent,
                                sgGraphEngine* engine, const sgBuildParams* params)
{
    if (params)
        m_params = *params;
    m_parent = parent;
    m_engine = engine;
    m_lodMap.Clear();
    for (auto& map : m_levelMaps)
        map.Clear();
    if (!parent || !engine || !graph.GetRoot())
        return false;
    m_lodOwners.clear();
    for (const siNode* record : graph.GetLodNodes())
    {
        Scope lodScope("LodNode");
        const auto found = m_lodMap.Find(record->name);
        sgLod* lod = found != m_lodMap.end() ? found->value : nullptr;
        if (!lod)
        {
            kxOwner<sgINode> made = CreateNode(graphFile, *record);
            if (!made)
                continue;
            lod = static_cast<sgLod*>(made.get());
            m_lodMap.Insert(record->name, lod);
            m_lodOwners.push_back(std::move(made));
        }
        // Every level but the last (the farthest, never skipped) is entered under its index.
        for (int32_t i = 0; i + 1 < lod->GetLevelNameCount() && i < sgBuildParams::LEVEL_COUNT; ++i)
            if (m_levelMaps[i].Find(lod->GetLevelName(i)) == m_levelMaps[i].end())
                m_levelMaps[i].Insert(lod->GetLevelName(i), 1);
    }
    // A level-of-detail record inside a subtree that was left out (or never placed) has no owner:
    // it is not built either.
    const bool built = AddNode(graphFile, *graph.GetRoot(), parent);
    for (kxOwner<sgINode>& lod : m_lodOwners)
        if (lod->GetParent())
            (void)lod.release(); // its parent's now
    m_lodOwners.clear();
    m_lodMap.Clear();
    if (!built)
        return false;
    AssignTargetToCamera();
    AssignTargetToSpotLight();
    AssignForceField();
    AssignLod();
    HideMorphTarget();
    return true;
}

bool sgGraphBuilder::AddNode(const kxString& graphFile, const siNode& record, sgINode* node)
{
    Scope scope("sgGraphBuilder::AddNode");
    for (const std::unique_ptr<siNode>& child : record.children)
    {
        const auto lod = m_lodMap.Find(child->name);
        kxOwner<sgINode> owned;
        sgINode* made = nullptr;
        if (lod != m_lodMap.end())
            made = lod->value; // made before the tree; held until the build ends
        else
        {
            owned = CreateNode(graphFile, *child);
            made = owned.get();
        }
        if (!made)
            continue; // the record and its subtree are left out
        made->SetParent(node);
        (void)owned.release(); // its parent's now
        if (!AddNode(graphFile, *child, made))
            return false;
    }
    return true;
}

kxOwner<sgINode> sgGraphBuilder::CreateNode(const kxString& graphFile, const siNode& record)
{
    Scope scope("sgGraphBuilder::CreateNode");
    // A record whose side file would lie outside the scene folder is left out with its subtree.
    const char* extension = SideExtension(record.classId);
    const kxString side = extension ? SideFile(graphFile, record.name, extension) : kxString("");
    if (extension && side.IsEmpty())
        return nullptr;
    kxOwner<sgINode> node;
    switch (record.classId)
    {
    case sgCLASS_MESH:
    {
        Scope kind("MESH");
        for (int32_t i = 0; i < sgBuildParams::LEVEL_COUNT; ++i)
            if (m_levelMaps[i].Find(record.name) != m_levelMaps[i].end())
            {
                if (m_params.levelSkip[i])
                    return nullptr;
                break;
            }
        auto* mesh = Make<sgMesh>(node);
        mesh->Load(side, m_params.meshParams);
        mesh->SetCastShadow(record.castShadow != 0);
        m_currentNodeName = record.name;
        break;
    }
    case sgCLASS_LIGHT:
    {
        Scope kind("LIGHT");
        Make<sgLight>(node)->Load(side, m_params.generalFlags[0] != 0);
        break;
    }
    case sgCLASS_TARGET:
    {
        Scope kind("TARGET");
        Make<sgTarget>(node);
        break;
    }
    case sgCLASS_CAMERA:
    {
        Scope kind("CAMERA");
        Make<sgCamera>(node)->Load(side);
        break;
    }
    case sgCLASS_SUPER_SPRAY:
    {
        Scope kind("SUPER_SPRAY");
        Make<sgSuperSpray>(node, side);
        break;
    }
    case sgCLASS_PCLOUD:
    {
        Scope kind("PCLOUD");
        Make<sgPCloud>(node, side);
        break;
    }
    case sgCLASS_WIND:
    {
        Scope kind("WIND");
        Make<sgWind>(node, side);
        break;
    }
    case sgCLASS_GRAVITY:
    {
        Scope kind("GRAVITY");
        Make<sgGravity>(node, side);
        break;
    }
    case sgCLASS_LOD:
    {
        Scope kind("LOD");
        Make<sgLod>(node, side);
        break;
    }
    case sgCLASS_DUMMY:
    {
        Scope kind("DUMMY");
        Make<sgDummy>(node);
        break;
    }
    default:
    {
        Scope kind("UNKNOWN_NODE");
        Make<sgNode>(node);
        break;
    }
    }
    node->SetLocalMatrix(record.localMatrix);
    node->SetName(record.name);
    return node;
}

void sgGraphBuilder::AssignTargetToCamera()
{
    kxVector<sgINode*> cameras;
    m_engine->PickByClassID(sgCLASS_CAMERA, &cameras, m_parent);
    for (sgINode* node : cameras)
    {
        auto* camera = static_cast<sgCamera*>(node);
        if (!camera->HasTargetName())
            continue;
        sgINode* target = m_engine->FindNodeByName(camera->GetTargetName(), m_parent);
        camera->SetTarget(target != camera ? target : nullptr);
    }
}

void sgGraphBuilder::AssignTargetToSpotLight()
{
    kxVector<sgINode*> lights;
    m_engine->PickByClassID(sgCLASS_LIGHT, &lights, m_parent);
    for (sgINode* node : lights)
    {
        auto* light = static_cast<sgLight*>(node);
        if (light->HasTargetName())
            light->SetTarget(m_engine->FindNodeByName(light->GetTargetName(), m_parent));
    }
}

sgForceField* sgGraphBuilder::FindForce(const kxString& name) const
{
    sgINode* node = m_engine->FindNodeByName(name, m_parent);
    if (!node)
        return nullptr;
    if (!node->IsKindOf(sgCLASS_FORCE_FIELD))
    {
        // A particle file naming a mesh or a light: nothing to push with.
        kxERROR(kxERR_WARNING, "force <%s> names a node of class %s, not a force", name.GetText(),
                node->GetClassName());
        return nullptr;
    }
    return static_cast<sgForceField*>(node);
}

void sgGraphBuilder::AssignForceField()
{
    kxVector<sgINode*> particles;
    m_engine->PickByClassID(sgCLASS_SUPER_SPRAY, &particles, m_parent);
    m_engine->PickByClassID(sgCLASS_PCLOUD, &particles, m_parent);
    for (sgINode* node : particles)
    {
        if (!node->IsKindOf(sgCLASS_PARTICLE))
            continue;
        auto* particle = static_cast<sgParticle*>(node);
        // A node already acting with forces was bound before (by an earlier build under the same
        // parent, or it is listed twice under a switch): binding it again would apply them twice.
        if (!particle->GetForceNodes().empty())
            continue;
        for (uint32_t i = 0; i < particle->GetForceNameCount(); ++i)
        {
            sgForceField* force = FindForce(particle->GetForceName(i));
            if (!force)
                force = FindForce(kxString(FALLBACK_FORCE));
            if (force)
                particle->AddForce(force);
        }
    }
}

void sgGraphBuilder::AssignLod()
{
    kxVector<sgINode*> lods;
    m_engine->PickByClassID(sgCLASS_LOD, &lods, m_parent);
    mmMatrix44 identity;
    identity.SetIdentity();
    for (sgINode* node : lods)
    {
        auto* lod = static_cast<sgLod*>(node);
        for (int32_t i = 0; i < lod->GetLevelNameCount(); ++i)
            if (sgINode* level = m_engine->FindNodeByName(lod->GetLevelName(i), m_parent))
            {
                // A level naming the node itself or a node above it would hang the node below
                // itself: such a level is left where it is, reported.
                if (ContainsNode(level, lod))
                {
                    kxERROR(kxERR_WARNING, "level of detail <%s>: level <%s> holds the node, ignored",
                            lod->GetName().GetText(), lod->GetLevelName(i).GetText());
                    continue;
                }
                level->SetLocalMatrix(identity);
                lod->AddItem(level);
            }
    }
    for (sgINode* node : lods)
        static_cast<sgLod*>(node)->SetActive(0);
}

void sgGraphBuilder::HideMorphTarget()
{
    kxVector<sgINode*> meshes;
    m_engine->PickByClassID(sgCLASS_MESH, &meshes, m_parent);
    for (sgINode* node : meshes)
    {
        auto* mesh = static_cast<sgMesh*>(node);
        for (uint32_t i = 0; i < mesh->GetMorphTargetCount(); ++i)
        {
            std::string name = mesh->GetMorphTargetName(i).GetText();
            const size_t dot = name.rfind('.');
            if (dot != std::string::npos)
                name.resize(dot);
            sgINode* target = m_engine->FindNodeByName(kxString(name.c_str()), nullptr);
            if (target && target->IsKindOf(sgCLASS_GRAPHIC))
                static_cast<sgGraphic*>(target)->Hide();
        }
    }
}
