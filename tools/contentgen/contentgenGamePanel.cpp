/*
 * Builds the play view's panels as data tables that refer to each other by name. A widget row
 * holds a name, a kind, its parent's name and a list of key and value strings, mostly put together
 * by small helpers that append to a shared set of keys. TEXTURE and PB_TEXTURE values name rows of
 * the graphics table, a HINT value names a row of the text table, and the graphics rows give
 * rectangles in one image painted pixel by pixel here. A renamed entry or a moved rectangle
 * therefore has to change in both places.
 */
#include "tools/contentgen/contentgenGamePanel.h"

#include <cstdlib>
#include <string>

namespace
{
constexpr const char* kFile = "Data/Overlay/Textures/GamePanel.tga";
constexpr uint32_t kWidth = 128, kHeight = 64;
constexpr const char* kFont12 = "Data/Fonte/Font12.fnt";
constexpr const char* kFont18 = "Data/Fonte/Font18.fnt";

using Keys = std::vector<std::pair<std::string, std::string>>;

// VISIBLE and ENABLE are separate keys, so a widget can be visible and still disabled, as the chat
// lines are.
const std::pair<std::string, std::string> kShown = {"VISIBLE", "1"}, kHidden = {"VISIBLE", "0"};
const std::pair<std::string, std::string> kOn = {"ENABLE", "1"}, kOff = {"ENABLE", "0"};

// The position counts from the parent's top left corner: the message text at 6, 3 lies inside an
// area that itself starts at 150, 440.
std::string Size(int x, int y, int w, int h)
{
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h);
}

// A frame: a dark, half transparent inside with a light outline.
Keys Frame(int x, int y, int w, int h, bool shown)
{
    // The order SIZE, VISIBLE, ENABLE is the one used for every widget here, with VISIBLE at index
    // 1.
    return {{"SIZE", Size(x, y, w, h)}, shown ? kShown : kHidden, shown ? kOn : kOff,
            {"BACK_COLOR", "16 22 34 200"}, {"BORDER_COLOR", "120 160 210 255"}};
}

// Text keys of a widget: font, nominal height, colour and justification.
Keys Text(Keys keys, const char* font, const char* color, const char* justify)
{
    // The keys come in by value, so the caller's list stays as it was and the text keys follow
    // whatever it already held.
    keys.push_back({"TEXT_FONT", font});
    keys.push_back({"TEXT_HEIGHT", "0"});
    keys.push_back({"TEXT_COLOR", color});
    keys.push_back({"TEXT_JUSTIFY", justify});
    return keys;
}

// A list is a text widget with one column and no scroll bar width, so the height divided by
// lineHeight tells how many full lines fit: 64 / 15 gives four for the tutorial prompt.
Keys List(int x, int y, int w, int h, int lineHeight, const char* font, const char* color)
{
    Keys keys = Text({{"SIZE", Size(x, y, w, h)}, kShown, kOn}, font, color, "LEFT UP");
    keys.push_back({"LB_NB_COLUMNS", "1"});
    keys.push_back({"LB_LINE_HEIGHT", std::to_string(lineHeight)});
    keys.push_back({"LB_VSCROLL_WIDTH", "0"});
    return keys;
}

// Packs the channels without clamping, so each must lie in 0 to 255 or it spills into its
// neighbour. Argb(200, 20, 26, 38) gives 0xC8141A26. The casts come before the shifts because 255
// << 24 does not fit a signed int.
uint32_t Argb(int a, int r, int g, int b)
{
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}
} // namespace

std::vector<cgWidgetRow> cgGamePanelWidgets()
{
    std::vector<cgWidgetRow> rows;
    // The pause symbol, message area, objectives and tutorial prompt are all centred on x = 400:
    // 384 + 32 / 2, 150 + 500 / 2, 200 + 400 / 2.
    const std::string workspace = "WID_WORKSPACE";
    // The pause symbol, top centre.
    rows.push_back({"WID_PAUSE_SYMBOL", "Widget", workspace,
                    {{"SIZE", Size(384, 8, 32, 32)}, kHidden, kOff, {"TEXTURE", "PAUSE_SYMBOL"}}});
    // The message area over the bottom of the screen: a one-line text and the wrapped list of a long one.
    rows.push_back({"WID_MESSAGE_AREA", "Widget", workspace,
                    Text(Frame(150, 440, 500, 30, false), kFont12, "255 255 255 255", "LEFT UP")});
    rows.push_back({"WID_MESSAGE_TEXT", "Widget", "WID_MESSAGE_AREA",
                    Text({{"SIZE", Size(6, 3, 488, 24)}, kShown, kOn}, kFont18, "255 255 255 255", "LEFT Y")});
    // Two lines of 13 fill the height of 26.
    Keys longText = List(6, 2, 488, 26, 13, kFont12, "255 255 255 255");
    // Index 1 is the VISIBLE key that List puts right after SIZE. The list starts hidden because
    // it covers the same area as the one-line text; reordering the keys in List would break this.
    longText[1] = kHidden;
    rows.push_back({"LIS_MESSAGE_TEXT2", "List", "WID_MESSAGE_AREA", longText});
    // The objectives: seven rows of a box, a tick, a counter, a gauge, the text and the locate button.
    rows.push_back({"WID_PANEL_OBJECTIVES", "Widget", workspace, Frame(200, 60, 400, 198, false)});
    // Rows are 26 apart and 24 high: the first starts at y = 8, the seventh at 8 + 26 * 6 = 164
    // and ends at 188, inside the panel's 198. An eighth would need a taller panel.
    for (int n = 1; n <= 7; ++n)
    {
        const std::string i = std::to_string(n), line = "WID_LINE_OBJ" + i;
        rows.push_back({line, "Widget", "WID_PANEL_OBJECTIVES", {{"SIZE", Size(8, 8 + 26 * (n - 1), 384, 24)}, kHidden, kOff}});
        rows.push_back({"WID_BOX_OBJ" + i, "Widget", line, {{"SIZE", Size(0, 2, 20, 20)}, kHidden, kOff, {"TEXTURE", "OBJ_BOX"}}});
        // Same rectangle as the box, and pushed after it, so the tick is drawn on top.
        rows.push_back({"WID_CHECK_OBJ" + i, "Widget", line,
                        {{"SIZE", Size(0, 2, 20, 20)}, kHidden, kOff, {"TEXTURE", "WID_CHECK_SUCCESS"}}});
        rows.push_back({"WID_ITERATE_OBJ" + i, "Widget", line,
                        Text({{"SIZE", Size(24, 2, 60, 20)}, kHidden, kOff}, kFont12, "0 255 0 255", "CENTER")});
        // The gauge takes the same columns as the counter, 24 to 84, so a row has room for one of
        // the two; both start hidden.
        rows.push_back({"WID_PRO_BACK_OBJ" + i, "Widget", line,
                        {{"SIZE", Size(24, 4, 60, 16)}, kHidden, kOff, {"BACK_COLOR", "0 0 0 200"},
                         {"BORDER_COLOR", "120 160 210 255"}}});
        // Inset by 2 on each side, 56 x 12 in 60 x 16, which leaves the back visible as a rim.
        // Progress runs from 0 to 1.
        rows.push_back({"PRO_OBJ" + i, "Progress", "WID_PRO_BACK_OBJ" + i,
                        {{"SIZE", Size(2, 2, 56, 12)}, kShown, kOn, {"PB_TEXTURE", "PRO_OBJ_GREEN"},
                         {"PB_MIN_PROGRESS", "0"}, {"PB_MAX_PROGRESS", "1"}, {"PB_CURRENT_PROGRESS", "0"}}});
        rows.push_back({"LIS_TEXT_OBJ" + i, "List", line, List(90, 2, 260, 22, 20, kFont12, "255 255 0 255")});
        rows.push_back({"BUT_LOC_OBJ" + i, "Button", line,
                        {{"SIZE", Size(356, 2, 20, 20)}, kHidden, kOff, {"TEXTURE", "BUT_LOCATE_OBJ"}, {"HINT", "&LocateObjective"}}});
    }
    // The hint box, its text and the unit's picture.
    rows.push_back({"WID_HINT_AREA", "Widget", workspace, Frame(560, 300, 230, 130, false)});
    rows.push_back({"LIS_HINT_TEXT", "List", "WID_HINT_AREA", List(5, 5, 220, 40, 14, kFont12, "255 255 0 255")});
    // Centred below the text: (230 - 64) / 2 = 83, and y = 50 clears the list, which ends at 45.
    rows.push_back({"WID_HINT_IMAGE", "Widget", "WID_HINT_AREA", {{"SIZE", Size(83, 50, 64, 64)}, kHidden, kOff}});
    // The hover bubble, never shown.
    rows.push_back({"WID_BBL", "Widget", workspace, {{"SIZE", Size(0, 0, 64, 32)}, kHidden, kOff}});
    // The chat: four received lines, the newest at the bottom, each over its shadow, and the input line.
    rows.push_back({"WID_CHAT_OUTPUT", "Widget", workspace, {{"SIZE", Size(8, 280, 300, 76)}, kShown, kOff}});
    for (int n = 1; n <= 4; ++n)
    {
        const std::string i = std::to_string(n);
        const int y = 57 - 19 * (n - 1);
        // The shadow goes in before its line and one pixel right and down, so the white text is
        // drawn over it.
        rows.push_back({"WID_CHAT_LINE" + i + "_BACK", "Widget", "WID_CHAT_OUTPUT",
                        Text({{"SIZE", Size(3, y + 1, 296, 18)}, kShown, kOff}, kFont12, "0 0 0 255", "LEFT Y")});
        rows.push_back({"WID_CHAT_LINE" + i, "Widget", "WID_CHAT_OUTPUT",
                        Text({{"SIZE", Size(2, y, 296, 18)}, kShown, kOff}, kFont12, "255 255 255 255", "LEFT Y")});
    }
    rows.push_back({"WID_CHAT_AREA", "Widget", workspace, Frame(8, 360, 300, 22, false)});
    Keys input = Text({{"SIZE", Size(2, 2, 296, 18)}, kShown, kOn}, kFont12, "255 255 255 255", "LEFT Y");
    input.push_back({"EDIT_MAX_LENGTH", "100"});
    rows.push_back({"EDI_GAME_CHAT_INPUT", "Edit", "WID_CHAT_AREA", input});
    // The tutorial prompt: its text and the mark the script shows with it.
    rows.push_back({"WID_TUTORIAL_PROMPT", "Widget", workspace, Frame(200, 100, 400, 80, false)});
    rows.push_back({"LIS_TUTORIAL_PROMPT_TEXT", "List", "WID_TUTORIAL_PROMPT",
                    List(10, 8, 330, 64, 15, kFont12, "255 255 255 255")});
    rows.push_back({"WID_TUTORIAL_PROMPT_MARK", "Widget", "WID_TUTORIAL_PROMPT",
                    {{"SIZE", Size(352, 20, 32, 32)}, kHidden, kOff, {"TEXTURE", "TUTORIAL_PROMPT_MARK"}}});
    return rows;
}

const std::vector<cgLocRow>& cgGamePanelTexts()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<cgLocRow> rows = {
        // Radio messages of the simulation's events.
        {"&VehicleKilled", "A vehicle has been destroyed!"},
        {"&FiremanKilled", "A fireman has been killed!"},
        {"&CivilianKilled", "A civilian has died!"},
        {"&CivilianInjured", "A civilian is injured!"},
        {"&CivilianSaved", "A civilian has been rescued"},
        // Tooltips of the objectives panel.
        {"&SuccessObjective", "Objective completed"},
        {"&FailedObjective", "Objective failed"},
        {"&IncreasingObjective", "Bring this count up to its target"},
        {"&DecreasingObjective", "Keep this count from running out"},
        {"&LocateObjective", "Show where"},
    };
    return rows;
}

const std::vector<cgGraphicRow>& cgGamePanelGraphics()
{
    // The four numbers after the file are x, y, width and height in pixels. Image() paints these
    // same rectangles, so the two must be changed together.
    static const std::vector<cgGraphicRow> rows = {
        {"PAUSE_SYMBOL", kFile, 0, 0, 32, 32, 1},
        {"WID_CHECK_SUCCESS", kFile, 32, 0, 20, 20, 1},
        {"WID_CHECK_FAIL", kFile, 52, 0, 20, 20, 1},
        {"OBJ_BOX", kFile, 72, 0, 20, 20, 1},
        {"BUT_LOCATE_OBJ", kFile, 92, 0, 20, 20, 1},
        {"PRO_OBJ_GREEN", kFile, 0, 32, 16, 8, 1},
        {"PRO_OBJ_RED", kFile, 16, 32, 16, 8, 1},
        {"TUTORIAL_PROMPT_MARK", kFile, 32, 32, 32, 32, 1},
    };
    return rows;
}

namespace
{
std::vector<uint32_t> Image()
{
    // Starts fully transparent; pixels that no step below paints stay that way.
    std::vector<uint32_t> image(kWidth * kHeight, 0);
    // Does no range check: the loops have to keep x below 128 and y below 64.
    auto put = [&image](int x, int y, uint32_t c) { image[size_t(y) * kWidth + size_t(x)] = c; };
    const uint32_t black = Argb(255, 0, 0, 0), white = Argb(255, 255, 255, 255);
    // Pause: two white bars outlined in black.
    for (int y = 4; y < 28; ++y)
        for (int x = 6; x < 26; ++x)
        {
            const bool bar = (x >= 7 && x <= 12) || (x >= 19 && x <= 24);
            const bool edge = y == 4 || y == 27 || x == 6 || x == 13 || x == 18 || x == 25;
            if (bar && y > 4 && y < 27)
                put(x, y, white);
            else if (edge && ((x >= 6 && x <= 13) || (x >= 18 && x <= 25)))
                put(x, y, black);
        }
    // The box: a light outline round a dark inside; the ticks are drawn over the same box.
    for (int i = 0; i < 4; ++i)
    {
        // Tiles start at x = 32, 52, 72 and 92: tick, cross, plain box and locate button, in the
        // order of the graphics table. Tile 2 gets no extra drawing.
        const int x0 = 32 + 20 * i;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
            {
                const bool edge = x < 2 || y < 2 || x > 17 || y > 17;
                uint32_t c = edge ? Argb(255, 200, 210, 230) : Argb(200, 20, 26, 38);
                // Falls to the right and ends at x = 8, y = 12 to 14, where the long stroke covers
                // the same pixels, so the two join without a gap.
                if (i == 0 && !edge && (std::abs((x - 4) - (y - 9)) <= 1 ? x <= 8 : false))
                    c = Argb(255, 40, 220, 60); // the tick's short stroke
                if (i == 0 && !edge && x >= 7 && std::abs((x - 7) + (y - 14)) <= 1)
                    c = Argb(255, 40, 220, 60); // its long stroke
                // The second diagonal is x + y = 19 because the tile's coordinates run from 0 to
                // 19.
                if (i == 1 && !edge && (std::abs(x - y) <= 1 || std::abs(x + y - 19) <= 1))
                    c = Argb(255, 230, 40, 30); // the cross
                if (i == 3 && !edge && (x == 9 || x == 10 || y == 9 || y == 10))
                    c = Argb(255, 255, 200, 40); // the locate button's cross hair
                put(x0 + x, y, c);
            }
    }
    // Gauge bars.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // Both bars darken downwards, green from 200 to 130 and red from 220 to 150.
            put(x, 32 + y, Argb(255, 40, 200 - 10 * y, 60));
            put(16 + x, 32 + y, Argb(255, 220 - 10 * y, 40, 30));
        }
    // The prompt's mark: a yellow disc with a dark exclamation mark.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            // Doubled coordinates keep the centre, 15.5, in whole numbers; the limit of 30 is thus
            // a radius of 15 pixels.
            const int dx = 2 * x - 31, dy = 2 * y - 31;
            if (dx * dx + dy * dy > 30 * 30)
                continue;
            // The stem covers y = 6 to 19 and the dot 22 to 25; rows 20 and 21 between them stay
            // yellow.
            const bool mark = x >= 14 && x <= 17 && y >= 6 && y <= 25 && (y < 20 || y > 21);
            put(32 + x, 32 + y, mark ? Argb(255, 40, 30, 10) : Argb(255, 250, 210, 40));
        }
    return image;
}
} // namespace

std::vector<cgOverlayFile> cgGamePanelFiles()
{
    return {{kFile, cgTgaFile(kWidth, kHeight, Image())}};
}
