#include "DISPLAY/DisplayItem/diCoItem.h"

#include "DISPLAY/DisplayItem/diCoDispDamageState.h"
#include "DISPLAY/DisplayItem/diCoGraphicPosition.h"
#include "DISPLAY/DisplayItem/diCoParticles.h"
#include "DISPLAY/DisplayItem/diItemManager.h"
#include "DISPLAY/DisplayItem/diResupplyLink.h"
#include "GRAPHIC/GraphicElement/geBaseActor.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneGraph/sgGraphBuilder.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "KXLIB/SceneObject/sgSpeedTree.h"
#include "SIMU/SimuActor/sacCapacityReserve.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

namespace
{
const char* const kPickingBoxKeys[6] = {"PickingBoxLowerX", "PickingBoxLowerY", "PickingBoxLowerZ",
                                        "PickingBoxUpperX", "PickingBoxUpperY", "PickingBoxUpperZ"};

// The text of a string property (bound to a string member or owning its string); "" for a missing
// property or one of another type.
kxString StringProperty(wpPropertySet* props, const char* group, const char* name)
{
    kxString text;
    wpProperty* property = props ? props->GetProperty(group, name) : nullptr;
    if (property && (property->GetTypeCode() == wpPROPERTY_STRING || property->GetTypeCode() == wpPROPERTY_SSTRING))
        property->ToString(&text);
    return text;
}

const kxVector<sgParticle*>& NoParticles()
{
    static const kxVector<sgParticle*> none;
    return none;
}
} // namespace

diCoItem::diCoItem() = default;

diCoItem::~diCoItem()
{
    if (m_state != weCOMPONENT_RELEASED || m_ownedNode)
        Release();
}

bool diCoItem::Setup(sgGraphEngine* graph, geCustomShaderLoader* loader, stCtrl* trees, weEntity* entity,
                     wpPropertySet* props)
{
    // 1. The entity's components this one works with.
    weComponent::Init(entity, props, weCOMP_DI_ITEM);
    m_entity = entity;
    m_graph = graph;
    m_loader = loader;
    if (entity)
    {
        m_drawnPosition = static_cast<diCoGraphicPosition*>(entity->GetComponent(weCOMP_DI_GRAPHIC_POSITION));
        m_particles = static_cast<diCoParticles*>(entity->GetComponent(weCOMP_DI_PARTICLES));
        m_damage = static_cast<diCoDispDamageState*>(entity->GetComponent(weCOMP_DI_DISP_DAMAGE_STATE));
        weComponent* position = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
        if (!position)
            position = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
        m_position = static_cast<sbCoSimplePosition*>(position);
    }

    // 2. The display properties. The shadow type is kept so that its observer hears of changes.
    if (props)
    {
        props->DeclareEnum("DISPLAY", "ShadowType", &m_shadowType, wpFLAG_KEPT, "Shadow type");
        props->AddObserver("DISPLAY", "ShadowType", &s_OnShadowTypeChanged, this);
        props->AddObserver("OCCUPATION", "Background", &s_OnBackgroundChanged, this);
        props->DeclareF32("SPEEDTREE", "TreeHeight", &m_treeHeight, wpFLAG_LABEL, "Height of tree");
        props->DeclareU32("SPEEDTREE", "TreeSeed", &m_treeSeed, wpFLAG_LABEL, "seed of tree generation");
        m_observing = true;
    }
    if (!graph)
    {
        kxERROR(kxERR_FAILED, "diCoItem::Setup : no level scene to build the item in.");
        return false;
    }

    // 3 to 5. The model file.
    kxString path;
    ChooseModel(path);
    if (!kxFileExists(path, false))
    {
        path = NO_ITEM;
        // A tree that shows the stand-in box is a standard model from now on.
        m_treeModelName.Clear();
        if (!kxFileExists(path, false))
        {
            kxERROR(kxERR_TRACE, "File %s does not exist.", path.GetText());
            return false;
        }
    }

    // 6. The node.
    if (!BuildNode(path, trees))
        return false;

    // 7. The meshes below the node. The position component's box is not written from the largest mesh
    // here: the entity attaches its main node to the position component after this setup
    // (`aenEntity`, `sbCoSimplePosition::AttachNode`), and that attach writes the node's own box over
    // whatever was stored, so a box taken here would never be read.
    kxVector<sgINode*> meshes;
    graph->PickByClassID(sgCLASS_MESH, &meshes, m_node);

    // 8. Picking returns the entity; the damage display switches the models below the node.
    const uintptr_t user = reinterpret_cast<uintptr_t>(entity);
    m_node->SetUserData(user);
    for (sgINode* mesh : meshes)
        if (mesh != m_node)
            mesh->SetUserData(user);
    if (m_damage)
        m_damage->SetRoot(m_node);

    // 9. A door keeps its bounds whichever damage model it shows.
    if (auto* simulated = static_cast<sacCoItem*>(entity ? entity->GetComponent(weCOMP_SAC_ITEM) : nullptr))
        if (simulated->IsDoor() && m_damage)
            m_damage->SetKeepBounds(true);

    // 10. The particle nodes of the model: clouds, then sprays.
    kxVector<sgINode*> particles;
    graph->PickByClassID(sgCLASS_PCLOUD, &particles, m_node);
    graph->PickByClassID(sgCLASS_SUPER_SPRAY, &particles, m_node);
    if (!particles.empty())
    {
        m_modelParticles = std::make_unique<kxVector<sgParticle*>>();
        for (sgINode* node : particles)
            m_modelParticles->push_back(static_cast<sgParticle*>(node));
    }

    // 11. An item that resupplies around it shows its links, from the level root.
    auto* capacity = entity ? dynamic_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
    const sacCapacityReserve* reserve = capacity ? capacity->GetReserve() : nullptr;
    auto* simulated = entity ? dynamic_cast<sacCoItem*>(entity->GetComponent(weCOMP_SAC_ITEM)) : nullptr;
    if (reserve && reserve->resupplyRadius > 0.0f && simulated)
    {
        m_resupplyRecord = {&simulated->GetResupplyFlows(), &simulated->GetResupplyNodes(), 0.0f};
        m_resupplyLink = std::make_unique<diResupplyLink>(&m_resupplyRecord, m_node, graph, false, false);
    }
    return true;
}

void diCoItem::ChooseModel(kxString& path)
{
    const kxString tree = StringProperty(m_props, "SPEEDTREE", "TreeModel");
    const kxString model = StringProperty(m_props, "DISPLAY", "Model");
    if (!model.IsEmpty())
    {
        if (!tree.IsEmpty())
            kxERROR(kxERR_FAILED, "Standard model [%s] and speedtree model [%s] are present, speedtree one will be ignored",
                    model.GetText(), tree.GetText());
        path.Format("Data\\Gfx\\Placeable\\%s.sg", model.GetText());
        m_modelName = model;
        m_treeModelName.Clear();
    }
    else if (!tree.IsEmpty())
    {
        path.Format("Data\\Gfx\\SpeedTree\\%s.spt", tree.GetText());
        m_modelName.Clear();
        m_treeModelName = tree;
    }
    else
    {
        path = NO_ITEM;
        m_modelName.Clear();
        m_treeModelName.Clear();
    }
}

bool diCoItem::BuildNode(const kxString& path, stCtrl* trees)
{
    if (IsTree())
    {
        m_ownedNode = std::make_unique<sgSpeedTree>(trees, path, m_treeHeight, static_cast<int32_t>(m_treeSeed));
        m_shadowType = 1;
    }
    else
    {
        sgBuildParams params;
        params.generalFlags[0] = 1;
        auto item = std::make_unique<geItem>(path, m_graph, nullptr, &params);
        item->SetParent(nullptr); // built in the scene's root; the quadtree takes it when it enters the level
        item->ClearSequencerFlag();
        m_ownedNode = std::move(item);
    }
    m_node = m_ownedNode.get();
    if (!IsTree())
        DeclarePickingProperties();
    return true;
}

void diCoItem::DeclarePickingProperties()
{
    auto* item = static_cast<geItem*>(m_node);
    if (!m_props)
        return;
    m_props->DeclareBool("PICKING", "UsePickingBox", item->GetUsePickingBoxMember(), wpFLAG_KEPT,
                         "Activate or not special box picking mode. If activated, picking works on this box, and "
                         "not on the mesh. (activate view option to see it)");
    mmAABB* box = item->GetPickingBoxMember();
    float* corners[6] = {&box->min.x, &box->min.y, &box->min.z, &box->max.x, &box->max.y, &box->max.z};
    for (int i = 0; i < 6; ++i)
        m_props->DeclareF32("PICKING", kPickingBoxKeys[i], corners[i], wpFLAG_KEPT, "Special box picking mode Size");
}

void diCoItem::SetNode(sgINode* node)
{
    m_ownedNode.reset();
    m_node = node;
}

const kxVector<sgParticle*>& diCoItem::GetModelParticles() const
{
    return m_modelParticles ? *m_modelParticles : NoParticles();
}

void diCoItem::StopObserving()
{
    if (!m_observing || !m_props)
        return;
    m_observing = false;
    m_props->RemoveObserver("DISPLAY", "ShadowType", &s_OnShadowTypeChanged, this);
    m_props->RemoveObserver("OCCUPATION", "Background", &s_OnBackgroundChanged, this);
    // The kept properties bound to this component's members go with it.
    m_props->RemoveProperty("DISPLAY", "ShadowType");
    if (m_ownedNode && !IsTree())
    {
        m_props->RemoveProperty("PICKING", "UsePickingBox");
        for (const char* key : kPickingBoxKeys)
            m_props->RemoveProperty("PICKING", key);
    }
}

void diCoItem::Release()
{
    m_resupplyLink.reset();
    m_modelParticles.reset();
    // The particle effects hang their scenes under the node, which frees them with itself: the
    // particle component, released after this one, forgets them first.
    if (m_particles && m_entity && m_entity->GetComponent(weCOMP_DI_PARTICLES) == m_particles)
        m_particles->UnloadEffects();
    m_particles = nullptr;
    StopObserving();
    SetShadowCaster(false);
    // The damage models hang back under the node, which takes them with it.
    if (m_damage && m_ownedNode && m_damage->GetRoot() == m_node)
        m_damage->SetRoot(nullptr);
    if (m_node && m_ownedNode)
        m_node->SetParent(nullptr);
    m_ownedNode.reset();
    m_node = nullptr;
    weComponent::Release();
}

bool diCoItem::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    if (!weComponent::Serialize(stream, version))
        return false;
    if (stored > 1 && !stream.MoveText(m_modelName, 4096, "item model name"))
        return false;
    if (stored > 2 && !stream.Move(m_shadowType))
        return false;
    if (stored > 4)
    {
        const bool isItem = m_node && m_node->GetClassId() == geItem::CLASS_ID;
        uint8_t flag = isItem ? 1 : 0;
        if (!stream.Move(flag))
            return false;
        if (flag == 1 && isItem)
        {
            if (!static_cast<geItem*>(m_node)->Serialize(stream, version))
                return false;
        }
        else if (flag == 1)
        {
            // Only when reading: the block of a geItem this item no longer has is stepped over, so that
            // what follows it is read in its place.
            kxERROR(kxERR_FAILED, "Item structure changed. Cannot Serialize geItem");
            if (!stream.Skip(GE_ITEM_BLOCK_BYTES))
                return false;
        }
    }
    if (!wbSerializeTag(stream, wbTAG_END))
        return false;
    if (stream.GetDirection() == kxSTREAM_READ && stored <= 3 && IsTree())
        m_shadowType = 1;
    return true;
}

void diCoItem::Update(const cglSFrameInfo* frame)
{
    if (m_resupplyLink)
        m_resupplyLink->Update(frame);
}

void diCoItem::UpdateParticles(float elapsed, double now)
{
    if (m_modelParticles)
        for (sgParticle* particle : *m_modelParticles)
            particle->UpdateDeltaTime(elapsed, now);
    if (m_particles)
        m_particles->UpdateParticles(elapsed, now);
}

void diCoItem::ApplyShadows()
{
    if (!m_node || !m_graph)
        return;
    const bool background = m_position && m_position->IsBackground();
    const bool cast = m_shadowType == 1;
    const bool receive = (m_shadowType == 1 || background) && !IsTree();
    geSetShadows(*m_graph, m_node, cast, receive);
}

void diCoItem::SetShadowCaster(bool on)
{
    if (diItemManager* manager = diItemManager::s_GetInstance())
        manager->SetShadowCaster(this, on);
}

bool diCoItem::s_OnShadowTypeChanged(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* item = static_cast<diCoItem*>(user);
    if (!item || !proposed)
        return false;
    item->m_shadowType = item->IsTree() ? 1 : *static_cast<const uint32_t*>(proposed);
    const bool cast = item->m_shadowType == 1;
    const bool background = item->m_position && item->m_position->IsBackground();
    if (item->m_node && item->m_graph)
    {
        if ((cast || background) && !item->IsTree())
            geSetShadows(*item->m_graph, item->m_node, cast, true);
        else
            geSetCastShadow(*item->m_graph, item->m_node, cast);
    }
    item->SetShadowCaster(cast);
    return true;
}

bool diCoItem::s_OnBackgroundChanged(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* item = static_cast<diCoItem*>(user);
    if (!item || !proposed || !item->m_node || item->m_node->GetUserData() < 4096)
        return false;
    const bool background = *static_cast<const bool*>(proposed);
    if (item->m_position)
        item->m_position->SetBackground(background);
    if (item->m_graph)
        geSetReceiveShadow(*item->m_graph, item->m_node, background);
    return true;
}
