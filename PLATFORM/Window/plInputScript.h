#pragma once
// A test channel into the window layer for headless runs (SDL_VIDEODRIVER=offscreen has no mouse or
// keyboard): when the environment variable BRIGADE_INPUT_SCRIPT names a file, every pump of the
// window messages reads the lines appended to it since the last pump and turns each into the SDL
// events a real device gives, for the first top-level window; the game then sees them as any input,
// through the usual translation into window messages. Without the variable nothing is read; another
// file named starts from its first line.
//
// Lines (client pixels of the window; a button is left, middle or right; a key is SDL's scan code name,
// e.g. "Escape", "Space", "T"):
//   move X Y          the pointer moves there
//   down BUTTON       a button goes down where the pointer is; "up BUTTON" lets it go
//   wheel NOTCHES     a wheel turn (positive away from the user)
//   key NAME down     a key goes down; "key NAME up" lets it go
//   text TEXT         TEXT (UTF-8, the rest of the line after one space) is typed: each ASCII
//                     character by its key on the US layout, Shift held where it needs it; each
//                     other character ("Łukasz") as the system's text input of that character
//   shot PATH         the first frame presented once the input of the lines before it has been
//                     taken by the game (no key or mouse event waits in SDL's queue or in the window
//                     layer's) is written to PATH as a binary PPM (P6) image
// A line that reads otherwise is reported once on standard error and skipped.
#include <string>

// Reads the lines appended since the last call and delivers them to the SDL window (an SDL_Window*;
// null: the lines wait). The window layer's pump calls it with its first top-level window.
void plPumpInputScript(void* systemWindow);
// The file a pending "shot" asks for, taken (cleared) by the call; false when none is pending or
// input still waits for the game. The 3D device asks as it presents a frame.
bool plTakeInputScriptShot(std::string* path);
// Whether key or mouse messages wait in the window layer's queue, not yet taken by the game.
bool plHasQueuedInput();
// Writes 24-bit pixels (red, green, blue; rows top first, pitch bytes apart) as a binary PPM, beside
// the file and renamed, so a reader never meets half an image. False when it cannot be written.
bool plWriteInputScriptShot(const std::string& path, const void* rgb, int32_t width, int32_t height, int32_t pitch);
