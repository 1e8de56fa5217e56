#pragma once
// One level of the simulation (20 x 20 cells) with the debug overlay built on it, its drawing recorded;
// entities of the level group placed at a point with a node that carries their pose.
#include "DISPLAY/DisplayEditor/dedDisplayEditor.h"
#include "tests/DISPLAY/DisplayEditor/dedDrawRecorder.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"
#include "tests/support/tsSimuLevel.h"

#include <memory>

class dedEditorFixture : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        ASSERT_TRUE(level.Open(20, false));
        editor = std::make_unique<dedDisplayEditor>();
        ASSERT_TRUE(editor->Build(nullptr, nullptr, level.GetSimu(), nullptr, nullptr));
        ASSERT_TRUE(editor->LevelCreate(0, nullptr));
    }
    void TearDown() override
    {
        for (auto& entity : entities)
            editor->DestroyComponents(entity.get());
        editor->LevelRelease(0);
        editor->Release();
        editor.reset();
        components.clear();
        level.Close();
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
        sbSpatialFixture::TearDown();
    }

    // An entity of the type with an entity position whose node stands at the point (cm).
    weEntity* Placed(uint16_t type, const mmPnt3<float>& at)
    {
        weEntity* entity = nullptr;
        sbCoEntityPosition* position = MakePositioned(type, sbTestPose(at.x, at.y, at.z), &entity);
        sgGraphic* node = MakeNode(mmAABB(-10, -20, 0, 10, 20, 30));
        mmMatrix44 world;
        world.SetIdentity();
        world.SetTranslation(at);
        node->SetLocalMatrix(world);
        position->AttachNode(node);
        return entity;
    }

    tsSimuLevel level;
    std::unique_ptr<dedDisplayEditor> editor;
    dedDrawRecorder draw;
};
