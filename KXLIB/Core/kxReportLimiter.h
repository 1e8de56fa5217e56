#pragma once
// How often a report that a remote peer can cause at will is written to the log. Reports are grouped
// by a key (the caller's: a kind of report and, say, the player it came from). Within a window of
// time at most SAID_PER_WINDOW reports of a key are said; the rest are counted, and the count is said
// as one line once the window is over. While reports keep being held back each new window is twice as
// long as the last, up to MAX_WINDOW_MS; a window that ends with nothing held back brings the key back
// to FIRST_WINDOW_MS. A fault repeated without end thus writes a few lines a second at first, then a
// few a minute: about 250 lines an hour for a key.
//
// The clock (milliseconds, monotonic) is the machine's own and only decides what is written: nothing
// that the limiter answers may change the simulation. Main thread only.
#include <cstdint>
#include <vector>

class kxReportLimiter
{
public:
    static constexpr uint32_t SAID_PER_WINDOW = 3;
    static constexpr uint64_t FIRST_WINDOW_MS = 1000;
    static constexpr uint64_t MAX_WINDOW_MS = 64000;
    static constexpr uint32_t MAX_KEYS = 64;             // more keys than this share OTHER_KEY
    static constexpr uint64_t OTHER_KEY = ~uint64_t(0);

    using Clock = uint64_t (*)(); // milliseconds, monotonic

    // Reports held back in a window that is over.
    struct Held
    {
        uint64_t key;
        uint32_t count;
    };

    explicit kxReportLimiter(Clock clock = nullptr); // null: the system's monotonic clock
    void SetClock(Clock clock) { m_clock = clock; }  // null: the system's monotonic clock
    uint64_t Now() const;

    // Whether a report of the key is said now; false: it is counted instead. When the key's last
    // window was over with reports held back, heldBefore gets their count, to be said first; else 0.
    bool Allow(uint64_t key, uint32_t& heldBefore);
    // The keys whose window is over with reports held back, each with its count (told once), in the
    // order the keys were first seen; with all = true every count held back, over or not (at the end).
    std::vector<Held> TakeHeld(bool all = false);

private:
    struct Entry
    {
        uint64_t key;
        uint64_t start;    // of the window, ms
        uint64_t windowMs;
        uint32_t said;
        uint32_t held;
    };
    Entry* Find(uint64_t key, uint64_t now);
    static void NextWindow(Entry& entry, uint64_t now);

    Clock m_clock;
    std::vector<Entry> m_entries;
};
