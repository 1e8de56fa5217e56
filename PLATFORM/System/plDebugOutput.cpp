#include "PLATFORM/System/plDebugOutput.h"

#include <cstring>
#include <unistd.h>

void plDebugOutput(const char* text)
{
    if (!text)
        return;
    size_t left = std::strlen(text);
    while (left > 0)
    {
        ssize_t n = ::write(2, text, left);
        if (n <= 0)
            return; // stderr closed or broken: nothing else to do with debug text
        text += n;
        left -= static_cast<size_t>(n);
    }
}
