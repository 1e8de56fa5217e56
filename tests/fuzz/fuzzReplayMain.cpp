// Replays a fuzz target's corpus in the normal build: every file named on the command line, and
// every file of every folder named, is fed once to LLVMFuzzerTestOneInput. Exit 0 when all ran.
//
// Each input runs under the memory limits the fuzzer itself uses, so that an input which makes the
// target ask for gigabytes fails here too instead of stalling the machine: under AddressSanitizer a
// single allocation above 1 GB or a resident size above 2 GB aborts (the sanitizer's own options, which
// ASAN_OPTIONS may still override); in a build without it, the address space is limited to 4 GB.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define BRIGADE_REPLAY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRIGADE_REPLAY_ASAN 1
#endif
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#ifdef BRIGADE_REPLAY_ASAN
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=1024:hard_rss_limit_mb=2048:allocator_may_return_null=0";
}
#endif

namespace
{
void LimitMemory()
{
#ifndef BRIGADE_REPLAY_ASAN
    // The sanitizer reserves terabytes of shadow address space, so only a plain build is limited so.
    const rlim_t limit = rlim_t(4) << 30;
    rlimit current{};
    if (getrlimit(RLIMIT_AS, &current) == 0 && (current.rlim_max == RLIM_INFINITY || current.rlim_max > limit))
    {
        current.rlim_cur = limit;
        setrlimit(RLIMIT_AS, &current);
    }
#endif
}

int Feed(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Named before it runs: an input that aborts the process is the last one printed.
    std::printf("replaying %s (%zu bytes)\n", file.filename().c_str(), bytes.size());
    std::fflush(stdout);
    static const uint8_t empty = 0; // an empty input still comes with a valid pointer, as libFuzzer gives
    LLVMFuzzerTestOneInput(bytes.empty() ? &empty : bytes.data(), bytes.size());
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    LimitMemory();
    int count = 0;
    for (int i = 1; i < argc; ++i)
    {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p))
        {
            std::vector<std::filesystem::path> files;
            for (const auto& e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file())
                    files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files)
                count += Feed(f);
        }
        else
            count += Feed(p);
    }
    std::printf("replayed %d inputs\n", count);
    return count > 0 ? 0 : 1;
}
