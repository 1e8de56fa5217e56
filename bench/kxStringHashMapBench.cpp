// kxStringHashMap against std::unordered_map<std::string, int>: inserting and looking up 100 000
// keys (and 1 000, the size of the engine's real tables), for two shapes of key the engine uses:
// short names ("unit_123") and data paths ("data\gfx\texture\t00123.dds"). Arguments: key shape,
// key count. The counters show how the engine's fixed hash spreads each set: distinct hash values and
// the mean number of nodes a successful lookup compares.
#include "KXLIB/Core/kxStringHashMap.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
constexpr int kMaxKeys = 100000;

enum KeyShape
{
    kNames = 0,
    kPaths = 1,
};

const std::vector<std::string>& Keys(int shape)
{
    static std::vector<std::string> sets[2];
    std::vector<std::string>& keys = sets[shape];
    if (keys.empty())
    {
        char text[64];
        for (int i = 0; i < kMaxKeys; ++i)
        {
            if (shape == kNames)
                std::snprintf(text, sizeof(text), "unit_%d", i);
            else
                std::snprintf(text, sizeof(text), "data\\gfx\\texture\\t%05d.dds", i);
            keys.emplace_back(text);
        }
    }
    return keys;
}

std::vector<std::string> StdKeys(const benchmark::State& state)
{
    const std::vector<std::string>& all = Keys(static_cast<int>(state.range(0)));
    return std::vector<std::string>(all.begin(), all.begin() + state.range(1));
}

std::vector<kxString> EngineKeys(const benchmark::State& state)
{
    std::vector<kxString> keys;
    for (const std::string& key : StdKeys(state))
        keys.emplace_back(key.c_str());
    return keys;
}

const char* ShapeName(int shape)
{
    return shape == kNames ? "names" : "paths";
}

// How the engine's hash spreads a key set over a filled map. A successful lookup compares the nodes
// in front of its key in the chain and the key itself: k(k + 1)/2 over a chain of k, per key.
void AddSpreadCounters(benchmark::State& state, const kxStringHashMap<int>& map, const std::vector<kxString>& keys)
{
    std::unordered_set<uint32_t> hashes;
    std::unordered_map<uint32_t, int> chains;
    for (const kxString& key : keys)
    {
        hashes.insert(kxStringHash(key));
        ++chains[kxStringHash(key) % map.GetBucketCount()];
    }
    double compared = 0;
    for (const auto& [bucket, length] : chains)
        compared += 0.5 * length * (length + 1);
    state.counters["distinct_hashes"] = static_cast<double>(hashes.size());
    state.counters["buckets"] = map.GetBucketCount();
    state.counters["nodes_per_hit"] = compared / static_cast<double>(keys.size());
    state.SetLabel(ShapeName(static_cast<int>(state.range(0))));
}

void BM_kxStringHashMapInsert(benchmark::State& state)
{
    const std::vector<kxString> keys = EngineKeys(state);
    for (auto _ : state)
    {
        kxStringHashMap<int> map;
        int value = 0;
        for (const kxString& key : keys)
            map.Insert(key, value++);
        benchmark::DoNotOptimize(map.Size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
    state.SetLabel(ShapeName(static_cast<int>(state.range(0))));
}

void BM_StdUnorderedMapInsert(benchmark::State& state)
{
    const std::vector<std::string> keys = StdKeys(state);
    for (auto _ : state)
    {
        std::unordered_map<std::string, int> map;
        int value = 0;
        for (const std::string& key : keys)
            map.emplace(key, value++);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
    state.SetLabel(ShapeName(static_cast<int>(state.range(0))));
}

void BM_kxStringHashMapFind(benchmark::State& state)
{
    const std::vector<kxString> keys = EngineKeys(state);
    kxStringHashMap<int> map;
    int value = 0;
    for (const kxString& key : keys)
        map.Insert(key, value++);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (const kxString& key : keys)
            sum += map.Find(key)->value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
    AddSpreadCounters(state, map, keys);
}

void BM_StdUnorderedMapFind(benchmark::State& state)
{
    const std::vector<std::string> keys = StdKeys(state);
    std::unordered_map<std::string, int> map;
    int value = 0;
    for (const std::string& key : keys)
        map.emplace(key, value++);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (const std::string& key : keys)
            sum += map.find(key)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
    state.SetLabel(ShapeName(static_cast<int>(state.range(0))));
}
} // namespace

BENCHMARK(BM_kxStringHashMapInsert)->ArgsProduct({{kNames, kPaths}, {1000, kMaxKeys}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdUnorderedMapInsert)->ArgsProduct({{kNames, kPaths}, {1000, kMaxKeys}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_kxStringHashMapFind)->ArgsProduct({{kNames, kPaths}, {1000, kMaxKeys}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdUnorderedMapFind)->ArgsProduct({{kNames, kPaths}, {1000, kMaxKeys}})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
