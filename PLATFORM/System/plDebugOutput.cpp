/*
 * Writes debug text straight to file descriptor 2 and checks the process's own status entry in
 * /proc for a tracer.
 */
#include "PLATFORM/System/plDebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

void plDebugOutput(const char* text)
{
    if (!text)
        return;
    size_t left = std::strlen(text);
    while (left > 0)
    {
        // The system may accept only part of the text, so the loop goes on from the first byte not
        // yet written.
        ssize_t n = ::write(2, text, left);
        if (n <= 0)
            return; // stderr closed or broken: nothing else to do with debug text
        text += n;
        left -= static_cast<size_t>(n);
    }
}

bool plIsDebuggerPresent()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    bool traced = false;
    while (std::fgets(line, sizeof(line), status))
    {
        if (std::strncmp(line, "TracerPid:", 10) == 0)
        {
            traced = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(status);
    return traced;
}
