#pragma once
// The folder where a fuzz target writes the files its code under test reads: one folder per process
// under "<temp>/brigade-fuzz/", removed at exit. A finding ends the fuzzer without exit handlers,
// so each process also removes the folders of processes that no longer run.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <signal.h>
#include <string>
#include <system_error>
#include <unistd.h>

// The folder's path for the exit handler, which may run after the path objects are destroyed.
inline char g_fuzzTempFolder[PATH_MAX] = "";

inline const std::filesystem::path& fuzzTempFolder()
{
    static const std::filesystem::path folder = [] {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path root = fs::temp_directory_path(error) / "brigade-fuzz";
        fs::create_directories(root, error);
        for (const fs::directory_entry& entry : fs::directory_iterator(root, error))
        {
            const std::string name = entry.path().filename().string();
            char* end = nullptr;
            const long pid = std::strtol(name.c_str(), &end, 10);
            if (pid > 0 && end && *end == '\0' && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                fs::remove_all(entry.path(), error);
        }
        fs::path own = root / std::to_string(::getpid());
        fs::create_directories(own, error);
        std::strncpy(g_fuzzTempFolder, own.c_str(), sizeof(g_fuzzTempFolder) - 1);
        std::atexit([] {
            std::error_code ignored;
            if (g_fuzzTempFolder[0])
                std::filesystem::remove_all(g_fuzzTempFolder, ignored);
        });
        return own;
    }();
    return folder;
}
