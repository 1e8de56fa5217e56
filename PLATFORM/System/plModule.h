#pragma once
// The running program's own file.
#include <cstdint>

// Full path of the program file into out (at most size - 1 characters, always terminated); returns
// the length written, 0 on failure (out then holds ""). Async-signal-safe.
uint32_t plGetModuleFileName(char* out, uint32_t size);
