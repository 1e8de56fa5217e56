// The mouse pointer's 23 frames, by the kind the play cursor shows:
//    0 menu pointer         1 plain pointer     2 use              3 rescue, carry
//    4 break                5 move              6 drop             7 heal
//    8 attack the fire      9 (unused)         10 force watering  11 ladder
//   12 grappling hook      13 refused          14 embark          15 resupply
//   16 extricate           17 water wall       18 cannon (idle)   19 cannon (running)
//   20 demolish            21 detoxify         22 repair
// The hot spot is each frame's top-left corner. Frames 0 and 1 are a large white arrow pointing there:
// 0 is the pointer of the menus (the menus show it from their start), which the play view also shows
// after a mission's start and while the water bombers' target is chosen (the target marker in the
// level shows the aim). Every other frame is a small arrow there and, below and right of it, a
// pictogram of its order in its own colour and shape, outlined in black so it reads on any ground.
#include "tools/contentgen/contentgenCursors.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
constexpr int32_t N = 32;
constexpr uint32_t BLACK = 0xFF000000u, WHITE = 0xFFFFFFFFu;

struct Frame
{
    uint32_t px[N][N] = {};

    // Paints every pixel whose centre passes the test.
    void Fill(uint32_t colour, const std::function<bool(float, float)>& inside)
    {
        for (int32_t y = 0; y < N; ++y)
            for (int32_t x = 0; x < N; ++x)
                if (inside(float(x) + 0.5f, float(y) + 0.5f))
                    px[y][x] = colour;
    }
    void Disc(float cx, float cy, float r, uint32_t colour)
    {
        Fill(colour, [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
    }
    void Ring(float cx, float cy, float r0, float r1, uint32_t colour)
    {
        Fill(colour, [=](float x, float y) {
            const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            return d >= r0 && d <= r1;
        });
    }
    void Rect(float x0, float y0, float x1, float y1, uint32_t colour)
    {
        Fill(colour, [=](float x, float y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; });
    }
    // A stroke of half width w from (x0, y0) to (x1, y1), round ends.
    void Line(float x0, float y0, float x1, float y1, float w, uint32_t colour)
    {
        Fill(colour, [=](float x, float y) {
            const float dx = x1 - x0, dy = y1 - y0;
            const float t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
            const float ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
            return ex * ex + ey * ey <= w * w;
        });
    }
    void Triangle(float ax, float ay, float bx, float by, float cx, float cy, uint32_t colour)
    {
        Fill(colour, [=](float x, float y) {
            const auto side = [x, y](float px, float py, float qx, float qy) {
                return (qx - px) * (y - py) - (qy - py) * (x - px);
            };
            const float s1 = side(ax, ay, bx, by), s2 = side(bx, by, cx, cy), s3 = side(cx, cy, ax, ay);
            return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
        });
    }
    // A drop of water: round below, pointed above.
    void Drop(float cx, float cy, float r, uint32_t colour)
    {
        Disc(cx, cy, r, colour);
        Triangle(cx - r * 0.92f, cy - r * 0.4f, cx + r * 0.92f, cy - r * 0.4f, cx, cy - r * 2.3f, colour);
    }
    // Black around every painted pixel (its eight neighbours), so the picture stands out.
    void Outline()
    {
        uint32_t out[N][N];
        std::copy(&px[0][0], &px[0][0] + N * N, &out[0][0]);
        for (int32_t y = 0; y < N; ++y)
            for (int32_t x = 0; x < N; ++x)
            {
                if (px[y][x])
                    continue;
                bool near = false;
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx)
                    {
                        const int32_t nx = x + dx, ny = y + dy;
                        near |= nx >= 0 && ny >= 0 && nx < N && ny < N && px[ny][nx] != 0;
                    }
                if (near)
                    out[y][x] = BLACK;
            }
        std::copy(&out[0][0], &out[0][0] + N * N, &px[0][0]);
    }
};

// The arrow, pointing at the top-left corner: white, outlined in black. The large one spans 24 rows,
// the small one 14.
bool InArrow(int32_t x, int32_t y, bool large)
{
    if (large)
    {
        if (y >= 0 && y < 18)
            return x >= 0 && x <= y / 2 + (y > 0 ? 1 : 0);
        return y >= 18 && y < 24 && x >= 3 + (y - 18) / 2 && x <= 5 + (y - 18) / 2;
    }
    if (y >= 0 && y < 11)
        return x >= 0 && x <= y / 2 + (y > 0 ? 1 : 0);
    return y >= 11 && y < 14 && x >= 2 + (y - 11) / 2 && x <= 3 + (y - 11) / 2;
}

void Arrow(Frame& f, bool large)
{
    for (int32_t y = 0; y < N; ++y)
        for (int32_t x = 0; x < N; ++x)
            if (InArrow(x, y, large))
            {
                const bool edge = !InArrow(x - 1, y, large) || !InArrow(x + 1, y, large) || !InArrow(x, y - 1, large) ||
                                  !InArrow(x, y + 1, large);
                f.px[y][x] = edge ? BLACK : WHITE;
            }
}

// The pictogram of each kind, centred near (20, 20), within x and y 8 to 31.
void Pictogram(Frame& f, int32_t kind)
{
    switch (kind)
    {
    case 2: // use: a yellow cog
        for (int32_t i = 0; i < 8; ++i)
        {
            const float a = float(i) * 0.785398f;
            f.Line(20, 20, 20 + 9.5f * std::cos(a), 20 + 9.5f * std::sin(a), 1.6f, 0xFFF0C830u);
        }
        f.Disc(20, 20, 6.5f, 0xFFF0C830u);
        f.Disc(20, 20, 2.5f, 0xFF404040u);
        break;
    case 3: // rescue or carry: an orange person with raised arms
        f.Disc(20, 12.5f, 3.0f, 0xFFF09020u);
        f.Line(20, 15, 20, 23, 2.2f, 0xFFF09020u);
        f.Line(20, 17, 13, 12, 1.3f, 0xFFF09020u);
        f.Line(20, 17, 27, 12, 1.3f, 0xFFF09020u);
        f.Line(20, 23, 16, 30, 1.4f, 0xFFF09020u);
        f.Line(20, 23, 24, 30, 1.4f, 0xFFF09020u);
        break;
    case 4: // break: a red crack
        f.Line(25, 9, 16, 19, 1.7f, 0xFFE04020u);
        f.Line(16, 19, 24, 21, 1.7f, 0xFFE04020u);
        f.Line(24, 21, 15, 31, 1.7f, 0xFFE04020u);
        break;
    case 5: // move: a green ring on the ground with its middle marked
        f.Ring(20, 22, 5.5f, 8.5f, 0xFF30D040u);
        f.Disc(20, 22, 2.2f, 0xFF30D040u);
        break;
    case 6: // drop: a blue arrow down onto the ground
        f.Line(20, 9, 20, 20, 2.0f, 0xFF4080F0u);
        f.Triangle(13, 19, 27, 19, 20, 27, 0xFF4080F0u);
        f.Rect(12, 28.5f, 28, 31, 0xFF4080F0u);
        break;
    case 7: // heal: a red cross on a white disc
        f.Disc(20, 20, 10.5f, WHITE);
        f.Rect(17.5f, 12, 22.5f, 28, 0xFFE02020u);
        f.Rect(12, 17.5f, 28, 22.5f, 0xFFE02020u);
        break;
    case 8: // attack the fire: a blue drop over a red flame's tip
        f.Triangle(14, 31, 26, 31, 20, 22, 0xFFF05020u);
        f.Drop(20, 20, 6.0f, 0xFF2878F0u);
        f.Disc(18, 21, 1.5f, 0xFFB0D8FFu);
        break;
    case 9: // not used by any order: a grey dot
        f.Disc(20, 20, 4.0f, 0xFF909090u);
        break;
    case 10: // force watering: a cyan drop in a ring
        f.Ring(20, 20, 9.0f, 11.0f, 0xFF40E0F0u);
        f.Drop(20, 22, 4.5f, 0xFF40E0F0u);
        break;
    case 11: // ladder: two rails and their rungs
        f.Line(15, 9, 15, 31, 1.2f, 0xFFE0B040u);
        f.Line(25, 9, 25, 31, 1.2f, 0xFFE0B040u);
        for (float y : {12.0f, 17.0f, 22.0f, 27.0f})
            f.Line(15, y, 25, y, 1.0f, 0xFFE0B040u);
        break;
    case 12: // grappling hook: a grey shank and its curved hook
        f.Line(20, 9, 20, 24, 1.4f, 0xFFB8B8C8u);
        f.Fill(0xFFB8B8C8u, [](float x, float y) {
            const float d = std::sqrt((x - 15.5f) * (x - 15.5f) + (y - 24) * (y - 24));
            return y >= 24 && d >= 3.2f && d <= 5.8f;
        });
        f.Line(11, 24, 11, 20, 1.3f, 0xFFB8B8C8u);
        break;
    case 13: // refused: a red ring crossed out
        f.Ring(20, 20, 7.5f, 10.5f, 0xFFE02020u);
        f.Line(13, 13, 27, 27, 1.6f, 0xFFE02020u);
        break;
    case 14: // embark: a red truck
        f.Rect(10, 15, 24, 26, 0xFFD03030u);
        f.Rect(24, 18, 30, 26, 0xFFD03030u);
        f.Rect(25.5f, 19.5f, 28.5f, 22, 0xFFB0D8FFu);
        f.Disc(15, 27, 2.8f, 0xFF303030u);
        f.Disc(26, 27, 2.8f, 0xFF303030u);
        break;
    case 15: // resupply: a blue tank with a white plus
        f.Rect(12, 11, 28, 31, 0xFF3060C0u);
        f.Rect(18.5f, 14, 21.5f, 28, WHITE);
        f.Rect(14, 19.5f, 26, 22.5f, WHITE);
        break;
    case 16: // extricate: orange shears
        f.Line(12, 10, 28, 30, 1.6f, 0xFFF0A030u);
        f.Line(28, 10, 12, 30, 1.6f, 0xFFF0A030u);
        f.Ring(12, 30, 0.0f, 2.0f, 0xFFF0A030u);
        f.Ring(28, 30, 0.0f, 2.0f, 0xFFF0A030u);
        break;
    case 17: // water wall: a row of cyan drops over a line
        for (float x : {12.5f, 20.0f, 27.5f})
            f.Drop(x, 20, 3.2f, 0xFF40C0F0u);
        f.Line(10, 28, 30, 28, 1.5f, 0xFF40C0F0u);
        break;
    case 18: // the cannon, idle: grey
    case 19: // the cannon, running: blue, a jet leaving it
    {
        const uint32_t colour = kind == 18 ? 0xFF9098A0u : 0xFF3090F0u;
        f.Line(13, 26, 25, 14, 2.6f, colour);
        f.Rect(9, 25, 20, 31, colour);
        if (kind == 19)
        {
            f.Disc(29, 10, 1.8f, 0xFF40C0F0u);
            f.Disc(27, 14.5f, 1.5f, 0xFF40C0F0u);
        }
        break;
    }
    case 20: // demolish: a hammer
        f.Line(20, 15, 20, 31, 1.8f, 0xFFA06030u);
        f.Rect(11, 9, 29, 16, 0xFF9098A0u);
        break;
    case 21: // detoxify: a yellow warning triangle
        f.Triangle(20, 8, 9, 31, 31, 31, 0xFFF0D020u);
        f.Line(20, 16, 20, 24, 1.3f, BLACK);
        f.Disc(20, 27.5f, 1.4f, BLACK);
        break;
    case 22: // repair: a spanner
        f.Line(18, 18, 29, 29, 2.0f, 0xFF80A0C8u);
        f.Fill(0xFF80A0C8u, [](float x, float y) {
            const float d = std::sqrt((x - 15) * (x - 15) + (y - 15) * (y - 15));
            const bool mouth = x < 15.5f && y < 15.5f && std::fabs((x - 15) - (y - 15)) < 3.0f;
            return d <= 6.5f && d >= 2.5f && !mouth;
        });
        break;
    default:
        break;
    }
}
} // namespace

std::vector<uint32_t> cgMouseCursorImage()
{
    std::vector<uint32_t> image(size_t(CG_CURSOR_ATLAS_WIDTH) * CG_CURSOR_ATLAS_HEIGHT, 0x00000000u);
    for (int32_t kind = 0; kind < 23; ++kind)
    {
        Frame f;
        Pictogram(f, kind);
        f.Outline();
        Arrow(f, kind <= 1);
        const uint32_t ox = N * uint32_t(kind % 8), oy = N * uint32_t(kind / 8);
        for (int32_t y = 0; y < N; ++y)
            for (int32_t x = 0; x < N; ++x)
                image[(oy + uint32_t(y)) * CG_CURSOR_ATLAS_WIDTH + ox + uint32_t(x)] = f.px[y][x];
    }
    return image;
}
