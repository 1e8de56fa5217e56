/*
 * Checks three things: the byte blocks an item or base actor is saved as, the picking box that
 * stands in for an actor's mesh, and the reference count that keeps one motion bank alive. The
 * block tests pass actors through a memory stream in both directions with the same second argument
 * to Serialize, then compare bytes, fields and captured error reports. The picking test sends rays
 * through a scene's shared picking action, and the bank test works on static state, so it must
 * start and finish with no references held.
 */
#include "GRAPHIC/GraphicElement/geBaseActor.h"
#include "GRAPHIC/GraphicElement/geMotionManager.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgActionPicking.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/support/tsScenePicking.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> Written(geBaseActor& actor)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    // The direction is set before this call because the same Serialize both writes and reads. The
    // bytes are then copied out, since the stream and its buffer end with this function.
    EXPECT_TRUE(actor.Serialize(out, 18));
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

bool ReadInto(geBaseActor& actor, const std::vector<uint8_t>& bytes)
{
    kxStreamBin in;
    in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    in.SetDirection(kxSTREAM_READ);
    // The result is returned rather than expected here, because one caller feeds a cut-off block
    // and wants false.
    return actor.Serialize(in, 18);
}

void ExpectBox(const mmAABB& box, const mmAABB& expected)
{
    // Compares bit patterns without tolerance: a float that went through the stream must come back
    // unchanged, and even 0 and -0 would count as different.
    EXPECT_EQ(std::memcmp(&box.min, &expected.min, sizeof box.min), 0);
    EXPECT_EQ(std::memcmp(&box.max, &expected.max, sizeof box.max), 0);
}
} // namespace

TEST(geItemBlockTest, AnItemWritesItsBlockAroundThePickingBlockAndReadsItBack)
{
    geItem written;
    written.SetUsePickingBox(true);
    const mmAABB box(-10.5f, -20, 0, 30, 40, 180.25f);
    written.SetPickingBox(box);
    const std::vector<uint8_t> bytes = Written(written);
    ASSERT_EQ(bytes.size(), 43u) << "two frames (4 + 1 + 4 each), the switch and six floats";
    // Outer begin tag and version byte, inner begin tag and version byte, then the switch at
    // offset 10. The six floats fill offsets 11 to 34, and the two end tags close the block, inner
    // one first.
    const uint8_t head[] = {0xAA, 0xAA, 0xFF, 0xFF, 0, 0xAA, 0xAA, 0xFF, 0xFF, 0, 1};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 11), std::vector<uint8_t>(head, head + 11));
    const uint8_t tail[] = {0xCC, 0xCC, 0xBB, 0xBB, 0xCC, 0xCC, 0xBB, 0xBB};
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 8, bytes.end()), std::vector<uint8_t>(tail, tail + 8));

    kxErrorCapture reports({kxERR_FAILED});
    geItem read;
    ASSERT_TRUE(ReadInto(read, bytes));
    EXPECT_TRUE(read.GetUsePickingBox());
    ExpectBox(read.GetPickingBox(), box);
    EXPECT_TRUE(reports.Reports().empty());

    geBaseActor base;
    EXPECT_EQ(Written(base).size(), 34u) << "the base block alone";
    // Thirty bytes end inside the fifth float, which occupies offsets 27 to 30, so both headers
    // and the switch are still readable and the failure comes from the missing data.
    EXPECT_FALSE(ReadInto(read, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 30))) << "a short block stops";
}

TEST(geItemBlockTest, AFramingErrorIsReportedAndTheFieldsAreStillRead)
{
    geItem source;
    source.SetUsePickingBox(true);
    source.SetPickingBox(mmAABB(1, 2, 3, 4, 5, 6));
    const std::vector<uint8_t> good = Written(source);
    const struct
    {
        const char* name;
        // Offsets follow the 43-byte layout: 0 starts the outer begin tag, 4 is the outer version,
        // 9 the inner version (5 + 4), and 35 the first byte of the inner end tag (11 + 24).
        size_t offset;
        uint8_t value;
        const char* report;
    } cases[] = {
        {"item block of version 1", 4, 1, "Incompatible file version. Unable to load file"},
        {"base block of version 1", 9, 1, "Incompatible file version. Unable to load file"},
        {"item BEGIN tag damaged", 0, 0x12, "File Error : Invalid BEGIN Tag"},
        {"base END tag damaged", 35, 0x12, "File Error : Invalid END Tag"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        bytes[c.offset] = c.value;
        // A new capture for each case, so the exact comparison below sees one report and none from
        // the case before.
        kxErrorCapture reports({kxERR_FAILED});
        geItem read;
        EXPECT_TRUE(ReadInto(read, bytes));
        EXPECT_EQ(reports.Texts(kxERR_FAILED), std::vector<std::string>{c.report});
        EXPECT_TRUE(read.GetUsePickingBox()) << "the base block is read all the same";
        ExpectBox(read.GetPickingBox(), mmAABB(1, 2, 3, 4, 5, 6));
    }
}

// A unit and an item with a real mesh below each, the mesh wider than the picking box: the ray that
// crosses the mesh above the box finds nothing, since neither class descends into its model.
TEST(geActorPickingTest, BoxPickingNeverReachesTheModelBelow)
{
    tsScenePicking scene;
    sgActionPicking& picking = scene.GetActions().GetPicking();
    geFireman unit;
    geItem item;
    item.SetUsePickingBox(true);
    for (sgActor* actor : std::initializer_list<sgActor*>{&unit, &item})
    {
        sgMesh* mesh = tsNewBoxMesh(mmAABB(-200, -200, 0, 200, 200, 600));
        mesh->SetInView(true);
        mesh->SetParent(actor);
        // The sphere encloses the whole mesh: its farthest corner is about 412 from the centre,
        // below 500. Both rays pass through it, so a miss is decided by the box and not by the
        // sphere.
        actor->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 300), 500.0f));
        actor->SetLocalPosition(mmPnt3<float>(1000, 0, 0));
    }
    unit.SetPickingBox(mmAABB(-50, -50, 0, 50, 50, 180));
    item.SetPickingBox(mmAABB(-50, -50, 0, 50, 50, 180));
    const struct
    {
        const char* name;
        sgActor* actor;
        float rayZ;
        bool hit;
    } cases[] = {
        {"unit, ray through its mesh above the box", &unit, 400, false},
        {"unit, ray through the box", &unit, 90, true},
        {"item, ray through its mesh above the box", &item, 400, false},
        {"item, ray through the box", &item, 90, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The action is reused, and a hit left from the previous case would spoil the next
        // expected miss.
        picking.Clear();
        picking.SetRay(mmPnt3<float>(0, 0, c.rayZ), mmPnt3<float>(1, 0, 0));
        sgTraverser().Traverse(picking, *c.actor);
        EXPECT_EQ(picking.GetNearest(), c.hit ? c.actor : nullptr);
        EXPECT_EQ(picking.GetHitPoints().size(), c.hit ? 1u : 0u) << "no impact on the mesh";
    }
    // The counter-check: the same ray at height 400 now hits, which proves that the mesh could be
    // hit and that the box caused the earlier misses.
    item.SetUsePickingBox(false);
    picking.Clear();
    picking.SetRay(mmPnt3<float>(0, 0, 400), mmPnt3<float>(1, 0, 0));
    sgTraverser().Traverse(picking, item);
    EXPECT_NE(picking.GetNearest(), nullptr) << "box off: the item's mesh is searched and hit";
    EXPECT_NE(picking.GetNearest(), &item);
}

TEST(geMotionManagerTest, TheSharedBankLivesWhileReferencesAreHeld)
{
    // The count is shared by the whole process, so a reference leaked elsewhere would make every
    // later expectation meaningless; the test stops here instead.
    ASSERT_EQ(geMotionManager::GetRefCount(), 0u);
    ASSERT_EQ(geMotionManager::GetBank(), nullptr);
    geMotionManager::AddRef();
    motActorMotionBank* first = geMotionManager::GetBank();
    ASSERT_NE(first, nullptr);
    geMotionManager::AddRef();
    EXPECT_EQ(geMotionManager::GetBank(), first) << "a second reference shares the bank";
    // Loading a missing file still adds an entry. That entry marks this bank, so the count of 0
    // further down shows that a different one was made.
    first->Load(kxString("Data/Gfx/Anim/missing.anim"), kxString("walk"));
    geMotionManager::Release();
    EXPECT_EQ(geMotionManager::GetBank(), first) << "one reference still held";
    EXPECT_EQ(first->GetCount(), 1u);
    geMotionManager::Release();
    EXPECT_EQ(geMotionManager::GetBank(), nullptr) << "the last release destroys it";

    {
        kxErrorCapture reports({kxERR_FAILED});
        geMotionManager::Release();
        EXPECT_EQ(reports.Texts(kxERR_FAILED).size(), 1u) << "a release without a reference is reported";
    }
    EXPECT_EQ(geMotionManager::GetRefCount(), 0u) << "and does not drive the count below zero";
    geMotionManager::AddRef();
    ASSERT_NE(geMotionManager::GetBank(), nullptr);
    EXPECT_EQ(geMotionManager::GetBank()->GetCount(), 0u) << "a later reference makes a new, empty bank";
    // Gives back the last reference so that the static count is 0 again for whatever runs next.
    geMotionManager::Release();
    EXPECT_EQ(geMotionManager::GetBank(), nullptr);
}
