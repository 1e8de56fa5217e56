// The editor shapes: an entity with a position gets a shape whose node is hidden while shapes are
// not shown, sized and coloured by its class's "ENTITY_SHAPE" values, and saved with its entity.
#include "DISPLAY/DisplayEditor/dedCoShape.h"
#include "DISPLAY/DisplayEditor/dedDisplayEditor.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wbEnumProperty.h"
#include "WORLD/WorldBase/wbRGBAProperty.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Builds entities by hand and lets the editor add its shape component, with no level or world
// around them. The fixture owns the entities, positions and class values, so the order in TearDown
// matters.
class dedShapes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Properties and property sets need their static tables before any entity or class set is
        // made; TearDown releases them last and in the reverse order.
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        editor = std::make_unique<dedDisplayEditor>();
    }
    void TearDown() override
    {
        for (auto& entity : entities)
        {
            // The entity's set refers to classValues by plain pointer, so the link is cut before
            // either of them goes.
            entity->GetPropertySet()->SetTemplate(nullptr);
            // Has to run while the entity is alive and the editor exists, as the shape is on the
            // entity and in the editor's list.
            editor->DestroyComponents(entity.get());
            // The position belongs to the positions vector, so it is taken off the entity before
            // both are destroyed.
            if (weComponent* position = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION))
                entity->RemoveComponent(position);
        }
        entities.clear();
        positions.clear();
        editor.reset();
        classValues.reset();
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
    }

    // An entity of the type, with a position component or without, given its components; its class's
    // values are those of classValues when set.
    weEntity* Make(uint16_t type, bool withPosition)
    {
        // Entities are held by pointer, so the addresses given to tests and components stay valid
        // as the vector grows.
        entities.push_back(std::make_unique<weEntity>());
        weEntity* entity = entities.back().get();
        entity->SetType(type);
        // Set before the components are created, so that the shape finds the class's values when
        // it is made.
        if (classValues) entity->GetPropertySet()->SetTemplate(classValues.get());
        if (withPosition)
        {
            positions.push_back(std::make_unique<sbCoSimplePosition>());
            // The qualified name calls the base class's Init and bypasses a version in
            // sbCoSimplePosition.
            positions.back()->weComponent::Init(entity, entity->GetPropertySet(), weCOMP_SB_SIMPLE_POSITION);
            entity->AddComponent(positions.back().get());
        }
        // Comes last because the editor makes a shape only for an entity that already has its
        // position.
        editor->CreateComponents(entity, entity->GetPropertySet());
        return entity;
    }
    static dedCoShape* ShapeOf(weEntity* entity)
    {
        // The component's id is the only proof of its type here. A missing component stays null
        // through the cast.
        return static_cast<dedCoShape*>(entity->GetComponent(weCOMP_DED_SHAPE));
    }

    std::unique_ptr<dedDisplayEditor> editor;
    std::unique_ptr<wpPropertySet> classValues;
    std::vector<std::unique_ptr<sbCoSimplePosition>> positions;
    std::vector<std::unique_ptr<weEntity>> entities;
};
} // namespace

TEST_F(dedShapes, AnEntityWithAPositionGetsAShapeHiddenWhenItEnters)
{
    const struct
    {
        const char* what;
        uint16_t type;
        bool position, shaped;
    } cases[] = {
        {"a way-point with a position", sbENTITY_WAYPOINT, true, true},
        {"a way-point without", sbENTITY_WAYPOINT, false, false},
        {"an item: its shape merges under its model", sbENTITY_ITEM, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        weEntity* entity = Make(c.type, c.position);
        dedCoShape* shape = ShapeOf(entity);
        ASSERT_EQ(shape != nullptr, c.shaped);
        if (!shape) continue;
        ASSERT_NE(shape->GetShape(), nullptr);
        EXPECT_EQ(shape->GetNode(), shape->GetShape());
        // The node carries its entity's address, which leads from a shape back to what it stands
        // for.
        EXPECT_EQ(shape->GetShape()->GetUserData(), reinterpret_cast<uintptr_t>(entity));
        EXPECT_FLOAT_EQ(shape->GetShape()->GetSize(), dedCoShape::DEFAULT_SIZE);
        // The packed colour has alpha in the top byte, then red, green and blue.
        EXPECT_EQ(shape->GetShape()->GetColour(), 0xFFFF0000u) << "opaque red";
        // A shape is made visible; hiding happens only when the entity enters the level.
        EXPECT_FALSE(shape->GetShape()->IsHidden());
        editor->OnEntityEnterLevel(0, entity);
        EXPECT_TRUE(shape->GetShape()->IsHidden()) << "shapes are not shown";
        // The list holds shapes of entities in the level. Each case leaves again, so the count is
        // 1 every time.
        EXPECT_EQ(editor->GetShapes().size(), 1u);
        editor->OnEntityLeaveLevel(0, entity);
        EXPECT_TRUE(editor->GetShapes().empty());
    }
    // Shown shapes stay visible as their entity enters.
    editor->SetShowEntityShapes(true);
    weEntity* shown = Make(sbENTITY_WAYPOINT, true);
    editor->OnEntityEnterLevel(0, shown);
    EXPECT_FALSE(ShapeOf(shown)->GetShape()->IsHidden());
    // Destroying the components takes the shape out of the list and off the entity.
    editor->DestroyComponents(shown);
    EXPECT_EQ(ShapeOf(shown), nullptr);
    EXPECT_TRUE(editor->GetShapes().empty());
}

TEST_F(dedShapes, SizeAndColourComeFromTheClassAndBackFromTheBlock)
{
    classValues = std::make_unique<wpPropertySet>();
    // The text lists red, green, blue, alpha, while the packed value starts with alpha:
    // "0,255,0,255" becomes 0xFF00FF00.
    const kxString hundred("100"), green("0,255,0,255");
    ASSERT_TRUE(
        classValues->DeclareF32("ENTITY_SHAPE", "Size", nullptr, wpFLAG_KEPT, "")->FromString(&hundred));
    ASSERT_TRUE(
        classValues->DeclareRGBA("ENTITY_SHAPE", "Color", nullptr, wpFLAG_KEPT, "")->FromString(&green));
    dedCoShape* shape = ShapeOf(Make(sbENTITY_WAYPOINT, true));
    ASSERT_NE(shape, nullptr);
    EXPECT_FLOAT_EQ(shape->GetShape()->GetSize(), 100.0f);
    EXPECT_EQ(shape->GetShape()->GetColour(), 0xFF00FF00u);

    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(shape->Serialize(out, 18));
    // Entities made earlier still point to the class set, so they let go of it before it is freed.
    for (auto& entity : entities)
        entity->GetPropertySet()->SetTemplate(nullptr);
    classValues.reset(); // the next way-point has the defaults
    dedCoShape* read = ShapeOf(Make(sbENTITY_WAYPOINT, true));
    // Shows that this shape starts from the default, so the 100 found after reading can only come
    // from the block.
    ASSERT_FLOAT_EQ(read->GetShape()->GetSize(), dedCoShape::DEFAULT_SIZE);
    kxStreamBin in;
    in.CopyFrom(out.GetBuffer(), out.GetSize(), 0);
    in.SetDirection(kxSTREAM_READ);
    ASSERT_TRUE(read->Serialize(in, 18));
    // Reading must use up exactly what was written, or whatever follows in a stream would be read
    // from the wrong place.
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_FLOAT_EQ(read->GetShape()->GetSize(), 100.0f);
    EXPECT_EQ(read->GetShape()->GetColour(), 0xFF00FF00u);

    // A block cut short fails.
    kxStreamBin cut;
    // Six bytes short, so the block's beginning is still valid and the read fails further on.
    cut.CopyFrom(out.GetBuffer(), out.GetSize() - 6, 0);
    cut.SetDirection(kxSTREAM_READ);
    EXPECT_FALSE(read->Serialize(cut, 18));
}

TEST_F(dedShapes, EveryPositionedEntityGetsAShapeOfTheDefaultsWithoutClassKeys)
{
    // No class values are set here, so size and type are the defaults whatever the entity's type
    // is.
    for (uint16_t type : {sbENTITY_ITEM, sbENTITY_TRIGGER, sbENTITY_SOUND, sbENTITY_FIREMAN})
    {
        SCOPED_TRACE(type);
        dedCoShape* shape = ShapeOf(Make(type, true));
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->GetShape()->GetType(), 1u);
        EXPECT_FLOAT_EQ(shape->GetShape()->GetSize(), dedCoShape::DEFAULT_SIZE);
        EXPECT_EQ(ShapeOf(Make(type, false)), nullptr) << "no position, no shape";
    }
}

TEST_F(dedShapes, SettingColourOrSizeChangesTheNodeAtOnce)
{
    weEntity* entity = Make(sbENTITY_WAYPOINT, true);
    dedCoShape* shape = ShapeOf(entity);
    wpPropertySet* props = entity->GetPropertySet();
    const kxString size("250"), blue("0,0,255,128");
    // The change goes through the entity's property set, as an editor would do it, and reaches the
    // node with no update call between.
    ASSERT_TRUE(props->GetProperty("ENTITY_SHAPE", "Size")->FromString(&size));
    EXPECT_FLOAT_EQ(shape->GetShape()->GetSize(), 250.0f);
    ASSERT_TRUE(props->GetProperty("ENTITY_SHAPE", "Color")->FromString(&blue));
    // 128 is 0x80 and lands in the alpha byte, 255 in the blue one: 0x800000FF.
    EXPECT_EQ(shape->GetShape()->GetColour(), 0x800000FFu);

    // Released, the shape takes its properties with it: nothing left points into a freed component.
    editor->DestroyComponents(entity);
    EXPECT_EQ(props->GetProperty("ENTITY_SHAPE", "Size"), nullptr);
    EXPECT_EQ(props->GetProperty("ENTITY_SHAPE", "Color"), nullptr);
}

TEST_F(dedShapes, ALoadedShapeKeepsItsTypeAndANewerBlockIsReportedAndReadAsTheCurrentOne)
{
    classValues = std::make_unique<wpPropertySet>();
    const kxString cube("3"), size("80");
    // The enum is set by its number as text, so the first shape's node is made with type 3.
    ASSERT_TRUE(classValues->DeclareEnum("ENTITY_SHAPE", "Shape", nullptr, wpFLAG_KEPT, "")->FromString(&cube));
    ASSERT_TRUE(classValues->DeclareF32("ENTITY_SHAPE", "Size", nullptr, wpFLAG_KEPT, "")->FromString(&size));
    dedCoShape* saved = ShapeOf(Make(sbENTITY_WAYPOINT, true));
    ASSERT_EQ(saved->GetShape()->GetType(), 3u);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(saved->Serialize(out, 18));
    for (auto& entity : entities)
        entity->GetPropertySet()->SetTemplate(nullptr);
    classValues.reset();

    // Version 2 is read without a report. Version 3 is reported once, yet the same bytes are then
    // read in the same layout and the load succeeds.
    for (const uint8_t version : {uint8_t(2), uint8_t(3)})
    {
        SCOPED_TRACE(int(version));
        dedCoShape* read = ShapeOf(Make(sbENTITY_WAYPOINT, true));
        // A copy, so that changing the version leaves the written stream intact for the next pass.
        std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
        // The tag takes the first four bytes, 0 to 3, which puts the version at index 4.
        bytes[4] = version; // after the BEGIN tag
        kxStreamBin in;
        in.CopyFrom(bytes.data(), uint32_t(bytes.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        // A capture for this pass alone, so the report for version 3 is not mixed with the other
        // pass.
        kxErrorCapture reports({kxERR_FAILED});
        ASSERT_TRUE(read->Serialize(in, 18));
        EXPECT_EQ(in.GetRemaining(), 0u);
        EXPECT_EQ(read->GetShape()->GetType(), 1u) << "the node keeps the type it was made with";
        // 80 is the saved size, so the values after the version byte were read in both passes.
        EXPECT_FLOAT_EQ(read->GetShape()->GetSize(), 80.0f);
        const std::vector<std::string> expected =
            version > 2 ? std::vector<std::string>{"Incompatible file version. Unable to load file"}
                        : std::vector<std::string>{};
        EXPECT_EQ(reports.Texts(kxERR_FAILED), expected);
    }
}
