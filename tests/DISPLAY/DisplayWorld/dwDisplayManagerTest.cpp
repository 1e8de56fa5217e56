// The display manager's settings reach the game shaders' values: the floats are bound to them, the
// people's ambient colour follows on the display's update; the vehicle shader's unit test is the
// display's while it lives.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "DISPLAY/DisplayEditor/dedCoShape.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwCursorMoveTo.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "DISPLAY/DisplayEditor/dedDisplayEditor.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "DISPLAY/DisplayEditor/dedDisplayFire.h"
#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "DISPLAY/DisplayItem/diCoDispDamageState.h"
#include "DISPLAY/DisplayItem/diItemManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "DISPLAY/DisplayUnit/duUnitManager.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "DISPLAY/DisplayWorld/dwDisplayStatusManager.h"
#include "DISPLAY/DisplayWorld/dwShaderVehicleCallback.h"
#include "DISPLAY/DisplayWorld/dwLightMapperSettings.h"
#include "GRAPHIC/GraphicElement/geActionLinksPicking.h"
#include "GRAPHIC/GraphicElement/geActionVerticalPicking.h"
#include "GRAPHIC/GraphicElement/geCanadairSelection.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Building.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbScenePicker.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "KXLIB/SpeedTree/stCtrl.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Fireman.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Ground.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Opens only the property statics and no device, so the displays in these cases are built and
// updated without drawing. Several classes used here keep static state; a case that changes more
// of it than TearDown restores must put it back itself.
class dwDisplaySettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
    }
    void TearDown() override
    {
        // The shaders' values go back to their defaults for the other cases.
        shdVN2Fireman::s_ghostAlphaZOffset = 30.0f;
        // The shader values are static and a display's properties write straight into them, so
        // they outlive the display that set them. Left alone, the next case would see 0 or 12.5
        // where it expects the defaults.
        shdVN2Fireman::s_ghostAlphaZDecay = 100.0f;
        const uint8_t ambient[4] = {50, 50, 50, 255};
        std::copy(ambient, ambient + 4, shdVN2Fireman::s_ambientBias);
        shdVN2Ground::s_burnTileX = shdVN2Ground::s_burnTileY = 10.0f;
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
    }

    // Gives a property's value in its text form, the form FromString takes, so colours and floats
    // can be compared alike.
    static std::string Text(const wpProperty* p)
    {
        kxString out;
        p->ToString(&out);
        return out.GetText();
    }
};

TEST_F(dwDisplaySettings, TheShaderSettingsStartAtTheirDefaultsAndReachTheShaders)
{
    dwDisplayManager display;
    display.Build(nullptr, nullptr);
    // The second build runs before anything is read, so properties declared twice or values reset
    // by it would show in the checks below.
    display.Build(nullptr, nullptr); // a second build declares nothing again
    wpPropertySet* props = display.GetPropertySet();

    // A null default text means that the start value is checked through the bound float instead.
    // The colour has no bound float, so its row is checked by text here and by its bytes after the
    // update.
    const struct
    {
        const char* group;
        const char* name;
        const char* byDefault;
        const char* set;
        const float* value; // null: the colour
        float expected;
    } cases[] = {
        {"FX", "FxFiremanAmbient", "50,50,50,255", "10,20,30,40", nullptr, 0},
        {"FX", "FxGhostAlphaZOffset", nullptr, "12.5", &shdVN2Fireman::s_ghostAlphaZOffset, 12.5f},
        {"FX", "FxGhostAlphaZDecay", nullptr, "0", &shdVN2Fireman::s_ghostAlphaZDecay, 0.0f},
        {"GROUND", "GroundBurnTileX", nullptr, "16", &shdVN2Ground::s_burnTileX, 16.0f},
        {"GROUND", "GroundBurnTileY", nullptr, "4", &shdVN2Ground::s_burnTileY, 4.0f},
    };
    // The loop starts at 1 because row 0 is the colour, hence the index shifted by one: row 1, the
    // ghost offset, belongs to defaults[0]. It runs before any row is set, since the next loop
    // overwrites the values.
    const float defaults[] = {30.0f, 100.0f, 10.0f, 10.0f};
    for (size_t i = 1; i < std::size(cases); ++i)
        EXPECT_EQ(*cases[i].value, defaults[i - 1]) << cases[i].name;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wpProperty* p = props->GetProperty(c.group, c.name);
        ASSERT_NE(p, nullptr);
        if (c.byDefault)
        {
            EXPECT_EQ(Text(p), c.byDefault);
        }
        kxString text(c.set);
        ASSERT_TRUE(p->FromString(&text));
        if (c.value)
        {
            // Read directly after the text is set, with no update between: the float properties
            // are bound to the shader's own variable, unlike the colour, which is copied on the
            // update.
            EXPECT_EQ(*c.value, c.expected);
        }
    }
    // The table left the decay at 0, and its inverse would be infinite; the shader helper answers
    // 1 in that case.
    EXPECT_EQ(shdVN2Fireman::InverseGhostDecay(), 1.0f) << "a decay of 0 divides nothing";

    // The colour reaches the people's shader with the display's update.
    cglSFrameInfo frame{};
    display.Update(&frame);
    EXPECT_EQ(std::vector<uint8_t>(shdVN2Fireman::s_ambientBias, shdVN2Fireman::s_ambientBias + 4),
              (std::vector<uint8_t>{10, 20, 30, 40}));
    // With black light going in, only the people's bias is left. The third byte was set to 30, so
    // the third component is 30/255.
    const float black[4] = {0, 0, 0, 0};
    float ambient[4];
    shdVN2Fireman::AmbientLight(black, ambient);
    EXPECT_FLOAT_EQ(ambient[2], 30.0f / 255.0f);
}

TEST_F(dwDisplaySettings, BurntWallsGlowByTheGameClockAndHoldStillWhileItIsPaused)
{
    dwDisplayManager display;
    display.Build(nullptr, nullptr);
    cglSFrameInfo frame{};
    frame.simulatedTime = 1.5f;
    display.Update(&frame);
    const float glow = shdVN2Building::s_GetGlow();
    // The frame counts seconds and the glow takes milliseconds, so 1.5 s becomes 1500.
    EXPECT_FLOAT_EQ(glow, shdVN2Building::BurnOffset(1500));
    // Paused: the game's time stands, and so does the glow.
    frame.clockPaused = 1;
    display.Update(&frame);
    EXPECT_FLOAT_EQ(shdVN2Building::s_GetGlow(), glow);
    frame.clockPaused = 0;
    // Once the pause ends the glow must follow the new time again, which shows that the pause did
    // not freeze it for good.
    frame.simulatedTime = 3.0f;
    display.Update(&frame);
    EXPECT_FLOAT_EQ(shdVN2Building::s_GetGlow(), shdVN2Building::BurnOffset(3000));
    // The game time is static in the shader class and TearDown does not reset it, so the case does
    // so itself.
    shdVN2Building::s_SetGameTime(0.0f);
}

TEST_F(dwDisplaySettings, TheDisplayRegistersTheVehicleShadersUnitTestWhileItLives)
{
    {
        // The inner scope ends the display before the last check, which needs the destructor to
        // have cleared the static pointer; otherwise the shader would call into a deleted object.
        dwDisplayManager display;
        EXPECT_EQ(shdVN2Vehicle::s_callback, nullptr) << "not before the build";
        display.Build(nullptr, nullptr);
        EXPECT_NE(dynamic_cast<dwShaderVehicleCallback*>(shdVN2Vehicle::s_callback), nullptr);
    }
    EXPECT_EQ(shdVN2Vehicle::s_callback, nullptr);
}

TEST_F(dwDisplaySettings, TheBuildMakesBothGamePickingActionsAndTheDisplayDeletesThem)
{
    {
        // The actions are reached through static getters, so the case checks them before the
        // build, while the display lives and after its scope, where a pointer still set would
        // dangle.
        dwDisplayManager display;
        EXPECT_EQ(geActionVerticalPicking::s_Get(), nullptr) << "not before the build";
        EXPECT_EQ(geActionLinksPicking::s_Get(), nullptr);
        ASSERT_TRUE(display.Build(nullptr, nullptr));
        ASSERT_NE(geActionVerticalPicking::s_Get(), nullptr);
        ASSERT_NE(geActionLinksPicking::s_Get(), nullptr);
        // Filled when the level scene registers the game's classes.
        EXPECT_EQ(geActionVerticalPicking::s_Get()->GetCallback(sgCLASS_MESH), &geActionVerticalPicking::MeshPicking);
        EXPECT_EQ(geActionLinksPicking::s_Get()->GetCallback(sgCLASS_MESH), &geActionLinksPicking::MeshPicking);
        EXPECT_EQ(geActionLinksPicking::s_Get()->GetCallback(sgCLASS_GE_QUADTREE), nullptr)
            << "the links action enters every cell";
    }
    EXPECT_EQ(geActionVerticalPicking::s_Get(), nullptr);
    EXPECT_EQ(geActionLinksPicking::s_Get(), nullptr);
}

TEST_F(dwDisplaySettings, TheWaterBomberMarkerIsMadeHiddenRegisteredAndLeavesWithTheDisplay)
{
    sgNode scene; // outlives the display, as the level scene the play cursor hangs the marker in
    {
        dwDisplayManager display;
        EXPECT_EQ(display.GetAirStrikeMarker(), nullptr);
        display.Build(nullptr, nullptr);
        geCanadairSelection* marker = display.GetAirStrikeMarker();
        ASSERT_NE(marker, nullptr);
        EXPECT_TRUE(marker->IsHidden());
        // Registered: the fire-station manager steps it by the frame time while it is shown.
        swAirStrikeSelection* selection = swFireStationManager::s_GetAirStrikeSelection();
        ASSERT_NE(selection, nullptr);
        EXPECT_FALSE(selection->IsShown());
        // Shown through the marker but asked through the registered interface, and hidden the
        // other way round below: both must be one object.
        marker->Show();
        EXPECT_TRUE(selection->IsShown());
        cglSFrameInfo step{};
        step.dt = 0.25f;
        // Two steps of 0.25 s add up to 0.5 s, which shows that the time accumulates and is not
        // just set to the last step.
        selection->AdvanceAnimation(&step);
        selection->AdvanceAnimation(&step);
        EXPECT_FLOAT_EQ(marker->GetAnimationTime(), 0.5f);
        selection->Hide();
        EXPECT_TRUE(marker->IsHidden());

        // The level's release takes it out of the level scene, which must not delete it.
        marker->SetParent(&scene);
        // The release only takes the marker out of the scene: its parent is gone, the scene has no
        // child, and the display still returns the same object for the next level.
        display.LevelRelease(0);
        EXPECT_EQ(marker->GetParent(), nullptr);
        EXPECT_EQ(scene.GetChildCount(), 0);
        EXPECT_EQ(display.GetAirStrikeMarker(), marker);
        // This time no level release comes before the end, so the display's destructor has to
        // unhook the marker itself. The scene would otherwise keep a pointer to a deleted child.
        marker->SetParent(&scene); // hung again, then the display goes
    }
    EXPECT_EQ(swFireStationManager::s_GetAirStrikeSelection(), nullptr);
    EXPECT_EQ(scene.GetChildCount(), 0) << "the marker left the scene as the display released it";
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Routing of entities to the displays, the level life cycle and the blocks, followed through
// sub-managers that record what reaches them.

namespace
{
// One list shared by all recorders, since the cases check the order across sub-managers and not
// only within one. It lives as long as the program, so each case clears it before the step it
// follows.
std::vector<std::string> g_calls;

// Writes a line such as "item.create 2", where 2 is the entity's type. Calls without an entity
// pass null and get no number, as in "level.load".
void Record(const char* who, const char* what, const weEntity* entity)
{
    g_calls.push_back(std::string(who) + "." + what + (entity ? " " + std::to_string(entity->GetType()) : ""));
}

// The recorders replace the sub-managers' work instead of adding to it: no override calls its
// base. Whatever else a case sees happen during a routed call was therefore done by the display
// itself.
class RecordingEditor : public dedDisplayEditor
{
public:
    void CreateComponents(weEntity* e, wpPropertySet*) override { Record("editor", "create", e); }
    void DestroyComponents(weEntity* e) override { Record("editor", "destroy", e); }
    void OnEntityEnterLevel(uint32_t, weEntity* e) override { Record("editor", "enter", e); }
    void RemoveEntity(weEntity* e) override { Record("editor", "leave", e); }
    bool LevelCreate(uint32_t, wpPropertySet*) override
    {
        Record("editor", "level", nullptr);
        return true;
    }
};

class RecordingItems : public diItemManager
{
public:
    void CreateComponents(weEntity* e, wpPropertySet*) override { Record("item", "create", e); }
    void DestroyComponents(weEntity* e) override { Record("item", "destroy", e); }
    void OnEntityEnterLevel(uint32_t, weEntity* e) override { Record("item", "enter", e); }
    void RemoveEntity(weEntity* e) override { Record("item", "leave", e); }
    bool LevelCreate(uint32_t, wpPropertySet*) override
    {
        Record("item", "level", nullptr);
        return true;
    }
};

// Unlike the other recorders it notes leaving in OnEntityLeaveLevel and not in RemoveEntity,
// because that is the call the display makes on the unit display.
class RecordingUnits : public duUnitManager
{
public:
    void CreateComponents(weEntity* e, wpPropertySet*) override { Record("unit", "create", e); }
    void DestroyComponents(weEntity* e) override { Record("unit", "destroy", e); }
    void OnEntityEnterLevel(uint32_t, weEntity* e) override { Record("unit", "enter", e); }
    void OnEntityLeaveLevel(uint32_t, weEntity* e) override { Record("unit", "leave", e); }
    bool LevelCreate(uint32_t, wpPropertySet*) override
    {
        Record("unit", "level", nullptr);
        return true;
    }
};

class RecordingFires : public dfDisplayFireManager
{
public:
    void CreateComponents(weEntity* e, wpPropertySet*) override { Record("fire", "create", e); }
    void DestroyComponents(weEntity* e) override { Record("fire", "destroy", e); }
    void OnEntityEnterLevel(uint32_t, weEntity* e) override { Record("fire", "enter", e); }
    void RemoveEntity(weEntity* e) override { Record("fire", "leave", e); }
    bool LevelCreate(uint32_t, wpPropertySet*) override
    {
        Record("fire", "level", nullptr);
        return true;
    }
};

// Records LoadLevel where the others record LevelCreate, and returns the result the case chose, so
// a level that fails to load needs no broken file.
class RecordingLevel : public dlLevelManager
{
public:
    explicit RecordingLevel(bool loads) : m_loads(loads) {}
    void CreateComponents(weEntity* e, wpPropertySet*) override { Record("level", "create", e); }
    void DestroyComponents(weEntity* e) override { Record("level", "destroy", e); }
    void OnEntityEnterLevel(uint32_t, weEntity* e) override { Record("level", "enter", e); }
    void RemoveEntity(weEntity* e) override { Record("level", "leave", e); }
    bool LoadLevel(wpPropertySet*) override
    {
        Record("level", "load", nullptr);
        return m_loads;
    }

private:
    bool m_loads;
};

// The display with recording sub-managers; `missing` names the one that cannot be made.
class RecordingDisplay : public dwDisplayManager
{
public:
    // Both arguments must be given before Build, because the build calls the overridden factory
    // methods below. By default nothing is missing and the level loads.
    explicit RecordingDisplay(std::string missing = "", bool levelLoads = true)
        : m_missing(std::move(missing)), m_levelLoads(levelLoads)
    {
    }

protected:
    // A null return stands for a sub-manager that could not be made. The object returned otherwise
    // belongs to the display, which releases it.
    dlLevelManager* CreateLevelManager() override
    {
        return m_missing == "level" ? nullptr : new RecordingLevel(m_levelLoads);
    }
    dedDisplayEditor* CreateEditor() override { return m_missing == "editor" ? nullptr : new RecordingEditor; }
    diItemManager* CreateItemManager() override { return m_missing == "item" ? nullptr : new RecordingItems; }
    duUnitManager* CreateUnitManager() override { return m_missing == "unit" ? nullptr : new RecordingUnits; }
    dfDisplayFireManager* CreateFireManager() override { return m_missing == "fire" ? nullptr : new RecordingFires; }

private:
    std::string m_missing;
    bool m_levelLoads;
};

using Calls = std::vector<std::string>;
} // namespace

TEST_F(dwDisplaySettings, EachEntityReachesTheDisplaysOfItsType)
{
    RecordingDisplay display;
    ASSERT_TRUE(display.Build(nullptr, nullptr));
    // Creating and entering follow different orders: creation ends with the level display, while
    // on entering it comes second, directly after the editor. A waypoint reaches the fire display
    // only on entering, and a light reaches just the editor and the level display.
    const struct
    {
        uint32_t type;
        Calls create, enter;
    } cases[] = {
        {sbENTITY_ITEM, {"editor.create 2", "item.create 2", "level.create 2"},
         {"editor.enter 2", "level.enter 2", "item.enter 2"}},
        {sbENTITY_FIREVEHICLE, {"editor.create 14", "item.create 14", "unit.create 14", "level.create 14"},
         {"editor.enter 14", "level.enter 14", "unit.enter 14", "item.enter 14"}},
        {sbENTITY_FIREMAN, {"editor.create 13", "item.create 13", "unit.create 13", "level.create 13"},
         {"editor.enter 13", "level.enter 13", "unit.enter 13", "item.enter 13"}},
        {sbENTITY_CIVIL, {"editor.create 18", "item.create 18", "unit.create 18", "level.create 18"},
         {"editor.enter 18", "level.enter 18", "unit.enter 18", "item.enter 18"}},
        {sbENTITY_HOTPOINT, {"editor.create 11", "fire.create 11", "level.create 11"},
         {"editor.enter 11", "level.enter 11", "fire.enter 11"}},
        {sbENTITY_SMOKEPOINT, {"editor.create 12", "fire.create 12", "level.create 12"},
         {"editor.enter 12", "level.enter 12", "fire.enter 12"}},
        {sbENTITY_WAYPOINT, {"editor.create 8", "level.create 8"}, {"editor.enter 8", "level.enter 8", "fire.enter 8"}},
        {sbENTITY_LIGHT, {"editor.create 17", "level.create 17"}, {"editor.enter 17", "level.enter 17"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        // A fresh entity for each row with its type set first, since the display routes by the
        // type it finds at the time of the call.
        weEntity entity;
        entity.SetType(c.type);
        g_calls.clear();
        display.CreateComponents(&entity, nullptr);
        EXPECT_EQ(g_calls, c.create);
        g_calls.clear();
        display.OnEntityEnterLevel(sbLEVEL_LEVEL, &entity);
        EXPECT_EQ(g_calls, c.enter);
        // Destruction and leaving reach every display, whatever the type, in their fixed orders.
        const std::string t = " " + std::to_string(c.type);
        g_calls.clear();
        display.DestroyComponents(&entity);
        EXPECT_EQ(g_calls, (Calls{"level.destroy" + t, "editor.destroy" + t, "unit.destroy" + t, "item.destroy" + t,
                                  "fire.destroy" + t}));
        g_calls.clear();
        display.OnEntityLeaveLevel(sbLEVEL_LEVEL, &entity);
        EXPECT_EQ(g_calls, (Calls{"editor.leave" + t, "item.leave" + t, "unit.leave" + t, "fire.leave" + t,
                                  "level.leave" + t}));
    }
}

// An item with damage models shows only its current step from the moment it enters the level (a
// loaded game's items too), not all its models stacked until its life first changes.
TEST_F(dwDisplaySettings, AnEntityWithDamageModelsShowsOnlyItsCurrentStepOnEnteringTheLevel)
{
    // The item display here only records and does nothing with the models, so the step shown on
    // entering must be applied by the display manager.
    RecordingDisplay display;
    ASSERT_TRUE(display.Build(nullptr, nullptr));
    weEntity entity;
    entity.SetType(sbENTITY_ITEM);
    sgNode root;
    for (const char* name : {"car_e1", "car_e2"})
    {
        auto* model = new sgNode; // the root owns it
        model->SetName(kxString(name));
        model->SetParent(&root);
    }
    // The component is a local but the entity keeps a pointer to it, so it must be removed from
    // the entity before the scope ends. The entity would otherwise hold the address of a destroyed
    // object.
    diCoDispDamageState damage;
    damage.Setup(nullptr, &entity, entity.GetPropertySet());
    const kxString on("1");
    wpProperty* use = entity.GetPropertySet()->GetProperty("DAMAGE", "UseDamage");
    ASSERT_TRUE(use && use->FromString(&on));
    entity.AddComponent(&damage);
    damage.SetRoot(&root);
    ASSERT_EQ(damage.GetModelCount(), 2u);
    ASSERT_EQ(root.GetChildCount(), 2) << "both models hang under the root until a step is shown";
    display.OnEntityEnterLevel(sbLEVEL_LEVEL, &entity);
    // Of the two models only the first step is left under the root; the other was taken out of the
    // scene without being deleted, as Release puts it back below.
    ASSERT_EQ(root.GetChildCount(), 1);
    EXPECT_STREQ(root.GetChild(0)->GetName().GetText(), "car_e1");
    damage.Release(); // the models back under the root, which owns them
    entity.RemoveComponent(&damage);
}

TEST_F(dwDisplaySettings, LevelCreationReportsAWrongTypeOrALevelThatDoesNotLoadAndStillForwards)
{
    {
        // The mission file holds only an empty section. The setting is declared by hand
        // afterwards, as a float with the same group and name as the display's own.
        std::ofstream ini("display_mission.ini");
        ini << "[DISPLAY]\n";
    }
    ASSERT_TRUE(sbMissionSettings::s_Create()->Load("display_mission.ini"));
    wpPropertySet* mission = sbMissionSettings::s_GetInstance()->GetPropertySet();
    ASSERT_NE(mission, nullptr);
    mission->DeclareF32("DISPLAY", "FxGlowMultiplier", nullptr, wpFLAG_KEPT);
    kxString half("0.5");
    ASSERT_TRUE(mission->GetProperty("DISPLAY", "FxGlowMultiplier")->FromString(&half));
    // The two failures end differently. A wrong level type is reported and skips the level's
    // loading but still returns true; a level that does not load is reported and returns false.
    // The other four sub-managers get the level in each row.
    const struct
    {
        uint32_t type;
        bool loads;
        bool result;
        Calls calls;
        std::vector<std::string> failures;
    } cases[] = {
        {sbLEVEL_LEVEL, true, true, {"level.load", "editor.level", "item.level", "unit.level", "fire.level"}, {}},
        {sbLEVEL_MISSION, true, true, {"editor.level", "item.level", "unit.level", "fire.level"},
         {"dwDisplayManager::LevelCreate : wrong sbELevelType."}},
        {sbLEVEL_LEVEL, false, false, {"level.load", "editor.level", "item.level", "unit.level", "fire.level"},
         {"dwDisplayManager::LevelCreate : the level display cannot load the level."}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + (c.loads ? " loads" : " fails"));
        RecordingDisplay display("", c.loads);
        ASSERT_TRUE(display.Build(nullptr, nullptr));
        // Made after the build, so only failures reported during LevelCreate are compared. Each
        // row expects an exact list, and an empty one means that nothing was reported.
        kxErrorCapture capture({kxERR_FAILED});
        g_calls.clear();
        EXPECT_EQ(display.LevelCreate(c.type, nullptr), c.result);
        EXPECT_EQ(g_calls, c.calls);
        EXPECT_EQ(capture.Texts(kxERR_FAILED), c.failures);
        // Checked in each row, so the settings must be copied even when the level does not load.
        // The float's text form has two decimals, hence "0.50" for the "0.5" that was set.
        EXPECT_EQ(Text(display.GetPropertySet()->GetProperty("FX", "FxGlowMultiplier")), "0.50")
            << "the mission's display settings are copied";
    }
    // The mission settings are a static instance; the next case must not find this mission's
    // values.
    sbMissionSettings::s_Destroy();
}

TEST_F(dwDisplaySettings, TheLevelsRoofAndRoomNodesBecomeItsStaticItemNodes)
{
    {
        // The level's source scene: the buildings are prepared from what lies under its ground.
        std::filesystem::create_directories("Data/Gfx/dwStatics");
        // Builds a tree of root, GROUND and four meshes. The braces end before the level loads, so
        // the graph and the open file are gone before the display reads the file back.
        siGraph graph;
        auto* root = new siNode;
        root->classId = 3;
        root->name = "[ROOT OBJECT]";
        auto* ground = new siNode;
        ground->classId = 3;
        ground->name = "GROUND";
        root->children.emplace_back(ground);
        // Only the names ending in _ROOF and _ROOM are expected as static item nodes. The plain
        // wall and the _MASK node lie beside them to show that the choice goes by the suffix and
        // not by the place under GROUND.
        for (const char* name : {"Wall", "House_ROOF", "Room01_ROOM", "Room01_MASK"})
        {
            auto* node = new siNode;
            node->classId = sgCLASS_MESH;
            node->name = name;
            ground->children.emplace_back(node);
        }
        graph.AddNode(root);
        kxFile file;
        ASSERT_TRUE(file.Open(kxString("Data/Gfx/dwStatics/Level.sg"), "wb"));
        file.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(graph.Serialize(file, false));
    }
    kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE, kxERR_WARNING, kxERR_STREAM}); // meshes without files
    dwDisplayManager display;
    ASSERT_TRUE(display.Build(nullptr, nullptr));
    wpPropertySet level;
    // The background is given without folder root and extension: "dwStatics/Level" finds the file
    // written above as Data/Gfx/dwStatics/Level.sg.
    kxString background("dwStatics/Level");
    level.DeclareString("DISPLAY", "Background", &background, wpFLAG_KEPT);
    ASSERT_TRUE(display.LevelCreate(sbLEVEL_LEVEL, &level));
    std::vector<std::string> names;
    for (sgINode* node : display.GetStaticItemNodes())
        names.push_back(node->GetName().GetText());
    // The list is compared in order, which is that of the nodes under the ground.
    EXPECT_EQ(names, (std::vector<std::string>{"House_ROOF", "Room01_ROOM"}));
    display.LevelRelease(sbLEVEL_LEVEL);
    std::filesystem::remove_all("Data/Gfx/dwStatics");
}

// Releasing a level takes its scene from the picking; the next level's creation gives the picking
// its scene again, or nothing under the mouse is ever picked after the first level.
TEST_F(dwDisplaySettings, EachCreatedLevelsSceneIsPickedAgainAfterTheLastRelease)
{
    kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE, kxERR_WARNING, kxERR_STREAM}); // no background
    dwDisplayManager display;
    ASSERT_TRUE(display.Build(nullptr, nullptr));
    ASSERT_NE(display.GetCursorManager(), nullptr);
    wpPropertySet level;
    // The second round is the one that matters: a root handed over only once, by the build, would
    // pass the first round and stay null after the release.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // The result is not checked: the set names no background, and the case only needs the
        // level's scene graph to exist.
        display.LevelCreate(sbLEVEL_LEVEL, &level);
        sgGraphEngine* graph = display.GetLevelManager()->GetGraphEngine();
        ASSERT_NE(graph, nullptr);
        EXPECT_NE(display.GetCursorManager()->GetRootNode(), nullptr);
        EXPECT_EQ(display.GetCursorManager()->GetRootNode(), static_cast<sgINode*>(graph->GetRoot()));
        display.LevelRelease(sbLEVEL_LEVEL);
        EXPECT_EQ(display.GetCursorManager()->GetRootNode(), nullptr);
    }
}

// The simulation's grid picks the ground in the level's scene from the level's creation (the grid
// was made by the simulation's creation just before), and stops picking in it at its release; the
// scene stays published for the world's release and is forgotten with the display.
TEST_F(dwDisplaySettings, TheLevelsSceneIsHandedToTheSimulationsGridForTheLevelsLife)
{
    kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE, kxERR_WARNING, kxERR_STREAM});
    // The global settings are created before the simulation and destroyed after it.
    wbGlobalSettings::s_Create();
    auto simu = std::make_unique<swSimuManager>();
    ASSERT_TRUE(simu->Init(nullptr, nullptr));
    sgINode* root = nullptr;
    {
        dwDisplayManager display;
        // Here the display gets the simulation, which the other cases leave null; through it the
        // display reaches the grid.
        ASSERT_TRUE(display.Build(simu.get(), nullptr));
        uint32_t size = 10;
        wpPropertySet level;
        level.DeclareU32("SIMU", "GridSizeX", &size, 0x10);
        level.DeclareU32("SIMU", "GridSizeY", &size, 0x10);
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE(round);
            // The simulation creates its level first because that makes the grid, and the display
            // can hand its scene only to a grid that exists. The release below runs in the
            // opposite order.
            simu->LevelCreate(sbLEVEL_LEVEL, &level);
            sbGridManager* grid = simu->GetCellManager();
            ASSERT_NE(grid, nullptr);
            ASSERT_NE(grid->GetGroundPicker(), nullptr);
            display.LevelCreate(sbLEVEL_LEVEL, &level);
            root = display.GetLevelManager()->GetGraphEngine()->GetRoot();
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(grid->GetGroundPicker()->GetScene(), root);
            EXPECT_EQ(sbGridManager::s_GetLevelScene(), root);
            display.LevelRelease(sbLEVEL_LEVEL);
            // The two references part here. The grid's picker drops the scene at once, while the
            // published pointer stays until the display itself is released, so that the
            // simulation's release after it can still use it.
            EXPECT_EQ(grid->GetGroundPicker()->GetScene(), nullptr);
            EXPECT_EQ(sbGridManager::s_GetLevelScene(), root);
            simu->LevelRelease(sbLEVEL_LEVEL);
        }
        display.Release();
        EXPECT_EQ(sbGridManager::s_GetLevelScene(), nullptr);
    }
    // The display is gone by now, as it was built with a pointer to the simulation. The simulation
    // follows, and the settings go last.
    simu->Release();
    simu.reset();
    wbGlobalSettings::s_Destroy();
}

TEST_F(dwDisplaySettings, TheWorldsCursorsAnimateForAnyOwnerAndStandStillBehindAPage)
{
    kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE, kxERR_WARNING, kxERR_STREAM});
    struct Case
    {
        const char* what;
        uint32_t owner;
        bool backdropOnly;
        float advance; // seconds the move-order marker's motion runs on in one update of 0.25 s
    };
    // The first two rows differ only in the owner and must move alike; the third keeps the first
    // row's owner and changes only the backdrop flag. So the flag alone stops the cursors.
    const Case cases[] = {
        {"the player owns the display", 0, false, 0.25f},
        {"nobody owns it (a spectator)", 255, false, 0.25f},
        {"a menu page hides the world", 0, true, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dwDisplayManager display;
        ASSERT_TRUE(display.Build(nullptr, nullptr));
        dwCursorMoveTo* moveTo = display.GetCursorManager()->GetMoveToCursor();
        ASSERT_NE(moveTo, nullptr);
        display.SetOwner(c.owner);
        display.SetBackdropOnly(c.backdropOnly);
        cglSFrameInfo frame{};
        frame.dt = 0.25f;
        // The difference is measured and not the absolute time, so the case does not depend on
        // where the marker's motion starts.
        const float before = moveTo->GetElapsed();
        display.Update(&frame);
        EXPECT_FLOAT_EQ(moveTo->GetElapsed() - before, c.advance);
        display.Release();
    }
}

// The buy view's gauges follow the editor's fire debug view: a hot point the display sees enter the
// level becomes one of the gauges' fire points and leaves them with the level, and its gauge is drawn
// only while that view shows hot points.
TEST_F(dwDisplaySettings, TheGaugesTakeTheFireDebugViewsPointsAndFollowItsSwitch)
{
    kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE, kxERR_WARNING, kxERR_STREAM});
    dwDisplayManager display;
    ASSERT_TRUE(display.Build(nullptr, nullptr));
    dedDisplayFire* view = display.GetEditor()->GetFireDisplay();
    ASSERT_NE(view, nullptr);
    // The gauge manager is one static instance for the whole program, so what this case switches
    // on there would reach later cases.
    dwDisplayStatusManager& status = dwDisplayStatusManager::s_Get();

    // The entity and the graphic node are locals, while the two components are made with new and
    // freed by the entity's DestroyComponents at the end.
    weEntity point;
    point.SetType(sbENTITY_HOTPOINT);
    auto* hot = new sfiCoHotPoint;
    hot->Init(&point, point.GetPropertySet(), weCOMP_SFI_HOT_POINT);
    hot->SetIntensity(0.5f);
    (void)point.AddComponent(hot);
    sgGraphic node;
    auto* position = new sbCoSimplePosition;
    position->Init(&point, point.GetPropertySet(), weCOMP_SB_SIMPLE_POSITION);
    (void)point.AddComponent(position);
    // The point takes its place in the world from this node, so the node must stay attached while
    // gauges are queued.
    position->AttachNode(&node);

    display.OnEntityEnterLevel(sbLEVEL_LEVEL, &point);
    EXPECT_TRUE(status.ContainsFirePoint(&point)) << "the fire debug view hands the point to the gauges";

    mgCamera camera;
    // The camera looks at the point from 1000 units away, so the gauge is not left out for lying
    // outside the view. The matrices are not derived by setting the fields, hence the explicit
    // update.
    camera.position = mmPnt3<float>(0, -1000, 50);
    camera.target = mmPnt3<float>(0, 0, 50);
    camera.up = mmPnt3<float>(0, 0, 1);
    camera.UpdateMatrices();
    status.firePointMode = true;
    status.hotPointGauges = true;
    view->ShowHotPoints = false;
    // The queue's growth is compared and not its size, because gauges queued earlier may still be
    // in it. The same call is made twice with only the view's switch changed.
    size_t before = status.GetQueued().size();
    status.QueueEntityGauge(&point, &camera);
    EXPECT_EQ(status.GetQueued().size(), before) << "the view hides hot points";
    view->ShowHotPoints = true;
    before = status.GetQueued().size();
    status.QueueEntityGauge(&point, &camera);
    EXPECT_GT(status.GetQueued().size(), before) << "the view shows hot points";

    display.OnEntityLeaveLevel(sbLEVEL_LEVEL, &point);
    EXPECT_FALSE(status.ContainsFirePoint(&point));
    status.hotPointGauges = false;
    display.Release();
    // The node was declared after the entity and is therefore destroyed first. Detaching it here
    // keeps the position component from holding the address of a dead node.
    position->AttachNode(nullptr);
    point.DestroyComponents();
}

TEST_F(dwDisplaySettings, ABuildThatCannotMakeASubManagerReportsReleasesAndFails)
{
    // Each sub-manager is missing once. Whichever it is, the ones made before it must be released
    // too, so all getters are checked in each round and not only the missing one's.
    for (const char* missing : {"level", "editor", "item", "unit", "fire"})
    {
        SCOPED_TRACE(missing);
        RecordingDisplay display(missing);
        kxErrorCapture capture({kxERR_FAILED});
        EXPECT_FALSE(display.Build(nullptr, nullptr));
        // The size is asserted and not just expected, because the next line reads the first entry.
        ASSERT_EQ(capture.Texts(kxERR_FAILED).size(), 1u);
        EXPECT_NE(capture.Texts(kxERR_FAILED)[0].find("dwDisplayManager::Build : cannot make the"), std::string::npos);
        EXPECT_EQ(display.GetLevelManager(), nullptr);
        EXPECT_EQ(display.GetEditor(), nullptr);
        EXPECT_EQ(display.GetItemManager(), nullptr);
        EXPECT_EQ(display.GetUnitManager(), nullptr);
        EXPECT_EQ(display.GetFireManager(), nullptr);
        EXPECT_EQ(display.GetAnimSynchronizer(), nullptr);
        EXPECT_EQ(shdVN2Vehicle::s_callback, nullptr);
    }
}

// What the build makes for the display (the five sub-managers, the cursor manager, the render-pass
// callback, the light-map settings, the animation synchroniser and the four render plug-ins) is counted
// on the display heap while the display lives, and all of it goes back there with the display.
TEST_F(dwDisplaySettings, TheBuildsObjectsLiveOnTheDisplayHeapAndGoBackWithTheDisplay)
{
    // Taken before the display exists, so blocks that others hold on this heap cancel out in both
    // comparisons.
    const int32_t before = kxGetMem()->GetHeapBlocks(kxHEAP_GRAPHIC);
    {
        dwDisplayManager display;
        ASSERT_TRUE(display.Build(nullptr, nullptr));
        // 13 is the sum of five sub-managers, the cursor manager, the render-pass callback, the
        // light-map settings, the animation synchroniser and four plug-ins. It is a lower bound,
        // since these objects may take further blocks; the check after the scope is exact.
        EXPECT_GE(kxGetMem()->GetHeapBlocks(kxHEAP_GRAPHIC), before + 13);
    }
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_GRAPHIC), before);
}

TEST_F(dwDisplaySettings, TheUserOptionsChooseParticleQualityAndTreeShadowSizeAndTheCameraOverrideUsesRadians)
{
    wbGlobalSettings* settings = wbGlobalSettings::s_Create();
    ASSERT_NE(settings, nullptr);
    // Particle quality 0, 1 and 2 gives the quantities 0.55, 0.75 and 1. Shadow quality 0 and 1
    // gives mode 0 with a map of 128, 2 and 3 give mode 2 with 256. The last row pairs the best
    // particles with the lowest shadows, so the two options are seen to be independent.
    const struct
    {
        int32_t particleQuality, shadowQuality;
        float lod;
        uint32_t mode, size;
    } cases[] = {{0, 1, 0.55f, 0, 128}, {1, 2, 0.75f, 2, 256}, {2, 3, 1.0f, 2, 256}, {2, 0, 1.0f, 0, 128}};
    for (const auto& c : cases)
    {
        // Packs both options into one number for the failure message: particle quality 1 with
        // shadow quality 2 reads 12.
        SCOPED_TRACE(c.particleQuality * 10 + c.shadowQuality);
        settings->options.particleQuality = c.particleQuality;
        settings->options.shadowQuality = c.shadowQuality;
        // The particle control is static and keeps its value between rounds. With -1, which no row
        // expects, a build that forgot to set the quantity cannot pass on the last round's value.
        sysRenderCtrl::s_Get().SetQuantity(-1.0f);
        dwDisplayManager display;
        ASSERT_TRUE(display.Build(nullptr, nullptr));
        EXPECT_EQ(sysRenderCtrl::s_Get().GetQuantity(), c.lod);
        EXPECT_TRUE(display.LevelCreate(sbLEVEL_LEVEL, nullptr));
        EXPECT_EQ(display.GetTreeShadowMap().mode, c.mode);
        EXPECT_EQ(display.GetTreeShadowMap().width, c.size);
        EXPECT_EQ(display.GetTreeShadowMap().height, c.size);
        // The level's tree controller is made with that record, burning trees and its own distances.
        stCtrl* trees = display.GetTrees();
        ASSERT_NE(trees, nullptr);
        EXPECT_EQ(trees->GetShadowMode(), int32_t(c.mode));
        EXPECT_EQ(trees->GetBurnEnabled(), 1);
        EXPECT_EQ(trees->GetBranchBurnScale(), 500.0f);
        EXPECT_EQ(trees->GetFrondBurnScale(), 255.0f);
        EXPECT_EQ(trees->GetLeafBurnAlpha(), 300.0f);
        EXPECT_EQ(trees->GetLodNearFactor(), 3.0f);
        EXPECT_EQ(trees->GetLodFarFactor(), 30.0f);
        EXPECT_EQ(display.GetRenderPassCallback()->GetTrees(), trees);
        display.LevelRelease(sbLEVEL_LEVEL);
        EXPECT_EQ(display.GetTrees(), nullptr);
        EXPECT_EQ(display.GetRenderPassCallback()->GetTrees(), nullptr);
    }
    wbGlobalSettings::s_Destroy();

    // The second half uses a new display after the global settings are destroyed, so the camera
    // override is checked without them.
    dwDisplayManager display;
    ASSERT_TRUE(display.Build(nullptr, nullptr));
    mgCamera camera;
    camera.fov = 0.5f;
    display.Render(&camera, nullptr, nullptr, nullptr); // no device: only the current camera is taken
    cglSFrameInfo frame{};
    display.Update(&frame);
    EXPECT_EQ(camera.fov, 0.5f) << "no override";
    kxString on("1"), ninety("90");
    // Only the switch and the angle are set; the near and far distances of 100 and 10000 expected
    // below are the properties' defaults.
    ASSERT_TRUE(display.GetPropertySet()->GetProperty("CAMERA", "Override")->FromString(&on));
    ASSERT_TRUE(display.GetPropertySet()->GetProperty("CAMERA", "Fov")->FromString(&ninety));
    display.Update(&frame);
    display.Render(&camera, nullptr, nullptr, nullptr);
    // 90 degrees times pi / 180 is 1.5707964. The property is in degrees and the camera in
    // radians, so a missing conversion would leave 90 here.
    EXPECT_FLOAT_EQ(camera.fov, 1.5707964f);
    EXPECT_EQ(camera.nearDist, 100.0f);
    EXPECT_EQ(camera.farDist, 10000.0f);
}

// The camera a frame was drawn with may go before the next update (a camera switch, the level's end):
// the display keeps its own copy between frames, and none past the level's release.
TEST_F(dwDisplaySettings, TheCameraOfTheLastFrameMayGoBeforeTheNextUpdate)
{
    dwDisplayManager display;
    ASSERT_TRUE(display.Build(nullptr, nullptr));
    EXPECT_TRUE(display.LevelCreate(sbLEVEL_LEVEL, nullptr));
    // The override is switched on so that the update has a reason to work with the current camera,
    // which is when a pointer to the deleted one would be used.
    kxString on("1");
    ASSERT_TRUE(display.GetPropertySet()->GetProperty("CAMERA", "Override")->FromString(&on));
    auto camera = std::make_unique<mgCamera>();
    camera->position = mmPnt3<float>(100.0f, 200.0f, 300.0f);
    display.Render(camera.get(), nullptr, nullptr, nullptr);
    // Deleted between the frame and the update. The position read below can only come from a copy
    // made during Render.
    camera.reset();
    cglSFrameInfo frame{};
    display.Update(&frame);
    ASSERT_NE(display.GetCurrentCamera(), nullptr);
    EXPECT_EQ(display.GetCurrentCamera()->position.y, 200.0f) << "the last frame's camera, as it was drawn";
    display.LevelRelease(sbLEVEL_LEVEL);
    EXPECT_EQ(display.GetCurrentCamera(), nullptr);
    // An update with the override still on and no camera left must simply get through.
    display.Update(&frame);
}

namespace
{
const std::vector<uint8_t> kBegin = {0xAA, 0xAA, 0xFF, 0xFF}, kEnd = {0xCC, 0xCC, 0xBB, 0xBB};

// Builds the expected bytes of a block: four begin bytes, the version, the parts in order and four
// end bytes, so an empty block is 9 bytes long. Parts may be blocks themselves. Without the end
// mark it gives a stream that was cut off, or just the 5-byte header.
std::vector<uint8_t> Block(uint8_t version, std::initializer_list<std::vector<uint8_t>> parts, bool end = true)
{
    std::vector<uint8_t> out = kBegin;
    out.push_back(version);
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    if (end)
        out.insert(out.end(), kEnd.begin(), kEnd.end());
    return out;
}
} // namespace

TEST_F(dwDisplaySettings, TheLevelBlockCarriesItsSubBlocksByVersion)
{
    // Written at version 3: the level display's, the unit display's and the light-map settings' blocks.
    dwDisplayManager writer;
    ASSERT_TRUE(writer.Build(nullptr, nullptr));
    // Both values differ from the defaults, so a reader that shows 512 must have read the settings
    // and one that shows 256 must have left them alone.
    writer.GetLightMapperSettings()->m_groundWidth = 512;
    writer.GetLightMapperSettings()->m_float6 = 2.5f;
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(writer.LevelSerialize(sbLEVEL_LEVEL, out, 18));
    const std::vector<uint8_t> written(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    // The level display's block holds an empty burn block (no node) and a building block without
    // roofs, room lists or hidden masks.
    const std::vector<uint8_t> zero = {0, 0, 0, 0};
    // The sizes follow from the nesting: the burn block is 9 + 4 = 13 bytes, the building block 9
    // + 16 = 25, the level display's block around them 9 + 38 = 47 and the empty unit block 9.
    const std::vector<uint8_t> burn = Block(1, {zero}), buildings = Block(2, {zero, zero, zero, zero});
    const std::vector<uint8_t> levelDisplay = Block(2, {burn, buildings}), units = Block(0, {});
    // The outer header is 5 bytes, so the unit block starts at 5 + 47 = 52 and the light-map block
    // at 61. With its 42 bytes and the outer end mark the whole stream is 107 bytes.
    const size_t unitsAt = 5 + levelDisplay.size(), lightMapAt = unitsAt + units.size();
    ASSERT_EQ(written.size(), lightMapAt + 42u + 4u);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 5), Block(3, {}, false));
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 5, written.begin() + unitsAt), levelDisplay);
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + unitsAt, written.begin() + lightMapAt), units);
    // Leaves out the last four bytes, which are the outer block's end mark, so the piece can be
    // put into the older and newer blocks below.
    const std::vector<uint8_t> lightMap(written.begin() + lightMapAt, written.end() - 4);

    // The rows are built from the pieces just checked. A newer version is reported but still
    // returns true, and all after its 5-byte header stays unread: 47 + 9 + 42 + 4 = 102 bytes. A
    // missing end mark is reported too, but returns false.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool result;
        uint32_t left;           // bytes not read
        int32_t groundWidth;     // of the light-map settings read (256 when not read)
        std::vector<std::string> failures;
    } cases[] = {
        {"version 3", written, true, 0, 512, {}},
        {"version 2: no unit display block", Block(2, {levelDisplay, lightMap}), true, 0, 512, {}},
        {"version 1: the level display's only", Block(1, {levelDisplay}), true, 0, 256, {}},
        {"a level display block written before it held its sub-blocks", Block(3, {Block(2, {}), units, lightMap}),
         true, 0, 512, {}},
        {"newer: nothing more is read", Block(4, {levelDisplay, units, lightMap}), true,
         uint32_t(levelDisplay.size() + 9 + 42 + 4), 256,
         {"Incompatible file version. Unable to load file"}},
        {"cut after the level display: the stream ended", Block(3, {levelDisplay}, false), false, 0, 256,
         {"File Error : Invalid END Tag"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new reader for each row, so its ground width starts at the default and cannot come
        // from the row before.
        dwDisplayManager reader;
        ASSERT_TRUE(reader.Build(nullptr, nullptr));
        kxStreamBin in;
        in.CopyFrom(c.bytes.data(), uint32_t(c.bytes.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        kxErrorCapture capture({kxERR_FAILED});
        EXPECT_EQ(reader.LevelSerialize(sbLEVEL_LEVEL, in, 18), c.result);
        EXPECT_EQ(in.GetRemaining(), c.left);
        EXPECT_EQ(reader.GetLightMapperSettings()->m_groundWidth, c.groundWidth);
        EXPECT_EQ(capture.Texts(kxERR_FAILED), c.failures);
        EXPECT_EQ(reader.GetLevelLoaded(), 0) << "only the save block marks a loaded level";
    }
}

TEST_F(dwDisplaySettings, ReadingTheSaveBlockMarksTheLevelLoaded)
{
    dwDisplayManager display;
    ASSERT_TRUE(display.Build(nullptr, nullptr));
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(display.Serialize(out, 18));
    // The save block is empty, 9 bytes in all: reading it changes nothing but the loaded mark.
    EXPECT_EQ(std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize()), Block(1, {}));
    EXPECT_EQ(display.GetLevelLoaded(), 0) << "writing marks nothing";
    // A newer version is reported once and still marks the level loaded. A block without its end
    // mark is reported too, but it fails and leaves the mark at 0.
    const struct
    {
        std::vector<uint8_t> bytes;
        bool result;
        uint8_t loaded;
        size_t failures;
    } cases[] = {{Block(1, {}), true, 1, 0}, {Block(2, {}), true, 1, 1}, {Block(1, {}, false), false, 0, 1}};
    for (const auto& c : cases)
    {
        // Names the row by length and version, the fifth byte: the first two rows read 91 and 92,
        // the cut one 51.
        SCOPED_TRACE(c.bytes.size() * 10 + c.bytes[4]);
        dwDisplayManager reader;
        ASSERT_TRUE(reader.Build(nullptr, nullptr));
        kxStreamBin in;
        in.CopyFrom(c.bytes.data(), uint32_t(c.bytes.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        kxErrorCapture capture({kxERR_FAILED});
        EXPECT_EQ(reader.Serialize(in, 18), c.result);
        EXPECT_EQ(reader.GetLevelLoaded(), c.loaded);
        EXPECT_EQ(capture.Texts(kxERR_FAILED).size(), c.failures);
    }
}

TEST_F(dwDisplaySettings, TheFrameListsDrawFiremenAsGhostsAndPlainlyCiviliansInDistressAsGhostsOnlyAndVehiclesApart)
{
    {
        // The stand-in model a unit without model shows: a unit display that cannot be built is not kept.
        std::filesystem::create_directories("Data/Gfx/Placeable");
        siGraph graph;
        auto* root = new siNode;
        root->classId = 3;
        root->name = "root";
        graph.AddNode(root);
        kxFile file;
        ASSERT_TRUE(file.Open(kxString("Data/Gfx/Placeable/noitem.sg"), "wb"));
        file.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(graph.Serialize(file, false));
    }
    // Deletes the file in a destructor, so it also goes when an assertion leaves the test early.
    // Declared before the display, it runs after the display is gone.
    struct RemoveStandIn
    {
        ~RemoveStandIn() { std::filesystem::remove("Data/Gfx/Placeable/noitem.sg"); }
    } removeStandIn;
    dwDisplayManager display;
    ASSERT_TRUE(display.Build(nullptr, nullptr));
    duUnitManager* units = display.GetUnitManager();
    // The counts are in meshes and each unit has two, so a unit stands in a list with 2 or not at
    // all. Only firemen are in both people lists. A civilian without the component is drawn like a
    // healthy one, and a dead one counts as no longer in distress.
    const struct
    {
        uint32_t type;
        int32_t civilState; // -1: no civilian component
        int ghost, plain, vehicles;
    } cases[] = {
        {sbENTITY_FIREMAN, -1, 2, 2, 0},
        {sbENTITY_CIVIL, -1, 0, 2, 0},
        {sbENTITY_CIVIL, sacVITAL_NORMAL, 0, 2, 0},
        {sbENTITY_CIVIL, sacVITAL_SHOCKED, 2, 0, 0}, // in distress: a ghost only
        {sbENTITY_CIVIL, sacVITAL_FAINTED, 2, 0, 0},
        {sbENTITY_CIVIL, sacVITAL_DEAD, 0, 2, 0},
        {sbENTITY_FIREVEHICLE, -1, 0, 0, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " state " << c.civilState);
        weEntity entity;
        entity.SetType(c.type);
        // A local in each round, but initialised and added only for rows with a state of 0 or
        // more; the removal further down asks the same condition.
        sacCoCivil civil;
        if (c.civilState >= 0)
        {
            civil.Init(&entity, entity.GetPropertySet(), weCOMP_SAC_CIVIL);
            civil.SetVitalState(c.civilState);
            entity.AddComponent(&civil);
        }
        units->CreateComponents(&entity, entity.GetPropertySet());
        auto* unit = static_cast<duCoUnit*>(entity.GetComponent(weCOMP_DU_UNIT));
        ASSERT_NE(unit, nullptr);
        // The unit's node carries its entity and two meshes.
        sgNode node;
        // The entity's address is stored in the node, which lets the code that walks the scene
        // nodes find the unit a node belongs to. It must be set before the unit enters the level.
        node.SetUserData(reinterpret_cast<uintptr_t>(&entity));
        // The meshes are made with new and belong to their parent node, which frees them when the
        // round ends.
        for (int i = 0; i < 2; ++i)
            (new sgMesh)->SetParent(&node);
        unit->SetNode(&node);
        display.OnEntityEnterLevel(sbLEVEL_LEVEL, &entity);
        cglSFrameInfo frame{};
        // The lists are filled by the update, not on entering the level, so they are read only
        // after it.
        display.Update(&frame);
        dwRenderPassCallbackObject* lists = display.GetRenderPassCallback();
        EXPECT_EQ(lists->GetGhostPeople().GetCount(), c.ghost);
        EXPECT_EQ(lists->GetPlainPeople().GetCount(), c.plain);
        EXPECT_EQ(lists->GetVehicles().GetCount(), c.vehicles);
        display.OnEntityLeaveLevel(sbLEVEL_LEVEL, &entity);
        // The node is a local of this loop. It has to be taken off the unit before the components
        // are destroyed, or the unit would still refer to it as its own.
        unit->SetNode(nullptr);
        display.DestroyComponents(&entity);
        if (c.civilState >= 0)
            entity.RemoveComponent(&civil);
        // Another update is needed to build the lists again. The node and its meshes are still
        // alive here, so an empty result means that the unit itself was forgotten.
        display.Update(&frame);
        EXPECT_EQ(lists->GetGhostPeople().GetCount() + lists->GetPlainPeople().GetCount() +
                      lists->GetVehicles().GetCount(),
                  0)
            << "a unit that left is in no list";
    }
}

TEST_F(dwDisplaySettings, AUnitIsDestroyedWithItsShapeMergedUnderItsActor)
{
    {
        std::filesystem::create_directories("Data/Gfx/Placeable");
        siGraph graph;
        auto* root = new siNode;
        root->classId = 3;
        root->name = "root";
        graph.AddNode(root);
        kxFile file;
        ASSERT_TRUE(file.Open(kxString("Data/Gfx/Placeable/noitem.sg"), "wb"));
        file.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(graph.Serialize(file, false));
    }
    struct RemoveStandIn
    {
        ~RemoveStandIn() { std::filesystem::remove("Data/Gfx/Placeable/noitem.sg"); }
    } removeStandIn;
    dwDisplayManager display;
    ASSERT_TRUE(display.Build(nullptr, nullptr));
    // Firemen and vehicles are two kinds of unit with actors of their own, and the merged shape
    // must come apart properly for both.
    for (uint32_t type : {uint32_t(sbENTITY_FIREMAN), uint32_t(sbENTITY_FIREVEHICLE)})
    {
        SCOPED_TRACE(type);
        weEntity entity;
        entity.SetType(type);
        sbCoSimplePosition position;
        // The qualified call runs only the base class's Init, which ties the component to its
        // entity, and leaves out whatever the position class would add.
        position.weComponent::Init(&entity, entity.GetPropertySet(), weCOMP_SB_SIMPLE_POSITION);
        entity.AddComponent(&position);
        // One call on the display gives the entity both components: the editor makes the shape and
        // the unit display makes the unit.
        display.CreateComponents(&entity, entity.GetPropertySet());
        auto* unit = static_cast<duCoUnit*>(entity.GetComponent(weCOMP_DU_UNIT));
        auto* shape = static_cast<dedCoShape*>(entity.GetComponent(weCOMP_DED_SHAPE));
        ASSERT_NE(unit, nullptr);
        ASSERT_NE(shape, nullptr);
        ASSERT_NE(unit->GetNode(), nullptr);
        // Merged as the entity merges it: a child of the actor, which frees its children.
        shape->GetNode()->SetParent(unit->GetNode());
        // The editor destroys its part before the unit display does, so the shape goes while the
        // actor above it still lives. It must leave the actor's children, or the actor would free
        // the same node again.
        display.DestroyComponents(&entity); // under ASan: no node is freed twice
        EXPECT_EQ(entity.GetComponent(weCOMP_DED_SHAPE), nullptr);
        EXPECT_EQ(entity.GetComponent(weCOMP_DU_UNIT), nullptr);
        // The position is a local that the display did not make, so the display's destruction
        // leaves it in place and it is removed by hand before both go out of scope.
        entity.RemoveComponent(&position);
    }
}

TEST_F(dwDisplaySettings, TheStatusListsLoseAnEntityThatLeavesTheLevelAndEmptyWhenTheLevelIsReleased)
{
    dwDisplayManager display;
    ASSERT_TRUE(display.Build(nullptr, nullptr));
    dwDisplayStatusManager& status = dwDisplayStatusManager::s_Get();
    weEntity leaving, staying;
    // Both entities go into both lists, so the checks show that leaving removes an entity from
    // each list and touches no other.
    for (weEntity* e : {&leaving, &staying})
    {
        status.AddEntity(e);
        status.AddFirePoint(e);
    }
    status.AddFirePoint(&staying); // listed once
    // The lists hold plain pointers, so an entity has to be out of them before it is deleted.
    display.OnEntityLeaveLevel(sbLEVEL_LEVEL, &leaving);
    EXPECT_EQ(status.GetEntities(), std::vector<weEntity*>{&staying});
    EXPECT_EQ(status.GetFirePoints(), std::vector<weEntity*>{&staying});
    // The second entity never left on its own; the level's release must empty the lists all the
    // same, or the next level would start with entities of the last one.
    display.LevelRelease(sbLEVEL_LEVEL);
    EXPECT_TRUE(status.GetEntities().empty());
    EXPECT_TRUE(status.GetFirePoints().empty());
}
