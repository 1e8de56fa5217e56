#pragma once
// Modal message boxes, answered by a policy. Headless (the default, for tests and CI): the caption
// and text are logged through plDebugOutput and the default answer is returned at once.
// Interactive: an SDL2 message box is shown when a display is present; without one it falls back to
// the headless answer. Main thread only.

// Button sets (their values are the ones callers and settings pass on).
enum : int
{
    plMB_OK = 0,
    plMB_OKCANCEL = 1,
    plMB_ABORTRETRYIGNORE = 2,
    plMB_YESNOCANCEL = 3,
    plMB_YESNO = 4,
    plMB_RETRYCANCEL = 5,
};

// Icons.
enum : int
{
    plMB_ICONNONE = 0x00,
    plMB_ICONERROR = 0x10,
    plMB_ICONQUESTION = 0x20,
    plMB_ICONWARNING = 0x30,
    plMB_ICONINFORMATION = 0x40,
};

// Answers.
enum : int
{
    plID_OK = 1,
    plID_CANCEL = 2,
    plID_ABORT = 3,
    plID_RETRY = 4,
    plID_IGNORE = 5,
    plID_YES = 6,
    plID_NO = 7,
};

enum plEMessageBoxPolicy : int
{
    plMESSAGEBOX_HEADLESS = 0,    // log and answer the default (the start-up policy)
    plMESSAGEBOX_INTERACTIVE = 1, // show an SDL2 box when a display exists, else as headless
};

// Shows (or logs) the box and returns the answer: one of plID_*. Null caption or text count as "".
// defaultAnswer is what a headless box answers and what closing an interactive box answers.
int plMessageBox(const char* caption, const char* text, int buttons, int icon, int defaultAnswer);

plEMessageBoxPolicy plSetMessageBoxPolicy(plEMessageBoxPolicy policy); // returns the previous policy
plEMessageBoxPolicy plGetMessageBoxPolicy();
