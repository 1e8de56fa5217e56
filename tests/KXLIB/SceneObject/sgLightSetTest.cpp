/*
 * Checks how a light set gathers lights with weights and hands the strongest of them to a drawing
 * pass. Entries come either from Update, which weighs scene nodes against a sphere, or from Add,
 * which takes the weight as given. Choose then fills a list within the limits carried by the
 * plug-in context. Adding leaves the set dirty, and pass 1 sorts it and clears that flag, so the
 * order of the passes matters.
 */
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgLightSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Owns the lights a test makes. The raw pointers from Make stay valid while this lives, even when
// the vector grows, as only the owning pointers move.
struct Lights
{
    std::vector<std::unique_ptr<sgLight>> nodes;
    sgLight* Make(bool textured = false, bool shadow = false)
    {
        nodes.push_back(std::make_unique<sgLight>());
        sgLight* light = nodes.back().get();
        if (textured)
            light->GetLight()->m_textureName = "Gobo.tga";
        light->GetLight()->SetCastShadow(shadow);
        return light;
    }
};

kxVector<sgLight*> Chosen(sgLightSet& set, uint32_t pass, const dispPluginList& context = dispPluginList())
{
    // Works on a copy so that the pass number does not change the caller's context.
    dispPluginList ctx = context;
    ctx.m_passId = pass;
    kxVector<sgLight*> out;
    set.Choose(ctx, out);
    return out;
}
} // namespace

TEST(sgLightSetTest, OnlyActiveLightsThatReachTheSphereAreAdded)
{
    Lights lights;
    sgLight* near = lights.Make();
    near->SetAttenuate(1);
    near->GetLight()->SetRange(100.0f);
    sgLight* far = lights.Make();
    far->SetAttenuate(1);
    far->GetLight()->SetRange(100.0f);
    far->SetLocalPosition(mmPnt3<float>(1000, 0, 0)); // out of range: influence 0
    sgLight* off = lights.Make();
    off->SetActive(false);
    sgNode plain;

    sgLightSet set;
    kxVector<sgINode*> list = {near, far, off, &plain};
    set.Update(list, mmSphere(mmPnt3<float>(20, 0, 0), 10));
    ASSERT_EQ(set.GetEntries().size(), 1u);
    EXPECT_EQ(set.GetEntries()[0].light, near);
    // The weight falls with the distance to the sphere's near side: 1 - (20 - 10) / 100 = 0.9.
    EXPECT_FLOAT_EQ(set.GetEntries()[0].weight, 0.9f);
    EXPECT_TRUE(set.IsDirty());

    set.Update(list, mmSphere(mmPnt3<float>(20, 0, 0), 10)); // not emptied by Update
    // The near light is now held twice, since no duplicate check is made; a Reset has to come
    // between updates that should not pile up.
    EXPECT_EQ(set.GetEntries().size(), 2u);
    set.Reset();
    EXPECT_TRUE(set.GetEntries().empty());
}

TEST(sgLightSetTest, TheStrongestLightsFillTheLimits)
{
    const struct
    {
        const char* what;
        std::vector<int> kinds; // 0 plain, 1 textured, 2 shadow caster, 3 disabled; weights 1, 2, 3, ...
        // Plain lights count against limit1, textured ones against limit2 and shadow casters
        // against shadowLimit. Two casters still pass with limit1 at 0.
        uint32_t limit1, limit2, shadowLimit;
        // In the second case lights 4 and 3 use up the two textured places and light 2 the one
        // plain place, so 1 and 0 drop out. Disabled lights are handed over but take no place.
        std::vector<int> chosen; // indices into kinds, strongest first
    } cases[] = {
        {"five plain against four", {0, 0, 0, 0, 0}, 4, 4, 1, {4, 3, 2, 1}},
        {"textured count apart", {0, 1, 0, 1, 1}, 1, 2, 1, {4, 3, 2}},
        {"one shadow caster", {2, 0, 2, 0}, 4, 4, 1, {3, 2, 1}},
        {"two shadow casters", {2, 2, 2}, 0, 4, 2, {2, 1}},
        {"disabled lights are not counted", {3, 3, 0}, 1, 1, 1, {2, 1, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Lights lights;
        sgLightSet set;
        std::vector<sgLight*> made;
        for (size_t i = 0; i < c.kinds.size(); ++i)
        {
            sgLight* light = lights.Make(c.kinds[i] == 1, c.kinds[i] == 2);
            light->GetLight()->m_enabled = c.kinds[i] != 3;
            made.push_back(light);
            // Weights rise with the index, so an unsorted set would give the reverse of the
            // expected order.
            set.Add(float(i + 1), light);
        }
        dispPluginList context;
        context.m_lightLimit1 = c.limit1;
        context.m_lightLimit2 = c.limit2;
        context.m_shadowLightLimit = c.shadowLimit;
        const kxVector<sgLight*> out = Chosen(set, 1, context);
        ASSERT_EQ(out.size(), c.chosen.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], made[size_t(c.chosen[i])]) << i;
    }
}

TEST(sgLightSetTest, SortingWaitsForTheFirstPass)
{
    Lights lights;
    sgLight* weak = lights.Make();
    sgLight* strong = lights.Make();
    sgLight* off = lights.Make();
    sgLightSet set;
    set.Add(0.2f, weak);
    set.Add(0.9f, strong);
    set.Add(0.5f, off);
    off->SetActive(false); // skipped when handing over

    kxVector<sgLight*> out = Chosen(set, 2);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], weak); // pass 2: in the order added
    EXPECT_TRUE(set.IsDirty());
    out = Chosen(set, 1);
    EXPECT_EQ(out[0], strong);
    EXPECT_FALSE(set.IsDirty());
}
