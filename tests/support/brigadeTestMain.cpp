// The main of every test program. ctest runs each program (or each share of a long one) as a process,
// many at once, all started in the same folder; tests write their fixture files (missions, station
// files, INI files) under relative paths. So each process works in a fresh folder of its own below the
// one it was started in, removed when the tests end, and no two processes ever read each other's
// files. Within a process every test leaves the globals and files it made as it found them, so that
// the cases run in any order (--gtest_shuffle).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path started = fs::current_path(ec);
    const fs::path folder = started / ("work." + std::to_string(::getpid()));
    fs::remove_all(folder, ec);
    const bool moved = fs::create_directories(folder, ec) && ::chdir(folder.c_str()) == 0;

    const int result = RUN_ALL_TESTS();

    if (moved && ::chdir(started.c_str()) == 0)
        fs::remove_all(folder, ec);
    return result;
}
