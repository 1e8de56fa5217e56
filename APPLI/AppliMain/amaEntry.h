#pragma once
// The program's entry: makes the one application, starts it and runs its frame loop.
class kxCrashWriter;

// Catches the termination signals (they close the window), installs the crash report with the
// version line, allocates the application (heap 0) and starts it. When the start-up succeeds, runs
// the frame loop; its result is the exit code once the loop ends without a close. When it fails,
// writes why on standard error and ends through the quick exit with exit code 1.
int amaEntry(int argc, char** argv);

// The application's lines of a crash report: "Version V1.04c".
void amaWriteCrashVersion(void* user, kxCrashWriter* out);
