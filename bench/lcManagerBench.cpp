// Localisation tables: a 2 000-key ".loc" file (UTF-16, one line of text per key, one key in twenty a
// sub-key the others embed) loaded by the localisation manager and every key looked up, with and
// without resolving the sub-keys (twice, as a language load does), against a plain read of the same
// file: its UTF-16 decoded and split into a hash map of lower-cased key to text, then the same
// lookups.
#include "KXLIB/Overlay/Loc/lcManager.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kKeys = 2000;

// The constructor writes the file and the destructor deletes its folder, so the one shared
// instance must outlive every benchmark. They reach it through Get before their timed loops, which
// keeps the writing out of the figures.
struct Fixture
{
    std::string folder;
    std::string path;
    std::vector<std::string> keys;

    Fixture()
    {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/lcmanagerbench_XXXXXX";
        folder = ::mkdtemp(tmpl);
        path = folder + "/Texts.loc";
        std::u16string text = u"#FILE_VERSION 3\r\n";
        for (int k = 0; k < kKeys; ++k)
        {
            // Keys 0, 20, 40 and so on become "&Sub0", "&Sub20", "&Sub40": 100 sub-keys and 1900
            // plain keys.
            const std::string key = (k % 20 == 0 ? "&Sub" : "Key") + std::to_string(k);
            keys.push_back(key);
            std::string line = "Text of key " + std::to_string(k) + ", with a few more words to read";
            // Integer division rounds down to the sub-key that opens the group of twenty: key 47
            // gives 47 / 20 * 20 = 40 and embeds "&Sub40", which is already in the file.
            if (k % 20 != 0)
                line += " and &Sub" + std::to_string(k / 20 * 20) + " inside";
            text += u"#FIELD_ID " + std::u16string(key.begin(), key.end()) + u"\r\n" +
                    std::u16string(line.begin(), line.end()) + u"\r\n";
        }
        std::ofstream out(path, std::ios::binary);
        out << '\xFF' << '\xFE';
        // The low byte goes first, to agree with the FF FE byte order mark: 'T' (0x0054) is
        // written as 54 00.
        for (char16_t c : text)
            out << static_cast<char>(c & 0xFF) << static_cast<char>(c >> 8);
    }
    ~Fixture()
    {
        // The error_code overload reports a failure without throwing, which matters inside a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Fixture& Get()
{
    static Fixture f;
    return f;
}

void Manager(benchmark::State& state, bool resolve)
{
    const Fixture& f = Get();
    for (auto _ : state)
    {
        // A new manager for each pass makes every pass pay for the whole load.
        lcManager manager;
        if (!manager.Load(f.path.c_str()))
            state.SkipWithError("load failed");
        if (resolve)
        {
            manager.ResolveSubKeys();
            manager.ResolveSubKeys();
        }
        size_t total = 0;
        for (const std::string& key : f.keys)
            total += static_cast<size_t>(manager.GetText(key.c_str()).GetLength());
        benchmark::DoNotOptimize(total);
    }
    // A rate counter is divided by the elapsed seconds, so the division by 1000 turns it into keys
    // per millisecond: 100 passes give 200, and over 0.5 s that reads 400.
    state.counters["keys_per_ms"] =
        benchmark::Counter(double(kKeys) * double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
}

void BM_lcManagerLoad2000Keys(benchmark::State& state)
{
    Manager(state, false);
}

void BM_lcManagerLoadResolve2000Keys(benchmark::State& state)
{
    Manager(state, true);
}

std::string Lower(const std::string& s)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    std::string out = s;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void BM_PlainUtf16HashMap2000Keys(benchmark::State& state)
{
    const Fixture& f = Get();
    for (auto _ : state)
    {
        std::ifstream in(f.path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::u16string data;
        data.reserve(bytes.size() / 2);
        // Starting at 2 skips the byte order mark, and the i + 1 test leaves out an odd last byte.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            data.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
        std::unordered_map<std::string, std::u16string> table;
        table.reserve(kKeys);
        static const std::u16string tag = u"#FIELD_ID ";
        // The version line does not contain the tag, so the first match is key 0. Both line-end
        // searches rely on the fixture closing every key and text with "\r\n"; they do not test
        // for npos.
        for (size_t pos = data.find(tag); pos != std::u16string::npos; pos = data.find(tag, pos))
        {
            const size_t nameEnd = data.find(u"\r\n", pos);
            const size_t textEnd = data.find(u"\r\n", nameEnd + 2);
            std::string key;
            for (size_t i = pos + tag.size(); i < nameEnd; ++i)
                key.push_back(static_cast<char>(std::tolower(data[i] & 0xFF)));
            // The + 2 steps over the key's line end, and the length leaves out the one that closes
            // the text. A repeated key would replace the earlier text.
            table[key] = data.substr(nameEnd + 2, textEnd - nameEnd - 2);
            pos = textEnd;
        }
        size_t total = 0;
        for (const std::string& key : f.keys)
        {
            // The table was filled with lower-cased names, so the lookup must lower its key too.
            // That cost is counted in each pass.
            auto it = table.find(Lower(key));
            total += it == table.end() ? 0 : it->second.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["keys_per_ms"] =
        benchmark::Counter(double(kKeys) * double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(BM_lcManagerLoad2000Keys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lcManagerLoadResolve2000Keys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainUtf16HashMap2000Keys)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
