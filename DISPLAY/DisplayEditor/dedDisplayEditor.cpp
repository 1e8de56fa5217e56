/*
 * Builds the layers of the debug overlay and passes on to them the events of the program, the
 * level, the entities and the frame. Build makes the layers that last until Release, while
 * LevelCreate makes the grids and the path display for one level. The on/off switches are plain
 * bools inside this manager and its layers; the console table holds their raw addresses, so they
 * are registered after the layers exist and cut loose before the layers go. Entities with a
 * position also get a shape component, which m_shapes lists without owning while they are in the
 * level. DrawDebug then draws the frame.
 */
#include "DISPLAY/DisplayEditor/dedDisplayEditor.h"

#include "DISPLAY/DisplayEditor/dedCanonDisplay.h"
#include "DISPLAY/DisplayEditor/dedCoShape.h"
#include "DISPLAY/DisplayEditor/dedDisplayFire.h"
#include "DISPLAY/DisplayEditor/dedDisplaySound.h"
#include "DISPLAY/DisplayEditor/dedDraw.h"
#include "DISPLAY/DisplayEditor/dedGrid.h"
#include "DISPLAY/DisplayEditor/dedPathDisplay.h"
#include "DISPLAY/DisplayEditor/dedSelection.h"
#include "DISPLAY/DisplayEditor/dedTrigger.h"
#include "DISPLAY/DisplayEditor/dedUtils.h"
#include "GRAPHIC/GraphicElement/geBaseActor.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxVString.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cstring>

namespace
{
// "Name 1", "Name true" or "Name on" turns a switch on; any other value turns it off.
void OnSwitchCommand(const kxVString& words, void* user)
{
    // The user pointer is the address of the switch's bool, or null once RegisterSwitches(false)
    // has cut the command loose. The value is the second word, so a shorter list changes nothing.
    auto* value = static_cast<bool*>(user);
    if (!value || words.size() < 2)
        return;
    const kxString& word = words[1];
    *value = word.EqualsNoCase("1") || word.EqualsNoCase("true") || word.EqualsNoCase("on");
}

// The grids show the whole level grid (their side is clamped to its size when shown).
constexpr uint32_t GRID_SIDE = 0xFFFFFFFFu;
} // namespace

dedDisplayEditor::dedDisplayEditor() { SetName("DisplayEditor"); }

// Running Release a second time does no harm to the layers: their pointers are null by then and
// each use is guarded.
dedDisplayEditor::~dedDisplayEditor() { Release(); }

bool dedDisplayEditor::Build(sgGraphEngine* graph, sgGraph* scene, swSimuManager* simu, snwSoundManager* sound,
                             wpPropertySet* /*props*/)
{
    wmBaseManager::Create();
    SetName("DisplayEditor");
    m_graph = graph;
    m_scene = scene;
    m_simu = simu;
    m_soundManager = sound;
    m_buildArgument = 0;
    ShowEntityShapes = false;
    ShowSoundShapes = false;

    m_fire = std::make_unique<dedDisplayFire>();
    // Without a simulation manager the layers are still made, with null managers, so the switch
    // list has the same entries either way.
    m_fire->Init(simu ? simu->GetFireManager() : nullptr);
    m_sound = std::make_unique<dedDisplaySound>();
    m_sound->SetSoundManager(sound);
    m_selection = std::make_unique<dedSelection>();
    m_selection->SetLevelRoot(scene);
    m_trigger = std::make_unique<dedTrigger>();
    m_trigger->Init(simu ? simu->GetActorManager() : nullptr);
    m_canon = std::make_unique<dedCanonDisplay>();
    m_canon->Init();
    m_canon->SetActorManager(simu ? simu->GetActorManager() : nullptr);
    // The list takes the addresses of bools inside the layers, so it comes after the last layer is
    // made; registering walks that list and so comes after it.
    ListSwitches();
    RegisterSwitches(true);
    return true;
}

void dedDisplayEditor::Release()
{
    // This goes first: it needs the filled list, and the console must lose the addresses before
    // the layers holding those bools are freed.
    RegisterSwitches(false);
    // The selection is cleared while its layer still exists to do it.
    if (m_selection)
        m_selection->ClearSelection();
    m_selection.reset();
    m_sound.reset();
    if (m_fire)
        m_fire->Release();
    m_fire.reset();
    m_trigger.reset();
    m_canon.reset();
    // The path display was given the address of m_pathSwitches, so it is freed before those
    // switches are put back to their defaults.
    FreeLevelDisplays();
    m_switches.clear();
    m_pathSwitches = {};
    wmBaseManager::Release();
    m_simu = nullptr;
    m_scene = nullptr;
    m_buildArgument = 0;
}

void dedDisplayEditor::ListSwitches()
{
    // Assigning starts the list afresh, so a repeated call adds no duplicates. The addresses taken
    // from a layer hold only until that layer is reset, which is why Release clears the list.
    m_switches = {{"ShowEntityShapes", &ShowEntityShapes},
                  {"ShowSoundShapes", &ShowSoundShapes},
                  {"ShowHiddenEntities", &ShowHiddenEntities},
                  {"ShowAttachmentLinks", &ShowAttachmentLinks},
                  {"ShowPickBoxes", &ShowPickBoxes}};
    if (m_fire)
        for (const dedDisplayFire::Switch& s : m_fire->GetSwitches())
            m_switches.push_back({s.name, s.value});
    if (m_sound)
        m_switches.insert(m_switches.end(), {{"ShowFireSoundRangeMax", &m_sound->ShowFireSoundRangeMax},
                                             {"ShowFireSoundRangeMin", &m_sound->ShowFireSoundRangeMin},
                                             {"ShowStaticSoundRange", &m_sound->ShowStaticSoundRange}});
    if (m_selection)
        m_switches.insert(m_switches.end(), {{"ShowSelectionAxes", &m_selection->ShowSelectionAxes},
                                             {"ShowCursorCross", &m_selection->ShowCursorCross}});
    if (m_trigger)
        m_switches.push_back({"ShowTriggers", &m_trigger->ShowTriggers});
    if (m_canon)
        m_switches.push_back({"ShowCanons", &m_canon->ShowCanons});
    // The path display lives per level: its switches live here and reach it when it is made.
    for (const dedPathDisplay::Switch& s : dedPathDisplay::s_ListSwitches(m_pathSwitches))
        m_switches.push_back({s.name, s.value});
}

// Registers the listed switches as console commands, or with false registers the same names again
// without a target. Both passes walk m_switches, so the list must not be changed between them, or
// a command would keep an address that is no longer cut loose. Switching off what was not
// registered does nothing.
void dedDisplayEditor::RegisterSwitches(bool on)
{
    kxInstruction* table = kxInstruction::s_GetInstance();
    if (!table || (!on && !m_registered))
        return;
    for (const Switch& s : m_switches)
    {
        kxInstructionDeclWithData record{};
        // The record starts zeroed and at most size - 1 characters are copied, so a name that is
        // too long is cut but still ends with a zero.
        std::strncpy(record.name, s.name, sizeof record.name - 1);
        record.callback = &OnSwitchCommand;
        // Exactly one argument is accepted, the value that the callback reads as words[1].
        record.minParams = 1;
        record.maxParams = 1;
        record.userData = on ? s.value : nullptr; // cut loose: the command then does nothing
        std::snprintf(record.help, sizeof record.help, "%s 0|1", s.name);
        table->RegisterWithData(record);
    }
    m_registered = on;
}

// The name is compared without regard to case, and an unknown one gives null. The pointer returned
// leads into this manager or one of its layers, so it must not be kept past Release.
bool* dedDisplayEditor::FindSwitch(const char* name)
{
    for (const Switch& s : m_switches)
        if (kxString(s.name).EqualsNoCase(name))
            return s.value;
    return nullptr;
}

bool dedDisplayEditor::LevelCreate(uint32_t levelType, wpPropertySet* levelSettings)
{
    weComponentManager::LevelCreate(levelType, levelSettings);
    // Displays left from an earlier level go first, so none of them outlives the grid manager it
    // was made with.
    FreeLevelDisplays();
    sbGridManager* grid = m_simu ? m_simu->GetCellManager() : nullptr;
    m_firstGrid = std::make_unique<dedGrid>(grid, GRID_SIDE);
    m_secondGrid = std::make_unique<dedGrid>(grid, GRID_SIDE);
    // The path display works on the manager's own switches, so what was turned on in one level is
    // still on in the next, although the display itself is new.
    m_path = std::make_unique<dedPathDisplay>(grid, m_simu ? m_simu->GetPathManager() : nullptr, &m_pathSwitches);
    m_path->SetDirectionList(&m_directions);
    return true;
}

void dedDisplayEditor::LevelRelease(uint32_t levelType)
{
    wmBaseManager::LevelRelease(levelType);
    if (m_fire)
        m_fire->ClearPoints();
    // Only the pointers are dropped; the shape components still belong to their entities and are
    // deleted in DestroyComponents.
    m_shapes.clear();
    FreeLevelDisplays();
}

void dedDisplayEditor::FreeLevelDisplays()
{
    m_firstGrid.reset();
    m_secondGrid.reset();
    m_path.reset();
}

bool dedDisplayEditor::Serialize(kxStreamIO& stream, uint32_t version)
{
    // The block holds the base manager's data alone: switches and layers are not saved. The chain
    // stops at the first step that fails.
    uint8_t stored = VERSION;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wmBaseManager::Serialize(stream, version) && wbSerializeTag(stream, wbTAG_END);
}

void dedDisplayEditor::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    weComponentManager::CreateComponents(entity, props);
    // A shape needs a place to be drawn at, so an entity with neither kind of position component
    // gets none. The position component must therefore have been added before this call.
    if (!entity || (!entity->GetComponent(weCOMP_SB_ENTITY_POSITION) &&
                    !entity->GetComponent(weCOMP_SB_SIMPLE_POSITION)))
        return;
    // Any shape from an earlier call is removed first, which leaves the entity with one shape
    // however often this runs.
    DestroyComponents(entity);
    auto* shape = new dedCoShape;
    shape->Init(entity, props, weCOMP_DED_SHAPE);
    entity->AddComponent(shape);
}

void dedDisplayEditor::DestroyComponents(weEntity* entity)
{
    weComponentManager::DestroyComponents(entity);
    if (!entity)
        return;
    // Loops until the entity has no shape left. Taking the component off the entity first is what
    // lets the loop end, and it keeps the entity from pointing at a deleted object. The entry in
    // m_shapes goes before the delete for the same reason.
    while (weComponent* component = entity->GetComponent(weCOMP_DED_SHAPE))
    {
        auto* shape = static_cast<dedCoShape*>(component);
        entity->RemoveComponent(shape);
        // Merged under a model or an actor, the node would be freed again with that parent.
        shape->TakeNodeBack();
        m_shapes.erase(std::remove(m_shapes.begin(), m_shapes.end(), shape), m_shapes.end());
        shape->Release();
        delete shape;
    }
}

void dedDisplayEditor::OnEntityEnterLevel(uint32_t levelType, weEntity* entity)
{
    weComponentManager::OnEntityEnterLevel(levelType, entity);
    if (!entity)
        return;
    if (auto* shape = static_cast<dedCoShape*>(entity->GetComponent(weCOMP_DED_SHAPE)))
    {
        // Entering twice must not list the shape twice, since OnEntityLeaveLevel erases a single
        // entry.
        if (std::find(m_shapes.begin(), m_shapes.end(), shape) == m_shapes.end())
            m_shapes.push_back(shape);
        const uint16_t type = entity->GetType();
        const bool fire = type == sbENTITY_HOTPOINT || type == sbENTITY_SMOKEPOINT;
        // Sound entities follow ShowSoundShapes alone, fire and smoke points are not hidden here,
        // and the rest follow ShowEntityShapes. With both switches off, a waypoint is hidden while
        // a hot point stays visible. The switches are read at the moment of entry, and this code
        // only hides: it does not show a shape again.
        const bool hide = type == sbENTITY_SOUND ? !ShowSoundShapes : (!fire && !ShowEntityShapes);
        if (hide && shape->GetShape())
            shape->GetShape()->Hide();
    }
    if (m_fire)
        m_fire->OnEntityEnterLevel(levelType, entity);
    if (m_sound)
        m_sound->OnEntityEnterLevel(levelType, entity);
}

void dedDisplayEditor::OnEntityLeaveLevel(uint32_t levelType, weEntity* entity)
{
    weComponentManager::OnEntityLeaveLevel(levelType, entity);
    if (!entity)
        return;
    // The entity keeps its component and may enter again; just the list entry goes.
    if (weComponent* shape = entity->GetComponent(weCOMP_DED_SHAPE))
        if (const auto found = std::find(m_shapes.begin(), m_shapes.end(), shape); found != m_shapes.end())
            m_shapes.erase(found);
    if (m_fire)
        m_fire->OnEntityLeaveLevel(levelType, entity);
    if (m_sound)
        m_sound->OnEntityLeaveLevel(levelType, entity);
    // The selection is told of leaving although it is not told of entering, as it may hold the
    // entity that is going.
    if (m_selection)
        m_selection->OnEntityLeaveLevel(levelType, entity);
}

void dedDisplayEditor::SetSelection(weEntity* entity)
{
    if (m_selection)
        m_selection->SetSelected(entity);
}

weEntity* dedDisplayEditor::GetSelection() const { return m_selection ? m_selection->GetSelected() : nullptr; }

// ---------------------------------------------------------------------------------------------------
// The frame's drawing

void dedDisplayEditor::DrawDebug(dispPluginList* context, const mmPnt3<float>& picked, const mgCamera* camera,
                                 int32_t cursorMode)
{
    // The layers are tested one by one because the frame may be drawn before Build, after Release
    // or between levels, when some of them do not exist.
    if (m_fire)
        m_fire->Draw(context, camera);
    if (m_sound)
        m_sound->Draw();
    if (m_path)
    {
        // The camera is handed over before Draw so that the paths are drawn with this frame's
        // view.
        m_path->SetCamera(camera);
        m_path->Draw();
    }
    // The grid in use: the occupation state shows the one GetCurrentGrid gives.
    if (dedGrid* grid = GetCurrentGrid())
        grid->Draw();
    if (m_selection)
        m_selection->Draw(picked, cursorMode);
    if (m_trigger)
        m_trigger->Draw();
    if (m_canon)
        m_canon->Draw();
    DrawCursorCell();
    // These two helpers do not look at their switches themselves, so the test is made here;
    // DrawLines tests its own.
    if (ShowHiddenEntities)
        DrawHiddenEntities();
    DrawLines(picked);
    if (ShowPickBoxes)
        DrawPickBoxes();
}

void dedDisplayEditor::DrawCursorCell()
{
    const sbCellManager* grid = m_simu ? m_simu->GetCellManager() : nullptr;
    const sbCell* cell = grid ? grid->GetCell(m_cursorX, m_cursorY) : nullptr;
    if (!cell)
        return;
    // The outline floats 8 cm above the cell's height so that it does not coincide with the
    // ground. Cells are 100 cm wide: cursor cell (3, 5) spans x from 300 to 400 and y from 500 to
    // 600.
    const float z = cell->height + 8.0f;
    const float x0 = 100.0f * float(m_cursorX), x1 = 100.0f * float(m_cursorX + 1);
    const float y0 = 100.0f * float(m_cursorY), y1 = 100.0f * float(m_cursorY + 1);
    const mmPnt3<float> a(x0, y0, z), b(x1, y0, z), c(x1, y1, z), d(x0, y1, z);
    const mgColor white(255, 255, 255, 255);
    dedDraw& draw = dedDraw::s_Get();
    draw.Line(a, b, white, white);
    draw.Line(b, c, white, white);
    draw.Line(c, d, white, white);
    draw.Line(d, a, white, white);
}

void dedDisplayEditor::DrawHiddenEntities()
{
    if (!m_simu)
        return;
    dedDraw& draw = dedDraw::s_Get();
    const mgColor fill(0, 0, 255, 80), edge(0, 0, 255, 255);
    for (uint32_t uid : m_simu->GetHiddenEntities())
    {
        sgINode* node = dedPositionNode(dedFindEntity(uid));
        if (!node)
            continue;
        mmAABB box;
        geGetBoundingBox(box, node);
        const mmMatrix44 world = node->GetWorldMatrix();
        mmPnt3<float> c[8];
        box.GetCorners(c); // bit 2: max x, bit 1: max y, bit 0: max z
        // Each face lists its four corners in order around the edge, by the bit numbering above:
        // {0, 4, 6, 2} has bit 0 clear throughout and is the bottom, {1, 3, 7, 5} is the top. All
        // six run the same way round as seen from outside.
        static const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
        mmPnt3<float> triangles[36];
        for (int f = 0; f < 6; ++f)
        {
            const int* q = faces[f];
            // A quad is split along the diagonal from its first to its third corner: 0, 4, 6, 2
            // becomes the triangles 0, 4, 6 and 0, 6, 2. Six faces of six points fill the 36
            // entries.
            const int order[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
            for (int k = 0; k < 6; ++k)
                triangles[f * 6 + k] = c[order[k]];
        }
        // The triangles stay in the node's space and go with its matrix, whereas the strips and
        // lines below take world points and so are transformed here.
        draw.Triangles(world, triangles, 36, fill);
        const mmPnt3<float> lo = box.min, hi = box.max;
        // The fifth point repeats the first, which closes the strip into a rectangle; the upright
        // edges therefore need only the first four.
        const float xs[5] = {lo.x, hi.x, hi.x, lo.x, lo.x}, ys[5] = {lo.y, lo.y, hi.y, hi.y, lo.y};
        mmPnt3<float> bottom[5], top[5];
        for (int i = 0; i < 5; ++i)
        {
            mmTransformPoint(bottom[i], world, mmPnt3<float>(xs[i], ys[i], lo.z));
            mmTransformPoint(top[i], world, mmPnt3<float>(xs[i], ys[i], hi.z));
        }
        draw.Strip(bottom, 5, edge);
        draw.Strip(top, 5, edge);
        for (int i = 0; i < 4; ++i)
            draw.Line(bottom[i], top[i], edge, edge);
    }
}

void dedDisplayEditor::DrawLines(const mmPnt3<float>& picked)
{
    dedDraw& draw = dedDraw::s_Get();
    const mmPnt3<float> lift(0, 0, 50);
    const mgColor red(255, 0, 0, 255), blue(0, 0, 255, 255);
    // The list is borrowed and may be absent. These lines do not depend on ShowAttachmentLinks,
    // which governs only the second half of the method.
    if (m_selectionList)
        for (uint32_t uid : *m_selectionList)
        {
            weEntity* entity = dedFindEntity(uid);
            weComponent* position = entity ? entity->GetComponent(weCOMP_SB_ENTITY_POSITION) : nullptr;
            sgINode* node = position ? static_cast<sbCoSimplePosition*>(position)->GetNode() : nullptr;
            if (!node)
                continue;
            mmPnt3<float> at;
            node->GetWorldMatrix().GetTranslation(at);
            draw.Line(picked + lift, at + lift, red, blue);
        }
    if (!ShowAttachmentLinks || !m_simu)
        return;
    for (sbCoEntityPosition* position : m_simu->GetEntityPositions())
    {
        // A parent UID of 0 means the entity is attached to nothing.
        if (!position || position->GetParent() == 0 || !position->GetNode())
            continue;
        mmPnt3<float> parent, child;
        // A parent that cannot be placed costs only its own link; the remaining ones are still
        // drawn.
        if (!dedNodePosition(dedFindEntity(position->GetParent()), parent))
            continue;
        position->GetNode()->GetWorldMatrix().GetTranslation(child);
        draw.Line(parent + lift, child + lift, red, blue);
    }
}

void dedDisplayEditor::DrawPickBoxes()
{
    if (!m_simu)
        return;
    dedDraw& draw = dedDraw::s_Get();
    const mgColor colour(50, 50, 255, 255);
    for (sbCoEntityPosition* position : m_simu->GetEntityPositions())
    {
        sgINode* node = position ? position->GetNode() : nullptr;
        // The class test is what makes the cast to geBaseActor below valid, since a position may
        // carry another kind of node, such as a debug shape.
        if (!node || !node->IsKindOf(geBaseActor::CLASS_ID))
            continue;
        const auto* actor = static_cast<geBaseActor*>(node);
        if (actor->GetUsePickingBox())
            draw.BoxPair(node->GetWorldMatrix(), actor->GetPickingBox().min, actor->GetPickingBox().max, colour);
    }
    sacActorManager* actors = m_simu->GetActorManager();
    if (!actors)
        return;
    kxVector<sacCoUnit*> vehicles;
    actors->GetActorsOfType(sbENTITY_FIREVEHICLE, vehicles);
    for (sacCoUnit* unit : vehicles)
    {
        weEntity* entity = dedFindEntity(unit->GetOwnerUID());
        auto* position = entity ? static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION))
                                : nullptr;
        if (!position || !position->GetNode())
            continue;
        const mmAABB& box = position->GetNodeBoundingBox();
        // The separator is a fraction of the box's length along y, and the two boxes meet at that
        // plane: with y from -400 to 400 and a separator of 0.25, the cut is at -200, giving -400
        // to -200 and -200 to 400.
        const float y = box.min.y + (box.max.y - box.min.y) * unit->GetProps().pickBoxSeparator;
        const mmMatrix44 world = position->GetNode()->GetWorldMatrix();
        draw.BoxPair(world, box.min, mmPnt3<float>(box.max.x, y, box.max.z), colour);
        draw.BoxPair(world, mmPnt3<float>(box.min.x, y, box.min.z), box.max, colour);
    }
}
