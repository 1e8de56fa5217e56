/*
 * Describes three front-end pages as plain rows of data and generates the background pictures
 * behind them. Campaign, Options and Station append to one shared vector, and a row is pushed
 * after the parent it names. Visible labels are mostly keys starting with "&", whose English words
 * stand in cgMenuPageTexts, so the two places must spell a key alike. One table, kBackgrounds,
 * feeds both the graphic rows and the pictures. Writing and checking rebuild the pictures from
 * that table on each call, and no state is kept between calls.
 */
#include "tools/contentgen/contentgenMenuPages.h"

#include "tools/contentgen/contentgenPages.h"
#include "tools/contentgen/contentgenWidgetRows.h"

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

// Graphic rows and generated pictures both take their size from here, so the two cannot drift
// apart.
constexpr int kBackgroundWidth = 1024, kBackgroundHeight = 768;

// The common look of the panels. Children are placed relative to the panel's corner, so moving a
// panel moves what it holds.
cgWidgetRow Frame(const std::string& name, const std::string& parent, int x, int y, int w, int h)
{
    return {name, "Widget", parent,
            With(Base(x, y, w, h, true, true), {{"BACK_COLOR", "10 16 28 200"}, {"BORDER_COLOR", "120 140 170 255"}})};
}

// A label in the pages' common style; callers override only the font, justification or colour they
// need.
cgWidgetRow Text(const std::string& name, const std::string& parent, int x, int y, int w, int h, const char* text,
                 const char* font = kFont12, const char* justify = "LEFT", const char* colour = "235 240 250 255")
{
    Keys keys = Base(x, y, w, h, true, true);
    // Null or empty text adds no TEXT key at all. Labels such as the campaign title and the volume
    // numbers start that way.
    if (text && *text)
        keys.push_back({"TEXT", text});
    return {name, "Widget", parent,
            With(keys, {{"TEXT_FONT", font}, {"TEXT_HEIGHT", "0"}, {"TEXT_COLOR", colour}, {"TEXT_JUSTIFY", justify}})};
}

// The campaign page: the campaign's title between the paging buttons, three mission slots (picture
// with its button over it, title, score with the difficulty and five medals), the difficulty
// buttons, the start button over its pulsing highlight, back and load.
void Campaign(std::vector<cgWidgetRow>& rows)
{
    const std::string page = "WID_PAGE_CAMPAIGN";
    rows.push_back(Page(page.c_str()));
    rows.push_back(Text("WID_CAMPAIGN_TITLE", page, 120, 30, 560, 40, "", kFont24, "CENTER", "255 220 150 255"));
    rows.push_back(Button("BUT_PREVIOUS_CAMPAIGN", page, 40, 30, 60, 40, "&CampaignPrevious"));
    rows.push_back(Button("BUT_NEXT_CAMPAIGN", page, 700, 30, 60, 40, "&CampaignNext"));
    // Slot numbers start at 1 and become part of the widget names, unlike the station's unit
    // slots, which start at 0.
    for (int n = 1; n <= 3; ++n)
    {
        const std::string base = "WID_MISSION" + std::to_string(n);
        // The frames stand at x 25, 280 and 535: 15 apart, with 25 left free at both sides of the
        // 800 wide page.
        rows.push_back(Frame(base + "_FRAME", page, 25 + 255 * (n - 1), 100, 240, 330));
        rows.push_back({base + "_IMAGE", "Widget", base + "_FRAME",
                        With(Base(10, 10, 220, 150, true, true), {{"BACK_COLOR", "30 40 60 255"}})});
        rows.push_back(Text(base + "_TITLE", base + "_FRAME", 10, 168, 220, 24, "", kFont18, "CENTER"));
        rows.push_back(Frame(base + "_SCORE_FRAME", base + "_FRAME", 10, 200, 220, 120));
        rows.push_back(Text(base + "_DIFFICULTY_VALUE", base + "_SCORE_FRAME", 8, 6, 204, 20, "", kFont12, "CENTER"));
        // Medals stand at x 12, 52, 92, 132 and 172. The last ends at 208, which leaves the same
        // margin of 12 on both sides of the 220 wide score frame. All five start with the same
        // "off" texture.
        for (int m = 1; m <= 5; ++m)
            rows.push_back({base + "_MEDAL" + std::to_string(m), "Widget", base + "_SCORE_FRAME",
                            With(Base(12 + 40 * (m - 1), 44, 36, 36, true, true), {{"TEXTURE", "WID_MEDAL_OFF"}})});
        // The mission's button lies over its picture (the page places it there again when it builds).
        rows.push_back({"BUT_MISSION" + std::to_string(n), "Button", base + "_FRAME",
                        With(Base(10, 10, 220, 150, true, true), {{"BORDER_COLOR", "255 200 90 255"}})});
    }
    rows.push_back(Button("BUT_DIF_EAS", page, 40, 450, 160, 36, "&DifficultyEasy"));
    rows.push_back(Button("BUT_DIF_NO", page, 210, 450, 160, 36, "&DifficultyNormal"));
    rows.push_back(Button("BUT_DIF_HA", page, 380, 450, 160, 36, "&DifficultyHard"));
    // Shown by its pulse only: it never takes the mouse from the start button.
    rows.push_back({"WID_START_HIGHLIGHT", "Widget", page,
                    With(Base(574, 442, 192, 52, false, false), {{"BACK_COLOR", "255 170 40 200"}})});
    // The highlight sticks out 6 beyond this button on every side (574 to 766 against 580 to 760
    // across), so the two rectangles have to be moved or resized together.
    rows.push_back(Button("BUT_STRT_MISS", page, 580, 448, 180, 40, "&StartMission"));
    rows.push_back(Button("BUT_CP_BK_MN", page, 40, 530, 160, 40, "&CampaignBack"));
    rows.push_back(Button("BUT_CP_LD_GM", page, 210, 530, 200, 40, "&CampaignLoad"));
}

// A slider whose arrows and thumb wear the skin.
void Slider(std::vector<cgWidgetRow>& rows, const std::string& name, const std::string& parent, int x, int y)
{
    // With volumes running from 0 to 100 there are 101 positions, and the slider starts at the
    // highest.
    rows.push_back({name, "HScroll", parent,
                    With(Base(x, y, 240, 24, true, true), {{"TEXTURE", "SKIN_SCROLL_TRACK"}, {"HS_POSITION", "100"},
                                                           {"HS_RANGE", "101"}})});
    // The first name of each pair goes into EQUIVALENT and also ends the row's own name.
    const std::pair<const char*, const char*> parts[] = {
        {"HsBtnLeft", "SKIN_SCROLL_LEFT"}, {"HsBtnRight", "SKIN_SCROLL_RIGHT"}, {"HsBtnThmb", "SKIN_SCROLL_THUMB"}};
    // Prefixing the slider's name keeps the parts of the four sliders distinct, as in
    // "HSC_MAST_HsBtnLeft". Unlike the rows made with Base, these give no position or size.
    for (const auto& [part, skin] : parts)
        rows.push_back({name + "_" + part, "Button", name,
                        {{"EQUIVALENT", part}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"TEXTURE", skin}}});
}

// The options page: the four volume sliders with their names and numbers, OK, Cancel and the credits.
void Options(std::vector<cgWidgetRow>& rows)
{
    const std::string page = "WID_PAGE_MENUOPTIONS";
    rows.push_back(Page(page.c_str()));
    rows.push_back(Text("WID_OP_TITLE", page, 0, 40, 800, 40, "&OptionsTitle", kFont24, "CENTER", "255 220 150 255"));
    rows.push_back(Frame("WID_OP_FRAME", page, 150, 120, 500, 270));
    // Each name is also the stem of its "_LABEL" and "_VALUE" widgets, so renaming a slider
    // renames all three.
    const std::pair<const char*, const char*> sliders[] = {
        {"HSC_MAST", "&VolumeMaster"}, {"HSC_AMB", "&VolumeMusic"}, {"HSC_EFF", "&VolumeEffects"}, {"HSC_INTER", "&VolumeInterface"}};
    // Rows fall at y 30, 90, 150 and 210; the last ends at 234, inside the 270 high frame. A fifth
    // at 270 would fall outside.
    int y = 30;
    for (const auto& [name, label] : sliders)
    {
        rows.push_back(Text(std::string(name) + "_LABEL", "WID_OP_FRAME", 20, y, 170, 24, label, kFont18));
        Slider(rows, name, "WID_OP_FRAME", 190, y);
        // The volume in numbers, 0 to 100, as the slider moves.
        rows.push_back(Text(std::string(name) + "_VALUE", "WID_OP_FRAME", 436, y, 48, 24, "", kFont18, "RIGHT Y"));
        y += 60;
    }
    // The three buttons span x 150 to 650, the same width as the frame above them.
    rows.push_back(Button("BUT_OP_OK", page, 150, 440, 150, 40, "&OptionsOk"));
    rows.push_back(Button("BUT_OP_CANCEL", page, 325, 440, 150, 40, "&OptionsCancel"));
    rows.push_back(Button("BUT_CREDITS", page, 500, 440, 150, 40, "&OptionsCredits"));
}

// The station page: the six countries, eight unit slots (icon with its button), the chosen unit's
// title, description and turning model, and back.
void Station(std::vector<cgWidgetRow>& rows)
{
    const std::string page = "WID_PAGE_STATION";
    rows.push_back(Page(page.c_str()));
    rows.push_back(Text("WID_ST_TITLE", page, 0, 20, 800, 36, "&StationTitle", kFont24, "CENTER", "255 220 150 255"));
    const std::pair<const char*, const char*> countries[] = {
        {"BUT_COUNTRY_US", "&CountryUS"}, {"BUT_COUNTRY_FR", "&CountryFR"}, {"BUT_COUNTRY_GB", "&CountryGB"},
        {"BUT_COUNTRY_GR", "&CountryGR"}, {"BUT_COUNTRY_UA", "&CountryUA"}, {"BUT_COUNTRY_LP", "&CountryLP"}};
    // Six buttons at a step of 122 run from x 40 to 762; a seventh would not fit on the page.
    int x = 40;
    for (const auto& [name, text] : countries)
    {
        // A copy is adjusted before it is pushed, because the shared Button helper has no argument
        // for the font.
        cgWidgetRow row = Button(name, page, x, 70, 112, 36, text);
        // The smaller font: "United Kingdom" in the larger one is wider than the button.
        for (auto& [key, value] : row.keys)
            if (key == "TEXT_FONT")
                value = kFont12;
        // The name is turned into a string because comparing two char pointers would compare
        // addresses. The two keys are reached by position, so this line depends on the order in
        // which Button lays out its keys.
        if (std::string(name) == "BUT_COUNTRY_LP") // offered once the campaign is completed
            row.keys[1].second = "0", row.keys[2].second = "0";
        rows.push_back(row);
        x += 122;
    }
    rows.push_back(Frame("WID_ST_UNITS_FRAME", page, 40, 130, 180, 380));
    for (int i = 0; i < 8; ++i)
    {
        // Two columns and four rows, filled left to right: slot 5 gets x 10 + 84 = 94 and y 10 +
        // 92 * 2 = 194. The last slot ends at 170 by 370, inside the 180 by 380 frame.
        const int ux = 10 + 84 * (i % 2), uy = 10 + 92 * (i / 2);
        const std::string n = std::to_string(i);
        rows.push_back({"BUT_ST_UNIT" + n, "Button", "WID_ST_UNITS_FRAME",
                        With(Base(ux, uy, 76, 84, false, false), {{"BORDER_COLOR", "120 140 170 255"}})});
        // The icon is a child of its button and centred in it: (76 - 64) / 2 = 6 across and (84 -
        // 64) / 2 = 10 down.
        rows.push_back({"WID_ST_UNIT" + n, "Widget", "BUT_ST_UNIT" + n, Base(6, 10, 64, 64, false, false)});
    }
    rows.push_back({"REN_ST_UNIT_VIEW", "Render", page,
                    With(Base(240, 130, 520, 240, false, false), {{"BORDER_COLOR", "120 140 170 255"}})});
    rows.push_back(Text("WID_ST_UNIT_TITLE", page, 240, 380, 520, 28, "", kFont18, "LEFT", "255 220 150 255"));
    rows.push_back({"LIS_ST_UNIT_DESC", "List", page,
                    With(Base(240, 410, 520, 100, true, true),
                         {{"LB_NB_COLUMNS", "1"}, {"LB_LINE_HEIGHT", "18"}, {"TEXT_FONT", kFont12}, {"TEXT_HEIGHT", "0"},
                          {"TEXT_COLOR", "235 240 250 255"}, {"TEXT_JUSTIFY", "LEFT UP"}})});
    rows.push_back(Button("BUT_ST_BK_MN", page, 40, 540, 160, 40, "&StationBack"));
}

// Packs alpha into the highest byte, then red, green and blue: (255, 70, 34, 20) gives 0xFF462214.
// Channels must lie in 0 to 255, since nothing is masked and a larger value would spill into its
// neighbour. The casts come before the shifts because 255 << 24 does not fit a signed int.
uint32_t Argb(int a, int r, int g, int b)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// A vertical gradient from the top colour to the bottom one.
std::vector<uint32_t> Background(const int top[3], const int bottom[3])
{
    constexpr int W = kBackgroundWidth, H = kBackgroundHeight;
    std::vector<uint32_t> image(size_t(W) * H);
    for (int y = 0; y < H; ++y)
    {
        int c[3];
        // Multiplying before dividing keeps the integer steps fine, and dividing by H - 1 makes
        // the last row exactly the bottom colour. For red from 70 to 14, row 383 gives 70 + (-56 *
        // 383) / 767 = 70 - 27 = 43, the quotient being cut toward zero.
        for (int k = 0; k < 3; ++k)
            c[k] = top[k] + (bottom[k] - top[k]) * y / (H - 1);
        // Every pixel of a row has the same opaque colour, which suits run-length packing.
        for (int x = 0; x < W; ++x)
            image[size_t(y) * W + size_t(x)] = Argb(255, c[0], c[1], c[2]);
    }
    return image;
}

// One page background: the graphic's name, its picture's path below the output folder, and the
// gradient's end colours as red, green and blue.
struct BackgroundEntry
{
    const char* name;
    const char* file;
    int top[3], bottom[3];
};

// A new line here yields both a graphic row and a picture file; no other list in these functions
// needs changing.
const BackgroundEntry kBackgrounds[] = {
    {"BACKGROUND_CAMPAIGN_800", "Data/Overlay/Textures/BackgroundCampaign.tga", {70, 34, 20}, {14, 8, 6}},
    {"BACKGROUND_MENUOPTIONS_800", "Data/Overlay/Textures/BackgroundOptions.tga", {34, 40, 52}, {8, 10, 14}},
    {"BACKGROUND_STATION_800", "Data/Overlay/Textures/BackgroundStation.tga", {60, 20, 20}, {10, 10, 16}},
};
} // namespace

std::vector<cgWidgetRow> cgMenuPageWidgets()
{
    std::vector<cgWidgetRow> rows;
    Campaign(rows);
    Options(rows);
    Station(rows);
    return rows;
}

// Every "&" key used by the three pages has its row here. The unit titles and descriptions are not
// named by any widget row, as the station's title and description widgets start without text.
std::vector<cgLocRow> cgMenuPageTexts()
{
    return {
        // The campaign page.
        {"&CampaignPrevious", "<"},
        {"&CampaignNext", ">"},
        {"&DifficultyEasy", "Easy"},
        {"&DifficultyNormal", "Normal"},
        {"&DifficultyHard", "Hard"},
        {"&StartMission", "Start mission"},
        {"&CampaignBack", "Back"},
        {"&CampaignLoad", "Load game"},
        // The options page.
        {"&OptionsTitle", "Options"},
        {"&VolumeMaster", "Master volume"},
        {"&VolumeMusic", "Music"},
        {"&VolumeEffects", "Effects"},
        {"&VolumeInterface", "Interface"},
        {"&OptionsOk", "OK"},
        {"&OptionsCancel", "Cancel"},
        {"&OptionsCredits", "Credits"},
        // The station page and the units it describes.
        {"&StationTitle", "Your fire station"},
        {"&CountryUS", "United States"},
        {"&CountryFR", "France"},
        {"&CountryGB", "United Kingdom"},
        {"&CountryGR", "Germany"},
        {"&CountryUA", "Ukraine"},
        {"&CountryLP", "Legendary"},
        {"&StationBack", "Back"},
        {"&Fireman_title", "Fireman"},
        {"&Fireman_desc", "The brigade's fire fighter: he lays hoses, attacks the fire with his jet, breaks doors and "
                          "brings victims out."},
        {"&Truck_title", "Fire truck"},
        {"&Truck_desc", "The pump truck: it brings a crew of firemen and the water, and fights the fire with its "
                        "own nozzle."},
    };
}

// Gives one row per background, each covering the full picture size from its origin.
std::vector<cgGraphicRow> cgMenuPageGraphics()
{
    std::vector<cgGraphicRow> rows;
    for (const BackgroundEntry& b : kBackgrounds)
        rows.push_back({b.name, b.file, 0, 0, kBackgroundWidth, kBackgroundHeight, 1});
    return rows;
}

// Renders each gradient in memory and encodes it as a TGA file under the same path its graphic row
// names.
std::vector<cgOverlayFile> cgMenuPagePictures()
{
    std::vector<cgOverlayFile> files;
    for (const BackgroundEntry& b : kBackgrounds)
        files.push_back({b.file, cgTgaRleFile(kBackgroundWidth, kBackgroundHeight, Background(b.top, b.bottom))});
    return files;
}

bool cgWriteMenuPages(const std::string& folder)
{
    return cgWriteFileList(folder, cgMenuPagePictures());
}

// Compares against freshly generated pictures, so after a change to a colour, the size or the
// gradient the committed files count as different until they are written again.
int cgCheckMenuPages(const std::string& source)
{
    return cgCheckFileList(source, cgMenuPagePictures());
}
