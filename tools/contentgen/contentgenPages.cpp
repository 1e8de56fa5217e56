#include "tools/contentgen/contentgenPages.h"

#include "tools/contentgen/contentgenWidgetRows.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace
{
using cgRows::Base;
using cgRows::Button;
using cgRows::kFont12;
using cgRows::kFont18;
using cgRows::kFont24;
using cgRows::Key;
using cgRows::Keys;
using cgRows::Page;
using cgRows::Rect;
using cgRows::With;

constexpr const char* kMarksFile = "Data/Overlay/Textures/PageMarks.tga";
constexpr uint32_t kMarksWidth = 256, kMarksHeight = 64;
constexpr int32_t kMedal = 48; // a medal's side in texels

// A framed box: a dark, half transparent inside with a light outline.
cgWidgetRow Frame(const std::string& name, const std::string& parent, int x, int y, int w, int h, bool visible = true)
{
    return {name, "Widget", parent,
            With(Base(x, y, w, h, visible, true), {{"BACK_COLOR", "10 16 28 200"}, {"BORDER_COLOR", "120 140 170 255"}})};
}

// A line of text (a "&" key is translated when the description loads; "" leaves it empty).
cgWidgetRow Text(const std::string& name, const std::string& parent, int x, int y, int w, int h, const char* text,
                 const char* font = kFont12, const char* colour = "235 240 250 255", const char* justify = "LEFT")
{
    Keys keys = Base(x, y, w, h, true, true);
    if (text && *text)
        keys.push_back({"TEXT", text});
    return {name, "Widget", parent,
            With(keys, {{"TEXT_FONT", font}, {"TEXT_HEIGHT", "0"}, {"TEXT_COLOR", colour}, {"TEXT_JUSTIFY", justify}})};
}

cgWidgetRow List(const std::string& name, const std::string& parent, int x, int y, int w, int h, int lineHeight,
                 const char* font = kFont12, const char* colour = "235 240 250 255")
{
    return {name, "List", parent,
            With(Base(x, y, w, h, true, true),
                 {{"LB_NB_COLUMNS", "1"}, {"LB_LINE_HEIGHT", std::to_string(lineHeight)}, {"TEXT_FONT", font},
                  {"TEXT_HEIGHT", "0"}, {"TEXT_COLOR", colour}, {"TEXT_JUSTIFY", "LEFT UP"}})};
}

cgWidgetRow Picture(const std::string& name, const std::string& parent, int x, int y, int w, int h, const char* graphic,
                    bool visible = true)
{
    return {name, "Widget", parent, With(Base(x, y, w, h, visible, true), {{"TEXTURE", graphic}})};
}

// The story page: a title, the story typed into a list, and the proceed button.
void Story(std::vector<cgWidgetRow>& rows)
{
    rows.push_back(Page("WID_PAGE_STORY"));
    rows.push_back(Text("WID_STORY_TITLE", "WID_PAGE_STORY", 60, 40, 680, 40, "", kFont24, "255 220 150 255", "CENTER"));
    rows.push_back(Frame("WID_STORY_FRAME", "WID_PAGE_STORY", 60, 100, 680, 400));
    rows.push_back(List("LIS_STORY_TEXT", "WID_STORY_FRAME", 16, 12, 648, 376, 20, kFont18));
    rows.push_back(Button("BUT_STORY_PROCEED", "WID_PAGE_STORY", 600, 530, 140, 40, "&Proceed"));
}

// The briefing page: the movie's square frame at the top left (the page sizes it to the room left
// of the objectives and above the subtitles), on its right the six sections in two columns, each a
// title and its lines, the subtitles across the page below them, replay and proceed at the bottom.
void Briefing(std::vector<cgWidgetRow>& rows)
{
    const std::string page = "WID_PAGE_BRIEFING";
    rows.push_back(Page(page.c_str()));
    rows.push_back({"WID_MISSION_VIDEO_FRAME", "Widget", page,
                    With(Base(20, 20, 260, 260, true, true), {{"BORDER_COLOR", "120 140 170 255"}})});
    rows.push_back(Frame("WID_MISSION_VIDEO_SUBTITLE_FRAME", page, 20, 400, 760, 60));
    rows.push_back(List("LIS_MISSION_VIDEO_SUBTITLE_TEXT", "WID_MISSION_VIDEO_SUBTITLE_FRAME", 8, 6, 744, 48, 20, kFont18));
    struct Section
    {
        const char* frame;
        const char* title;
        const char* line; // the lines' names, numbered from 1
        int lines;
        int x, y;
    };
    static const Section sections[] = {
        {"WID_OBJECTIVES_DATA_FRAME", "WID_OBJECTIVES_TITLE", "WID_OBJECTIVE", 4, 300, 20},
        {"WID_LOCATION_DATA_FRAME", "WID_LOCATION_DATA_TITLE", "WID_LOCATION_DATA_INFO", 4, 545, 20},
        {"WID_FIRE_TYPE_FRAME", "WID_FIRE_TYPE_TITLE", "WID_FIRE_TYPE_INFO", 4, 300, 140},
        {"WID_SPECIFIC_HAZARD_FRAME", "WID_SPECIFIC_HAZARD_TITLE", "WID_SPECIFIC_HAZARD_INFO", 5, 545, 140},
        {"WID_INITIAL_DISPATCH_FRAME", "WID_INITIAL_DISPATCH_TITLE", "WID_INITIAL_DISPATCH_INFO", 5, 300, 275},
        {"WID_REINFORCEMENT_FRAME", "WID_REINFORCEMENT_TITLE", "WID_REINFORCEMENT_INFO", 5, 545, 275},
    };
    for (const Section& s : sections)
    {
        // The two frames of a row stand as tall as each other: as tall as the one with more lines.
        int rowLines = s.lines;
        for (const Section& other : sections)
            if (other.y == s.y)
                rowLines = std::max(rowLines, other.lines);
        rows.push_back(Frame(s.frame, page, s.x, s.y, 235, 24 + 17 * rowLines));
        rows.push_back(Text(s.title, s.frame, 8, 4, 219, 18, "", kFont12, "255 200 120 255"));
        for (int n = 1; n <= s.lines; ++n)
            rows.push_back(Text(s.line + std::to_string(n), s.frame, 12, 6 + 17 * n, 215, 16, ""));
    }
    rows.push_back(Button("BUT_BRIEFING_REPLAY", page, 300, 540, 200, 40, "&ReplayBriefing"));
    rows.push_back(Button("BUT_BRIEFING_PROCEED", page, 600, 540, 180, 40, "&Proceed"));
}

// The scoring page: the outcome, the debriefing, eight score lines (description and value, each over
// its shadow, then five medals), the overall rating with its five medals, and OK.
void Scoring(std::vector<cgWidgetRow>& rows)
{
    const std::string page = "WID_PAGE_SCORING";
    rows.push_back(Page(page.c_str()));
    rows.push_back(Text("WID_SCORING_OUTCOME_SUCCESS", page, 40, 20, 720, 40, "&MissionSuccess", kFont24,
                        "120 230 120 255", "CENTER"));
    rows.push_back(Text("WID_SCORING_OUTCOME_DEFEAT", page, 40, 20, 720, 40, "&MissionFailure", kFont24,
                        "240 90 70 255", "CENTER"));
    rows.push_back(Frame("WID_SCORING_DEBRIEF_FRAME", page, 40, 70, 720, 64));
    rows.push_back(List("LIS_SCORING_DEBRIEF_TEXT", "WID_SCORING_DEBRIEF_FRAME", 10, 6, 700, 52, 18, kFont18));
    for (int n = 1; n <= 8; ++n)
    {
        const std::string line = "WID_SCORING_LINE" + std::to_string(n);
        rows.push_back(Frame(line, page, 40, 144 + 38 * (n - 1), 720, 34));
        rows.push_back(Text(line + "_DESC_BACK", line, 11, 9, 380, 20, "", kFont18, "0 0 0 200"));
        rows.push_back(Text(line + "_DESC", line, 10, 8, 380, 20, "", kFont18));
        rows.push_back(Text(line + "_RESULT_BACK", line, 391, 9, 80, 20, "", kFont18, "0 0 0 200", "RIGHT"));
        rows.push_back(Text(line + "_RESULT", line, 390, 8, 80, 20, "", kFont18, "255 220 150 255", "RIGHT"));
        for (int m = 1; m <= 5; ++m)
            rows.push_back(Picture(line + "_MEDAL" + std::to_string(m), line, 490 + 44 * (m - 1), 2, 30, 30,
                                   "WID_MEDAL_OFF", false));
    }
    rows.push_back(Text("WID_SCORING_GLOBAL_TEXT", page, 40, 456, 300, 36, "&ScoringGlobal", kFont24));
    for (int m = 1; m <= 5; ++m)
        rows.push_back(Picture("WID_SCORING_GLOBAL_MEDAL" + std::to_string(m), page, 350 + 56 * (m - 1), 448, 48, 48,
                               "WID_MEDAL_OFF"));
    rows.push_back(Button("BUT_SCOR_OK", page, 620, 540, 140, 40, "&MessageBoxOk"));
}

// The game menu: a box in the middle with its title and six buttons, over the play view and its
// pages; the message box that its abort and exit buttons open comes in front of it. The workspace
// takes no input while the menu shows: the menu disables it.
void GameMenu(std::vector<cgWidgetRow>& rows)
{
    rows.push_back({"WID_GAME_MENU", "Widget", "ROOT",
                    With(Base(280, 110, 240, 380, false, false),
                         {{"BACK_COLOR", "20 28 44 235"}, {"BORDER_COLOR", "120 210 250 255"}, cgRows::kOverPages})});
    rows.push_back({"WID_GAME_MENU_TITLE", "Widget", "WID_GAME_MENU",
                    With(Base(10, 12, 220, 30, true, true),
                         {{"TEXT", "&GameMenu"}, {"TEXT_FONT", kFont24}, {"TEXT_HEIGHT", "0"},
                          {"TEXT_COLOR", "255 220 150 255"}, {"TEXT_JUSTIFY", "CENTER"}})});
    static const std::pair<const char*, const char*> buttons[] = {
        {"BUT_GAME_RESUME", "&ResumeGame"},         {"BUT_GAME_REPLAY_BRIEFING", "&ReplayBriefing"},
        {"BUT_GAME_SAVE", "&SaveGame"},             {"BUT_GAME_OPTIONS", "&Options"},
        {"BUT_GAME_ABORT_MISSION", "&AbortMission"}, {"BUT_GAME_EXIT", "&ExitGame"},
    };
    int y = 60;
    for (const auto& [name, text] : buttons)
    {
        rows.push_back(Button(name, "WID_GAME_MENU", 20, y, 200, 40, text));
        y += 50;
    }
}

// The cinematics bars: black, transparent until the panel fades them in, outside the screen until it
// slides them in (the panel sizes and places them for the screen). The bottom one keeps to the bottom
// edge, below a screen taller than 600. Without input.
void Cinematics(std::vector<cgWidgetRow>& rows)
{
    rows.push_back({"WID_PANEL_CINEMATICS_UP", "Widget", "ROOT",
                    With(Base(-10, -100, 820, 100, true, false), {{"TEXTURE", "WID_CINEMATICS_BAR"}})});
    rows.push_back({"WID_PANEL_CINEMATICS", "Widget", "ROOT",
                    With(Base(-10, 600, 820, 100, true, false),
                         {{"TEXTURE", "WID_CINEMATICS_BAR"}, {"ALIGN_DOWN", "1"}})});
    rows.push_back(Text("WID_PANEL_CINEMATICS_SPEAKER", "WID_PANEL_CINEMATICS", 60, 6, 700, 20, "", kFont18,
                        "255 200 120 255"));
    rows.push_back(List("LIS_PANEL_CINEMATICS_SUBTITLE", "WID_PANEL_CINEMATICS", 110, 28, 600, 64, 20, kFont18));
}

// The cut-scene window over the play view: its movie frame, the minimize button with its mark and the
// blinking subtitle. The panel places it in the middle or in the top right corner.
void CutScene(std::vector<cgWidgetRow>& rows)
{
    rows.push_back({"WID_CUTSCENE_AREA", "Widget", "WID_WORKSPACE",
                    With(Base(240, 150, 320, 272, false, false),
                         {{"BACK_COLOR", "20 28 44 235"}, {"BORDER_COLOR", "120 210 250 255"}})});
    rows.push_back({"WID_CUTSCENE_FRAME", "Widget", "WID_CUTSCENE_AREA", Base(8, 32, 304, 228, true, true)});
    rows.push_back(Text("WID_CUTSCENE_SUBTITLE", "WID_CUTSCENE_AREA", 8, 6, 260, 20, "&CutSceneSubtitle", kFont12,
                        "255 200 120 255"));
    rows.push_back({"WID_CUTSCENE_MINIMIZE_BUTTON", "Button", "WID_CUTSCENE_AREA",
                    With(Base(284, 4, 28, 24, true, true), {{"TEXTURE", "SKIN_BUTTON"}})});
    // The mark over the button takes no input: the press reaches the button.
    cgWidgetRow icon = Text("WID_CUTSCENE_MINIMIZE_ICON", "WID_CUTSCENE_AREA", 284, 4, 28, 24, "_", kFont18,
                            "255 255 255 255", "CENTER");
    icon.keys[2] = {"ENABLE", "0"};
    rows.push_back(icon);
}

uint32_t Argb(int a, int r, int g, int b)
{
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

int Scale(int c, int percent)
{
    const int v = c * percent / 100;
    return v > 255 ? 255 : v;
}

// The medals (off, easy, normal, hard: grey, bronze, silver, gold), each a disc with a darker rim
// and a lighter diamond under a two-coloured ribbon, and the cinematics bars' black texel square.
std::vector<uint32_t> MarksImage()
{
    std::vector<uint32_t> image(size_t(kMarksWidth) * kMarksHeight, 0);
    auto put = [&image](int x, int y, uint32_t c) { image[size_t(y) * kMarksWidth + size_t(x)] = c; };
    static const int metal[4][3] = {{96, 96, 100}, {205, 127, 50}, {200, 204, 214}, {250, 200, 40}};
    for (int i = 0; i < 4; ++i)
        for (int y = 0; y < kMedal; ++y)
            for (int x = 0; x < kMedal; ++x)
            {
                const int dx = 2 * x - (kMedal - 1), dy = 2 * y - 63; // the disc's centre 8 texels below the middle
                const int d2 = dx * dx + dy * dy;
                uint32_t c = 0;
                if (y < 18 && x >= 16 && x < 32)
                    c = x < 24 ? Argb(255, 40, 70, 170) : Argb(255, 200, 40, 40); // the ribbon
                if (d2 <= 36 * 36)
                {
                    int percent = d2 >= 30 * 30 ? 65 : 100;
                    if ((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) <= 24)
                        percent = 125;
                    c = Argb(255, Scale(metal[i][0], percent), Scale(metal[i][1], percent), Scale(metal[i][2], percent));
                }
                put(i * kMedal + x, y, c);
            }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            put(208 + x, y, Argb(255, 0, 0, 0));
    return image;
}

// A page background: a smooth vertical gradient between two colours, every row one colour (the RLE
// file stays small). The display centres the picture on the screen while the pages keep to the top
// left, so it is larger than the screens the game offers and shows no edge or band to misalign.
constexpr int kBackgroundWidth = 1280, kBackgroundHeight = 1024;

std::vector<uint32_t> Background(const int top[3], const int bottom[3])
{
    constexpr int W = kBackgroundWidth, H = kBackgroundHeight;
    std::vector<uint32_t> image(size_t(W) * H);
    for (int y = 0; y < H; ++y)
    {
        int c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = top[k] + (bottom[k] - top[k]) * y / (H - 1);
        for (int x = 0; x < W; ++x)
            image[size_t(y) * W + size_t(x)] = Argb(255, c[0], c[1], c[2]);
    }
    return image;
}

struct BackgroundEntry
{
    const char* name;
    const char* file;
    int top[3], bottom[3];
};

const BackgroundEntry kBackgrounds[] = {
    {"BACKGROUND_BRIEFING_800", "Data/Overlay/Textures/BackgroundBriefing.tga", {28, 44, 76}, {6, 10, 20}},
    {"BACKGROUND_VICTORY_800", "Data/Overlay/Textures/BackgroundVictory.tga", {30, 70, 52}, {6, 16, 12}},
    {"BACKGROUND_DEFEAT_800", "Data/Overlay/Textures/BackgroundDefeat.tga", {80, 30, 24}, {18, 6, 6}},
};
} // namespace

std::vector<cgWidgetRow> cgPageWidgets()
{
    std::vector<cgWidgetRow> rows;
    Story(rows);
    Briefing(rows);
    Scoring(rows);
    GameMenu(rows);
    Cinematics(rows);
    CutScene(rows);
    return rows;
}

std::vector<cgLocRow> cgPageTexts()
{
    return {
        // The story and briefing pages.
        {"&Proceed", "Proceed"},
        {"&ReplayBriefing", "Replay briefing"},
        {"&PrimaryObjectives", "Primary objectives"},
        {"&LocationData", "Location"},
        {"&FireTypeProbability", "Fire type probability"},
        {"&SpecificHazards", "Specific hazards"},
        {"&InitialDispatch", "Initial dispatch"},
        {"&AvailableReinforcements", "Available reinforcements"},
        // The scoring page.
        {"&MissionSuccess", "Mission accomplished"},
        {"&MissionFailure", "Mission failed"},
        {"&ScoringGlobal", "Overall rating"},
        // The game menu and its questions.
        {"&GameMenu", "Game menu"},
        {"&ResumeGame", "Resume"},
        {"&SaveGame", "Save game"},
        {"&Options", "Options"},
        {"&AbortMission", "Abort mission"},
        {"&ExitGame", "Exit to desktop"},
        {"&CONFIRM_QUIT", "Abort this mission? Its progress will be lost."},
        {"&ExitGameConfirm", "Leave the game now?"},
        // The cut-scene window.
        {"&CutSceneSubtitle", "Incoming message"},
        // The demo mission's objectives and scoring.
        {"&DemoObjectiveFire", "Put out the fire of the house"},
        {"&DemoObjectiveCrew", "Keep the crew alive"},
        {"&DemoScoreFire", "Fire put out (seconds)"},
        {"&DemoScoreFireBurning", "Fire still burning at (seconds)"},
        {"&DemoDebriefDefeat", "The house burned on: the fire was not put out in time."},
        {"&DemoDebriefCrewLost", "The whole crew was lost."},
        // The demo mission's briefing lines (each fits the page's 215-pixel lines in Font12).
        {"&DemoBriefObjective1", "Put out the house fire"},
        {"&DemoBriefObjective2", "Keep the crew alive"},
        {"&DemoBriefObjective3", "Within 2 min 30 s"},
        {"&DemoBriefLocation1", "A house on open ground"},
        {"&DemoBriefLocation2", "Site of 100 m by 100 m"},
        {"&DemoBriefLocation3", "Fire at the west gable"},
        {"&DemoBriefLocation4", "Wind from the west"},
        {"&DemoBriefFireType1", "House fire: certain"},
        {"&DemoBriefFireType2", "Roof fire: likely"},
        {"&DemoBriefFireType3", "Chemical fire: none"},
        {"&DemoBriefHazard1", "Heat close to the flames"},
        {"&DemoBriefHazard2", "Smoke around the house"},
        {"&DemoBriefHazard3", "Fire spreads to the roof"},
        // The tutorial's briefing lines, its hints (the tutorial prompt's list: four lines of 330
        // pixels in Font12 at most), its score line and its debriefings.
        {"&TutorialBriefObjective1", "Select a fireman"},
        {"&TutorialBriefObjective2", "Move him"},
        {"&TutorialBriefObjective3", "Send the crew onto the fire"},
        {"&TutorialHintArrive", "Your fire truck is on its way to the burning house. Watch it arrive: its crew "
                                "gets out beside it."},
        {"&TutorialHintSelect", "Your crew is out. Click one of the firemen in blue with the left button to "
                                "select him."},
        {"&TutorialHintMove", "A unit is selected: its orders show at the bottom right. Click the ground with "
                              "the right button to send a fireman there."},
        {"&TutorialHintAttack", "Now the whole crew: drag a box around the firemen with the left button, then "
                                "click the fire with the right button."},
        {"&TutorialHintWater", "Your crew is fighting the fire. Keep the water on it until every flame is "
                               "out."},
        {"&TutorialScoreFire", "Fire put out (seconds)"},
        {"&TutorialDebrief", "The fire is out. You can select your firemen, move them and send them onto a "
                             "fire: the campaign awaits you."},
        {"&TutorialDebriefCrewLost", "The whole crew was lost. Keep your firemen out of the flames and try "
                                     "again."},
    };
}

std::vector<cgGraphicRow> cgPageGraphics()
{
    std::vector<cgGraphicRow> rows = {
        {"WID_MEDAL_OFF", kMarksFile, 0, 0, kMedal, kMedal, 1},
        {"WID_MEDAL_EASY_ON", kMarksFile, kMedal, 0, kMedal, kMedal, 1},
        {"WID_MEDAL_NORMAL_ON", kMarksFile, 2 * kMedal, 0, kMedal, kMedal, 1},
        {"WID_MEDAL_ON", kMarksFile, 3 * kMedal, 0, kMedal, kMedal, 1},
        {"WID_CINEMATICS_BAR", kMarksFile, 208, 0, 16, 16, 1},
    };
    for (const BackgroundEntry& b : kBackgrounds)
        rows.push_back({b.name, b.file, 0, 0, kBackgroundWidth, kBackgroundHeight, 1});
    return rows;
}

std::vector<cgOverlayFile> cgPagePictures()
{
    std::vector<cgOverlayFile> files = {{kMarksFile, cgTgaFile(kMarksWidth, kMarksHeight, MarksImage())}};
    for (const BackgroundEntry& b : kBackgrounds)
        files.push_back({b.file, cgTgaRleFile(kBackgroundWidth, kBackgroundHeight, Background(b.top, b.bottom))});
    return files;
}

std::vector<uint8_t> cgTgaRleFile(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> out = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h),
                                uint8_t(h >> 8), 32, 0x28};
    auto pixel = [&out](uint32_t p) {
        out.push_back(uint8_t(p));
        out.push_back(uint8_t(p >> 8));
        out.push_back(uint8_t(p >> 16));
        out.push_back(uint8_t(p >> 24));
    };
    // Packets never cross a row: runs of equal pixels (2 to 128) and raw stretches (1 to 128).
    for (uint32_t y = 0; y < h; ++y)
    {
        const uint32_t* row = argb.data() + size_t(y) * w;
        uint32_t x = 0;
        while (x < w)
        {
            uint32_t run = 1;
            while (x + run < w && run < 128 && row[x + run] == row[x])
                ++run;
            if (run >= 2)
            {
                out.push_back(uint8_t(0x80 | (run - 1)));
                pixel(row[x]);
                x += run;
                continue;
            }
            uint32_t raw = 1;
            while (x + raw < w && raw < 128 && !(x + raw + 1 < w && row[x + raw] == row[x + raw + 1]))
                ++raw;
            out.push_back(uint8_t(raw - 1));
            for (uint32_t i = 0; i < raw; ++i)
                pixel(row[x + i]);
            x += raw;
        }
    }
    return out;
}

bool cgWritePages(const std::string& folder)
{
    return cgWriteFileList(folder, cgPagePictures());
}

int cgCheckPages(const std::string& source)
{
    return cgCheckFileList(source, cgPagePictures());
}
