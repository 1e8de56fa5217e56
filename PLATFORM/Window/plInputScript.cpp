/*
 * Feeds SDL with input read from a text file that may still be growing, named by the environment
 * variable BRIGADE_INPUT_SCRIPT. plPumpInputScript reads what was added since its last call and
 * gives each complete, non-empty line to Deliver, which pushes mouse, key and text events into
 * SDL's queue. A "shot" line pushes nothing: it stores a path, which plTakeInputScriptShot hands
 * out once the queued input is gone, and plWriteInputScriptShot writes pixels to such a path. The
 * reading position, pointer and pending shot live in one ScriptState without a lock, so pump and
 * take belong on one thread.
 */
#include "PLATFORM/Window/plInputScript.h"

#include "PLATFORM/System/plKeyboard.h"
#include "PLATFORM/Window/plWindowKeys.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
struct ScriptState
{
    std::string file;     // the script being read; "" : none
    // Bytes of the file read so far, including those still waiting in partial.
    std::streamoff offset = 0;
    std::string partial;  // the start of a line not yet ended
    int32_t x = 0;        // where the script's pointer is
    int32_t y = 0;
    std::string shot;     // a pending "shot"
};

// Made on first use and not deleted, so it stays usable while other static objects are destroyed
// at exit.
ScriptState& Script()
{
    static ScriptState* state = new ScriptState;
    return *state;
}

uint8_t ButtonOf(const std::string& name)
{
    if (name == "left")
        return SDL_BUTTON_LEFT;
    if (name == "middle")
        return SDL_BUTTON_MIDDLE;
    if (name == "right")
        return SDL_BUTTON_RIGHT;
    return 0;
}

// SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it and a negative
// number on error, so only 1 counts as delivered.
bool PushKey(SDL_Scancode code, bool down, uint32_t windowId)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = windowId;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    return SDL_PushEvent(&e) == 1;
}

// The main key (never the keypad) that gives the virtual key, SDL_SCANCODE_UNKNOWN when none does.
SDL_Scancode ScancodeOf(int virtualKey)
{
    for (int code = SDL_SCANCODE_A; code < SDL_SCANCODE_KP_DIVIDE; ++code)
    {
        plKeyCode key;
        if (plMapScancode(code, &key) && key.virtualKey == virtualKey)
            return static_cast<SDL_Scancode>(code);
    }
    return SDL_SCANCODE_UNKNOWN;
}

// Text typed as a keyboard types it: each ASCII character by its key on the US layout (with Shift
// when it needs it), each other character as the system's text input of that character (UTF-8).
bool Type(const std::string& text, uint32_t windowId)
{
    bool delivered = true;
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80)
        {
            ++i;
            const int16_t scan = plVkKeyScan(static_cast<char>(lead));
            // The low byte of scan is the virtual key and the high byte its modifiers. A character
            // that needs any modifier besides Shift is not typed.
            const SDL_Scancode code = scan < 0 || (scan >> 8) & ~plKEYSCAN_SHIFT ? SDL_SCANCODE_UNKNOWN
                                                                                 : ScancodeOf(scan & 0xFF);
            if (code == SDL_SCANCODE_UNKNOWN)
            {
                delivered = false;
                continue;
            }
            const bool shift = (scan >> 8) & plKEYSCAN_SHIFT;
            if (shift)
                delivered = PushKey(SDL_SCANCODE_LSHIFT, true, windowId) && delivered;
            // PushKey stands left of delivered so that it still runs after an earlier failure.
            // With Shift, a character makes four events: Shift down, key down, key up, Shift up.
            delivered = PushKey(code, true, windowId) && PushKey(code, false, windowId) && delivered;
            if (shift)
                delivered = PushKey(SDL_SCANCODE_LSHIFT, false, windowId) && delivered;
            continue;
        }
        size_t length = 1;
        // UTF-8 continuation bytes have the form 10xxxxxx. For the bytes C3 A9 the length becomes
        // 2, and both go into one event.
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
            ++length;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = windowId;
        if (length < sizeof e.text.text)
            text.copy(e.text.text, length, i);
        i += length;
        delivered = SDL_PushEvent(&e) == 1 && delivered;
    }
    return delivered;
}

// One line turned into an SDL event; false when it does not read as a command.
bool Deliver(const std::string& line, uint32_t windowId)
{
    ScriptState& st = Script();
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    SDL_Event e{};
    if (verb == "move")
    {
        int32_t x = 0, y = 0;
        if (!(in >> x >> y))
            return false;
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = windowId;
        e.motion.x = x;
        e.motion.y = y;
        // SDL wants the movement as well as the position: from (100, 50), "move 130 40" gives xrel
        // 30 and yrel -10.
        e.motion.xrel = x - st.x;
        e.motion.yrel = y - st.y;
        st.x = x;
        st.y = y;
    }
    else if (verb == "down" || verb == "up")
    {
        std::string name;
        in >> name;
        const uint8_t button = ButtonOf(name);
        if (button == 0)
            return false;
        const bool down = verb == "down";
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = windowId;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = st.x;
        e.button.y = st.y;
    }
    else if (verb == "wheel")
    {
        int32_t notches = 0;
        if (!(in >> notches))
            return false;
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = windowId;
        e.wheel.y = notches;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    }
    else if (verb == "key")
    {
        std::string name, state;
        if (!(in >> name >> state) || (state != "down" && state != "up"))
            return false;
        const SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
        if (code == SDL_SCANCODE_UNKNOWN)
            return false;
        const bool down = state == "down";
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = windowId;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    }
    else if (verb == "text")
    {
        // Cut from the line, not read from the stream, so that blanks survive: "text  a" with two
        // spaces types a space and then "a".
        const size_t at = line.find("text ");
        return at != std::string::npos && line.size() > at + 5 && Type(line.substr(at + 5), windowId);
    }
    else if (verb == "shot")
    {
        std::string path;
        std::getline(in >> std::ws, path);
        if (path.empty())
            return false;
        // A second "shot" before the first is taken replaces it.
        st.shot = path;
        return true;
    }
    else
        return false;
    return SDL_PushEvent(&e) == 1;
}
} // namespace

void plPumpInputScript(void* systemWindow)
{
    ScriptState& st = Script();
    const char* file = std::getenv("BRIGADE_INPUT_SCRIPT");
    // Clearing the state also drops a pending shot and the pointer position. If the variable is
    // set again later, the script starts from its first line.
    if (!file || !*file)
    {
        st = ScriptState();
        return;
    }
    if (st.file != file) // another script starts from its first line
    {
        st = ScriptState();
        st.file = file;
    }
    // Nothing has been read yet, so the lines wait until there is a window.
    if (!systemWindow)
        return;
    std::ifstream in(st.file, std::ios::binary | std::ios::ate);
    if (!in)
        return;
    if (in.tellg() < st.offset) // written anew: read from its start
    {
        st.offset = 0;
        st.partial.clear();
    }
    in.seekg(st.offset);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Counts the bytes actually read, not the size found on opening, because the file may have
    // grown in between.
    st.offset += static_cast<std::streamoff>(text.size());
    st.partial += text;
    const uint32_t windowId = SDL_GetWindowID(static_cast<SDL_Window*>(systemWindow));
    size_t start = 0;
    for (size_t end = st.partial.find('\n'); end != std::string::npos; end = st.partial.find('\n', start))
    {
        const std::string line = st.partial.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && !Deliver(line, windowId))
            std::fprintf(stderr, "input script %s: line not understood: %s\n", st.file.c_str(), line.c_str());
    }
    // Keeps the unfinished tail. If one call reads "mo" and the next "ve 5 5\n", the second
    // delivers "move 5 5"; a last line without a newline stays here.
    st.partial.erase(0, start);
}

bool plTakeInputScriptShot(std::string* path)
{
    ScriptState& st = Script();
    if (st.shot.empty())
        return false;
    // Input given before the shot asked for it is shown taken: a game that takes a message a frame
    // shows it frames later.
    const bool sdlInput = SDL_WasInit(SDL_INIT_VIDEO) != 0 &&
                          SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_MOUSEWHEEL) > 0;
    // The shot stays pending, so the caller has to ask again. The range from SDL_KEYDOWN to
    // SDL_MOUSEWHEEL covers the event types that Deliver pushes.
    if (sdlInput || plHasQueuedInput())
        return false;
    if (path)
        *path = st.shot;
    st.shot.clear();
    return true;
}

bool plWriteInputScriptShot(const std::string& path, const void* rgb, int32_t width, int32_t height, int32_t pitch)
{
    if (!rgb || width <= 0 || height <= 0 || pitch < width * 3)
        return false;
    // Written under another name and renamed at the end, so that whoever waits for path does not
    // find a half-written image.
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << "P6\n" << width << ' ' << height << "\n255\n";
        // Rows are pitch bytes apart, but only width * 3 bytes of each are written, which leaves
        // out padding.
        for (int32_t row = 0; row < height; ++row)
            out.write(static_cast<const char*>(rgb) + std::ptrdiff_t(row) * pitch, std::streamsize(width) * 3);
        if (!out)
            return false;
    }
    return std::rename(part.c_str(), path.c_str()) == 0;
}
