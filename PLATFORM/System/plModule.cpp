#include "PLATFORM/System/plModule.h"

#include <unistd.h>

uint32_t plGetModuleFileName(char* out, uint32_t size)
{
    if (!out || size == 0)
        return 0;
    ssize_t n = readlink("/proc/self/exe", out, size - 1);
    if (n <= 0)
    {
        out[0] = '\0';
        return 0;
    }
    out[n] = '\0'; // a longer path is cut to the buffer
    return static_cast<uint32_t>(n);
}
