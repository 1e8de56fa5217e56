#include "tools/contentgen/contentgenOverlay.h"
#include "tools/contentgen/contentgenCursors.h"
#include "tools/contentgen/contentgenGamePanel.h"
#include "tools/contentgen/contentgenMinimap.h"
#include "tools/contentgen/contentgenMovies.h"
#include "tools/contentgen/contentgenUnitPanels.h"
#include "tools/contentgen/contentgenPages.h"
#include "tools/contentgen/contentgenNetPages.h"
#include "tools/contentgen/contentgenMenu.h"
#include "tools/contentgen/contentgenMenuPages.h"
#include "tools/contentgen/contentgenWidgetRows.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace
{
void Append(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// UTF-8 to UTF-16 units; a malformed byte becomes U+FFFD.
std::u16string Utf16(const char* text)
{
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s)
    {
        uint32_t c = *s++;
        int more = 0;
        if (c >= 0xF0 && c < 0xF8)
            c &= 0x07, more = 3;
        else if (c >= 0xE0)
            c &= 0x0F, more = 2;
        else if (c >= 0xC0)
            c &= 0x1F, more = 1;
        else if (c >= 0x80)
            c = 0xFFFD;
        for (; more > 0; --more)
        {
            if ((*s & 0xC0) != 0x80)
            {
                c = 0xFFFD;
                break;
            }
            c = (c << 6) | (*s++ & 0x3F);
        }
        if (c >= 0x10000)
        {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

void AppendUtf16(std::vector<uint8_t>& out, const std::u16string& text)
{
    for (char16_t unit : text)
    {
        out.push_back(static_cast<uint8_t>(unit));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    }
}

// "\n" becomes CR LF.
std::string CrLf(const char* text)
{
    std::string out;
    for (; *text; ++text)
    {
        if (*text == '\n')
            out += '\r';
        out += *text;
    }
    return out;
}

void Comments(std::vector<uint8_t>& out, const std::vector<std::string>& comments)
{
    for (const std::string& line : comments)
        Append(out, "; " + line + "\r\n");
    if (!comments.empty())
        Append(out, "\r\n");
}

// A table followed by the rows of another.
template <class Row>
std::vector<Row> Joined(std::vector<Row> rows, const std::vector<Row>& more)
{
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}
} // namespace

std::vector<uint8_t> cgLocFile(const std::vector<cgLocRow>& rows)
{
    std::vector<uint8_t> out = {0xFF, 0xFE};
    std::string text = "#FILE_VERSION 3\r\n";
    for (const cgLocRow& row : rows)
        text += std::string("\r\n#FIELD_ID ") + row.key + "\r\n" + CrLf(row.text) + "\r\n";
    AppendUtf16(out, Utf16(text.c_str()));
    return out;
}

std::vector<uint8_t> cgWidgetFile(const std::vector<std::string>& comments, const std::vector<cgWidgetRow>& rows)
{
    std::vector<uint8_t> out;
    Comments(out, comments);
    for (const cgWidgetRow& row : rows)
    {
        Append(out, "[" + row.section + "]\r\nTYPE = " + row.type + "\r\n");
        if (!row.parent.empty())
            Append(out, "PARENT = " + row.parent + "\r\n");
        for (const auto& [key, value] : row.keys)
            Append(out, key + " = " + value + "\r\n");
        Append(out, "\r\n");
    }
    return out;
}

std::vector<uint8_t> cgGraphicFile(const std::vector<std::string>& comments, const std::vector<cgGraphicRow>& rows)
{
    std::vector<uint8_t> out;
    Comments(out, comments);
    for (const cgGraphicRow& row : rows)
    {
        char size[96];
        std::snprintf(size, sizeof size, "%d %d %d %d", row.x, row.y, row.width, row.height);
        Append(out, std::string("[") + row.name + "]\r\nFILENAME = " + row.file + "\r\nSIZE = " + size +
                        "\r\nNB_OBJECTS = " + std::to_string(row.frames) + "\r\n\r\n");
    }
    return out;
}

std::vector<uint8_t> cgTgaFile(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h),
                                uint8_t(h >> 8), 32, 0x28};
    for (uint32_t p : argb)
    {
        out.push_back(uint8_t(p));
        out.push_back(uint8_t(p >> 8));
        out.push_back(uint8_t(p >> 16));
        out.push_back(uint8_t(p >> 24));
    }
    return out;
}

// ---- the game's tables --------------------------------------------------------------------------------

namespace
{
constexpr const char* kSkinFile = "Data/Overlay/Textures/GenericSkin.tga";
constexpr uint32_t kSkinSize = 256;

// What an entry of the skin looks like.
enum class Look
{
    Button, // raised face, eight frames: disabled up, with focus, down, down with focus, then enabled
    Arrow,  // a button with a triangle pointing up, down, left or right
    Thumb,  // a button with a grip
    Track,  // a sunken groove
    Frame,  // a sunken outline round a dark, half transparent inside; frames: normal, focus
    Bar,    // a filled gradient
};

struct SkinEntry
{
    cgGraphicRow row;
    Look look;
    char direction; // arrows: 'U', 'D', 'L', 'R'
};

// Frames of one entry run to the right and go on at x = 0 on the next row of the entry's height once
// a frame would pass the atlas's right edge (the buttons' eight frames fill two rows).
const std::vector<SkinEntry>& SkinEntries()
{
    static const std::vector<SkinEntry> entries = {
        {{"SKIN_BUTTON", kSkinFile, 0, 0, 64, 24, 8}, Look::Button, 0},
        {{"SKIN_SCROLL_UP", kSkinFile, 0, 48, 16, 16, 8}, Look::Arrow, 'U'},
        {{"SKIN_SCROLL_DOWN", kSkinFile, 128, 48, 16, 16, 8}, Look::Arrow, 'D'},
        {{"SKIN_SCROLL_LEFT", kSkinFile, 0, 64, 16, 16, 8}, Look::Arrow, 'L'},
        {{"SKIN_SCROLL_RIGHT", kSkinFile, 128, 64, 16, 16, 8}, Look::Arrow, 'R'},
        {{"SKIN_SCROLL_THUMB", kSkinFile, 0, 80, 16, 16, 8}, Look::Thumb, 0},
        {{"SKIN_SCROLL_TRACK", kSkinFile, 128, 80, 16, 16, 1}, Look::Track, 0},
        {{"SKIN_PROGRESS_FRAME", kSkinFile, 0, 96, 64, 16, 1}, Look::Frame, 0},
        {{"SKIN_PROGRESS_BAR", kSkinFile, 64, 96, 64, 16, 1}, Look::Bar, 0},
        {{"SKIN_LIST_SELECTION", kSkinFile, 128, 96, 64, 16, 1}, Look::Bar, 0},
        {{"SKIN_EDIT_FRAME", kSkinFile, 0, 112, 64, 24, 2}, Look::Frame, 0},
        {{"SKIN_LIST_FRAME", kSkinFile, 0, 136, 64, 64, 2}, Look::Frame, 0},
    };
    return entries;
}

uint32_t Argb(int a, int r, int g, int b)
{
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// One frame of an entry at (x0, y0) in the atlas.
void Paint(std::vector<uint32_t>& image, const SkinEntry& entry, int32_t frame, int32_t x0, int32_t y0)
{
    const int32_t w = entry.row.width, h = entry.row.height;
    const bool enabled = frame >= 4, down = (frame & 2) != 0, focus = (frame & 1) != 0;
    int face[3] = {58, 84, 128};
    if (!enabled)
        face[0] = face[1] = face[2] = 90;
    const int lighter = focus ? 20 : 0, darker = down ? -20 : 0;
    for (int& c : face)
        c += lighter + darker;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            const bool lit = x == 1 || y == 1; // the bevel's upper-left side
            const bool shade = x == w - 2 || y == h - 2;
            uint32_t c = 0;
            switch (entry.look)
            {
            case Look::Button:
            case Look::Arrow:
            case Look::Thumb:
            {
                int k = 0;
                if (!edge && (lit || shade))
                    k = (lit != down) ? 48 : -32;
                c = edge ? Argb(255, 16, 20, 28) : Argb(255, face[0] + k, face[1] + k, face[2] + k);
                if (entry.look == Look::Thumb && !edge && (x == w / 2 - 2 || x == w / 2 + 1) && y > 3 && y < h - 4)
                    c = Argb(255, 200, 210, 230); // the grip
                if (entry.look == Look::Arrow)
                {
                    // A triangle in the middle half of the cell.
                    const int32_t cx = w / 2, cy = h / 2, r = w / 4;
                    int32_t along = 0, across = 0;
                    switch (entry.direction)
                    {
                    case 'U': along = y - (cy - r), across = x - cx; break;
                    case 'D': along = (cy + r) - y, across = x - cx; break;
                    case 'L': along = x - (cx - r), across = y - cy; break;
                    default: along = (cx + r) - x, across = y - cy; break;
                    }
                    if (along >= 0 && along <= 2 * r && std::abs(across) * 2 <= along)
                        c = enabled ? Argb(255, 235, 240, 250) : Argb(255, 150, 150, 150);
                }
                break;
            }
            case Look::Track: c = edge ? Argb(255, 16, 20, 28) : Argb(255, 30, 36, 48); break;
            case Look::Frame:
                if (edge)
                    c = frame == 1 ? Argb(255, 120, 210, 250) : Argb(255, 120, 140, 170);
                else
                    c = Argb(160, 8, 10, 16);
                break;
            case Look::Bar:
                c = edge ? Argb(255, 120, 30, 10) : Argb(255, 230 - y * 40 / h, 120 - y * 60 / h, 20);
                break;
            }
            image[static_cast<size_t>(y0 + y) * kSkinSize + static_cast<size_t>(x0 + x)] = c;
        }
}

std::vector<uint32_t> SkinImage()
{
    std::vector<uint32_t> image(kSkinSize * kSkinSize, 0);
    for (const SkinEntry& entry : SkinEntries())
    {
        int32_t x = entry.row.x, y = entry.row.y;
        for (int32_t frame = 0; frame < entry.row.frames; ++frame)
        {
            if (x + entry.row.width > static_cast<int32_t>(kSkinSize))
                x = 0, y += entry.row.height;
            Paint(image, entry, frame, x, y);
            x += entry.row.width;
        }
    }
    return image;
}

// The interface's marks: the message box's four icons (48 x 48 discs: information blue, question
// green, stop red, exclamation yellow, each with a white bar) and the two highlight frames (64 x 64,
// an orange ring and an orange square outline, four texels thick, transparent inside).
constexpr const char* kMarksFile = "Data/Overlay/Textures/InterfaceMarks.tga";
constexpr uint32_t kMarksWidth = 256, kMarksHeight = 128;

const std::vector<cgGraphicRow>& MarkGraphics()
{
    static const std::vector<cgGraphicRow> rows = {
        {"TC_MESSAGEBOX_ICONINFORMATION", kMarksFile, 0, 0, 48, 48, 1},
        {"TC_MESSAGEBOX_ICONQUESTION", kMarksFile, 48, 0, 48, 48, 1},
        {"TC_MESSAGEBOX_ICONSTOP", kMarksFile, 96, 0, 48, 48, 1},
        {"TC_MESSAGEBOX_ICONEXCLAMATION", kMarksFile, 144, 0, 48, 48, 1},
        {"WID_HILITE_CIRCLE", kMarksFile, 0, 64, 64, 64, 1},
        {"WID_HILITE_SQUARE", kMarksFile, 64, 64, 64, 64, 1},
    };
    return rows;
}

std::vector<uint32_t> MarksImage()
{
    std::vector<uint32_t> image(kMarksWidth * kMarksHeight, 0);
    auto put = [&image](int32_t x, int32_t y, uint32_t c) { image[size_t(y) * kMarksWidth + size_t(x)] = c; };
    const uint32_t discs[4] = {Argb(255, 40, 90, 220), Argb(255, 40, 170, 70), Argb(255, 210, 30, 30),
                               Argb(255, 240, 200, 20)};
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 48; ++x)
            {
                const int32_t dx = 2 * x - 47, dy = 2 * y - 47; // twice the distance from the centre
                if (dx * dx + dy * dy > 46 * 46)
                    continue;
                const bool bar = x >= 21 && x <= 26 && y >= 10 && y <= 37 && (y < 30 || y > 32);
                put(i * 48 + x, y, bar ? Argb(255, 255, 255, 255) : discs[i]);
            }
    const uint32_t orange = Argb(255, 255, 160, 0);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
        {
            const int32_t dx = 2 * x - 63, dy = 2 * y - 63;
            const int32_t d2 = dx * dx + dy * dy;
            if (d2 <= 63 * 63 && d2 >= 55 * 55)
                put(x, 64 + y, orange);
            if (x < 4 || y < 4 || x >= 60 || y >= 60)
                put(64 + x, 64 + y, orange);
        }
    return image;
}

// The four alignment keys that stretch a widget with the screen.
const std::pair<std::string, std::string> kStretch[] = {
    {"ALIGN_LEFT", "1"}, {"ALIGN_RIGHT", "1"}, {"ALIGN_UP", "1"}, {"ALIGN_DOWN", "1"}};

// The message box over the workspace (the rest of the screen, which a modal box disables; it
// stretches with the screen, as input reaches a widget only through parents that hold the pointer)
// and the ten highlight frames, hidden under the root until a highlight takes one. Laid out for
// 800 x 600; a child's place is relative to its parent.
std::vector<cgWidgetRow> InterfaceWidgets()
{
    const std::pair<std::string, std::string> shown = {"VISIBLE", "1"}, hidden = {"VISIBLE", "0"};
    const std::pair<std::string, std::string> on = {"ENABLE", "1"}, off = {"ENABLE", "0"};
    const auto& [left, right, up, down] = kStretch;
    std::vector<cgWidgetRow> rows = {
        {"WID_WORKSPACE", "Widget", "ROOT", {{"SIZE", "0 0 800 600"}, shown, on, left, right, up, down}},
        {"WID_MESSAGEBOX", "Widget", "ROOT", // opaque: nothing of what it asks about shows through its text
         {{"SIZE", "200 200 400 200"}, hidden, off, {"BACK_COLOR", "20 28 44 255"}, {"BORDER_COLOR", "120 210 250 255"},
          cgRows::kFrontMost}},
        {"WID_MESSAGEBOX_ICON", "Widget", "WID_MESSAGEBOX",
         {{"SIZE", "16 16 48 48"}, shown, on, {"TEXTURE", "TC_MESSAGEBOX_ICONEXCLAMATION"}}},
        {"LIS_MESSAGEBOX_TEXTWRAP", "List", "WID_MESSAGEBOX",
         {{"SIZE", "80 16 304 110"}, shown, on, {"LB_NB_COLUMNS", "1"}, {"LB_LINE_HEIGHT", "20"},
          {"TEXT_FONT", "Data/Fonte/Font12.fnt"}, {"TEXT_HEIGHT", "0"}, {"TEXT_COLOR", "255 255 255 255"},
          {"TEXT_JUSTIFY", "LEFT UP"}}},
        {"BUT_MOK", "Button", "WID_MESSAGEBOX",
         {{"SIZE", "40 144 128 40"}, shown, on, {"TEXTURE", "SKIN_BUTTON"}, {"TEXT", "&MessageBoxOk"},
          {"TEXT_FONT", "Data/Fonte/Font18.fnt"}, {"TEXT_HEIGHT", "0"}, {"TEXT_COLOR", "255 255 255 255"},
          {"TEXT_JUSTIFY", "CENTER"}}},
        {"BUT_MCANC", "Button", "WID_MESSAGEBOX",
         {{"SIZE", "232 144 128 40"}, shown, on, {"TEXTURE", "SKIN_BUTTON"}, {"TEXT", "&MessageBoxCancel"},
          {"TEXT_FONT", "Data/Fonte/Font18.fnt"}, {"TEXT_HEIGHT", "0"}, {"TEXT_COLOR", "255 255 255 255"},
          {"TEXT_JUSTIFY", "CENTER"}}},
    };
    for (int i = 0; i < 10; ++i)
        rows.push_back({"WID_HILITE_" + std::to_string(i), "Widget", "ROOT",
                        {{"SIZE", "-1 -1 0 0"}, hidden, off, {"TEXTURE", "WID_HILITE_SQUARE"}}});
    return rows;
}

const std::vector<std::string> kGeneratedNote = {"Written by tools/contentgen (scripts/content); edit the tables there."};
} // namespace

const std::vector<cgLocRow>& cgEnglishTexts()
{
    // Every key the game's code and data ask today, by where it is asked.
    static const std::vector<cgLocRow> rows = cgWithUnitPanelTexts(cgWithMovieTexts({
        // Fallback of any key without a text.
        {"&NoName", "Unnamed"},
        // Units and stations (class files and fire-station settings).
        {"&Fireman", "Fireman"},
        {"&Truck", "Fire truck"},
        {"&FireStation0", "Central fire station"},
        {"&FireStation1", "West fire station"},
        {"&FireStation2", "North fire station"},
        {"&FireStation3", "East fire station"},
        {"&FireStationDemo", "District fire station"},
        // Campaigns, missions and loading hints (campaign.ini).
        {"&Campaign1", "Fire brigade training"},
        {"&MissionDemo", "House fire"},
        {"&CoopMissionDemo", "House fire (co-operative)"},
        {"&HintTutorialTitle", "Training"},
        {"&HintTutorialText", "Select a unit with the left button, then give its order with the right button."},
        {"&HintDemoTitle", "House fire"},
        {"&HintDemoText", "A house on open ground burns at its west gable. Your truck brings a &Fireman crew of three: send them at the fire before it takes the roof."},
        {"&HintCoopDemoText", "Share the house fire with your partners: each of you commands the units of a station."},
        // The demo mission's script.
        {"&DemoObjectiveScout", "Scout the burning house"},
        {"&DemoScoreScout", "House scouted"},
        {"&DemoScoreCrew", "Crew brought back"},
        {"&DemoDebrief", "The fire is out and the house is saved. Well done!"},
        // Objectives, reinforcements and air support (mission natives).
        {"&NewObjective", "New objective"},
        {"&ObjectiveCompleted", "Objective completed"},
        {"&ObjectiveFailed", "Objective failed"},
        {"&ReinforcementGranted", "Reinforcements are on their way"},
        {"&AirSupportCalled", "Air support called"},
        {"&AirSupportGranted", "Air support granted"},
        // Vocal warnings of damaged units.
        {"&FiremanCritical", "A fireman is in danger!"},
        {"&VehicleCritical", "A vehicle is badly damaged!"},
        {"&CivilianCritical", "A civilian is in danger!"},
        // The message box's buttons.
        {"&MessageBoxOk", "OK"},
        {"&MessageBoxCancel", "Cancel"},
        // The multiplayer profile's defaults; the alias is the settings' player name ("NetworkName").
        {"&DefaultAlias", "Player"},
        {"&DefaultGameDesc", "Fire brigade mission"},
        // Network errors shown by the main interface, and a join that no game answered.
        {"&ConnectionLost", "The connection to the game was lost."},
        {"&ServerLost", "The host of the game has left."},
        {"&NoGameAnswered", "No game answered at this address."},
        {"&DroppedNoAnswer", "The host had no word from your game for too long: the game went on without you."},
    }));
    // Then the texts of the areas that keep their own tables.
    static const std::vector<cgLocRow> all = Joined(Joined(Joined(rows, cgGamePanelTexts()), cgPageTexts()), cgMenuTexts());
    static const std::vector<cgLocRow> withNetPages = Joined(all, cgNetPageTexts());
    static const std::vector<cgLocRow> withMinimap = Joined(withNetPages, cgMinimapTexts());
    static const std::vector<cgLocRow> withMenuPages = Joined(withMinimap, cgMenuPageTexts());
    return withMenuPages;
}

const std::vector<cgGraphicRow>& cgSkinGraphics()
{
    static const std::vector<cgGraphicRow> rows = [] {
        std::vector<cgGraphicRow> out;
        for (const SkinEntry& entry : SkinEntries())
            out.push_back(entry.row);
        return out;
    }();
    return rows;
}

namespace
{
constexpr const char* kMouseCursorFile = "Data/Overlay/Textures/MouseCursors.tga";
} // namespace

// The pages are laid out for 800 x 600. On a larger screen a page spans the screen as the workspace
// does, and what it holds stays together in its middle: in an 800 x 600 area centred in the page (a
// page under the root cannot centre itself, the root being far larger than any screen). The home
// page's logo stays the page's own child, as the page centres it over the workspace.
static std::vector<cgWidgetRow> CentredPages(const std::vector<cgWidgetRow>& rows)
{
    std::set<std::string> pages;
    for (const cgWidgetRow& row : rows)
        if (row.parent == "ROOT" && row.section.rfind("WID_PAGE_", 0) == 0 && !row.keys.empty() &&
            row.keys.front() == std::pair<std::string, std::string>{"SIZE", "0 0 800 600"})
            pages.insert(row.section);
    std::vector<cgWidgetRow> out;
    out.reserve(rows.size() + pages.size());
    for (cgWidgetRow row : rows)
    {
        const bool page = pages.count(row.section) != 0;
        if (pages.count(row.parent) != 0 && row.section != "WID_LOGO_HOME")
            row.parent += "_AREA";
        if (page)
            row.keys.insert(row.keys.end(), std::begin(kStretch), std::end(kStretch));
        out.push_back(row);
        if (page)
            out.push_back({row.section + "_AREA", "Widget", row.section,
                           {{"SIZE", "0 0 800 600"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"ALIGN_CENTER", "1"}}});
    }
    return out;
}

// Every button of the interface (the front end's pages, the mission pages, the play view's panels and
// the message box) clicks when it is pressed while it takes input: the sound of the database's
// "UI_BUTTON_CLICK", played at the options page's interface volume. A disabled button stays silent.
static std::vector<cgWidgetRow> ClickingButtons(std::vector<cgWidgetRow> rows)
{
    for (cgWidgetRow& row : rows)
        if (row.type == "Button")
            row.keys.emplace_back("SOUND_ON_DOWN", "UI_BUTTON_CLICK");
    return rows;
}

// The main interface's own widgets, the first children of the workspace (behind every page, and
// without input while a modal box holds the workspace): the backdrop that draws the level behind the
// in-game pages (shown by the game interface), then the 3D view's area, which takes the mouse where
// no page does. Both stretch with the screen: the level is drawn over all of it.
static std::vector<cgWidgetRow> GameWidgets()
{
    std::vector<cgWidgetRow> rows = InterfaceWidgets();
    const auto& [left, right, up, down] = kStretch;
    const std::vector<cgWidgetRow> main = {
        {"REN_BACKDROP", "Widget", "WID_WORKSPACE",
         {{"SIZE", "0 0 800 600"}, {"VISIBLE", "0"}, {"ENABLE", "0"}, left, right, up, down}},
        {"WID_MAINFRAME", "Widget", "WID_WORKSPACE",
         {{"SIZE", "0 0 800 600"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, left, right, up, down}},
    };
    rows.insert(rows.begin() + 1, main.begin(), main.end()); // after "WID_WORKSPACE"
    // The panels, children of the workspace in front of the 3D view.
    rows = Joined(rows, cgGamePanelWidgets());
    for (cgWidgetRow& row : cgUnitPanelWidgets()) // the action panel and the unit control column
        rows.push_back(std::move(row));
    rows = Joined(rows, cgMinimapWidgets());
    rows = Joined(rows, cgPageWidgets()); // the mission pages, the game menu and the cut-scene window
    rows = Joined(rows, cgNetPageWidgets()); // the network lobby and session pages
    rows = Joined(rows, cgMenuWidgets()); // the front end's home, video, loading and load and save pages
    rows = Joined(rows, cgMenuPageWidgets()); // the campaign, options and station pages
    return CentredPages(ClickingButtons(rows));
}

const std::vector<cgOverlayFile>& cgOverlayFiles()
{
    static const std::vector<cgOverlayFile> files = Joined<cgOverlayFile>({
        {"Data/Localize/Lang_ENG/GameTraductionDB_ENG.loc", cgLocFile(cgEnglishTexts())},
        {"Data/Overlay/GameGraphicDB.ini",
         cgGraphicFile({kGeneratedNote[0],
                        "The generic skin: buttons, scroll arrows and thumb (eight frames: disabled up, with focus,",
                        "down, down with focus, then the same enabled), scroll track, progress, edit and list frames."},
                       cgSkinGraphics())},
        {"Data/Overlay/GameGraphicDB2.ini",
         cgGraphicFile({kGeneratedNote[0], "The interface's marks: the message box's icons and the highlight frames;",
                        "the play view panels' symbols; the pages' medals and bars."},
                       Joined(cgWithUnitPanelGraphics(Joined(Joined(Joined(MarkGraphics(), cgGamePanelGraphics()), cgPageGraphics()), cgMenuGraphics())),
                              Joined(cgNetPageGraphics(), Joined(cgMinimapGraphics(), cgMenuPageGraphics()))))},
        {"Data/Overlay/GameGraphicDBLicense.ini", cgGraphicFile({kGeneratedNote[0], "No entries yet."}, {})},
        {kSkinFile, cgTgaFile(kSkinSize, kSkinSize, SkinImage())},
        {kMouseCursorFile, cgTgaFile(CG_CURSOR_ATLAS_WIDTH, CG_CURSOR_ATLAS_HEIGHT, cgMouseCursorImage())},
        {kMarksFile, cgTgaFile(kMarksWidth, kMarksHeight, MarksImage())},
        cgUnitPanelAtlas(),
        {"Data/Overlay/GameCoreWidgetDefinitionDB.ini",
         cgWidgetFile({kGeneratedNote[0], "The interface's pages join this file as they are built."}, GameWidgets())},
    }, cgGamePanelFiles());
    static const std::vector<cgOverlayFile> withMinimap = Joined(files, cgMinimapFiles());
    return withMinimap;
}

bool cgWriteFileList(const std::string& folder, const std::vector<cgOverlayFile>& files)
{
    bool ok = true;
    for (const cgOverlayFile& file : files)
    {
        const std::filesystem::path path = std::filesystem::path(folder) / file.path;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
        if (!out)
        {
            std::fprintf(stderr, "contentgen: cannot write %s\n", path.c_str());
            ok = false;
        }
    }
    return ok;
}

int cgCheckFileList(const std::string& source, const std::vector<cgOverlayFile>& files)
{
    int failures = 0;
    for (const cgOverlayFile& file : files)
    {
        std::ifstream in(source + "/" + file.path, std::ios::binary);
        const std::vector<uint8_t> committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (committed != file.bytes)
        {
            std::fprintf(stderr, "contentgen: %s differs from the committed file\n", file.path.c_str());
            ++failures;
        }
    }
    return failures;
}

bool cgWriteOverlay(const std::string& folder)
{
    return cgWriteFileList(folder, cgOverlayFiles());
}

int cgCheckOverlay(const std::string& source)
{
    return cgCheckFileList(source, cgOverlayFiles());
}
