// The demo materials and their textures: procedural TGA images (32-bit, uncompressed, at most
// 256 x 256) in "Textures" and standard materials in "Shaders" beside the demo scenes:
//   Data/Gfx/Demo                 ground, brick walls with a light map on coordinate set 2, roof
//   Data/Gfx/Unit/FireVehicle     truck body with a six-face sky cube, truck glass (opacity 1.0),
//                                 additive beacon
//   Data/Gfx/Unit/Fireman         the fireman's uniform
#include "contentgenMaterials.h"

#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"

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

std::vector<uint8_t> Roof()
{
    return Tga(128, 128, [](uint32_t x, uint32_t y) {
        const bool edge = y % 16 < 2 || (x + (y / 16 % 2) * 8) % 16 < 1;
        return edge ? Rgba(60, 30, 25) : Rgba(140 - int(y % 16) * 3, 52, 40);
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
    mat.m_slots[slot].m_map = map;
    return map;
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
        {truck + "Textures/truck_body.tga", TruckBody(), false},
        {truck + "Textures/truck_glass.tga", Glass(), false},
        {truck + "Textures/beacon.tga", Beacon(), false},
        {man + "Textures/uniform.tga", Uniform(), false},
    };
    const char* faces[6] = {"sky_px.tga", "sky_nx.tga", "sky_py.tga", "sky_ny.tga", "sky_pz.tga", "sky_nz.tga"};
    for (int i = 0; i < 6; ++i)
        files.push_back({truck + "Textures/" + faces[i], SkyFace(i), false});

    files.push_back({demo + "Shaders/ground.stdmat", Material("ground", [](shdStdmat& m) {
                         Bitmap(m, 0, "Ground", "ground.tga")->m_transform.m_tilingU = 8;
                         m.GetBitmap(0)->m_transform.m_tilingV = 8;
                     }), true});
    files.push_back({demo + "Shaders/wall.stdmat", Material("wall", [](shdStdmat& m) {
                         Bitmap(m, 0, "Brick", "brick.tga");
                         Bitmap(m, 4, "BrickLight", "brick_lm.tga", 2); // the light map on set 2
                     }), true});
    files.push_back({demo + "Shaders/roof.stdmat", Material("roof", [](shdStdmat& m) {
                         Bitmap(m, 0, "Roof", "roof.tga");
                         m.m_specularLevel = 10;
                     }), true});
    files.push_back({truck + "Shaders/truck_body.stdmat", Material("truck_body", [faces](shdStdmat& m) {
                         Bitmap(m, 0, "Body", "truck_body.tga");
                         auto* cube = new shdTexmapCube();
                         cube->m_name = "Sky";
                         cube->m_fileName = "sky_px.tga";
                         for (const char* face : faces)
                             cube->m_faces.push_back(kxString(face));
                         m.m_slots[3].m_map = cube;
                         m.m_slots[3].m_amount = 0.4f;
                         m.m_glossiness = 0.6f;
                     }), true});
    files.push_back({truck + "Shaders/truck_glass.stdmat", Material("truck_glass", [](shdStdmat& m) {
                         Bitmap(m, 0, "Glass", "truck_glass.tga");
                         Bitmap(m, 1, "GlassAlpha", "truck_glass.tga");
                         m.m_slots[1].m_amount = 1.0f; // blended, not only tested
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
        return committed.size() > 18 && committed[2] == 2; // an uncompressed true-colour TGA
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
