// INI parsing: loading a file of 20 000 keys (200 sections of 100) with kxINI, against Debian's
// libinih parsing the same file into a hash map of section and key to value (what a reader of the
// file needs to answer lookups afterwards).
#include "KXLIB/Core/kxINI.h"

#include <benchmark/benchmark.h>

#include <ini.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <unordered_map>

namespace
{
constexpr int kSections = 200;
constexpr int kKeysPerSection = 100;
constexpr size_t kKeys = size_t(kSections) * kKeysPerSection;

struct Fixture
{
    std::string folder;
    std::string path;

    Fixture()
    {
        char tmpl[] = "/tmp/kxinibench_XXXXXX";
        folder = ::mkdtemp(tmpl);
        path = folder + "/Big.ini";
        std::ofstream out(path, std::ios::binary);
        uint32_t x = 777;
        for (int s = 0; s < kSections; ++s)
        {
            out << "; section " << s << "\r\n[Section" << s << "]\r\n";
            for (int k = 0; k < kKeysPerSection; ++k)
            {
                x = x * 214013u + 2531011u;
                out << "Key" << k << " = " << ((x >> 16) & 0x7FFF) << " " << (x & 0xFF) << ".5 \"quoted ; text\" ; note\r\n";
            }
        }
    }
    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Fixture& Get()
{
    static Fixture f;
    return f;
}

void BM_kxINILoad20000Keys(benchmark::State& state)
{
    const std::string& path = Get().path;
    for (auto _ : state)
    {
        kxINI ini;
        if (!ini.Load(path.c_str(), false, true))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(ini.GetSectionCount());
    }
    kxINI check;
    check.Load(path.c_str(), false, true);
    if (!check.GetValue("SECTION199", "KEY99", nullptr))
        state.SkipWithError("last key missing");
}

int StoreKey(void* user, const char* section, const char* name, const char* value)
{
    auto& table = *static_cast<std::unordered_map<std::string, std::string>*>(user);
    std::string key = section;
    key += '\n';
    key += name;
    table[key] = value;
    return 1;
}

void BM_inihParse20000Keys(benchmark::State& state)
{
    const std::string& path = Get().path;
    for (auto _ : state)
    {
        std::unordered_map<std::string, std::string> table;
        table.reserve(kKeys); // room for every key of the file: the table never rehashes while filled
        if (ini_parse(path.c_str(), &StoreKey, &table) != 0)
            state.SkipWithError("ini_parse failed");
        benchmark::DoNotOptimize(table.size());
    }
}
} // namespace

BENCHMARK(BM_kxINILoad20000Keys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inihParse20000Keys)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
