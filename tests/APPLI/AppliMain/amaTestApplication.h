#pragma once
// Test helper: a fresh working folder (the data root) holding an application, with the steps of the
// start-up that a test needs, and the library's error channels back in place afterwards (the
// start-up takes them over).
#include "APPLI/AppliMain/amaMainApplication.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxPath.h"
#include "PLATFORM/Window/plWindow.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <memory>
#include <string>
#include <vector>

class amaTestApplication : public kxFileTestFolder
{
protected:
    void SetUp() override
    {
        kxFileTestFolder::SetUp();
        m_application = std::make_unique<amaMainApplication>();
    }

    void TearDown() override
    {
        m_application.reset();
        plMessage m;
        while (plPeekMessage(&m, 0, plPM_REMOVE))
        {
        }
        kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
        kxSetDataOverlay(""); // the start-up's language data
        kxFileTestFolder::TearDown();
    }

    // argv of the program "brigade" followed by the words.
    struct Arguments
    {
        explicit Arguments(std::vector<std::string> words)
            : texts(std::move(words))
        {
            texts.insert(texts.begin(), "brigade");
            for (const std::string& t : texts)
                argv.push_back(t.c_str());
        }
        int argc() const { return static_cast<int>(argv.size()); }
        std::vector<std::string> texts;
        std::vector<const char*> argv;
    };

    // What the settings need of the start-up: the instruction table, the property statics and the
    // global settings (the application's destructor releases them).
    static void PrepareSettings()
    {
        if (!kxInstruction::s_GetInstance())
            kxInitDecodeInstruction();
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        wbGlobalSettings::s_Create();
    }

    // A user options file of the medium level with the given display depth and texture quality, at
    // 640 x 480 with that size as its minimum.
    static void WriteUserConfig(int depth, int textureQuality)
    {
        WriteFile("Data/Config/UserConfig.ini", "[GFX]\ngfxQuality = MEDIUM\n[MEDIUM_DISPLAY]\n"
                                                "dispResolutionWidth = 640\ndispResolutionHeight = 480\n"
                                                "dispDepth = " + std::to_string(depth) +
                                                    "\n[MEDIUM_QUALITY]\nTexQuality = " +
                                                    std::to_string(textureQuality) +
                                                    "\n[INIT]\nMIN_FULLSCREENSIZEWIDTH = 640\n"
                                                    "MIN_FULLSCREENSIZEHEIGHT = 480\n");
    }

    static bool Reported(const kxErrorCapture& capture, int32_t code, const std::string& text)
    {
        return capture.Has(code, text);
    }

    std::unique_ptr<amaMainApplication> m_application;
};
