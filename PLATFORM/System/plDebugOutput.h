#pragma once
// The debugger-output sink: text pieces go to standard error, unbuffered, as they come.

void plDebugOutput(const char* text); // null is ignored
