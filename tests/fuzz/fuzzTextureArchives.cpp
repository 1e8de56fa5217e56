// Fuzz target: the texture archives on untrusted files: the input as a zipped texture bank (a
// mission's bank comes with the mission) and as a texture cache archive "Cache.pak" (open, the
// lookup of its entries and their loading as textures).
#include "KXLIB/Core/kxFileZipDir.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCache.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "PLATFORM/System/plFileSystem.h"

#include "tests/fuzz/fuzzSilence.h"
#include "tests/fuzz/fuzzTempFolder.h"
#include "tests/fuzz/fuzzTextureDevice.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    static const bool entered = ::chdir(fuzzTempFolder().c_str()) == 0;
    static const bool device = fuzzOpenTextureDevice();
    (void)silenced;
    (void)entered;
    (void)device;
    std::error_code ignored;
    std::filesystem::create_directories("Cache/Tex", ignored);
    for (const char* name : {"input.bank", "Cache/Tex/Cache.pak"})
    {
        FILE* f = std::fopen(name, "wb");
        if (!f)
            return 0;
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    plFlushDirectoryCache();
    {
        mgTextureCtrl textures;
        textures.LoadZippedBank(kxString("input.bank"));
    }
    mgTextureCache cache;
    cache.SetArchive(kxString("Cache\\Tex\\Cache.pak"));
    kxFileZipDir zip;
    if (zip.Open(kxString("Cache/Tex/Cache.pak"), kxString("r")))
    {
        int n = 0;
        for (bool more = zip.GoToFirstFile(); more && n < 16; more = zip.GoToNextFile(), ++n)
        {
            const kxString name = zip.GetCurrentFileName();
            if (cache.Exists(name))
            {
                kxDateTime date;
                cache.GetDate(name, date);
                mgTextureDx texture;
                cache.Get(name, texture);
            }
        }
    }
    cache.Exists(kxString("missing.dds"));
    return 0;
}
