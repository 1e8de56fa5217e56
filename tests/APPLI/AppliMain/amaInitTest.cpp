// The application's initialisation: each phase on its own, then the whole of it through the start-up
// with the real main controller.
#include "APPLI/AppliMain/amaConstants.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliMain/amaProgress.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxFileZipDir.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Fx/fxEngine.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "NETWORK/NetAppli/netaNetworkController.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "tests/APPLI/AppliMain/amaTestApplication.h"
#include "tests/support/tsEngineFixture.h"

#include <FreeImage.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Copies the engine's list into standard strings, which the test macros can compare and print as a
// whole.
std::vector<std::string> Texts(const kxVString& list)
{
    std::vector<std::string> out;
    for (const kxString& s : list)
        out.push_back(s.GetText());
    return out;
}

// ---- the working folders and the language ------------------------------------------------------

using amaInitPhaseTest = amaTestApplication;

// InitWorkspace makes the save folder and deletes the two AI logs but leaves the general log
// alone. The progress object has to exist beforehand for its text to be read back afterwards.
TEST_F(amaInitPhaseTest, TheWorkspaceHasASaveFolderAndFreshAiLogs)
{
    WriteFile("ErrorLog_IA_Decision.txt", "old decisions");
    WriteFile("ErrorLog_IA_Event.txt", "old events");
    WriteFile("ErrorLog.txt", "kept");
    amaCreateProgress();
    amaMainApplication::InitWorkspace();
    EXPECT_TRUE(fs::is_directory("Save"));
    EXPECT_FALSE(fs::exists("ErrorLog_IA_Decision.txt"));
    EXPECT_FALSE(fs::exists("ErrorLog_IA_Event.txt"));
    EXPECT_EQ(ReadFile("ErrorLog.txt"), "kept");
    kxString text;
    // Starts at 0 so that the 1.0 read below must come from amaGetProgress.
    float percentage = 0.0f;
    ASSERT_TRUE(amaGetProgress(text, &percentage));
    EXPECT_STREQ(text.GetText(), "Preparing workspace...");
    EXPECT_EQ(percentage, 1.0f);
    amaDestroyProgress();

    // An existing folder and its saves stay.
    WriteFile("Save/mysave.sav", "a save");
    // This second run has no progress object any more, so InitWorkspace must also work without
    // one.
    amaMainApplication::InitWorkspace();
    EXPECT_EQ(ReadFile("Save/mysave.sav"), "a save");
}

// A language without a folder makes ApplyLanguage return false after one kxERR_FAILED report. No
// overlay is set, so the game's own data is still what kxFile opens.
TEST_F(amaInitPhaseTest, AMissingLanguageIsReportedAndTheGamesDataStays)
{
    WriteFile("Data/Text/Menu.txt", "menu");
    kxErrorCapture capture({kxERR_FAILED});
    EXPECT_FALSE(amaMainApplication::ApplyLanguage("FRA"));
    EXPECT_TRUE(Reported(capture, kxERR_FAILED,
                         "Unknown language key 'FRA'. Directory 'Data\\Localize\\Lang_FRA\\Data' not found"));
    kxString overlay;
    kxGetDataOverlay(overlay);
    EXPECT_STREQ(overlay.GetText(), "");
    kxFile file;
    ASSERT_TRUE(file.Open("Data\\Text\\Menu.txt", "rb"));
    // The four bytes of "menu": the game's own file was opened.
    EXPECT_EQ(file.GetSize(), 4u);
}

// ApplyLanguage copies nothing: it sets the data overlay, a folder that kxFile looks in before the
// game's own Data. A file missing from the overlay comes from the game's data, which is how
// Only.txt still reads "game" under FRA.
TEST_F(amaInitPhaseTest, TheLanguagesDataIsReadInFrontOfTheGamesWithoutBeingCopiedOverIt)
{
    WriteFile("Data/Text/Menu.txt", "menu");
    WriteFile("Data/Text/Only.txt", "game");
    WriteFile("Data/Localize/Lang_FRA/Data/Text/Menu.txt", "le menu");
    ASSERT_TRUE(amaMainApplication::ApplyLanguage("FRA"));
    kxString overlay;
    kxGetDataOverlay(overlay);
    EXPECT_STREQ(overlay.GetText(), "Data\\Localize\\Lang_FRA\\Data");
    const auto read = [](const char* name) {
        kxFile file;
        if (!file.Open(name, "rb"))
            return std::string("<none>");
        std::string bytes(file.GetSize(), '\0');
        file.Read(bytes.data(), 1, static_cast<uint32_t>(bytes.size()));
        return bytes;
    };
    // The names differ from the files in case and in separators, and must still find the overlay's
    // file and the game's.
    EXPECT_EQ(read("DATA\\TEXT\\MENU.TXT"), "le menu");
    EXPECT_EQ(read("data/text/only.txt"), "game");
    EXPECT_EQ(ReadFile("Data/Text/Menu.txt"), "menu"); // the game's own file is untouched

    // Another start in another language: only that language is read in front.
    WriteFile("Data/Localize/Lang_GER/Data/Text/Only.txt", "spiel");
    // The new overlay replaces the old one instead of stacking on it: Lang_GER has no Menu.txt, so
    // the game's "menu" comes back and not the French "le menu".
    ASSERT_TRUE(amaMainApplication::ApplyLanguage("GER"));
    EXPECT_EQ(read("Data\\Text\\Menu.txt"), "menu");
    EXPECT_EQ(read("Data\\Text\\Only.txt"), "spiel");
}

// The code becomes part of a folder name, so it is checked before any folder is looked for. The
// accepted samples use letters, a hyphen and an underscore, up to 16 characters; 17 are too many.
// A refused code gives its own report and leaves the overlay empty.
TEST_F(amaInitPhaseTest, OnlyAPlainLanguageCodeIsTaken)
{
    WriteFile("Data/Localize/Lang_FRA/Data/Text/Menu.txt", "le menu");
    WriteFile("Data/Config/Data/x.txt", "x"); // what "..\\..\\Config" would name
    const char* refused[] = {
        "",                                  // empty
        "..\\..\\Config",                    // climbs out of the language folder
        "FRA\\..\\..\\..\\..\\..",           // and further
        "/etc",                              // absolute
        "FR A",                              // blank
        "FRA/Data",                          // separator
        "ABCDEFGHIJKLMNOPQ",                 // too long (17)
        "FR*",                               // wildcard
    };
    for (const char* code : refused)
    {
        SCOPED_TRACE(code);
        kxErrorCapture capture({kxERR_FAILED});
        EXPECT_FALSE(amaMainApplication::ApplyLanguage(code));
        EXPECT_TRUE(Reported(capture, kxERR_FAILED, std::string("Invalid language key '") + code + "' ignored"));
        kxString overlay;
        kxGetDataOverlay(overlay);
        EXPECT_STREQ(overlay.GetText(), "");
    }
    // The result is ignored on purpose: most of these codes have no folder here and fail for that
    // reason. What matters is that none is reported as an invalid key.
    for (const char* code : {"FRA", "fra", "pt-BR", "zh_CN", "ABCDEFGHIJKLMNOP"})
    {
        SCOPED_TRACE(code);
        kxErrorCapture capture({kxERR_FAILED});
        amaMainApplication::ApplyLanguage(code);
        EXPECT_FALSE(Reported(capture, kxERR_FAILED, std::string("Invalid language key '") + code + "' ignored"));
    }
}

// ---- names of the files loaded and saved ---------------------------------------------------------

TEST(amaLoadPath, TheLoadOptionNamesASaveGameOrALevelOfItsFolder)
{
    amaInitConstants(); // the mission folder, as the application's constructor fills it
    const struct
    {
        const char* name;
        const char* path;
        bool saveGame;
    } cases[] = {
        {"mysave.SAV", "Save\\mysave.SAV", true},
        {"mysave.sav", "Save\\mysave.sav", true},
        {"m01", "Data\\Design\\Mission\\m01", false},
        {"m01.level", "Data\\Design\\Mission\\m01.level", false},
        {"Missions\\m01.level", "Missions\\m01.level", false},   // a backslash: taken as named
        {"Save\\old\\a.sav", "Save\\old\\a.sav", true},
        {"sub/m01", "Data\\Design\\Mission\\sub/m01", false},    // no backslash: in the folder
        {"a\\..\\m01", "a\\..\\m01", false},                     // stays inside
        {"notsav.savx", "Data\\Design\\Mission\\notsav.savx", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxString path;
        // Starts as the opposite of the expected answer, so a call that left it unwritten would
        // fail the comparison.
        bool saveGame = !c.saveGame;
        ASSERT_TRUE(amaMainApplication::MakeLoadPath(c.name, path, &saveGame));
        EXPECT_STREQ(path.GetText(), c.path);
        EXPECT_EQ(saveGame, c.saveGame);
    }
}

// Both path makers refuse names that climb above their start, that are absolute or carry a drive,
// and the empty name. A refusal leaves the output string as it was.
TEST(amaLoadPath, NamesThatLeaveTheirFolderAreRefusedAndReported)
{
    amaInitConstants();
    for (const char* name : {"..\\..\\etc\\passwd.sav", "../x.sav", "..", "Missions\\..\\..\\x.level", "/tmp/x.level",
                             "\\x.level", "C:\\x.sav", "C:x.sav", ""})
    {
        SCOPED_TRACE(name);
        kxErrorCapture capture({kxERR_FAILED, kxERR_FILE});
        // Filled beforehand to show that neither refused call writes to it.
        kxString path("untouched");
        bool saveGame = false;
        EXPECT_FALSE(amaMainApplication::MakeLoadPath(name, path, &saveGame));
        EXPECT_FALSE(amaMainApplication::MakeSavePath(name, path));
        EXPECT_STREQ(path.GetText(), "untouched");
        EXPECT_EQ(capture.Reports().size(), 2u); // each refusal is reported
    }
    // A null name is refused by both functions, and MakeLoadPath also takes a null pointer for the
    // save game flag.
    kxErrorCapture capture({kxERR_FAILED, kxERR_FILE});
    kxString path;
    EXPECT_FALSE(amaMainApplication::MakeLoadPath(nullptr, path, nullptr));
    EXPECT_FALSE(amaMainApplication::MakeSavePath(nullptr, path));
}

TEST(amaLoadPath, TheConsoleNamesASaveOfTheSaveFolderExactlyAsTyped)
{
    const struct
    {
        const char* name;
        const char* path;
    } cases[] = {
        {"mysave", ".\\Save\\mysave"},
        {"mysave.sav", ".\\Save\\mysave.sav"},
        {"Old\\mysave", ".\\Save\\Old\\mysave"},
        {"a\\..\\b", ".\\Save\\a\\..\\b"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxString path;
        ASSERT_TRUE(amaMainApplication::MakeSavePath(c.name, path));
        EXPECT_STREQ(path.GetText(), c.path);
    }
}

// ---- the command line's network options ----------------------------------------------------------

class amaNetworkOptionsTest : public amaTestApplication
{
protected:
    // The order matters: the defaults are registered first, then the words are parsed, then
    // ApplyNetworkOptions writes over the settings that an option names. A setting that no option
    // touches therefore shows its default at the end.
    void Apply(std::vector<std::string> words)
    {
        PrepareSettings();
        wbGlobalSettings* settings = wbGlobalSettings::s_Get();
        const char* defaults[][2] = {{"UseMenu", "1"},           {"NetworkType", "client"}, {"NetworkAddress", "127.0.0.1:28999"},
                                     {"NetworkName", "Player"}, {"NetworkLevel", "unknown"}, {"NetworkPlayers", "16"}};
        for (const auto& d : defaults)
            settings->Register(d[0], d[1]);
        Arguments args(std::move(words));
        m_application->ParseArguments(args.argc(), args.argv.data());
        m_application->ApplyNetworkOptions();
    }
    // Reads a setting back as a standard string, so that EXPECT_EQ compares the characters and not
    // the pointers.
    static std::string Setting(const char* name) { return wbGlobalSettings::s_Get()->GetString(name); }
};

// With -server or -client the type is stored as typed, case included, and the level becomes
// GameSpy even when -level is given, before or after. A bare -server clears the address. An option
// followed directly by another option has no value and changes nothing, so "-level -name
// -nplayers" leaves the defaults.
TEST_F(amaNetworkOptionsTest, TheOptionsSetTheNetworkSettingsServerAndClientWinningOverTheLevel)
{
    const struct
    {
        std::vector<std::string> words;
        const char* type;
        const char* address;
        const char* name;
        const char* level;
        const char* players;
    } cases[] = {
        {{}, "client", "127.0.0.1:28999", "Player", "unknown", "16"},
        {{"-level", "Harbour", "-server"}, "server", "", "Player", "GameSpy", "16"}, // serves on every address
        {{"-server", "127.0.0.1"}, "server", "127.0.0.1", "Player", "GameSpy", "16"},
        {{"-level", "Harbour"}, "client", "127.0.0.1:28999", "Player", "Harbour", "16"},
        {{"-SERVER", "0.0.0.0:29000"}, "SERVER", "0.0.0.0:29000", "Player", "GameSpy", "16"},
        {{"-Client", "10.0.0.2:28999", "-level", "Docks"}, "Client", "10.0.0.2:28999", "Player", "GameSpy", "16"},
        {{"-name", "Chief One", "-nplayers", "4"}, "client", "127.0.0.1:28999", "Chief One", "unknown", "4"},
        {{"-level", "-name", "-nplayers"}, "client", "127.0.0.1:28999", "Player", "unknown", "16"}, // no values
        {{"-level", "A", "-level", "B"}, "client", "127.0.0.1:28999", "Player", "A", "16"},         // the first only
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.words.empty() ? "(none)" : c.words[0]);
        // A new application for each case, so that options parsed for the one before cannot carry
        // over.
        m_application = std::make_unique<amaMainApplication>();
        Apply(c.words);
        EXPECT_EQ(Setting("NetworkType"), c.type);
        EXPECT_EQ(Setting("NetworkAddress"), c.address);
        EXPECT_EQ(Setting("NetworkName"), c.name);
        EXPECT_EQ(Setting("NetworkLevel"), c.level);
        EXPECT_EQ(Setting("NetworkPlayers"), c.players);
        EXPECT_EQ(Setting("UseMenu"), "1");
        // None of these options counts as a load option, so the menu also stays on.
        EXPECT_EQ(m_application->GetLoadOption(), nullptr);
    }
}

// The option is recognised whatever its case, and the first of two wins: "m01" is kept and "other"
// is ignored. ApplyNetworkOptions also sets UseMenu to 0.
TEST_F(amaNetworkOptionsTest, TheLoadOptionTurnsTheMenuOffAndIsKept)
{
    Apply({"-Load", "m01", "-load", "other"});
    EXPECT_EQ(Setting("UseMenu"), "0");
    ASSERT_NE(m_application->GetLoadOption(), nullptr);
    EXPECT_STREQ(m_application->GetLoadOption()->value.GetText(), "m01");
}

// ---- the pak archives ----------------------------------------------------------------------------

void MakePak(const char* path, const char* entry, const std::string& bytes)
{
    // Makes the missing parent folders, such as data/gfx/TextureCache/Medium, before the archive
    // is opened for writing.
    fs::create_directories(fs::path(path).parent_path());
    kxFileZipDir zip;
    ASSERT_TRUE(zip.Open(path, "w"));
    kxStreamBin source;
    source.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    ASSERT_TRUE(zip.AddFile(entry, source, static_cast<uint32_t>(bytes.size()), kxDateTime(2005, 3, 4, 5, 6, 7), false));
}

class amaPakTest : public amaTestApplication
{
protected:
    // The layout tells the two kinds of search apart. Paks are found directly in data, data/design
    // and data/gfx but not deeper, while editor is searched with its sub-folders. The
    // texturecache.pak file and the TextureCache folders check that a file of that name is treated
    // differently from a folder.
    void SetUp() override
    {
        // The base comes first, as the paks below are written with paths relative to the folder it
        // sets up.
        amaTestApplication::SetUp();
        amaInitConstants();
        MakePak("data/alpha.pak", "hello.txt", "alpha");
        MakePak("data/Zeta.pak", "z.txt", "zeta");
        MakePak("data/sub/deep.pak", "d.txt", "deep");                   // not searched: data alone
        MakePak("data/design/units.pak", "u.txt", "units");
        MakePak("data/gfx/texturecache.pak", "t.txt", "a pak like any other");
        MakePak("data/gfx/TextureCache/Medium/Cache.pak", "c.txt", "cache");
        MakePak("editor/tools.pak", "e.txt", "tools");
        MakePak("editor/sub/more.pak", "m.txt", "more");
        MakePak("editor/TextureCache/x.pak", "x.txt", "cache");
        WriteFile("data/readme.txt", "not a pak");
    }
};

// The expected order ignores case: alpha comes before Zeta and TextureCache before tools, where a
// plain byte comparison would put the capitals first. The listing still includes the pak in
// editor\TextureCache; it is RegisterPaks that leaves it out.
TEST_F(amaPakTest, ThePaksAreListedFolderByFolderThenTheEditorsWithItsSubFolders)
{
    kxVString list;
    amaMainApplication::ListPakFiles(list);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{
                               "data\\alpha.pak",
                               "data\\Zeta.pak",
                               "data\\design\\units.pak",
                               "data\\gfx\\texturecache.pak",
                               "editor\\sub\\more.pak",
                               "editor\\TextureCache\\x.pak",
                               "editor\\tools.pak",
                           }));
}

TEST_F(amaPakTest, EveryPakButTheTextureCacheIsRegisteredLooseFilesFirst)
{
    WriteFile("data/alpha/hello.txt", "loose"); // a loose file hides its pak entry in mode 1
    kxPakRegistry registry;
    // Set to false so that RegisterPaks itself must switch the mode on; otherwise the loose
    // hello.txt further down would not hide its pak entry.
    registry.SetLooseFilesFirst(false);
    kxErrorCapture capture({kxERR_TRACE});
    // Seven paks are listed and one is skipped, the one under editor\TextureCache.
    EXPECT_EQ(amaMainApplication::RegisterPaks(registry), 6);

    std::vector<std::string> registered;
    // rfind with position 0 can match only at the start, so this keeps the reports that begin with
    // the prefix, in the order the paks were registered.
    for (const kxCapturedReport& r : capture.Reports())
        if (r.text.rfind("Register archive : ", 0) == 0)
            registered.push_back(r.text);
    EXPECT_EQ(registered, (std::vector<std::string>{
                              "Register archive : data\\alpha.pak",
                              "Register archive : data\\Zeta.pak",
                              "Register archive : data\\design\\units.pak",
                              "Register archive : data\\gfx\\texturecache.pak",
                              "Register archive : editor\\sub\\more.pak",
                              "Register archive : editor\\tools.pak",
                          }));
    // A pak's entries appear under the pak's own path without its extension: z.txt in
    // data\Zeta.pak is data\zeta\z.txt. Lookups ignore case. Exists answers false for hello.txt
    // because a loose file of the same path is on disk.
    const struct
    {
        const char* entry;
        bool registered;
    } entries[] = {
        {"data\\zeta\\z.txt", true},
        {"data\\design\\units\\u.txt", true},
        {"data\\gfx\\texturecache\\t.txt", true},  // "texturecache" is not "TextureCache"
        {"editor\\sub\\more\\m.txt", true},
        {"editor\\tools\\e.txt", true},
        {"data\\alpha\\hello.txt", false},         // the loose file wins
        {"data\\sub\\deep\\d.txt", false},
        {"data\\gfx\\texturecache\\medium\\cache\\c.txt", false},
        {"editor\\texturecache\\x\\x.txt", false},
    };
    for (const auto& e : entries)
    {
        SCOPED_TRACE(e.entry);
        EXPECT_EQ(registry.Exists(e.entry), e.registered);
    }
}

TEST_F(amaPakTest, TheStartUpsRegistryJoinsTheGlobalObjectsOnce)
{
    // An earlier start-up in this process may have made the registry already.
    kxPakRegistry* existing = kxPakRegistry::s_GetInstance();
    kxErrorCapture capture({kxERR_TRACE});
    const int32_t before = kxGetGlobals()->GetGlobalObjects().GetCount();
    amaMainApplication::InitPaks();
    kxPakRegistry* registry = kxPakRegistry::s_GetInstance();
    ASSERT_NE(registry, nullptr);
    if (existing)
        EXPECT_EQ(registry, existing);
    else
    {
        EXPECT_EQ(kxGetGlobals()->GetGlobalObjects().GetCount(), before + 1);
        // The count from before the call is the index of the object appended by it.
        EXPECT_EQ(kxGetGlobals()->GetGlobalObjects().Get(before), registry);
    }
    const int32_t made = kxGetGlobals()->GetGlobalObjects().GetCount();
    EXPECT_TRUE(registry->Exists("data\\zeta\\z.txt"));
    EXPECT_TRUE(Reported(capture, kxERR_TRACE, "Init PAK files"));
    // A second call must neither make another registry nor add to the global objects.
    amaMainApplication::InitPaks(); // the registry made is used again
    EXPECT_EQ(kxPakRegistry::s_GetInstance(), registry);
    EXPECT_EQ(kxGetGlobals()->GetGlobalObjects().GetCount(), made);
}

// ---- the render targets and shadow maps ----------------------------------------------------------

TEST(amaWarmUp, ThePoolsGetTheTargetsOfTheEffectsAllGivenBack)
{
    mgEngineDx engine;
    mgRequestedMode mode;
    mode.fullScreenWidth = 640;
    mode.fullScreenHeight = 480;
    engine.SetRequestedMode(mode);
    // The last two columns are the targets expected at full and at quarter size. Shader versions
    // below 1.1 get none, 1.1 without glow gets one, and glow brings the total to 5 + 3 = 8.
    // Version 2.0 gets no more than 1.1.
    const struct
    {
        const char* what;
        uint32_t version;
        bool glow;
        size_t full, quarter;
    } cases[] = {
        {"no pixel shaders", 0, true, 0, 0},
        {"pixel shader 1.0", 0xFFFF0100, true, 0, 0},
        {"pixel shader 1.1 without glow", 0xFFFF0101, false, 1, 0},
        {"pixel shader 1.1 with glow", 0xFFFF0101, true, 5, 3},
        {"pixel shader 2.0 with glow", 0xFFFF0200, true, 5, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        fxEngine effects;
        // The pool belongs to one fxEngine for both passes, so unchanged counts on the second pass
        // show that the free targets were taken again.
        for (int pass = 0; pass < 2; ++pass) // a second warm-up reuses the same targets
        {
            amaMainApplication::WarmUpRenderTargets(c.version, c.glow, 0, &effects, nullptr);
            size_t full = 0, quarter = 0;
            for (const auto& target : effects.GetPool())
            {
                EXPECT_FALSE(target->IsInUse());
                EXPECT_EQ(target->GetFormat(), fxEngine::FORMAT_A8R8G8B8);
                // Scale and width must agree for a target to count: 640 at scale 1, or 640 x 0.25
                // = 160 at a quarter.
                full += target->GetScale() == 1.0f && target->GetWidth() == 640 ? 1 : 0;
                quarter += target->GetScale() == 0.25f && target->GetWidth() == 160 ? 1 : 0;
            }
            EXPECT_EQ(full, c.full);
            EXPECT_EQ(quarter, c.quarter);
            // The pool holds nothing beyond the two groups counted, so a target of another size
            // would show up here.
            EXPECT_EQ(effects.GetPool().size(), c.full + c.quarter);
        }
    }
    amaMainApplication::WarmUpRenderTargets(0xFFFF0101, true, 0, nullptr, nullptr); // nothing to warm up
}

// The shadow map is warmed up without an effects engine and with shader version 0, so it depends
// on neither. Its side follows the quality, 1024 for 3 and 512 for 2 in depth mode; float mode at
// quality 0 also gives 512. MODE_NONE makes nothing.
TEST(amaWarmUp, OneShadowMapOfTheQualitysSizeIsMadeAndLeftFree)
{
    const struct
    {
        int32_t mode;
        int32_t quality;
        int32_t size; // 0: none
    } cases[] = {
        {mgShadowMapCtrl::MODE_DEPTH, 3, 1024}, {mgShadowMapCtrl::MODE_DEPTH, 2, 512}, {mgShadowMapCtrl::MODE_FLOAT, 0, 512},
        {mgShadowMapCtrl::MODE_NONE, 3, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.quality);
        mgShadowMapCtrl shadows(c.mode);
        amaMainApplication::WarmUpRenderTargets(0, false, c.quality, nullptr, &shadows);
        if (c.size == 0)
        {
            EXPECT_TRUE(shadows.GetPool().empty());
            // The pool is empty in this case, so the element checks below must not run.
            continue;
        }
        ASSERT_EQ(shadows.GetPool().size(), 1u);
        EXPECT_EQ(shadows.GetPool()[0]->GetWidth(), c.size);
        EXPECT_EQ(shadows.GetPool()[0]->GetHeight(), c.size);
        EXPECT_FALSE(shadows.GetPool()[0]->IsInUse());
        // The pool's own reference is the last one left.
        EXPECT_EQ(shadows.GetPool()[0].use_count(), 1); // given back
    }
}

// ---- the splash ------------------------------------------------------------------------------------

// An RGB image file of width x height in one colour.
bool WritePicture(const char* path, int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    // 24 bits a pixel, so each pixel takes three bytes, hence the x * 3 below. The FI_RGBA
    // constants give the channel order FreeImage uses on the platform, which is not always red
    // first.
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    for (int y = 0; y < height; ++y)
    {
        BYTE* line = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < width; ++x)
        {
            line[x * 3 + FI_RGBA_RED] = r;
            line[x * 3 + FI_RGBA_GREEN] = g;
            line[x * 3 + FI_RGBA_BLUE] = b;
        }
    }
    // The result is kept until the bitmap is freed, so a failed save does not leak it.
    const bool saved = FreeImage_Save(FIF_PNG, bitmap, path, 0) != 0;
    FreeImage_Unload(bitmap);
    return saved;
}

// The splash goes through the device: a window made after the 3D interface (the shared engine
// fixture on the test's engine), the back buffer read back through its lock.
class amaSplashTest : public kxFileTestFolder
{
protected:
    // The device ends before the fixture closes what it opened for it, and the test folder goes
    // last.
    void TearDown() override
    {
        m_engine.End3D();
        m_fixture.Close();
        kxFileTestFolder::TearDown();
    }
    // Opens the fixture on the test's own engine with a back buffer of the given size. A failure
    // here ends only this function, not the test that called it.
    void Begin(int32_t width, int32_t height)
    {
        tsDeviceOptions options;
        options.width = width;
        options.height = height;
        options.engineBackBufferFormat =
            mgD3DFMT_R5G6B5; // windowed: the back buffer has the desktop's format
        options.minStencilBits = 0;
        ASSERT_TRUE(m_fixture.Open(m_engine, options)) << m_fixture.GetError();
    }
    // Drops the top byte, so that the comparisons are on colour alone.
    uint32_t Pixel(int x, int y) { return m_fixture.Pixel(x, y) & 0x00FFFFFF; }
    mgEngineDx m_engine;
    tsEngineFixture m_fixture;
};

// The 4 x 2 picture on a 10 x 8 back buffer starts at x = (10 - 4) / 2 = 3 and y = (8 - 2) / 2 =
// 3, so it covers x 3 to 6 and y 3 to 4. Its colour 200, 60, 40 reads back as 0xC83C28, and the
// pixels around it have the clear colour.
TEST_F(amaSplashTest, TheSplashIsCentredClearedAroundAndPresentedInOneFrame)
{
    Begin(10, 8);
    ASSERT_TRUE(WritePicture("splash.png", 4, 2, 200, 60, 40));
    m_engine.SetClearColor(0x00010203);
    const uint32_t frames = m_engine.GetFrameCount();

    // The name is in capitals while the file on disk is not, so the lookup has to ignore case.
    ASSERT_TRUE(amaMainApplication::ShowSplash(&m_engine, "SPLASH.PNG"));
    EXPECT_EQ(m_engine.GetFrameCount(), frames + 1);
    // The frame ShowSplash began has also been ended, which leaves the engine ready for the next
    // one.
    EXPECT_FALSE(m_engine.IsInFrame());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
        {
            const bool inside = x >= 3 && x < 7 && y >= 3 && y < 5;
            ASSERT_EQ(Pixel(x, y), inside ? 0xC83C28u : 0x010203u) << x << ", " << y;
        }
}

// The picture is cropped evenly and not scaled. With 8 x 8 on 4 x 4 the offset is (8 - 4) / 2 = 2,
// so screen pixel (0, 0) shows picture pixel (2, 2).
TEST_F(amaSplashTest, ASplashLargerThanTheScreenShowsItsMiddle)
{
    Begin(4, 4);
    FIBITMAP* bitmap = FreeImage_Allocate(8, 8, 24);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            BYTE* pixel = FreeImage_GetScanLine(bitmap, 7 - y) + x * 3; // y from the top
            // Each pixel carries its own position in red, at most 7 * 16 + 7 = 119, so a shifted
            // or flipped picture gives wrong values. Picture pixel (2, 2) has 34, which reads back
            // as 0x220000.
            pixel[FI_RGBA_RED] = static_cast<BYTE>(x * 16 + y);
            pixel[FI_RGBA_GREEN] = 0;
            pixel[FI_RGBA_BLUE] = 0;
        }
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, bitmap, "big.png", 0));
    FreeImage_Unload(bitmap);
    EXPECT_TRUE(amaMainApplication::ShowSplash(&m_engine, "big.png"));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(Pixel(x, y), static_cast<uint32_t>(((x + 2) * 16 + (y + 2)) << 16)) << x << ", " << y;
}

TEST_F(amaSplashTest, AMissingSplashIsSkippedSilently)
{
    Begin(4, 4);
    // A colour other than black, so that a clear would be visible in the pixel read below.
    m_engine.SetClearColor(0x00ABCDEF);
    const uint32_t frames = m_engine.GetFrameCount();
    kxErrorCapture capture;
    // A missing file returns false before any frame is begun, without a report. A null engine is
    // refused in the same way further down.
    EXPECT_FALSE(amaMainApplication::ShowSplash(&m_engine, "DATA/OVERLAY/TEXTURES/SPLASH.PNG"));
    EXPECT_TRUE(capture.Reports().empty());
    EXPECT_EQ(m_engine.GetFrameCount(), frames);
    EXPECT_EQ(Pixel(0, 0), 0u); // not even cleared
    EXPECT_FALSE(amaMainApplication::ShowSplash(nullptr, "splash.png"));
}

// ---- the console commands -----------------------------------------------------------------------

TEST_F(amaInitPhaseTest, TheConsoleCommandsAreRegisteredWithTheirCountsAndHelp)
{
    // The console is one object for the process, and an earlier test may have made it already.
    if (!kxInstruction::s_GetInstance())
        kxInitDecodeInstruction();
    m_application->RegisterConsoleCommands();
    const struct
    {
        const char* name;
        int32_t parameters;
        const char* help;
    } cases[] = {
        {"Load", 1, "Syntax : load 'FileName_without_extension'"},
        {"Save", 1, "Syntax : save 'FileName_without_extension'"},
        {"Version", 0, "Version"},
        {"Connect", 2, "Syntax : connect 'connect_address' 'player_name'"},
        {"Server", 2, "Syntax : server 'bind_address' 'player_name'"},
        {"Start", 0, "Syntax : start"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The table belongs to the console, so what was registered is read back from there.
        const kxInstructionDesc* desc = kxInstruction::s_GetInstance()->Find(c.name);
        ASSERT_NE(desc, nullptr);
        EXPECT_NE(desc->callbackWithData, nullptr);
        EXPECT_EQ(desc->minParams, c.parameters);
        // The same number as minimum and maximum: each command takes an exact count of parameters.
        EXPECT_EQ(desc->maxParams, c.parameters);
        // The application is stored with the command, which is how the callback finds the object
        // it works on.
        EXPECT_EQ(desc->userData, m_application.get());
        EXPECT_STREQ(desc->help, c.help);
    }
    // A wrong count is the console's refusal: the command does not run.
    EXPECT_FALSE(kxInstruction::s_GetInstance()->Execute("Load"));
    EXPECT_FALSE(kxInstruction::s_GetInstance()->Execute("Connect 1.2.3.4:28999"));
}

// The command writes to the on-screen list if there is one and still succeeds without it. Its name
// is accepted in either case.
TEST_F(amaInitPhaseTest, VersionShowsTheProductAndVersionForTenSeconds)
{
    if (!kxInstruction::s_GetInstance())
        kxInitDecodeInstruction();
    m_application->RegisterConsoleCommands();
    EXPECT_TRUE(kxInstruction::s_GetInstance()->Execute("Version")); // no list on screen: nothing shown
    kxScreenLog log;
    // Taken before the command runs, to give the lower bound of the expiry. The upper bound uses
    // the time read afterwards, so a slow run between the two does not fail the test.
    const uint64_t before = log.GetTime();
    EXPECT_TRUE(kxInstruction::s_GetInstance()->Execute("version"));
    EXPECT_STREQ(log.GetText(0).GetText(), "Brigade - V1.04c");
    EXPECT_GE(log.GetExpiry(0), before + 10000);
    EXPECT_LE(log.GetExpiry(0), log.GetTime() + 10000);
}

// Connect and Server store their second word as NetworkName before any network controller is
// needed. Without a controller the commands still return true, as the console reports that they
// ran and not what they achieved.
TEST_F(amaInitPhaseTest, ConnectAndServerNameThePlayerEvenWithoutAGame)
{
    PrepareSettings();
    // The setting exists with a default first, so a change to Chief and then to Host is visible.
    wbGlobalSettings::s_Get()->Register("NetworkName", "Player");
    m_application->RegisterConsoleCommands();
    EXPECT_TRUE(kxInstruction::s_GetInstance()->Execute("Connect 10.0.0.1:28999 Chief"));
    EXPECT_STREQ(wbGlobalSettings::s_Get()->GetString("NetworkName"), "Chief");
    EXPECT_TRUE(kxInstruction::s_GetInstance()->Execute("server 0.0.0.0:28999 Host"));
    EXPECT_STREQ(wbGlobalSettings::s_Get()->GetString("NetworkName"), "Host");
    EXPECT_TRUE(kxInstruction::s_GetInstance()->Execute("Start"));
    EXPECT_TRUE(kxInstruction::s_GetInstance()->Execute("Load mysave")); // no controller: nothing loads
}

// ---- the whole start-up, with the main controller ------------------------------------------------

class amaStartupTest : public amaTestApplication
{
protected:
    // Lays out the least data that a whole start-up needs: the configuration, the splash and two
    // small missions. The empty mission is the one a start without the menu falls back on; Harbour
    // is the source of the level and save files the tests make.
    void SetUp() override
    {
        amaTestApplication::SetUp();
        WriteFile("Data/Config/Start.ini", "");
        WriteUserConfig(32, 1);
        fs::create_directories("Data/Overlay/Textures");
        // The real splash is copied in, as the colours read back after the start-up are those of
        // this picture.
        fs::copy_file(fs::path(BRIGADE_DATA_FOLDER) / "Overlay" / "Textures" / "splash.png",
                      "Data/Overlay/Textures/splash.png");
        WriteFile("Data/Design/Mission/mission_empty.mis", "[SIMU]\nGridSizeX=20\nGridSizeY=10\n");
        WriteFile("Data/Design/Mission/Harbour.mis", "[MISSION]\nName=harbour\n[SIMU]\nGridSizeX=20\nGridSizeY=10\n");
    }
    void TearDown() override
    {
        // The capture was set up after the application's own report handlers, so it is taken down
        // before the application.
        m_capture.reset();
        amaDestroyProgress();
        amaTestApplication::TearDown();
    }

    // A fresh application started with the words (the one before it goes first).
    void Start(std::vector<std::string> words)
    {
        // Goes through Fresh so that one test can start several applications in turn.
        Fresh();
        Arguments args(std::move(words));
        ASSERT_TRUE(m_application->Startup(args.argc(), args.argv.data(), plSW_SHOWNORMAL, 20))
            << m_application->GetStartupError();
        ASSERT_NE(m_application->GetController(), nullptr);
    }

    // The same, with the reports of the codes captured from the window's creation on (the start-up
    // gives every channel its own handler before that).
    void StartCapturing(std::vector<std::string> words, std::initializer_list<int32_t> codes)
    {
        // Runs the steps of a start-up one at a time instead of calling Startup, which leaves room
        // to put the capture between LibInit and InitWindow. The progress object has to be made
        // here by hand for the phases to have somewhere to write their text.
        Fresh();
        Arguments args(std::move(words));
        m_application->LibInit(args.argc(), args.argv.data());
        amaCreateProgress();
        m_capture = std::make_unique<kxErrorCapture>(codes);
        ASSERT_TRUE(m_application->InitWindow(plSW_SHOWNORMAL)) << m_application->GetStartupError();
        ASSERT_NE(m_application->GetController(), nullptr);
    }

    // Removes what the last application left behind before the next one is made.
    void Fresh()
    {
        m_capture.reset();
        // Reset on its own line because assigning a new application directly would construct it
        // while the old one still exists.
        m_application.reset();
        plMessage m;
        // Empties the message queue, since messages left from the old windows would otherwise be
        // read by the next application's loop.
        while (plPeekMessage(&m, 0, plPM_REMOVE))
        {
        }
        m_application = std::make_unique<amaMainApplication>();
    }

    // With a game started, the mission "Harbour" saved as a level and as a save game.
    void MakeFiles(const char* level, const char* save)
    {
        // Starts an application without options so that the files are written by the real
        // controller. A null name skips that file, and the application is still running when this
        // returns.
        Start({});
        amaMainController* controller = m_application->GetController();
        ASSERT_TRUE(controller->GetWorldManager()->LoadMission("Data\\Design\\Mission\\Harbour.mis", nullptr, nullptr, 18, false));
        if (level)
        {
            ASSERT_TRUE(controller->SaveLevel(level)) << level;
        }
        if (save)
        {
            ASSERT_TRUE(controller->SaveGame(save)) << save;
        }
    }

    // Gives the current progress text, or an empty string if amaGetProgress fills nothing in.
    static std::string Progress()
    {
        kxString text;
        amaGetProgress(text, nullptr);
        return text.GetText();
    }

    std::unique_ptr<kxErrorCapture> m_capture;
};

// The colour (0xRRGGBB) of the engine's back buffer at a pixel, as Present showed it.
uint32_t ShownAt(int x, int y)
{
    // Without an engine, a device or a back buffer the result is 0xFFFFFFFF, which no 24-bit
    // colour can equal, so a comparison with it fails.
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DSurface* back = nullptr;
    if (!engine || !engine->GetDevice() || engine->GetDevice()->GetBackBuffer(0, 0, 0, &back) != pl3D_OK)
        return 0xFFFFFFFF;
    pl3DLockedRect locked{};
    // The right and bottom edges are exclusive, so this rectangle is a single pixel and the locked
    // bits start at that pixel.
    const pl3DRect rect{x, y, x + 1, y + 1};
    uint32_t value = 0xFFFFFFFF;
    if (back->LockRect(&locked, &rect, pl3DLOCK_READONLY) == pl3D_OK)
    {
        // Copies four bytes, which takes a back buffer of 32 bits a pixel.
        std::memcpy(&value, locked.bits, 4);
        back->UnlockRect();
    }
    // Gives back the reference that came with GetBackBuffer.
    back->Release();
    return value & 0x00FFFFFF;
}

// One start without options, checked phase by phase through what each leaves behind: the windows,
// the picture on screen, the folder, the reports, the pak registry, the console commands, the page
// and the last progress text.
TEST_F(amaStartupTest, TheWindowsCreationRunsEveryPhaseAndShowsTheSplash)
{
    StartCapturing({}, {kxERR_TRACE, kxERR_FAILED});
    const kxErrorCapture& capture = *m_capture;
    // The render window is a child of the main window of the screen's size.
    const uint32_t main = m_application->GetMainWindowHandle();
    const uint32_t render = m_application->GetRenderWindow();
    ASSERT_NE(render, 0u);
    EXPECT_NE(render, main);
    EXPECT_EQ(plGetParentWindow(render), main);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(plGetClientSize(render, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // The device presents into the child window, not into the main window.
    EXPECT_EQ(mgEngineDx::s_GetEngine()->GetDeviceWindow(), render);

    // The 1024 x 768 splash centred on 640 x 480: its band across the middle, dark red above.
    EXPECT_EQ(mgEngineDx::s_GetEngine()->GetBackBufferWidth(), 640);
    // The picture is larger than the screen, so it is cropped by (1024 - 640) / 2 = 192 and (768 -
    // 480) / 2 = 144. The screen's middle shows the picture's middle, and pixel (10, 10) shows
    // picture pixel (202, 154).
    EXPECT_EQ(ShownAt(320, 240), 0xC83C28u);
    EXPECT_EQ(ShownAt(10, 10), 0x5A0C0Au);

    EXPECT_TRUE(fs::is_directory("Save"));
    // The test folder has no Lang_ENG, so this phase fails, and the later checks show that the
    // start-up carries on regardless.
    EXPECT_TRUE(Reported(capture, kxERR_FAILED, "Unknown language key 'ENG'. Directory 'Data\\Localize\\Lang_ENG\\Data' not found"));
    EXPECT_TRUE(Reported(capture, kxERR_TRACE, "Init PAK files"));
    EXPECT_NE(kxPakRegistry::s_GetInstance(), nullptr);
    EXPECT_NE(kxInstruction::s_GetInstance()->Find("Load"), nullptr);
    // With the menu: no load, the video page.
    EXPECT_EQ(m_application->GetLoadOption(), nullptr);
    EXPECT_EQ(m_application->GetController()->GetMainInterface()->GetMode(), vwMainInterface::MODE_MENU);
    EXPECT_EQ(Progress(), "Starting game...");
}

// Each name goes from the command line through MakeLoadPath to the controller. "m01" becomes
// Data\Design\Mission\m01, and the loaded name then ends in .level, which MakeLoadPath does not
// add.
TEST_F(amaStartupTest, TheLoadOptionLoadsASaveGameOrALevelOfItsFolder)
{
    fs::create_directories("Missions");
    // The level is saved without an extension and the save game with one in capitals. The check
    // below shows that the controller adds .level itself.
    MakeFiles("Data\\Design\\Mission\\m01", "Save\\mysave.SAV");
    ASSERT_TRUE(fs::exists("Data/Design/Mission/m01.level"));
    // The whole set of files with the stem m01 is copied, so that the level named with a backslash
    // can be loaded from a folder outside Data.
    for (const auto& entry : fs::directory_iterator("Data/Design/Mission")) // the level and its grid file
        if (entry.path().stem() == "m01")
            fs::copy_file(entry.path(), fs::path("Missions") / entry.path().filename());
    const struct
    {
        const char* name;
        const char* file;     // as the controller loaded it
        bool saveGame;
        const char* progress;
    } cases[] = {
        {"mysave.SAV", "Save\\mysave.SAV", true, "Open save game \"mysave.SAV"},
        {"m01", "Data\\Design\\Mission\\m01.level", false, "Open level \"m01"},
        {"Missions\\m01.level", "Missions\\m01.level", false, "Open level \"Missions\\m01.level"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Start({"-load", c.name});
        amaMainController* controller = m_application->GetController();
        EXPECT_STREQ(controller->GetCurrentFileName().GetText(), c.file);
        EXPECT_EQ(controller->IsLoadedFromSave(), c.saveGame);
        EXPECT_EQ(controller->GetGameStep(), amaGAMESTEP_GAME);
        // The difficulty is checked for levels alone, as a save game's load is not expected to set
        // it here.
        if (!c.saveGame)
        {
            EXPECT_EQ(sbMissionSettings::s_GetInstance()->GetDifficulty(), 2);
        }
        EXPECT_EQ(sbSimuSettings::s_Get()->runMode, 0);
        // The load option has switched the menu off, which is why the interface is in game mode
        // below.
        EXPECT_STREQ(wbGlobalSettings::s_Get()->GetString("UseMenu"), "0");
        vwMainInterface* interface = controller->GetMainInterface();
        EXPECT_EQ(interface->GetMode(), vwMainInterface::MODE_GAME);
        EXPECT_EQ(interface->GetStateManager()->GetState(), 5);
        EXPECT_STREQ(interface->GetStateManager()->GetPage().GetText(), "PAGE_LOADING");
        EXPECT_EQ(Progress(), c.progress);
    }
}

// The refused option still counts as a load option: the menu stays off and the empty mission is
// loaded in place of the named file, without the loading page.
TEST_F(amaStartupTest, ALoadOptionLeavingItsFolderLoadsNothingAndKeepsTheNoMenuStart)
{
    // The file exists where the name leads, so nothing loading is due to the refusal and not to a
    // missing file.
    WriteFile("outside.sav", "");
    fs::create_directories("Save");
    StartCapturing({"-load", "..\\outside.sav"}, {kxERR_FAILED, kxERR_FILE});
    const kxErrorCapture& capture = *m_capture;
    amaMainController* controller = m_application->GetController();
    EXPECT_STREQ(controller->GetCurrentFileName().GetText(), "Data\\Design\\Mission\\mission_empty.mis");
    EXPECT_EQ(controller->GetGameStep(), amaGAMESTEP_EMPTY_MISSION);
    EXPECT_EQ(controller->GetMainInterface()->GetMode(), vwMainInterface::MODE_GAME);
    EXPECT_STRNE(controller->GetMainInterface()->GetStateManager()->GetPage().GetText(), "PAGE_LOADING");
    EXPECT_TRUE(Reported(capture, kxERR_FILE, "Path leaves the data folder, refused: <..\\outside.sav>"));
    // No load was even tried: the refusal of the path is not followed by a failure to load.
    for (const kxCapturedReport& r : capture.Reports())
        EXPECT_EQ(r.text.find("Unable to load file"), std::string::npos) << r.text;
}

// The console's Load and Save build their path with MakeSavePath, so "mysave" becomes
// .\Save\mysave, and the controller then adds .sav.
TEST_F(amaStartupTest, TheConsolesLoadTakesTheSaveAsNamedInTheSaveFolder)
{
    MakeFiles(nullptr, ".\\Save\\mysave");
    ASSERT_TRUE(fs::exists("Save/mysave.sav")); // the controller's own extension
    // A second start, so that the file name and the save flag checked below come from the
    // console's Load and not from the saving above.
    Start({});
    kxInstruction* console = kxInstruction::s_GetInstance();
    EXPECT_TRUE(console->Execute("Load mysave"));
    amaMainController* controller = m_application->GetController();
    EXPECT_STREQ(controller->GetCurrentFileName().GetText(), ".\\Save\\mysave.sav");
    EXPECT_TRUE(controller->IsLoadedFromSave());

    // A name that climbs out of the folder is refused before anything loads.
    kxErrorCapture capture({kxERR_FAILED, kxERR_FILE});
    // Placed where the first refused name would lead, so that its load cannot fail merely because
    // the file is missing.
    WriteFile("escape.sav", "");
    // Execute returns true for both, since the commands were found and had the right number of
    // words. The refusal shows in the two reports and in the current file name, which stays as it
    // was.
    EXPECT_TRUE(console->Execute("Load ..\\escape"));
    EXPECT_TRUE(console->Execute("Save ..\\..\\escape"));
    EXPECT_STREQ(controller->GetCurrentFileName().GetText(), ".\\Save\\mysave.sav");
    EXPECT_TRUE(Reported(capture, kxERR_FILE, "Path leaves the data folder, refused: <..\\escape>"));
    EXPECT_TRUE(Reported(capture, kxERR_FILE, "Path leaves the data folder, refused: <..\\..\\escape>"));
    EXPECT_EQ(ReadFile("escape.sav"), "");

    // Save writes to the save folder.
    EXPECT_TRUE(console->Execute("Save second"));
    EXPECT_TRUE(fs::exists("Save/second.sav"));
}

// With a controller present the commands go past the player's name and act on the session: Connect
// sets the server's address, Server starts serving and Start raises the request flag.
TEST_F(amaStartupTest, TheNetworkCommandsReachTheSessionManager)
{
    Start({});
    kxErrorCapture capture({kxERR_FAILED});
    kxInstruction* console = kxInstruction::s_GetInstance();
    netgSessionManager* session = m_application->GetController()->GetNetworkController()->GetSessionManager();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(console->Execute("Connect 10.0.0.1:28999 Chief"));
    // The session manager turns the typed address into its own form, with the IP: prefix.
    EXPECT_STREQ(session->GetServerAddress().GetText(), "IP:10.0.0.1:28999:28999");
    // Served on a port of the system's choice: the game's own may be taken on a shared machine.
    EXPECT_TRUE(console->Execute("Server 127.0.0.1:0 Host"));
    EXPECT_TRUE(session->IsServerRunning());
    // Checked after the server has started, so it covers both Connect and Server.
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());
    EXPECT_STREQ(wbGlobalSettings::s_Get()->GetString("NetworkName"), "Host");
    // False before the command, so the true below is the work of Start.
    EXPECT_FALSE(session->IsStartRequested());
    EXPECT_TRUE(console->Execute("Start"));
    EXPECT_TRUE(session->IsStartRequested());
}
} // namespace

namespace
{
// Whether a report of the code holds every one of the pieces of text.
bool ReportedWith(const kxErrorCapture& capture, int32_t code, std::initializer_list<const char*> pieces)
{
    // The pieces must all be in the same report; pieces spread over several do not count. Matching
    // by pieces keeps the tests independent of the rest of the wording.
    for (const kxCapturedReport& r : capture.Reports())
    {
        if (r.code != code)
            continue;
        bool all = true;
        for (const char* piece : pieces)
            all = all && r.text.find(piece) != std::string::npos;
        if (all)
            return true;
    }
    return false;
}
} // namespace

// Two kinds of bad data meet in one start-up: an archive whose sizes are false and a script too
// deep to compile. Each must end in a report, with the window and the game mode still there at the
// end.
TEST_F(amaStartupTest, AHostilePakAndATooDeepScriptAreReportedAndTheStartUpGoesOn)
{
    // The empty mission, which a start without the menu loads, only in Data/Design.pak, its record
    // claiming 16 MiB of data in a file of a few hundred bytes and 3.75 GiB once inflated.
    const std::string entry = "Mission/mission_empty.mis";
    // The loose file has to go, because loose files are read before pak entries and the archive
    // would otherwise not be used.
    fs::remove("Data/Design/Mission/mission_empty.mis");
    {
        // The inner block ends the archive object's life before the file is read back and altered.
        kxFileZipDir zip;
        ASSERT_TRUE(zip.Open("Data/Design.pak", "w"));
        const std::string mission = "[SIMU]\nGridSizeX=20\nGridSizeY=10\n";
        kxStreamBin source;
        source.CopyFrom(mission.data(), static_cast<uint32_t>(mission.size()), 0);
        ASSERT_TRUE(zip.AddFile(entry.c_str(), source, static_cast<uint32_t>(mission.size()), kxDateTime(), false));
    }
    std::string pak;
    {
        std::ifstream in("Data/Design.pak", std::ios::binary);
        pak.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Keeps the subtraction below from wrapping around. A zip file ends with a 22-byte end record,
    // preceded here by one central directory entry of 46 bytes plus the name.
    ASSERT_GT(pak.size(), 22u + 46u + entry.size());
    // Counted back from the end of the file. The name has 25 characters, so the entry begins 22 +
    // 46 + 25 = 93 bytes before the end. This holds for a single entry without extra fields or
    // comments.
    const size_t central = pak.size() - 22 - (46 + entry.size());
    const uint32_t compressed = 0x01000000u, uncompressed = 0xF0000000u;
    for (int i = 0; i < 4; ++i)
    {
        // In a central directory entry the compressed size is at offset 20 and the uncompressed
        // size at 24, each four bytes with the lowest first. For 0x01000000 the bytes written are
        // 0, 0, 0, 1.
        pak[central + 20 + i] = static_cast<char>((compressed >> (8 * i)) & 0xFF);
        pak[central + 24 + i] = static_cast<char>((uncompressed >> (8 * i)) & 0xFF);
    }
    WriteFile("Data/Design.pak", pak);
    // A common script of one expression with 70 000 operands, beside one that compiles.
    std::string deep = "void Deep()\n{\n  s32 x;\n  x = 1";
    // The text already holds the first 1, and i runs from 1 to 69 999, which makes 70 000
    // operands.
    for (int i = 1; i < 70000; ++i)
        deep += "+1";
    WriteFile("Data/Script/Common/Deep.scp", deep + ";\n}\n");
    WriteFile("Data/Script/Common/Fine.scp", "void Fine()\n{\n  s32 y;\n  y = 1 + 2;\n}\n");
    fs::create_directories("Save");

    // The refused load option is used for its side effect: it turns the menu off without naming a
    // level, so the start-up goes on to the empty mission in the altered pak.
    StartCapturing({"-load", "..\\outside.sav"}, {kxERR_FAILED, kxERR_FILE, static_cast<int32_t>(0x80000020u)});
    const kxErrorCapture& capture = *m_capture;
    amaMainController* controller = m_application->GetController();
    EXPECT_TRUE(ReportedWith(capture, static_cast<int32_t>(0x80000020u), {"mission_empty.mis", "cannot be read"}));
    EXPECT_TRUE(ReportedWith(capture, kxERR_FAILED, {"Deep.scp' - Compile failed"}));
    // The script beside the failed one must still compile, so one bad file does not stop the
    // others.
    EXPECT_FALSE(ReportedWith(capture, kxERR_FAILED, {"Fine.scp' - Compile failed"}));
    EXPECT_EQ(controller->GetMainInterface()->GetMode(), vwMainInterface::MODE_GAME);
    EXPECT_TRUE(plIsWindow(m_application->GetMainWindowHandle()));
}
