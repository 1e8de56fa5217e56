#pragma once
// The engine's list of named timers (chronometers), measured in processor time-stamp ticks. A user
// starts a timer with the time-stamp counter and stops it to add the elapsed ticks to its total and
// count one run. The raster manager of the graphics layer derives from it and shows one bar a timer.
#include "KXLIB/Core/Base/kxSTLAllocator.h"
#include "PLATFORM/System/plClock.h"

#include <cstdint>
#include <vector>

// One timer record: plain data, given back to the memory manager without a destructor.
struct kxChrono
{
    char name[64];       // cut to 63 characters
    uint32_t runCount;   // runs counted since the last reset
    uint64_t totalTicks; // time-stamp ticks accumulated since the last reset
    uint64_t startTicks; // time stamp of the running measure; 0 when stopped

    void Start() { startTicks = plReadTimeStampCounter(); }
    void Stop() // adds now - start to the total, clears the start and counts one run
    {
        totalTicks += plReadTimeStampCounter() - startTicks;
        startTicks = 0;
        ++runCount;
    }
    void Reset()
    {
        runCount = 0;
        totalTicks = 0;
        startTicks = 0;
    }
};

class kxChronoManager
{
public:
    kxChronoManager();
    virtual ~kxChronoManager(); // gives every timer record back to the memory manager

    // Appends a stopped, zeroed timer named after name (null counts as ""); returns its index, or -1
    // when no record could be had (the memory manager has reported why).
    int32_t AddChrono(const char* name);
    kxChrono* GetChrono(int32_t index) const; // null outside [0, count)
    int32_t GetChronoCount() const { return static_cast<int32_t>(m_chronos.size()); }

protected:
    void RemoveChronosFrom(int32_t first); // gives back the records from first to the end

    std::vector<kxChrono*, kxSTLAllocator<kxChrono*>> m_chronos;
};
