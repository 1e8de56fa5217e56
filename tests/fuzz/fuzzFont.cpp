// Font files: the input as a ".fnt" loaded into a font of the engine (one device per process,
// llvmpipe offscreen), every code made resident, the text measured and copied into an A8R8G8B8 and an
// A4R4G4B4 texture.
#include "KXLIB/Graph3D/Engine/mgEngineFrame.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "PLATFORM/Window/plWindow.h"
#include "tests/fuzz/fuzzSilence.h"
#include "tests/fuzz/fuzzTempFolder.h"

#include <cstdio>
#include <string>

namespace
{
// Each input goes through a file on disk, because the font is loaded by path, and then drives one
// font from glyph lookup through measuring to drawing. The device is built on the first call and
// the same pointer is handed back afterwards; a failed start is kept as null, so later inputs
// return at once without trying again.
mgEngineDx* Engine()
{
    static mgEngineDx* engine = [] {
        kxFuzzSilenceReports();
        mgEngineFrame::s_RegisterWithDevice();
        auto* e = new mgEngineDx; // kept for the process
        e->CreateManagers();
        if (!e->CreateInterface())
            return static_cast<mgEngineDx*>(nullptr);
        plWindowDesc desc;
        desc.width = desc.height = 16;
        const uint32_t window = plCreateWindow(desc);
        mgRequestedMode mode;
        mode.windowWidth = mode.fullScreenWidth = 16;
        mode.windowHeight = mode.fullScreenHeight = 16;
        e->SetRequestedMode(mode);
        mgDeviceParameters parameters;
        parameters.window = window;
        // The tests stop at the first failure, so Begin3D runs only with a non-zero window and
        // after DeviceInit has succeeded.
        if (!window || !e->DeviceInit() || !e->Begin3D(&parameters))
            return static_cast<mgEngineDx*>(nullptr);
        kxFuzzSilenceReports();
        return e;
    }();
    return engine;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mgEngineDx* engine = Engine();
    if (!engine)
        return 0;
    const std::string path = (fuzzTempFolder() / "input.fnt").string();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    // Closing flushes the buffered bytes, which must be in the file before LoadFont opens it.
    std::fclose(file);
    static std::shared_ptr<mgTextureDx> argb = engine->GetTextureCtrl()->CreateDynamicUnique(64, 32, 10, 1, false);
    static std::shared_ptr<mgTextureDx> a4 = engine->GetTextureCtrl()->CreateDynamicUnique(64, 32, 7, 1, false);

    mgFontDx* font = engine->GetFontCtrl()->LoadFont(path.c_str(), 64, 1, 2);
    std::u16string text;
    // The counter is wider than a code: a 16-bit one would wrap from 0xFFFF to 0 and never end the
    // loop.
    for (uint32_t code = 0; code < 0x10000; ++code)
        if (font->FindGlyph(uint16_t(code)))
        {
            font->LoadChar(uint16_t(code));
            if (text.size() < 40)
                text += char16_t(code);
        }
    text += u"\n\r";
    // Doubling puts line breaks inside the text too: 40 glyphs give 42, then 84 characters, and a
    // font without glyphs still gives 4.
    text += text;
    int32_t extent[2];
    font->GetTextExtent(text.c_str(), extent, 0, ~0u);
    font->GetTextExtent(text.c_str(), extent, 7, 5);
    const mgColor colour(200, 100, 50, 255);
    font->DrawTxt(-3, 5, &colour, text.c_str(), argb.get(), 0, 0);
    font->DrawTxt(0, 0, &colour, text.c_str(), a4.get(), 0, mgFontDx::FLAG_CENTRE);
    delete font;
    return 0;
}
