// The actor manager's grid observer: a static ladder placed or moved on the grid gives the path
// search its strap from the "climbdown" dummy to the "climbout" dummy.
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbSGridEntity.h"
#include "SIMU/SimuPath/spGraphStrap.h"
#include "tests/SIMU/SimuPath/spPathTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class sacActorManagerGridTest : public spPathFixture
{
protected:
    void SetUp() override
    {
        spPathFixture::SetUp();
        BuildLevel({"11.22"}, false);
        StartManager();
        actors.Init(nullptr);
        ASSERT_TRUE(actors.LevelCreate(0, nullptr, grid.get(), manager.get()));
    }
    void TearDown() override
    {
        actors.LevelRelease(0);
        actors.Release();
        spPathFixture::TearDown();
    }

    // An item of the item type whose model holds the named dummies, each at the centre of a cell.
    weEntity* Item(uint32_t itemType, const std::vector<std::pair<const char*, int32_t>>& dummies)
    {
        auto entity = std::make_unique<weEntity>();
        entity->SetType(sbENTITY_ITEM);
        entity->SetGroup(2);
        EXPECT_TRUE(entity->AssignUID(("item" + std::to_string(entities.size())).c_str()));
        auto item = std::make_unique<sacCoItem>();
        item->Init(entity.get(), entity->GetPropertySet(), weCOMP_SAC_ITEM);
        item->SetItemType(itemType);
        entity->AddComponent(item.get());
        auto commun = std::make_unique<sbCoCommunEntity>();
        commun->Init(entity.get(), entity->GetPropertySet(), weCOMP_SB_COMMUN_ENTITY);
        entity->AddComponent(commun.get());
        auto model = std::make_unique<sgGraphic>();
        for (const auto& [name, cell] : dummies)
        {
            auto* node = new sgGraphic; // owned by the model
            node->SetName(name);
            node->SetLocalPosition(spCentre(cell, 0));
            node->SetParent(model.get());
        }
        commun->BuildDummies(model.get(), entity.get());
        models.push_back(std::move(model));
        components.push_back(std::move(item));
        components.push_back(std::move(commun));
        entities.push_back(std::move(entity));
        return entities.back().get();
    }

    void Placed(weEntity* entity, uint32_t uid)
    {
        sbSGridEntity record;
        record.uid = uid;
        record.entity = entity;
        const sbGridObserver observer = actors.GetGridObserver();
        observer.add(record, observer.user);
    }
    void Moved(weEntity* entity)
    {
        sbSGridEntity record;
        record.uid = entity->GetUID();
        record.entity = entity;
        const sbGridObserver observer = actors.GetGridObserver();
        observer.move(record, observer.user);
    }

    spSectorRouteCalculator& Routes() { return manager->GetSectorRouteCalculator(); }

    sacActorManager actors;
    std::vector<std::unique_ptr<sgGraphic>> models;
};
} // namespace

TEST_F(sacActorManagerGridTest, AStaticLadderGivesTheWalkersItsStrap)
{
    weEntity* ladder = Item(3, {{"Dum_ClimbDown", 1}, {"Dum_ClimbOut", 3}});
    Placed(ladder, ladder->GetUID());
    ASSERT_EQ(Routes().GetStrapCount(), 1u);
    const spGraphStrap* strap = Routes().FindStrap(ladder->GetUID());
    ASSERT_NE(strap, nullptr);
    EXPECT_EQ(strap->kind, spSTRAP_STATIC_LADDER);

    Moved(ladder);
    Moved(ladder);
    EXPECT_EQ(Routes().GetStrapCount(), 1u) << "a ladder that moves keeps one strap";
    EXPECT_NE(Routes().FindStrap(ladder->GetUID()), nullptr);
}

TEST_F(sacActorManagerGridTest, OnlyAStaticLadderWithBothDummiesHasAStrap)
{
    struct Case
    {
        const char* name;
        uint32_t itemType;
        std::vector<std::pair<const char*, int32_t>> dummies;
        bool withUID;
    };
    const Case cases[] = {
        {"no climbout dummy", 3, {{"Dum_ClimbDown", 1}}, true},
        {"no climbdown dummy", 3, {{"Dum_ClimbOut", 3}}, true},
        {"a door", 1, {{"Dum_ClimbDown", 1}, {"Dum_ClimbOut", 3}}, true},
        {"a record without UID", 3, {{"Dum_ClimbDown", 1}, {"Dum_ClimbOut", 3}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        weEntity* item = Item(c.itemType, c.dummies);
        Placed(item, c.withUID ? item->GetUID() : 0);
        if (c.withUID)
            Moved(item);
        EXPECT_EQ(Routes().GetStrapCount(), 0u);
    }
}
