/*
 * Marks selected, hovered and targeted units in the scene: marker meshes are hung below a unit's
 * node, and highlight colours are written into the display state of the unit's own meshes.
 * Selecting or hovering places and removes markers at once, while new highlights are only recorded
 * and light up in the next Update. A marker in use is listed in m_activeMarkers and belongs to its
 * parent node; a free one waits in m_pools and belongs to the cursor. Changes of other players
 * come in through ApplyPlayerSelection and end in the same add, remove and clear calls as local
 * ones.
 */
#include "DISPLAY/DisplayWorld/dwCursorSelection.h"

#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayStatusManager.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Graph3D/Mesh/mshLoadParams.h"
#include "KXLIB/Graph3D/Mesh/mshMesh.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cmath>

namespace
{
constexpr const char* PERSON_SELECTION_FILE = "data/gfx/interface/fireman_selection.mesh";
constexpr const char* PERSON_HOVER_FILE = "data/gfx/interface/fireman_hover.mesh";
constexpr const char* VEHICLE_SELECTION_FILE = "data/gfx/interface/vehicle_selection.mesh";
constexpr const char* VEHICLE_HOVER_FILE = "data/gfx/interface/vehicle_hover.mesh";
constexpr const char* PERSON_SELECTION = "VN2Selection";
constexpr const char* PERSON_SELECTION_NOT_OWNED = "VN2SelectionNotOwned";
constexpr const char* PERSON_HOVER = "VN2Hover";
constexpr const char* GROUP = "SELECTION";
constexpr uint8_t HIDDEN_FROM_LISTING = 8;
constexpr int32_t MESH_CLASS = 5;
constexpr uint32_t TEXTURE_FACTOR = 60; // the render state the marker shaders colour with
constexpr float DEGREE = 0.017453292f;
constexpr float TWO_PI = 6.2831853f;

// The names double as search keys: DetachMarker finds a corner below the unit by the name given
// here, so creation and removal must ask with the same flags. Without selection the owner plays no
// part: index 1 gives VN2VehicleHov1 for both values of owned. The mask keeps the index within the
// four columns.
const char* CornerName(int32_t index, bool selection, bool owned)
{
    static const char* const names[3][4] = {
        {"VN2VehicleSel0", "VN2VehicleSel1", "VN2VehicleSel2", "VN2VehicleSel3"},
        {"VN2NotOwnedVehicleSel0", "VN2NotOwnedVehicleSel1", "VN2NotOwnedVehicleSel2", "VN2NotOwnedVehicleSel3"},
        {"VN2VehicleHov0", "VN2VehicleHov1", "VN2VehicleHov2", "VN2VehicleHov3"},
    };
    return names[selection ? (owned ? 0 : 1) : 2][index & 3];
}

void SetColour(sgMesh& mesh, uint32_t colour)
{
    shdModifyRenderStatePlugin plugin;
    plugin.m_states = {{0, TEXTURE_FACTOR, colour}, {1, TEXTURE_FACTOR, colour}};
    mesh.SetShaderParameter(plugin);
}

// privateCopy is asked for the selection meshes, whose colour changes between OWNED_COLOUR and
// NOT_OWNED_COLOUR on reuse; the hover meshes all get HOVER_COLOUR. The caller must attach or pool
// the returned mesh, as nothing else refers to it yet.
sgMesh* LoadMarker(const char* file, bool privateCopy)
{
    auto* mesh = new sgMesh;
    mshLoadParams params;
    if (privateCopy)
    {
        params.uniqueShaders = 1;
        params.SetUniqueInstance(true);
    }
    mesh->Load(kxString(file), params);
    return mesh;
}

// The class test has to come before the static_cast. Switching off resets only the selected flag
// and leaves the old selectionColour, so the colour passed with false has no effect. A mesh has
// one such state: when it is both hovered and blinking, the later writer in Update wins, which is
// the blink.
void SetHighlight(sgINode* node, bool on, uint32_t colour)
{
    if (!node || node->GetClassId() != MESH_CLASS)
        return;
    mshDisplayRecord* state = static_cast<sgMesh*>(node)->GetDisplayState();
    if (!state)
        return;
    state->selected = on ? 1 : 0;
    if (on)
        state->selectionColour = colour;
}

// Alpha goes into the top byte, so {64, 64, 64, 255} becomes 0xFF404040. The channels are widened
// to 32 unsigned bits before the shift, because 255 << 24 does not fit a signed int.
uint32_t Argb(const mgColor& c)
{
    return uint32_t(c.alpha) << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | uint32_t(c.blue);
}

int32_t LocalPlayer()
{
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    return settings ? settings->localPlayer : 0;
}

bool s_showPickingTrace = false;
} // namespace

// Orders by unique id, so a walk over m_local does not depend on heap addresses; the address only
// separates two entities that share an id. A find, insert or erase reads the ids of stored
// entities, so an entity must leave m_local before it is deleted, or the set must be cleared
// whole.
bool dwCursorSelection::ByUID::operator()(const weEntity* a, const weEntity* b) const
{
    const uint32_t ua = a->GetUID(), ub = b->GetUID();
    return ua != ub ? ua < ub : a < b;
}

dwCursorSelection::~dwCursorSelection()
{
    RemoveProperties();
    // Only pooled meshes are deleted here. A marker that is still attached belongs to its parent
    // node and would otherwise be freed twice.
    for (std::deque<sgMesh*>& pool : m_pools)
    {
        for (sgMesh* mesh : pool)
            delete mesh;
        pool.clear();
    }
}

// Init gives the property set the addresses of members, so the entries must go before the cursor
// does. The names have to match those declared in Init. Setting m_properties to null makes a
// repeated call do nothing.
void dwCursorSelection::RemoveProperties()
{
    if (!m_properties)
        return;
    for (const char* name : {"BlinkPeriod", "BlinkTime", "BlinkColor", "Scale", "OffsetX", "OffsetY"})
        m_properties->RemoveProperty(GROUP, name);
    m_properties = nullptr;
}

void dwCursorSelection::Init(sgGraphEngine* graph, sgINode* root, dwDisplayStatusManager* status,
                             dfDisplayFireManager* fire, wpPropertySet* properties)
{
    dwCursor::Init(graph, root);
    // Runs before m_properties is replaced, so that a repeated Init takes the settings out of the
    // set they were declared in, even when the new set is another one or null.
    RemoveProperties();
    m_properties = properties;
    m_status = status;
    m_fire = fire;
    if (!properties)
        return;
    properties->DeclareF32(GROUP, "BlinkPeriod", &m_blinkPeriod, HIDDEN_FROM_LISTING, "");
    properties->DeclareF32(GROUP, "BlinkTime", &m_blinkTime, HIDDEN_FROM_LISTING, "");
    properties->DeclareRGBA(GROUP, "BlinkColor", &m_blinkColor, HIDDEN_FROM_LISTING, "");
    properties->DeclareP3f(GROUP, "Scale", &s_scale, HIDDEN_FROM_LISTING, "");
    properties->DeclareF32(GROUP, "OffsetX", &s_offsetX, HIDDEN_FROM_LISTING, "");
    properties->DeclareF32(GROUP, "OffsetY", &s_offsetY, HIDDEN_FROM_LISTING, "");
}

void dwCursorSelection::Reset()
{
    m_status = nullptr;
    ClearHighlights();
}

sgINode* dwCursorSelection::s_GetUnitNode(const weEntity* entity)
{
    if (!entity)
        return nullptr;
    weComponent* component = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    // Tried only when there is no entity position at all. An entity position that is no
    // sbCoSimplePosition, or has no node, gives null without this second attempt.
    if (!component)
        component = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    const auto* position = dynamic_cast<const sbCoSimplePosition*>(component);
    return position ? position->GetNode() : nullptr;
}

bool dwCursorSelection::IsSelected(const weEntity* entity) const
{
    return entity && m_local.count(const_cast<weEntity*>(entity)) != 0;
}

std::set<int32_t> dwCursorSelection::GetRemotePlayers(const weEntity* entity) const
{
    const auto it = m_remote.find(const_cast<weEntity*>(entity));
    return it == m_remote.end() ? std::set<int32_t>{} : it->second;
}

// ---- markers ----------------------------------------------------------------------------------------

sgMesh* dwCursorSelection::TakePooled(Pool pool)
{
    if (m_pools[pool].empty())
        return nullptr;
    sgMesh* mesh = m_pools[pool].back();
    m_pools[pool].pop_back();
    return mesh;
}

// Only fire vehicles and firemen get markers; another type, or an entity without a node, is passed
// over quietly. Hovering calls this with owned true, so a hover marker has the full size and no
// offset.
void dwCursorSelection::CreateMarker(weEntity* entity, bool selection, bool owned)
{
    sgINode* unit = s_GetUnitNode(entity);
    if (!unit)
        return;
    const uint16_t type = entity->GetType();
    if (type == sbENTITY_FIREVEHICLE)
    {
        // Starts as a point at the origin, so that the corners have defined positions even when no
        // box can be fetched.
        mmAABB box(0, 0, 0, 0, 0, 0);
        GetLargestMeshBox(unit, box);
        const float z = box.min.z;
        // A marker of another player is drawn in by the offsets and so lies inside an owned one.
        // For a box from -100 to 100 in x and -200 to 200 in y, offsets of 30 and 50 put its
        // corners at x of -70 and 70 and y of -150 and 150. The four calls go round the box, each
        // with a further turn of -90 degrees.
        const float dx = owned ? 0.0f : s_offsetX, dy = owned ? 0.0f : s_offsetY;
        PlaceVehicleCorner(unit, mmPnt3<float>(box.min.x + dx, box.min.y + dy, z), -90.0f, 0, selection, owned);
        PlaceVehicleCorner(unit, mmPnt3<float>(box.min.x + dx, box.max.y - dy, z), -180.0f, 1, selection, owned);
        PlaceVehicleCorner(unit, mmPnt3<float>(box.max.x - dx, box.max.y - dy, z), -270.0f, 2, selection, owned);
        PlaceVehicleCorner(unit, mmPnt3<float>(box.max.x - dx, box.min.y + dy, z), -360.0f, 3, selection, owned);
        return;
    }
    if (type != sbENTITY_FIREMAN)
        return;
    sgMesh* marker = nullptr;
    if (selection)
    {
        marker = TakePooled(POOL_PERSON_SELECTION);
        if (!marker)
        {
            marker = LoadMarker(PERSON_SELECTION_FILE, true);
            marker->SetInView(true);
        }
        // Colour, name and scale are set on each use and not just after a load: a ring from the
        // pool may last have marked the other kind of owner and would keep its grey colour and its
        // scale of 0.8.
        SetColour(*marker, owned ? OWNED_COLOUR : NOT_OWNED_COLOUR);
        marker->SetName(kxString(owned ? PERSON_SELECTION : PERSON_SELECTION_NOT_OWNED));
        mmMatrix44 scale;
        if (owned)
            scale.SetScaling(1.0f, 1.0f, 1.0f);
        else
            scale.SetScaling(0.8f, 0.8f, 1.0f);
        marker->SetLocalMatrix(scale);
    }
    else
    {
        marker = TakePooled(POOL_PERSON_HOVER);
        if (!marker)
        {
            marker = LoadMarker(PERSON_HOVER_FILE, false);
            marker->SetInView(true);
            SetColour(*marker, HOVER_COLOUR);
        }
        marker->SetName(kxString(PERSON_HOVER));
    }
    marker->SetParent(unit);
    marker->SetLocalPosition(mmPnt3<float>(0.0f, 0.0f, 0.0f));
    m_activeMarkers.push_back(marker);
}

void dwCursorSelection::PlaceVehicleCorner(sgINode* unit, const mmPnt3<float>& position, float degrees, int32_t index,
                                           bool selection, bool owned)
{
    mmMatrix44 matrix;
    matrix.SetRotationZ(degrees * DEGREE);
    if (!owned)
    {
        mmMatrix44 scale, rotation = matrix;
        scale.SetScaling(s_scale.x, s_scale.y, s_scale.z);
        matrix.SetProduct(rotation, scale); // the scale applies first, then the turn
    }
    // The position goes in last, so that s_scale shrinks the corner mesh itself and not its
    // distance from the unit's origin.
    matrix.SetTranslation(position);
    sgMesh* corner = GetVehicleCornerMesh(selection, owned);
    if (!corner)
        return;
    corner->SetLocalMatrix(matrix);
    corner->SetParent(unit);
    corner->SetName(kxString(CornerName(index, selection, owned)));
    m_activeMarkers.push_back(corner);
}

sgMesh* dwCursorSelection::GetVehicleCornerMesh(bool selection, bool owned)
{
    if (selection)
    {
        sgMesh* corner = TakePooled(POOL_VEHICLE_SELECTION);
        if (!corner)
            corner = LoadMarker(VEHICLE_SELECTION_FILE, true);
        SetColour(*corner, owned ? OWNED_COLOUR : NOT_OWNED_COLOUR);
        return corner;
    }
    if (sgMesh* corner = TakePooled(POOL_VEHICLE_HOVER))
        return corner;
    sgMesh* corner = LoadMarker(VEHICLE_HOVER_FILE, false);
    SetColour(*corner, HOVER_COLOUR);
    return corner;
}

void dwCursorSelection::GetLargestMeshBox(sgINode* node, mmAABB& box)
{
    if (m_graph && node)
        geGetLargestMeshBox(*m_graph, node, box);
}

// Finding nothing is normal, since DestroyMarker asks for the ring and for all four corners
// whatever the unit's type is. The pool must fit the name: a mesh put into another pool would come
// back later as the wrong kind of marker.
void dwCursorSelection::DetachMarker(sgINode* below, const char* name, Pool pool)
{
    if (!m_graph || !below)
        return;
    sgINode* node = m_graph->FindNodeByName(kxString(name), below);
    if (!node || node->GetClassId() != MESH_CLASS)
        return;
    auto* mesh = static_cast<sgMesh*>(node);
    // Detached before it enters the pool, so that it has one owner. Left below the unit, it would
    // be deleted with the unit's node while the pool still pointed at it.
    mesh->SetParent(nullptr);
    m_activeMarkers.remove(mesh);
    m_pools[pool].push_back(mesh);
}

void dwCursorSelection::DestroyMarker(weEntity* entity, bool selection, bool owned)
{
    if (!entity)
        return;
    sgINode* below = s_GetUnitNode(entity);
    if (!below)
        below = m_root;
    DetachMarker(below, selection ? (owned ? PERSON_SELECTION : PERSON_SELECTION_NOT_OWNED) : PERSON_HOVER,
                 selection ? POOL_PERSON_SELECTION : POOL_PERSON_HOVER);
    for (int32_t i = 0; i < 4; ++i)
        DetachMarker(below, CornerName(i, selection, owned), selection ? POOL_VEHICLE_SELECTION : POOL_VEHICLE_HOVER);
}

// ---- highlights ------------------------------------------------------------------------------------

void dwCursorSelection::CollectMeshes(sgINode* node, kxVector<sgINode*>& out)
{
    out.clear();
    if (m_graph && node)
        m_graph->PickByClassID(MESH_CLASS, &out, node);
}

// With selected true, a blink record for each mesh is added to those already running; with false,
// the hovered list is replaced. Nothing is lit before Update. A unit marked twice has two records
// for a mesh: when the older one ends and switches the mesh off, the newer one, later in the list,
// lights it again in the same Update.
void dwCursorSelection::MarkEntityMeshes(weEntity* entity, bool selected)
{
    sgINode* unit = s_GetUnitNode(entity);
    if (!unit)
        return;
    if (selected)
    {
        CollectMeshes(unit, m_scratchMeshes);
        for (sgINode* mesh : m_scratchMeshes)
            m_blinks.push_back(BlinkRecord{static_cast<sgMesh*>(mesh), 0.0f});
        return;
    }
    for (sgINode* mesh : m_hoveredMeshes)
        SetHighlight(mesh, false, 0);
    CollectMeshes(unit, m_hoveredMeshes);
}

void dwCursorSelection::EndBlinks()
{
    // Writes into the meshes, so they must still exist; ResetAll clears the list without this call
    // for that reason.
    for (BlinkRecord& blink : m_blinks)
        SetHighlight(blink.mesh, false, 0);
    m_blinks.clear();
}

void dwCursorSelection::Update(const float* seconds)
{
    const float dt = seconds ? *seconds : 0.0f;
    for (sgINode* mesh : m_hoveredMeshes)
        SetHighlight(mesh, true, Argb(m_blinkColor));
    for (auto it = m_blinks.begin(); it != m_blinks.end();)
    {
        // Tested before the frame time is added, so a new record shows at least once even after a
        // long frame. With a blink time of 0.5 and frames of 0.25 seconds it shows at 0, 0.25 and
        // 0.5 and ends in the fourth Update.
        if (it->elapsed > m_blinkTime)
        {
            SetHighlight(it->mesh, false, 0);
            it = m_blinks.erase(it);
            continue;
        }
        float phase = 0.0f;
        // A period of zero would divide by zero; the phase then stays 0 and the mesh holds a
        // steady half brightness.
        if (m_blinkPeriod > 0.0f)
            phase = std::fmod(it->elapsed, m_blinkPeriod) / m_blinkPeriod;
        // The factor starts at 0.5, reaches 1 after a quarter of the period and 0 after three
        // quarters. With a period of 0.55 seconds and a channel of 64, that is 32 at the start,
        // about 64 at 0.14 seconds and about 0 at 0.41 seconds.
        const float k = 0.5f + 0.5f * std::sin(TWO_PI * phase);
        const mgColor colour(uint8_t(float(m_blinkColor.red) * k), uint8_t(float(m_blinkColor.green) * k),
                             uint8_t(float(m_blinkColor.blue) * k), 255);
        SetHighlight(it->mesh, true, Argb(colour));
        it->elapsed += dt;
        ++it;
    }
}

void dwCursorSelection::StopBlinking() { EndBlinks(); }

void dwCursorSelection::MarkTarget(weEntity* entity) { MarkEntityMeshes(entity, true); }

void dwCursorSelection::ClearHighlights()
{
    // Only the pointers are dropped: nothing is detached or pooled, and the attached markers stay
    // with their parent nodes.
    m_activeMarkers.clear();
    m_scratchMeshes.clear();
    m_hoveredMeshes.clear();
    // The local selection's entities may be gone already (a level release deletes the entities
    // first): the local player's ids go without reading them.
    m_selections[LocalPlayer() & 3].clear();
    m_local.clear();
    m_hovered = nullptr;
    EndBlinks();
}

void dwCursorSelection::ResetAll()
{
    m_activeMarkers.clear();
    m_scratchMeshes.clear();
    m_hoveredMeshes.clear();
    // clear() compares no keys, so ByUID does not read entities that may already be deleted.
    m_local.clear();
    m_remote.clear();
    for (Selection& s : m_selections)
        s.clear();
    m_hovered = nullptr;
    m_blinks.clear(); // the meshes may be gone with the level
    for (std::deque<sgMesh*>& pool : m_pools)
    {
        for (sgMesh* mesh : pool)
            delete mesh;
        pool.clear();
    }
}

// ---- selections ------------------------------------------------------------------------------------

void dwCursorSelection::AddGauge(weEntity* entity)
{
    if (m_status)
        m_status->AddEntity(entity);
}

void dwCursorSelection::RemoveGauge(weEntity* entity)
{
    if (m_status)
        m_status->RemoveEntity(entity);
}

void dwCursorSelection::Send(uint32_t uid, int32_t player, int32_t operation) const
{
    if (s_networkMode && s_sender)
        s_sender(uid, player, operation, s_senderContext);
}

void dwCursorSelection::AddToSelection(weEntity* entity, int32_t player)
{
    if (!entity)
        return;
    if (player == LocalPlayer())
    {
        if (!IsSelected(entity))
        {
            CreateMarker(entity, true, true);
            m_local.insert(entity);
            if (player >= 0 && player < MAX_PLAYERS)
                m_selections[player].insert(entity->GetUID());
            AddGauge(entity);
            MarkEntityMeshes(entity, true);
        }
        // Sent even when the entity was selected before. A repeated add changes nothing in the
        // receiving sets.
        Send(entity->GetUID(), player, 0);
        return;
    }
    // operator[] makes an empty player set for a new entity, so an empty set means that no grey
    // marker hangs there yet. If players 1 and 2 select the same unit, the first call creates the
    // marker and the second only adds a number.
    std::set<int32_t>& players = m_remote[entity];
    if (players.empty())
        CreateMarker(entity, true, false);
    players.insert(player);
    if (player >= 0 && player < MAX_PLAYERS)
        m_selections[player].insert(entity->GetUID());
}

void dwCursorSelection::ForgetRemote(weEntity* entity, int32_t player)
{
    const auto it = m_remote.find(entity);
    // The erase inside the test is the removal itself. It returns 0 when the player did not have
    // the entity, and then nothing else changes. With players 1 and 2 in the set, removing 1 keeps
    // the shared marker and removing 2 detaches it.
    if (it == m_remote.end() || !it->second.erase(player))
        return;
    if (player >= 0 && player < MAX_PLAYERS)
        m_selections[player].erase(entity->GetUID());
    if (it->second.empty())
    {
        DestroyMarker(entity, true, false);
        m_remote.erase(it); // an empty entry would outlive its entity
    }
}

void dwCursorSelection::RemoveFromSelection(weEntity* entity, int32_t player)
{
    if (!entity)
        return;
    if (player == LocalPlayer())
    {
        if (!IsSelected(entity))
            return;
        DestroyMarker(entity, true, true);
        EndBlinks(); // every blink ends, not only this unit's
        RemoveGauge(entity);
        m_local.erase(entity);
        if (player >= 0 && player < MAX_PLAYERS)
            m_selections[player].erase(entity->GetUID());
        Send(entity->GetUID(), player, 1);
        return;
    }
    ForgetRemote(entity, player);
}

void dwCursorSelection::ClearSelection(int32_t player)
{
    if (player == LocalPlayer())
    {
        // The loop leaves m_local untouched and the set is emptied afterwards, since erasing
        // inside the loop would invalidate its iterator.
        for (weEntity* entity : m_local)
        {
            DestroyMarker(entity, true, true);
            RemoveGauge(entity);
        }
        m_local.clear();
        if (player >= 0 && player < MAX_PLAYERS)
            m_selections[player].clear();
        Send(0, player, 2);
        return;
    }
    // Gathered first, because ForgetRemote can erase entries of m_remote, which must not happen
    // while a loop walks over it.
    std::vector<weEntity*> entities;
    for (const auto& [entity, players] : m_remote)
        if (players.count(player))
            entities.push_back(entity);
    for (weEntity* entity : entities)
        ForgetRemote(entity, player);
}

void dwCursorSelection::SetHoveredEntity(weEntity* entity)
{
    if (entity == m_hovered)
        return;
    weEntity* old = m_hovered;
    // The old marker returns to its pool before the new one is made, so moving the hover from one
    // fireman to another reuses the same ring. Markers are pooled and not deleted, so the pointers
    // in m_hoveredMeshes still hold for the loop below.
    DestroyMarker(old, false, false);
    for (sgINode* mesh : m_hoveredMeshes)
        SetHighlight(mesh, false, 0);
    m_hoveredMeshes.clear();
    CreateMarker(entity, false, true);
    MarkEntityMeshes(entity, false);
    // A selected unit keeps its gauge when the pointer leaves it.
    if (old && !IsSelected(old))
        RemoveGauge(old);
    if (!entity)
    {
        if (s_showPickingTrace)
            kxERROR(kxERR_TRACE, "dwCursorSelection : Hover NULL");
        m_hovered = nullptr;
        if (m_fire)
            m_fire->SetSelectedPoint(nullptr);
        return;
    }
    if (s_showPickingTrace)
        kxERROR(kxERR_TRACE, "dwCursorSelection : Hover Entity <%s>", entity->GetName().GetText());
    switch (entity->GetType())
    {
    case sbENTITY_HOTPOINT:
    {
        const auto* point = dynamic_cast<const sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT));
        if (!point)
            return;
        // Only an activated hot point becomes the fire display's selected point and gets a gauge;
        // one that is not activated is still stored as hovered.
        if (point->IsActivated())
        {
            if (m_fire)
                m_fire->SetSelectedPoint(entity);
            AddGauge(entity);
        }
        m_hovered = entity;
        break;
    }
    case sbENTITY_SMOKEPOINT:
        m_hovered = entity;
        break;
    default:
    {
        const auto* life = dynamic_cast<const sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE));
        if (life && life->GetDisplayDamageStatus() != 0)
            AddGauge(entity);
        m_hovered = entity;
        break;
    }
    }
}

// Must run while the entity and its node still exist, because ids are read and the markers are
// searched below that node. Nothing is sent to the other players from here.
void dwCursorSelection::OnEntityLeaveLevel(weEntity* entity)
{
    if (!entity)
        return;
    if (entity == m_hovered)
        SetHoveredEntity(nullptr);
    if (IsSelected(entity))
    {
        DestroyMarker(entity, true, true);
        RemoveGauge(entity);
        m_local.erase(entity);
        m_selections[LocalPlayer() & 3].erase(entity->GetUID());
    }
    const auto it = m_remote.find(entity);
    if (it != m_remote.end())
    {
        DestroyMarker(entity, true, false);
        for (int32_t player : it->second)
            if (player >= 0 && player < MAX_PLAYERS)
                m_selections[player].erase(entity->GetUID());
        m_remote.erase(it);
    }
    // Blink records of the entity's meshes go with them.
    if (sgINode* unit = s_GetUnitNode(entity); unit && m_graph)
    {
        kxVector<sgINode*> meshes;
        m_graph->PickByClassID(MESH_CLASS, &meshes, unit);
        m_blinks.remove_if([&](const BlinkRecord& b) {
            for (sgINode* mesh : meshes)
                if (mesh == b.mesh)
                    return true;
            return false;
        });
    }
}

void dwCursorSelection::ApplyPlayerSelection(uint32_t entityId, int32_t player, int32_t operation)
{
    if (player < 0 || player >= MAX_PLAYERS)
        return;
    if (operation == 2)
    {
        ClearSelection(player);
        return;
    }
    if (operation != 0 && operation != 1)
        return;
    const wbUIDController* uids = wbUIDController::s_Get();
    // The cast also gives null for an id that belongs to an object of another class.
    weEntity* entity = entityId && uids ? dynamic_cast<weEntity*>(uids->FindObject(wbUID_GROUP_LEVEL, entityId)) : nullptr;
    if (!entity)
        return; // a peer's id that names nothing here
    if (operation == 0)
        AddToSelection(entity, player);
    else
        RemoveFromSelection(entity, player);
}

void dwCursorSelection::s_MirrorSelection(uint32_t entityId, int32_t player, int32_t operation)
{
    const dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    const dwCursorManager* cursors = display ? display->GetCursorManager() : nullptr;
    if (dwCursorSelection* selection = cursors ? cursors->GetSelectionCursor() : nullptr)
        selection->ApplyPlayerSelection(entityId, player, operation);
}
