/*
 * Builds the rows for two network pages, the lobby and the session room, together with their
 * English texts and their background pictures. Lobby and Session append rows to one vector through
 * small helpers, one per kind of widget, and each row names its parent by string, so the names tie
 * the tree together. The background table feeds both the graphic rows and the picture files, which
 * keeps names, paths and sizes in step. Nothing is cached: every public call builds its result
 * afresh from constants, so the calls need no order and writing and checking start from the same
 * bytes.
 */
#include "tools/contentgen/contentgenNetPages.h"

#include "tools/contentgen/contentgenPages.h"
#include "tools/contentgen/contentgenWidgetRows.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace
{
using cgRows::kFont12;
using cgRows::kFont18;
using cgRows::kFont24;
using cgRows::Key;
using cgRows::Keys;
using cgRows::Page;
using cgRows::Rect;
using cgRows::With;

// The default for labels and list lines, a slightly bluish white; edits and buttons pass the pure
// 255 255 255 255 instead.
constexpr const char* kWhite = "235 240 250 255";
// Shared by the gradient, the TGA files and the graphic rows, so a new size has to be changed only
// here.
constexpr int kBackgroundWidth = 1280, kBackgroundHeight = 1024;

// The keys every widget here starts from. One flag sets both VISIBLE and ENABLE, so a widget that
// starts hidden also starts disabled, and whatever shows it later has both to turn on. The
// position counts from the parent's corner, not the page's.
Keys Base(int x, int y, int w, int h, bool shown)
{
    return {{"SIZE", Rect(x, y, w, h)}, {"VISIBLE", shown ? "1" : "0"}, {"ENABLE", shown ? "1" : "0"}};
}

Keys Font(const char* font, const char* colour, const char* justify)
{
    return {{"TEXT_FONT", font}, {"TEXT_HEIGHT", "0"}, {"TEXT_COLOR", colour}, {"TEXT_JUSTIFY", justify}};
}

cgWidgetRow Frame(const std::string& name, const std::string& parent, int x, int y, int w, int h, bool shown = true)
{
    return {name, "Widget", parent,
            With(Base(x, y, w, h, shown), {{"BACK_COLOR", "10 16 28 200"}, {"BORDER_COLOR", "120 140 170 255"}})};
}

// A widget with words and no frame. The flag for starting hidden comes last, so a hidden text has
// to spell out font, colour and justification too.
cgWidgetRow Text(const std::string& name, const std::string& parent, int x, int y, int w, int h, const char* text,
                 const char* font = kFont12, const char* colour = kWhite, const char* justify = "LEFT Y",
                 bool shown = true)
{
    Keys keys = Base(x, y, w, h, shown);
    // A null or empty text leaves the TEXT key out altogether, as for the join status, whose row
    // starts without words. Button differs: it writes TEXT even when it is empty.
    if (text && *text)
        keys.push_back({"TEXT", text});
    return {name, "Widget", parent, With(keys, Font(font, colour, justify))};
}

// The text margin of a widget of width w drawn with a skin frame: the frame's edge, one texel of its
// 64 stretched across the width, and 3 pixels more.
std::string FrameMargin(int w)
{
    // Adding 63 before the division rounds up, so a partly covered pixel counts as a whole one: a
    // width of 260 gives 323 / 64 = 5, plus 3, a margin of 8, and 660 gives 11 + 3 = 14.
    return std::to_string((w + 63) / 64 + 3);
}

// The margin follows from the width, so a resized field keeps its text clear of the frame without
// further changes.
cgWidgetRow Edit(const std::string& name, const std::string& parent, int x, int y, int w, int h, int maxLength)
{
    return {name, "Edit", parent,
            With(Base(x, y, w, h, true), With({{"TEXTURE", "SKIN_EDIT_FRAME"}, {"EDIT_MAX_LENGTH", std::to_string(maxLength)}},
                                              With(Font(kFont12, "255 255 255 255", "LEFT Y"),
                                                   {{"TEXT_MARGIN", FrameMargin(w)}})))};
}

// A list of lines; widths: each column's width (their count is the column count).
cgWidgetRow List(const std::string& name, const std::string& parent, int x, int y, int w, int h, int lineHeight,
                 const std::vector<int>& widths, bool shown = true)
{
    Keys keys = With(Base(x, y, w, h, shown),
                     {{"TEXTURE", "SKIN_LIST_FRAME"}, {"LB_NB_COLUMNS", std::to_string(widths.size())},
                      {"LB_LINE_HEIGHT", std::to_string(lineHeight)}, {"LB_SELECTED_LINE_COLOR", "60 90 150 200"}});
    // One key per column, numbered from 0, out of the same vector that gave LB_NB_COLUMNS, so the
    // count and the widths cannot disagree: {250, 220, 90, 80} gives a count of 4 and
    // LB_COLUMN0_WIDTH to LB_COLUMN3_WIDTH.
    for (size_t c = 0; c < widths.size(); ++c)
        keys.push_back({"LB_COLUMN" + std::to_string(c) + "_WIDTH", std::to_string(widths[c])});
    return {name, "List", parent, With(With(keys, Font(kFont12, kWhite, "LEFT Y")), {{"TEXT_MARGIN", FrameMargin(w)}})};
}

cgWidgetRow Button(const std::string& name, const std::string& parent, int x, int y, int w, int h, const char* text,
                   bool toggle = false, bool shown = true)
{
    Keys keys = With(Base(x, y, w, h, shown), {{"TEXTURE", "SKIN_BUTTON"}, {"TEXT", text}});
    // A toggle gets its start state spelled out, so every toggle on these pages begins up, and no
    // mode or difficulty is preselected by the rows.
    if (toggle)
        keys.insert(keys.end(), {{"BTN_SUB_TYPE", "TOGGLE"}, {"BTN_START_STATE", "UP"}});
    return {name, "Button", parent, With(keys, Font(kFont18, "255 255 255 255", "CENTER"))};
}

// The lobby: the alias, the sessions found on the network with their column titles, the join
// button, the address to join, and hosting and back along the bottom.
void Lobby(std::vector<cgWidgetRow>& rows)
{
    const std::string page = "WID_PAGE_LOBBY";
    rows.push_back(Page(page.c_str()));
    rows.push_back(Text("WID_LOBBY_TITLE", page, 60, 30, 680, 40, "&NetworkLobby", kFont24, "255 220 150 255", "CENTER"));
    rows.push_back(Text("WID_LOBBY_ALIAS_LABEL", page, 80, 90, 160, 24, "&PlayerAlias"));
    rows.push_back(Edit("EDI_ALIAS", page, 250, 90, 260, 24, 32));
    rows.push_back(Frame("WID_LOBBY_SESSIONS", page, 60, 130, 680, 290));
    // Each title's x is the list's own x plus the widths of the columns before it: 10, 10 + 250 =
    // 260, 260 + 220 = 480, 480 + 90 = 570. The list below repeats these widths, so a column
    // changed in one place has to be changed in the other, or the titles drift off their columns.
    static const struct
    {
        const char* name;
        const char* text;
        int x, w;
    } columns[] = {{"WID_LOBBY_COLUMN_NAME", "&SessionName", 10, 250},
                   {"WID_LOBBY_COLUMN_MISSION", "&SessionMission", 260, 220},
                   {"WID_LOBBY_COLUMN_PLAYERS", "&SessionPlayers", 480, 90},
                   {"WID_LOBBY_COLUMN_PING", "&SessionPing", 570, 80}};
    for (const auto& c : columns)
        rows.push_back(Text(c.name, "WID_LOBBY_SESSIONS", c.x, 6, c.w, 20, c.text, kFont12, "255 200 120 255"));
    rows.push_back(List("LIS_SESSION_LIST", "WID_LOBBY_SESSIONS", 10, 30, 660, 250, 22, {250, 220, 90, 80}));
    rows.push_back(Button("BUT_JOIN_SESSION", page, 540, 430, 200, 36, "&JoinSession"));
    rows.push_back(Text("WID_LOBBY_ADDRESS_LABEL", page, 80, 480, 160, 24, "&HostAddress"));
    rows.push_back(Edit("EDI_IP_ADRESS_JOIN", page, 250, 480, 260, 24, 64));
    rows.push_back(Button("BUT_LOBBY_JOIN_IP", page, 540, 474, 200, 36, "&JoinAddress"));
    // While a join is asked: its words under the address, and its cancel in the join button's place.
    rows.push_back(Text("WID_LOBBY_JOIN_STATUS", page, 80, 510, 450, 22, "", kFont12, "255 220 150 255", "LEFT Y", false));
    // The same rectangle as BUT_LOBBY_JOIN_IP, so only one of the two should be shown at a time;
    // this one starts hidden.
    rows.push_back(Button("BUT_LOBBY_CANCEL_JOIN", page, 540, 474, 200, 36, "&CancelJoin", false, false));
    rows.push_back(Button("BUT_LOBBY_CREATE", page, 60, 540, 220, 40, "&CreateSession"));
    rows.push_back(Button("BUT_LOBBY_BACK", page, 600, 540, 140, 40, "&LobbyBack"));
}

// The session room: in its workspace the description, the host's addresses, the players with a
// station button beside each row, the host's mode, mission and difficulty choices, the chat, ready,
// launch and back; above the workspace the station choice, opened by a station button.
void Session(std::vector<cgWidgetRow>& rows)
{
    const std::string page = "WID_PAGE_SESSION";
    const std::string room = "WID_SESSION_WORKSPACE";
    rows.push_back(Page(page.c_str()));
    // The room sits at 0, 0 of the page, so its children's coordinates are also page coordinates;
    // the station choice, a child of the page itself, relies on that to line up with the buttons.
    rows.push_back({room, "Widget", page, Base(0, 0, 800, 600, true)});
    rows.push_back(Text("WID_SESSION_TITLE", room, 20, 10, 760, 34, "&NetworkSession", kFont24, "255 220 150 255", "CENTER"));
    rows.push_back(Text("WID_SESSION_DESC_LABEL", room, 20, 50, 130, 24, "&GameDescription"));
    rows.push_back(Edit("EDI_GAME_DESC", room, 150, 50, 380, 24, 128));
    rows.push_back(Text("WID_IP_ADDRESS", room, 540, 50, 240, 24, "", kFont12, "200 220 255 255", "LEFT Y", false));
    rows.push_back(Frame("WID_SESSION_PLAYERS", room, 20, 84, 560, 112));
    // Four rows at most, all in view: no scroll bar; the columns take the list's whole width, the ping
    // its three digits within its margins.
    cgWidgetRow players = List("LIS_PLAYER_LIST", "WID_SESSION_PLAYERS", 6, 6, 548, 100, 24, {90, 200, 200, 58});
    // Added before the row is pushed, since push_back copies it; a key added afterwards would
    // reach only the local row.
    players.keys.push_back({"LB_VSCROLL_WIDTH", "0"});
    rows.push_back(players);
    // The buttons follow the player rows: 84 for the frame plus 6 for the list gives 90, and 24 is
    // the list's line height, so n = 2 lies at 138. A height of 22 leaves two pixels between
    // neighbours. Moving the list or changing its line height means changing this sum as well.
    for (int n = 0; n < 4; ++n)
        rows.push_back(Button("BUT_STATION" + std::to_string(n), room, 590, 90 + 24 * n, 190, 22, "", false, false));
    rows.push_back(Button("BUT_GAME_MODE_SHARED", room, 20, 206, 180, 30, "&ModeShared", true));
    rows.push_back(Button("BUT_GAME_MODE_COOPERATIVE", room, 210, 206, 180, 30, "&ModeCooperative", true));
    rows.push_back(List("LIS_MISSION_LIST", room, 20, 244, 370, 96, 22, {350}));
    rows.push_back(Button("BUT_NS_DIFFICULTY_EASY", room, 20, 348, 120, 30, "&SessionEasy", true));
    rows.push_back(Button("BUT_NS_DIFFICULTY_NORMAL", room, 145, 348, 120, 30, "&SessionNormal", true));
    rows.push_back(Button("BUT_NS_DIFFICULTY_HARD", room, 270, 348, 120, 30, "&SessionHard", true));
    rows.push_back(Frame("WID_SESSION_CHAT", room, 410, 206, 370, 300));
    // The single column fills what the margins leave: a width of 358 has a margin of 6 + 3 = 9 on
    // each side, and 358 - 18 = 340. The station choice works out alike, 182 - 12 = 170.
    rows.push_back(List("LIS_CHAT_OUTPUT", "WID_SESSION_CHAT", 6, 6, 358, 258, 14, {340}));
    rows.push_back(Edit("EDI_CHAT_INPUT", "WID_SESSION_CHAT", 6, 270, 358, 24, 255));
    rows.push_back(Button("BUT_SESSION_READY", room, 20, 540, 160, 40, "&SessionReady", true));
    // Unlike ready and back, this one starts hidden and disabled.
    rows.push_back(Button("BUT_SESSION_LAUNCH", room, 200, 540, 160, 40, "&SessionLaunch", true, false));
    rows.push_back(Button("BUT_SESSION_BACK", room, 620, 540, 160, 40, "&SessionBack"));
    rows.push_back(Frame("WID_STATION_CHOICE", page, 590, 114, 190, 140, false));
    rows.push_back(List("LIS_STATION_CHOICE", "WID_STATION_CHOICE", 4, 4, 182, 132, 20, {170}));
}

// Packs the colour with alpha in the top byte: 255, 24, 52, 70 becomes 0xFF183446. The casts come
// before the shifts because 255 << 24 does not fit a signed int. Components are not masked, so
// each must lie in 0 .. 255 or it spills into its neighbour.
uint32_t Argb(int a, int r, int g, int b)
{
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// A vertical gradient between two colours, every row one colour (the RLE file stays small).
std::vector<uint32_t> Background(const int top[3], const int bottom[3])
{
    constexpr int W = kBackgroundWidth, H = kBackgroundHeight;
    std::vector<uint32_t> image(size_t(W) * H);
    for (int y = 0; y < H; ++y)
    {
        int c[3];
        // Multiplying before dividing matters in integers: y / (H - 1) alone would be 0 on every
        // row but the last. Dividing by H - 1 makes row 0 exactly the top colour and row 1023
        // exactly the bottom one. Between them the change is cut towards zero: red from 24 to 6 at
        // row 511 is 24 + (-9198 / 1023) = 24 - 8 = 16.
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

// A further background needs only a row here: the picture file and the graphic row both come from
// walking this table.
const BackgroundEntry kBackgrounds[] = {
    {"BACKGROUND_LOBBY_800", "Data/Overlay/Textures/BackgroundLobby.tga", {24, 52, 70}, {6, 12, 18}},
    {"BACKGROUND_SESSION_800", "Data/Overlay/Textures/BackgroundSession.tga", {40, 40, 70}, {8, 8, 18}},
};

// Draws each picture anew and encodes it in memory. Uncompressed, one is 1280 * 1024 pixels of
// four bytes, about 5 MB, held only while its entry is made.
std::vector<cgOverlayFile> Pictures()
{
    std::vector<cgOverlayFile> files;
    for (const BackgroundEntry& b : kBackgrounds)
        files.push_back({b.file, cgTgaRleFile(kBackgroundWidth, kBackgroundHeight, Background(b.top, b.bottom))});
    return files;
}
} // namespace

std::vector<cgWidgetRow> cgNetPageWidgets()
{
    std::vector<cgWidgetRow> rows;
    Lobby(rows);
    Session(rows);
    return rows;
}

// Every & key that Lobby and Session put on a widget has its row here, so a new label needs a row
// as well. Other keys, such as &JoiningAddress, stand on no widget of these pages. The %s and
// @@PLAYER_NAME marks are places to be filled in, and have to survive a rewording.
std::vector<cgLocRow> cgNetPageTexts()
{
    return {
        // The lobby page.
        {"&NetworkLobby", "Network game"},
        {"&PlayerAlias", "Your name"},
        {"&SessionName", "Session"},
        {"&SessionMission", "Mission"},
        {"&SessionPlayers", "Players"},
        {"&SessionPing", "Ping"},
        {"&JoinSession", "Join session"},
        {"&HostAddress", "Host address"},
        {"&JoinAddress", "Join address"},
        {"&CreateSession", "Host a session"},
        {"&LobbyBack", "Back"},
        {"&JoiningAddress", "Joining %s ..."},
        {"&CancelJoin", "Cancel"},
        {"&NameNotShown", "This name holds a letter the game cannot show."},
        // The session page.
        {"&NetworkSession", "Network session"},
        {"&GameDescription", "Description"},
        {"&IPAddress", "Your address:"},
        {"&ModeShared", "Shared"},
        {"&ModeCooperative", "Cooperative"},
        {"&SessionEasy", "Easy"},
        {"&SessionNormal", "Normal"},
        {"&SessionHard", "Hard"},
        {"&ReadyStateYes", "Ready"},
        {"&ReadyStateNo", "Waiting"},
        {"&Reinforcement", "Reinforcement"},
        {"&SessionReady", "Ready"},
        {"&SessionLaunch", "Launch"},
        {"&SessionBack", "Leave"},
        // The network's messages and refusals.
        {"&NameAlreadyUsed", "A player of the session already uses this name."},
        {"&WrongVersion", "The host runs another version of the game."},
        {"&ServerFull", "The session is full or its game has started."},
        {"&InvalidName", "This name cannot be used."},
        {"&NameHiddenCharacter", "This name cannot be used: it holds a hidden space, a control character or a mark that turns the text."},
        {"&PlayerJoin", "@@PLAYER_NAME joined the session."},
        {"&PlayerLeft", "@@PLAYER_NAME left the session."},
        {"&WaitingPlayers", "Waiting for the other players..."},
        {"&WaitingForPlayers", "Waiting for @@PLAYER_NAME..."},
        {"&PlayerDropped", "@@PLAYER_NAME did not answer and was dropped from the game."},
        {"&ChatNotSent", "Typed too fast, not sent: @@PLAYER_NAME"},
    };
}

std::vector<cgGraphicRow> cgNetPageGraphics()
{
    std::vector<cgGraphicRow> rows;
    for (const BackgroundEntry& b : kBackgrounds)
        rows.push_back({b.name, b.file, 0, 0, kBackgroundWidth, kBackgroundHeight, 1});
    return rows;
}

// Hands over only the pictures; the widget, text and graphic rows are returned by the functions
// above and are not written here. The result is passed on unchanged.
bool cgWriteNetPages(const std::string& folder)
{
    return cgWriteFileList(folder, Pictures());
}

// Takes its expected files from the same Pictures call as the writer, so a changed colour or size
// alters what is expected at once, and files written earlier no longer match it.
int cgCheckNetPages(const std::string& source)
{
    return cgCheckFileList(source, Pictures());
}
