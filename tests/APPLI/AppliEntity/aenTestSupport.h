#pragma once
// Shared fixture of the entity-layer tests: a fresh data folder (the working folder) with class
// files, the property statics and caches, the program's four UID groups, a manager hub holding one
// recording component manager that gives each entity the components of its type, and scene nodes
// that live as long as the test.
#include "APPLI/AppliEntity/aenManagerAccess.h"
#include "DISPLAY/DisplayEditor/dedCoShape.h"
#include "DISPLAY/DisplayFire/dfCoFire.h"
#include "DISPLAY/DisplayItem/diCoItem.h"
#include "DISPLAY/DisplayItem/diCoParticles.h"
#include "DISPLAY/DisplayLevel/dlCoLight.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuActor/sacCoExplosion.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbCoWaypoint.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpINIDatabase.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldBase/wpPropertySetDatabase.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"
#include "tests/KXLIB/Core/kxStreamTestBytes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The enumeration line of the "Type" key of class files.
inline const char* aenTypeEnumLine()
{
    return "Type#TYPE = ENUM INVALID CHARACTER ITEM ROOM OPENING CAMERA SETTINGS LEVEL WAYPOINT CONTACT CLONE "
           "HOTPOINT SMOKEPOINT FIREMAN FIREVEHICLE GROUP TRIGGER LIGHT CIVIL STATIC_ITEM SOUND\n";
}

// A component manager that gives each entity components by its type and records the entity hooks it
// receives as "<operation> <level type> <entity name>".
class aenTestComponentManager : public weComponentManager
{
public:
    aenTestComponentManager() { SetName("TestManager"); }

    // Components created for every entity of a type: id -> factory. Unlisted types get none.
    std::map<uint16_t, std::vector<uint16_t>> componentsByType;
    // Scene node given to the display components of the next entities, by component id.
    std::map<uint16_t, sgINode*> nodes;
    std::vector<std::string> calls;

    void CreateComponents(weEntity* entity, wpPropertySet* props) override
    {
        calls.push_back("Create " + std::string(entity->GetPropertySet()->GetName().GetText()));
        auto it = componentsByType.find(entity->GetType());
        if (it == componentsByType.end())
            return;
        for (uint16_t id : it->second)
        {
            weComponent* component = Make(id);
            component->Init(entity, props, id);
            entity->AddComponent(component);
        }
    }
    void DestroyComponents(weEntity* entity) override { calls.push_back("Destroy " + Name(entity)); }
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override
    {
        calls.push_back("Enter " + std::to_string(levelType) + " " + Name(entity));
    }
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override
    {
        calls.push_back("Leave " + std::to_string(levelType) + " " + Name(entity));
    }
    void OnEntityChangeLevel(uint32_t levelType, weEntity* entity) override
    {
        calls.push_back("Change " + std::to_string(levelType) + " " + Name(entity));
    }

private:
    static std::string Name(weEntity* entity) { return entity->GetName().GetText(); }

    weComponent* Make(uint16_t id)
    {
        switch (id)
        {
        case weCOMP_SB_SIMPLE_POSITION:
            return new sbCoSimplePosition;
        case weCOMP_SB_ENTITY_POSITION:
            return new sbCoEntityPosition;
        case weCOMP_SB_WAYPOINT:
            return new sbCoWaypoint;
        case weCOMP_SB_COMMUN_ENTITY:
            return new sbCoCommunEntity;
        case weCOMP_SAC_EXPLOSION:
            return new sacCoExplosion;
        case weCOMP_SAC_LOGICAL_STATE:
            return new sacCoLogicalState;
        case weCOMP_DI_PARTICLES:
            return new diCoParticles;
        case weCOMP_DI_ITEM:
        {
            auto* c = new diCoItem;
            c->SetNode(NodeFor(id));
            return c;
        }
        case weCOMP_DED_SHAPE:
        {
            auto* c = new dedCoShape;
            c->SetNode(NodeFor(id));
            return c;
        }
        case weCOMP_DF_FIRE:
        {
            auto* c = new dfCoFire;
            c->SetNode(NodeFor(id));
            return c;
        }
        case weCOMP_DU_UNIT:
        {
            auto* c = new duCoUnit;
            c->SetNode(NodeFor(id));
            return c;
        }
        case weCOMP_DL_LIGHT:
        {
            auto* c = new dlCoLight;
            c->SetNode(NodeFor(id));
            return c;
        }
        default:
            return new weComponent;
        }
    }
    sgINode* NodeFor(uint16_t id)
    {
        auto it = nodes.find(id);
        return it != nodes.end() ? it->second : nullptr;
    }
};

class aenWorldFixture : public kxFileTestFolder
{
protected:
    void SetUp() override
    {
        kxFileTestFolder::SetUp();
        globals.emplace();
        ASSERT_TRUE(globals->IsReady());
        uids = wbUIDController::s_Get();
        inis = wpINIDatabase::s_Get();
        classes = wpPropertySetDatabase::s_Get();
        hub = std::make_unique<aenManagerAccess>();
        components = std::make_unique<aenTestComponentManager>();
        hub->AddManager(components.get());
    }
    void TearDown() override
    {
        ReleaseWorld(); // the derived fixture's entities and managers go first
        hub.reset();
        components.reset();
        nodes.clear();
        weEntity::s_SetNamingHook(nullptr, nullptr);
        globals.reset();
        kxFileTestFolder::TearDown();
    }
    virtual void ReleaseWorld() {}

    // A class file "Data/<path>.class" of the type with extra lines.
    static void WriteClass(const std::string& path, const char* type, const std::string& extra = "")
    {
        WriteFile("Data/" + path + ".class",
                  std::string("[ENTITY]\nType = ") + type + "\n" + aenTypeEnumLine() + extra);
    }

    // A graphic node owned by the fixture.
    sgGraphic* NewNode(const char* name, float radius = 10.0f)
    {
        nodes.push_back(std::make_unique<sgGraphic>());
        sgGraphic* node = nodes.back().get();
        node->SetName(name);
        node->SetBoundingSphere(mmSphere(mmPnt3<float>(), radius));
        return node;
    }

    std::vector<std::string> Reports(int32_t code) const
    {
        return capture.Texts(code);
    }

    kxErrorCapture capture{kxERR_ASSERT, kxERR_TRACE, kxERR_FAILED, kxERR_WARNING};
    std::optional<weWorldGlobals> globals;
    wbUIDController* uids = nullptr;
    wpINIDatabase* inis = nullptr;
    wpPropertySetDatabase* classes = nullptr;
    std::unique_ptr<aenManagerAccess> hub;
    std::unique_ptr<aenTestComponentManager> components;
    // Declared last: nodes outlive nothing that points at them (they go first in TearDown's order).
    std::vector<std::unique_ptr<sgGraphic>> nodes;
};
