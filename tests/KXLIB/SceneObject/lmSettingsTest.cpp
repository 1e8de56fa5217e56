// Light-map settings: the light-map name, the sun (first light named with "SUN", for good) and the ground.
#include "KXLIB/SceneObject/lmSettings.h"
#include "KXLIB/SceneObject/sgNode.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(lmSettings, TheLightMapNameJoinsFolderAndNodeDirectly)
{
    lmSettings settings;
    // The folder goes in front exactly as given, so "dir" yields "dirWall_lm.dds" and a caller who
    // wants a separator must pass it.
    EXPECT_EQ(std::string(settings.GetLightMapFileName(kxString("Wall"), nullptr, kxString("dir")).GetText()), "dirWall_lm.dds");
    EXPECT_EQ(std::string(settings.GetLightMapFileName(kxString("Wall"), nullptr, kxString("Maps/")).GetText()),
              "Maps/Wall_lm.dds");
    // Both start at 5, so the zeros show that the call writes its outputs.
    int32_t w = 5, h = 5;
    settings.GetLightMapSize(kxString("Wall"), w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(lmSettings, TheFirstSunWinsForGood)
{
    lmSettings settings;
    sgNode lamp, sun, second;
    lamp.SetName(kxString("Lamp01"));
    sun.SetName(kxString("SUN_01"));
    second.SetName(kxString("MY_SUN"));
    EXPECT_FALSE(settings.IsSun(lamp));
    EXPECT_TRUE(settings.IsSun(sun));
    EXPECT_FALSE(settings.IsSun(second));
    // Refusing another node in between does not cost the first one its place.
    EXPECT_TRUE(settings.IsSun(sun));
    sgNode lower;
    lower.SetName(kxString("Sun02")); // case matters
    // The first settings already have their sun and would refuse this node whatever its name.
    lmSettings fresh;
    EXPECT_FALSE(fresh.IsSun(lower));
}

TEST(lmSettings, TheGroundIsNamedSo)
{
    lmSettings settings;
    sgNode ground, floor;
    ground.SetName(kxString("LEVEL_GROUND_3"));
    // Case counts here too, while text around the upper-case word does not hinder a match.
    floor.SetName(kxString("Ground"));
    EXPECT_TRUE(settings.IsGround(ground));
    EXPECT_FALSE(settings.IsGround(floor));
}
} // namespace
