// The particle files: the first byte picks ".sspray", ".pcloud", ".gravity", ".wind", ".grad" or ".uv"
// (its value modulo 6), the rest is the file. Systems are read, set up (their particle shader's
// caches go to a folder of their own), bounded and run for 60 frames with gravity, wind and a plane,
// their particles filled into the renderer's buffers; forces push a few points; gradients and frame
// tables are read from memory and, for gradients, as a shader's cache file.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Particle/sysCloudMdl.h"
#include "KXLIB/Graph3D/Particle/sysFRShader.h"
#include "KXLIB/Graph3D/Particle/sysFacingRender.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/Graph3D/Particle/sysSprayMdl.h"
#include "KXLIB/Graph3D/Particle/sysWindMdl.h"
#include "tests/fuzz/fuzzSilence.h"
#include "tests/fuzz/fuzzTempFolder.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
void RunSystem(sysSystemMdl& system, kxStreamBin& in)
{
    system.Serialize(in);
    const std::string folder = (fuzzTempFolder() / "fx").string();
    system.Init(kxString(folder.c_str()));
    sysForceMdl gravity;
    sysWindMdl wind;
    system.GetForces().push_back(&gravity);
    system.GetForces().push_back(&wind);
    system.ComputeBounds();
    system.GetPlanes().push_back(mmPlane(mmPnt3<float>(0, 0, 1), -50.0f));
    mmMatrix44 world;
    world.SetIdentity();
    system.Start(0);
    const uint32_t pass = 4 | 32;
    for (int frame = 0; frame < 60; ++frame)
    {
        sysRenderCtrl::s_Get().BeginFrame();
        system.Advance(sysFRAME_MS, world);
        system.Render(&pass);
        sysRenderCtrl::s_Get().RenderPass(4);
        sysRenderCtrl::s_Get().RenderPass(32);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silent = kxFuzzSilenceReports();
    (void)silent;
    if (size == 0)
        return 0;
    sysSystemMdl::s_Random().Seed(1);
    const uint8_t kind = data[0] % 6;
    kxStreamBin in;
    in.CopyFrom(data + 1, uint32_t(size - 1), 0);
    in.SetDirection(kxSTREAM_READ);
    switch (kind)
    {
    case 0:
    {
        sysSprayMdl spray;
        RunSystem(spray, in);
        break;
    }
    case 1:
    {
        sysCloudMdl cloud;
        RunSystem(cloud, in);
        break;
    }
    case 2:
    case 3:
    {
        std::unique_ptr<sysForceMdl> force(kind == 2 ? new sysForceMdl : new sysWindMdl);
        force->Serialize(in);
        mmPnt3<float> position(1, 2, 3), previous;
        for (int i = 0; i < 60; ++i)
        {
            force->m_time += sysFRAME_MS;
            force->Apply(position, previous);
        }
        break;
    }
    case 4:
    {
        sysGradient gradient;
        gradient.Serialize(in);
        for (float age = -0.5f; age < 1.5f; age += 0.125f)
            (void)gradient.Lookup(age);
        gradient.ScaleAlpha(0.5f);
        // The same bytes as a shader's gradient cache.
        const std::filesystem::path shaders = fuzzTempFolder() / "grad" / "Shaders";
        std::error_code error;
        std::filesystem::create_directories(shaders, error);
        if (FILE* file = std::fopen((shaders / "Fuzz.grad").string().c_str(), "wb"))
        {
            std::fwrite(data + 1, 1, size - 1, file);
            std::fclose(file);
        }
        sysFRShader shader(kxString((fuzzTempFolder() / "grad" / "Fuzz").string().c_str()), false, false);
        (void)shader.GetGradient().Lookup(0.5f);
        break;
    }
    default:
    {
        kxVector<sysFRShader::Frame> frames;
        sysFRShader::s_SerializeFrames(in, frames);
        break;
    }
    }
    sysRenderCtrl::s_Get().Clear();
    std::error_code error;
    std::filesystem::remove_all(fuzzTempFolder() / "fx", error);
    std::filesystem::remove_all(fuzzTempFolder() / "grad", error);
    return 0;
}
