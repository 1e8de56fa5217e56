#pragma once
// Modal message boxes, answered by a policy. Headless (the default, for tests and CI): the caption
// and text are logged through plDebugOutput and the default answer is returned at once.
// Interactive: an SDL2 message box is shown when a display is present; without one it falls back to
// the headless answer. A test's answerer, when set, takes every box in place of the screen and the
// log. Main thread only, except plMessageBoxFromSignal.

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

// True when plMessageBox puts the box in front of someone who answers it: the interactive policy with
// a display, or a test's answerer. Callers whose quiet path is not a logged box (a report on an error
// channel, say) take that path when this is false.
bool plMessageBoxIsShown();

// What a box shows, as a test's answerer sees it (texts never null).
struct plMessageBoxRequest
{
    const char* caption;
    const char* text;
    int buttons;
    int icon;
    int defaultAnswer;
};
// Answers every box in place of the screen and the log while set (null: none); its result is the
// box's answer. Returns the previous answerer.
using plMessageBoxAnswerer = int (*)(const plMessageBoxRequest& request, void* user);
plMessageBoxAnswerer plSetMessageBoxAnswerer(plMessageBoxAnswerer answerer, void* user);

// ---- boxes from a fatal signal ----
// Nothing can be drawn from inside a crashed process: a box asked for there is shown by a fresh run of
// a program that takes the box on its command line ("--message-box" caption text buttons icon default)
// and answers through its exit code. The program is set once the boxes are on (null or "": none, the
// start-up state, and then no box is shown from a signal).
void plSetMessageBoxProgram(const char* path);
// Async-signal-safe: starts the box program and waits for its answer. Returns the answer, or the
// default when no program is set or it could not be run.
int plMessageBoxFromSignal(const char* caption, const char* text, int buttons, int icon, int defaultAnswer);
// The box program's side: when argv asks for a box ("--message-box" and its five words), shows it
// through plMessageBox (interactive policy) and returns the answer (one of plID_*); -1 when argv asks
// for none. A malformed request answers its default, or plID_CANCEL when even that is unreadable.
int plRunMessageBoxRequest(int argc, char** argv);
