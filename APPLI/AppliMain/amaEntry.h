#pragma once
// The program's entry: makes the one application, starts it and runs its frame loop.
class kxCrashWriter;

// Catches the termination signals (they close the window), installs the crash report with the
// version line, allocates the application (heap 0) and starts it. When the start-up succeeds, runs
// the frame loop; its result is the exit code once the loop ends without a close. When it fails,
// writes why on standard error and ends through the quick exit with exit code 1.
// Before all that, a command line that asks for a message box (the one a crash asks for, see
// plMessageBoxFromSignal) only shows the box and answers it through the exit code.
int amaEntry(int argc, char** argv);

// Turns message boxes on (drawn by SDL when a display is open, and by this program for a crash) unless
// the environment's BRIGADE_MESSAGE_BOXES is "0", as the tests set it; then the reports stay on the
// debug output and the error channels. True when they were turned on.
bool amaTurnOnMessageBoxes();

// The application's lines of a crash report: "Version V1.04c".
void amaWriteCrashVersion(void* user, kxCrashWriter* out);
