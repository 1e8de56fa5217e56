// Fuzz target: the game material loaders. The first byte chooses:
//   bit 0      the device's pixel shader version: 1.0 or 1.1
//   bits 1-3   the mesh data's name among the eight game names ("VN2Building", "VN2Room", "VN2Ground",
//              "VN2Vehicle", "VN2BurnItem", "VN2Fireman", "VN2Cursor", "VN2Water")
//   bit 4      the name is taken from the input instead: the next byte is its length (at most 31),
//              then its bytes
// The rest is a ".stdmat", asked of the water loader, then (when it answers nothing) of the game
// loader, as the shader bank does; the shader made is drawn once and the waves updated. The game
// loader must answer a shader for every descriptor; the water loader a water shader for every
// complete water material. One engine on a real device (OpenGL, offscreen under SDL) and one pair of
// loaders serve the whole process, which works in a folder of its own where "Data" leads to the
// source tree's effects.
//
// The seeds are materials written by the material writer (shdStdmat::Serialize: the game shaders'
// corpus and the demo materials) behind a choice byte.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Engine/mgEngineFrame.h"
#include "KXLIB/Graph3D/Fx/fxEngine.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Water.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2WaterLoader.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Window/plWindow.h"
#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::unique_ptr<mgEngineDx> s_engine;
std::unique_ptr<fxEngine> s_effects; // the post-effect engine the water's waves draw through
std::shared_ptr<shdVN2WaterLoader> s_water;
std::shared_ptr<shdVN2Loader> s_game;
std::filesystem::path s_folder;

void Close()
{
    s_game.reset();
    s_water.reset();
    s_effects.reset();
    s_engine.reset();
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(s_folder, ignored); // the link, not what it leads to
}

bool Open()
{
    kxFuzzSilenceReports();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    char folder[] = "/tmp/fuzzGameLoadersXXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    s_folder = folder;
    std::filesystem::create_directory_symlink(std::string(BRIGADE_SOURCE_DIR) + "/Data", s_folder / "Data");
    std::filesystem::current_path(s_folder);
    mgEngineFrame::s_RegisterWithDevice();
    s_engine = std::make_unique<mgEngineDx>();
    s_engine->CreateManagers();
    if (!s_engine->CreateInterface())
        std::abort();
    plWindowDesc window;
    window.width = window.height = 16;
    const uint32_t id = plCreateWindow(window);
    mgRequestedMode mode;
    mode.windowWidth = mode.fullScreenWidth = 16;
    mode.windowHeight = mode.fullScreenHeight = 16;
    mode.backBufferFormat = mgD3DFMT_X8R8G8B8;
    s_engine->SetRequestedMode(mode);
    mgDeviceParameters parameters;
    parameters.window = id;
    if (!s_engine->DeviceInit() || !s_engine->Begin3D(&parameters))
        std::abort();
    s_engine->GetTextureCtrl()->SetSettingsFlag(false); // no cache files
    s_engine->SetPixelShaderVersion(0xFFFF0101u); // the effect layers made with their programs
    s_effects = std::make_unique<fxEngine>();
    s_water = std::make_shared<shdVN2WaterLoader>(s_engine->GetDispDev(), kxString("Textures/"));
    s_game = std::make_shared<shdVN2Loader>(s_engine->GetDispDev(), kxString("Textures/"));
    std::atexit(&Close);
    return true;
}

const char* const kNames[8] = {"VN2Building", "VN2Room", "VN2Ground", "VN2Vehicle",
                               "VN2BurnItem", "VN2Fireman", "VN2Cursor", "VN2Water"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Open();
    (void)ready;
    if (size < 1)
        return 0;
    const bool programmable = data[0] & 1;
    s_engine->SetPixelShaderVersion(programmable ? 0xFFFF0101u : 0xFFFF0100u);
    s_water->SetProgrammable(programmable);
    for (auto set : {&shdVN2Loader::SetBuildingProgrammable, &shdVN2Loader::SetGroundProgrammable,
                     &shdVN2Loader::SetItemProgrammable, &shdVN2Loader::SetVehicleProgrammable})
        (s_game.get()->*set)(programmable);
    size_t at = 1;
    std::string name = kNames[(data[0] >> 1) & 7];
    if (data[0] & 0x10)
    {
        const size_t length = size > 1 ? data[1] & 31 : 0;
        at = std::min(size, 2 + length);
        name.assign(reinterpret_cast<const char*>(data) + std::min<size_t>(2, size), at - std::min<size_t>(2, size));
    }
    std::vector<uint8_t> bytes(data + at, data + size);
    kxStreamBin stream;
    stream.Attach(bytes.data(), uint32_t(bytes.size()), uint32_t(bytes.size()));
    stream.SetDirection(kxSTREAM_READ);
    shdStdmat material;
    material.Serialize(stream);

    // A small piece of a larger mesh, with a tangent frame for the water.
    mgTriMeshdata mesh;
    mesh.name = name.c_str();
    mesh.positions.resize(8);
    mesh.normals.resize(8);
    mesh.auxVectors1.resize(8);
    mesh.auxVectors2.resize(8);
    mesh.texCoords[0].resize(8);
    mesh.texCoords[1].resize(8);
    kxVector<uint16_t> indices;
    for (uint16_t i : {4, 5, 6, 4, 6, 7})
        indices.push_back(i);
    shdLoadDesc desc;
    desc.meshData = &mesh;
    desc.indices = &indices;
    desc.firstIndex = 0, desc.endIndex = 6, desc.firstVertex = 4, desc.lastVertex = 7;
    const kxString suffix("FUZZ.MESHDATA");
    desc.objectSuffix = &suffix;

    std::shared_ptr<shdShader> shader;
    s_water->Load(shader, material, kxString("Textures/"), &desc);
    const bool completeWater = name == "VN2Water" && !material.m_slots[shdStdmat::SLOT_BUMP].IsEmpty() &&
                               !material.m_slots[shdStdmat::SLOT_REFLECTION].IsEmpty();
    if (completeWater != (shader != nullptr) || (shader && !dynamic_cast<shdVN2Water*>(shader.get())))
        std::abort();
    if (!shader)
        s_game->Load(shader, material, kxString("FUZZ.STDMAT"), kxString("Textures/"), &desc);
    if (!shader)
        std::abort();
    s_water->UpdateWaves(float(size) * 1000.0f);
    const int32_t passes = shader->Begin(nullptr);
    for (int32_t i = 0; i < passes; ++i)
        shader->RenderPass(i);
    if (passes > 0)
        shader->End();
    s_game->ReleaseSharedBuffers();
    return 0;
}
