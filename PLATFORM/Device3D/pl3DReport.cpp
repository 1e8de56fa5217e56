#include "PLATFORM/Device3D/pl3DReport.h"

#include "PLATFORM/System/plDebugOutput.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>

namespace
{
struct Reports
{
    std::mutex lock;
    std::set<std::string> told;
    std::unordered_map<std::string_view, uint64_t> calls; // by name
    std::unordered_map<const char*, uint64_t*> byPointer; // the same counters, by the literal's address
};

// Never destroyed: a device released from another object's destructor at exit still counts its call.
Reports& R()
{
    static Reports* reports = new Reports;
    return *reports;
}
} // namespace

bool pl3DReportOnce(const std::string& kind, const std::string& text)
{
    Reports& r = R();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        if (!r.told.insert(kind).second)
            return false;
    }
    plDebugOutput(("3D device: " + text + "\n").c_str());
    return true;
}

uint32_t pl3DGetReportCount()
{
    std::lock_guard<std::mutex> guard(R().lock);
    return static_cast<uint32_t>(R().told.size());
}

bool pl3DWasReported(const std::string& kind)
{
    std::lock_guard<std::mutex> guard(R().lock);
    return R().told.count(kind) != 0;
}

void pl3DResetReports()
{
    std::lock_guard<std::mutex> guard(R().lock);
    R().told.clear();
}

namespace
{
const char* g_entryPoint = nullptr;
}

void pl3DSetEntryPoint(const char* entryPoint)
{
    g_entryPoint = entryPoint;
}

const char* pl3DGetEntryPoint()
{
    return g_entryPoint;
}

namespace
{
uint64_t* CallCounter(const char* entryPoint)
{
    // Main thread only, as the counts. Entry points are string literals, one counter per name.
    Reports& r = R();
    auto found = r.byPointer.find(entryPoint);
    if (found == r.byPointer.end())
        found = r.byPointer.emplace(entryPoint, &r.calls[entryPoint ? entryPoint : ""]).first;
    return found->second;
}
} // namespace

void pl3DCountCall(const char* entryPoint)
{
    // Main thread only (calls from other threads are refused before they are counted). Entry points
    // are string literals: their address finds the counter without hashing the name, in a small
    // open-addressed table that keeps every literal it met (a full table leaves the rest to the map).
    struct Slot
    {
        const char* entryPoint = nullptr;
        uint64_t* counter = nullptr;
    };
    constexpr size_t kSlots = 256;
    static Slot table[kSlots];
    size_t at = size_t((reinterpret_cast<uintptr_t>(entryPoint) * 0x9E3779B97F4A7C15ull) >> 56);
    for (size_t probes = 0; probes < kSlots; ++probes, at = (at + 1) % kSlots)
    {
        Slot& slot = table[at];
        if (slot.entryPoint == entryPoint)
        {
            ++*slot.counter;
            return;
        }
        if (!slot.entryPoint && entryPoint)
        {
            slot = {entryPoint, CallCounter(entryPoint)};
            ++*slot.counter;
            return;
        }
    }
    ++*CallCounter(entryPoint);
}

uint64_t pl3DGetCallCount(const char* entryPoint)
{
    for (const auto& [name, count] : R().calls)
        if (name == entryPoint)
            return count;
    return 0;
}

void pl3DResetCallCounts()
{
    for (auto& [name, count] : R().calls)
        count = 0;
}
