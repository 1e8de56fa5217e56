/*
 * Builds the unit and action panels' data in memory: widget rows, texts, graphic rows and the
 * atlas image they draw from. ActionIcons and PanelPictures describe pictures as lists of shapes;
 * Atlas packs them once into a shared table of places. AtlasImage paints from that table and
 * cgUnitPanelGraphics publishes the same places, so pixels and coordinates agree without a second
 * list. Widgets refer to graphics and texts by name, so a renamed entry must be renamed in the
 * widget rows too. The tables are made on first call and then kept, while the cgWith functions
 * append them to a caller's rows.
 */
#include "tools/contentgen/contentgenUnitPanels.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace
{
using Keys = std::vector<std::pair<std::string, std::string>>;

// Used both for the graphic rows and for the generated file, so the rows point at the image that
// is really written.
constexpr const char* kAtlasFile = "Data/Overlay/Textures/UnitPanels.tga";
// The packer wraps on the width alone, so the row heights must add up to no more than the height.
// With the present entries the rows start at y 0, 32, 64, 112 and 140, and the last is 64 high,
// ending at 204 of 256.
constexpr int32_t kAtlasWidth = 512, kAtlasHeight = 256;

// ---- pictures: a few shapes in cell units (0 to 1 across the cell) ---------------------------------

constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF101010u, kGrey = 0xFF909090u, kDark = 0xFF1C2C48u;
// Colours are 0xAARRGGBB: the top byte is the alpha, which AtlasImage tests to decide whether a
// cell gets a border.
constexpr uint32_t kBlue = 0xFF3080F0u, kOrange = 0xFFF08020u, kRed = 0xFFE03020u, kGreen = 0xFF30C050u;
constexpr uint32_t kYellow = 0xFFF0D020u, kCyan = 0xFF40D0E0u, kBrown = 0xFF8A5A30u, kPink = 0xFFF090C0u;

// One painted primitive. A plain tagged record keeps pictures as simple initialiser lists; the
// meaning of a to f depends on kind, so build shapes with the helpers below and change a helper
// together with its case in Covers.
struct Shape
{
    char kind; // 'D' disc, 'O' ring, 'R' rectangle, 'L' line, 'T' triangle
    // Disc: centre a b, radius c. Ring: centre a b, outer radius c, thickness d. Rectangle:
    // corners a b and c d. Line: ends a b and c d, thickness e. Triangle: the corners a b, c d and
    // e f.
    float a, b, c, d, e, f;
    uint32_t colour;
};
using Picture = std::vector<Shape>;

Shape Disc(float x, float y, float r, uint32_t c) { return {'D', x, y, r, 0, 0, 0, c}; }
Shape Ring(float x, float y, float r, float t, uint32_t c) { return {'O', x, y, r, t, 0, 0, c}; }
// The first corner must be the smaller one in both axes; swapped corners would cover nothing, as
// Covers compares without sorting them.
Shape Rect(float x0, float y0, float x1, float y1, uint32_t c) { return {'R', x0, y0, x1, y1, 0, 0, c}; }
Shape Line(float x0, float y0, float x1, float y1, float t, uint32_t c) { return {'L', x0, y0, x1, y1, t, 0, c}; }
Shape Tri(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t c)
{
    return {'T', x0, y0, x1, y1, x2, y2, c};
}

// Tells whether the point x y, in cell units with y growing downwards, lies in the shape. Edges
// count as inside, and the answer is yes or no, so outlines are not smoothed.
bool Covers(const Shape& s, float x, float y)
{
    switch (s.kind)
    {
    case 'D': return (x - s.a) * (x - s.a) + (y - s.b) * (y - s.b) <= s.c * s.c;
    case 'O':
    {
        const float d = std::sqrt((x - s.a) * (x - s.a) + (y - s.b) * (y - s.b));
        // The thickness goes inwards from the radius: radius 0.49 with thickness 0.08 covers
        // distances 0.41 to 0.49, which keeps the ring inside its cell.
        return d <= s.c && d >= s.c - s.d;
    }
    case 'R': return x >= s.a && x <= s.c && y >= s.b && y <= s.d;
    case 'L':
    {
        const float dx = s.c - s.a, dy = s.d - s.b, len2 = dx * dx + dy * dy;
        // Finds the nearest point of the segment as a fraction t of its length. Clamping gives the
        // line round ends; the len2 test avoids a division by zero, and a line of no length
        // becomes a dot.
        const float t = len2 > 0 ? std::clamp(((x - s.a) * dx + (y - s.b) * dy) / len2, 0.0f, 1.0f) : 0.0f;
        const float px = s.a + t * dx - x, py = s.b + t * dy - y;
        // Compares squares to spare the root: half the thickness squared is e * e / 4. A thickness
        // of 0.1 covers points up to 0.05 away, squared 0.0025.
        return px * px + py * py <= s.e * s.e * 0.25f;
    }
    case 'T':
    {
        // Cross product whose sign tells on which side of the edge a-b the point lies.
        const auto side = [&](float ax, float ay, float bx, float by) { return (bx - ax) * (y - ay) - (by - ay) * (x - ax); };
        const float s1 = side(s.a, s.b, s.c, s.d), s2 = side(s.c, s.d, s.e, s.f), s3 = side(s.e, s.f, s.a, s.b);
        // Inside means the same side of all three edges. Both signs are accepted, so the corners
        // may be listed in either turning direction.
        return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
    }
    default: return false;
    }
}

// One picture of the atlas: its graphic row (place filled in by the packer) and how each frame looks.
struct Entry
{
    // Becomes the name of the graphic row. Only the pointer is held, and the table lives until the
    // program ends, so use string literals.
    const char* name;
    // The size of one frame in pixels. Frames lie side by side on one atlas row, so width * frames
    // must not exceed kAtlasWidth.
    int32_t width, height, frames;
    // The border is drawn only when the alpha is 0xFF; half-transparent backs such as 0xA01E3A28
    // stay plain.
    uint32_t back;   // 0: transparent, else a filled cell with a lighter border
    Picture picture; // drawn over the back in order
    // A gauge needs gauge + 1 frames to run from full to empty: 7 goes with 8 frames, frame 0
    // losing nothing and frame 7 everything.
    int32_t gauge;   // > 0: frame f keeps the picture's lower (gauge - f) / gauge part in colour, the rest grey
};

// The action icons, 32 x 32 on the dark back.
std::vector<Entry> ActionIcons()
{
    const Picture truck = {Rect(0.12f, 0.4f, 0.72f, 0.72f, kRed), Rect(0.72f, 0.5f, 0.88f, 0.72f, kRed),
                           Disc(0.3f, 0.76f, 0.08f, kBlack), Disc(0.7f, 0.76f, 0.08f, kBlack)};
    const Picture ladder = {Line(0.32f, 0.9f, 0.32f, 0.12f, 0.07f, kWhite), Line(0.68f, 0.9f, 0.68f, 0.12f, 0.07f, kWhite),
                            Rect(0.32f, 0.28f, 0.68f, 0.33f, kWhite), Rect(0.32f, 0.5f, 0.68f, 0.55f, kWhite),
                            Rect(0.32f, 0.72f, 0.68f, 0.77f, kWhite)};
    // Takes the base by value, so the shared truck, ladder and canon pictures stay unchanged. The
    // added shapes go last and are thus painted over the base.
    const auto with = [](Picture p, std::initializer_list<Shape> more) {
        p.insert(p.end(), more);
        return p;
    };
    const Picture warning = {Tri(0.5f, 0.12f, 0.12f, 0.86f, 0.88f, 0.86f, kYellow), Rect(0.46f, 0.36f, 0.54f, 0.64f, kBlack),
                             Rect(0.46f, 0.71f, 0.54f, 0.79f, kBlack)};
    Picture warningOff = warning;
    // Index 0 is the yellow triangle, so it must stay first in the warning picture; the black mark
    // over it keeps its colour.
    warningOff[0].colour = kGrey;
    const Picture canonBase = {Rect(0.18f, 0.62f, 0.82f, 0.82f, kGrey), Disc(0.5f, 0.62f, 0.14f, kGrey)};
    const Picture shield = {Tri(0.18f, 0.18f, 0.82f, 0.18f, 0.5f, 0.9f, kOrange), Rect(0.18f, 0.12f, 0.82f, 0.2f, kOrange)};
    // Order matters within a picture, since later shapes replace earlier ones. A shape in kDark,
    // the colour of the back, works as an eraser: in the grapnel it cuts away the upper half of
    // the ring and leaves a hook.
    return {
        {"ICON_ACTION_ATTACKFIRE", 32, 32, 1, kDark,
         {Tri(0.35f, 0.88f, 0.6f, 0.22f, 0.85f, 0.88f, kOrange), Disc(0.6f, 0.74f, 0.12f, kYellow),
          Line(0.08f, 0.12f, 0.5f, 0.55f, 0.1f, kBlue)}, 0},
        {"ICON_ACTION_BREAK", 32, 32, 1, kDark,
         {Line(0.22f, 0.86f, 0.7f, 0.2f, 0.09f, kBrown), Tri(0.52f, 0.14f, 0.86f, 0.24f, 0.66f, 0.48f, kGrey)}, 0},
        {"ICON_ACTION_DANGERSENSE_ON", 32, 32, 1, kDark, warning, 0},
        {"ICON_ACTION_DANGERSENSE_OFF", 32, 32, 1, kDark, warningOff, 0},
        {"ICON_ACTION_DEMOLISH", 32, 32, 1, kDark,
         {Rect(0.18f, 0.42f, 0.82f, 0.86f, kBrown), Rect(0.18f, 0.62f, 0.82f, 0.65f, kDark),
          Line(0.14f, 0.14f, 0.86f, 0.86f, 0.1f, kRed)}, 0},
        {"ICON_ACTION_CANON_DEPLOY", 32, 32, 1, kDark,
         with(canonBase, {Line(0.5f, 0.6f, 0.5f, 0.3f, 0.12f, kWhite), Tri(0.5f, 0.08f, 0.34f, 0.3f, 0.66f, 0.3f, kGreen)}), 0},
        {"ICON_ACTION_CANON_UNMOUNT", 32, 32, 1, kDark,
         with(canonBase, {Line(0.5f, 0.56f, 0.88f, 0.56f, 0.12f, kWhite), Tri(0.5f, 0.4f, 0.34f, 0.14f, 0.66f, 0.14f, kYellow)}), 0},
        {"ICON_ACTION_DETOXIFY", 32, 32, 1, kDark,
         {Disc(0.5f, 0.5f, 0.34f, kGreen), Rect(0.44f, 0.26f, 0.56f, 0.74f, kWhite), Rect(0.26f, 0.44f, 0.74f, 0.56f, kWhite)}, 0},
        {"ICON_ACTION_EMBARK", 32, 32, 1, kDark,
         with(truck, {Tri(0.42f, 0.36f, 0.26f, 0.12f, 0.58f, 0.12f, kWhite)}), 0},
        {"ICON_ACTION_EXTRICATE", 32, 32, 1, kDark,
         {Line(0.16f, 0.84f, 0.84f, 0.16f, 0.1f, kGrey), Disc(0.5f, 0.5f, 0.14f, kYellow), Rect(0.1f, 0.8f, 0.9f, 0.9f, kBrown)}, 0},
        {"ICON_ACTION_HEAL", 32, 32, 1, kDark,
         {Disc(0.5f, 0.5f, 0.38f, kWhite), Rect(0.42f, 0.2f, 0.58f, 0.8f, kRed), Rect(0.2f, 0.42f, 0.8f, 0.58f, kRed)}, 0},
        {"ICON_ACTION_GRAPPLIN", 32, 32, 1, kDark,
         {Line(0.5f, 0.08f, 0.5f, 0.7f, 0.06f, kWhite), Ring(0.5f, 0.72f, 0.2f, 0.07f, kGrey), Rect(0.28f, 0.5f, 0.72f, 0.7f, kDark)}, 0},
        {"ICON_ACTION_LADDER_DEPLOY", 32, 32, 1, kDark, with(ladder, {Tri(0.84f, 0.08f, 0.72f, 0.3f, 0.96f, 0.3f, kGreen)}), 0},
        {"ICON_ACTION_LADDER_LOWER", 32, 32, 1, kDark, with(ladder, {Tri(0.84f, 0.32f, 0.72f, 0.1f, 0.96f, 0.1f, kYellow)}), 0},
        {"ICON_ACTION_LAND", 32, 32, 1, kDark,
         {Tri(0.5f, 0.72f, 0.28f, 0.36f, 0.72f, 0.36f, kCyan), Rect(0.44f, 0.12f, 0.56f, 0.38f, kCyan),
          Rect(0.12f, 0.8f, 0.88f, 0.88f, kWhite)}, 0},
        {"ICON_ACTION_TAKEOFF", 32, 32, 1, kDark,
         {Tri(0.5f, 0.12f, 0.28f, 0.48f, 0.72f, 0.48f, kCyan), Rect(0.44f, 0.46f, 0.56f, 0.72f, kCyan),
          Rect(0.12f, 0.8f, 0.88f, 0.88f, kWhite)}, 0},
        {"ICON_ACTION_MOVE", 32, 32, 1, kDark,
         {Tri(0.86f, 0.5f, 0.5f, 0.2f, 0.5f, 0.8f, kWhite), Rect(0.14f, 0.42f, 0.52f, 0.58f, kWhite)}, 0},
        {"ICON_ACTION_REPAIR", 32, 32, 1, kDark,
         {Line(0.2f, 0.8f, 0.62f, 0.38f, 0.12f, kGrey), Ring(0.68f, 0.32f, 0.18f, 0.08f, kGrey)}, 0},
        {"ICON_ACTION_REQUISITION", 32, 32, 1, kDark,
         {Rect(0.24f, 0.14f, 0.76f, 0.86f, kWhite), Rect(0.32f, 0.3f, 0.68f, 0.34f, kBlack), Rect(0.32f, 0.46f, 0.68f, 0.5f, kBlack),
          Rect(0.32f, 0.62f, 0.6f, 0.66f, kBlack)}, 0},
        {"ICON_ACTION_RESCUE", 32, 32, 1, kDark,
         {Disc(0.4f, 0.24f, 0.11f, kWhite), Rect(0.3f, 0.36f, 0.5f, 0.84f, kWhite), Rect(0.62f, 0.52f, 0.72f, 0.84f, kGreen),
          Rect(0.54f, 0.62f, 0.8f, 0.72f, kGreen)}, 0},
        {"ICON_ACTION_RESISTCORROSION", 32, 32, 1, kDark,
         {Disc(0.5f, 0.6f, 0.24f, kGreen), Tri(0.5f, 0.14f, 0.28f, 0.54f, 0.72f, 0.54f, kGreen), Ring(0.5f, 0.5f, 0.44f, 0.06f, kYellow)}, 0},
        // The fire-resistance gauge: frame 0 full, frame 7 empty.
        {"ICON_ACTION_RESISTFIRE", 32, 32, 8, kDark, shield, 7},
        {"ICON_ACTION_RESUPPLY", 32, 32, 1, kDark,
         {Disc(0.5f, 0.62f, 0.24f, kBlue), Tri(0.5f, 0.12f, 0.28f, 0.56f, 0.72f, 0.56f, kBlue)}, 0},
        {"ICON_ACTION_SIREN", 32, 32, 1, kDark,
         {Disc(0.5f, 0.62f, 0.24f, kRed), Rect(0.22f, 0.62f, 0.78f, 0.86f, kGrey), Line(0.5f, 0.08f, 0.5f, 0.26f, 0.07f, kYellow),
          Line(0.12f, 0.3f, 0.24f, 0.4f, 0.07f, kYellow), Line(0.88f, 0.3f, 0.76f, 0.4f, 0.07f, kYellow)}, 0},
        {"ICON_ACTION_STOP", 32, 32, 1, kDark, {Rect(0.24f, 0.24f, 0.76f, 0.76f, kRed)}, 0},
        {"ICON_ACTION_UNLOAD", 32, 32, 1, kDark, with(truck, {Tri(0.96f, 0.24f, 0.74f, 0.08f, 0.74f, 0.4f, kWhite)}), 0},
        {"ICON_ACTION_USE", 32, 32, 1, kDark,
         {Disc(0.5f, 0.6f, 0.22f, kYellow), Line(0.5f, 0.6f, 0.78f, 0.18f, 0.08f, kWhite)}, 0},
        {"ICON_ACTION_VICTIMSENSE", 32, 32, 1, kDark,
         {Ring(0.42f, 0.42f, 0.26f, 0.08f, kWhite), Line(0.6f, 0.6f, 0.86f, 0.86f, 0.1f, kWhite)}, 0},
        {"ICON_ACTION_WALTERSHELTER", 32, 32, 1, kDark,
         {Ring(0.5f, 0.9f, 0.42f, 0.08f, kBlue), Disc(0.5f, 0.56f, 0.09f, kWhite), Rect(0.44f, 0.64f, 0.56f, 0.88f, kWhite)}, 0},
        {"ICON_ACTION_WATERWALL", 32, 32, 1, kDark,
         {Rect(0.16f, 0.2f, 0.26f, 0.84f, kBlue), Rect(0.36f, 0.14f, 0.46f, 0.84f, kBlue), Rect(0.56f, 0.2f, 0.66f, 0.84f, kBlue),
          Rect(0.76f, 0.14f, 0.86f, 0.84f, kBlue)}, 0},
    };
}

// The station symbols and backs, the unit symbols, the gauges and the demo units' pictures.
std::vector<Entry> PanelPictures()
{
    // Shapes replace the pixels below them, alpha included, and are not blended. The unit frames
    // rely on this: the inner rectangle of the selected back starts at 0.13, which leaves a
    // coloured edge 2 pixels wide in a 16-pixel cell, while 0.07 in the unselected one leaves 1
    // pixel.
    std::vector<Entry> out = {
        {"WID_STATION_ONSITE", 40, 40, 1, 0xFF1E5A2Eu, {Disc(0.5f, 0.5f, 0.26f, kGreen), Rect(0.44f, 0.2f, 0.56f, 0.8f, kWhite)}, 0},
        {"WID_STATION_INCOMING", 40, 40, 1, 0xFF5A4E1Eu,
         {Tri(0.84f, 0.5f, 0.5f, 0.22f, 0.5f, 0.78f, kYellow), Rect(0.16f, 0.42f, 0.52f, 0.58f, kYellow)}, 0},
        {"WID_STATION_AVAILABLE", 40, 40, 1, 0xFF1E3C6Eu,
         {Rect(0.42f, 0.18f, 0.58f, 0.82f, kWhite), Rect(0.18f, 0.42f, 0.82f, 0.58f, kWhite)}, 0},
        {"WID_STATION_LOCKED", 40, 40, 1, 0xFF3A3A3Au,
         {Rect(0.28f, 0.46f, 0.72f, 0.82f, kGrey), Ring(0.5f, 0.46f, 0.18f, 0.07f, kGrey), Rect(0.3f, 0.46f, 0.7f, 0.5f, kGrey)}, 0},
        {"WID_STATION_BACK_ONSITE", 16, 16, 1, 0xA01E3A28u, {}, 0},
        {"WID_STATION_BACK_INCOMING", 16, 16, 1, 0xA03A3418u, {}, 0},
        {"WID_STATION_BACK_AVAILABLE", 16, 16, 1, 0xA0182A48u, {}, 0},
        {"WID_STATION_BACK_LOCKED", 16, 16, 1, 0xA0282828u, {}, 0},
        {"WID_STATION_BACK_UNIT_SELECT", 16, 16, 1, 0xC040D0E0u, {Rect(0.13f, 0.13f, 0.87f, 0.87f, 0xC0102030u)}, 0},
        {"WID_STATION_BACK_UNIT_NOSELECT", 16, 16, 1, 0xC0404858u, {Rect(0.07f, 0.07f, 0.93f, 0.93f, 0xC0102030u)}, 0},
        {"WID_UNIT_BACK", 16, 16, 1, 0, {Rect(0.0f, 0.0f, 1.0f, 1.0f, 0x60203048u)}, 0},
        {"WID_REINFORCEMENT_AVAIL", 48, 48, 1, 0, {Ring(0.5f, 0.5f, 0.49f, 0.08f, kCyan)}, 0},
        {"WID_UNIT_SYMBOL_DEAD", 12, 12, 1, 0, {Disc(0.5f, 0.5f, 0.5f, kBlack), Line(0.25f, 0.25f, 0.75f, 0.75f, 0.18f, kWhite),
                                                Line(0.75f, 0.25f, 0.25f, 0.75f, 0.18f, kWhite)}, 0},
        {"WID_UNIT_SYMBOL_EMBARKED", 12, 12, 1, 0, {Rect(0.0f, 0.2f, 1.0f, 0.8f, kBlue), Rect(0.3f, 0.35f, 0.7f, 0.65f, kWhite)}, 0},
        {"WID_UNIT_SYMBOL_RESCUE", 12, 12, 1, 0, {Disc(0.5f, 0.5f, 0.5f, kWhite), Rect(0.38f, 0.12f, 0.62f, 0.88f, kGreen),
                                                  Rect(0.12f, 0.38f, 0.88f, 0.62f, kGreen)}, 0},
        {"WID_UNIT_SYMBOL_IDLE", 12, 12, 1, 0, {Disc(0.2f, 0.7f, 0.13f, kWhite), Disc(0.5f, 0.7f, 0.13f, kWhite),
                                                Disc(0.8f, 0.7f, 0.13f, kWhite)}, 0},
        {"WID_UNIT_SYMBOL_FIRE", 12, 12, 1, 0, {Tri(0.5f, 0.0f, 0.05f, 1.0f, 0.95f, 1.0f, kOrange), Disc(0.5f, 0.78f, 0.2f, kYellow)}, 0},
        {"WID_UNIT_SYMBOL_CORROSIVE_SMOKE", 12, 12, 1, 0, {Disc(0.35f, 0.55f, 0.3f, 0xFF70A040u), Disc(0.65f, 0.45f, 0.3f, 0xFF70A040u),
                                                           Disc(0.5f, 0.5f, 0.12f, kYellow)}, 0},
        {"WID_AUTO_ACTION", 12, 12, 16, 0, {Ring(0.5f, 0.5f, 0.5f, 0.18f, kCyan)}, 0},
        {"WID_PRO_RESERVE", 16, 4, 1, kBlue, {}, 0},
        {"WID_PRO_FOAM", 16, 4, 1, 0xFFF0F0F0u, {}, 0},
        {"WID_PRO_POWDER", 16, 4, 1, kPink, {}, 0},
        {"WID_PRO_METAL", 16, 4, 1, 0xFFB0B0B8u, {}, 0},
    };
    // Passenger counts: one yellow dot per passenger, up to nine.
    static const char* const kPassengers[9] = {
        "WID_UNIT_SYMBOL_PASSENGER1", "WID_UNIT_SYMBOL_PASSENGER2", "WID_UNIT_SYMBOL_PASSENGER3",
        "WID_UNIT_SYMBOL_PASSENGER4", "WID_UNIT_SYMBOL_PASSENGER5", "WID_UNIT_SYMBOL_PASSENGER6",
        "WID_UNIT_SYMBOL_PASSENGER7", "WID_UNIT_SYMBOL_PASSENGER8", "WID_UNIT_SYMBOL_PASSENGER9"};
    // The count is part of the picture, so each number needs its own entry; kPassengers is indexed
    // from 0 and n from 1.
    for (int n = 1; n <= 9; ++n)
    {
        Picture dots = {Rect(0.0f, 0.0f, 1.0f, 1.0f, 0xFF303030u)};
        // Fills a grid of three columns row by row, at 0.2, 0.5 and 0.8. The fifth dot has i = 4,
        // so column 1 and row 1, the centre of the cell.
        for (int i = 0; i < n; ++i)
            dots.push_back(Disc(0.2f + 0.3f * float(i % 3), 0.2f + 0.3f * float(i / 3), 0.12f, kYellow));
        out.push_back({kPassengers[n - 1], 12, 12, 1, 0, dots, 0});
    }
    // The demo units: a fireman (helmet and coat) and a truck, small in the frames, big in the hint.
    const Picture fireman = {Disc(0.5f, 0.34f, 0.16f, 0xFFF0C090u), Tri(0.5f, 0.06f, 0.22f, 0.28f, 0.78f, 0.28f, kYellow),
                             Rect(0.26f, 0.52f, 0.74f, 0.96f, 0xFF203060u), Rect(0.26f, 0.7f, 0.74f, 0.74f, kYellow)};
    const Picture truck = {Rect(0.06f, 0.36f, 0.7f, 0.74f, kRed), Rect(0.7f, 0.46f, 0.94f, 0.74f, kRed),
                           Rect(0.74f, 0.5f, 0.88f, 0.6f, kCyan), Line(0.1f, 0.3f, 0.64f, 0.3f, 0.06f, kWhite),
                           Disc(0.24f, 0.78f, 0.1f, kBlack), Disc(0.76f, 0.78f, 0.1f, kBlack)};
    // The same pictures serve both sizes because shapes are in cell units: the helmet's 0.5 is
    // pixel 14 of 28 and pixel 32 of 64.
    out.push_back({"ICO_FIREMAN_SMALL", 28, 28, 1, 0xFF2A3A58u, fireman, 0});
    out.push_back({"ICO_TRUCK_SMALL", 28, 28, 1, 0xFF2A3A58u, truck, 0});
    out.push_back({"ICO_FIREMAN_BIG", 64, 64, 1, 0xFF2A3A58u, fireman, 0});
    out.push_back({"ICO_TRUCK_BIG", 64, 64, 1, 0xFF2A3A58u, truck, 0});
    return out;
}

// Every entry with its place: rows of the atlas filled left to right (an entry's frames side by side).
struct Placed
{
    Entry entry;
    // Top left pixel of frame 0 in the atlas; frame f starts f * width further right.
    int32_t x, y;
};
// Packs all entries once, in list order, and hands out the same table afterwards. Adding or
// resizing an entry moves those after it, which changes the image and the graphic rows together.
const std::vector<Placed>& Atlas()
{
    static const std::vector<Placed> placed = [] {
        std::vector<Entry> all = ActionIcons();
        for (Entry& e : PanelPictures())
            all.push_back(std::move(e));
        std::vector<Placed> out;
        int32_t x = 0, y = 0, rowHeight = 0;
        for (Entry& e : all)
        {
            // The whole strip is placed as a unit, so that an animation is not split over two
            // rows.
            const int32_t width = e.width * e.frames;
            // Starts a new row below the tallest entry of the current one. ICO_FIREMAN_BIG meets x
            // = 468, and 468 + 64 is over 512, so it goes to x 0, y 112 + 28 = 140. A strip that
            // ends exactly at 512 still fits.
            if (x + width > kAtlasWidth)
                x = 0, y += rowHeight, rowHeight = 0;
            out.push_back({std::move(e), x, y});
            x += width;
            // Read from out, as e has just been moved from.
            rowHeight = std::max(rowHeight, out.back().entry.height);
        }
        return out;
    }();
    return placed;
}

// Paints each frame pixel by pixel: back, border, shapes, then the gauge and turning effects. The
// later steps test the colour left by the earlier ones, so their order must stay.
std::vector<uint32_t> AtlasImage()
{
    // Zero is fully transparent, so the unused parts of the atlas and the cells without a back
    // stay clear.
    std::vector<uint32_t> image(size_t(kAtlasWidth) * kAtlasHeight, 0u);
    for (const Placed& p : Atlas())
    {
        const Entry& e = p.entry;
        for (int32_t frame = 0; frame < e.frames; ++frame)
            for (int32_t y = 0; y < e.height; ++y)
                for (int32_t x = 0; x < e.width; ++x)
                {
                    // Samples at the pixel's centre, so a picture is symmetrical in its cell: with
                    // 32 pixels the first u is 0.015625 and the last 0.984375.
                    const float u = (float(x) + 0.5f) / float(e.width), v = (float(y) + 0.5f) / float(e.height);
                    uint32_t c = e.back;
                    if (e.back >> 24 == 0xFF && (x == 0 || y == 0 || x == e.width - 1 || y == e.height - 1))
                        c = 0xFF6A7A98u; // the lighter border of a filled cell
                    // No early exit: the last shape that covers the point gives the colour, so
                    // shapes may also cover the border.
                    for (const Shape& s : e.picture)
                        if (Covers(s, u, v))
                            c = s.colour;
                    // Greys from the top down. With gauge 7, frame 3 greys v below 3 / 7, the
                    // upper 14 of 32 rows. Pixels of the back are skipped, but the border has
                    // another colour and is greyed as well.
                    if (e.gauge > 0 && c != e.back && v < float(frame) / float(e.gauge))
                        c = 0xFF505050u; // the spent part of the gauge
                    // The frame count is what selects this effect, so another entry with 16 frames
                    // would turn too. The transparent pixels in and around the ring are left
                    // alone.
                    if (e.frames == 16 && c != 0) // the auto marker turns: a bright quarter moves round
                    {
                        // Shifts the result of atan2 from -pi..pi to 0..2 pi. Zero points left
                        // and, as v grows downwards, the angle grows clockwise.
                        const float angle = std::atan2(v - 0.5f, u - 0.5f) + 3.14159265f;
                        // Despite its name this is a sixteenth of the turn, 0 to 15; the mask
                        // brings the 16 of a full turn back to 0.
                        const int32_t quarter = int32_t(angle / (2.0f * 3.14159265f) * 16.0f) & 15;
                        // Keeps four sectors bright, from frame to frame + 3, and dims the others.
                        // The mask makes this work across the seam: in frame 14, sector 1 gives
                        // -13 & 15 = 3 and is bright, so 14, 15, 0 and 1 are lit.
                        if (((quarter - frame) & 15) > 3)
                            c = 0xFF206070u;
                    }
                    image[size_t(p.y + y) * kAtlasWidth + size_t(p.x + frame * e.width + x)] = c;
                }
    }
    return image;
}

// ---- widgets ---------------------------------------------------------------------------------------

std::string Size(float x, float y, float w, float h)
{
    const auto n = [](float v) {
        std::string s = std::to_string(v);
        // to_string writes six decimals, so 47 comes as 47.000000. The erase stops at the point,
        // which protects the zeros of a number such as 360, and the next step drops the point
        // itself.
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        return s;
    };
    return n(x) + " " + n(y) + " " + n(w) + " " + n(h);
}

// Shared key pairs for the rows below. They are built at program start, so the widget functions
// must not be called from another file's static initialiser.
const std::pair<std::string, std::string> kShown = {"VISIBLE", "1"}, kHidden = {"VISIBLE", "0"};
const std::pair<std::string, std::string> kOn = {"ENABLE", "1"}, kOff = {"ENABLE", "0"};

Keys Text(const char* font, const char* justify)
{
    return {{"TEXT_FONT", font}, {"TEXT_HEIGHT", "0"}, {"TEXT_COLOR", "255 255 255 255"}, {"TEXT_JUSTIFY", justify}};
}
// Appends b to a copy of a. Order is kept and equal keys are not merged, so the two lists should
// not share a key.
Keys Join(Keys a, const Keys& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The action panel at the bottom right (kept there on any screen): the toggles over a row of nine
// 36-pixel slots.
void ActionWidgets(std::vector<cgWidgetRow>& rows)
{
    // The area is pushed before its children, and each slot's parent before what hangs on it; keep
    // this order when adding rows. Its right edge is 436 + 360 = 796 and its lower edge 516 + 80 =
    // 596.
    rows.push_back({"WID_ACTION_AREA", "Widget", "WID_WORKSPACE",
                    {{"SIZE", "436 516 360 80"}, kHidden, kOff, {"ALIGN_RIGHT", "1"}, {"ALIGN_DOWN", "1"},
                     {"BACK_COLOR", "20 28 44 200"},
                     {"BORDER_COLOR", "120 140 170 255"}}});
    const char* toggles[3][2] = {{"BUT_TOGGLE_HEROIC_BEHAVIOR", "&BehaviorHeroic"},
                                 {"BUT_TOGGLE_OFFENSIVE_BEHAVIOR", "&BehaviorOffensive"},
                                 {"BUT_TOGGLE_DEFENSIVE_BEHAVIOR", "&BehaviorDefensive"}};
    // Three toggles of 114 pixels in steps of 119 start at 4, 123 and 242; the last ends at 356,
    // which leaves the same 4-pixel margin as on the left.
    for (int i = 0; i < 3; ++i)
        rows.push_back({toggles[i][0], "Button", "WID_ACTION_AREA",
                        Join({{"SIZE", Size(4.0f + 119.0f * float(i), 4, 114, 24)}, kShown, kOn, {"TEXTURE", "SKIN_BUTTON"},
                              {"TEXT", toggles[i][1]}},
                             Text("Data/Fonte/Font12.fnt", "CENTER"))});
    for (int n = 1; n <= 9; ++n)
    {
        // A step of 39 is a 36-pixel slot and a 3-pixel gap, so slot 9 starts at 316 and ends at
        // 352 of 360. Slot 1 is at 4 36, the place also written into WID_CURRENT_ACTION, so move
        // both together.
        const float x = 4.0f + 39.0f * float(n - 1);
        const std::string k = std::to_string(n);
        // The icon on the button and the auto marker on the icon: a child is drawn in front of its parent.
        rows.push_back({"BUT_ACTION_" + k, "Button", "WID_ACTION_AREA",
                        {{"SIZE", Size(x, 36, 36, 36)}, kHidden, kOn, {"TEXTURE", "SKIN_BUTTON"}}});
        // The 32-pixel icon sits 2 pixels inside its 36-pixel button. It has no texture in this
        // row, as the picture depends on the action.
        rows.push_back({"WID_ICON_ACTION_" + k, "Widget", "BUT_ACTION_" + k, {{"SIZE", "2 2 32 32"}, kHidden, kOff}});
        // 20 + 12 = 32, so the marker touches the icon's upper right corner.
        rows.push_back({"WID_AUTO_ACTION_" + k, "Widget", "WID_ICON_ACTION_" + k,
                        {{"SIZE", "20 0 12 12"}, kHidden, kOff, {"TEXTURE", "WID_AUTO_ACTION"}}});
        // 32 + 4 = 36: the bar takes the lowest strip of the button.
        rows.push_back({"PRO_ACTION_" + k, "Progress", "BUT_ACTION_" + k, {{"SIZE", "0 32 36 4"}, kHidden, kOff}});
    }
    // In front of the slots' buttons, icons and markers (depths 0.997 to 0.995 below the area's 0.998).
    rows.push_back({"WID_CURRENT_ACTION", "Widget", "WID_ACTION_AREA",
                    {{"SIZE", "4 36 36 36"}, kHidden, kOff, {"TEXTURE", "WID_HILITE_SQUARE"}, {"ZPRIORITY", "0.9945"}}});
}

// The unit control column at the bottom left (kept there on any screen): five station panels of 46
// pixels, each a 40-pixel symbol and ten 32 x 44 unit frames. Hidden containers are disabled too (the
// panels enable what they show): a hidden widget would otherwise still take the pointer's focus.
// Siblings share a depth (a widget's is its parent's less 0.001, from the workspace's 0.999 down): the
// backs and the ring are set behind their siblings, the state symbols are children of the icon.
void StationWidgets(std::vector<cgWidgetRow>& rows)
{
    rows.push_back({"WID_UNIT_CONTROL", "Widget", "WID_WORKSPACE",
                    {{"SIZE", "4 360 366 236"}, kHidden, kOff, {"ALIGN_LEFT", "1"}, {"ALIGN_DOWN", "1"}}});
    // Panels of 46 pixels in steps of 47 from y 1; the last starts at 189 and ends at 235 of the
    // container's 236.
    for (int k = 0; k < 5; ++k)
    {
        // Stations are numbered from 0 but units and action slots from 1; code that looks widgets
        // up by name must follow both.
        const std::string s = "WID_STATION" + std::to_string(k);
        rows.push_back({s, "Widget", "WID_UNIT_CONTROL", {{"SIZE", Size(1, 1.0f + 47.0f * float(k), 364, 46)}, kHidden, kOff}});
        // Larger depths lie further back. The station is at 0.997 and its children at 0.996, so
        // 0.9975 puts this back behind them all, and the ring's 0.9965 falls between the back and
        // the symbol.
        rows.push_back({s + "_UNITS_BACK", "Widget", s,
                        {{"SIZE", "0 0 364 46"}, kHidden, kOn, {"TEXTURE", "WID_STATION_BACK_ONSITE"}, {"ZPRIORITY", "0.9975"}}});
        // The ring round an available station's symbol, behind the symbol so that the symbol takes the click.
        rows.push_back({"WID_REINFORCEMENT_AVAIL" + std::to_string(k), "Widget", s,
                        {{"SIZE", "0 0 46 46"}, kHidden, kOff, {"TEXTURE", "WID_REINFORCEMENT_AVAIL"}, {"ZPRIORITY", "0.9965"}}});
        // Shown and enabled from the start, unlike its panel, so it appears as soon as the panel
        // is shown. The locked picture is the starting state.
        rows.push_back({s + "_SYMBOL", "Button", s, {{"SIZE", "1 3 40 40"}, kShown, kOn, {"TEXTURE", "WID_STATION_LOCKED"}}});
        rows.push_back({s + "_CODENAME", "Widget", s,
                        Join({{"SIZE", "1 3 40 12"}, kShown, kOff}, Text("Data/Fonte/Font12.fnt", "CENTER"))});
        rows.push_back({s + "_ETA", "Widget", s, Join({{"SIZE", "1 30 40 12"}, kHidden, kOff}, Text("Data/Fonte/Font12.fnt", "CENTER"))});
        rows.push_back({"PRO_STATION" + std::to_string(k) + "_REMAINING_TIME", "Progress", s,
                        {{"SIZE", "3 40 36 4"}, kHidden, kOff, {"PB_TEXTURE", "WID_PRO_RESERVE"}}});
        // Ten frames of 32 pixels without a gap, from x 42, just right of the symbol that ends at
        // 41; the tenth starts at 330 and ends at 362 of 364.
        for (int n = 1; n <= 10; ++n)
        {
            // The common stem of the unit's widget names: station 0, unit 1 gives UNIT0_1, then
            // WID_UNIT0_1, BUT_UNIT0_1 and PRO_UNIT0_1_LIFE.
            const std::string u = "UNIT" + std::to_string(k) + "_" + std::to_string(n);
            const std::string frame = "WID_" + u;
            rows.push_back({frame, "Widget", s,
                            {{"SIZE", Size(42.0f + 32.0f * float(n - 1), 1, 32, 44)}, kHidden, kOff,
                             {"TEXTURE", "WID_STATION_BACK_UNIT_NOSELECT"}}});
            // Between the frame at 0.996 and its other children at 0.995, so it covers the frame's
            // middle but not the icon and bars.
            rows.push_back({frame + "_BACK", "Widget", frame,
                            {{"SIZE", "2 2 28 40"}, kHidden, kOff, {"TEXTURE", "WID_UNIT_BACK"}, {"ZPRIORITY", "0.9955"}}});
            rows.push_back({"BUT_" + u, "Button", frame, {{"SIZE", "1 1 30 30"}, kHidden, kOn}});
            rows.push_back({frame + "_ICON", "Widget", frame, {{"SIZE", "2 2 28 28"}, kShown, kOff}});
            // The three bars are 3 pixels high at y 32, 36 and 40, one pixel apart, below the icon
            // that ends at 30; the last ends at 43 of 44.
            rows.push_back({"PRO_" + u + "_STAMINA", "Progress", frame, {{"SIZE", "2 32 28 3"}, kShown, kOff}});
            rows.push_back({"PRO_" + u + "_LIFE", "Progress", frame, {{"SIZE", "2 36 28 3"}, kShown, kOff}});
            rows.push_back({"PRO_" + u + "_RESERVE", "Progress", frame,
                            {{"SIZE", "2 40 28 3"}, kShown, kOff, {"PB_TEXTURE", "WID_PRO_RESERVE"}}});
            // As children of the icon the two symbols lie in front of it. At x 0 and 16 they fill
            // its upper corners: 16 + 12 = 28, the icon's width.
            rows.push_back({frame + "_SYMBOL1", "Widget", frame + "_ICON", {{"SIZE", "0 0 12 12"}, kHidden, kOff}});
            rows.push_back({frame + "_SYMBOL2", "Widget", frame + "_ICON", {{"SIZE", "16 0 12 12"}, kHidden, kOff}});
        }
    }
}
} // namespace

// Builds a new list on each call, which the caller may change freely. The two panels have separate
// containers under the workspace, so neither depends on the other's rows.
std::vector<cgWidgetRow> cgUnitPanelWidgets()
{
    std::vector<cgWidgetRow> rows;
    StationWidgets(rows);
    ActionWidgets(rows);
    return rows;
}

// The keys with their English texts. The three behaviour keys must match those in ActionWidgets,
// where the toggles name them as their text.
const std::vector<cgLocRow>& cgUnitPanelTexts()
{
    static const std::vector<cgLocRow> rows = {
        // The action icons' hints.
        {"&ActionAttackFire", "Attack the fire"},
        {"&ActionBreak", "Break through"},
        {"&ActionDangerSense", "Sense danger"},
        {"&ActionDemolish", "Demolish"},
        {"&ActionDeployCanon", "Deploy or fold the water canon"},
        {"&ActionDetoxify", "Detoxify"},
        {"&ActionEmbark", "Get in a vehicle"},
        {"&ActionExtricate", "Free a trapped person"},
        {"&ActionHeal", "Give first aid"},
        {"&ActionGrapplin", "Climb with the grapnel"},
        {"&ActionLadder", "Raise or fold the ladder"},
        {"&ActionLand", "Land or take off"},
        {"&ActionMove", "Move"},
        {"&ActionRepair", "Repair"},
        {"&ActionRequisition", "Requisition"},
        {"&ActionRescue", "Carry a victim to safety"},
        {"&ActionResistCorrosion", "Corrosion resistance"},
        {"&ActionResistFire", "Fire resistance"},
        {"&ActionResupply", "Refill (right click: refill by itself)"},
        {"&ActionSiren", "Siren"},
        {"&ActionStop", "Stop"},
        {"&ActionUnload", "Let everybody out"},
        {"&ActionUse", "Use"},
        {"&ActionVictimSense", "Search for victims"},
        {"&ActionWaterShelter", "Water shelter"},
        {"&ActionWaterWall", "Water wall"},
        // The behaviour toggles.
        {"&BehaviorHeroic", "Heroic"},
        {"&BehaviorOffensive", "Offensive"},
        {"&BehaviorDefensive", "Defensive"},
        // The fire stations.
        {"&ETA_minutes", "min"},
        {"&ReinforcementOnSite", "on site"},
        {"&ReinforcementIncoming", "on its way"},
        {"&ReinforcementAvailable", "available: click to call"},
        {"&ReinforcementLocked", "not available"},
        {"&ReinforcementCalled", "Reinforcements called"},
        {"&ReinforcementArrived", "Reinforcements have arrived"},
        {"&Fireman_Plural", "Firemen"},
        {"&Truck_Plural", "Fire trucks"},
    };
    return rows;
}

// Turns the packed places into graphic rows. The width is that of one frame, with the count beside
// it: ICON_ACTION_RESISTFIRE is at 160 32, 32 wide with 8 frames, and so occupies x 160 to 416.
const std::vector<cgGraphicRow>& cgUnitPanelGraphics()
{
    static const std::vector<cgGraphicRow> rows = [] {
        std::vector<cgGraphicRow> out;
        for (const Placed& p : Atlas())
            out.push_back({p.entry.name, kAtlasFile, p.x, p.y, p.entry.width, p.entry.height, p.entry.frames});
        return out;
    }();
    return rows;
}

// Paints and encodes the image on the first call and keeps the result, so later calls cost nothing
// and return the same bytes.
const cgOverlayFile& cgUnitPanelAtlas()
{
    static const cgOverlayFile file = {kAtlasFile, cgTgaFile(kAtlasWidth, kAtlasHeight, AtlasImage())};
    return file;
}

// Takes the rows by value and returns them with the panel texts at the end. Keys already present
// are not looked for, so the caller's rows must not contain them.
std::vector<cgLocRow> cgWithUnitPanelTexts(std::vector<cgLocRow> rows)
{
    // Two calls are fine here because both return the same static table; iterators from two
    // separate copies would not form a range.
    rows.insert(rows.end(), cgUnitPanelTexts().begin(), cgUnitPanelTexts().end());
    return rows;
}

// The same for the graphic rows: the caller's order is kept and the atlas rows follow, with no
// search for equal names.
std::vector<cgGraphicRow> cgWithUnitPanelGraphics(std::vector<cgGraphicRow> rows)
{
    rows.insert(rows.end(), cgUnitPanelGraphics().begin(), cgUnitPanelGraphics().end());
    return rows;
}
