// Fuzz target: the world display's blocks of level files and save games. The display is built once
// per process; the first byte chooses the reader, the rest is its block:
//   0 the display manager's level block (the level display's, the unit display's and the light-map
//     settings' blocks inside, by version)
//   1 the display manager's save block
//   2 the building block of the level display (roofs "House_ROOF" and "Shed_ROOF", masks
//     "Room01_MASK" and "Room02_MASK")
//   3 the light set of an item, 4 the light component of an item with the lamps "Lamp01" and
//     "Lamp02", 5 the light component of a sun entity, 6 a static item's component
//   7 the block of an entity's drawn position
//   8 the block of an entity's damage-state display
//   9 a root whose children are named by the input's lines (a line starting with '*' names a dummy),
//     handed to the damage-state display, which collects its damage models, shows the first
//     and gives the root its children back
//   10 an item component's block, read into an item whose node is a geItem
//   11 the same, read into an item whose node is not a geItem (a stored actor block is stepped over)
//   12 a geItem's block alone
//   13 a unit display component's block (a fireman's, active in the unit display)
//   14 the unit display's blocks: the second byte chooses the save block (0) or the level block
//     (else), whose reading brings the active units up to date after a level load
//   15 a fire display component's block (a component without point or emitters)
//   16 its clipping block alone
//   17 the light-map settings' level block alone
//   18 a particle display component's block (versions 0 to 3), read into an item's component of three
//     effects; no level graph, so no effect scene is built
//   19 the burn block, read while a save game is read into a manager with the burn nodes of two
//     ground meshes "Ground_A" (3 vertices) and "Ground_B" (no geometry)
//   20 an editor shape component's block, read into the shape of a way-point
//   21 the debug display editor's block
//   22 a fire display component's block read into a hot point's fire whose main fire's effect is no
//     particle system (its emitter kept, hidden, without a particle node) beside a smoke cloud, then
//     the fire's block written back; the effects are the committed ones of "Data/Gfx/Effect" and a
//     scene "Helper" whose only child is a dummy, in the target's scratch folder
#include "DISPLAY/DisplayEditor/dedCoShape.h"
#include "DISPLAY/DisplayEditor/dedDisplayEditor.h"
#include "DISPLAY/DisplayFire/dfCoFire.h"
#include "DISPLAY/DisplayItem/diCoDispDamageState.h"
#include "DISPLAY/DisplayItem/diCoGraphicPosition.h"
#include "DISPLAY/DisplayItem/diCoItem.h"
#include "DISPLAY/DisplayItem/diCoParticles.h"
#include "DISPLAY/DisplayLevel/dlBuildingManager.h"
#include "DISPLAY/DisplayLevel/dlBurnManager.h"
#include "DISPLAY/DisplayLevel/dlCoLight.h"
#include "DISPLAY/DisplayLevel/dlCoLightSet.h"
#include "DISPLAY/DisplayLevel/dlCoStaticItem.h"
#include "DISPLAY/DisplayLevel/dlCoSunLight.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "DISPLAY/DisplayUnit/duUnitManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "DISPLAY/DisplayWorld/dwLightMapperSettings.h"
#include "GRAPHIC/GraphicElement/geBaseActor.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgDummy.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldBase/wbSStringProperty.h"

#include "tests/fuzz/fuzzSilence.h"
#include "tests/fuzz/fuzzTempFolder.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
dwDisplayManager* s_display = nullptr;
sgGraphic s_nodes[4];
diCoGraphicPosition s_drawn;
geItem s_actor;
sgGraphic s_notActor;
wpPropertySet* s_damageProps = nullptr;
duCoUnit* s_unit = nullptr;
dedCoShape* s_shape = nullptr;
diCoDispDamageState* s_damage = nullptr;

// The damage-state display over a root whose children the text names, one per line.
void NameChildren(const uint8_t* data, size_t size)
{
    sgActor root;
    size_t start = 0;
    int children = 0;
    for (size_t i = 0; i <= size && children < 64; ++i)
    {
        if (i < size && data[i] != '\n')
            continue;
        const bool dummy = i > start && data[start] == '*';
        const size_t from = start + (dummy ? 1 : 0);
        sgNode* child = dummy ? new sgDummy : new sgNode;
        child->SetName(kxString(std::string(reinterpret_cast<const char*>(data) + from, i - from).c_str()));
        child->SetParent(&root); // the root owns it
        ++children;
        start = i + 1;
    }
    s_damage->SetRoot(&root);
    s_damage->ApplyNow(nullptr);
    s_damage->SetRoot(nullptr); // every child back under the root before it goes
}

// The entities whose display components read blocks (entities first: the components' properties live
// in their sets).
struct Lights
{
    weEntity item, sun, staticItem;
    sgNode scene;
    dlCoLight lamps;
    dlCoSunLight sunLight;
    dlCoLightSet set;
    dlCoStaticItem staticComponent;

    Lights()
    {
        item.SetType(sbENTITY_ITEM);
        sun.SetType(sbENTITY_LIGHT);
        staticItem.SetType(sbENTITY_STATIC_ITEM);
        for (const char* name : {"Lamp01", "Lamp02"})
        {
            auto* lamp = new sgLight;
            lamp->SetName(kxString(name));
            lamp->SetParent(&scene);
        }
        lamps.Setup(nullptr, &item, item.GetPropertySet());
        lamps.BuildLights(&item, &scene, nullptr);
        set.Setup(&item, item.GetPropertySet());
        sunLight.Setup(nullptr, &sun, sun.GetPropertySet());
        staticComponent.Setup(&staticItem, staticItem.GetPropertySet());
    }
    ~Lights()
    {
        lamps.Release();
        sunLight.Release();
        set.Release();
    }
};
Lights* s_lights = nullptr;
dlBurnManager* s_burn = nullptr;
dfCoFire* s_hiddenFire = nullptr;

// A hot point whose class names the effect "Helper" (a scene whose only child is a dummy) for its
// main fire and the committed "Smoke" for its smoke: the fire keeps the first emitter hidden, without
// a particle node, because the smoke's is a particle system. The effects are read from the target's
// scratch folder, which links the committed ones.
void MakeHiddenFire(sgGraphEngine* graph)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path previous = fs::current_path(error);
    fs::current_path(fuzzTempFolder(), error);
    fs::create_directories("Data/Gfx/Effect", error);
    for (const auto& entry : fs::directory_iterator(fs::path(BRIGADE_DATA_FOLDER) / "Gfx" / "Effect", error))
        fs::create_symlink(entry.path(), fs::path("Data/Gfx/Effect") / entry.path().filename(), error);
    {
        siGraph scene;
        auto* root = new siNode;
        root->classId = 1;
        root->name = "root";
        scene.AddNode(root);
        auto* dummy = new siNode;
        dummy->classId = sgCLASS_DUMMY;
        dummy->name = "Helper";
        dummy->parentName = "root";
        scene.AddNode(dummy);
        kxFile file;
        if (file.Open("Data/Gfx/Effect/Helper.sg", "wb"))
        {
            file.SetDirection(kxSTREAM_WRITE);
            (void)scene.Serialize(file, false);
        }
    }
    static wpPropertySet fireClass;
    static_cast<wbSStringProperty*>(fireClass.DeclareString("DISPLAY_FIRE1", "Model", nullptr, wpFLAG_KEPT))
        ->SetString("Helper");
    static_cast<wbSStringProperty*>(fireClass.DeclareString("DISPLAY_SMOKE", "Model", nullptr, wpFLAG_KEPT))
        ->SetString("Smoke");
    static weEntity point;
    point.SetType(sbENTITY_HOTPOINT);
    static sfiCoHotPoint hot;
    hot.Init(&point, nullptr, weCOMP_SFI_HOT_POINT);
    hot.SetLifeDamageRange(100.0f);
    hot.SetHeatRangeMax(400.0f);
    (void)point.AddComponent(&hot);
    wpPropertySet* props = point.GetPropertySet();
    props->SetTemplate(&fireClass);
    static dfCoFire fire;
    fire.Setup(&point, nullptr, graph, props, weCOMP_DF_FIRE);
    props->SetTemplate(nullptr);
    s_hiddenFire = fire.GetEmitter(0) && !fire.GetParticleNode(0) ? &fire : nullptr;
    fs::current_path(previous, error);
}

bool SetUpDisplay()
{
    kxFuzzSilenceReports();
    wpProperty::s_InitStatic();
    wpPropertySet::s_InitStatic();
    // Held for the whole process and destroyed at its end, before the memory manager that holds its
    // objects' blocks goes.
    static std::unique_ptr<dwDisplayManager> display = std::make_unique<dwDisplayManager>();
    s_display = display.get();
    if (!s_display->Build(nullptr, nullptr) || !s_display->GetLevelManager())
        return false;
    const char* names[] = {"House_ROOF", "Shed_ROOF", "Room01_MASK", "Room02_MASK"};
    for (int i = 0; i < 4; ++i)
        s_nodes[i].SetName(kxString(names[i]));
    dlBuildingManager* buildings = s_display->GetLevelManager()->GetBuildingManager();
    buildings->AddRoof(&s_nodes[0]);
    buildings->AddRoof(&s_nodes[1]);
    buildings->AddMask(&s_nodes[2]);
    buildings->AddMask(&s_nodes[3]);
    // The burn nodes: one mesh with three vertices, one without geometry.
    static wbGlobalSettings* global = wbGlobalSettings::s_Get() ? wbGlobalSettings::s_Get() : wbGlobalSettings::s_Create();
    (void)global;
    {
        auto data = std::make_shared<mgTriMeshdata>();
        for (int i = 0; i < 3; ++i)
            data->positions.push_back(mmPnt3<float>(float(i), 0.0f, 0.0f));
        data->name = "VN2Ground";
        auto mesh = std::make_shared<mshTriMesh>();
        mesh->SetMeshData(data);
        mshBank::s_GetEngine()[kxString("FUZZ_BURN_A.MESH")] = mesh;
        static sgMesh groundA, groundB;
        groundA.Load(kxString("FUZZ_BURN_A.MESH"));
        groundA.SetName(kxString("Ground_A"));
        groundB.SetName(kxString("Ground_B"));
        static dlBurnManager burn;
        burn.AddNode(&groundA);
        burn.AddNode(&groundB);
        s_burn = &burn;
    }
    static std::unique_ptr<Lights> lights = std::make_unique<Lights>();
    s_lights = lights.get();
    s_drawn.Setup(nullptr, nullptr);
    static wpPropertySet damageProps;
    static diCoDispDamageState damage;
    s_damageProps = &damageProps;
    s_damage = &damage;
    s_damage->Setup(nullptr, nullptr, s_damageProps);
    const kxString on("1");
    if (wpProperty* use = s_damageProps->GetProperty("DAMAGE", "UseDamage"))
        (void)use->FromString(&on);
    // A fireman with its unit display, active in the level.
    static weEntity fireman;
    fireman.SetType(sbENTITY_FIREMAN);
    static duCoUnit unit;
    unit.Init(&fireman, fireman.GetPropertySet(), weCOMP_DU_UNIT);
    (void)fireman.AddComponent(&unit);
    s_unit = &unit;
    if (duUnitManager* units = s_display->GetUnitManager())
        units->OnEntityEnterLevel(0, &fireman);
    // A way-point with its editor shape.
    static weEntity waypoint;
    waypoint.SetType(sbENTITY_WAYPOINT);
    static dedCoShape shape;
    shape.Init(&waypoint, waypoint.GetPropertySet(), weCOMP_DED_SHAPE);
    s_shape = &shape;
    MakeHiddenFire(s_display->GetLevelManager()->GetGraphEngine());
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = SetUpDisplay();
    if (!ready || size == 0)
        return 0;
    kxStreamBin stream;
    if (size > 1)
        stream.CopyFrom(data + 1, static_cast<uint32_t>(size - 1), 0);
    switch (data[0])
    {
    case 0: (void)s_display->LevelSerialize(0, stream, 18); break;
    case 1: (void)s_display->Serialize(stream, 18); break;
    case 2: (void)s_display->GetLevelManager()->GetBuildingManager()->Serialize(stream); break;
    case 3: (void)s_lights->set.Serialize(stream, 18); break;
    case 4: (void)s_lights->lamps.Serialize(stream, 18); break;
    case 5: (void)s_lights->sunLight.Serialize(stream, 18); break;
    case 6: (void)s_lights->staticComponent.Serialize(stream, 18); break;
    case 7: (void)s_drawn.Serialize(stream, 18); break;
    case 8: (void)s_damage->Serialize(stream, 18); break;
    case 9: NameChildren(data + 1, size - 1); break;
    case 10:
    case 11:
    {
        diCoItem item;
        item.SetNode(data[0] == 10 ? static_cast<sgINode*>(&s_actor) : &s_notActor);
        (void)item.Serialize(stream, 18);
        break;
    }
    case 12: (void)s_actor.Serialize(stream, 18); break;
    case 17: (void)s_display->GetLightMapperSettings()->LevelSerialize(stream); break;
    case 18:
    {
        weEntity owner;
        owner.SetType(sbENTITY_ITEM);
        diCoParticles particles;
        particles.Init(&owner, owner.GetPropertySet(), weCOMP_DI_PARTICLES);
        (void)particles.Serialize(stream, 18);
        particles.Release();
        break;
    }
    case 15:
    case 16:
    {
        dfCoFire fire;
        (void)(data[0] == 15 ? fire.Serialize(stream, 18) : fire.SerializeClipping(stream));
        break;
    }
    case 13: (void)s_unit->Serialize(stream, 18); break;
    case 14:
    {
        if (size < 2)
            break;
        kxStreamBin block;
        if (size > 2)
            block.CopyFrom(data + 2, static_cast<uint32_t>(size - 2), 0);
        duUnitManager* units = s_display->GetUnitManager();
        if (data[1] == 0)
            (void)units->Serialize(block, 18);
        else
            (void)units->LevelSerialize(0, block, 18);
        break;
    }
    case 19:
    {
        if (wbGlobalSettings* global = wbGlobalSettings::s_Get())
            global->saveGameMode = 1;
        (void)s_burn->Serialize(stream);
        if (wbGlobalSettings* global = wbGlobalSettings::s_Get())
            global->saveGameMode = 0;
        break;
    }
    case 20: (void)s_shape->Serialize(stream, 18); break;
    case 22:
        if (s_hiddenFire && s_hiddenFire->Serialize(stream, 18))
        {
            kxStreamBin written;
            written.SetDirection(kxSTREAM_WRITE);
            (void)s_hiddenFire->Serialize(written, 18);
        }
        break;
    case 21:
        if (dedDisplayEditor* editor = s_display->GetEditor())
            (void)editor->Serialize(stream, 18);
        break;
    default: break;
    }
    return 0;
}
