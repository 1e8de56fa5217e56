/*
 * Exercises a string-valued settings registry and the global object that wraps one. Values go in
 * as text through Register or Set and are converted when a typed getter reads them, while names
 * match in any letter case. Register introduces a name once, and Set changes a name that is
 * already there. The global object exists between s_Create and s_Destroy, so its test checks the
 * main heap before and after that span.
 */
#include "KXLIB/Core/Base/kxMem.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbStringPropertySet.h"
#include "wpPropertyTestSupport.h"

namespace
{
using wbStringPropertySetTest = wpPropertyFixture;

TEST_F(wbStringPropertySetTest, SettingsAreFoundWithoutRegardToCaseAndRegisteredOnce)
{
    wbStringPropertySet settings;
    EXPECT_TRUE(settings.Register("Volume", "80"));
    EXPECT_EQ(settings.GetInt("VOLUME"), 80);
    // The refused duplicate differs in case and value, so the later read of "80" shows that the
    // first registration survives untouched. The report quotes the name as the second caller
    // spelled it.
    EXPECT_FALSE(settings.Register("volume", "10"));
    EXPECT_EQ(Reports(kxERR_FAILED),
              (std::vector<std::string>{"StringProperty 'volume' already registered"}));
    EXPECT_STREQ(settings.GetString("Volume"), "80");
    EXPECT_EQ(settings.GetCount(), 1u);

    settings.Set("VOLUME", "65.5");
    // One stored text serves both reads: "65.5" is cut to 65 as an integer, while 65.5 is exact in
    // binary, so the float can be compared without a tolerance.
    EXPECT_EQ(settings.GetInt("volume"), 65);
    EXPECT_EQ(settings.GetFloat("volume"), 65.5f);
    // A null value empties the text but keeps the name, so the read gives "" and not the null
    // pointer an unknown name gives.
    settings.Set("Volume", nullptr);
    EXPECT_STREQ(settings.GetString("Volume"), "");
}

TEST_F(wbStringPropertySetTest, UnknownNamesReadAsNothingAndCannotBeSet)
{
    wbStringPropertySet settings;
    settings.Set("Speed", "3");
    EXPECT_EQ(Reports(kxERR_FAILED), (std::vector<std::string>{"Unknown StringProperty 'Speed'"}));
    EXPECT_EQ(settings.GetString("Speed"), nullptr);
    EXPECT_FALSE(settings.GetBool("Speed"));
    EXPECT_EQ(settings.GetInt("Speed"), 0);
    EXPECT_EQ(settings.GetFloat("Speed"), 0.0f);
}

TEST_F(wbStringPropertySetTest, OnlyZeroAndFalseReadAsFalse)
{
    struct Case
    {
        const char* text;
        bool value;
    };
    // The whole text decides, not its numeric value: "00" and " 0" read as true although both
    // would parse to zero, and so does the empty text.
    const Case cases[] = {{"0", false}, {"false", false},   {"FALSE", false}, {"False", false},
                          {"00", true}, {"no", true},       {"1", true},      {"", true},
                          {" 0", true}, {"falsehood", true}};
    wbStringPropertySet settings;
    settings.Register("Flag", "");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        settings.Set("flag", c.text);
        EXPECT_EQ(settings.GetBool("FLAG"), c.value);
    }
}

TEST_F(wbStringPropertySetTest, TheGlobalSettingsHoldTheRegistryAndTheUserOptions)
{
    EXPECT_EQ(wbGlobalSettings::s_Get(), nullptr);
    const int32_t before = kxGetMem()->GetHeapBlocks(kxHEAP_MAIN);
    wbGlobalSettings* settings = wbGlobalSettings::s_Create();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(wbGlobalSettings::s_Get(), settings);
    // A second s_Create hands back the existing object, and the block count checked next would
    // also expose an extra allocation made by it.
    EXPECT_EQ(wbGlobalSettings::s_Create(), settings);
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_MAIN), before + 2); // the object and its registry
    EXPECT_EQ(settings->saveGameMode, 0);
    EXPECT_EQ(settings->levelTeardown, 0);
    EXPECT_EQ(settings->options.displayWidth, 800);

    EXPECT_TRUE(settings->Register("sndUseSound", "1"));
    EXPECT_TRUE(settings->Register("Language", "English"));
    settings->Set("Language", "French");
    EXPECT_TRUE(settings->GetBool("SNDUSESOUND"));
    EXPECT_EQ(settings->GetInt("sndusesound"), 1);
    EXPECT_EQ(settings->GetFloat("sndUseSound"), 1.0f);
    EXPECT_STREQ(settings->GetString("language"), "French");
    EXPECT_FALSE(settings->Register("LANGUAGE", "German"));
    EXPECT_EQ(settings->GetStrings()->GetCount(), 2u);

    wbGlobalSettings::s_Destroy();
    EXPECT_EQ(wbGlobalSettings::s_Get(), nullptr);
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_MAIN), before);
}
} // namespace
