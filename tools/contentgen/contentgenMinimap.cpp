#include "tools/contentgen/contentgenMinimap.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
using Keys = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kAtlas = "Data/Overlay/Textures/MinimapPanel.tga";
constexpr const char* kMissionFile = "Data/Overlay/Textures/MissionDemo.tga";
constexpr const char* kFont12 = "Data/Fonte/Font12.fnt";
// The map widget's size: the picture covers one more row and column than the widget.
constexpr int kMap = 148;
constexpr uint32_t kPicture = 256;

const std::pair<std::string, std::string> kShown = {"VISIBLE", "1"}, kHidden = {"VISIBLE", "0"};
const std::pair<std::string, std::string> kOn = {"ENABLE", "1"}, kOff = {"ENABLE", "0"};

std::string Size(int x, int y, int w, int h)
{
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h);
}

uint32_t Argb(int a, int r, int g, int b)
{
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The demo level's layout (cm): a 100 x 100 cell floor with the house at x 7200 to 8000, y 6200 to
// 7000, its porch on the south side; the start camera's road comes up from the south-west.
constexpr float kLevel = 10000.0f;

// The colour of the demo level seen from above at (x, y) (cm), for a picture of `pixel` cm a pixel:
// grass with a faint line every 10 m, the path, the house and its porch.
uint32_t LevelColour(float x, float y, float pixel)
{
    // Grass, with a faint line every 10 m.
    const bool grid = std::fmod(x, 1000.0f) < pixel || std::fmod(y, 1000.0f) < pixel;
    uint32_t c = grid ? Argb(255, 70, 104, 58) : Argb(255, 82, 118, 66);
    // The path from the south-west to the porch, 3 m wide.
    const float along = (x - 5869.0f) * 0.5f + (y - 3077.0f) * 0.8660254f;
    const float across = (x - 5869.0f) * 0.8660254f - (y - 3077.0f) * 0.5f;
    if (along > -4000.0f && along < 3300.0f && std::fabs(across) < 150.0f)
        c = Argb(255, 150, 140, 120);
    // The house: a dark roof with a light outline, the porch a lighter strip.
    if (x >= 7200.0f && x <= 8000.0f && y >= 6200.0f && y <= 7000.0f)
    {
        const bool edge = x < 7270.0f || x > 7930.0f || y < 6270.0f || y > 6930.0f;
        c = edge ? Argb(255, 220, 210, 190) : Argb(255, 120, 52, 40);
    }
    else if (x >= 7400.0f && x <= 7800.0f && y >= 5950.0f && y < 6200.0f)
        c = Argb(255, 180, 160, 130);
    return c;
}

std::vector<uint32_t> DemoPicture()
{
    std::vector<uint32_t> image(kPicture * kPicture, 0);
    const auto world = [](int px, int py, float& x, float& y) {
        x = (float(px) + 0.5f) / float(kMap) * kLevel;
        y = (float(kMap) - float(py) - 0.5f) / float(kMap) * kLevel;
    };
    for (int py = 0; py <= kMap; ++py)
        for (int px = 0; px <= kMap; ++px)
        {
            float x = 0.0f, y = 0.0f;
            world(px, py, x, y);
            uint32_t c = LevelColour(x, y, kLevel / float(kMap));
            // The level's border.
            if (px == 0 || py == 0 || px == kMap || py == kMap)
                c = Argb(255, 30, 40, 30);
            image[size_t(py) * kPicture + size_t(px)] = c;
        }
    return image;
}

// The campaign page's picture of the demo mission (kMissionWidth x kMissionHeight in the top-left
// corner of a kPicture square): the house and its surroundings seen from above at 30 cm a pixel,
// north up, the level's east edge at the right, and the fire burning at the west gable (the level's
// hot point) with its smoke blown east.
constexpr int kMissionWidth = 220, kMissionHeight = 150;
constexpr float kMissionScale = 30.0f;                     // cm a pixel
constexpr float kMissionLeft = kLevel - kMissionWidth * kMissionScale; // the east edge at the right
constexpr float kMissionTop = 8700.0f;
constexpr float kFireX = 7120.0f, kFireY = 6450.0f;

uint32_t Blend(uint32_t under, int r, int g, int b, float alpha)
{
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    const auto mix = [alpha](uint32_t from, int to) {
        return int(std::lround(float(from & 0xFF) * (1.0f - alpha) + float(to) * alpha));
    };
    return Argb(255, mix(under >> 16, r), mix(under >> 8, g), mix(under, b));
}

std::vector<uint32_t> MissionPicture()
{
    std::vector<uint32_t> image(kPicture * kPicture, 0);
    for (int py = 0; py < kMissionHeight; ++py)
        for (int px = 0; px < kMissionWidth; ++px)
        {
            const float x = kMissionLeft + (float(px) + 0.5f) * kMissionScale;
            const float y = kMissionTop - (float(py) + 0.5f) * kMissionScale;
            uint32_t c = LevelColour(x, y, kMissionScale);
            // Smoke drifting east from the fire, widening and thinning as it goes.
            const float east = x - kFireX, north = y - kFireY;
            if (east > 0.0f)
            {
                const float width = 250.0f + east * 0.35f;
                const float density = std::exp(-(north * north) / (width * width)) * std::exp(-east / 2500.0f);
                c = Blend(c, 90, 90, 95, 0.7f * density);
            }
            // The fire: a red glow round a yellow core.
            const float distance = std::sqrt(east * east + north * north);
            c = Blend(c, 230, 70, 20, 1.0f - distance / 420.0f);
            c = Blend(c, 255, 210, 80, 1.0f - distance / 160.0f);
            // A thin frame.
            if (px == 0 || py == 0 || px == kMissionWidth - 1 || py == kMissionHeight - 1)
                c = Argb(255, 30, 40, 30);
            image[size_t(py) * kPicture + size_t(px)] = c;
        }
    return image;
}

// A 32 x 32 ring: white (the minimap tints it) for instant markers, and for objectives a gold ring
// round a red centre.
std::vector<uint32_t> Marker(bool objective)
{
    std::vector<uint32_t> image(32 * 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const float d = std::hypot(float(x) - 15.5f, float(y) - 15.5f);
            uint32_t c = 0;
            if (d <= 15.5f && d >= 12.0f)
                c = objective ? Argb(255, 255, 210, 40) : Argb(255, 255, 255, 255);
            else if (d < 12.0f && d >= 10.5f)
                c = Argb(200, 0, 0, 0);
            else if (objective && d < 5.0f)
                c = Argb(255, 230, 40, 30);
            else if (!objective && d < 3.0f)
                c = Argb(255, 255, 255, 255);
            image[size_t(y) * 32 + size_t(x)] = c;
        }
    return image;
}

// The highlight round the objectives button: a gold frame, 26 x 26, in a 32 x 32 atlas.
std::vector<uint32_t> Atlas()
{
    std::vector<uint32_t> image(32 * 32, 0);
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 26; ++x)
            if (x < 3 || y < 3 || x > 22 || y > 22)
                image[size_t(y) * 32 + size_t(x)] = Argb(255, 255, 210, 40);
    return image;
}

Keys Button(int x, int y, const char* label, const char* hint)
{
    return {{"SIZE", Size(x, y, 22, 22)}, kShown, kOn, {"TEXTURE", "SKIN_BUTTON"}, {"TEXT", label}, {"HINT", hint},
            {"TEXT_FONT", kFont12}, {"TEXT_HEIGHT", "0"}, {"TEXT_COLOR", "255 255 255 255"}, {"TEXT_JUSTIFY", "CENTER"}};
}
} // namespace

std::vector<cgWidgetRow> cgMinimapWidgets()
{
    std::vector<cgWidgetRow> rows;
    // The frame at the top right (kept there on any screen), hidden and disabled until the panel shows
    // it: the map, then a row of six buttons under it.
    rows.push_back({"WID_MAP_AREA", "Widget", "WID_WORKSPACE",
                    {{"SIZE", Size(640, 4, 156, 184)}, kHidden, kOff, {"ALIGN_RIGHT", "1"}, {"ALIGN_UP", "1"},
                     {"BACK_COLOR", "16 22 34 220"}, {"BORDER_COLOR", "120 160 210 255"}}});
    rows.push_back({"WID_MINIMAP_DUMMY", "Widget", "WID_MAP_AREA", {{"SIZE", Size(4, 4, kMap, kMap)}, kShown, kOn}});
    const char* buttons[6][3] = {{"BUT_CAMERA_ZOOM_IN", "+", "&MinimapZoomIn"},
                                 {"BUT_CAMERA_ZOOM_OUT", "-", "&MinimapZoomOut"},
                                 {"BUT_CAMERA_ROTATE_LEFT", "<", "&MinimapRotateLeft"},
                                 {"BUT_CAMERA_ROTATE_RIGHT", ">", "&MinimapRotateRight"},
                                 {"BUT_INFO", "?", "&MinimapObjectives"},
                                 {"BUT_MENU", "=", "&MinimapMenu"}};
    for (int i = 0; i < 6; ++i)
        rows.push_back({buttons[i][0], "Button", "WID_MAP_AREA", Button(4 + 25 * i, 157, buttons[i][1], buttons[i][2])});
    // Round the objectives button, in front of it; it pulses for a while when an objective is added.
    rows.push_back({"WID_OBJECTIVES_HIGHLIGHT", "Widget", "WID_MAP_AREA",
                    {{"SIZE", Size(102, 155, 26, 26)}, kHidden, kOff, {"TEXTURE", "WID_OBJECTIVES_HIGHLIGHT"}}});
    return rows;
}

const std::vector<cgLocRow>& cgMinimapTexts()
{
    static const std::vector<cgLocRow> rows = {
        {"&MinimapZoomIn", "Zoom in"},
        {"&MinimapZoomOut", "Zoom out"},
        {"&MinimapRotateLeft", "Turn the camera left"},
        {"&MinimapRotateRight", "Turn the camera right"},
        {"&MinimapObjectives", "Objectives"},
        {"&MinimapMenu", "Game menu"},
    };
    return rows;
}

const std::vector<cgGraphicRow>& cgMinimapGraphics()
{
    static const std::vector<cgGraphicRow> rows = {
        {"WID_OBJECTIVES_HIGHLIGHT", kAtlas, 0, 0, 26, 26, 1},
        {"MISSION_DEMO_IMAGE", kMissionFile, 0, 0, kMissionWidth, kMissionHeight, 1},
    };
    return rows;
}

std::vector<cgOverlayFile> cgMinimapFiles()
{
    return {
        {kAtlas, cgTgaFile(32, 32, Atlas())},
        {"Data/Overlay/Textures/Focus_Instant.tga", cgTgaFile(32, 32, Marker(false))},
        {"Data/Overlay/Textures/Focus_Objective.tga", cgTgaFile(32, 32, Marker(true))},
        {"Data/Overlay/Textures/DemoMinimap.tga", cgTgaFile(kPicture, kPicture, DemoPicture())},
        {kMissionFile, cgTgaFile(kPicture, kPicture, MissionPicture())},
    };
}
