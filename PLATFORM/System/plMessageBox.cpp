#include "PLATFORM/System/plMessageBox.h"

#include "PLATFORM/System/plDebugOutput.h"

#include <SDL2/SDL.h>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
std::atomic<int> s_policy{plMESSAGEBOX_HEADLESS};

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
    default: return {1, {plID_OK}, {"OK"}};
    }
}

Uint32 FlagsOf(int icon)
{
    switch (icon)
    {
    case plMB_ICONERROR: return SDL_MESSAGEBOX_ERROR;
    case plMB_ICONWARNING: return SDL_MESSAGEBOX_WARNING;
    default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

// Shows the box; false when SDL could not show one.
bool Interactive(const char* caption, const char* text, int buttons, int icon, int defaultAnswer, int* answer)
{
    ButtonSet set = ButtonsOf(buttons);
    SDL_MessageBoxButtonData data[3];
    for (int i = 0; i < set.count; ++i)
    {
        data[i].flags = 0;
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
    if (SDL_ShowMessageBox(&box, &pressed) != 0)
        return false;
    *answer = pressed < 0 ? defaultAnswer : pressed; // closed without a button
    return true;
}
} // namespace

int plMessageBox(const char* caption, const char* text, int buttons, int icon, int defaultAnswer)
{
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
