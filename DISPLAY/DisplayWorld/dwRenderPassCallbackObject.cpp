/*
 * Sorts the display's meshes into draw lists and draws those lists when a render pass ends. The
 * Collect methods run first: they empty the lists, refill them and write stencil and ghost
 * settings onto the meshes themselves; OnPassEnd then draws the lists in a fixed order, switching
 * the loader's modes around each draw. The ghost switches are read in both phases, so a switch
 * changed between them meets meshes still set up by the earlier collection. AddMeshes and
 * AddOpening share one scratch vector, m_collected, which each clears before use.
 */
#include "DISPLAY/DisplayWorld/dwRenderPassCallbackObject.h"

#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "DISPLAY/DisplayUnit/duUnitManager.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/SpeedTree/stCtrl.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

namespace
{
// Render states and values of the stencil plug-ins.
enum : uint32_t
{
    // These are Direct3D 9's own numbers for the render states, stencil operations and compare
    // functions, so they must not be renumbered.
    STENCILENABLE = 52, STENCILFAIL = 53, STENCILZFAIL = 54, STENCILPASS = 55, STENCILFUNC = 56, STENCILREF = 57,
    STENCILMASK = 58,
    OP_KEEP = 1, OP_ZERO = 2, OP_INCR = 7, CMP_NOTEQUAL = 6, CMP_ALWAYS = 8,
};

// The reference is 0 and the mask keeps all bits, so CMP_NOTEQUAL passes exactly where the stencil
// holds something other than 0. The first field of each entry is the pass the state applies to.
void FillStencil(shdModifyRenderStatePlugin& plugin, uint32_t pass, uint32_t enable, uint32_t func, uint32_t fail,
                 uint32_t zfail, uint32_t passOp)
{
    plugin.m_states = {{pass, STENCILENABLE, enable}, {pass, STENCILFUNC, func},   {pass, STENCILREF, 0},
                       {pass, STENCILMASK, 0xFFFFFFFFu}, {pass, STENCILFAIL, fail}, {pass, STENCILZFAIL, zfail},
                       {pass, STENCILPASS, passOp}};
}

// The loader's modes for the time of a draw.
void GhostMode(int32_t mode)
{
    // Without a loader the mode change is skipped and the draws still go ahead.
    if (shdVN2Loader* loader = shdVN2Loader::s_GetInstance())
        loader->SetCharacterPassMode(mode);
}

void OverlayMode(int32_t mode)
{
    if (shdVN2Loader* loader = shdVN2Loader::s_GetInstance())
        loader->SetCursorPassMode(mode);
}

// Null counts as not drawn, and a node that is not a graphic counts as drawn because it has no
// hidden flag. Parents are not looked at.
bool IsDrawn(const sgINode* node)
{
    return node && !(node->IsKindOf(sgCLASS_GRAPHIC) && static_cast<const sgGraphic*>(node)->IsHidden());
}

// The ghost colour as the game shaders read it: ARGB and the switch.
shdValuePlugin GhostColour(const mgColor& colour, bool on)
{
    // Each channel is widened before its shift so that alpha fits the top byte: alpha 0x80, red
    // 0xFF, green 0x40 and blue 0x10 give 0x80FF4010.
    const uint32_t argb = uint32_t(colour.blue) | uint32_t(colour.green) << 8 | uint32_t(colour.red) << 16 |
                          uint32_t(colour.alpha) << 24;
    return shdValuePlugin(3, argb, on ? 1u : 0u);
}
} // namespace

dwRenderPassCallbackObject::dwRenderPassCallbackObject()
{
    // Where a building's pixel passes the depth test the stencil goes up by one, and where it
    // fails the stencil goes back to 0. The test below then lets an opening through only where the
    // count is not 0.
    FillStencil(m_stencilWrite, 0, 1, CMP_ALWAYS, OP_ZERO, OP_ZERO, OP_INCR);
    FillStencil(m_stencilTest, 1, 1, CMP_NOTEQUAL, OP_KEEP, OP_KEEP, OP_KEEP);
    FillStencil(m_stencilOff, 0, 0, CMP_ALWAYS, OP_KEEP, OP_KEEP, OP_KEEP);
    shdVN2Vehicle::s_callback = &m_vehicleCallback;
}

dwRenderPassCallbackObject::~dwRenderPassCallbackObject()
{
    // A newer object may have registered its own callback since, and that one must stay.
    if (shdVN2Vehicle::s_callback == &m_vehicleCallback)
        shdVN2Vehicle::s_callback = nullptr;
}

void dwRenderPassCallbackObject::Draw(sgRenderList& list, int32_t passId, int32_t mode)
{
    // An unset graph or context makes every draw here a no-op, so passes may end before both are
    // set.
    if (m_graph && m_context && list.GetCount() > 0)
        m_graph->RenderList(*m_context, passId, mode, list);
}

void dwRenderPassCallbackObject::SetParameter(sgRenderList& list, const shdModifyPlugin& plugin)
{
    // The plug-in is put on the mesh, not on the list entry, so it stays after the draw until it
    // is replaced.
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (sgINode* node = list.GetEntry(i).node; node && node->IsKindOf(sgCLASS_GRAPHIC))
            static_cast<sgGraphic*>(node)->SetShaderParameter(plugin);
}

void dwRenderPassCallbackObject::OnPassEnd(int32_t passMask)
{
    // The mask is compared as a whole, so a value combining several passes matches no case.
    switch (passMask)
    {
    case sgPASS_OPAQUE:
        // The trees the pass collected, with their levels of detail brought up to date.
        if (m_trees)
            m_trees->Render(true, 0);
        break;
    case sgPASS_ALPHA:
    {
        OverlayMode(1);
        Draw(m_overlays, 1, 0);
        OverlayMode(0);
        // The switch is static and shared by everything the vehicle shader draws, so its value is
        // kept here and put back after the openings' ghost.
        const uint8_t vehicleGhost = shdVN2Vehicle::s_ghostSwitch;
        if (m_openingsGhost)
        {
            // The buildings must fill the stencil before the openings test it. The off setting
            // follows at once, or the buildings would go on writing the stencil in their later
            // draws.
            SetParameter(m_buildings, m_stencilWrite);
            Draw(m_buildings, 1, 1);
            SetParameter(m_buildings, m_stencilOff);
            shdVN2Vehicle::s_ghostSwitch = 1;
            GhostMode(1);
            Draw(m_openings, 2, 1);
            shdVN2Vehicle::s_ghostSwitch = vehicleGhost;
        }
        GhostMode(2);
        Draw(m_openings, 2, 1);
        Draw(m_vehicles, 2, 1);
        if (m_peopleGhost)
        {
            // With the people ghost on, a living fireman is drawn three times: in mode 1 and mode
            // 2 from the ghost list, then in mode 2 from the plain list.
            GhostMode(1);
            Draw(m_ghostPeople, 2, 1);
        }
        GhostMode(2);
        Draw(m_ghostPeople, 2, 1);
        Draw(m_plainPeople, 2, 1);
        // Mode 0 is restored so that later draws do not inherit a ghost mode.
        GhostMode(0);
        break;
    }
    case sgPASS_ADDITIVE:
    case sgPASS_GLOW:
        OverlayMode(2);
        Draw(m_overlays, 1, 0);
        OverlayMode(0);
        break;
    default: break;
    }
}

void dwRenderPassCallbackObject::AddMeshes(sgINode* node, sgRenderList& list, const mgColor* ghost, bool ghostOn)
{
    // The scratch vector is cleared even without a graph engine, so meshes found for an earlier
    // node cannot slip into this list.
    m_collected.clear();
    if (m_graph)
        m_graph->PickByClassID(sgCLASS_MESH, &m_collected, node);
    for (sgINode* mesh : m_collected)
    {
        list.Add(mesh, 0.0f);
        if (ghost)
            static_cast<sgGraphic*>(mesh)->SetShaderParameter(GhostColour(*ghost, ghostOn));
    }
}

void dwRenderPassCallbackObject::CollectBuildings(const kxVector<sgINode*>* meshes)
{
    m_buildings.Clear();
    if (!meshes)
        return;
    // The class id must be equal, so a class derived from the mesh is left out.
    for (sgINode* node : *meshes)
        if (node && node->GetClassId() == sgCLASS_MESH && IsDrawn(node))
            m_buildings.Add(node, 0.0f);
}

void dwRenderPassCallbackObject::AddOpening(const sacCoItem* item, const mgColor& ghostColor)
{
    if (!item || (item->GetItemType() != sacCoItem::TYPE_DOOR && item->GetItemType() != sacCoItem::TYPE_WINDOW))
        return;
    weEntity* entity = item->GetEntity();
    // The entity position is preferred and the simple position is the fallback; both are read
    // through sbCoSimplePosition to reach the node.
    weComponent* component = entity ? entity->GetComponent(weCOMP_SB_ENTITY_POSITION) : nullptr;
    if (!component && entity)
        component = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    sgINode* node = component ? static_cast<sbCoSimplePosition*>(component)->GetNode() : nullptr;
    // This also covers a missing entity or component, since both leave the node null; below this
    // line the entity can be used without a check.
    if (!IsDrawn(node))
        return;
    // An opening the player can act on (use or break) shows its ghost.
    const auto* capacity = static_cast<const sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
    const sacItemCapacitiesSet* set = capacity ? capacity->GetItemSet() : nullptr;
    // Without a capacity component or item set the colour is still written, but with its switch at
    // 0.
    const bool on = set && (set->couldBeUse || set->couldBeBreak);
    m_collected.clear();
    if (m_graph)
        m_graph->PickByClassID(sgCLASS_MESH, &m_collected, node);
    for (sgINode* mesh : m_collected)
    {
        m_openings.Add(mesh, 0.0f);
        // With the ghost off the meshes are still listed, because OnPassEnd draws the openings in
        // mode 2 either way.
        if (!m_openingsGhost)
            continue;
        auto* graphic = static_cast<sgGraphic*>(mesh);
        graphic->SetShaderParameter(m_stencilTest);
        graphic->SetShaderParameter(GhostColour(ghostColor, on));
    }
}

void dwRenderPassCallbackObject::CollectOpenings(const sacActorManager* actors, const mgColor& ghostColor)
{
    m_openings.Clear();
    if (!actors)
        return;
    for (const sacCoItem* door : actors->GetDoors())
        AddOpening(door, ghostColor);
    for (const sacCoItem* window : actors->GetWindows())
        AddOpening(window, ghostColor);
}

void dwRenderPassCallbackObject::CollectLists(const duUnitManager* units, const mgColor& ghostColor)
{
    // Emptied before the null check, so that a missing unit manager leaves no nodes of the last
    // update to be drawn.
    m_ghostPeople.Clear();
    m_plainPeople.Clear();
    m_vehicles.Clear();
    // Nothing in this class refills the overlays, so they must be added through GetOverlays after
    // this call or they are lost.
    m_overlays.Clear();
    if (!units)
        return;
    for (duCoUnit* unit : units->GetActiveUnits())
    {
        sgINode* node = unit ? unit->GetNode() : nullptr;
        if (!IsDrawn(node))
            continue;
        const uintptr_t user = node->GetUserData();
        // Null and values up to 4095 are skipped; from 4096 on the value is used as an entity
        // pointer.
        if (user < 4096)
            continue; // a word, not an entity
        const auto* entity = reinterpret_cast<const weEntity*>(user);
        switch (entity->GetType())
        {
        case sbENTITY_FIREVEHICLE: AddMeshes(node, m_vehicles, nullptr, false); break;
        case sbENTITY_FIREMAN:
            // Firemen show through walls as ghosts (not once their dead model lies there) and draw plainly too.
            if (!unit->IsDeadModelShown())
                AddMeshes(node, m_ghostPeople, &ghostColor, m_peopleGhost);
            // The same meshes may just have received the colour above. Passing it again with the
            // switch on agrees with that call while the ghost is on; passing null while it is off
            // leaves the 0 written there in place.
            AddMeshes(node, m_plainPeople, m_peopleGhost ? &ghostColor : nullptr, true);
            break;
        case sbENTITY_CIVIL:
        {
            // A civilian in distress (shocked or fainted) shows only as a ghost, through the walls; the
            // others, and one whose dead model lies there, are drawn plainly only.
            const int32_t state = unit->GetVitalState();
            const bool distress = state == sacVITAL_SHOCKED || state == sacVITAL_FAINTED;
            // With the people ghost off the civilian still goes to this list, and is then drawn
            // once, in mode 2.
            if (distress && !unit->IsDeadModelShown())
                AddMeshes(node, m_ghostPeople, &ghostColor, m_peopleGhost);
            else
                AddMeshes(node, m_plainPeople, m_peopleGhost ? &ghostColor : nullptr, true);
            break;
        }
        default: break;
        }
    }
}
