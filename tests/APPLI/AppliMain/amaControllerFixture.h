#pragma once
// Test helper: a main controller over a fresh data folder (the working folder), initialised and with
// its game created the way the application does it, with the statics of the start-up that it needs.
// The folder holds the empty mission, a mission "Harbour" with its camera keys, class files and fire
// stations. A component manager added to the world's hub gives firemen and fire vehicles their unit,
// capacity, display and position components, as the actors and the display will.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliEntity/aenManagerAccess.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "DISPLAY/DisplayEditor/dedCoShape.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/script/mscInit.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The enumeration line of the "Type" key of class files.
inline const char* amaTypeEnumLine()
{
    return "Type#TYPE = ENUM INVALID CHARACTER ITEM ROOM OPENING CAMERA SETTINGS LEVEL WAYPOINT CONTACT CLONE "
           "HOTPOINT SMOKEPOINT FIREMAN FIREVEHICLE GROUP TRIGGER LIGHT CIVIL STATIC_ITEM SOUND\n";
}

// Gives firemen and fire vehicles the components the fire-station set-up works with that the
// simulation manager does not make (the unit display; a unit and a capacity only where an entity has
// none), marks a vehicle's unit with VEHICLE_VALUE as the value its passengers take, and gives cameras
// a simple position. Their grid positions come from the simulation manager.
class amaUnitComponents : public weComponentManager
{
public:
    static constexpr uint32_t VEHICLE_VALUE = 0x5EA7;

    amaUnitComponents() { SetName("UnitComponents"); }
    void CreateComponents(weEntity* entity, wpPropertySet* props) override
    {
        const uint16_t type = entity->GetType();
        if (type == sbENTITY_CAMERA)
            Add(entity, props, new sbCoSimplePosition, weCOMP_SB_SIMPLE_POSITION);
        if (type != sbENTITY_FIREMAN && type != sbENTITY_FIREVEHICLE)
            return;
        if (!entity->GetComponent(weCOMP_SAC_UNIT))
            Add(entity, props, new sacCoUnit, weCOMP_SAC_UNIT);
        if (type == sbENTITY_FIREVEHICLE)
            static_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT))->SetEmbarkValue(VEHICLE_VALUE);
        if (!entity->GetComponent(weCOMP_SAC_CAPACITY))
            Add(entity, props, new sacCoCapacity, weCOMP_SAC_CAPACITY);
        if (!entity->GetComponent(weCOMP_DU_UNIT)) // the display makes it when it is in the hub
            Add(entity, props, new duCoUnit, weCOMP_DU_UNIT);
    }

    // The components made here go with their entity (the simulation manager deletes its own). This
    // manager comes after the display in the hub, so it goes first: an editor shape merged under the
    // unit's actor takes its node back before the actor is freed, as the display does in the game.
    void DestroyComponents(weEntity* entity) override
    {
        if (auto* shape = static_cast<dedCoShape*>(entity->GetComponent(weCOMP_DED_SHAPE)))
            shape->TakeNodeBack();
        for (uint16_t id : {weCOMP_SAC_UNIT, weCOMP_SAC_CAPACITY, weCOMP_DU_UNIT})
            if (weComponent* component = entity->GetComponent(id); component && m_made.erase(component))
            {
                component->Release();
                entity->RemoveComponent(component);
                delete component;
            }
    }

private:
    void Add(weEntity* entity, wpPropertySet* props, weComponent* component, uint16_t id)
    {
        component->Init(entity, props, id);
        entity->AddComponent(component);
        m_made.insert(component);
    }

    std::set<const weComponent*> m_made;
};

class amaControllerFixture : public kxFileTestFolder
{
protected:
    // Whether CreateGame starts with the menu (setting UseMenu).
    virtual bool UseMenu() const { return true; }

    void SetUp() override
    {
        kxFileTestFolder::SetUp();
        if (!kxInstruction::s_GetInstance())
            kxInitDecodeInstruction();
        mscInit();
        weInitWorldStatics();
        wbGlobalSettings* settings = wbGlobalSettings::s_Create();
        ASSERT_NE(settings, nullptr);
        settings->Register("UseMenu", UseMenu() ? "1" : "0");
        settings->Register("Country", "_us");
        WriteData();
        controller = std::make_unique<amaMainController>();
        controller->Initialize(18, 2, 20);
        ASSERT_TRUE(controller->CreateGame(0, 0));
        world = controller->GetWorldManager();
        ASSERT_NE(world, nullptr);
        units = std::make_unique<amaUnitComponents>();
        world->GetManagerAccess()->AddManager(units.get());
    }

    void TearDown() override
    {
        if (world && units)
            world->GetManagerAccess()->RemoveManager(units.get());
        controller.reset();
        units.reset();
        weEntity::s_SetNamingHook(nullptr, nullptr);
        wbGlobalSettings::s_Destroy();
        weReleaseWorldStatics();
        kxFileTestFolder::TearDown();
    }

    static void WriteClass(const std::string& path, const char* type, const char* extra = "")
    {
        WriteFile(path, std::string("[ENTITY]\nType = ") + type + "\n" + amaTypeEnumLine() + extra);
    }

    // The empty mission, the mission "Harbour" (its camera keys, its initial dispatch "Alpha") and the
    // unit classes; "Truck" exists in the country's version too.
    static void WriteData()
    {
        WriteFile("Data/Design/Mission/mission_empty.mis", "[SIMU]\nGridSizeX=20\nGridSizeY=10\n");
        WriteFile("Data/Design/Mission/Harbour.mis",
                  "[MISSION]\nName=harbour\n[SIMU]\nGridSizeX=20\nGridSizeY=10\n"
                  "[CAMERA]\nALTITUDEMIN=1500\nALTITUDEMAX=9000\nJUMPMAXDISTANCE=250\nFOLLOWGROUND=1\n"
                  "GROUND_HEIGHT=40\n[FIRESTATION]\nInitialDispatch=Alpha\nInitialDispatchSpawnPoint=1\n");
        WriteFile("Data/Design/FireStation/Alpha.cfg",
                  "[FIRESTATION]\nName=Alpha\nUnit01=Fireman\nUnit02=Truck\nUnit03=Fireman\nUnit04=Fireman\n");
        WriteClass("Data/Design/Unit/Fireman.class", "FIREMAN");
        WriteClass("Data/Design/Unit/Truck.class", "FIREVEHICLE", "[CAPACITIES_PROPS]\nEmbarkCapacity = 3\n");
        WriteClass("Data/Design/Unit/Truck_us.class", "FIREVEHICLE", "[CAPACITIES_PROPS]\nEmbarkCapacity = 3\n");
        WriteClass("Data/Design/Thing.class", "ITEM");
        WriteClass("Data/Design/Camera.class", "CAMERA");
    }

    aenEntityManager* Entities() const { return world->GetEntityManager(); }
    vwMainInterface* Interface() const { return controller->GetMainInterface(); }
    vwStateManager* States() const { return Interface()->GetStateManager(); }
    vbaInterfaceEventStack* Events() const { return Interface()->GetServices()->GetEventStack(); }

    // A level-layer entity of the class file, at the origin.
    aenEntity* NewEntity(const char* name, const char* classPath)
    {
        return Entities()->CreateEntity(name, classPath, sbLEVEL_LEVEL, false, 0, 0, 0, 0, 0, 0);
    }

    // The mission "Harbour" loaded as a fresh mission through the world manager.
    void LoadHarbour()
    {
        ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Harbour.mis", nullptr, nullptr, 18, false));
    }

    // The types of the events queued now, oldest first.
    std::vector<int32_t> QueuedTypes() const
    {
        std::vector<int32_t> types;
        for (uint32_t i = 0; i < Events()->GetCount(); ++i)
            types.push_back(Events()->Get(i)->type);
        return types;
    }

    bool Reported(int32_t code, const std::string& text) const
    {
        return capture.Has(code, text);
    }

    kxErrorCapture capture{kxERR_TRACE, kxERR_FAILED, kxERR_WARNING};
    std::unique_ptr<amaMainController> controller;
    awdWorldManager* world = nullptr;
    std::unique_ptr<amaUnitComponents> units; // made once the property statics exist
};
