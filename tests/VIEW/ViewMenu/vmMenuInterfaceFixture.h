/*
 * Builds a full main interface for each menu test and takes it down again afterwards. SetUp
 * prepares the property tables, the settings and a fresh Data folder before the interface loads
 * its data, then adds the sound, the video engine and an event reader. A test acts through Press
 * or the page objects and then checks the outcome with Take, which drains what the interface's
 * event stack holds for the reader. The reader belongs to the current interface, so a test that
 * recreates the interface must allocate a new one.
 */
#pragma once
// The menu pages on the main interface, with the shipped overlay data copied into the working folder
// (widgets, texts), the global settings, sound without a driver and a video engine. Events are read
// through a consumer bit of the interface's event stack.
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/Video/mvVideoEngine.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewMenu/vmMenuFlags.h"
#include "VIEW/ViewMenu/vmMenuHooks.h"
#include "VIEW/ViewMenu/vmMenuInterface.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbStringPropertySet.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class vmMenuFixture : public ::testing::Test
{
protected:
    // Holds copies of the event's values, text included, so a result stays usable after the stack
    // moves on.
    struct Seen
    {
        int32_t type;
        std::string text;
        int32_t argument1, argument2;
    };

    void SetUp() override
    {
        namespace fs = std::filesystem;
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        settings = wbGlobalSettings::s_Create();
        for (const char* name : {"NetworkLevel", "Country"})
            settings->GetStrings()->Register(name, "");
        fs::create_directories("Data");
        for (const char* folder : {"Overlay", "Fonte", "Localize"})
        {
            // A recursive copy without an overwrite option fails on files that already exist, so
            // leftovers of an earlier test go first.
            fs::remove_all(fs::path("Data") / folder);
            fs::copy(fs::path(BRIGADE_DATA_FOLDER) / folder, fs::path("Data") / folder, fs::copy_options::recursive);
        }
        // Starts empty: a page finds a movie only if the test has copied it.
        fs::remove_all("Data/Video");
        fs::create_directories("Data/Video");
        fs::remove_all("Save");
        fs::create_directories("Save");
        main = vwMainInterface::s_CreateInstance();
        main->LoadInterfaceData(&scheduler);
        sound.emplace();
        sound->Init(nullptr);
        video = std::make_unique<mvVideoEngine>();
        reader = Events()->AllocConsumer();
        // These flags are static and would otherwise carry over from the test before.
        vmMenuFlags::s_optionsFromGame = vmMenuFlags::s_loadGameSaveMode = vmMenuFlags::s_loadGameFromGame = false;
    }
    void TearDown() override
    {
        // A hook set by one test must not answer in the next.
        vmGetMenuHooks() = vmMenuHooks{};
        // The interface goes first, while the video engine and the sound its pages use still
        // exist.
        vwMainInterface::s_DestroyInstance();
        video.reset();
        sound.reset();
        wbGlobalSettings::s_Destroy();
    }

    vbaInterfaceEventStack* Events() const { return main->GetServices()->GetEventStack(); }
    vmMenuInterface* Menu() const { return main->GetMenuInterface(); }
    const kxString& Music() const { return sound->GetStreamManager()->GetCurrent(); }
    static moWidget* Widget(const char* name) { return moWidgetManager::s_Get()->FindWidget(name); }
    // The events pushed since the last call, oldest first, without the widget notifications (13 to 17).
    std::vector<Seen> Take()
    {
        std::vector<Seen> seen;
        for (const wbEvent* e = Events()->GetNext(reader, nullptr); e; e = Events()->GetNext(reader, e))
            if (e->type < vbaEVENT_WIDGET_ACTION_DOWN || e->type > vbaEVENT_WIDGET_ENABLE)
            seen.push_back({e->type, e->text1.GetText() ? e->text1.GetText() : "", e->argument1, e->argument2});
        return seen;
    }
    // A primary press on a button, through its handler.
    static bool Press(const char* name)
    {
        // Neither visibility nor the enabled state is checked here, so a test can also press a
        // button of a hidden page; the result is then the handler's own.
        moWidget* button = Widget(name);
        if (!button || !button->GetCallbacks() || !button->GetCallbacks()->onButtonDown)
            return false;
        T_MO_INPUT_STATE state{};
        return button->GetCallbacks()->onButtonDown(button, MO_ACTION_PRIMARY, state);
    }

    kxErrorCapture capture{{kxERR_TRACE, kxERR_FAILED, kxERR_WARNING}};
    kxScreenLog log;
    cglScheduler scheduler;
    wbGlobalSettings* settings = nullptr;
    vwMainInterface* main = nullptr;
    std::optional<snwSoundManager> sound;
    std::unique_ptr<mvVideoEngine> video;
    uint32_t reader = 0;
};
