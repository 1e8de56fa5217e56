// Burn marks: vertices blacken up to their own cap around burning points, nodes are updated a share
// per frame, explosions pause burning, entities bring and take their nodes, and the saved bytes come
// back only from save games, within the bytes the block holds; the hot points fire vehicles carry burn
// too.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayItem/diCoDispDamageState.h"
#include "DISPLAY/DisplayLevel/dlBuildingManager.h"
#include "DISPLAY/DisplayLevel/dlBurnManager.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoExplosion.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbBoolProperty.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace
{
// A mesh node whose geometry holds the positions and records the material; its local sphere
// encloses them. Shared through the engine's mesh bank under a name made from the arguments.
template <class Node = sgMesh>
Node* NewMesh(const char* material, const std::vector<mmPnt3<float>>& positions, const char* nodeName = "")
{
    static int serial = 0;
    char name[96];
    std::snprintf(name, sizeof(name), "DLBURN_%d.MESH", ++serial);
    auto data = std::make_shared<mgTriMeshdata>();
    mmPnt3<float> lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (const auto& p : positions)
    {
        data->positions.push_back(p);
        data->normals.push_back(mmPnt3<float>(0, 0, 1));
        lo = mmPnt3<float>(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = mmPnt3<float>(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    data->name = material;
    auto mesh = std::make_shared<mshTriMesh>();
    const mmPnt3<float> centre = (lo + hi) * 0.5f;
    mesh->SetBoundingBox(mmAABB(lo.x, lo.y, lo.z, hi.x, hi.y, hi.z));
    mesh->SetBoundingSphere(mmSphere(centre, (hi - centre).Length() + 1.0f));
    mesh->SetMeshData(data);
    mshBank::s_GetEngine()[kxString(name)] = mesh;
    auto* node = new Node();
    node->Load(kxString(name));
    node->SetName(kxString(nodeName));
    return node;
}

std::vector<mmPnt3<float>> Grid(int side, float spacing)
{
    std::vector<mmPnt3<float>> out;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            out.emplace_back(x * spacing, y * spacing, 0.0f);
    return out;
}

// A burning point at a position: full intensity, the reach given.
struct HotPoint
{
    weEntity entity;
    sbCoSimplePosition position;
    sfiCoHotPoint hot;

    HotPoint(const mmPnt3<float>& at, float reach, float intensity = 100.0f)
    {
        position.Init(&entity, entity.GetPropertySet(), weCOMP_SB_SIMPLE_POSITION);
        entity.AddComponent(&position);
        sbSPosition pose;
        pose.x = at.x, pose.y = at.y, pose.position = at;
        position.Place(pose);
        hot.Init(&entity, entity.GetPropertySet(), weCOMP_SFI_HOT_POINT);
        hot.SetIntensityMax(100.0f);
        hot.SetIntensity(intensity);
        hot.SetLightingRange(reach);
        hot.SetHeatRange(reach);
    }
    ~HotPoint()
    {
        hot.Release();
        position.Release();
    }
};

// The property registries that entities and components declare into.
class dlBurnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
    }
};

cglSFrameInfo Frame(float step)
{
    cglSFrameInfo frame{};
    frame.dt = step;
    frame.step = step;
    frame.clockScale = 1.0f;
    return frame;
}
} // namespace

TEST_F(dlBurnTest, VerticesBlackenNearThePointUpToTheirOwnCap)
{
    // Two vertices at the same place, one within reach off-centre, one out of reach.
    std::unique_ptr<sgMesh> mesh(NewMesh("VN2Ground", {{10, 20, 0}, {10, 20, 0}, {60, 0, 0}, {500, 0, 0}}));
    dlBurnNode node(mesh.get());
    ASSERT_EQ(node.GetByteCount(), 4u);
    HotPoint point(mmPnt3<float>(0, 0, 0), 100.0f);
    kxVector<sfiCoHotPoint*> points{&point.hot};
    for (int i = 0; i < 20; ++i)
        node.Update(points);
    std::vector<uint8_t> bytes;
    node.GetColorData(bytes);
    EXPECT_EQ(bytes[0], dlBurnNode::s_Cap({10, 20, 0}));
    EXPECT_EQ(bytes[0], bytes[1]);
    EXPECT_EQ(bytes[2], dlBurnNode::s_Cap({60, 0, 0}));
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(node.GetFullyBurnedCount(), 3u);
    for (uint8_t b : bytes)
        EXPECT_LE(b, 255);

    // The cap: 128 + bits 8..14 of the single-precision sum.
    const struct
    {
        mmPnt3<float> v;
        uint8_t cap;
    } caps[] = {{{0, 0, 0}, 128}, {{1, 0, 0}, 128}, {{std::bit_cast<float>(0x3F803700u), 0, 0}, 128 + 0x37}, {{-3, 1, 0}, 128}};
    for (const auto& c : caps)
    {
        SCOPED_TRACE(c.v.x);
        const float sum = (c.v.y + c.v.x) + c.v.z;
        EXPECT_EQ(dlBurnNode::s_Cap(c.v), 128 + ((std::bit_cast<uint32_t>(sum) >> 8) & 0x7F));
        EXPECT_EQ(dlBurnNode::s_Cap(c.v), c.cap);
    }

    // A first pass from the middle: the byte grows by (1 - d) x 255 and stops at the cap.
    dlBurnNode fresh(mesh.get());
    HotPoint weak(mmPnt3<float>(0, 0, 0), 200.0f, 50.0f); // reach 100
    fresh.Update(kxVector<sfiCoHotPoint*>{&weak.hot});
    fresh.GetColorData(bytes);
    const float d = 60.0f / 100.0f;
    EXPECT_EQ(bytes[2], std::min<int>(dlBurnNode::s_Cap({60, 0, 0}), int((1.0f - d) * 255.0f)));

    // Reset and colour data of the wrong length.
    fresh.Reset();
    fresh.GetColorData(bytes);
    EXPECT_EQ(bytes, std::vector<uint8_t>(4, 0));
    EXPECT_FALSE(fresh.SetColorData(std::vector<uint8_t>(3, 9)));
    EXPECT_TRUE(fresh.SetColorData(std::vector<uint8_t>(4, 9)));
    fresh.GetColorData(bytes);
    EXPECT_EQ(bytes, std::vector<uint8_t>(4, 9));
}

// A mesh that keeps the burn bytes handed to it.
struct RecordingMesh : sgMesh
{
    int received = 0;
    std::vector<uint8_t> bytes;
    void SetShaderParameter(const shdModifyPlugin& parameter) override
    {
        ++received;
        if (const auto* burn = dynamic_cast<const shdColorDataPlugin*>(&parameter))
            bytes.assign(burn->GetData().begin(), burn->GetData().end());
        sgMesh::SetShaderParameter(parameter);
    }
};

TEST_F(dlBurnTest, ColourDataSetOnANodeReachesItsMeshAtOnce)
{
    // A loaded game's records: the mesh must show them from the first frame, not only when the node's
    // turn to burn comes (it may never come: no fire, the game paused).
    std::unique_ptr<RecordingMesh> mesh(NewMesh<RecordingMesh>("VN2Ground", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
    dlBurnNode node(mesh.get());
    const int before = mesh->received;
    EXPECT_FALSE(node.SetColorData({1, 2})) << "a wrong byte count is ignored";
    EXPECT_EQ(mesh->received, before);
    ASSERT_TRUE(node.SetColorData({10, 200, 255}));
    EXPECT_EQ(mesh->received, before + 1);
    EXPECT_EQ(mesh->bytes, (std::vector<uint8_t>{10, 200, 255}));
}

TEST_F(dlBurnTest, AShareOfTheNodesIsUpdatedEachFrame)
{
    const struct
    {
        int nodes;
        float step;
        uint32_t perFrame;
    } cases[] = {{100, 0.04f, 2}, {10, 0.04f, 1}, {400, 0.04f, 8}, {3, 10.0f, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nodes);
        dlBurnManager burn;
        for (int i = 0; i < c.nodes; ++i)
            burn.AddNode(nullptr);
        const cglSFrameInfo frame = Frame(c.step);
        burn.Update(&frame);
        EXPECT_EQ(burn.GetCursor(), c.perFrame % uint32_t(c.nodes));
        EXPECT_EQ(burn.GetPassNumber(), c.perFrame == uint32_t(c.nodes) ? 2u : 1u);
    }
    dlBurnManager empty;
    const cglSFrameInfo frame = Frame(0.04f);
    empty.Update(&frame); // no node: nothing to do
    EXPECT_EQ(empty.GetCursor(), 0u);
}

TEST_F(dlBurnTest, NothingBurnsWhileAnExplosionRuns)
{
    std::unique_ptr<sgMesh> mesh(NewMesh("VN2Ground", {{0, 0, 0}}));
    dlBurnManager burn;
    dlBurnNode* node = burn.AddNode(mesh.get());
    HotPoint point(mmPnt3<float>(0, 0, 0), 100.0f);
    burn.AddExplosion(mmPnt3<float>(0, 0, 0), 500.0f); // MaxExplosionTime 1 s
    ASSERT_EQ(burn.GetExplosionCount(), 1u);
    // While it runs no node is updated: with one node, each burning frame would be a pass.
    const cglSFrameInfo frame = Frame(0.4f);
    for (int i = 0; i < 3; ++i)
        burn.Update(&frame);
    EXPECT_EQ(burn.GetPassNumber(), 1u);
    EXPECT_EQ(burn.GetExplosionCount(), 0u); // 1.2 s of game time ran
    burn.Update(&frame);
    EXPECT_EQ(burn.GetPassNumber(), 2u);
    std::vector<uint8_t> bytes;
    node->GetColorData(bytes);
    EXPECT_EQ(bytes[0], 0); // explosions burn nothing
}

TEST_F(dlBurnTest, APointFullForTwoPassesDropsOut)
{
    HotPoint full(mmPnt3<float>(0, 0, 0), 100.0f, 100.0f);
    HotPoint half(mmPnt3<float>(0, 0, 0), 100.0f, 50.0f);
    HotPoint sleeping(mmPnt3<float>(0, 0, 0), 100.0f, 50.0f);
    sleeping.hot.SetSleepingFlag(true);
    HotPoint cold(mmPnt3<float>(0, 0, 0), 100.0f, 50.0f);
    cold.hot.SetHeatRange(0.0f);
    const kxVector<sfiCoHotPoint*> fire{&full.hot, &half.hot, &sleeping.hot, &cold.hot};
    dlBurnManager burn;
    burn.AddNode(nullptr);
    const cglSFrameInfo frame = Frame(0.04f);
    const std::vector<size_t> expected{2, 2, 1, 1}; // at passes 1, 2, 3, 4
    for (size_t pass = 0; pass < expected.size(); ++pass)
    {
        SCOPED_TRACE(pass);
        EXPECT_EQ(burn.GetPassNumber(), pass + 1);
        burn.CollectHotPoints(fire);
        EXPECT_EQ(burn.GetHotPoints().size(), expected[pass]);
        EXPECT_EQ(burn.GetHotPoints()[0], pass < 2 ? &full.hot : &half.hot);
        burn.Update(&frame); // one node: each frame is a pass
    }
}

TEST_F(dlBurnTest, APointBuiltWhereAnotherStoodStartsUnstamped)
{
    dlBurnManager burn;
    burn.AddNode(nullptr);
    const cglSFrameInfo frame = Frame(0.04f); // one node: each frame is a pass
    std::optional<HotPoint> point;
    point.emplace(mmPnt3<float>(0, 0, 0), 100.0f, 100.0f);
    const sfiCoHotPoint* first = &point->hot;
    burn.CollectHotPoints(kxVector<sfiCoHotPoint*>{&point->hot}); // full at pass 1
    ASSERT_EQ(burn.GetHotPoints().size(), 1u);
    burn.Update(&frame);
    // The fire goes mid-level and a new one, not yet at full intensity, is built in the same storage.
    point.reset();
    point.emplace(mmPnt3<float>(0, 0, 0), 100.0f, 50.0f);
    ASSERT_EQ(&point->hot, first);
    const kxVector<sfiCoHotPoint*> fire{&point->hot};
    for (uint32_t pass = 2; pass <= 5; ++pass)
    {
        SCOPED_TRACE(pass);
        ASSERT_EQ(burn.GetPassNumber(), pass);
        burn.CollectHotPoints(fire);
        EXPECT_EQ(burn.GetHotPoints().size(), 1u);
        burn.Update(&frame);
    }
    // Full from pass 6: it burns through passes 6 and 7 and drops out at pass 8.
    point->hot.SetIntensity(100.0f);
    point->hot.SetHeatRange(100.0f); // the intensity set it from the (zero) maximum heat range
    const std::vector<size_t> expected{1, 1, 0}; // at passes 6, 7, 8
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i + 6);
        burn.CollectHotPoints(fire);
        EXPECT_EQ(burn.GetHotPoints().size(), expected[i]);
        burn.Update(&frame);
    }
}

TEST_F(dlBurnTest, BuildingMeshesNamedRoomOrRoofGetNoNode)
{
    std::unique_ptr<sgMesh> room(NewMesh("VN2Room", {{0, 0, 0}}, "Flat_ROOM01"));
    std::unique_ptr<sgMesh> roof(NewMesh("VN2Building", {{0, 0, 0}}, "House_ROOF"));
    std::unique_ptr<sgMesh> wall(NewMesh("vn2building", {{0, 0, 0}}, "House_Wall"));
    std::unique_ptr<sgMesh> lamp(NewMesh("VN2Ground", {{0, 0, 0}}, "Lamp"));
    dlBuildingManager buildings;
    for (sgMesh* m : {room.get(), roof.get(), wall.get(), lamp.get()})
        buildings.AddMesh(m);
    dlBurnManager burn;
    burn.Init(nullptr, &buildings, nullptr, nullptr);
    EXPECT_TRUE(burn.LoadLevel(nullptr));
    ASSERT_EQ(burn.GetNodeCount(), 1u);
    EXPECT_EQ(burn.GetNode(0)->GetMesh(), wall.get());
    burn.Unload();
    EXPECT_EQ(burn.GetNodeCount(), 0u);
}

namespace
{
// An entity whose position holds a scene of meshes, with optional damage state and explosion.
struct BurnEntity
{
    wpPropertySet carbonisableClass;
    weEntity entity;
    sbCoSimplePosition position;
    sacCoDamageState damage;
    sacCoExplosion explosion;
    sgNode root;

    BurnEntity(bool carbonisable, bool explodes, const std::vector<const char*>& materials)
    {
        position.Init(&entity, entity.GetPropertySet(), weCOMP_SB_SIMPLE_POSITION);
        entity.AddComponent(&position);
        if (carbonisable)
        {
            // A class property: the entity's class says so.
            if (wbBoolProperty* flag = carbonisableClass.DeclareBool("DAMAGE", "Carbonisable", nullptr, 0x10))
                flag->SetRaw(true);
            entity.GetPropertySet()->SetTemplate(&carbonisableClass);
            damage.Init(&entity, entity.GetPropertySet(), weCOMP_SAC_DAMAGE_STATE);
            EXPECT_TRUE(damage.IsCarbonisable());
            entity.AddComponent(&damage);
        }
        if (explodes)
        {
            explosion.Init(&entity, entity.GetPropertySet(), weCOMP_SAC_EXPLOSION);
            entity.AddComponent(&explosion);
        }
        for (const char* material : materials)
            NewMesh(material, {{0, 0, 0}, {1, 0, 0}})->SetParent(&root);
        position.AttachNode(&root);
    }
    ~BurnEntity() { position.AttachNode(nullptr); }
    sgMesh* Mesh(int i) const { return static_cast<sgMesh*>(root.GetChild(i)); }
};
} // namespace

TEST_F(dlBurnTest, EntitiesBringAndTakeTheirNodes)
{
    dlBurnManager burn;
    BurnEntity plain(false, true, {"VN2Vehicle"});
    burn.OnEntityAdded(&plain.entity);
    EXPECT_EQ(burn.GetNodeCount(), 0u); // neither Carbonisable nor a static item
    EXPECT_EQ(plain.explosion.GetObserverCount(), 1u);

    BurnEntity first(true, false, {"VN2Vehicle", "Glass", "VN2BurnItem"});
    BurnEntity second(true, false, {"VN2Building"});
    burn.OnEntityAdded(&first.entity);
    burn.OnEntityAdded(&second.entity);
    ASSERT_EQ(burn.GetNodeCount(), 3u);
    // A full lap and two more nodes: the cursor on the last node.
    const cglSFrameInfo frame = Frame(1.0f); // one node a frame
    burn.Update(&frame);
    burn.Update(&frame);
    burn.Update(&frame);
    burn.Update(&frame);
    burn.Update(&frame);
    ASSERT_EQ(burn.GetCursor(), 2u);

    burn.OnEntityRemoved(&first.entity);
    ASSERT_EQ(burn.GetNodeCount(), 1u);
    EXPECT_EQ(burn.GetNode(0)->GetMesh(), second.Mesh(0)); // the last node moved into the freed slot
    EXPECT_LT(burn.GetCursor(), burn.GetNodeCount());
    burn.OnEntityRemoved(&plain.entity);
    EXPECT_EQ(plain.explosion.GetObserverCount(), 0u);
    burn.OnEntityRemoved(&second.entity);
    EXPECT_EQ(burn.GetNodeCount(), 0u);
    EXPECT_EQ(burn.GetCursor(), 0u);
}

namespace
{
class dlBurnSaveTest : public dlBurnTest
{
protected:
    void SetUp() override
    {
        dlBurnTest::SetUp();
        ASSERT_NE(wbGlobalSettings::s_Create(), nullptr);
    }
    void TearDown() override { wbGlobalSettings::s_Destroy(); }

    // The block of one node whose bytes are all `value`.
    static void Write(kxStreamBin& stream, sgMesh* mesh, uint8_t value)
    {
        dlBurnManager writer;
        writer.AddNode(mesh)->SetColorData(std::vector<uint8_t>(mesh->GetMesh()->GetMeshData()->GetVertexCount(), value));
        stream.SetDirection(kxSTREAM_WRITE);
        EXPECT_TRUE(writer.Serialize(stream));
        stream.SetDirection(kxSTREAM_READ);
        stream.Seek(0, SEEK_SET);
    }
};
} // namespace

TEST_F(dlBurnSaveTest, RecordsApplyOnlyFromSaveGamesAndOnlyWithTheRightLength)
{
    std::unique_ptr<sgMesh> mesh(NewMesh("VN2Ground", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, "Ground_A"));
    std::unique_ptr<sgMesh> shorter(NewMesh("VN2Ground", {{0, 0, 0}, {1, 0, 0}}, "ground_a"));
    const struct
    {
        int saveGame;
        sgMesh* written;
        uint8_t expected;
    } cases[] = {{1, mesh.get(), 7}, {0, mesh.get(), 0}, {1, shorter.get(), 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.saveGame);
        wbGlobalSettings::s_Get()->saveGameMode = c.saveGame;
        kxStreamBin stream;
        Write(stream, c.written, 7);
        dlBurnManager reader;
        dlBurnNode* node = reader.AddNode(mesh.get());
        ASSERT_TRUE(reader.Serialize(stream));
        EXPECT_EQ(stream.GetRemaining(), 0u);
        std::vector<uint8_t> bytes;
        node->GetColorData(bytes);
        EXPECT_EQ(bytes, std::vector<uint8_t>(3, c.expected));
    }
}

// Meshes of one name (copies of one piece) get back each its own bytes: the n-th record of the name
// goes to the n-th node of it, whatever their vertex counts.
TEST_F(dlBurnSaveTest, MeshesOfOneNameTakeTheirRecordsInTurn)
{
    wbGlobalSettings::s_Get()->saveGameMode = 1;
    std::unique_ptr<sgMesh> first(NewMesh("VN2Building", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, "Window"));
    std::unique_ptr<sgMesh> second(NewMesh("VN2Building", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, "WINDOW"));
    std::unique_ptr<sgMesh> third(NewMesh("VN2Building", {{0, 0, 0}, {1, 0, 0}}, "Window"));
    kxStreamBin stream;
    {
        dlBurnManager writer;
        ASSERT_TRUE(writer.AddNode(first.get())->SetColorData({1, 2, 3}));
        ASSERT_TRUE(writer.AddNode(third.get())->SetColorData({7, 8}));
        ASSERT_TRUE(writer.AddNode(second.get())->SetColorData({4, 5, 6}));
        stream.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(writer.Serialize(stream));
        stream.SetDirection(kxSTREAM_READ);
        stream.Seek(0, SEEK_SET);
    }
    // Read into the list as it was written (a level's nodes come in the same order at every load).
    dlBurnManager reader;
    dlBurnNode* a = reader.AddNode(first.get());
    dlBurnNode* c = reader.AddNode(third.get());
    dlBurnNode* b = reader.AddNode(second.get());
    ASSERT_TRUE(reader.Serialize(stream));
    std::vector<uint8_t> bytes;
    a->GetColorData(bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
    c->GetColorData(bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{7, 8}));
    b->GetColorData(bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{4, 5, 6}));
}

TEST_F(dlBurnSaveTest, CountsBeyondTheBytesLeftAreRefused)
{
    wbGlobalSettings::s_Get()->saveGameMode = 1;
    const struct
    {
        uint32_t nodes;
        uint32_t bytes;
    } cases[] = {{0x40000000u, 1}, {1, 0xFFFFFFF0u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nodes);
        kxStreamBin stream;
        stream.SetDirection(kxSTREAM_WRITE);
        uint8_t version = 0;
        uint32_t uid = 0, size = c.bytes, count = c.nodes;
        kxString name("A");
        ASSERT_TRUE(wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, 1, &version));
        ASSERT_TRUE(stream.Move(count) && stream.Move(uid) && stream.MoveText(name, 16, "name") && stream.Move(size));
        stream.SetDirection(kxSTREAM_READ);
        stream.Seek(0, SEEK_SET);
        dlBurnManager reader;
        EXPECT_FALSE(reader.Serialize(stream));
    }
}

TEST_F(dlBurnSaveTest, TheBlockIsLaidOutAsStored)
{
    std::unique_ptr<sgMesh> mesh(NewMesh("VN2Ground", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, "Ground_A"));
    dlBurnManager writer;
    ASSERT_TRUE(writer.AddNode(mesh.get())->SetColorData({10, 200, 255}));
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(writer.Serialize(stream));
    const std::vector<uint8_t> expected{0xAA, 0xAA, 0xFF, 0xFF, 1, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 'G', 'r',
                                        'o', 'u', 'n', 'd', '_', 'A', 0, 3, 0, 0, 0, 10, 200, 255, 0xCC, 0xCC, 0xBB, 0xBB};
    std::vector<uint8_t> written(stream.GetSize());
    stream.SetDirection(kxSTREAM_READ);
    stream.Seek(0, SEEK_SET);
    ASSERT_EQ(stream.Read(written.data(), 1, uint32_t(written.size())), written.size());
    EXPECT_EQ(written, expected);
}

TEST_F(dlBurnTest, AnEntityWithDamageModelsBurnsEveryModelShownOrNot)
{
    BurnEntity car(true, false, {});
    NewMesh("VN2Vehicle", {{0, 0, 0}}, "car_e1")->SetParent(&car.root);
    NewMesh("VN2Vehicle", {{0, 0, 0}}, "car_e2")->SetParent(&car.root);
    sgMesh* first = car.Mesh(0);
    sgMesh* second = car.Mesh(1);
    diCoDispDamageState damage;
    damage.Setup(nullptr, &car.entity, car.entity.GetPropertySet());
    const kxString on("1");
    wpProperty* use = car.entity.GetPropertySet()->GetProperty("DAMAGE", "UseDamage");
    ASSERT_TRUE(use && use->FromString(&on));
    car.entity.AddComponent(&damage);
    damage.SetRoot(&car.root);
    damage.ApplyNow(nullptr); // one model under the root, the other held by the component
    ASSERT_EQ(damage.GetModelCount(), 2u);
    ASSERT_EQ(car.root.GetChildCount(), 1);

    dlBurnManager burn;
    burn.OnEntityAdded(&car.entity);
    ASSERT_EQ(burn.GetNodeCount(), 2u);
    EXPECT_EQ(burn.GetNode(0)->GetMesh(), first);
    EXPECT_EQ(burn.GetNode(1)->GetMesh(), second);
    burn.OnEntityRemoved(&car.entity);
    EXPECT_EQ(burn.GetNodeCount(), 0u);
    damage.Release(); // the models back under the root, which owns them
}

namespace
{
// A unit of the level carrying a hot point: both are level entities with entity positions, the hot
// point linked to the unit's position (it follows the unit), the unit among the actor manager's level
// actors. The hot point is not in the fire manager's list.
class dlBurnCarriedTest : public weWorldFixture
{
protected:
    void SetUp() override
    {
        weWorldFixture::SetUp();
        ASSERT_NE(wbGlobalSettings::s_Create(), nullptr);
        ASSERT_TRUE(simu.Init(nullptr, nullptr));
        sbSimuSettings::s_Get()->runMode = 0; // the mission runs: the fire may burn
    }
    void TearDown() override
    {
        simu.Release();
        wbGlobalSettings::s_Destroy();
        weWorldFixture::TearDown();
    }

    struct Placed
    {
        weEntity entity;
        sbCoEntityPosition position;

        Placed(uint16_t type, const char* name, const mmPnt3<float>& at)
        {
            entity.SetType(type);
            entity.SetGroup(2);
            EXPECT_TRUE(entity.AssignUID(name));
            position.Init(&entity, entity.GetPropertySet(), weCOMP_SB_ENTITY_POSITION);
            entity.AddComponent(&position);
            position.Place(Pose(at));
        }
        ~Placed()
        {
            entity.RemoveComponent(&position);
            position.Release();
        }
    };
    static sbSPosition Pose(const mmPnt3<float>& at)
    {
        sbSPosition pose;
        pose.x = at.x, pose.y = at.y, pose.position = at;
        return pose;
    }
    static int Burnt(const dlBurnNode* node)
    {
        std::vector<uint8_t> bytes;
        node->GetColorData(bytes);
        return int(std::count_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; }));
    }

    swSimuManager simu;
};
} // namespace

// A fire vehicle carrying a burning hot point blackens the ground around it, and, once it has driven
// on, around its new place; the same point carried by a fireman burns nothing.
TEST_F(dlBurnCarriedTest, AFireVehiclesHotPointBlackensTheMeshesAroundIt)
{
    const struct
    {
        uint16_t carrier;
        bool burns;
    } cases[] = {{sbENTITY_FIREVEHICLE, true}, {sbENTITY_FIREMAN, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.carrier);
        std::vector<mmPnt3<float>> there = Grid(5, 50.0f);
        for (auto& v : there)
            v.x += 2000.0f;
        std::unique_ptr<sgMesh> here(NewMesh("VN2Ground", Grid(5, 50.0f)));
        std::unique_ptr<sgMesh> farther(NewMesh("VN2Ground", there));
        Placed carrier(c.carrier, "carrier", mmPnt3<float>(100, 100, 0));
        Placed point(sbENTITY_HOTPOINT, "carried", mmPnt3<float>(100, 100, 0));
        sfiCoHotPoint hot;
        hot.Init(&point.entity, point.entity.GetPropertySet(), weCOMP_SFI_HOT_POINT);
        point.entity.AddComponent(&hot);
        hot.SetIntensityMax(100.0f);
        hot.SetIntensity(100.0f);
        hot.SetLightingRange(150.0f);
        hot.SetHeatRange(150.0f);
        carrier.position.AttachEntity(point.entity.GetUID());
        ASSERT_EQ(point.position.GetParent(), carrier.entity.GetUID());
        simu.GetActorManager()->OnEntityEnterLevel(0, &carrier.entity);

        dlBurnManager burn;
        burn.Init(&simu, nullptr, nullptr, nullptr);
        dlBurnNode* near = burn.AddNode(here.get());
        dlBurnNode* far = burn.AddNode(farther.get());
        const cglSFrameInfo frame = Frame(10.0f); // every node each frame
        burn.Update(&frame);
        EXPECT_EQ(burn.GetHotPoints().size(), c.burns ? 1u : 0u);
        EXPECT_EQ(Burnt(near) > 0, c.burns) << Burnt(near);
        EXPECT_EQ(Burnt(far), 0);

        // It drives on; the point goes with it.
        carrier.position.Move(Pose(mmPnt3<float>(2100, 100, 0)), true);
        mmPnt3<float> at;
        ASSERT_TRUE(hot.GetPointPosition(at));
        EXPECT_FLOAT_EQ(at.x, 2100.0f);
        const int before = Burnt(near);
        burn.Update(&frame);
        EXPECT_EQ(Burnt(far) > 0, c.burns) << Burnt(far);
        EXPECT_EQ(Burnt(near), before) << "out of its reach now";

        simu.GetActorManager()->OnEntityLeaveLevel(0, &carrier.entity);
        carrier.position.DetachEntity(point.entity.GetUID());
        point.entity.RemoveComponent(&hot);
        hot.Release();
    }
}
