/*
 * Keeps one burn byte per mesh vertex and sends the bytes to the mesh as a shader parameter, so
 * that fire and explosions mark level geometry and entities. dlBurnNode holds the bytes of one
 * mesh; dlBurnManager owns the nodes, made from the building and ground mesh lists in LoadLevel
 * and from entities in OnEntityAdded. Init and the filling of those lists must come before
 * LoadLevel. An Update that is allowed to run rebuilds the hot point list, then burns a slice of
 * the nodes from m_cursor on or, while an explosion is recorded, advances only the explosions.
 * m_pass counts full rounds over the nodes and decides when a point at full intensity is dropped.
 */
#include "DISPLAY/DisplayLevel/dlBurnManager.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayItem/diCoDispDamageState.h"
#include "DISPLAY/DisplayLevel/dlBuildingManager.h"
#include "DISPLAY/DisplayLevel/dlGroundManager.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Mesh/mshMesh.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoExplosion.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace
{
// A user word below this is a plain number, not an owner entity.
constexpr uintptr_t OWNER_MIN = 4096;

// Null when the node has no mesh or the mesh has no data; callers take that as zero vertices or no
// material.
const mgTriMeshdata* Geometry(const sgMesh* mesh)
{
    if (!mesh || !mesh->GetMesh())
        return nullptr;
    return mesh->GetMesh()->GetMeshData();
}

weEntity* Owner(const sgINode* node)
{
    // A node's user word holds either small display flags or the address of its owner entity, so
    // the size of the value decides. Building nodes carry flags such as 0x008 and so have no owner
    // here.
    const uintptr_t word = node ? node->GetUserData() : 0;
    return word >= OWNER_MIN ? reinterpret_cast<weEntity*>(word) : nullptr;
}

sbCoSimplePosition* PositionOf(weEntity* entity, bool fallback)
{
    if (!entity)
        return nullptr;
    // The entity position comes first. The simple position is tried only when the caller asks for
    // it: s_OnExplosion does not, so an explosion on an entity with just a simple position leaves
    // no marks.
    weComponent* component = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!component && fallback)
        component = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    return static_cast<sbCoSimplePosition*>(component);
}

weEntity* FindLevelEntity(uint32_t uid)
{
    wbUIDController* uids = wbUIDController::s_Get();
    // UID 0 means no entity. Group 2 is the value that dlBuildingManager names UID_GROUP_LEVEL; an
    // object there that is not an entity also gives null.
    if (!uids || uid == 0)
        return nullptr;
    return dynamic_cast<weEntity*>(uids->FindObject(2, uid));
}

bool Contains(const kxString& name, const char* part)
{
    const char* text = name.GetText();
    return text && std::strstr(text, part);
}

// Every mesh node of a subtree, depth first.
void CollectMeshNodes(sgINode* node, kxVector<sgMesh*>& out)
{
    if (!node)
        return;
    // Class id 5 only; a node that answers it without being a mesh node has no geometry to burn.
    if (node->GetClassId() == sgCLASS_MESH)
        if (auto* mesh = dynamic_cast<sgMesh*>(node))
            out.push_back(mesh);
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        CollectMeshNodes(node->GetChild(i), out);
}
} // namespace

// ---- burn node --------------------------------------------------------------------------------------

dlBurnNode::dlBurnNode(sgMesh* mesh) : m_mesh(mesh), m_plugin(std::make_unique<shdColorDataPlugin>())
{
    const mgTriMeshdata* data = Geometry(mesh);
    // One zero byte per vertex, in vertex order. A mesh without geometry gets an empty array,
    // which Update then leaves at once.
    m_plugin->GetData().assign(data ? data->GetVertexCount() : 0, 0);
}

void dlBurnNode::Release()
{
    // A released node stays harmless to call: Update sees zero vertices, Send does nothing,
    // GetColorData gives an empty list and SetColorData returns false.
    m_plugin.reset();
}

uint8_t dlBurnNode::s_Cap(const mmPnt3<float>& v)
{
    // The cap, from 128 to 255, comes from low bits of the float sum of the coordinates, so
    // neighbouring vertices end unevenly burned, yet a vertex gets the same cap on every call. A
    // sum of 0.1 has the bits 0x3DCCCCCD; shifted by 8 and masked that is 0x4C, or 76, giving a
    // cap of 204. Update depends on this repeatability to tell finished vertices from others.
    const float sum = (v.y + v.x) + v.z;
    return uint8_t(128u + ((std::bit_cast<uint32_t>(sum) >> 8) & 0x7Fu));
}

void dlBurnNode::Send()
{
    if (m_mesh && m_plugin)
        m_mesh->SetShaderParameter(*m_plugin);
}

void dlBurnNode::GetWorldFrame(mmMatrix44& inverseWorld, mmSphere& worldSphere) const
{
    inverseWorld.SetIdentity();
    worldSphere = mmSphere();
    if (!m_mesh)
        return;
    weEntity* owner = Owner(m_mesh);
    sbCoSimplePosition* position = PositionOf(owner, true);
    // Without an owner position the mesh's own world matrix and sphere are used, as for building
    // and ground nodes.
    if (!position)
    {
        inverseWorld.SetInverse(m_mesh->GetWorldMatrix());
        worldSphere = m_mesh->GetWorldBoundingSphere();
        return;
    }
    // The owner's pose: the local matrix under the scene parent, or under the position's node.
    sgINode* parent = m_mesh->GetParent() ? m_mesh->GetParent() : position->GetNode();
    // With neither a scene parent nor a position node, the local matrix alone serves as the world
    // matrix. This is how the damage models that are not attached to the scene still get a place:
    // they fall back on the position's node.
    mmMatrix44 world = m_mesh->GetLocalMatrix();
    if (parent)
        world.SetProduct(parent->GetWorldMatrix(), m_mesh->GetLocalMatrix());
    inverseWorld.SetInverse(world);
    const mmSphere& local = m_mesh->GetBoundingSphere();
    mmPnt3<float> centre;
    mmTransformPoint(centre, world, local.centre);
    worldSphere = mmSphere(centre, local.radius);
}

void dlBurnNode::Update(const kxVector<sfiCoHotPoint*>& hotPoints)
{
    const mgTriMeshdata* data = Geometry(m_mesh);
    // The smaller of the two sizes keeps the loop below inside both the positions and the bytes,
    // should they differ. It is 0 without geometry or plugin, and the next test then returns
    // before data or m_plugin is used.
    const uint32_t count = data && m_plugin ? std::min(data->GetVertexCount(), m_plugin->GetSize()) : 0;
    // m_fullyBurned counts vertices that have reached their cap; once all have, no hot point can
    // change the node and the work is saved.
    if (m_fullyBurned >= count)
        return;
    mmMatrix44 inverse;
    mmSphere sphere;
    GetWorldFrame(inverse, sphere);
    const mmPnt3<float>& c = sphere.centre;
    const float r = sphere.radius;
    shdColorDataPlugin::Bytes& bytes = m_plugin->GetData();
    for (sfiCoHotPoint* h : hotPoints)
    {
        mmPnt3<float> p;
        if (!h || !h->GetPointPosition(p) || h->GetIntensityMax() == 0.0f)
            continue;
        // The reach b shrinks with the intensity: 50 of a maximum of 100 with a lighting range of
        // 400 gives 200. The zero maximum was ruled out above, and the test below keeps b positive
        // for the division by b.
        const float b = h->GetIntensity() / h->GetIntensityMax() * h->GetLightingRange();
        if (!(b > 0.0f))
            continue; // no reach
        const float dx = c.x - p.x, dy = c.y - p.y;
        // Rejects the point when its upright cylinder, of radius b and reaching b up and down,
        // misses the node's sphere. The horizontal test compares squares, which spares a square
        // root.
        if ((r + b) * (r + b) < dx * dx + dy * dy || !(p.z + b > c.z - r) || !(p.z - b < c.z + r))
            continue;
        mmPnt3<float> l;
        // The point is brought into mesh space once, so that the vertices need no transform of
        // their own.
        mmTransformPoint(l, inverse, p);
        for (uint32_t i = 0; i < count; ++i)
        {
            const mmPnt3<float>& v = data->positions[i];
            if (v.z < l.z - b || v.z > l.z + b)
                continue;
            const uint8_t cap = s_Cap(v);
            if (bytes[i] >= cap)
                continue;
            // Distance is horizontal only; height counts solely through the band of b above and
            // below tested before. So a vertex straight above the point burns as strongly as one
            // beside it at the same level.
            const float d = std::sqrt((l.x - v.x) * (l.x - v.x) + (l.y - v.y) * (l.y - v.y)) / b;
            if (d > 1.0f)
                continue;
            // The gain falls in a line from 255 at the point to 0 at the rim. With b 200 and a
            // vertex 50 away, d is 0.25 and the gain 191.25: a byte of 0 becomes 191, and the next
            // update reaches 255, which a cap of 204 cuts to 204. Limiting to 255 before the cast
            // keeps the value within a byte. The fraction is dropped, so a gain below 1 leaves the
            // byte as it was.
            const float grown = std::min(255.0f, float(bytes[i]) + (1.0f - d) * 255.0f);
            bytes[i] = uint8_t(grown);
            m_changed = true;
            if (bytes[i] >= cap)
            {
                bytes[i] = cap;
                // Counted once per vertex, since a byte at its cap is skipped from then on.
                ++m_fullyBurned;
            }
        }
    }
    // Sent once after all points, and only when some vertex was reached, so idle nodes cost no
    // upload.
    if (m_changed)
        Send();
    m_changed = false;
}

void dlBurnNode::Reset()
{
    // The zeros must be sent, or the mesh would go on showing its old marks. The count of burned
    // vertices goes back to 0 with them; otherwise a fully burned node would never burn again.
    if (m_plugin)
        std::fill(m_plugin->GetData().begin(), m_plugin->GetData().end(), uint8_t(0));
    Send();
    m_changed = false;
    m_fullyBurned = 0;
}

void dlBurnNode::GetColorData(std::vector<uint8_t>& out) const
{
    if (m_plugin)
        out.assign(m_plugin->GetData().begin(), m_plugin->GetData().end());
    else
        out.clear();
}

bool dlBurnNode::SetColorData(const std::vector<uint8_t>& bytes)
{
    // Bytes belong to vertices by index, so a list of another length cannot be applied; the node
    // then keeps the marks it has.
    if (!m_plugin || bytes.size() != m_plugin->GetSize())
        return false;
    m_plugin->GetData().assign(bytes.begin(), bytes.end());
    m_changed = true;
    // The mesh shows them at once: a loaded game must not show the marks its mesh held before (the
    // node is updated again only while fire burns, one node after another).
    Send();
    return true;
}

// ---- manager ----------------------------------------------------------------------------------------

void dlBurnManager::s_SendBurn(mshMesh& mesh, const shdColorDataPlugin& burn)
{
    mesh.SetShaderParameter(burn);
}

bool dlBurnManager::s_IsBurnable(const kxString& material)
{
    const char* text = material.GetText() ? material.GetText() : "";
    // The full set of burnable materials, compared without regard to case, is used for entity
    // meshes. LoadLevel accepts fewer: building or room material for buildings, ground material
    // for the ground.
    for (const char* name : {"VN2Building", "VN2Room", "VN2Ground", "VN2Vehicle", "VN2BurnItem"})
        if (strcasecmp(text, name) == 0)
            return true;
    return false;
}

kxString dlBurnManager::s_Material(sgINode* node)
{
    // An empty name for a node that is not a mesh or has no geometry. A match on this name
    // therefore also proves that the later cast to sgMesh succeeds.
    if (!node || node->GetClassId() != sgCLASS_MESH)
        return kxString();
    const mgTriMeshdata* data = Geometry(dynamic_cast<sgMesh*>(node));
    return data ? data->name : kxString();
}

dlBurnManager::~dlBurnManager()
{
    // m_observed holds UIDs rather than pointers, so an entity that can no longer be found is just
    // passed over.
    Unload();
    // Entities still in the world must not call a manager that is gone.
    for (uint32_t uid : m_observed)
        if (weEntity* entity = FindLevelEntity(uid))
            if (auto* explosion = static_cast<sacCoExplosion*>(entity->GetComponent(weCOMP_SAC_EXPLOSION)))
                explosion->RemoveObserver(&dlBurnManager::s_OnExplosion, this);
}

void dlBurnManager::Init(swSimuManager* simu, dlBuildingManager* buildings, dlGroundManager* ground,
                         wpPropertySet* displayProps)
{
    m_simu = simu, m_buildings = buildings, m_ground = ground, m_displayProps = displayProps;
    if (!displayProps)
        return;
    displayProps->DeclareF32("BURN", "MaxBurnUpdateTime", &m_maxBurnUpdateTime, 0,
                             "Maximum of time (in second) to update all burning infos");
    displayProps->DeclareF32("BURN", "MaxExplosionTime", &m_maxExplosionTime, 0, "Time (in second) of an explosion");
    displayProps->DeclareU32("BURN", "NbFullyBurnedNodes", &m_fullyBurnedNodes, 8, "Number of fully burned items");
}

dlBurnNode* dlBurnManager::AddNode(sgMesh* mesh)
{
    m_nodes.push_back(std::make_unique<dlBurnNode>(mesh));
    return m_nodes.back().get();
}

bool dlBurnManager::LoadLevel(wpPropertySet*)
{
    // Nodes already in the list stay and the level's nodes are added behind them; Unload is what
    // empties it.
    m_cursor = 0;
    if (m_buildings)
    {
        m_nodes.reserve(m_nodes.size() + m_buildings->GetMeshes().size());
        for (sgINode* node : m_buildings->GetMeshes())
        {
            if (!node || Contains(node->GetName(), "_ROOM") || Contains(node->GetName(), "_ROOF"))
                continue;
            const kxString material = s_Material(node);
            const char* m = material.GetText() ? material.GetText() : "";
            if (strcasecmp(m, "VN2Building") == 0 || strcasecmp(m, "VN2Room") == 0)
                AddNode(dynamic_cast<sgMesh*>(node));
            else
                kxERROR(kxERR_TRACE,
                        "Building node %s doesn't have Building or Room shader - it won't be carbonisable",
                        node->GetName().GetText());
        }
    }
    if (m_ground)
        for (sgGraphic* node : m_ground->GetMeshes())
        {
            if (!node || Contains(node->GetName(), "_ROOM") || Contains(node->GetName(), "_ROOF"))
                continue;
            const kxString material = s_Material(node);
            if (strcasecmp(material.GetText() ? material.GetText() : "", "VN2Ground") == 0)
                AddNode(dynamic_cast<sgMesh*>(static_cast<sgINode*>(node)));
            else
                kxERROR(kxERR_TRACE, "Ground burning node %s doesn't have Ground shader - it won't be carbonisable",
                        node->GetName().GetText());
        }
    // Passes start at 1 because a stamp of 0 on a hot point means that it has none.
    m_pass = 1;
    return true;
}

void dlBurnManager::Unload()
{
    // m_observed is left alone: the observers stay registered on entities that are still in the
    // world, and OnEntityRemoved or the destructor takes them off.
    for (auto& node : m_nodes)
        node->Release();
    m_nodes.clear();
    m_explosions.clear();
    m_hotPoints.clear();
    m_cursor = 0;
    m_pass = 1;
}

bool dlBurnManager::s_Qualifies(weEntity* entity)
{
    if (!entity)
        return false;
    // Asked both when an entity enters and when it leaves, so the answer must be the same both
    // times for its nodes to be found again.
    auto* damage = static_cast<sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    return (damage && damage->IsCarbonisable()) || entity->GetType() == sbENTITY_STATIC_ITEM;
}

void dlBurnManager::CollectMeshes(weEntity* entity, kxVector<sgMesh*>& out) const
{
    sbCoSimplePosition* position = PositionOf(entity, true);
    if (!position || !position->GetNode())
        return;
    // The damage models, attached or not, are the entity's meshes; without them its display node.
    auto* damage = static_cast<diCoDispDamageState*>(entity->GetComponent(weCOMP_DI_DISP_DAMAGE_STATE));
    // The models are used instead of the display node, not along with it, so that each damage
    // state can carry marks and no mesh under both is collected twice. An entity without a
    // position node gives nothing, even if it has models.
    if (damage && damage->GetModelCount() != 0)
    {
        for (uint32_t i = 0; i < damage->GetModelCount(); ++i)
            CollectMeshNodes(damage->GetModel(i), out);
        return;
    }
    CollectMeshNodes(position->GetNode(), out);
}

void dlBurnManager::OnEntityAdded(weEntity* entity)
{
    if (!entity)
        return;
    if (s_Qualifies(entity))
    {
        kxVector<sgMesh*> meshes;
        CollectMeshes(entity, meshes);
        for (sgMesh* mesh : meshes)
            if (s_IsBurnable(s_Material(mesh)))
                AddNode(mesh);
    }
    if (auto* explosion = static_cast<sacCoExplosion*>(entity->GetComponent(weCOMP_SAC_EXPLOSION)))
    {
        // Any entity with an explosion component is observed, whether or not its own meshes can
        // burn.
        explosion->AddObserver(&dlBurnManager::s_OnExplosion, this);
        m_observed.push_back(entity->GetUID());
    }
}

void dlBurnManager::OnEntityRemoved(weEntity* entity)
{
    if (!entity)
        return;
    if (auto* explosion = static_cast<sacCoExplosion*>(entity->GetComponent(weCOMP_SAC_EXPLOSION)))
    {
        explosion->RemoveObserver(&dlBurnManager::s_OnExplosion, this);
        auto uid = std::find(m_observed.begin(), m_observed.end(), entity->GetUID());
        if (uid != m_observed.end())
            m_observed.erase(uid);
    }
    if (!s_Qualifies(entity))
        return;
    kxVector<sgMesh*> meshes;
    CollectMeshes(entity, meshes);
    for (sgMesh* mesh : meshes)
    {
        if (!s_IsBurnable(s_Material(mesh)))
            continue;
        // Nodes are found by mesh, the same key they were made from. The last node then takes the
        // freed place, which destroys the old one; order in the list is not kept, and the moved
        // node may wait for the next pass.
        auto found = std::find_if(m_nodes.begin(), m_nodes.end(), [mesh](const auto& n) { return n->GetMesh() == mesh; });
        if (found == m_nodes.end())
            continue;
        // A running explosion forgets the node before it goes.
        for (auto& e : m_explosions)
            e->nodes.erase(std::remove(e->nodes.begin(), e->nodes.end(), found->get()), e->nodes.end());
        (*found)->Release();
        *found = std::move(m_nodes.back());
        m_nodes.pop_back();
    }
    // Update indexes with m_cursor before it checks it, so the cursor must stay below the size.
    // With 10 nodes and the cursor at 9, removing one leaves 9 nodes and moves the cursor to 8.
    if (m_nodes.empty())
        m_cursor = 0;
    else if (m_cursor >= m_nodes.size())
        m_cursor = uint32_t(m_nodes.size() - 1);
}

void dlBurnManager::s_OnExplosion(uint32_t uid, void* user)
{
    auto* self = static_cast<dlBurnManager*>(user);
    weEntity* entity = FindLevelEntity(uid);
    if (!self || !entity)
        return;
    auto* explosion = static_cast<sacCoExplosion*>(entity->GetComponent(weCOMP_SAC_EXPLOSION));
    sbCoSimplePosition* position = PositionOf(entity, false);
    if (!explosion || !position)
        return;
    sbSPosition pose;
    position->GetPosition(pose);
    const float radius = explosion->hpRadius; // "EXPLOSION"/"HP_Explode_Radius"
    self->AddExplosion(pose.position, radius);
}

void dlBurnManager::AddExplosion(const mmPnt3<float>& centre, float radius)
{
    // The record takes its duration from the current setting. It is kept even when no node is in
    // reach, and Update burns nothing by hot points until it has finished.
    auto record = std::make_unique<dlBurnExplosion>(m_maxExplosionTime, centre, radius);
    for (auto& node : m_nodes)
    {
        mmMatrix44 inverse;
        mmSphere sphere;
        node->GetWorldFrame(inverse, sphere);
        // Two spheres that overlap: a node of radius 150 is taken by an explosion of radius 300
        // when their centres are less than 450 apart. The nodes are chosen here once, so one added
        // later is not part of this explosion.
        if ((sphere.centre - centre).Length() < sphere.radius + radius)
            record->nodes.push_back(node.get());
    }
    m_explosions.push_back(std::move(record));
}

void dlBurnManager::CollectHotPoints()
{
    static const kxVector<sfiCoHotPoint*> noPoints;
    static const kxVector<weEntity*> noActors;
    sfiFireManager* fire = m_simu ? m_simu->GetFireManager() : nullptr;
    sacActorManager* actors = m_simu ? m_simu->GetActorManager() : nullptr;
    CollectHotPoints(fire ? fire->GetHotPoints() : noPoints, actors ? actors->GetLevelActors() : noActors);
}

void dlBurnManager::CollectHotPoints(const kxVector<sfiCoHotPoint*>& firePoints, const kxVector<weEntity*>& actors)
{
    m_hotPoints.clear();
    for (sfiCoHotPoint* h : firePoints)
    {
        // The negated comparison also drops a heat range that is not a number.
        if (!h || h->IsSleeping() || !(h->GetHeatRange() > 1.1920929e-7f))
            continue;
        // The stamp lives on the point, so that it goes with the point: a point built later starts
        // unstamped, wherever it is built.
        if (const uint32_t stamp = h->GetBurnPass(); stamp != 0)
        {
            // A point stamped in pass 3 is still used in passes 3 and 4 and skipped from pass 5
            // on, as 3 + 1 < 5. The extra pass matters because the stamp may come when the cursor
            // is midway, and each node must still meet the point at full intensity.
            if (stamp + 1 < m_pass)
                continue; // fully intense for two passes: its marks are made
        }
        else if (h->GetIntensityMax() != 0.0f && h->GetIntensity() / h->GetIntensityMax() >= 1.0f)
            h->SetBurnPass(m_pass);
        m_hotPoints.push_back(h);
    }
    // The hot points a fire vehicle carries (linked to its position) burn around it as it goes, whatever
    // their state.
    for (weEntity* actor : actors)
    {
        if (!actor || actor->GetType() != sbENTITY_FIREVEHICLE)
            continue;
        const auto* position = dynamic_cast<sbCoEntityPosition*>(actor->GetComponent(weCOMP_SB_ENTITY_POSITION));
        if (!position)
            continue;
        for (uint32_t uid : position->GetLinkedEntities())
        {
            weEntity* carried = FindLevelEntity(uid);
            if (!carried || carried->GetType() != sbENTITY_HOTPOINT)
                continue;
            // These skip the tests for sleep, heat and stamp, but a point whose intensity gives no
            // reach is still ignored in dlBurnNode::Update.
            if (auto* hot = dynamic_cast<sfiCoHotPoint*>(carried->GetComponent(weCOMP_SFI_HOT_POINT)))
                m_hotPoints.push_back(hot);
        }
    }
}

void dlBurnManager::Update(const cglSFrameInfo* frame)
{
    if (!frame || frame->clockPaused)
        return;
    // Absent global or simulation settings count as permission; only settings that exist can stop
    // the burning.
    if (const wbGlobalSettings* global = wbGlobalSettings::s_Get(); global && !global->options.destroyEnvironment)
        return;
    if (const sbSimuSettings* settings = sbSimuSettings::s_Get(); settings && !settings->CanRun(sbRUN_FIRE))
        return;
    CollectHotPoints();
    if (m_explosions.empty())
    {
        const uint32_t count = uint32_t(m_nodes.size());
        if (count == 0)
            return;
        // Spreads one round over about m_maxBurnUpdateTime: 300 nodes, a step of 0.02 and a limit
        // of 2 give 3 nodes per call. A limit of 0 or less updates all nodes each time, and at
        // least one is always done, so that small lists still advance.
        const float share = m_maxBurnUpdateTime > 0.0f ? float(count) * frame->step / m_maxBurnUpdateTime : float(count);
        uint32_t n = share >= float(count) ? count : uint32_t(share);
        n = std::clamp<uint32_t>(n, 1, count);
        for (uint32_t i = 0; i < n; ++i)
        {
            m_nodes[m_cursor]->Update(m_hotPoints);
            if (++m_cursor >= count)
            {
                m_cursor = 0;
                // The round ends when the cursor wraps, not at the end of a call, so a pass may
                // span many calls.
                ++m_pass;
            }
        }
        return;
    }
    const float dt = frame->clockScale * frame->dt;
    // The last record moves into the place of a finished one, so the index stays put and the moved
    // record is advanced in this same call.
    for (size_t i = 0; i < m_explosions.size();)
    {
        m_explosions[i]->Advance(dt);
        if (m_explosions[i]->IsFinished())
        {
            m_explosions[i] = std::move(m_explosions.back());
            m_explosions.pop_back();
        }
        else
            ++i;
    }
}

void dlBurnManager::ResetAll()
{
    for (auto& node : m_nodes)
        node->Reset();
    // Winding the pass back lets spent hot points burn the clean nodes again: a stamp of 4 was
    // skipped from pass 6, but 4 + 1 < 1 fails.
    m_pass = 1;
}

bool dlBurnManager::Serialize(kxStreamIO& stream, uint32_t)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t version = 0;
    // A wrong tag or a newer version is reported by the tag readers, and reading goes on.
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &version))
        return false;
    uint32_t count = uint32_t(m_nodes.size());
    if (!stream.Move(count))
        return false;
    kxERROR(kxERR_TRACE, "dlBurnManager::Serialize => number of nodes = [%d]", int(count));
    // A record holds at least its UID, the name's count and the byte count.
    if (reading && !stream.CanRead(12, count, "burn node count"))
        return false;
    const wbGlobalSettings* global = wbGlobalSettings::s_Get();
    // Without a save game mode the records are still read in full and dropped, so that the stream
    // stands at the end tag.
    const bool apply = global && global->saveGameMode != 0;
    // Meshes may share a name (copies of one piece): the records were written in list order, so the
    // n-th record of a name goes to the n-th node of that name, not again to the first.
    std::vector<bool> offered(reading ? m_nodes.size() : 0, false);
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t uid = 0;
        kxString name;
        if (!reading)
        {
            // Writing always has i below the node count, as count came from the list; when
            // reading, count comes from the stream and must not index m_nodes.
            const dlBurnNode& node = *m_nodes[i];
            weEntity* owner = Owner(node.GetMesh());
            uid = owner ? owner->GetUID() : 0;
            if (node.GetMesh())
                name = node.GetMesh()->GetName();
            node.GetColorData(bytes);
        }
        uint32_t size = uint32_t(bytes.size());
        if (!stream.Move(uid) || !stream.MoveText(name, 4096, "burn mesh name") || !stream.Move(size))
            return false;
        if (reading)
        {
            // The size is checked against the stream before the buffer grows, so a damaged count
            // cannot ask for a huge allocation.
            if (!stream.CanRead(1, size, "burn bytes"))
                return false;
            bytes.resize(size);
        }
        if (size && (reading ? stream.Read(bytes.data(), 1, size) : stream.Write(bytes.data(), 1, size)) != size)
            return false;
        if (!reading || !apply)
            continue;
        weEntity* owner = nullptr;
        // A record whose entity is gone is skipped whole. UID 0 leaves owner null, and the record
        // is then matched by mesh name alone.
        if (uid != 0 && !(owner = FindLevelEntity(uid)))
        {
            kxERROR(kxERR_TRACE, "dlBurnManager::Serialize => unknown UID [%x] for [%s]", uid,
                    name.GetText() ? name.GetText() : "");
            continue;
        }
        const char* wanted = name.GetText() ? name.GetText() : "";
        dlBurnNode* match = nullptr;
        for (size_t n = 0; n < m_nodes.size(); ++n)
        {
            sgMesh* mesh = m_nodes[n]->GetMesh();
            // With an owner, only its own meshes are candidates, which keeps apart entities that
            // share a model and its mesh names.
            if (offered[n] || !mesh || (owner && Owner(mesh) != owner))
                continue;
            const char* meshName = mesh->GetName().GetText() ? mesh->GetName().GetText() : "";
            if (strcasecmp(meshName, wanted) == 0)
            {
                match = m_nodes[n].get();
                // The node is used up even if SetColorData then refuses the bytes for their
                // length, so that later records of the name keep their place in the order.
                offered[n] = true;
                break;
            }
        }
        if (!match)
            kxERROR(kxERR_TRACE, "dlBurnManager::Serialize => no matching node for [%s]", wanted);
        else
            match->SetColorData(bytes);
    }
    return wbSerializeTag(stream, wbTAG_END);
}
