#include "tools/contentgen/contentgenMenu.h"

#include "tools/contentgen/contentgenPages.h"
#include "tools/contentgen/contentgenText.h"
#include "tools/contentgen/contentgenWidgetRows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace
{
using cgRows::Base;
using cgRows::Button;
using cgRows::kFont12;
using cgRows::kFont18;
using cgRows::kFont24;
using cgRows::Keys;
using cgRows::Page;
using cgRows::Rect;
using cgRows::With;

constexpr const char* kLogoFile = "Data/Overlay/Textures/MenuLogo.tga";
constexpr int kLogoWidth = 320, kLogoHeight = 96;
constexpr int kBackgroundWidth = 1280, kBackgroundHeight = 1024;

cgWidgetRow Frame(const std::string& name, const std::string& parent, int x, int y, int w, int h)
{
    return {name, "Widget", parent,
            With(Base(x, y, w, h, true, true), {{"BACK_COLOR", "10 16 28 210"}, {"BORDER_COLOR", "120 140 170 255"}})};
}

cgWidgetRow Text(const std::string& name, const std::string& parent, int x, int y, int w, int h, const char* text,
                 const char* font = kFont12, const char* colour = "235 240 250 255", const char* justify = "LEFT")
{
    Keys keys = Base(x, y, w, h, true, true);
    if (text && *text)
        keys.push_back({"TEXT", text});
    return {name, "Widget", parent,
            With(keys, {{"TEXT_FONT", font}, {"TEXT_HEIGHT", "0"}, {"TEXT_COLOR", colour}, {"TEXT_JUSTIFY", justify}})};
}

cgWidgetRow List(const std::string& name, const std::string& parent, int x, int y, int w, int h, int columns,
                 int lineHeight, const char* font)
{
    return {name, "List", parent,
            With(Base(x, y, w, h, true, true),
                 {{"LB_NB_COLUMNS", std::to_string(columns)}, {"LB_LINE_HEIGHT", std::to_string(lineHeight)},
                  {"LB_SELECTED_LINE_COLOR", "60 110 170 200"}, {"TEXT_FONT", font}, {"TEXT_HEIGHT", "0"},
                  {"TEXT_COLOR", "235 240 250 255"}, {"TEXT_JUSTIFY", "LEFT Y"}})};
}

// The skin on a list's scroll bar: its track, arrows and thumb. A restyled part takes its section's
// name (in capitals, as sections are read): the bar's section is its arrows' parent.
void VScrollBarSkin(std::vector<cgWidgetRow>& rows, const std::string& list)
{
    const std::string bar = list + "_LBVS";
    rows.push_back({bar, "VScroll", list,
                    {{"EQUIVALENT", "LbVs"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"TEXTURE", "SKIN_SCROLL_TRACK"}}});
    static constexpr const char* parts[3][3] = {{"UP", "VsBtnUp", "SKIN_SCROLL_UP"},
                                                {"DOWN", "VsBtnDown", "SKIN_SCROLL_DOWN"},
                                                {"THUMB", "VsBtnThmb", "SKIN_SCROLL_THUMB"}};
    for (const auto& [suffix, part, skin] : parts)
        rows.push_back({bar + "_" + suffix, "Button", bar,
                        {{"EQUIVALENT", part}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"TEXTURE", skin}}});
}

// The home page: the logo centred above the top bar, the six buttons in a column below it.
void Home(std::vector<cgWidgetRow>& rows)
{
    const std::string page = "WID_PAGE_MENUHOME";
    rows.push_back(Page(page.c_str()));
    rows.push_back({"WID_MH_TOP", "Widget", page,
                    With(Base(100, 170, 600, 2, true, true), {{"BACK_COLOR", "200 60 30 255"}})});
    rows.push_back({"WID_LOGO_HOME", "Widget", page, With(Base(240, 37, kLogoWidth, kLogoHeight, true, true),
                                                          {{"TEXTURE", "MENU_LOGO"}})});
    static const std::pair<const char*, const char*> buttons[] = {
        {"BUT_MH_NWCAMP", "&Campaign"},  {"BUT_MH_TUTO", "&Tutorial"},  {"BUT_MH_MULTI", "&Multiplayer"},
        {"BUT_MH_STATION", "&Station"},  {"BUT_MH_OPTS", "&Options"},   {"BUT_MH_EXIT", "&ExitGame"},
    };
    int y = 200;
    for (const auto& [name, text] : buttons)
    {
        rows.push_back(Button(name, page, 290, y, 220, 44, text));
        y += 58;
    }
}

// The video page: only the movie, drawn by the page itself.
void Video(std::vector<cgWidgetRow>& rows)
{
    rows.push_back(Page("WID_PAGE_VIDEO"));
}

// The loading page: the mission's hint in a frame, the progress bar below it.
void Loading(std::vector<cgWidgetRow>& rows)
{
    const std::string page = "WID_PAGE_LOADING";
    rows.push_back(Page(page.c_str()));
    rows.push_back(Frame("WID_MISSION_HINT_FRAME", page, 80, 340, 640, 160));
    rows.push_back(Text("WID_MISSION_HINT_TITLE", "WID_MISSION_HINT_FRAME", 12, 8, 616, 30, "", kFont24,
                        "255 220 150 255", "CENTER"));
    rows.push_back(List("LIS_MISSION_HINT_TEXT", "WID_MISSION_HINT_FRAME", 16, 44, 608, 108, 1, 20, kFont18));
    rows.push_back({"WID_LOAD_PROGRESS_BACK", "Widget", page,
                    With(Base(100, 530, 600, 24, true, true), {{"TEXTURE", "SKIN_PROGRESS_FRAME"}})});
    rows.push_back({"PRO_LOAD_PROGRESS", "Progress", "WID_LOAD_PROGRESS_BACK",
                    With(Base(4, 4, 592, 16, true, true),
                         {{"PB_TEXTURE", "SKIN_PROGRESS_BAR"}, {"PB_MIN_PROGRESS", "0"}, {"PB_MAX_PROGRESS", "100"},
                          {"PB_CURRENT_PROGRESS", "0"}})});
    rows.push_back(Text("WID_LOADING_TEXT", page, 100, 500, 600, 24, "&Loading", kFont18, "235 240 250 255",
                        "CENTER"));
}

// The load and save page: a panel with its title, the list of save games (name, mission, time,
// date), the name being typed over its backdrop, Cancel and OK.
void LoadGame(std::vector<cgWidgetRow>& rows)
{
    const std::string panel = "WID_LOAD_PAN";
    // Over the campaign page or the play view; the overwrite question comes in front of it.
    rows.push_back({panel, "Widget", "ROOT",
                    With(Base(100, 60, 600, 480, false, false),
                         {{"BACK_COLOR", "14 20 34 235"}, {"BORDER_COLOR", "120 210 250 255"}, cgRows::kOverPages})});
    rows.push_back(Text("WID_PAN_LOAD_TITLE", panel, 20, 12, 560, 34, "", kFont24, "255 220 150 255", "CENTER"));
    // The list's columns, each heading over its own, fill the rows beside the list's scroll bar: the
    // 32 characters of the longest name (7 pixels each in Font12), a mission's name of up to 22
    // characters (only the campaign's missions are saved: the longest, "House fire", has 10), "23:59"
    // and a ten-character date; each text keeps a margin from its column's edges (the chosen row's
    // highlight begins a pixel into the list).
    static constexpr int kListWidth = 552, kScrollBarWidth = 16;
    static constexpr int kColumns[4] = {232, 168, 48, 88};
    static_assert(kColumns[0] + kColumns[1] + kColumns[2] + kColumns[3] == kListWidth - kScrollBarWidth,
                  "the columns span the rows beside the scroll bar");
    static constexpr int kMargin = 4;
    static constexpr const char* kHeads[4][2] = {{"WID_LOAD_HEAD_NAME", "&SaveName"},
                                                 {"WID_LOAD_HEAD_MISSION", "&SaveMission"},
                                                 {"WID_LOAD_HEAD_TIME", "&SaveTime"},
                                                 {"WID_LOAD_HEAD_DATE", "&SaveDate"}};
    for (int c = 0, x = 24; c < 4; x += kColumns[c], ++c)
    {
        cgWidgetRow head = Text(kHeads[c][0], panel, x, 54, kColumns[c], 18, kHeads[c][1], kFont12, "180 200 230 255");
        head.keys.push_back({"TEXT_MARGIN", std::to_string(kMargin)});
        rows.push_back(head);
    }
    rows.push_back(Frame("WID_LOAD_LIST_FRAME", panel, 20, 74, 560, 300));
    const std::string listName = "LIS_LOAD_GAM_LIST";
    cgWidgetRow list = List(listName, "WID_LOAD_LIST_FRAME", 4, 4, kListWidth, 292, 4, 22, kFont12);
    for (int c = 0; c < 4; ++c)
        list.keys.push_back({"LB_COLUMN" + std::to_string(c) + "_WIDTH", std::to_string(kColumns[c])});
    // The scroll bar at the rows' right tells the player when there are more saves than rows.
    list.keys.push_back({"LB_VSCROLL_WIDTH", std::to_string(kScrollBarWidth)});
    list.keys.push_back({"TEXT_MARGIN", std::to_string(kMargin)});
    rows.push_back(list);
    VScrollBarSkin(rows, listName);
    rows.push_back({"WID_FILENAME_BACK", "Widget", panel,
                    With(Base(20, 384, 560, 30, true, true), {{"TEXTURE", "SKIN_EDIT_FRAME"}})});
    Keys edit = With(Base(6, 5, 548, 20, true, true), {{"TEXT_FONT", kFont18}, {"TEXT_HEIGHT", "0"},
                                                       {"TEXT_COLOR", "255 255 255 255"}, {"TEXT_JUSTIFY", "LEFT Y"},
                                                       {"EDIT_MAX_LENGTH", "32"}, {"TEXT_MARGIN", "6"}});
    // The text keeps 12 pixels from the frame's left edge (9 of them the frame stretched to 560).
    rows.push_back({"EDI_PAN_LOAD_FILE_NAME", "Edit", "WID_FILENAME_BACK", edit});
    rows.push_back(Button("BUT_LCANCEL", panel, 180, 426, 180, 40, "&MessageBoxCancel"));
    rows.push_back(Button("BUT_LOK", panel, 380, 426, 180, 40, "&MessageBoxOk"));
}

uint32_t Argb(int a, int r, int g, int b)
{
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// A vertical gradient with a faint diagonal band, the pages' backgrounds.
std::vector<uint32_t> Background(const int top[3], const int bottom[3])
{
    const int W = kBackgroundWidth, H = kBackgroundHeight;
    std::vector<uint32_t> image(size_t(W) * H);
    for (int y = 0; y < H; ++y)
    {
        int c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = top[k] + (bottom[k] - top[k]) * y / (H - 1);
        for (int x = 0; x < W; ++x)
        {
            const bool band = ((x + y) / 160) % 2 == 0;
            image[size_t(y) * W + size_t(x)] = Argb(255, c[0] + (band ? 6 : 0), c[1] + (band ? 4 : 0), c[2]);
        }
    }
    return image;
}

// The game's name on the logo: the largest bold size that fits right of the flame, centred in that
// room, cream over a dark shadow so that it reads on the red plate.
void DrawName(std::vector<uint32_t>& image, int W, int H)
{
    constexpr int left = 88, right = 304; // clear of the flame and of the rim
    cgTextLine name;
    std::string error;
    uint32_t size = 60;
    for (; size > 12; size -= 2)
        if (!cgRenderLine(cgTextBoldFace(), size, "Brigade", name, error) || name.width <= right - left)
            break;
    if (name.width <= 0 || name.width > right - left)
    {
        std::fprintf(stderr, "contentgen: the logo's name: %s\n", error.empty() ? "does not fit" : error.c_str());
        return;
    }
    const int x0 = left + (right - left - name.width) / 2, y0 = (H - name.height) / 2;
    const auto blend = [&](int x, int y, int coverage, int r, int g, int b) {
        if (x < 0 || y < 0 || x >= W || y >= H || coverage == 0)
            return;
        uint32_t& p = image[size_t(y) * W + size_t(x)];
        const auto mix = [&](int shift, int c) { return (int(p >> shift & 0xFF) * (255 - coverage) + c * coverage) / 255; };
        p = Argb(255, mix(16, r), mix(8, g), mix(0, b));
    };
    for (int y = 0; y < name.height; ++y)
        for (int x = 0; x < name.width; ++x)
            blend(x0 + x + 2, y0 + y + 2, name.At(x, y), 60, 10, 5);
    for (int y = 0; y < name.height; ++y)
        for (int x = 0; x < name.width; ++x)
            blend(x0 + x, y0 + y, name.At(x, y), 255, 236, 190);
}

// The logo: a red plate with a lighter rim, a flame of three tongues at its left and the game's name
// on its right.
std::vector<uint32_t> Logo()
{
    const int W = kLogoWidth, H = kLogoHeight;
    std::vector<uint32_t> image(size_t(W) * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            const int dx = std::min(x, W - 1 - x), dy = std::min(y, H - 1 - y);
            const int corner = 12;
            if (dx < corner && dy < corner && (corner - dx) * (corner - dx) + (corner - dy) * (corner - dy) > corner * corner)
                continue; // rounded corners stay clear
            const bool rim = dx < 4 || dy < 4;
            const int shade = 150 - 60 * y / H;
            uint32_t colour = rim ? Argb(255, 240, 200, 120) : Argb(255, shade + 40, shade / 4, shade / 6);
            // Three tongues of flame between x 16 and 80.
            for (int t = 0; t < 3; ++t)
            {
                const float cx = 30.0f + 18.0f * float(t), height = t == 1 ? 70.0f : 52.0f;
                const float base = float(H) - 14.0f, rel = (base - float(y)) / height;
                if (rel >= 0.0f && rel <= 1.0f && std::fabs(float(x) - cx) < 10.0f * (1.0f - rel))
                    colour = rel < 0.4f ? Argb(255, 255, 220, 80) : Argb(255, 255, 140, 30);
            }
            image[size_t(y) * W + size_t(x)] = colour;
        }
    DrawName(image, W, H);
    return image;
}

struct BackgroundEntry
{
    const char* name;
    const char* file;
    int top[3], bottom[3];
};

const BackgroundEntry kBackgrounds[] = {
    {"BACKGROUND_LOADING", "Data/Overlay/Textures/BackgroundLoading.tga", {40, 22, 18}, {8, 6, 10}},
    {"BACKGROUND_LOADGAME_800", "Data/Overlay/Textures/BackgroundLoadGame.tga", {22, 34, 60}, {6, 8, 16}},
};
} // namespace

std::vector<cgWidgetRow> cgMenuWidgets()
{
    std::vector<cgWidgetRow> rows;
    Home(rows);
    Video(rows);
    Loading(rows);
    LoadGame(rows);
    return rows;
}

std::vector<cgLocRow> cgMenuTexts()
{
    return {
        // The home page.
        {"&Campaign", "Campaign"},
        {"&Tutorial", "Tutorial"},
        {"&Multiplayer", "Multiplayer"},
        {"&Station", "Fire station"},
        // The loading page.
        {"&Loading", "Loading..."},
        // The load and save page.
        {"&Save", "Save game"},
        {"&Load", "Load game"},
        {"&SaveName", "Name"},
        {"&SaveMission", "Mission"},
        {"&SaveTime", "Time"},
        {"&SaveDate", "Date"},
        {"&SAVE_FILE_OVERWRITE", "A save game of that name exists. Replace it?"},
    };
}

std::vector<cgGraphicRow> cgMenuGraphics()
{
    std::vector<cgGraphicRow> rows = {{"MENU_LOGO", kLogoFile, 0, 0, kLogoWidth, kLogoHeight, 1}};
    for (const BackgroundEntry& b : kBackgrounds)
        rows.push_back({b.name, b.file, 0, 0, kBackgroundWidth, kBackgroundHeight, 1});
    return rows;
}

std::vector<cgOverlayFile> cgMenuPictures()
{
    std::vector<cgOverlayFile> files = {{kLogoFile, cgTgaFile(kLogoWidth, kLogoHeight, Logo())}};
    for (const BackgroundEntry& b : kBackgrounds)
        files.push_back({b.file, cgTgaRleFile(kBackgroundWidth, kBackgroundHeight, Background(b.top, b.bottom))});
    return files;
}

bool cgWriteMenu(const std::string& folder)
{
    return cgWriteFileList(folder, cgMenuPictures());
}

int cgCheckMenu(const std::string& source)
{
    return cgCheckFileList(source, cgMenuPictures());
}
