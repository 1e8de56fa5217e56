/*
 * Answers a modal question by the first route that applies: an installed answerer, an SDL box when
 * the policy is interactive and a display is reachable, or a log entry with the default answer. A
 * signal handler has its own path, which starts the stored program with the box on its command
 * line and reads the answer from the exit code. In that program plRunMessageBoxRequest decodes the
 * arguments and goes back through plMessageBox. The policy, answerer and program path are
 * file-level state, so each must be set before the box that relies on it.
 */
#include "PLATFORM/System/plMessageBox.h"

#include "PLATFORM/System/plDebugOutput.h"

#include <SDL2/SDL.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::atomic<int> s_policy{plMESSAGEBOX_HEADLESS};
std::atomic<plMessageBoxAnswerer> s_answerer{nullptr};
std::atomic<void*> s_answererUser{nullptr};

// The box program, read from a signal handler: written only while s_hasProgram is false.
char s_program[4096];
std::atomic<bool> s_hasProgram{false};
// Written by plMessageBoxFromSignal and checked by plRunMessageBoxRequest, so both sides must
// agree on it.
constexpr const char* kBoxSwitch = "--message-box";

const char* OrEmpty(const char* s)
{
    return s ? s : "";
}

int Headless(const char* caption, const char* text, int defaultAnswer)
{
    plDebugOutput("MessageBox [");
    plDebugOutput(OrEmpty(caption));
    plDebugOutput("] ");
    plDebugOutput(OrEmpty(text));
    plDebugOutput("\n");
    return defaultAnswer;
}

// A variable that is set but empty counts as absent.
bool HasEnv(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

// A box can only be shown where a windowing system is reachable and SDL is not told to stay off it.
bool HasDisplay()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return false;
    return HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY");
}

// Only the first count entries of ids and labels are meaningful.
struct ButtonSet
{
    int count;
    int ids[3];
    const char* labels[3];
};

ButtonSet ButtonsOf(int buttons)
{
    switch (buttons)
    {
    case plMB_OKCANCEL: return {2, {plID_OK, plID_CANCEL}, {"OK", "Cancel"}};
    case plMB_ABORTRETRYIGNORE: return {3, {plID_ABORT, plID_RETRY, plID_IGNORE}, {"Abort", "Retry", "Ignore"}};
    case plMB_YESNOCANCEL: return {3, {plID_YES, plID_NO, plID_CANCEL}, {"Yes", "No", "Cancel"}};
    case plMB_YESNO: return {2, {plID_YES, plID_NO}, {"Yes", "No"}};
    case plMB_RETRYCANCEL: return {2, {plID_RETRY, plID_CANCEL}, {"Retry", "Cancel"}};
    // An unknown set still gets one button, so the box can be answered.
    default: return {1, {plID_OK}, {"OK"}};
    }
}

Uint32 FlagsOf(int icon)
{
    switch (icon)
    {
    case plMB_ICONERROR: return SDL_MESSAGEBOX_ERROR;
    case plMB_ICONWARNING: return SDL_MESSAGEBOX_WARNING;
    // SDL has no question or plain style, so those icons share the information look.
    default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

// Shows the box; false when SDL could not show one.
bool Interactive(const char* caption, const char* text, int buttons, int icon, int defaultAnswer, int* answer)
{
    ButtonSet set = ButtonsOf(buttons);
    // Three is the largest count ButtonsOf returns; a bigger set needs a bigger array here and in
    // ButtonSet.
    SDL_MessageBoxButtonData data[3];
    for (int i = 0; i < set.count; ++i)
    {
        data[i].flags = 0;
        // Return picks the default answer; if the set has no such button, none is marked.
        if (set.ids[i] == defaultAnswer)
            data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (set.ids[i] == plID_CANCEL || set.ids[i] == plID_NO)
            data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data[i].buttonid = set.ids[i];
        data[i].text = set.labels[i];
    }
    SDL_MessageBoxData box{};
    box.flags = FlagsOf(icon);
    box.window = nullptr;
    box.title = OrEmpty(caption);
    box.message = OrEmpty(text);
    box.numbuttons = set.count;
    box.buttons = data;
    int pressed = -1;
    // On failure the answer is left untouched and the caller falls back to the log.
    if (SDL_ShowMessageBox(&box, &pressed) != 0)
        return false;
    *answer = pressed < 0 ? defaultAnswer : pressed; // closed without a button
    return true;
}
} // namespace

int plMessageBox(const char* caption, const char* text, int buttons, int icon, int defaultAnswer)
{
    if (plMessageBoxAnswerer answerer = s_answerer.load())
    {
        const plMessageBoxRequest request{OrEmpty(caption), OrEmpty(text), buttons, icon, defaultAnswer};
        return answerer(request, s_answererUser.load());
    }
    if (s_policy.load() == plMESSAGEBOX_INTERACTIVE && HasDisplay())
    {
        int answer = defaultAnswer;
        if (Interactive(caption, text, buttons, icon, defaultAnswer, &answer))
            return answer;
    }
    return Headless(caption, text, defaultAnswer);
}

plEMessageBoxPolicy plSetMessageBoxPolicy(plEMessageBoxPolicy policy)
{
    return static_cast<plEMessageBoxPolicy>(s_policy.exchange(policy));
}

plEMessageBoxPolicy plGetMessageBoxPolicy()
{
    return static_cast<plEMessageBoxPolicy>(s_policy.load());
}

bool plMessageBoxIsShown()
{
    return s_answerer.load() || (s_policy.load() == plMESSAGEBOX_INTERACTIVE && HasDisplay());
}

plMessageBoxAnswerer plSetMessageBoxAnswerer(plMessageBoxAnswerer answerer, void* user)
{
    // Stored before the answerer is exchanged, so a box that finds the new answerer cannot still
    // load the earlier user pointer.
    s_answererUser.store(user);
    return s_answerer.exchange(answerer);
}

void plSetMessageBoxProgram(const char* path)
{
    // Cleared before the path is touched, so a signal arriving during the copy finds no program
    // instead of half a path. A null, empty or overlong path leaves it cleared.
    s_hasProgram.store(false);
    // The terminator must fit too, so the longest accepted path is 4095 characters.
    if (!path || !*path || std::strlen(path) >= sizeof(s_program))
        return;
    std::memcpy(s_program, path, std::strlen(path) + 1);
    s_hasProgram.store(true);
}

namespace
{
// Decimal text of a number without the C library's formatting (which a signal handler must not call).
void FormatNumber(char* out, int value)
{
    char digits[12];
    int count = 0;
    // Negating as unsigned keeps the lowest int in range: -2147483648 gives the magnitude
    // 2147483648, which an int cannot hold.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    // The body runs at least once, so 0 yields "0".
    do
    {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        *out++ = '-';
    // The digits were collected lowest first, so they are copied out backwards: 47 was stored as
    // '7', '4'.
    while (count)
        *out++ = digits[--count];
    *out = '\0';
}

bool ReadNumber(const char* text, int* out)
{
    if (!text || !*text)
        return false;
    // strtol reports overflow through errno and does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Text left after the digits makes the whole word invalid, so "4x" is refused rather than read
    // as 4.
    if (errno || *end || value < INT_MIN || value > INT_MAX)
        return false;
    *out = static_cast<int>(value);
    return true;
}
} // namespace

int plMessageBoxFromSignal(const char* caption, const char* text, int buttons, int icon, int defaultAnswer)
{
    if (!s_hasProgram.load())
        return defaultAnswer;
    // The interrupted code may be about to read errno, so it is put back before returning.
    const int savedErrno = errno;
    char buttonText[16];
    char iconText[16];
    char defaultText[16];
    FormatNumber(buttonText, buttons);
    FormatNumber(iconText, icon);
    FormatNumber(defaultText, defaultAnswer);
    char* const argv[] = {s_program,
                          const_cast<char*>(kBoxSwitch),
                          const_cast<char*>(OrEmpty(caption)),
                          const_cast<char*>(OrEmpty(text)),
                          buttonText,
                          iconText,
                          defaultText,
                          nullptr};
    int answer = defaultAnswer;
    // The raw system call, not fork(): the C library's fork takes the allocator's locks first, and a
    // process that crashed inside the allocator may hold them. The child only clears the signal mask
    // the crash left (the box program must start as any other) and becomes the box program.
    const pid_t child = static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
    if (child == 0)
    {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(s_program, argv);
        // _exit skips the exit handlers and stdio flushing that belong to the parent. 127 is
        // outside the plID_* range, so a program that cannot be started leaves the default answer.
        _exit(127);
    }
    if (child > 0)
    {
        int status = 0;
        pid_t done;
        // Another signal can interrupt the wait; without the retry the answer would be lost and
        // the child left unreaped.
        do
            done = waitpid(child, &status, 0);
        while (done < 0 && errno == EINTR);
        // A failed wait or a child killed by a signal becomes 0, which is below plID_OK and so
        // keeps the default.
        const int code = done == child && WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        if (code >= plID_OK && code <= plID_NO)
            answer = code;
    }
    errno = savedErrno;
    return answer;
}

int plRunMessageBoxRequest(int argc, char** argv)
{
    if (argc < 2 || !argv || !argv[1] || std::strcmp(argv[1], kBoxSwitch) != 0)
        return -1;
    int buttons = plMB_OK;
    int icon = plMB_ICONNONE;
    int defaultAnswer = plID_CANCEL;
    // Seven words are the program name, the switch and its five arguments. The default is read
    // first because the later failures answer with it.
    if (argc != 7 || !ReadNumber(argv[6], &defaultAnswer))
        return plID_CANCEL;
    // The answer travels as an exit code, and plMessageBoxFromSignal accepts only plID_OK to
    // plID_NO.
    if (defaultAnswer < plID_OK || defaultAnswer > plID_NO)
        return plID_CANCEL;
    if (!ReadNumber(argv[4], &buttons) || !ReadNumber(argv[5], &icon))
        return defaultAnswer;
    // A fresh process starts headless, which would log the box instead of showing it.
    plSetMessageBoxPolicy(plMESSAGEBOX_INTERACTIVE);
    return plMessageBox(argv[2], argv[3], buttons, icon, defaultAnswer);
}
