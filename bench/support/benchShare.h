#pragma once
// The share of a time budget (the 40 ms simulation step, a 16.7 ms frame) that one iteration takes,
// given as a plain percentage in the benchmark's label: a counter would print the ratio as a time.
// Made just before the timed loop, reported just after it (the loop must not pause its timing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

class benchShareClock
{
public:
    benchShareClock() : m_start(std::chrono::steady_clock::now()) {}

    // Labels the run "<what> share N%".
    void Report(benchmark::State& state, const char* what, double budgetSeconds) const
    {
        if (state.iterations() == 0 || !(budgetSeconds > 0.0))
            return;
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        char label[64];
        std::snprintf(label, sizeof label, "%s share %.1f%%", what,
                      100.0 * spent / double(state.iterations()) / budgetSeconds);
        state.SetLabel(label);
    }

private:
    std::chrono::steady_clock::time_point m_start;
};
