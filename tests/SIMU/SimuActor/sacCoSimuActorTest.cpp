// Embarking passengers into a vehicle: what it marks on the passenger and what it refuses.
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class sacCoSimuActorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
    }
    void TearDown() override
    {
        for (auto& entity : entities)
            for (uint16_t id : {weCOMP_SAC_UNIT, weCOMP_SAC_CAPACITY})
                if (weComponent* component = entity->GetComponent(id))
                {
                    entity->RemoveComponent(component);
                    delete component;
                }
        entities.clear();
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
    }
    // An entity of that UID with a unit component and, when asked, a capacity component.
    weEntity* Unit(uint32_t uid, bool unit, bool capacity)
    {
        entities.push_back(std::make_unique<weEntity>());
        weEntity* entity = entities.back().get();
        entity->SetUID(uid);
        entity->SetType(sbENTITY_FIREMAN); // a capacity set needs a unit's type
        if (unit)
        {
            auto* component = new sacCoUnit;
            component->Init(entity, entity->GetPropertySet(), weCOMP_SAC_UNIT);
            component->Link(uid);
            entity->AddComponent(component);
        }
        if (capacity)
        {
            auto* component = new sacCoCapacity;
            component->Init(entity, entity->GetPropertySet(), weCOMP_SAC_CAPACITY);
            entity->AddComponent(component);
        }
        return entity;
    }
    static sacCoUnit* UnitOf(weEntity* entity) { return static_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT)); }

    std::vector<std::unique_ptr<weEntity>> entities;
};

TEST_F(sacCoSimuActorTest, APassengerIsMarkedEmbarkedAndListedOnce)
{
    weEntity* truck = Unit(5000001, true, false);
    weEntity* fireman = Unit(5000002, true, true);
    sacCoUnit* vehicle = UnitOf(truck);
    EXPECT_TRUE(vehicle->Embark(fireman));
    EXPECT_TRUE(vehicle->Embark(fireman));
    EXPECT_TRUE(static_cast<sacCoCapacity*>(fireman->GetComponent(weCOMP_SAC_CAPACITY))->IsEmbarked());
    EXPECT_EQ(vehicle->GetPassengers(), (kxVector<uint32_t>{5000002}));
}

TEST_F(sacCoSimuActorTest, NothingThatCannotRideIsTakenAboard)
{
    weEntity* truck = Unit(5000001, true, false);
    weEntity* crate = Unit(5000003, false, false);
    weEntity* walker = Unit(5000004, false, true); // a capacity component alone is enough
    sacCoUnit* vehicle = UnitOf(truck);
    EXPECT_FALSE(vehicle->Embark(nullptr));
    EXPECT_FALSE(vehicle->Embark(truck)) << "not into itself";
    EXPECT_FALSE(vehicle->Embark(crate));
    EXPECT_TRUE(vehicle->Embark(walker));
    EXPECT_EQ(vehicle->GetPassengers(), (kxVector<uint32_t>{5000004}));
    EXPECT_EQ(truck->GetComponent(weCOMP_SAC_CAPACITY), nullptr);
}
