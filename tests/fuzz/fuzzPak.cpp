// Fuzz target: the pak reader on an untrusted archive (downloaded mission paks and mods): the end
// record and the central directory, every entry's extraction in both forms, and the registry's
// registration and loading of its entries.
#include "KXLIB/Core/kxFileZipDir.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxVString.h"

#include "tests/fuzz/fuzzSilence.h"
#include "tests/fuzz/fuzzTempFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace
{
// The process's temporary folder is the working folder while fuzzing (the registry's data root).
void EnterFolder()
{
    static const bool entered = ::chdir(fuzzTempFolder().c_str()) == 0;
    (void)entered; // elsewhere, the working folder as it is
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    (void)silenced;
    EnterFolder();
    FILE* f = std::fopen("input.pak", "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);

    {
        kxFileZipDir zip;
        if (zip.Open("input.pak", "r"))
        {
            zip.BuildIndex();
            kxZipEntryInfo info;
            kxString name;
            int32_t n = 0;
            for (bool more = zip.GoToFirstFile(); more && n < 64; more = zip.GoToNextFile(), ++n)
            {
                zip.GetCurrentFileInfo(info, name);
                zip.GetCurrentFileName();
                kxStreamBin binary, text;
                zip.ExtractCurrentFile(binary, true);
                zip.ExtractEntry(info, text, false);
                zip.GoToFile(name);
                zip.GetFileDate(name);
            }
        }
    }
    {
        kxPakRegistry registry;
        if (registry.AddPak("input.pak"))
        {
            kxVString list;
            registry.ListFiles(list, "input", "*", true);
            int32_t n = 0;
            for (const kxString& path : list)
            {
                if (++n > 64)
                    break;
                kxStreamBin s;
                registry.Load(path, s, (n & 1) != 0);
                registry.GetFileSize(path);
            }
        }
    }
    std::remove("input.pak");
    return 0;
}
