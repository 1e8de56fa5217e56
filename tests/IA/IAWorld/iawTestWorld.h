#pragma once
// Shared fixture of the AI manager, actor and behaviour tests: a whole simulation manager with a
// level grid (the shared simulation level), the AI manager initialised on it, and units made as the
// world manager makes them (simulation components, then AI components, placed and entered into level
// layer 0). Test commands can be registered with the simulation's command factory.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IADecision/iadCoActor.h"
#include "IA/IAWorld/iawIAManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"
#include "tests/support/tsSimuLevel.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

inline cglSFrameInfo iawTestStep(float dt = 0.04f)
{
    cglSFrameInfo step{};
    step.dt = dt;
    step.step = dt;
    step.clockScale = 1.0f;
    return step;
}

class iawWorldFixture : public weWorldFixture
{
protected:
    static constexpr uint32_t GRID = 64; // cells a side

    void SetUp() override
    {
        weWorldFixture::SetUp();
        level.Open(GRID);
        RegisterTestCommands();
        ia = std::make_unique<iawIAManager>();
        ia->Init(nullptr, simu.get());
        ia->Start();
        ia->LevelCreate(0, &level.levelProps);
        capture.Clear();
    }
    void TearDown() override
    {
        for (auto& e : entities)
        {
            ia->OnEntityLeaveLevel(0, e.get());
            simu->OnEntityLeaveLevel(0, e.get());
        }
        for (auto& e : entities)
        {
            ia->DestroyComponents(e.get());
            simu->DestroyComponents(e.get());
        }
        ia->LevelRelease(0);
        level.ReleaseLevel();
        ia->Release();
        ia.reset();
        level.Close();
        entities.clear();
        weWorldFixture::TearDown();
    }

    // A unit of the type at (x, y) cm, with every component the managers give it; entered into the
    // level layer unless told otherwise. Its capacity allows every action.
    // cls: the entity's class properties (its template), read by the components' setup; none by default.
    weEntity* Make(uint16_t type, float x = 150.0f, float y = 150.0f, uint32_t layer = 0, bool animated = true,
                   wpPropertySet* cls = nullptr)
    {
        auto entity = std::make_unique<weEntity>();
        entity->SetType(type);
        entity->SetGroup(2);
        const std::string name = "u" + std::to_string(entities.size());
        EXPECT_TRUE(entity->AssignUID(name.c_str()));
        if (animated)
            entity->SetFeatureFlags(weFEATURE_ANIMATED);
        if (cls)
            entity->GetPropertySet()->SetTemplate(cls);
        simu->CreateComponents(entity.get(), entity->GetPropertySet());
        if (auto* capacity = static_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY)))
            if (sacUnitCapacitiesSet* set = capacity->GetUnitSet())
            {
                sacCapacityActions& a = set->actions;
                a.canAttackFire = a.canMove = a.canBreak = a.canUse = a.canResupply = a.canRescue = true;
                a.canLadder = a.canRepair = a.canExtricate = a.canDemolish = a.canDetoxify = true;
                a.couldBeRescue = true;
            }
        ia->CreateComponents(entity.get(), entity->GetPropertySet());
        Place(entity.get(), x, y);
        simu->OnEntityEnterLevel(layer, entity.get());
        ia->OnEntityEnterLevel(layer, entity.get());
        entities.push_back(std::move(entity));
        return entities.back().get();
    }
    static void Place(weEntity* e, float x, float y)
    {
        auto* position = static_cast<sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION));
        if (!position)
            return;
        sbSPosition pose;
        pose.x = x;
        pose.y = y;
        pose.position = mmPnt3<float>(x, y, 0.0f);
        position->Place(pose);
    }
    static iadCoActor* Actor(const weEntity* e)
    {
        return static_cast<iadCoActor*>(e->GetComponent(weCOMP_IAD_ACTOR));
    }
    static iacCoCommandStack* Stack(const weEntity* e)
    {
        return static_cast<iacCoCommandStack*>(e->GetComponent(weCOMP_IAC_COMMAND_STACK));
    }
    // Called before the AI registers its names, so that test creators of the same names win.
    virtual void RegisterTestCommands() {}
    // Registers a creator under the name with the simulation's command factory (first record wins).
    void RegisterCommand(const char* name, sbCommandCreator creator, void* user = nullptr)
    {
        simu->GetCommandFactory()->Register({kxString(name), creator, user});
    }
    void Step(int n = 1, float dt = 0.04f)
    {
        const cglSFrameInfo step = iawTestStep(dt);
        for (int i = 0; i < n; ++i)
            ia->UpdateActors(&step);
    }

    tsSimuLevel level; // the simulation manager on level layer 0, GRID cells a side
    std::unique_ptr<swSimuManager>& simu = level.simu;
    std::unique_ptr<iawIAManager> ia;
    std::vector<std::unique_ptr<weEntity>> entities;
};
