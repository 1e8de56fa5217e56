// The demo materials and their textures: procedural TGA images (32-bit, uncompressed, at most
// 256 x 256) in "Textures" and standard materials in "Shaders" beside the demo scenes:
//   Data/Gfx/Demo                 ground (burn over a grass/dirt mix, light map), brick walls (a
//                                 brick/burn mix beside grime, light map on coordinate set 2), roof (a
//                                 tile/burn mix beside weathered tiles, light map on set 2),
//                                 water (a height map of waves in slot 2, the sky cube in slot 3)
//   Data/Gfx/Unit/FireVehicle     truck body and glass (paint or glass mixed with burn, six-face sky
//                                 cube; the glass with opacity 1.0), wheels and ladder (rubber or
//                                 aluminium mixed with burn, the sky cube; the rubber's shine masked
//                                 dark), additive beacon
//   Data/Gfx/Unit/Fireman         the fireman's uniform
//   Data/Gfx/Demo/lightmaps       the level's light maps as the game names them: the ground's
//                                 ("VLM_DemoLevel_GROUND.dds") and the house's meshes' (walls, roof,
//                                 porch), uncompressed DDS copies of the light-map pictures above
//   Data/Gfx/Effect/Textures      heatnoise.tga: the heat haze's offsets, smooth noise in red and green
//                                 around 128
#include "contentgenMaterials.h"

#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace
{
// The engine's generator contract: s = s * 214013 + 2531011, 15 bits out.
struct Random
{
    uint32_t s;
    uint32_t Next() { return (s = s * 214013u + 2531011u) >> 16 & 0x7FFF; }
};

using Pixel = std::function<uint32_t(uint32_t x, uint32_t y)>; // 0xAARRGGBB

uint32_t Rgba(int r, int g, int b, int a = 255)
{
    auto c = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// An uncompressed 32-bit TGA, rows from the top.
std::vector<uint8_t> Tga(uint32_t w, uint32_t h, const Pixel& pixel)
{
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h),
                                uint8_t(h >> 8), 32, 0x28};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const uint32_t p = pixel(x, y);
            out.push_back(uint8_t(p));
            out.push_back(uint8_t(p >> 8));
            out.push_back(uint8_t(p >> 16));
            out.push_back(uint8_t(p >> 24));
        }
    return out;
}

// The same picture as an uncompressed A8R8G8B8 DDS (the 128-byte header, then the rows from the top),
// the form the level's light maps are asked for in.
std::vector<uint8_t> DdsOf(const std::vector<uint8_t>& tga)
{
    const uint32_t w = uint32_t(tga[12]) | uint32_t(tga[13]) << 8, h = uint32_t(tga[14]) | uint32_t(tga[15]) << 8;
    std::vector<uint8_t> out(128, 0);
    const auto put = [&out](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    out[0] = 'D', out[1] = 'D', out[2] = 'S', out[3] = ' ';
    put(4, 124);
    put(8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
    put(12, h);
    put(16, w);
    put(20, w * 4);
    put(28, 1);
    put(76, 32);
    put(80, 0x41); // RGB with alpha
    put(88, 32);
    put(92, 0x00FF0000u);
    put(96, 0x0000FF00u);
    put(100, 0x000000FFu);
    put(104, 0xFF000000u);
    put(108, 0x1000); // a texture
    out.insert(out.end(), tga.begin() + 18, tga.end());
    return out;
}

std::vector<uint8_t> Ground()
{
    Random r{11};
    std::vector<int> noise(256 * 256);
    for (int& n : noise)
        n = int(r.Next() % 40);
    return Tga(256, 256, [&](uint32_t x, uint32_t y) {
        const int n = noise[y * 256 + x];
        return Rgba(70 + n, 96 + n, 48 + n / 2);
    });
}

std::vector<uint8_t> Brick()
{
    Random r{23};
    std::vector<int> shade(64);
    for (int& s : shade)
        s = int(r.Next() % 50);
    return Tga(256, 256, [&](uint32_t x, uint32_t y) {
        const uint32_t row = y / 32, offset = (row & 1) * 32;
        const uint32_t column = ((x + offset) % 256) / 64;
        const bool mortar = y % 32 < 3 || (x + offset) % 64 < 3;
        if (mortar)
            return Rgba(190, 186, 176);
        const int s = shade[(row * 4 + column) % 64];
        return Rgba(150 + s, 60 + s / 2, 45 + s / 3);
    });
}

std::vector<uint8_t> LightMap()
{
    // Light falling from the top, darker at the corners.
    return Tga(128, 128, [](uint32_t x, uint32_t y) {
        const float dx = (float(x) - 64) / 64, v = 1.0f - float(y) / 160.0f;
        const int l = int(255 * v * (1.0f - 0.35f * dx * dx));
        return Rgba(l, l, int(l * 0.92f));
    });
}

// Grime on the walls: sooty brown blotches whose alpha says how much covers the bricks (the
// building shader blends it over them; drawn alone, it is a sooty brown wall).
std::vector<uint8_t> WallDirt()
{
    Random r{31};
    std::vector<int> blot(16 * 16);
    for (int& b : blot)
        b = int(r.Next() % 40);
    return Tga(128, 128, [&](uint32_t x, uint32_t y) {
        const int b = blot[(y / 8) * 16 + x / 8];
        return Rgba(112 - b / 2, 86 - b / 2, 66 - b / 2, b * 3 + int(y) / 4);
    });
}

// Dirt and wear over the grass: brown patches, their alpha the share of dirt (the ground shader
// blends it over the grass).
std::vector<uint8_t> GroundDirt()
{
    Random r{37};
    std::vector<int> patch(32 * 32);
    for (int& p : patch)
        p = int(r.Next() % 60);
    return Tga(128, 128, [&](uint32_t x, uint32_t y) {
        const int p = patch[(y / 4) * 32 + x / 4];
        return Rgba(90 + p, 72 + p / 2, 45 + p / 3, p > 35 ? (p - 35) * 5 : 0);
    });
}

// The look of burnt surfaces: charred black with grey ash.
std::vector<uint8_t> Burn()
{
    Random r{41};
    std::vector<int> ash(64 * 64);
    for (int& a : ash)
        a = int(r.Next() % 32);
    return Tga(64, 64, [&](uint32_t x, uint32_t y) {
        const int a = ash[y * 64 + x];
        return Rgba(18 + a, 16 + a, 14 + a);
    });
}

// Light over the open floor: bright, with the building's shade falling towards one corner.
std::vector<uint8_t> GroundLightMap()
{
    return Tga(128, 128, [](uint32_t x, uint32_t y) {
        const float dx = (float(x) - 77) / 24, dy = (float(y) - 58) / 24;
        const float shade = std::fmax(0.0f, 1.0f - (dx * dx + dy * dy)) * 0.35f;
        const int l = int(235 * (1.0f - shade));
        return Rgba(l, l, int(l * 0.95f));
    });
}

std::vector<uint8_t> Roof()
{
    return Tga(128, 128, [](uint32_t x, uint32_t y) {
        const bool edge = y % 16 < 2 || (x + (y / 16 % 2) * 8) % 16 < 1;
        return edge ? Rgba(60, 30, 25) : Rgba(140 - int(y % 16) * 3, 52, 40);
    });
}

// Weathered roof tiles: the tiles' own red, a little darker, their alpha soot streaks down the slope
// that say how much covers the tiles (the building shader blends it over them; drawn alone, it is a
// plain red-tiled roof).
std::vector<uint8_t> RoofGrime()
{
    Random r{43};
    std::vector<int> streak(32);
    for (int& s : streak)
        s = int(r.Next() % 48);
    return Tga(128, 128, [&](uint32_t x, uint32_t y) {
        const bool edge = y % 16 < 2 || (x + (y / 16 % 2) * 8) % 16 < 1;
        const int s = streak[x / 4] * int(128 - y) / 128;
        return edge ? Rgba(72, 30, 24, s * 2) : Rgba(128 - int(y % 16) * 2, 44, 34, s * 3);
    });
}

std::vector<uint8_t> TruckBody()
{
    return Tga(256, 256, [](uint32_t x, uint32_t y) {
        if (y >= 150 && y < 170)
            return Rgba(235, 235, 235); // the white stripe
        if (y >= 172 && y < 180)
            return (x / 16) % 2 ? Rgba(250, 210, 20) : Rgba(30, 30, 30); // chevrons
        return Rgba(190, 20 + int(y % 64) / 8, 20);
    });
}

// The paint's own glow on the programmable path (its floor): the body's map at 80 %, so that the red
// body keeps its colour in the shade and under the sky's reflection.
std::vector<uint8_t> TruckBodyGlow()
{
    return Tga(256, 256, [](uint32_t x, uint32_t y) {
        if (y >= 150 && y < 170)
            return Rgba(188, 188, 188);
        if (y >= 172 && y < 180)
            return (x / 16) % 2 ? Rgba(200, 168, 16) : Rgba(24, 24, 24);
        return Rgba(152, 16 + int(y % 64) / 10, 16);
    });
}

std::vector<uint8_t> SkyFace(int face)
{
    // +x, -x, +y, -y, +z (up), -z (down).
    return Tga(64, 64, [face](uint32_t x, uint32_t y) {
        if (face == 4)
            return Rgba(120, 170, 235);
        if (face == 5)
            return Rgba(80, 75, 70);
        const int t = int(y) * 2;
        return Rgba(200 - t, 215 - t / 2, 240 - t / 4 + int(x % 8));
    });
}

// Crossing ripples as grey heights; the pattern repeats across the edges.
std::vector<uint8_t> WaterBump()
{
    return Tga(128, 128, [](uint32_t x, uint32_t y) {
        const double k = 2.0 * 3.14159265358979 / 128.0;
        const double h = std::sin(k * 3 * x + k * 2 * y) * 0.5 + std::sin(k * 5 * y - k * x) * 0.3 +
                         std::sin(k * 7 * x) * 0.2;
        const int grey = int(std::lround(128 + 100 * h / 1.0));
        return Rgba(grey, grey, grey);
    });
}

// Value noise on an 8 x 8 lattice, smoothly interpolated and wrapping, one lattice per channel.
std::vector<uint8_t> HeatNoise()
{
    Random r{37};
    int lattice[2][8][8];
    for (auto& channel : lattice)
        for (auto& row : channel)
            for (int& v : row)
                v = int(r.Next() % 201) - 100;
    auto sample = [&](int c, uint32_t x, uint32_t y) {
        const double fx = x / 16.0, fy = y / 16.0;
        const int x0 = int(fx) % 8, y0 = int(fy) % 8, x1 = (x0 + 1) % 8, y1 = (y0 + 1) % 8;
        auto smooth = [](double t) { return t * t * (3 - 2 * t); };
        const double tx = smooth(fx - std::floor(fx)), ty = smooth(fy - std::floor(fy));
        const double top = lattice[c][y0][x0] + (lattice[c][y0][x1] - lattice[c][y0][x0]) * tx;
        const double bottom = lattice[c][y1][x0] + (lattice[c][y1][x1] - lattice[c][y1][x0]) * tx;
        return int(std::lround(128 + top + (bottom - top) * ty));
    };
    return Tga(128, 128, [&](uint32_t x, uint32_t y) { return Rgba(sample(0, x, y), sample(1, x, y), 128); });
}

std::vector<uint8_t> Glass()
{
    return Tga(64, 64, [](uint32_t x, uint32_t y) {
        const int streak = (x + y) % 32 < 4 ? 60 : 0;
        return Rgba(150 + streak, 190 + streak, 210 + streak / 2, 110 + streak);
    });
}

std::vector<uint8_t> Beacon()
{
    return Tga(64, 64, [](uint32_t x, uint32_t y) {
        const float dx = (float(x) - 31.5f) / 32, dy = (float(y) - 31.5f) / 32;
        const float d = std::sqrt(dx * dx + dy * dy);
        const int glow = int(255 * std::fmax(0.0f, 1.0f - d));
        return Rgba(glow, glow / 2, glow / 8, glow);
    });
}

// Tyre rubber: near black, a faint tread across it.
std::vector<uint8_t> Rubber()
{
    return Tga(32, 32, [](uint32_t x, uint32_t y) { return (x + y) % 8 < 2 ? Rgba(34, 34, 34) : Rgba(24, 24, 26); });
}

// How little the rubber reflects: a dark mask for the sky cube's reflection.
std::vector<uint8_t> RubberShine()
{
    return Tga(8, 8, [](uint32_t, uint32_t) { return Rgba(16, 16, 16); });
}

// Brushed aluminium: light grey, streaked along u.
std::vector<uint8_t> Aluminium()
{
    return Tga(32, 32, [](uint32_t, uint32_t y) {
        const int streak = int(y % 4) * 3;
        return Rgba(192 + streak, 192 + streak, 200 + streak);
    });
}

std::vector<uint8_t> Uniform()
{
    return Tga(128, 128, [](uint32_t x, uint32_t y) {
        if (y % 64 >= 40 && y % 64 < 46)
            return Rgba(240, 220, 40); // reflective band
        return Rgba(28 + int(x % 4), 34, 70 + int(y % 8));
    });
}

shdTexmapBitmap* Bitmap(shdStdmat& mat, uint32_t slot, const char* name, const char* file, uint32_t set = 1)
{
    auto* map = new shdTexmapBitmap();
    map->m_name = name;
    map->m_fileName = file;
    map->m_set = set;
    map->m_transform.m_set = int32_t(set);
    mat.m_slots[slot].m_map.reset(map);
    return map;
}

// A mix of two maps: sub-slots 1 and 2 (the mix's first two slots), enabled.
shdTexmapMix* Mix(const char* name, shdTexmap* first, shdTexmap* second)
{
    auto* mix = new shdTexmapMix();
    mix->m_name = name;
    mix->m_slots[0].m_map.reset(first);
    mix->m_slots[1].m_map.reset(second);
    mix->m_enabled[0] = mix->m_enabled[1] = 1;
    return mix;
}

shdTexmapBitmap* Map(const char* name, const char* file, uint32_t set = 1)
{
    auto* map = new shdTexmapBitmap();
    map->m_name = name;
    map->m_fileName = file;
    map->m_set = set;
    map->m_transform.m_set = int32_t(set);
    return map;
}

shdTexmapCube* SkyCube(const char* const (&faces)[6])
{
    auto* cube = new shdTexmapCube();
    cube->m_name = "Sky";
    cube->m_fileName = faces[0];
    for (const char* face : faces)
        cube->m_faces.push_back(kxString(face));
    return cube;
}

std::vector<uint8_t> Write(shdStdmat& mat)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    mat.Serialize(out);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

std::vector<uint8_t> Material(const char* name, const std::function<void(shdStdmat&)>& fill)
{
    shdStdmat mat;
    mat.m_name = name;
    fill(mat);
    return Write(mat);
}

std::vector<contentgenFile> Files()
{
    const std::string demo = "Data/Gfx/Demo/", truck = "Data/Gfx/Unit/FireVehicle/", man = "Data/Gfx/Unit/Fireman/";
    std::vector<contentgenFile> files = {
        {demo + "Textures/ground.tga", Ground(), false},
        {demo + "Textures/brick.tga", Brick(), false},
        {demo + "Textures/brick_lm.tga", LightMap(), false},
        {demo + "Textures/roof.tga", Roof(), false},
        {demo + "Textures/roof_grime.tga", RoofGrime(), false},
        {demo + "Textures/wall_dirt.tga", WallDirt(), false},
        {demo + "Textures/ground_dirt.tga", GroundDirt(), false},
        {demo + "Textures/ground_lm.tga", GroundLightMap(), false},
        // The level's light maps where the game asks for them (its light-map settings name them
        // after the level and the mesh; every ground tile shares the ground's), the same pictures.
        {demo + "lightmaps/VLM_DemoLevel_GROUND.dds", DdsOf(GroundLightMap()), false},
        {demo + "lightmaps/VLM_DemoLevel_House_Walls_0.dds", DdsOf(LightMap()), false},
        {demo + "lightmaps/VLM_DemoLevel_House_ROOF_0.dds", DdsOf(LightMap()), false},
        {demo + "lightmaps/VLM_DemoLevel_Porch_FADE_0.dds", DdsOf(LightMap()), false},
        {demo + "Textures/burn.tga", Burn(), false},
        {truck + "Textures/burn.tga", Burn(), false},
        {truck + "Textures/truck_body.tga", TruckBody(), false},
        {truck + "Textures/truck_body_glow.tga", TruckBodyGlow(), false},
        {truck + "Textures/truck_glass.tga", Glass(), false},
        {truck + "Textures/beacon.tga", Beacon(), false},
        {truck + "Textures/rubber.tga", Rubber(), false},
        {truck + "Textures/rubber_shine.tga", RubberShine(), false},
        {truck + "Textures/aluminium.tga", Aluminium(), false},
        {man + "Textures/uniform.tga", Uniform(), false},
    };
    static const char* const faces[6] = {"sky_px.tga", "sky_nx.tga", "sky_py.tga", "sky_ny.tga", "sky_pz.tga", "sky_nz.tga"};
    for (int i = 0; i < 6; ++i)
        files.push_back({truck + "Textures/" + faces[i], SkyFace(i), false});
    for (int i = 0; i < 6; ++i)
        files.push_back({demo + "Textures/" + faces[i], SkyFace(i), false});
    files.push_back({demo + "Textures/water_bump.tga", WaterBump(), false});
    files.push_back({"Data/Gfx/Effect/Textures/heatnoise.tga", HeatNoise(), false});

    // The ground: slot 0 mixes burn over a mix of grass and dirt, slot 6 is the light map. Drawn
    // without the ground shader, the material's diffuse colour stands for the grass.
    files.push_back({demo + "Shaders/ground.stdmat", Material("ground", [](shdStdmat& m) {
                         shdTexmapBitmap* grass = Map("Ground", "ground.tga");
                         grass->m_transform.m_tilingU = grass->m_transform.m_tilingV = 8;
                         shdTexmapBitmap* dirt = Map("GroundDirt", "ground_dirt.tga");
                         dirt->m_transform.m_tilingU = dirt->m_transform.m_tilingV = 2;
                         m.m_slots[0].m_map.reset(Mix("GroundBurnMix", Mix("GroundDirtMix", grass, dirt),
                                                  Map("GroundBurn", "burn.tga")));
                         m.m_slots[shdStdmat::SLOT_LIGHTMAP].m_map.reset(Map("GroundLight", "ground_lm.tga"));
                         const float grassColour[4] = {0.35f, 0.45f, 0.22f, 1.0f};
                         std::copy(grassColour, grassColour + 4, m.m_diffuse);
                     }), true});
    // The walls: slot 0 a two-slot map of a brick/burn mix and grime, the light map (set 2) in
    // slot 6, and in slot 4 too, where the standard material draws it.
    files.push_back({demo + "Shaders/wall.stdmat", Material("wall", [](shdStdmat& m) {
                         auto* multi = new shdTexmapMulti();
                         multi->m_name = "WallLayers";
                         multi->m_slots[0].m_map.reset(Mix("BrickBurnMix", Map("Brick", "brick.tga"), Map("BrickBurn", "burn.tga")));
                         multi->m_slots[1].m_map.reset(Map("WallDirt", "wall_dirt.tga"));
                         m.m_slots[0].m_map.reset(multi);
                         Bitmap(m, 4, "BrickLight", "brick_lm.tga", 2);
                         Bitmap(m, shdStdmat::SLOT_LIGHTMAP, "BrickLight", "brick_lm.tga", 2);
                     }), true});
    // The pond: the waves' heights in slot 2, the sky cube in slot 3; drawn without the water shader,
    // the diffuse colour stands for the water.
    files.push_back({demo + "Shaders/water.stdmat", Material("water", [](shdStdmat& m) {
                         Bitmap(m, shdStdmat::SLOT_BUMP, "WaterBump", "water_bump.tga");
                         m.m_slots[shdStdmat::SLOT_REFLECTION].m_map.reset(SkyCube(faces));
                         m.m_slots[shdStdmat::SLOT_REFLECTION].m_amount = 0.4f;
                         const float water[4] = {0.25f, 0.3f, 0.7f, 1.0f};
                         std::copy(water, water + 4, m.m_diffuse);
                     }), true});
    // The roof, a building part like the walls: slot 0 a two-slot map of a tile/burn mix and
    // weathered tiles, the light map (set 2) in slot 6.
    files.push_back({demo + "Shaders/roof.stdmat", Material("roof", [](shdStdmat& m) {
                         auto* multi = new shdTexmapMulti();
                         multi->m_name = "RoofLayers";
                         multi->m_slots[0].m_map.reset(Mix("RoofBurnMix", Map("Roof", "roof.tga"), Map("RoofBurn", "burn.tga")));
                         multi->m_slots[1].m_map.reset(Map("RoofGrime", "roof_grime.tga"));
                         m.m_slots[0].m_map.reset(multi);
                         Bitmap(m, shdStdmat::SLOT_LIGHTMAP, "RoofLight", "brick_lm.tga", 2);
                         m.m_specularLevel = 10;
                     }), true});
    // The truck: slot 0 mixes the paint with burn, slot 3 the sky cube, the self-illumination slot the
    // paint's glow (the programmable path shows at least that). Drawn without the vehicle shader, the
    // material's diffuse colour stands for the paint.
    files.push_back({truck + "Shaders/truck_body.stdmat", Material("truck_body", [](shdStdmat& m) {
                         m.m_slots[0].m_map.reset(Mix("BodyBurnMix", Map("Body", "truck_body.tga"), Map("BodyBurn", "burn.tga")));
                         m.m_slots[3].m_map.reset(SkyCube(faces));
                         m.m_slots[3].m_amount = 0.4f;
                         Bitmap(m, shdStdmat::SLOT_SELFILLUM, "BodyGlow", "truck_body_glow.tga");
                         m.m_glossiness = 0.6f;
                         const float paint[4] = {0.75f, 0.09f, 0.08f, 1.0f};
                         std::copy(paint, paint + 4, m.m_diffuse);
                     }), true});
    files.push_back({truck + "Shaders/truck_glass.stdmat", Material("truck_glass", [](shdStdmat& m) {
                         m.m_slots[0].m_map.reset(Mix("GlassBurnMix", Map("Glass", "truck_glass.tga"), Map("GlassBurn", "burn.tga")));
                         Bitmap(m, 1, "GlassAlpha", "truck_glass.tga");
                         m.m_slots[1].m_amount = 1.0f; // blended, not only tested
                         m.m_slots[3].m_map.reset(SkyCube(faces));
                         m.m_slots[3].m_amount = 0.4f;
                         const float tint[4] = {0.6f, 0.75f, 0.82f, 1.0f};
                         std::copy(tint, tint + 4, m.m_diffuse);
                     }), true});
    // The wheels and the ladder are parts of the truck like its body: their own map mixed with burn,
    // the sky cube; the rubber's shine masked dark (slot 5). Drawn without the vehicle shader, the
    // diffuse colour stands for them.
    files.push_back({truck + "Shaders/wheel.stdmat", Material("wheel", [](shdStdmat& m) {
                         m.m_slots[0].m_map.reset(Mix("WheelBurnMix", Map("Wheel", "rubber.tga"), Map("WheelBurn", "burn.tga")));
                         m.m_slots[3].m_map.reset(SkyCube(faces));
                         m.m_slots[3].m_amount = 0.4f;
                         Bitmap(m, shdStdmat::SLOT_SPECULAR, "WheelShine", "rubber_shine.tga");
                         const float rubber[4] = {0.1f, 0.1f, 0.1f, 1.0f};
                         std::copy(rubber, rubber + 4, m.m_diffuse);
                         std::copy(rubber, rubber + 4, m.m_ambient);
                     }), true});
    files.push_back({truck + "Shaders/ladder.stdmat", Material("ladder", [](shdStdmat& m) {
                         m.m_slots[0].m_map.reset(Mix("LadderBurnMix", Map("Ladder", "aluminium.tga"), Map("LadderBurn", "burn.tga")));
                         m.m_slots[3].m_map.reset(SkyCube(faces));
                         m.m_slots[3].m_amount = 0.4f;
                         const float metal[4] = {0.78f, 0.78f, 0.8f, 1.0f};
                         std::copy(metal, metal + 4, m.m_diffuse);
                         std::copy(metal, metal + 4, m.m_ambient);
                     }), true});
    files.push_back({truck + "Shaders/beacon.stdmat", Material("beacon", [](shdStdmat& m) {
                         Bitmap(m, 0, "Beacon", "beacon.tga");
                         m.m_transparencyMode = 1; // additive
                         m.m_selfIllumAmount = 1.0f;
                     }), true});
    files.push_back({man + "Shaders/uniform.stdmat", Material("uniform", [](shdStdmat& m) {
                         Bitmap(m, 0, "Uniform", "uniform.tga");
                     }), true});
    return files;
}
} // namespace

const std::vector<contentgenFile>& contentgenMaterialFiles()
{
    static const std::vector<contentgenFile> files = Files();
    return files;
}

bool contentgenWriteMaterials(const std::string& folder)
{
    bool ok = true;
    for (const contentgenFile& file : contentgenMaterialFiles())
    {
        const std::string path = folder + "/" + file.path;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        if (!out)
        {
            std::fprintf(stderr, "contentgen: cannot write %s\n", path.c_str());
            ok = false;
        }
    }
    return ok;
}

bool contentgenReadsBack(const contentgenFile& file, const std::vector<char>& committed)
{
    if (!file.material)
        return (committed.size() > 18 && committed[2] == 2) || // an uncompressed true-colour TGA
               (committed.size() > 128 && std::string(committed.data(), 4) == "DDS "); // or DDS
    std::vector<char> copy = committed;
    kxStreamBin in;
    in.Attach(copy.data(), uint32_t(copy.size()), uint32_t(copy.size()));
    in.SetDirection(kxSTREAM_READ);
    shdStdmat mat;
    if (!mat.Serialize(in) || in.GetRemaining() != 0)
        return false;
    const std::vector<uint8_t> again = Write(mat);
    return std::vector<char>(again.begin(), again.end()) == committed;
}
