// The scout's rope part: its wave properties bound to the rope, the rope's owner before and after
// the model is bound, the rope dummies' rest offsets and its saved block.
#include "SIMU/SimuActor/sacUnitScout.h"

#include "GRAPHIC/GraphicElement/geRope.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// A model: an arm 100 forward and 150 up, holding "DUM_CORDE1" 20 further forward; "dum_corde2" on
// the root at (0, 40, 200).
std::unique_ptr<sgGraphic> MakeModel(sgGraphic** hand = nullptr)
{
    auto model = std::make_unique<sgGraphic>();
    auto* arm = new sgGraphic; // owned by the model
    arm->SetName(kxString("arm"));
    arm->SetLocalPosition(mmPnt3<float>(100.0f, 0.0f, 150.0f));
    arm->SetParent(model.get());
    auto* handNode = new sgGraphic;
    handNode->SetName(kxString("DUM_CORDE1"));
    handNode->SetLocalPosition(mmPnt3<float>(20.0f, 0.0f, 0.0f));
    handNode->SetParent(arm);
    auto* hook = new sgGraphic;
    hook->SetName(kxString("dum_corde2"));
    hook->SetLocalPosition(mmPnt3<float>(0.0f, 40.0f, 200.0f));
    hook->SetParent(model.get());
    if (hand) *hand = handNode;
    return model;
}
} // namespace

TEST(sacUnitScoutTest, TheClassFileGivesTheRopeItsWaves)
{
    wpProperty::s_InitStatic();
    wpPropertySet::s_InitStatic();
    {
        struct Case
        {
            const char* key;
            float value;
            float geRope::*member;
        };
        const Case cases[] = {{"WaveNb", 2.5f, &geRope::waveNb},
                              {"WavePulse", 11.0f, &geRope::wavePulse},
                              {"WaveAmpl", 0.75f, &geRope::waveAmpl}};
        wpPropertySet cls;
        for (const Case& c : cases)
            cls.DeclareF32("ROPE", c.key, nullptr, 0x10)->SetRaw(c.value);
        wpPropertySet props;
        props.SetTemplate(&cls);
        sacUnitScout scout;
        scout.Setup(nullptr, &props);
        for (const Case& c : cases)
            EXPECT_FLOAT_EQ(scout.GetRope()->*c.member, c.value) << c.key;
    }
    wpPropertySet::s_ReleaseStatic();
    wpProperty::s_ReleaseStatic();
}

TEST(sacUnitScoutTest, TheRopeHangsUnderTheBoundModelWhichOwnsIt)
{
    {
        sacUnitScout unbound; // its rope is deleted with it (the leak check watches)
        EXPECT_EQ(unbound.GetRope()->GetParent(), nullptr);
        EXPECT_EQ(unbound.GetSceneNode(), nullptr);
        mmPnt3<float> offset;
        EXPECT_FALSE(unbound.GetRestOffset(sacUnitScout::DUMMY_HAND, offset));
    }
    // Both orders of destruction: the part first, then the model; the model first, then the part.
    for (bool modelFirst : {false, true})
    {
        SCOPED_TRACE(modelFirst ? "model first" : "part first");
        sgGraphic* hand = nullptr;
        std::unique_ptr<sgGraphic> model = MakeModel(&hand);
        auto scout = std::make_unique<sacUnitScout>();
        scout->BindToModel(model.get());
        EXPECT_EQ(scout->GetSceneNode(), model.get());
        EXPECT_EQ(scout->GetRope()->GetParent(), model.get());
        mmPnt3<float> offset;
        ASSERT_TRUE(scout->GetRestOffset(sacUnitScout::DUMMY_HAND, offset));
        EXPECT_FLOAT_EQ(offset.x, 120.0f);
        EXPECT_FLOAT_EQ(offset.z, 150.0f);
        ASSERT_TRUE(scout->GetRestOffset(sacUnitScout::DUMMY_HOOK, offset));
        EXPECT_FLOAT_EQ(offset.y, 40.0f);
        EXPECT_FLOAT_EQ(offset.z, 200.0f);
        hand->SetLocalPosition(mmPnt3<float>(0.0f, 0.0f, 0.0f)); // the model animates: the rest offset stays
        ASSERT_TRUE(scout->GetRestOffset(sacUnitScout::DUMMY_HAND, offset));
        EXPECT_FLOAT_EQ(offset.x, 120.0f);
        if (modelFirst) model.reset();
        scout.reset();
        model.reset();
    }
}

TEST(sacUnitScoutTest, TheBlockIsBeginVersionEndAndALaterVersionIsReported)
{
    sacUnitScout scout;
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(scout.Serialize(out));
    const std::vector<uint8_t> written(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    EXPECT_EQ(written, (std::vector<uint8_t>{0xAA, 0xAA, 0xFF, 0xFF, 1, 0xCC, 0xCC, 0xBB, 0xBB}));

    std::vector<uint8_t> later = written;
    later[4] = 2;
    kxErrorCapture capture({kxERR_FAILED});
    kxStreamBin in;
    in.CopyFrom(later.data(), static_cast<uint32_t>(later.size()), 0);
    EXPECT_TRUE(scout.Serialize(in)) << "reading goes on";
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "Incompatible file version. Unable to load file"));
    EXPECT_EQ(in.GetPosition(), later.size());
}
