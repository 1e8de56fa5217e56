#pragma once
// Reports of the 3D device layer and its per-entry-point call counts.
// A report goes to the debug output once per kind (an entry point and what went wrong, a GL error
// kind, a program key): a fault repeated every frame is told once. Counts let the engine's tests see
// which device calls a piece of code makes without a recording device.
#include <cstdint>
#include <string>

// Writes "3D device: <text>" once for each distinct kind; true when it was written now.
bool pl3DReportOnce(const std::string& kind, const std::string& text);
uint32_t pl3DGetReportCount();               // distinct kinds reported since start or the last reset
bool pl3DWasReported(const std::string& kind); // whether a kind has been reported
void pl3DResetReports();                     // forgets the kinds told (tests)

// The entry point being run, named in reports of GL errors it causes; null between calls.
void pl3DSetEntryPoint(const char* entryPoint);
const char* pl3DGetEntryPoint();

void pl3DCountCall(const char* entryPoint);       // entry point names are "Class::Method"
uint64_t pl3DGetCallCount(const char* entryPoint); // 0 for a name never called
void pl3DResetCallCounts();
