#pragma once
// Shared fixture of the spatial model tests: entities of the level UID group with the components the
// grid reads (entity position, hot point), owned by the fixture and destroyed before the world
// statics, and small pose helpers.
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <memory>
#include <string>
#include <vector>

inline sbSPosition sbTestPose(float x, float y, float z = 0.0f, float heading = 0.0f)
{
    sbSPosition p;
    p.x = x;
    p.y = y;
    p.heading = heading;
    p.position = mmPnt3<float>(x, y, z);
    p.rotation = mmPnt3<float>(0.0f, 0.0f, heading);
    return p;
}

class sbSpatialFixture : public weWorldFixture
{
protected:
    void TearDown() override
    {
        components.clear(); // they read their entity's property set while dying
        nodes.clear();
        entities.clear();
        weWorldFixture::TearDown();
    }

    // An entity of the level group (2) with a UID.
    weEntity* MakeEntity(uint16_t type, const char* name = nullptr)
    {
        auto entity = std::make_unique<weEntity>();
        entity->SetType(type);
        entity->SetGroup(2);
        const std::string fallback = "entity" + std::to_string(entities.size());
        EXPECT_TRUE(entity->AssignUID(name ? name : fallback.c_str()));
        entities.push_back(std::move(entity));
        return entities.back().get();
    }

    // An entity with an entity position (placed at the pose, linked with the entity's UID).
    sbCoEntityPosition* MakePositioned(uint16_t type, const sbSPosition& pose, weEntity** out = nullptr)
    {
        weEntity* entity = MakeEntity(type);
        auto position = std::make_unique<sbCoEntityPosition>();
        position->Init(entity, entity->GetPropertySet(), weCOMP_SB_ENTITY_POSITION);
        position->Link(entity->GetUID());
        position->Place(pose);
        entity->AddComponent(position.get());
        sbCoEntityPosition* raw = position.get();
        components.push_back(std::move(position));
        if (out)
            *out = entity;
        return raw;
    }

    // A hot point at the pose with the given ranges.
    sfiCoHotPoint* MakeHotPoint(const sbSPosition& pose, bool active, float heat, float life,
                                weEntity** out = nullptr)
    {
        weEntity* entity = nullptr;
        MakePositioned(sbENTITY_HOTPOINT, pose, &entity);
        auto hot = std::make_unique<sfiCoHotPoint>();
        hot->Init(entity, entity->GetPropertySet(), weCOMP_SFI_HOT_POINT);
        hot->SetActivated(active);
        hot->SetHeatRange(heat);
        hot->SetLifeDamageRange(life);
        entity->AddComponent(hot.get());
        sfiCoHotPoint* raw = hot.get();
        components.push_back(std::move(hot));
        if (out)
            *out = entity;
        return raw;
    }

    // A graphic node owned by the fixture (not part of any scene) with a local box.
    sgGraphic* MakeNode(const mmAABB& box, uintptr_t user = 0)
    {
        auto node = std::make_unique<sgGraphic>();
        node->SetBoundingBox(box);
        node->SetUserData(user);
        nodes.push_back(std::move(node));
        return nodes.back().get();
    }

    std::vector<std::unique_ptr<weComponent>> components;
    std::vector<std::unique_ptr<sgGraphic>> nodes;
    std::vector<std::unique_ptr<weEntity>> entities;
};
