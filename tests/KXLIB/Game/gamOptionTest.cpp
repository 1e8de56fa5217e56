/*
 * Tests how game options are read from an ini file and what happens when that file is missing or
 * damaged. The quality level in [GFX] picks the display, quality and option sections that are
 * read, and keys left out take defaults. If the load fails, the .sav file beside the ini is used
 * in its place. The fixture supplies a test folder with WriteFile and ReadFile.
 */
#include "KXLIB/Game/gamOption.h"

#include "KXLIB/Core/kxPath.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <gtest/gtest.h>

using gamOptionTest = kxFileTestFolder;

namespace
{
// HIGH_DISPLAY and MEDIUM_DISPLAY give different widths, so the width tells which section was
// read. Several keys are left out on purpose to let their defaults show.
const char* kHighFile = "[GFX]\n"
                        "gfxComputeQuality = low\n"
                        "gfxQuality = high\n"
                        "[SND]\n"
                        "sndUseHardwareSound = 0\n"
                        "[HIGH_DISPLAY]\n"
                        "dispVideocard = Radeon 9800\n"
                        "dispResolutionWidth = 1280\n"
                        "dispResolutionHeight = 1024\n"
                        "dispDepth = 32\n"
                        "[HIGH_QUALITY]\n"
                        "TexQuality = 0\n"
                        "ShadowQuality = 1\n"
                        "ParticleClipping = 2\n"
                        "[HIGH_OPTION]\n"
                        "Glow = 0\n"
                        "[MEDIUM_DISPLAY]\n"
                        "dispResolutionWidth = 1024\n"
                        "[INIT]\n"
                        "MIN_FULLSCREENSIZEWIDTH = 640\n";
} // namespace

TEST_F(gamOptionTest, QualityLevelChoosesTheSectionsRead)
{
    WriteFile("Data/Config/UserConfig.ini", kHighFile);
    gamOption options;
    ASSERT_TRUE(options.Load("Data\\Config\\UserConfig.ini"));
    EXPECT_FALSE(options.defaultsRestored);
    EXPECT_EQ(options.computeQuality, gamQUALITY_LOW);
    EXPECT_EQ(options.quality, gamQUALITY_HIGH);
    EXPECT_FALSE(options.useHardwareSound);
    EXPECT_STREQ(options.videoCard, "Radeon 9800");
    // The sections follow gfxQuality, not gfxComputeQuality: the latter is low here, yet the width
    // is that of HIGH_DISPLAY.
    EXPECT_EQ(options.displayWidth, 1280);
    EXPECT_EQ(options.displayHeight, 1024);
    EXPECT_EQ(options.displayDepth, 32);
    EXPECT_EQ(options.textureQuality, 0);
    EXPECT_EQ(options.shadowQuality, 1);
    EXPECT_EQ(options.particleQuality, 2);    // missing: its default
    EXPECT_FALSE(options.particleClipping);   // bit 0 of 2
    EXPECT_EQ(options.characterQuality, 1);
    EXPECT_EQ(options.shaderQuality, 2);
    EXPECT_FALSE(options.glow);
    EXPECT_TRUE(options.destroyEnvironment);
    EXPECT_TRUE(options.reflection);
    EXPECT_EQ(options.minFullScreenWidth, 640);
    // Only the width is in [INIT], so the height falls back to 600 by itself.
    EXPECT_EQ(options.minFullScreenHeight, 600);
}

TEST_F(gamOptionTest, UnknownQualityIsReportedAndMeansMedium)
{
    WriteFile("UserConfig.ini", "[GFX]\ngfxQuality = ultra\n[MEDIUM_DISPLAY]\ndispResolutionWidth = 1024\n");
    kxErrorCapture capture({kxERR_ASSERT});
    gamOption options;
    ASSERT_TRUE(options.Load("UserConfig.ini"));
    // Only "ultra" is reported. The missing gfxComputeQuality is converted from a valid default
    // text and adds no second report.
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].code, kxERR_ASSERT);
    EXPECT_EQ(capture.Reports()[0].text, "Error in Convert()");
    EXPECT_EQ(options.quality, gamQUALITY_MEDIUM);
    EXPECT_EQ(options.computeQuality, gamQUALITY_MEDIUM); // missing: "MEDIUM"
    // The fallback level also chooses the sections, since 1024 stands in MEDIUM_DISPLAY.
    EXPECT_EQ(options.displayWidth, 1024);
    EXPECT_STREQ(options.videoCard, "Unknown");
}

TEST_F(gamOptionTest, MissingFileIsRestoredFromItsBackup)
{
    WriteFile("Data/Config/UserConfig.sav", kHighFile);
    gamOption options;
    ASSERT_TRUE(options.Load("Data/Config/UserConfig.ini"));
    EXPECT_TRUE(options.defaultsRestored);
    EXPECT_EQ(options.quality, gamQUALITY_HIGH);
    // The restore puts the backup's text in place of the ini, so the next load finds a normal
    // file.
    EXPECT_EQ(ReadFile("Data/Config/UserConfig.ini"), kHighFile);
}

TEST_F(gamOptionTest, ReadOnlyDamagedFileIsStillRestored)
{
    WriteFile("UserConfig.sav", kHighFile);
    WriteFile("UserConfig.ini", "[#INCLUDE]\nFILE0 = gone.ini\n"); // unreadable heritage: a failed load
    // Putting the backup over this file has to get past the read-only attribute.
    ASSERT_TRUE(kxSetFileWritable("UserConfig.ini", false));
    kxErrorCapture capture({kxERR_FAILED});
    gamOption options;
    ASSERT_TRUE(options.Load("UserConfig.ini"));
    EXPECT_TRUE(options.defaultsRestored);
    EXPECT_EQ(options.quality, gamQUALITY_HIGH);
}

TEST_F(gamOptionTest, WithoutFileOrBackupTheDefaultsStay)
{
    gamOption options;
    EXPECT_FALSE(options.Load("UserConfig.ini"));
    // The flag is set although no backup was found, so it tells of the attempt only; the return
    // value tells whether options were loaded.
    EXPECT_TRUE(options.defaultsRestored);
    EXPECT_EQ(options.computeQuality, 4);
    EXPECT_EQ(options.quality, gamQUALITY_MEDIUM);
    EXPECT_EQ(options.displayWidth, 800);
    EXPECT_EQ(options.displayDepth, 16);
    EXPECT_EQ(options.textureQuality, 1);
    // No file was read, so the name stays empty. A file that loads but lacks the key gives
    // "Unknown" instead.
    EXPECT_STREQ(options.videoCard, "");
}

TEST_F(gamOptionTest, LongVideoCardNameIsCut)
{
    WriteFile("UserConfig.ini", "[MEDIUM_DISPLAY]\ndispVideocard = " + std::string(700, 'v') + "\n");
    gamOption options;
    ASSERT_TRUE(options.Load("UserConfig.ini"));
    // Of 700 characters the first 511 are kept, and the text still ends in a terminator.
    EXPECT_EQ(std::string(options.videoCard), std::string(511, 'v'));
}
