/*
 * Sets up a running aenEntityManager for tests and gives them short ways to make entities and see
 * what became of them. SetUp builds on the base fixture: class files and component lists come
 * first, then the events and services, and the manager last. Observers registered with the manager
 * write into a static list that tests read. Teardown goes through ReleaseWorld, which the base
 * TearDown calls while the hub and the component manager still exist.
 */
#pragma once
// Fixture of the entity manager tests: the global manager over the fixture's hub, with a hidden set,
// an active-entity list, the simulation events, the interface services and the console's
// instruction table, observers that record what they see, and class files of every kind used.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityGroup.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuBase/sbHiddenEntities.h"
#include "SIMU/SimuBase/sbSimuEvents.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewMenu/vmPageLoading.h"
#include "tests/APPLI/AppliEntity/aenTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>


class aenEntityManagerTest : public aenWorldFixture
{
protected:
    // What the manager's observers saw, as "<event> <entity name>".
    static inline std::vector<std::string> s_seen;

    // The observers are static because the manager takes plain function pointers; that is also why
    // they record into static members.
    static void OnCreated(weEntity* entity, void*)
    {
        s_seen.push_back(std::string("created ") + entity->GetName().GetText());
    }
    static void OnTrashed(weEntity* entity, void*)
    {
        s_seen.push_back(std::string("trashed ") + entity->GetName().GetText());
    }
    static void OnAdded(aenEntityGroup* group, weEntity* member, void*)
    {
        s_seen.push_back(std::string("added ") + member->GetName().GetText() + " to " + group->GetName().GetText());
    }
    static void OnRemoved(aenEntityGroup* group, weEntity* member, void*)
    {
        s_seen.push_back(std::string("removed ") + member->GetName().GetText() + " from " + group->GetName().GetText());
    }

    // Counts calls of CountProgress, which a test can install as vmPageLoading::s_ProgressHook;
    // SetUp doesn't install it.
    static inline int s_progress = 0;
    static void CountProgress()
    {
        ++s_progress;
    }

    void SetUp() override
    {
        // Has to run first: it creates the data folder, the hub and the component manager that the
        // lines below use.
        aenWorldFixture::SetUp();
        WriteClass("Design/Unit/Fireman", "FIREMAN", "FeaturesAuto = 1\n");
        WriteClass("Design/Unit/Truck", "FIREVEHICLE", "FeaturesAuto = 1\n");
        WriteClass("Design/Crate", "ITEM");
        WriteClass("Design/Civilian", "CHARACTER");
        WriteClass("Design/Wire", "CONTACT");
        WriteClass("Design/base_StaticItem", "STATIC_ITEM");
        WriteClass("Design/base_Group", "GROUP");
        // One node serves both the unit and the item components. The base fixture owns it and
        // frees it after ReleaseWorld.
        unitNode = NewNode("unit");
        components->nodes[weCOMP_DU_UNIT] = unitNode;
        components->nodes[weCOMP_DI_ITEM] = unitNode;
        // Types missing from componentsByType, such as groups, get no components.
        const std::vector<uint16_t> unit = {weCOMP_SB_ENTITY_POSITION, weCOMP_SB_COMMUN_ENTITY, weCOMP_DU_UNIT};
        components->componentsByType[sbENTITY_FIREMAN] = unit;
        components->componentsByType[sbENTITY_FIREVEHICLE] = unit;
        components->componentsByType[sbENTITY_CIVIL] = unit;
        components->componentsByType[sbENTITY_ITEM] = {weCOMP_SB_ENTITY_POSITION, weCOMP_DI_ITEM};

        ASSERT_TRUE(sbSimuEvents::s_Create());
        services = std::make_unique<vbaServices>();
        services->Create();
        // The instruction table isn't released in ReleaseWorld, so a later test in the same
        // process may find it already there.
        if (!kxInstruction::s_GetInstance())
            kxInitDecodeInstruction();
        manager = aenEntityManager::s_Create(hub.get(), &statistics);
        manager->SetHiddenEntities(&hidden);
        manager->SetActiveEntityList(&active);
        manager->Create();
        manager->Start();
        manager->AddEntityObserver(aenEntityObserver{&OnCreated, &OnTrashed, nullptr});
        manager->AddGroupObserver(aenGroupObserver{&OnRemoved, &OnAdded, nullptr});
        // The static records outlive a test, so leftovers of the previous one are dropped here,
        // along with anything seen during setup.
        s_seen.clear();
        s_progress = 0;
    }
    void ReleaseWorld() override
    {
        // The hook is a static too and would otherwise still be set in the next test.
        vmPageLoading::s_ProgressHook = nullptr;
        // The manager goes before the services and events that were created ahead of it.
        aenEntityManager::s_Destroy();
        services.reset();
        sbSimuEvents::s_Destroy();
    }

    aenEntity* Create(const char* name, const char* classPath, uint32_t levelType = 0, float x = 0, float y = 0)
    {
        // A failed creation is reported by EXPECT, which doesn't stop the test, and null is then
        // returned; callers that go on must allow for that.
        aenEntity* entity = manager->CreateEntity(name, classPath, levelType, false, x, y, 0, 0, 0, 0);
        EXPECT_NE(entity, nullptr) << classPath;
        return entity;
    }
    aenEntity* Fireman(const char* name, uint32_t levelType = 0)
    {
        return Create(name, "Data\\Design\\Unit\\Fireman.class", levelType);
    }
    // Makes the group in two steps, NewEntity and then SetupEntity, instead of through
    // CreateEntity. The cast is unchecked and relies on the type sbENTITY_GROUP asked for here.
    aenEntityGroup* Group(const char* name)
    {
        aenEntity* group = manager->NewEntity({"data\\design\\base_group.class", sbENTITY_GROUP, 0, 0xFFFF, true});
        EXPECT_TRUE(manager->SetupEntity(name, group, 0, false, 0, 0, 0, 0, 0, 0));
        return static_cast<aenEntityGroup*>(group);
    }
    // Compares the pointer as well as the UID, so another entity found under the same UID doesn't
    // count.
    bool InTrash(aenEntity* entity) const { return manager->GetTrashList().FindByUID(entity->GetUID()) == entity; }
    bool Live(aenEntity* entity) const { return manager->FindLiveEntity(entity->GetUID()) == entity; }
    // Reads the event stack without taking anything off it, so a second call returns the earlier
    // UIDs again.
    std::vector<int32_t> DeselectedUIDs() const
    {
        std::vector<int32_t> uids;
        vbaInterfaceEventStack* stack = services->GetEventStack();
        for (uint32_t i = 0; i < stack->GetCount(); ++i)
            if (stack->Get(i)->type == vbaEVENT_ENTITY_DESELECTED)
                uids.push_back(stack->Get(i)->argument1);
        return uids;
    }
    static std::vector<std::string> Names(const kxVector<aenEntity*>& entities)
    {
        std::vector<std::string> names;
        for (aenEntity* e : entities)
            names.push_back(e->GetName().GetText());
        return names;
    }

    // The manager gets the addresses of these three objects. They are members, so they outlast it:
    // ReleaseWorld destroys it before the fixture itself goes.
    wpPropertySet statistics;
    sbHiddenEntities hidden;
    sacActiveEntityList active;
    std::unique_ptr<vbaServices> services;
    // Not owned through this pointer; s_Create and s_Destroy manage its life, and it dangles after
    // ReleaseWorld.
    aenEntityManager* manager = nullptr;
    sgGraphic* unitNode = nullptr;
};
