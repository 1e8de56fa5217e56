/*
 * Drives a position component through its public calls and checks the pose it holds, the pose its
 * node shows and the bytes it streams. The fixture builds a fresh entity, node and component for a
 * test and initialises the component, while attaching the node is left to the test. A pose goes in
 * through Place, Move, a property write or Serialize. It comes out through GetPosition for the
 * logical pose, and through GetGraphicPosition or the node's matrix for the displayed one. The
 * stream tests compare against blocks assembled byte by byte, or feed one component's output to
 * another.
 */
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
constexpr float PI = 3.14159265358979f;

// The pose stores x, y and the z rotation twice, so both copies are filled from the same arguments
// and a test starts from a consistent pose.
sbSPosition Pose(float x, float y, float z, float rx = 0, float ry = 0, float rz = 0)
{
    sbSPosition p;
    p.x = x;
    p.y = y;
    p.heading = rz;
    p.position = mmPnt3<float>(x, y, z);
    p.rotation = mmPnt3<float>(rx, ry, rz);
    return p;
}

// Reads the matrix of the node itself, so a test sees what really reached the node and not what
// the component reports about it.
mmPnt3<float> NodeTranslation(sgINode& node)
{
    mmPnt3<float> t;
    node.GetLocalMatrix().GetTranslation(t);
    return t;
}

// Copies the raw bytes in the host's byte order, with no length or padding, so consecutive calls
// build a packed record.
void Append(std::vector<uint8_t>& out, const void* data, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(data);
    out.insert(out.end(), b, b + n);
}
// Integer constants in the braces become floats first, so {999, 999} appends eight bytes of float
// data.
void AppendF(std::vector<uint8_t>& out, std::initializer_list<float> values)
{
    for (float v : values)
        Append(out, &v, 4);
}
void AppendTag(std::vector<uint8_t>& out, uint32_t tag)
{
    Append(out, &tag, 4);
}
} // namespace

class sbCoSimplePositionTest : public weWorldFixture
{
protected:
    // The entity, its node and its component live between the fixture's set-up and tear-down of the
    // property statics.
    struct World
    {
        // Members are destroyed in reverse order, so the component goes before the node and the
        // entity it was given pointers to.
        weEntity entity;
        sgGraphic node;
        sbCoSimplePosition position;
    };

    void SetUp() override
    {
        weWorldFixture::SetUp();
        world = std::make_unique<World>();
        world->entity.SetType(sbENTITY_ITEM);
        // This component gets the entity's property set, which the property tests look into. The
        // extra writers and readers further down share the entity but pass a null set.
        world->position.Init(&world->entity, world->entity.GetPropertySet(), weCOMP_SB_SIMPLE_POSITION);
    }
    void TearDown() override
    {
        // Detaching first removes the component's property observers while entity and node still
        // exist. The world must then be gone before the base fixture takes down the property
        // statics.
        world->position.AttachNode(nullptr);
        world.reset();
        weWorldFixture::TearDown();
    }

    // The block of the base component as written for this component (owner UID 0).
    std::vector<uint8_t> ComponentBlock()
    {
        // The same entity and type id as the component under test make the base part of the block
        // come out identical, so tests can append the derived fields to it.
        weComponent base;
        base.Init(&world->entity, nullptr, weCOMP_SB_SIMPLE_POSITION);
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // a vector, hence EXPECT here.
        EXPECT_TRUE(base.Serialize(out, 18));
        return Bytes(out);
    }

    std::unique_ptr<World> world;
};

TEST_F(sbCoSimplePositionTest, MoveReducesAnglesSoANegativeQuarterTurnIsThreeQuarters)
{
    // Whole turns drop out: -2 PI becomes 0, 4 PI + 1 becomes 1, and -PI/2 becomes 3 PI/2 in both
    // the heading and the z rotation.
    world->position.Move(Pose(10, 20, 30, -2 * PI, 4 * PI + 1.0f, -PI / 2), false);
    sbSPosition p;
    world->position.GetPosition(p);
    EXPECT_FLOAT_EQ(p.heading, 3 * PI / 2);
    EXPECT_FLOAT_EQ(p.rotation.z, 3 * PI / 2);
    EXPECT_NEAR(p.rotation.x, 0.0f, 1e-5f);
    EXPECT_NEAR(p.rotation.y, 1.0f, 1e-5f);
    EXPECT_EQ(p.x, 10.0f);
    EXPECT_EQ(p.position.z, 30.0f);
    // The range is half open. The hard case is -1e-9: adding 2 PI to it in float rounds to exactly
    // 2 PI, which is already outside. For ordinary values, 100 reduces to about 5.75 and -100 to
    // about 0.53.
    for (float a : {-1e-9f, -2 * PI, 2 * PI, 100.0f, -100.0f})
    {
        SCOPED_TRACE(a);
        const float r = sbCoSimplePosition::s_ReduceAngle(a);
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 2 * PI);
    }
}

TEST_F(sbCoSimplePositionTest, MoveWithoutTeleportLeavesTheNodeToTheDisplay)
{
    world->position.AttachNode(&world->node);
    // Place brings pose and node to x = 100 together, which gives the node a known old position
    // before teleport mode is switched off.
    world->position.Place(Pose(100, 200, 0));
    world->position.SetTeleportMode(false);
    world->position.Move(Pose(500, 600, 7, 0, 0, 1.0f), false);
    sbSPosition p;
    world->position.GetPosition(p);
    EXPECT_EQ(p.x, 500.0f);
    EXPECT_EQ(NodeTranslation(world->node).x, 100.0f);
    // The logical pose is at 500 by now, while the graphic pose still describes the node: x = 100
    // and the heading 0 it was placed with.
    sbSPosition g;
    world->position.GetGraphicPosition(g);
    EXPECT_EQ(g.x, 100.0f);
    EXPECT_EQ(g.heading, 0.0f);

    world->position.Move(Pose(500, 600, 7, 0, 0, 1.0f), true); // follow: at once
    EXPECT_EQ(NodeTranslation(world->node).x, 500.0f);
    world->position.GetGraphicPosition(g);
    EXPECT_EQ(g.position.z, 7.0f);
    EXPECT_FLOAT_EQ(g.heading, 1.0f);

    // Teleport mode alone is enough to carry the node along, even though the second argument of
    // Move is false.
    world->position.SetTeleportMode(true);
    world->position.Move(Pose(-5, 0, 0), false);
    EXPECT_EQ(NodeTranslation(world->node).x, -5.0f);
}

TEST_F(sbCoSimplePositionTest, NodeTurnsAboutZThenXThenYAndThenMoves)
{
    world->position.AttachNode(&world->node);
    // The two quarter turns reveal the order. Turning about X first would leave (1,0,0) unchanged
    // and Z would then give (0,1,0), so the result would be (100,1,0) instead of (100,0,1).
    // Translation comes last, so the 100 is not rotated.
    world->position.Place(Pose(100, 0, 0, PI / 2, 0, PI / 2));
    mmPnt3<float> out;
    mmTransformPoint(out, world->node.GetLocalMatrix(), mmPnt3<float>(1, 0, 0));
    // (1,0,0) about Z by a quarter turn is (0,1,0), about X by a quarter turn (0,0,1).
    EXPECT_NEAR(out.x, 100.0f, 1e-4f);
    EXPECT_NEAR(out.y, 0.0f, 1e-4f);
    EXPECT_NEAR(out.z, 1.0f, 1e-4f);
    sbSPosition p;
    world->position.GetPosition(p);
    EXPECT_EQ(p.x, 100.0f);
    EXPECT_FLOAT_EQ(p.heading, PI / 2);
    EXPECT_FLOAT_EQ(world->position.GetGraphicRotation().x, PI / 2);
}

TEST_F(sbCoSimplePositionTest, SettingLocalYMovesInYAndKeepsXAndZ)
{
    world->position.AttachNode(&world->node);
    world->position.Place(Pose(100, 200, 300, 0, 0, 1.0f));
    // The lookup returns the base property type, and the cast is needed to reach SetValue. A null
    // result stays null through the cast, so the check after it still works.
    auto* localY = static_cast<wbF32Property*>(world->entity.GetPropertySet()->GetProperty("ENTITY_POSITION", "Local_Y"));
    ASSERT_NE(localY, nullptr);
    // The component hears about a written value through this observer; without it the SetValue
    // below would change the property but not the pose.
    EXPECT_EQ(localY->GetObserverCount(), 1u);
    localY->SetValue(250.0f);
    sbSPosition p;
    world->position.GetPosition(p);
    EXPECT_EQ(p.y, 250.0f);
    EXPECT_EQ(p.position.y, 250.0f);
    EXPECT_EQ(p.x, 100.0f);
    EXPECT_EQ(p.position.z, 300.0f);
    EXPECT_FLOAT_EQ(p.heading, 1.0f);
    EXPECT_EQ(NodeTranslation(world->node).y, 250.0f); // teleport mode: the node follows at once

    auto* localZ = static_cast<wbF32Property*>(world->entity.GetPropertySet()->GetProperty("ENTITY_POSITION", "Local_Z"));
    ASSERT_NE(localZ, nullptr);
    localZ->SetValue(-40.0f);
    world->position.GetPosition(p);
    EXPECT_EQ(p.position.z, -40.0f);
    // The earlier write to y must survive the write to z, so a property change may replace just
    // its own axis and not restore an older pose.
    EXPECT_EQ(p.y, 250.0f);

    world->position.AttachNode(nullptr); // the observers go
    EXPECT_EQ(localY->GetObserverCount(), 0u);
    EXPECT_EQ(world->position.GetNode(), nullptr);
}

TEST_F(sbCoSimplePositionTest, AttachNodeDeclaresThePoseProperties)
{
    world->node.SetBoundingBox(mmAABB(-50, -60, 0, 50, 60, 180));
    world->position.AttachNode(&world->node);
    EXPECT_EQ(world->position.GetNodeBoundingBox().max.y, 60.0f);
    wpPropertySet* set = world->entity.GetPropertySet();
    // GetProperty gives null for a property that was not declared, which is what the checks below
    // rely on for both the present and the absent names.
    wpProperty* teleport = set->GetProperty("ENTITY_POSITION", "TeleportMode");
    ASSERT_NE(teleport, nullptr);
    EXPECT_EQ(teleport->GetFlags(), wpFLAG_KEPT);
    for (const char* name : {"Local_X", "Local_Y", "Local_Z"})
        EXPECT_NE(set->GetProperty("ENTITY_POSITION", name), nullptr) << name;
    // The graphic and orientation values only take their configured value.
    for (const char* name : {"Orient_X", "g_Local_X", "g_Orient_Z", "g_Global_Y"})
        EXPECT_EQ(set->GetProperty("ENTITY_POSITION", name), nullptr) << name;
    // Attaching again does not double the observers.
    world->position.AttachNode(&world->node);
    auto* localX = set->GetProperty("ENTITY_POSITION", "Local_X");
    // With two observers, one write to the property would be handled twice.
    EXPECT_EQ(localX->GetObserverCount(), 1u);
}

TEST_F(sbCoSimplePositionTest, BlockWithoutNodeIsSixtyFourBytesShorter)
{
    // The values are exact in binary, so the bytes can be compared without tolerance, and the
    // angles differ from each other so that swapped axes would show.
    world->position.Place(Pose(1, 2, 3, 0.5f, 0.25f, 0.125f));
    kxStreamBin bare;
    bare.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(world->position.Serialize(bare, 18));

    std::vector<uint8_t> expected = ComponentBlock();
    AppendTag(expected, 0xFFFFAAAAu);
    // Version byte of the current layout. From the start tag to the end tag the block without a
    // matrix takes 4 + 1 + 4 + 1 + 36 + 1 + 4 = 51 bytes.
    expected.push_back(8);
    // The graphic z rotation is written on its own here and again as the third float of the group
    // below, so both places must be kept when the layout changes.
    AppendF(expected, {0.125f});
    expected.push_back(0); // no matrix follows
    // Graphic rotation, then position, then rotation. Place gives the graphic and logical rotation
    // the same angles, so the first and last three floats match.
    AppendF(expected, {0.5f, 0.25f, 0.125f, 1, 2, 3, 0.5f, 0.25f, 0.125f});
    expected.push_back(1); // teleport mode
    AppendTag(expected, 0xBBBBCCCCu);
    EXPECT_EQ(Bytes(bare), expected);

    world->position.AttachNode(&world->node);
    kxStreamBin withNode;
    withNode.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(world->position.Serialize(withNode, 18));
    // The difference is the 4 x 4 float matrix. The flag byte is present in both blocks and adds
    // nothing to it.
    EXPECT_EQ(withNode.GetSize(), bare.GetSize() + 64);
}

TEST_F(sbCoSimplePositionTest, ReadsBackWhatItWroteIntoTheNode)
{
    sgGraphic source;
    sbCoSimplePosition writer;
    writer.Init(&world->entity, nullptr, weCOMP_SB_SIMPLE_POSITION);
    writer.AttachNode(&source);
    writer.Place(Pose(10, 20, 30, 0, 0, 2.0f));
    // Teleport mode is on after Init, so writing it as off proves that the reader took the value
    // from the stream.
    writer.SetTeleportMode(false);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(writer.Serialize(out, 18));

    world->position.AttachNode(&world->node);
    kxStreamBin in;
    ForReading(in, Bytes(out));
    ASSERT_TRUE(world->position.Serialize(in, 18));
    EXPECT_EQ(in.GetRemaining(), 0u);
    sbSPosition p;
    world->position.GetPosition(p);
    EXPECT_EQ(p.x, 10.0f);
    EXPECT_EQ(p.y, 20.0f);
    EXPECT_EQ(p.position.z, 30.0f);
    // An exact comparison works because 2.0 already lies between 0 and 2 PI, so reducing the angle
    // does not alter it.
    EXPECT_EQ(p.heading, 2.0f);
    EXPECT_FALSE(world->position.GetTeleportMode());
    EXPECT_FALSE(world->node.GetLocalMatrix() != source.GetLocalMatrix());
    EXPECT_TRUE(capture.Reports().empty());
    writer.AttachNode(nullptr);

    // A stream that ends inside the block fails.
    std::vector<uint8_t> cut = Bytes(out);
    // Six bytes are the end tag (4), the teleport byte (1) and the last byte of the final rotation
    // float, so the data runs out in the middle of a field.
    cut.resize(cut.size() - 6);
    kxStreamBin shortIn;
    ForReading(shortIn, cut);
    EXPECT_FALSE(world->position.Serialize(shortIn, 18));
}

TEST_F(sbCoSimplePositionTest, ABlockReadsInStepWhetherOrNotEitherSideHadANode)
{
    // Written with a node and read headless, written headless and read into a node, and both alike:
    // every field after the matrix, and the block that follows in the stream, come back.
    struct Case
    {
        bool writerNode, readerNode;
    };
    const Case cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "writer " << (c.writerNode ? "with" : "without") << " node, reader "
                                        << (c.readerNode ? "with" : "without"));
        sgGraphic source;
        sbCoSimplePosition writer;
        writer.Init(&world->entity, nullptr, weCOMP_SB_SIMPLE_POSITION);
        // The node is attached before Place so that its matrix, which goes into the stream,
        // already holds the pose.
        if (c.writerNode)
            writer.AttachNode(&source);
        writer.Place(Pose(10, 20, 30, 0, 0, 2.0f));
        writer.SetTeleportMode(false);
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(writer.Serialize(out, 18));
        // Stands in for the next record. A reader that wrongly skipped or consumed the 64 matrix
        // bytes would not find this value after the block.
        uint32_t marker = 0x5EED1234u;
        ASSERT_TRUE(out.Move(marker));
        writer.AttachNode(nullptr);

        sgGraphic target;
        sbCoSimplePosition reader;
        reader.Init(&world->entity, nullptr, weCOMP_SB_SIMPLE_POSITION);
        if (c.readerNode)
            reader.AttachNode(&target);
        kxStreamBin in;
        ForReading(in, Bytes(out));
        ASSERT_TRUE(reader.Serialize(in, 18));
        uint32_t next = 0;
        ASSERT_TRUE(in.Move(next));
        EXPECT_EQ(next, 0x5EED1234u) << "the next record starts where this block ends";
        EXPECT_EQ(in.GetRemaining(), 0u);
        sbSPosition p;
        reader.GetPosition(p);
        EXPECT_EQ(p.x, 10.0f);
        EXPECT_EQ(p.y, 20.0f);
        EXPECT_EQ(p.position.z, 30.0f);
        EXPECT_FLOAT_EQ(p.heading, 2.0f);
        EXPECT_FALSE(reader.GetTeleportMode());
        if (c.readerNode)
        {
            // The node stands at the written pose, from the stored matrix or built from the pose.
            mmMatrix44 expected;
            // One expected matrix serves both sources: with a writer node the stored matrix was
            // made from this pose, and without one the reader has to build it from the pose
            // fields.
            sbCoSimplePosition::s_BuildNodeMatrix(expected, mmPnt3<float>(10, 20, 30), mmPnt3<float>(0, 0, 2.0f));
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(target.GetLocalMatrix().m[r][k], expected.m[r][k], 1e-5f) << r << "," << k;
        }
        reader.AttachNode(nullptr);
    }
    EXPECT_TRUE(capture.Reports().empty());
}

TEST_F(sbCoSimplePositionTest, OldVersionsTakeTheirPoseFromWhatTheyCarried)
{
    struct Case
    {
        uint8_t version;
        bool matrix, node; // the writer's node (the matrix is stored), the reader's
        // Version 2 has no position field, so x is 70 when a matrix was stored and the reader has
        // a node to take it. Otherwise x stays at its initial 0, even if the matrix is in the
        // stream.
        float expectX, expectHeading;
    };
    // v2 with a node: the position is the node matrix's translation, the rotation the graphic one.
    // v3: x, y and heading are stored but replaced by the position and rotation z.
    // v5: the angles are taken as stored (no reduction after version 4).
    // Up to v7 the matrix is there when the writer had a node, whether or not the reader has one: the
    // END tag tells where the block ends.
    const Case cases[] = {{2, true, true, 70.0f, 3 * PI / 2},   {2, false, false, 0.0f, 3 * PI / 2},
                          {3, false, false, 11.0f, 3 * PI / 2}, {5, false, false, 11.0f, -PI / 2},
                          {2, true, false, 0.0f, 3 * PI / 2},   {7, true, false, 11.0f, -PI / 2},
                          {7, false, true, 11.0f, -PI / 2},     {7, true, true, 11.0f, -PI / 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version) << (c.matrix ? " with matrix" : "")
                                        << (c.node ? " into a node" : ""));
        std::vector<uint8_t> block = ComponentBlock();
        AppendTag(block, 0xFFFFAAAAu);
        block.push_back(c.version);
        AppendF(block, {-PI / 2}); // graphic rotation z
        // Versions up to 6 have this byte, version 7 has none, and version 8 uses a byte in the
        // same place to say whether a matrix follows.
        if (c.version <= 6)
            block.push_back(1); // old flag
        if (c.matrix)
        {
            // The translation 70, 80, 90 differs from the stored position 11, 12, 13, so the
            // checks can tell which of the two was used.
            mmMatrix44 m;
            m.SetTranslationMatrix(mmPnt3<float>(70, 80, 90));
            Append(block, &m.m[0][0], 64);
        }
        AppendF(block, {0, 0, -PI / 2}); // graphic rotation x, y, z
        // The 999 values are decoys: they must be read past to stay in step, but must not show up
        // in the pose.
        if (c.version == 3)
            AppendF(block, {999, 999}); // x, y
        if (c.version >= 3)
            AppendF(block, {11, 12, 13, 0, 0, -PI / 2}); // position, rotation
        if (c.version == 3)
            AppendF(block, {999}); // heading
        if (c.version >= 6)
            block.push_back(0); // teleport mode
        // Before version 8 the position of this tag gives the matrix away. In version 7 it starts
        // 37 bytes after the first float without a matrix (nine floats and the teleport byte) and
        // 101 bytes after it with one.
        AppendTag(block, 0xBBBBCCCCu);

        sgGraphic target;
        sbCoSimplePosition reader;
        reader.Init(&world->entity, nullptr, weCOMP_SB_SIMPLE_POSITION);
        if (c.node)
            reader.AttachNode(&target);
        kxStreamBin in;
        ForReading(in, block);
        ASSERT_TRUE(reader.Serialize(in, 18));
        EXPECT_EQ(in.GetRemaining(), 0u);
        sbSPosition p;
        reader.GetPosition(p);
        EXPECT_EQ(p.x, c.expectX);
        // Both copies of x have to agree, whichever source the version took the position from.
        EXPECT_EQ(p.x, p.position.x);
        EXPECT_FLOAT_EQ(p.heading, c.expectHeading);
        // Versions before 6 leave the value set by Init, which is on; later ones replace it with
        // the stored 0.
        EXPECT_EQ(reader.GetTeleportMode(), c.version < 6); // not stored before version 6
        // In version 7 with a matrix, the pose reports 11 while the node stands at 70, because the
        // node takes the stored matrix as it is.
        if (c.node && c.version >= 3)
            EXPECT_EQ(NodeTranslation(target).x, c.matrix ? 70.0f : 11.0f) << "the stored matrix, else the pose";
        reader.AttachNode(nullptr);
    }
    EXPECT_TRUE(capture.Reports().empty());
}

TEST_F(sbCoSimplePositionTest, NewerVersionIsReportedAndReadOn)
{
    std::vector<uint8_t> block = ComponentBlock();
    AppendTag(block, 0xFFFFAAAAu);
    // One above the version the component writes, with the fields laid out as in version 8.
    block.push_back(9);
    AppendF(block, {0});
    block.push_back(0); // no matrix
    AppendF(block, {0, 0, 0, 4, 5, 6, 0, 0, 0});
    block.push_back(0);
    AppendTag(block, 0xBBBBCCCCu);
    kxStreamBin in;
    ForReading(in, block);
    // An unknown newer version is not a failure: the call returns true, leaves exactly one report
    // of this kind, and the fields are still taken, as y = 5 from the position 4, 5, 6 shows.
    EXPECT_TRUE(world->position.Serialize(in, 18));
    EXPECT_EQ(Reports(kxERR_FAILED), (std::vector<std::string>{"Incompatible file version. Unable to load file"}));
    sbSPosition p;
    world->position.GetPosition(p);
    EXPECT_EQ(p.y, 5.0f);
}

TEST_F(sbCoSimplePositionTest, InitDeclaresBackgroundAndStartsAsBackground)
{
    // Nothing but the fixture's Init has run here, so these are the starting values. Other tests
    // depend on teleport mode being on, for example when a property write is expected to move the
    // node at once.
    EXPECT_TRUE(world->position.IsBackground());
    EXPECT_TRUE(world->position.GetTeleportMode());
    EXPECT_EQ(world->position.GetState(), weCOMPONENT_INITIALISED);
    EXPECT_EQ(world->position.GetTypeId(), weCOMP_SB_SIMPLE_POSITION);
}
