#pragma once
// What the network layer takes from the system besides sockets: random bytes for nonces and keys, and
// its clocks. Thread-safe.
#include <cstddef>
#include <cstdint>

// Fills out with bytes from the kernel's random source (getrandom). False only when the kernel gives
// none (the bytes are then zero and must not be used as a nonce).
bool plNetRandomBytes(void* out, size_t count);
uint64_t plNetRandomU64(); // a random 64-bit value (0 when plNetRandomBytes fails)

// Milliseconds of the monotonic clock, cut to 32 bits: it wraps after about 49 days, so times are
// compared only through plNetTimeSince and plNetTimeBefore.
uint32_t plNetGetMilliseconds();
// Microseconds of the same monotonic clock, in 64 bits (no wrap).
uint64_t plNetGetMicroseconds();
// Milliseconds from then to now, right across the wrap (then must lie less than 2^31 ms in the past).
inline uint32_t plNetTimeSince(uint32_t now, uint32_t then) { return now - then; }
// True when a lies before b on the wrapping clock.
inline bool plNetTimeBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }
