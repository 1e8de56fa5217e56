// The fire layer, counted without a device: what each switch writes into the batches, when a batch
// is drawn, which links and arrows are drawn and where.
#include "DISPLAY/DisplayEditor/dedCoShape.h"
#include "DISPLAY/DisplayEditor/dedDisplayFire.h"
#include "DISPLAY/DisplayEditor/dedVertexBatch.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuFire/sfiHotPointLink.h"
#include "SIMU/SimuFire/sfiLinksManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "tests/DISPLAY/DisplayEditor/dedEditorFixture.h"

#include <gtest/gtest.h>

namespace
{
// Builds fire and smoke points by hand and draws the fire layer alone, so a test can count what
// reaches each batch. Points are kept alive in the fixture's component list, while links belong to
// the simulation's links manager.
class dedFireTest : public dedEditorFixture
{
protected:
    void TearDown() override
    {
        // The links join points that the fixture's TearDown frees, so they are deleted first. In
        // the other order they would be left with pointers to freed points.
        links().DeleteAllLinks();
        dedEditorFixture::TearDown();
    }
    sfiLinksManager& links() { return level.GetSimu()->GetFireManager()->GetLinksManager(); }
    dedDisplayFire& fire() { return *editor->GetFireDisplay(); }

    sfiCoHotPoint* Hot(const mmPnt3<float>& at)
    {
        weEntity* entity = Placed(sbENTITY_HOTPOINT, at);
        auto point = std::make_unique<sfiCoHotPoint>();
        point->Init(entity, entity->GetPropertySet(), weCOMP_SFI_HOT_POINT);
        // The three ranges differ so that the size of a disc tells which range it shows.
        point->SetLightingRange(300), point->SetHeatRangeMax(200), point->SetLifeDamageRange(100);
        entity->AddComponent(point.get());
        // The plain pointer is taken before the move, because the unique_ptr is empty afterwards.
        // The entity holds a plain pointer too, and the fixture's list is the owner.
        sfiCoHotPoint* raw = point.get();
        components.push_back(std::move(point));
        // The point is already attached when the editor's components are made, and the entity
        // enters last, which is when the fire display adds the point to its list.
        editor->CreateComponents(entity, entity->GetPropertySet());
        editor->OnEntityEnterLevel(0, entity);
        return raw;
    }
    // Follows the same order as Hot: attach the point, hand over its ownership, make the editor's
    // components, enter the level.
    sfiCoSmokePoint* Smoke(const mmPnt3<float>& at)
    {
        weEntity* entity = Placed(sbENTITY_SMOKEPOINT, at);
        auto point = std::make_unique<sfiCoSmokePoint>();
        point->Init(entity, entity->GetPropertySet(), weCOMP_SFI_SMOKE_POINT);
        point->SetInfluenceRange(400), point->SetHeatRange(150);
        entity->AddComponent(point.get());
        sfiCoSmokePoint* raw = point.get();
        components.push_back(std::move(point));
        editor->CreateComponents(entity, entity->GetPropertySet());
        editor->OnEntityEnterLevel(0, entity);
        return raw;
    }
    // Puts the link straight into the links manager, so no fire has to be simulated. Whether the
    // link existed before is not used, and the type and way are written in either case.
    sfiHotPointLink* Link(sfiCoPoint* a, sfiCoPoint* b, uint32_t type, uint32_t way)
    {
        bool existed = false;
        sfiHotPointLink* link = links().CreateLink(a, b, &existed);
        link->SetType(type);
        link->SetWay(way);
        return link;
    }
    // Calls the fire layer directly instead of going through the editor's DrawDebug, so no other
    // layer takes part in the counts.
    void Frame() { fire().Draw(nullptr, nullptr); }
};
} // namespace

TEST_F(dedFireTest, TheMasterAloneDrawsNothingButShowsTheShapesOfPointsThatEnter)
{
    sfiCoHotPoint* before = Hot(mmPnt3<float>(100, 100, 0));
    fire().ShowHotPoints = true;
    sfiCoHotPoint* after = Hot(mmPnt3<float>(300, 100, 0));
    Frame();
    // The master only opens the layer. Each kind of disc, arrow or triangle has a switch of its
    // own, and with those off the batches stay empty although two points are listed.
    for (dedVertexBatch* batch : {&fire().GetDiscBatch(), &fire().GetArrowBatch(), &fire().GetTriangleBatch()})
        EXPECT_TRUE(batch->GetFlushes().empty());
    EXPECT_EQ(fire().GetSpheresDrawn(), 0u);
    // Goes from the point back to its entity and from there to the shape, since the point itself
    // knows nothing of the overlay.
    const auto shape = [](sfiCoPoint* p) { return static_cast<dedCoShape*>(p->GetEntity()->GetComponent(weCOMP_DED_SHAPE)); };
    EXPECT_TRUE(shape(before)->GetShape()->IsHidden());
    EXPECT_FALSE(shape(after)->GetShape()->IsHidden());
    // Both points are listed, the hidden one too. The switch at entry settles the visibility of
    // the shape, not membership of the list.
    EXPECT_EQ(fire().GetHotPoints().size(), 2u);
    editor->OnEntityLeaveLevel(0, before->GetEntity());
    EXPECT_EQ(fire().GetHotPoints().size(), 1u);
}

TEST_F(dedFireTest, AHotPointWritesTwelveDiscVerticesAndAFullBatchIsDrawnMidLoop)
{
    // Three range switches are on besides the master, and each gives a disc of 4 vertices: 3 x 4 =
    // 12.
    fire().ShowHotPoints = fire().ShowLightingRange = fire().ShowHeatRangeMax = fire().ShowLifeDamageRange = true;
    // Keeping must be on before the frame, because the positions and colours read below are those
    // stored while drawing.
    fire().GetDiscBatch().SetKeep(true);
    Hot(mmPnt3<float>(1000, 1000, 0));
    Frame();
    EXPECT_EQ(fire().GetDiscBatch().GetFlushes(), kxVector<uint32_t>{12});
    const kxVector<mmPnt3<float>>& p = fire().GetDiscBatch().GetKeptPositions();
    ASSERT_EQ(p.size(), 12u);
    // The lighting disc first, half side 300, lifted 0.3; the life damage disc last, half side 100.
    EXPECT_EQ(p[0].x, 700.0f);
    // The centre is 1000 and the half side 300, so the first corner lies at 1000 - 300 = 700 and
    // the fourth at 1000 + 300 = 1300.
    EXPECT_EQ(p[0].y, 700.0f);
    EXPECT_FLOAT_EQ(p[0].z, 0.3f);
    EXPECT_EQ(p[3].x, 1300.0f);
    EXPECT_EQ(p[11].x, 1100.0f);
    // The first disc lies at 0.3 and the last at 0.9, so these discs on one centre do not share a
    // plane.
    EXPECT_FLOAT_EQ(p[11].z, 0.9f);
    const kxVector<uint32_t>& c = fire().GetDiscBatch().GetKeptColours();
    // The top byte, 0x7F, is the alpha, 127 of 255, so the discs are about half transparent.
    // Indices 0, 4 and 8 are the first vertices of the three discs, and index 1 shows that the
    // colour varies within one disc.
    EXPECT_EQ(c[0], 0x7FFF1400u) << "the first vertex of the lighting disc, stored blue, green, red, alpha";
    EXPECT_EQ(c[1], 0x7FFFC800u);
    EXPECT_EQ(c[4], 0x7FFF5000u);
    EXPECT_EQ(c[8], 0x7FC80000u);

    // Keeping is turned off before thousands of points are drawn, as only the flush sizes matter
    // from here on.
    fire().GetDiscBatch().SetKeep(false);
    // Adds 3500 points to the first one, 3501 in all. They fill rows of 20 and reach x = 1900 and
    // y = 1750, which stays inside the level's 2000 x 2000.
    for (int i = 1; i < 3501; ++i)
        Hot(mmPnt3<float>(float(i % 20) * 100.0f, float(i / 20) * 10.0f, 0));
    Frame();
    // 3500 points x 12 vertices = 42000 fill the batch, and the last point leaves 12 for the final
    // flush. The 12 of the earlier frame are not in the list, so it covers one frame only.
    EXPECT_EQ(fire().GetDiscBatch().GetFlushes(), (kxVector<uint32_t>{42000, 12})) << "the 3500th point fills the batch";
}

TEST_F(dedFireTest, AGeneratorLinkIsDrawnWheneverTheLinkLayerRuns)
{
    sfiCoHotPoint* a = Hot(mmPnt3<float>(0, 0, 0));
    sfiCoHotPoint* b = Hot(mmPnt3<float>(500, 0, 0));
    sfiCoHotPoint* c = Hot(mmPnt3<float>(0, 500, 0));
    sfiCoSmokePoint* s = Smoke(mmPnt3<float>(500, 500, 0));
    sfiCoSmokePoint* t = Smoke(mmPnt3<float>(900, 500, 0));
    // One link for each case: a generator link between hot points, a plain one between hot points,
    // one between smoke points and one that joins both kinds. Only the plain hot point link is
    // left out, because the hot point link switch is off.
    Link(a, b, sfiLINK_GENERATOR, sfiLINK_FIRST_TO_SECOND);
    Link(a, c, sfiLINK_DIRECT, sfiLINK_FIRST_TO_SECOND);
    Link(s, t, sfiLINK_DIRECT, sfiLINK_FIRST_TO_SECOND);
    Link(b, s, sfiLINK_OPENING, sfiLINK_FIRST_TO_SECOND);
    fire().ShowHotPoints = true; // hot point links stay off
    fire().ShowSmokePoints = fire().ShowSmokePointLinks = true;
    Frame();
    // The generator link, the smoke link and the mixed link: three arrows of 14 vertices.
    EXPECT_EQ(fire().GetArrowBatch().GetFlushes(), kxVector<uint32_t>{3 * dedDisplayFire::ARROW_SIZE});
    // With both link switches off even the generator link goes, although it ignored the hot point
    // link switch a moment ago.
    fire().ShowSmokePointLinks = false;
    Frame();
    EXPECT_TRUE(fire().GetArrowBatch().GetFlushes().empty()) << "the layer does not run";
}

TEST_F(dedFireTest, BothWaysGivesTwoArrowsOffsetToOppositeSides)
{
    // Both points lie on the x axis, so x measures the distance along the link and y the shift to
    // the side.
    sfiCoHotPoint* a = Hot(mmPnt3<float>(0, 0, 0));
    sfiCoHotPoint* b = Hot(mmPnt3<float>(1000, 0, 0));
    sfiHotPointLink* link = Link(a, b, sfiLINK_OPENING, sfiLINK_BOTH_WAYS);
    fire().ShowHotPoints = fire().ShowHotPointLinks = true;
    fire().GetArrowBatch().SetKeep(true);
    Frame();
    // Both names are references to the batch's own storage. After the second frame they show the
    // new contents without being fetched again.
    const kxVector<mmPnt3<float>>& p = fire().GetArrowBatch().GetKeptPositions();
    const kxVector<uint32_t>& c = fire().GetArrowBatch().GetKeptColours();
    ASSERT_EQ(p.size(), 28u);
    // First arrow: head at the second end; its shaft starts 125 from the first end, 5 to one side.
    EXPECT_NEAR((p[0].x + p[1].x + p[2].x) / 3, 125.0f, 1e-3f);
    // The mean of three vertices is the centre of their triangle. The shaft ends at 1000 - 125 =
    // 875, as far from the second point as it starts from the first.
    EXPECT_NEAR((p[3].x + p[4].x + p[5].x) / 3, 875.0f, 1e-3f);
    // An arrow takes 14 vertices, so vertex 14 begins the second one and the same part of both
    // arrows is compared.
    const float side1 = (p[0].y + p[1].y + p[2].y) / 3, side2 = (p[14].y + p[15].y + p[16].y) / 3;
    EXPECT_NEAR(std::fabs(side1), 5.0f, 0.5f);
    // A negative product means that the two offsets have opposite signs, whichever arrow lies on
    // which side.
    EXPECT_LT(side1 * side2, 0.0f) << "the two arrows lie on opposite sides";
    EXPECT_EQ(c[3], 0xFFFF0000u) << "head colour of an opening link: red";
    EXPECT_EQ(c[0], 0xFFFFFFFFu) << "tail colour: white";
    EXPECT_EQ(c[6], 0xFFFFFF00u) << "the yellow head";
    EXPECT_EQ(c[10], 0u) << "the unused slot draws nothing";

    // The kept vertices are emptied so that the size below counts the next frame alone: one arrow,
    // 14 vertices, where both ways gave 28.
    fire().GetArrowBatch().ClearKept();
    link->SetWay(sfiLINK_FIRST_TO_SECOND);
    Frame();
    ASSERT_EQ(p.size(), 14u);
    EXPECT_NEAR(p[6].x, 125.0f - 6.0f, 1e-3f) << "one arrow, its head towards the first end";
}

TEST_F(dedFireTest, ExtractorsAndGeneratorsDrawTheirTriangles)
{
    // The fixture gives the node a box from z = 0 to z = 30, which is where the heights of the
    // triangle's first two corners come from.
    weEntity* extractor = Placed(sbENTITY_ITEM, mmPnt3<float>(800, 0, 0));
    sfiCoSmokePoint* with = Smoke(mmPnt3<float>(0, 0, 0));
    sfiCoSmokePoint* without = Smoke(mmPnt3<float>(0, 800, 0));
    with->SetExtractorEntityUID(extractor->GetUID());
    without->SetExtractorEntityUID(0);
    // The display walks the fire manager's smoke points.
    auto& list = const_cast<kxVector<sfiCoSmokePoint*>&>(level.GetSimu()->GetFireManager()->GetSmokePoints());
    // Smoke does not enter its point in the fire manager's own list, so the list is filled by
    // hand. It holds plain pointers and owns nothing.
    list = {with, without};
    fire().ShowSmokePoints = fire().ShowExtractors = true;
    fire().GetTriangleBatch().SetKeep(true);
    Frame();
    EXPECT_EQ(fire().GetTriangleBatch().GetFlushes(), kxVector<uint32_t>{3}) << "none for ExtractorEntityUID 0";
    const kxVector<mmPnt3<float>>& p = fire().GetTriangleBatch().GetKeptPositions();
    // The triangle stands on the extractor at x = 800, runs up its box and closes at the smoke
    // point at x = 0.
    EXPECT_EQ(p[0].x, 800.0f);
    EXPECT_EQ(p[0].z, 0.0f);
    EXPECT_EQ(p[1].z, 30.0f) << "bottom and top of the extractor's box";
    EXPECT_EQ(p[2].x, 0.0f);
    EXPECT_EQ(fire().GetTriangleBatch().GetKeptColours()[0], 0x7F1414C8u);

    sfiCoHotPoint* hot = Hot(mmPnt3<float>(300, 300, 0));
    // The hot point is linked to the smoke point that has no extractor, so the triangle drawn next
    // can only come from the generator link.
    Link(hot, without, sfiLINK_GENERATOR, sfiLINK_FIRST_TO_SECOND);
    fire().ShowExtractors = false;
    fire().ShowGenerators = true;
    fire().GetTriangleBatch().ClearKept();
    Frame();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[1].z, 50.0f) << "P and 50 up, then the hot point";
    EXPECT_EQ(p[2].x, 300.0f);
    // The list is emptied before TearDown frees the smoke points, or the fire manager would be
    // left with pointers to freed points.
    list.clear();
}
