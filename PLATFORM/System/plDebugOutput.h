#pragma once
// The debugger-output sink: text pieces go to standard error, unbuffered, as they come; and whether a
// debugger is there to break into.

void plDebugOutput(const char* text); // null is ignored
// True when a debugger traces the process (the TracerPid line of /proc/self/status is not 0).
bool plIsDebuggerPresent();
