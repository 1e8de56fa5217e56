// Fuzz target: the pak reader on an untrusted archive (downloaded mission paks and mods): the end
// record and the central directory, every entry's extraction in both forms, and the registry's
// registration and loading of its entries.
#include "KXLIB/Core/kxFileZipDir.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxVString.h"

#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
// A private folder per process, the working folder while fuzzing (the registry's data root),
// removed at exit.
char s_folder[64] = "";

void MakeFolder()
{
    if (s_folder[0])
        return;
    std::snprintf(s_folder, sizeof(s_folder), "/tmp/fuzzpak_XXXXXX");
    if (!::mkdtemp(s_folder) || ::chdir(s_folder) != 0)
    {
        std::snprintf(s_folder, sizeof(s_folder), ".");
        return;
    }
    std::atexit([] { ::rmdir(s_folder); });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    (void)silenced;
    MakeFolder();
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
