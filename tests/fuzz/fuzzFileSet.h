#pragma once
// Several files in one fuzz input: the bytes are cut at each FUZZ_FILE_SEPARATOR; part 0 becomes
// "main.<ext>", part k "f<k>.<ext>" (at most FUZZ_FILE_COUNT parts, later ones dropped), written into
// a scratch folder of the working folder, "fuzz-scratch-<pid>", emptied for every input and removed
// at exit. Files a reader includes by name are then served from the same input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

inline constexpr std::string_view FUZZ_FILE_SEPARATOR = "@@FILE@@";
inline constexpr size_t FUZZ_FILE_COUNT = 8;

// The input of a file set (for the seed writers): the parts joined by the separator.
inline std::string fuzzJoinFileSet(const std::vector<std::string>& parts)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i)
            out += FUZZ_FILE_SEPARATOR;
        out += parts[i];
    }
    return out;
}

// The parts of an input.
inline std::vector<std::string_view> fuzzSplitFileSet(const uint8_t* data, size_t size)
{
    std::vector<std::string_view> parts;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (parts.size() + 1 < FUZZ_FILE_COUNT)
    {
        const size_t cut = rest.find(FUZZ_FILE_SEPARATOR);
        if (cut == std::string_view::npos)
            break;
        parts.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut + FUZZ_FILE_SEPARATOR.size());
    }
    const size_t cut = rest.find(FUZZ_FILE_SEPARATOR);
    parts.push_back(cut == std::string_view::npos ? rest : rest.substr(0, cut));
    return parts;
}

// The scratch folder's relative path (the readers under test take relative paths as data does).
inline char g_fuzzScratchFolder[64] = "";

inline const std::string& fuzzScratchFolder()
{
    static const std::string folder = [] {
        std::string name = "fuzz-scratch-" + std::to_string(::getpid());
        std::strncpy(g_fuzzScratchFolder, name.c_str(), sizeof(g_fuzzScratchFolder) - 1);
        std::atexit([] {
            std::error_code ignored;
            if (g_fuzzScratchFolder[0])
                std::filesystem::remove_all(g_fuzzScratchFolder, ignored);
        });
        return name;
    }();
    return folder;
}

// Writes the input's files (after emptying the folder); the path of "main.<ext>".
inline std::string fuzzWriteFileSet(const uint8_t* data, size_t size, const char* extension)
{
    namespace fs = std::filesystem;
    const std::string& folder = fuzzScratchFolder();
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    const std::vector<std::string_view> parts = fuzzSplitFileSet(data, size);
    std::string mainPath;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const std::string path =
            folder + "/" + (i == 0 ? std::string("main") : "f" + std::to_string(i)) + "." + extension;
        std::ofstream(path, std::ios::binary).write(parts[i].data(), static_cast<std::streamsize>(parts[i].size()));
        if (i == 0)
            mainPath = path;
    }
    return mainPath;
}
