/*
 * Checks an INI reader that reports unknown variables and is a property set at the same time.
 * Reports carry the name of the opened file, so a missing variable is told with the file it was
 * sought in; after a failed Open there are no sections and look-ups stay silent. The tests read
 * the reports back from the fixture's capture, clearing it where they must show that nothing new
 * was reported.
 */
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldEntity/weConfigINI.h"
#include "tests/WORLD/WorldBase/wpPropertyTestSupport.h"

#include <memory>

namespace
{
class weConfigINITest : public wpPropertyFixture
{
protected:
    std::vector<std::string> Failures() const
    {
        return capture.Texts(kxERR_FAILED);
    }
};

TEST_F(weConfigINITest, MissingKeysAreReportedWithTheFileNameButTypeCompanionsAreNot)
{
    WriteFile("camera.cfg", "[CAMERA]\nHeight = 1500\nMode = Free\n");
    weConfigINI config;
    ASSERT_TRUE(config.Open("camera.cfg"));

    EXPECT_EQ(config.GetInt("CAMERA", "Height", 0), 1500);
    EXPECT_TRUE(Failures().empty());

    EXPECT_EQ(config.GetFloat("CAMERA", "Speed", 2.5f), 2.5f);
    EXPECT_EQ(Failures(),
              (std::vector<std::string>{"Error file camera.cfg :\n\nUnknown variable [CAMERA] Speed"}));

    capture.Clear();
    EXPECT_EQ(config.GetType("CAMERA", "Mode"), kxINI_TYPE_NONE); // asks for "Mode#TYPE"
    // The suffix is recognised in a direct look-up as well, so the missing key gives false without
    // a report.
    EXPECT_FALSE(config.GetValue("CAMERA", "MODE#TYPE", ""));
    EXPECT_TRUE(Failures().empty());
}

TEST_F(weConfigINITest, TheReporterSkipsMissingPiecesAndTheReportIsCut)
{
    WriteFile("camera.cfg", "[CAMERA]\n");
    weConfigINI config;
    ASSERT_TRUE(config.Open("camera.cfg"));
    weConfigINI::s_OnUnknownVariable(&config, nullptr, nullptr);
    const std::string longKey(400, 'K');
    // The text before the key is 51 characters, so 204 of the 400 K's fit in the 255 kept.
    weConfigINI::s_OnUnknownVariable(&config, "CAMERA", longKey.c_str());
    const std::vector<std::string> texts = Failures();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Error file camera.cfg :\n\nUnknown variable [] ");
    EXPECT_EQ(texts[1].size(), 255u);
    const std::string prefix = "Error file camera.cfg :\n\nUnknown variable [CAMERA] K";
    EXPECT_EQ(texts[1].substr(0, prefix.size()), prefix);
}

TEST_F(weConfigINITest, AMissingFileIsReportedAndLeavesTheFileEmpty)
{
    weConfigINI config;
    EXPECT_FALSE(config.Open("Data/Design/Camera/none.cfg"));
    EXPECT_EQ(Failures(), (std::vector<std::string>{"Unable to open Data/Design/Camera/none.cfg file"}));
    EXPECT_EQ(config.GetSectionCount(), 0);
    capture.Clear();
    EXPECT_FALSE(config.GetValue("CAMERA", "Speed", nullptr)); // no reporter installed
    EXPECT_TRUE(Failures().empty());
}

TEST_F(weConfigINITest, OneObjectDeclaresPropertiesAndReadsItsFile)
{
    WriteFile("level.cfg", "[LEVEL]\nGravity = 9.5\n");
    std::unique_ptr<weConfigINI> config(new weConfigINI);
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(config->Open("level.cfg"));
    float gravity = 0;
    wbF32Property* p = config->DeclareF32("Level", "Gravity", &gravity, wpFLAG_KEPT);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(config->GetFloat("LEVEL", "Gravity", 0), 9.5f);
    // Found although the letter case of both group and name differs from the declaration.
    EXPECT_EQ(config->GetProperty("LEVEL", "gravity"), p);
    EXPECT_FALSE(config->IsMultipleSet());

    // release() gives up ownership, so the delete below is the only one; deleting through a base
    // relies on its virtual destructor.
    kxINI* asIni = config.release();
    delete asIni; // the whole object, through either base
}
} // namespace
