/*
 * Loads a level's building scene, sorts its nodes by markers in their names and controls which are
 * seen. A load deletes the previous nodes, builds the new ones under a temporary holder,
 * classifies them, moves them under the quadtree or the graph's root, and gives the collision
 * nodes to the simulation. Each frame then hides fade nodes that the camera looks through and
 * uncovers rooms whose openings are open. Masks, room entities and room openings share one index
 * per room, so their order must agree. Serialize matches names against loaded nodes, so the scene
 * comes first.
 */
#include "DISPLAY/DisplayLevel/dlBuildingManager.h"
#include "DISPLAY/DisplayLevel/dlCoStaticItem.h"
#include "DISPLAY/DisplayLevel/dlGroundManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"

#include "CORE/CoreConsole/ccConsole.h"
#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/SceneGraph/sgGraphBuilder.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

int32_t dlBuildingManager::s_activeCamera = dlBuildingManager::PLAY_CAMERA;
dlBuildingManager* dlBuildingManager::s_commandTarget = nullptr;

namespace
{
// The search is case-sensitive and finds the marker anywhere in the name, whereas SameName ignores
// case. A node without a name matches nothing.
bool Contains(const sgINode& node, const char* pattern)
{
    const char* name = node.GetName().GetText();
    return name && *name && std::strstr(name, pattern) != nullptr;
}

sgGraphic* AsGraphic(sgINode* node)
{
    return node && node->IsKindOf(sgCLASS_GRAPHIC) ? static_cast<sgGraphic*>(node) : nullptr;
}

void Append(kxVector<sgINode*>* list, sgINode* node)
{
    if (list)
        list->push_back(node);
}

bool SameName(const sgINode* node, const char* name)
{
    return node && kxStrICmp(node->GetName().GetText(), name ? name : "") == 0;
}

void SetShadows(const kxVector<sgINode*>& list, bool receive)
{
    for (sgINode* node : list)
        if (sgGraphic* graphic = AsGraphic(node))
        {
            graphic->SetCastShadow(false);
            graphic->SetReceiveShadow(receive);
        }
}

// Nodes whose flag word marks a roof or a room, in pre-order.
void CollectStaticItems(sgINode* node, kxVector<sgINode*>& out)
{
    // A value of 4096 or more is not taken for a flag word. The node is then left out, but its
    // children are still searched.
    const uintptr_t word = node->GetUserData();
    if (word < 4096 && (word & (dlWORD_ROOF | dlWORD_ROOM)) != 0)
        out.push_back(node);
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        if (sgINode* child = node->GetChild(i))
            CollectStaticItems(child, out);
}

// A copy of every node below `from` under `to` (kinds, names and transform values), linked directly
// so that two nodes of one name keep their own places.
void CopyNodeTree(const siNode& from, siNode& to)
{
    for (const std::unique_ptr<siNode>& child : from.children)
    {
        if (!child)
            continue;
        auto* copy = new siNode;
        copy->classId = child->classId;
        copy->name = child->name;
        copy->parentName = to.name;
        copy->localMatrix = child->localMatrix;
        copy->extraVector1 = child->extraVector1;
        copy->extraVector2 = child->extraVector2;
        copy->extraRotation = child->extraRotation;
        copy->castShadow = child->castShadow;
        to.children.emplace_back(copy);
        CopyNodeTree(*child, *copy);
    }
}

// Whether the ray from origin along direction (t >= 0) meets the box (bounds inclusive).
bool RayMeetsBox(const mmPnt3<float>& origin, const mmPnt3<float>& direction, const mmAABB& box)
{
    const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {direction.x, direction.y, direction.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z}, hi[3] = {box.max.x, box.max.y, box.max.z};
    // Slab test: each axis narrows the span of t in which the ray is between its two planes. Spans
    // of 2 to 4 on x and 3 to 6 on y leave 3 to 4, a hit if z agrees. Starting tNear at 0 rejects
    // a box behind the origin, whose span might be -4 to -2.
    float tNear = 0.0f, tFar = 3.0e38f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // A ray parallel to the planes has no crossing to divide for; it misses if its origin lies
        // outside them and otherwise leaves the span unchanged.
        if (d[axis] == 0.0f)
        {
            if (o[axis] < lo[axis] || o[axis] > hi[axis])
                return false;
            continue;
        }
        float t0 = (lo[axis] - o[axis]) / d[axis], t1 = (hi[axis] - o[axis]) / d[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        tNear = std::max(tNear, t0);
        tFar = std::min(tFar, t1);
        if (tNear > tFar)
            return false;
    }
    return true;
}

bool Inside(const mmPnt3<float>& p, const mmAABB& box)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

// A background name that may be turned into a path below the data root.
bool IsSafeName(const kxString& name)
{
    // An empty name is refused, and so is one that starts with a slash or backslash or contains
    // ".." or a colon, as those forms could lead out of the data folder. "Desert/Town" passes and
    // "../Town" does not.
    const char* text = name.GetText();
    if (!text || !*text || text[0] == '/' || text[0] == '\\' || std::strstr(text, "..") || std::strchr(text, ':'))
        return false;
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Name rules
// ---------------------------------------------------------------------------------------------------

dlActionExtractBuildingsInfos::dlActionExtractBuildingsInfos(kxVector<sgINode*>* roofs, kxVector<sgINode*>* meshes,
                                                             kxVector<sgINode*>* collisions,
                                                             kxVector<sgINode*>* masks, kxVector<sgINode*>* fades)
    : sgIActionDepthFirst(0), m_roofs(roofs), m_meshes(meshes), m_collisions(collisions), m_masks(masks),
      m_fades(fades)
{
}

// Sorts one node by the first marker that matches, in the order _COLL, _MASK, _FADE, _ROOF, _ROOM;
// any other node is a plain building part. A mesh named Barn_ROOF_NOSHAD gets the roof, no-pick
// and no-shadow bits and is put in both the roof and the mesh lists. The result is true even after
// an error, and a list passed as null is just not filled.
bool dlActionExtractBuildingsInfos::Action(sgINode& node)
{
    sgGraphic* graphic = AsGraphic(&node);
    const char* name = node.GetName().GetText();
    if (Contains(node, "_COLL"))
    {
        if (!graphic)
        {
            kxERROR(kxERR_TRACE, "Invalid Collide Mesh (_COLL): %s. This is not a graphic element", name);
            return true;
        }
        graphic->Hide();
        node.SetUserData(dlWORD_COLLISION | dlWORD_NO_SHADOW | dlWORD_NO_PICK);
        Append(m_collisions, &node);
        return true;
    }
    if (Contains(node, "_MASK"))
    {
        if (!graphic)
        {
            kxERROR(kxERR_TRACE, "Invalid MASK : %s. This is not a graphic element", name);
            return true;
        }
        graphic->Hide();
        node.SetUserData(dlWORD_MASK | dlWORD_NO_SHADOW | dlWORD_NO_PICK);
        Append(m_masks, &node);
        return true;
    }
    uint32_t extra = Contains(node, "_NOSHAD") ? static_cast<uint32_t>(dlWORD_NO_SHADOW) : 0u;
    if (Contains(node, "_NOPICK"))
        extra += static_cast<uint32_t>(dlWORD_NO_PICK);
    // The word is a set of flags: fade and roof words hold the no-pick bit already, so the extra bits
    // are or-ed in. Adding them would carry "_NOPICK" into the no-shadow bit (a "_ROOF_NOPICK" would
    // turn pickable and shadowless).
    if (Contains(node, "_FADE"))
    {
        if (graphic)
        {
            node.SetUserData(dlWORD_FADE | dlWORD_NO_PICK | extra);
            Append(m_fades, &node);
        }
        else
            kxERROR(kxERR_TRACE, "Invalid FADE object : %s. This is not a graphic element", name);
    }
    else if (Contains(node, "_ROOF"))
    {
        node.SetUserData(dlWORD_ROOF | dlWORD_NO_PICK | extra);
        Append(m_roofs, &node);
    }
    else if (Contains(node, "_ROOM"))
        node.SetUserData(dlWORD_ROOM | extra);
    else
        node.SetUserData(dlWORD_BUILDING | extra);
    if (node.IsKindOf(sgCLASS_MESH))
        Append(m_meshes, &node);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------------------------------

dlBuildingManager::~dlBuildingManager()
{
    // Only the manager that the commands act on clears the target, so deleting an older manager
    // does not disable the commands of a newer one.
    if (s_commandTarget == this)
        s_commandTarget = nullptr;
    Unload();
}

void dlBuildingManager::Init(swSimuManager* simu, sgGraphEngine* graph, wpPropertySet* displayProps)
{
    m_simu = simu;
    m_graph = graph;
    m_props = displayProps;
    // The table keeps the manager as the commands' context after the manager is gone: a command
    // reaches only the live manager that registered last.
    if (kxInstruction::s_GetInstance())
    {
        kxInstructionDeclWithData show{"ShowRoof",
                                       [](const kxVString& words, void* user) {
                                           if (user && user == s_commandTarget)
                                               (void)s_ShowRoof(words, user);
                                       },
                                       1,
                                       1,
                                       this,
                                       "ShowRoof [all | roof_name]"};
        kxInstructionDeclWithData hide{"HideRoof",
                                       [](const kxVString& words, void* user) {
                                           if (user && user == s_commandTarget)
                                               (void)s_HideRoof(words, user);
                                       },
                                       1,
                                       1,
                                       this,
                                       "HideRoof [all | roof_name]"};
        if (ccConsole::RegisterCommand(show) && ccConsole::RegisterCommand(hide))
            s_commandTarget = this;
    }
    if (m_props && !m_props->GetProperty("BUILDING", "CameraBoxInflateValue"))
        m_props->DeclareF32("BUILDING", "CameraBoxInflateValue", &m_inflate, wpFLAG_HIDDEN,
                            "Inflate amount of surrounding bounding boxes used for building fade on camera collision");
}

// The scene lies in the background's own folder with VBD_ before its title: folder Desert and
// title Town give Data/Gfx/Desert/VBD_Town.sg. LoadLevel and ExtractBuildingScene both build the
// path here, so that reader and writer agree on the name.
kxString dlBuildingManager::BuildingScenePath(const kxString& background)
{
    kxString folder, title;
    kxGetDirectory(folder, background);
    kxGetFileTitle(title, background);
    char path[1024];
    std::snprintf(path, sizeof(path), "Data/Gfx/%s/VBD_%s.sg", folder.GetText(), title.GetText());
    return kxString(path);
}

bool dlBuildingManager::LoadLevel(wpPropertySet* level)
{
    kxString background;
    if (wpProperty* property = level ? level->GetProperty("DISPLAY", "Background") : nullptr)
        if (property->GetTypeCode() == wpPROPERTY_STRING || property->GetTypeCode() == wpPROPERTY_SSTRING)
            property->ToString(&background);
    if (!background.IsEmpty() && !IsSafeName(background))
    {
        kxERROR(kxERR_FAILED, "dlBuildingManager : background name %s is not below the data folder",
                background.GetText());
        background = "";
    }
    if (background.IsEmpty())
    {
        ReleaseNodes();
        // The simulation is given the now empty list because the nodes it got from an earlier load
        // have just been deleted.
        if (m_simu)
            m_simu->SetStaticSceneNodes(m_collisions);
        return true;
    }
    return LoadBuildingScene(BuildingScenePath(kxString((std::string(background.GetText()) + ".sg").c_str())));
}

// Replaces the building scene. A file that cannot be opened is not an error: the lists stay empty,
// the simulation is told so, and the result is still true.
bool dlBuildingManager::LoadBuildingScene(const kxString& path)
{
    ReleaseNodes();
    sbGridManager* grid = m_simu ? m_simu->GetCellManager() : nullptr;
    geQuadTreeNode* quadtree = grid ? grid->GetQuadTreeManager().GetRoot() : nullptr;
    sgINode* root = quadtree ? static_cast<sgINode*>(quadtree)
                             : (m_graph ? static_cast<sgINode*>(m_graph->GetRoot()) : nullptr);
    if (m_graph && root && kxFile(path, "rb").IsOpen())
    {
        // The holder gathers the top nodes of the file, so that they can be classified before they
        // join the level. It is deleted at the end of this block.
        std::unique_ptr<sgNode> holder(new sgNode);
        sgGraphBuilder builder;
        if (holder)
        {
            builder.BuildHierarchy(path, holder.get(), m_graph, nullptr);
            dlActionExtractBuildingsInfos extract(&m_roofs, &m_meshes, &m_collisions, &m_masks, &m_fades);
            sgTraverser().Traverse(extract, *holder);
            SetShadows(m_collisions, false);
            SetShadows(m_masks, false);
            SetShadows(m_meshes, true);
            SetShadows(m_fades, true);
            CollectStaticItems(holder.get(), m_staticItemNodes);
            // The collection starts at the holder itself, whose pointer must not stay in a list
            // that outlives it.
            m_staticItemNodes.erase(std::remove(m_staticItemNodes.begin(), m_staticItemNodes.end(), holder.get()),
                                    m_staticItemNodes.end());
            // Counting down is needed because moving a child to a new parent takes it out of the
            // holder and shifts the children after it.
            for (int32_t i = holder->GetChildCount() - 1; i >= 0; --i)
            {
                sgINode* child = holder->GetChild(i);
                if (!child)
                    continue;
                // From here on the manager is responsible for the node: ReleaseNodes deletes the
                // nodes in this list.
                m_roots.push_back(child);
                if (quadtree && child->IsKindOf(sgCLASS_GRAPHIC))
                    quadtree->Insert(child, true);
                else
                {
                    if (quadtree)
                        kxERROR(kxERR_TRACE, "Warning : Object %s is not a graphics node...",
                                child->GetName().GetText());
                    child->SetParent(root);
                }
                if (dlLevelManager::s_loadingProgress) // one loading step per building root
                    dlLevelManager::s_loadingProgress();
            }
            // The holder's children all live on under the quadtree.
            while (holder->GetChildCount() > 0)
                holder->GetChild(0)->SetParent(root);
        }
    }
    if (m_simu)
        m_simu->SetStaticSceneNodes(m_collisions);
    return true;
}

// Also drops the room lists, which a mere reload of the scene keeps. The static items are only
// forgotten here; their components stay with the entities until DestroyComponents.
void dlBuildingManager::Unload()
{
    ReleaseNodes();
    m_roomEntities.clear();
    m_roomOpenings.clear();
    m_staticItems.clear();
}

// Gives a static item entity its display component. The component is dropped when Setup fails, as
// is one that AddComponent hands back because the new one took its place. The manager's own list
// is filled later by OnEntityAdded, which looks the component up on the entity.
void dlBuildingManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    if (!entity || entity->GetType() != sbENTITY_STATIC_ITEM)
        return;
    auto* item = new dlCoStaticItem;
    if (!item->Setup(entity, props))
    {
        kxOwner<dlCoStaticItem> dropped(item);
        return;
    }
    if (weComponent* replaced = entity->AddComponent(item))
        kxOwner<weComponent> dropped(replaced);
}

void dlBuildingManager::DestroyComponents(weEntity* entity)
{
    if (!entity || entity->GetType() != sbENTITY_STATIC_ITEM)
        return;
    // The loop handles an entity with several such components. Each leaves the manager's list and
    // the entity before it is destroyed, so neither keeps a dead pointer.
    while (auto* item = static_cast<dlCoStaticItem*>(entity->GetComponent(weCOMP_DL_STATIC_ITEM)))
    {
        m_staticItems.erase(std::remove(m_staticItems.begin(), m_staticItems.end(), item), m_staticItems.end());
        entity->RemoveComponent(item);
        kxOwner<dlCoStaticItem> removed(item);
    }
}

void dlBuildingManager::OnEntityAdded(uint32_t /*word*/, weEntity* entity)
{
    if (!entity || entity->GetType() != sbENTITY_STATIC_ITEM)
        return;
    if (auto* item = static_cast<dlCoStaticItem*>(entity->GetComponent(weCOMP_DL_STATIC_ITEM)))
        m_staticItems.push_back(item);
}

void dlBuildingManager::OnEntityRemoved(uint32_t /*word*/, weEntity* entity)
{
    auto* item = entity ? entity->GetComponent(weCOMP_DL_STATIC_ITEM) : nullptr;
    const auto at = std::find(m_staticItems.begin(), m_staticItems.end(), item);
    if (item && at != m_staticItems.end())
        m_staticItems.erase(at);
}

void dlBuildingManager::ReleaseNodes()
{
    for (sgINode* root : m_roots)
        if (root)
        {
            // Detaching first takes the node out of its parent's children, so the parent is not
            // left with a deleted child. The nodes below a root go with it, which is why the other
            // lists are cleared without deleting anything.
            root->SetParent(nullptr);
            delete root;
        }
    m_roots.clear();
    m_roofs.clear();
    m_meshes.clear();
    m_collisions.clear();
    m_masks.clear();
    m_fades.clear();
    m_staticItemNodes.clear();
}

// Prepares the file that a later load reads: the nodes below the ground node are copied under a
// new root with an identity matrix, and the ground node itself is left out. A graph that fails to
// serialize writes no file.
bool dlBuildingManager::ExtractBuildingScene(const siNode& ground, const kxString& background)
{
    siGraph graph;
    auto* root = new siNode;
    root->classId = 3;
    root->name = "[ROOT OBJECT]";
    root->localMatrix.SetIdentity();
    CopyNodeTree(ground, *root);
    graph.AddNode(root);
    // Written below the cache folder, as every file prepared from the level's source scene.
    kxStreamBin bytes;
    bytes.SetDirection(kxSTREAM_WRITE);
    const bool ok = graph.Serialize(bytes, false) && dlWriteDerivedFile(BuildingScenePath(background), bytes);
    return ok;
}

// ---------------------------------------------------------------------------------------------------
// Roofs and masks
// ---------------------------------------------------------------------------------------------------

void dlBuildingManager::SetRoofsVisible(bool show)
{
    for (sgINode* roof : m_roofs)
        if (sgGraphic* graphic = AsGraphic(roof))
            show ? graphic->Show() : graphic->Hide();
}

// words[0] is the command and words[1] the roof's name, so "HideRoof all" acts on every roof.
// Otherwise only the first roof of that name, compared without case, changes. False means that the
// name is missing or unknown.
bool dlBuildingManager::SetRoofVisibility(const kxVString& words, bool show)
{
    if (words.size() < 2)
        return false;
    const char* name = words[1].GetText();
    if (kxStrICmp(name ? name : "", "all") == 0)
    {
        SetRoofsVisible(show);
        return true;
    }
    for (sgINode* roof : m_roofs)
        if (SameName(roof, name))
        {
            if (sgGraphic* graphic = AsGraphic(roof))
                show ? graphic->Show() : graphic->Hide();
            return true;
        }
    return false;
}

bool dlBuildingManager::s_ShowRoof(const kxVString& words, void* manager)
{
    return manager && static_cast<dlBuildingManager*>(manager)->SetRoofVisibility(words, true);
}

bool dlBuildingManager::s_HideRoof(const kxVString& words, void* manager)
{
    return manager && static_cast<dlBuildingManager*>(manager)->SetRoofVisibility(words, false);
}

int32_t dlBuildingManager::FindMask(const char* name) const
{
    for (uint32_t i = 0; i < m_masks.size(); ++i)
        if (SameName(m_masks[i], name))
            return static_cast<int32_t>(i);
    return -1;
}

bool dlBuildingManager::IsMaskVisible(int32_t index) const
{
    if (index < 0 || static_cast<uint32_t>(index) >= m_masks.size() || !m_masks[index])
        return false;
    const sgGraphic* graphic = AsGraphic(m_masks[index]);
    return !graphic || !graphic->IsHidden();
}

void dlBuildingManager::SetMaskVisible(int32_t index, bool show)
{
    if (index < 0 || static_cast<uint32_t>(index) >= m_masks.size() || !m_masks[index])
        return;
    if (sgGraphic* graphic = AsGraphic(m_masks[index]))
        show ? graphic->Show() : graphic->Hide();
    else
        kxERROR(kxERR_FAILED, "Mask [%s] is not a graphic one", m_masks[index]->GetName().GetText());
    // The room's entities get the opposite state of the mask that covers them: uncovering a room
    // shows what is inside, covering it hides that again.
    SetRoomEntitiesVisible(index, !show);
}

void dlBuildingManager::SetMaskVisibleByName(const char* name, bool show)
{
    const int32_t index = FindMask(name);
    if (index >= 0)
        SetMaskVisible(index, show);
}

void dlBuildingManager::SetMasksVisible(bool show)
{
    for (uint32_t i = 0; i < m_masks.size(); ++i)
        SetMaskVisible(static_cast<int32_t>(i), show);
}

void dlBuildingManager::SetRoomEntitiesVisible(int32_t index, bool visible)
{
    // There can be more masks than room lists, so a mask without a list changes no entities. A
    // negative index becomes a huge unsigned number and fails the same test.
    wbUIDController* uids = wbUIDController::s_Get();
    if (!uids || static_cast<uint32_t>(index) >= m_roomEntities.size())
        return;
    for (uint32_t uid : m_roomEntities[index])
    {
        // The entity is looked up by UID each time, so one that is no longer found is skipped.
        // Waypoints and triggers keep their visibility.
        auto* entity = dynamic_cast<weEntity*>(uids->FindObject(UID_GROUP_LEVEL, uid));
        if (!entity || entity->GetType() == sbENTITY_WAYPOINT || entity->GetType() == sbENTITY_TRIGGER)
            continue;
        weComponent* component = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
        if (!component)
            component = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
        auto* position = dynamic_cast<sbCoSimplePosition*>(component);
        if (sgGraphic* node = AsGraphic(position ? position->GetNode() : nullptr))
            visible ? node->Show() : node->Hide();
    }
}

// ---------------------------------------------------------------------------------------------------
// Per frame
// ---------------------------------------------------------------------------------------------------

bool dlBuildingManager::IsOpeningOpen(uint32_t uid) const
{
    // Only an entity with an item component can count as open. It does when its life points are
    // exactly 0 or when its logical state is named OPEN, in upper or lower case. A UID that is not
    // found counts as closed, so the room stays covered.
    wbUIDController* uids = wbUIDController::s_Get();
    auto* entity = uids ? dynamic_cast<weEntity*>(uids->FindObject(UID_GROUP_LEVEL, uid)) : nullptr;
    if (!entity || !entity->GetComponent(weCOMP_SAC_ITEM))
        return false;
    // An opening without a damage state has no life to lose: only its logical state can open it.
    if (auto* damage = dynamic_cast<sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE));
        damage && damage->GetLifePoints() == 0.0f)
        return true;
    auto* logical = dynamic_cast<sacCoLogicalState*>(entity->GetComponent(weCOMP_SAC_LOGICAL_STATE));
    return logical && kxStrICmp(logical->GetCurrentStateName().GetText(), "OPEN") == 0;
}

void dlBuildingManager::UpdateVisibility(const mgCamera* camera) { UpdateVisibility(camera, s_activeCamera); }

// Fades come first, then the rooms. Rooms change in one direction here: a mask goes away once one
// opening of its room is open, and closing that opening does not bring it back.
void dlBuildingManager::UpdateVisibility(const mgCamera* camera, int32_t cameraIndex)
{
    UpdateCameraFade(camera, cameraIndex);
    const uint32_t count = static_cast<uint32_t>(std::min(m_masks.size(), m_roomOpenings.size()));
    for (uint32_t i = 0; i < count; ++i)
    {
        // A mask already hidden is skipped, which saves the lookups and avoids showing the room's
        // entities again on every frame.
        if (!IsMaskVisible(static_cast<int32_t>(i)))
            continue;
        for (uint32_t uid : m_roomOpenings[i])
            if (IsOpeningOpen(uid))
            {
                SetMaskVisible(static_cast<int32_t>(i), false);
                break;
            }
    }
}

// Hides a fade node when the eye is inside its box or the line of sight passes through it, and
// shows it otherwise. The cheap sphere test comes before the exact box test, which is done in the
// node's own space so that a rotated building keeps a tight box. For a camera other than the play
// camera all fade nodes are shown.
void dlBuildingManager::UpdateCameraFade(const mgCamera* camera, int32_t cameraIndex)
{
    if (!camera)
        return;
    const mmPnt3<float> eye = camera->position;
    const mmPnt3<float> direction = mmNormalize(camera->target - camera->position);
    for (sgINode* node : m_fades)
    {
        sgGraphic* graphic = AsGraphic(node);
        if (!graphic)
            continue;
        if (cameraIndex != PLAY_CAMERA)
        {
            graphic->Show();
            continue;
        }
        mmAABB box = graphic->GetBoundingBox();
        // The margin is added in the node's local units, so a node scaled by 2 with an inflation
        // of 1 grows by 2 in the world.
        const mmPnt3<float> grow(m_inflate, m_inflate, m_inflate);
        box.min = box.min - grow;
        box.max = box.max + grow;
        const mmSphere& sphere = graphic->GetWorldBoundingSphere();
        mmMatrix44 inverse;
        const bool invertible = inverse.SetInverse(graphic->GetWorldMatrix());
        const float radius2 = sphere.radius * sphere.radius;
        bool hide = false;
        if (invertible && radius2 >= (sphere.centre - eye).SquaredLength())
        {
            mmPnt3<float> local;
            mmTransformPoint(local, inverse, eye);
            hide = Inside(local, box);
        }
        if (!hide && invertible)
        {
            const mmPnt3<float> toCentre = sphere.centre - eye;
            const float along = mmPnt3<float>::Dot(toCentre, direction);
            // The bracket is the squared distance from the sphere's centre to the line of sight,
            // which needs the unit length of direction. With the centre at (3, 4, 0) from the eye
            // and a view along x it is 25 - 9 = 16, so a radius of 5 passes (25 - 16 = 9) and one
            // of 3 does not. Spheres behind the eye can pass too; RayMeetsBox sorts them out.
            if (radius2 - (toCentre.SquaredLength() - along * along) >= 0.0f)
            {
                mmPnt3<float> origin, tip;
                mmTransformPoint(origin, inverse, eye);
                mmTransformPoint(tip, inverse, eye + direction);
                // Transforming two points and subtracting them cancels the translation, which a
                // direction must not receive.
                hide = RayMeetsBox(origin, tip - origin, box);
            }
        }
        hide ? graphic->Hide() : graphic->Show();
    }
}

void dlBuildingManager::UpdateCollisionMeshLights()
{
    if (!m_graph)
        return;
    for (sgINode* node : m_collisions)
        if (node && node->GetClassId() == sgCLASS_MESH)
            m_graph->UpdateLights(node);
}

// Asks the simulation, which received the collision nodes at the last load. Without a simulation
// the result is false and node is left as it was.
bool dlBuildingManager::PickStatic(const mmPnt3<float>& from, const mmPnt3<float>& to, sgINode** node)
{
    return m_simu && m_simu->PickStaticScene(from, to, nullptr, node);
}

// ---------------------------------------------------------------------------------------------------
// Building block
// ---------------------------------------------------------------------------------------------------

namespace
{
// A list of UID lists; reading bounds every count by the bytes left.
bool MoveUIDLists(kxStreamIO& stream, kxVector<kxVector<uint32_t>>& lists)
{
    uint32_t count = static_cast<uint32_t>(lists.size());
    // Every inner list takes at least the four bytes of its own count, so a count the stream
    // cannot hold is refused before memory is reserved for it.
    if (!stream.Move(count) || !stream.CanRead(4, count, "room list count"))
        return false;
    lists.resize(count);
    for (kxVector<uint32_t>& list : lists)
    {
        uint32_t n = static_cast<uint32_t>(list.size());
        if (!stream.Move(n) || !stream.CanRead(4, n, "room list"))
            return false;
        list.resize(n);
        for (uint32_t& uid : list)
            if (!stream.Move(uid))
                return false;
    }
    return true;
}

constexpr uint32_t MAX_NAME = 4096;
} // namespace

// Writes or reads with the same code, as the direction of the stream decides. Version 0 holds the
// roofs only, version 1 adds the room lists and version 2 the names of the hidden masks; reading a
// version 0 block leaves the room lists as they are.
bool dlBuildingManager::Serialize(kxStreamIO& stream)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t version = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, BLOCK_VERSION, &version))
        return false;
    // Roofs: name and hidden byte.
    uint32_t roofCount = static_cast<uint32_t>(m_roofs.size());
    if (!stream.Move(roofCount) || !stream.CanRead(5, roofCount, "roof count"))
        return false;
    for (uint32_t i = 0; i < roofCount; ++i)
    {
        kxString name;
        uint8_t hidden = 0;
        if (!reading)
        {
            name = m_roofs[i]->GetName();
            const sgGraphic* graphic = AsGraphic(m_roofs[i]);
            hidden = graphic && graphic->IsHidden() ? 1 : 0;
        }
        if (!stream.MoveText(name, MAX_NAME, "roof name") || !stream.Move(hidden))
            return false;
        if (!reading || hidden != 1)
            continue;
        // The roof at the same position is tried first, so two roofs of one name each get their
        // own state back. If the order has changed, the first roof of that name is taken, and an
        // unknown name is ignored.
        sgINode* roof = i < m_roofs.size() && SameName(m_roofs[i], name.GetText()) ? m_roofs[i] : nullptr;
        for (uint32_t j = 0; !roof && j < m_roofs.size(); ++j)
            if (SameName(m_roofs[j], name.GetText()))
                roof = m_roofs[j];
        if (sgGraphic* graphic = AsGraphic(roof))
            graphic->Hide();
    }
    // The room lists have to be read before the masks are applied, since SetMaskVisible uses them
    // to find the entities to show or hide.
    if (version != 0 && (!MoveUIDLists(stream, m_roomEntities) || !MoveUIDLists(stream, m_roomOpenings)))
        return false;
    kxVector<kxString> hiddenMasks;
    bool ok = true;
    if (version > 1)
    {
        if (!reading)
            for (uint32_t i = 0; i < m_masks.size(); ++i)
                if (!IsMaskVisible(static_cast<int32_t>(i)))
                    hiddenMasks.push_back(m_masks[i]->GetName());
        uint32_t count = static_cast<uint32_t>(hiddenMasks.size());
        if (!stream.Move(count) || !stream.CanRead(5, count, "hidden mask count"))
            return false;
        if (reading)
        {
            // A name that fails to read ends the list; what was read still applies below.
            for (uint32_t i = 0; ok && i < count; ++i)
            {
                kxString name;
                ok = stream.MoveText(name, MAX_NAME, "mask name");
                if (ok)
                    hiddenMasks.push_back(name);
            }
        }
        else
            for (kxString& name : hiddenMasks)
                if (!stream.MoveText(name, MAX_NAME, "mask name"))
                    return false;
    }
    if (reading)
    {
        // Showing every mask first hides the entities of the rooms; hiding the stored masks then
        // brings back those of the uncovered rooms. For a block older than version 2 the list is
        // empty and all rooms end up covered.
        SetMasksVisible(true);
        for (const kxString& name : hiddenMasks)
            SetMaskVisibleByName(name.GetText(), false);
    }
    // A mask name that failed to read makes the result false although the names before it were
    // applied; the end tag is then not read.
    return ok && wbSerializeTag(stream, wbTAG_END);
}
