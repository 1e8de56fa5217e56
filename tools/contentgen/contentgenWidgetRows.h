#pragma once
// The small pieces the widget tables of the pages are written with: a widget's place and flags, more
// keys after them, a page, a skin button, the fonts.
#include "tools/contentgen/contentgenOverlay.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace cgRows
{
using Key = std::pair<std::string, std::string>;
using Keys = std::vector<Key>;

// Depths (ZPRIORITY): less is nearer, the root 1, a child 0.001 nearer than its parent unless it says
// otherwise, and nothing nearer than 0 is drawn. The pages and the play view's panels lie near 1; the
// boxes shown over a page (the game menu, the load and save panel) at kOverPages, their lists' lines
// and cells a few steps nearer; the message box in front of them all at kFrontMost.
inline const std::pair<std::string, std::string> kOverPages = {"ZPRIORITY", "0.1"};
inline const std::pair<std::string, std::string> kFrontMost = {"ZPRIORITY", "0.01"};

inline constexpr const char* kFont12 = "Data/Fonte/Font12.fnt";
inline constexpr const char* kFont18 = "Data/Fonte/Font18.fnt";
inline constexpr const char* kFont24 = "Data/Fonte/Font24.fnt";

// "x y w h", as the SIZE key takes it.
inline std::string Rect(int x, int y, int w, int h)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d %d", x, y, w, h);
    return text;
}

// A widget's place, shown or hidden, with or without input. Pages and what their code shows start
// without input: a hidden widget that is enabled would take the focus from the play view behind it.
inline Keys Base(int x, int y, int w, int h, bool visible, bool enabled)
{
    return {{"SIZE", Rect(x, y, w, h)}, {"VISIBLE", visible ? "1" : "0"}, {"ENABLE", enabled ? "1" : "0"}};
}

inline Keys With(Keys keys, const Keys& more)
{
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

// A page: the design size under the root, hidden and without input until its code shows it.
inline cgWidgetRow Page(const char* name)
{
    return {name, "Widget", "ROOT", Base(0, 0, 800, 600, false, false)};
}

// A skin button, its text centred in the 18-point font.
inline cgWidgetRow Button(const std::string& name, const std::string& parent, int x, int y, int w, int h,
                          const char* text)
{
    return {name, "Button", parent,
            With(Base(x, y, w, h, true, true),
                 {{"TEXTURE", "SKIN_BUTTON"}, {"TEXT", text}, {"TEXT_FONT", kFont18}, {"TEXT_HEIGHT", "0"},
                  {"TEXT_COLOR", "255 255 255 255"}, {"TEXT_JUSTIFY", "CENTER"}})};
}
} // namespace cgRows
