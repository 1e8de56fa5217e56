// The demo meshes, one ".mesh" file per mesh record of the demo scenes (named after the record, the
// text after a dot left out), each with its mesh data beside it. Mesh space is the node's space: z
// up, centimetres, forward -Y.
//   Data/Gfx/Demo/GROUND.mesh               a 20 x 20 grid over the 100 m floor (0, 0)-(10000, 10000),
//                                           mesh data "VN2Ground"
//   Data/Gfx/Demo/Demo_Floor.mesh           a 10 x 10 m concrete apron in the middle
//   Data/Gfx/Demo/Demo_Water.mesh           an 8 x 6 m pond beside the apron, with tangents and
//                                           binormals for its bump map, mesh data "VN2Water"
//   Data/Gfx/Demo/Building01_Near.mesh      a 10 x 10 x 8 m brick house with a gable roof (ridge 11 m),
//                                           mesh data "VN2Building"
//   Data/Gfx/Demo/Building01_Far.mesh       the same house as a plain 10 x 10 x 8 m box, "VN2Building"
//   Data/Gfx/Demo/House_Walls.mesh, House_ROOF.mesh, House_COLL.mesh, Room01_ROOM.mesh,
//     Room01_MASK.mesh, Porch_FADE.mesh     the house of the level's building scene: its walls, roof,
//                                           collision hull, room floor, the room's mask and a porch
//   Data/Gfx/Unit/FireVehicle/Body.mesh     the truck's rear body, cab, ladder, beacon lamp and one
//     Cab.mesh, Ladder.mesh, Beacon.mesh,   tyre shared by the four "Tyre.00n" records; mesh data
//     Tyre.mesh                             "VN2Vehicle" (the beacon "VN2Item")
//   Data/Gfx/Interface/Target_WaterStrike.mesh  the water-bomber target: a ring of 3 m with a cross
//   Data/Gfx/Interface/Resupply_Link_Active.mesh, Resupply_Link_Inactive.mesh  a 60 cm chevron along +y,
//                                           green and grey
//   Data/Gfx/Interface/WaterWall_Selection.mesh a unit panel across y rising along z, white (the
//                                           marker tints it)
//   Data/Gfx/Interface/Fireman_Selection.mesh, Fireman_Hover.mesh, Vehicle_Selection.mesh,
//     Vehicle_Hover.mesh, Move_To_Arrow.mesh, Move_To_Ring.mesh, Move_To_Refus_Cross.mesh  the world
//                                           cursors' markers, mesh data "VN2Cursor": the cursor
//                                           shader draws them flat in its texture factor, which each
//                                           marker sets to its colour (green, grey, yellow, red)
//   Data/Gfx/Interface/Corde.mesh           one piece of the scout's rope: a hexagonal cord of radius 8
//                                           hanging 165 units down -z from its origin (drawn at a
//                                           tenth, one copy every 16.5 cm of rope)
//   Data/Gfx/Placeable/NoItem_Box.mesh      the model of items whose own model is missing: a 50 cm
//                                           magenta box standing on its node
//   Data/Gfx/Unit/Fireman/Fireman_Body.mesh the fireman: boxes for hips, torso, head and limbs, skinned
//                                           on the bones of "Fireman.sg" with two influences per
//                                           vertex, mesh data "VN2Fireman"
//   Data/Gfx/Unit/Fireman/Fireman_Dead.mesh the fallen fireman: a 180 cm body lying on the ground
// Mesh-data files carry the unit's name ("Truck_Body.meshdata"): the mesh-data bank keys files by
// name alone, so two units' "Body" must not share vertices.
#include "tools/contentgen/contentgenMeshes.h"

#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Mesh/mshSkinMdl.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/SceneImport/siGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace
{
using P = mmPnt3<float>;

struct UV
{
    float u, v;
};
using UVMap = std::function<UV(const P& p, const P& n)>;

// Two bones and their weights (the first named bone, weight 1 - w; the second, weight w).
struct Blend
{
    const char* bone;
    const char* other;
    float w;
};

// A mesh under construction: vertex streams, the index list in material order, and for skinned
// meshes each vertex's influences by bone name.
struct MeshBuilder
{
    struct Material
    {
        std::string name;
        uint32_t first, end;
    };

    mgTriMeshdata data;
    kxVector<uint16_t> indices;
    std::vector<Material> materials;
    std::vector<std::vector<std::pair<std::string, float>>> influences;
    bool lightMapSet = false; // a second coordinate set (the light map's)
    UVMap uv2;                // its mapping
    std::function<Blend(const P& p)> blend; // skinned meshes: the influences of a new vertex

    void Begin(const char* material) { materials.push_back({material, Size(), Size()}); }
    uint32_t Size() const { return uint32_t(indices.size()); }

    uint16_t Vertex(const P& p, const P& n, const UV& uv)
    {
        const uint16_t index = uint16_t(data.positions.size());
        data.positions.push_back(p);
        data.normals.push_back(n);
        data.texCoords[0].push_back({uv.u, uv.v});
        if (lightMapSet)
        {
            const UV second = uv2 ? uv2(p, n) : uv;
            data.texCoords[1].push_back({second.u, second.v});
        }
        if (blend)
        {
            const Blend b = blend(p);
            influences.push_back({{b.bone, 1.0f - b.w}, {b.other, b.w}});
        }
        return index;
    }
    void Triangle(uint16_t a, uint16_t b, uint16_t c)
    {
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
        materials.back().end = Size();
    }
    // A flat polygon of three or four corners, wound so that its face looks along `outward` (front
    // faces turn counter-clockwise seen from outside).
    void Face(std::vector<P> corners, const P& outward, const UVMap& map)
    {
        P n;
        P::Cross(n, corners[1] - corners[0], corners[2] - corners[0]);
        if (P::Dot(n, outward) < 0)
        {
            std::reverse(corners.begin(), corners.end());
            n = n * -1.0f;
        }
        n = mmNormalize(n);
        std::vector<uint16_t> v;
        for (const P& c : corners)
            v.push_back(Vertex(c, n, map(c, n)));
        Triangle(v[0], v[1], v[2]);
        if (v.size() == 4)
            Triangle(v[0], v[2], v[3]);
    }
    // The faces of an axis-aligned box (the bottom one left out when `bottom` is false).
    void Box(const P& lo, const P& hi, const UVMap& map, bool bottom = true, const UVMap& top = nullptr)
    {
        const float x[2] = {lo.x, hi.x}, y[2] = {lo.y, hi.y}, z[2] = {lo.z, hi.z};
        for (int side = 0; side < 2; ++side)
        {
            const float s = side ? 1.0f : -1.0f;
            Face({P(x[side], y[0], z[0]), P(x[side], y[1], z[0]), P(x[side], y[1], z[1]), P(x[side], y[0], z[1])},
                 P(s, 0, 0), map);
            Face({P(x[0], y[side], z[0]), P(x[1], y[side], z[0]), P(x[1], y[side], z[1]), P(x[0], y[side], z[1])},
                 P(0, s, 0), map);
            if (side || bottom)
                Face({P(x[0], y[0], z[side]), P(x[1], y[0], z[side]), P(x[1], y[1], z[side]), P(x[0], y[1], z[side])},
                     P(0, 0, s), side && top ? top : map);
        }
    }
};

// Side faces wrap along their horizontal axis, from `topZ` down; horizontal faces map x and y.
UVMap Planar(float scaleU, float scaleV, float topZ)
{
    return [=](const P& p, const P& n) {
        if (std::fabs(n.z) > 0.5f)
            return UV{p.x / scaleU, p.y / scaleV};
        const float along = std::fabs(n.x) > 0.5f ? p.y : p.x;
        return UV{along / scaleU, (topZ - p.z) / scaleV};
    };
}

// --- Demo level -------------------------------------------------------------------------------

void Ground(MeshBuilder& b)
{
    constexpr int kCells = 20;
    constexpr float kSide = 10000.0f;
    b.lightMapSet = true;
    b.Begin("ground.stdmat");
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i)
        {
            const float u = float(i) / kCells, v = float(j) / kCells;
            b.Vertex(P(u * kSide, v * kSide, 0), P(0, 0, 1), UV{u, 1.0f - v});
        }
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i)
        {
            const uint16_t a = uint16_t(j * (kCells + 1) + i), c = uint16_t(a + kCells + 2);
            b.Triangle(a, uint16_t(a + 1), c);
            b.Triangle(a, c, uint16_t(a + kCells + 1));
        }
}

void Floor(MeshBuilder& b)
{
    b.Begin("floor.stdmat");
    b.Face({P(-500, -500, 0), P(500, -500, 0), P(500, 500, 0), P(-500, 500, 0)}, P(0, 0, 1),
           [](const P& p, const P&) { return UV{p.x / 250.0f, p.y / 250.0f}; });
}

// The pond: 4 x 3 cells of 2 m, u along x, v along y, its tangent frame (x, y, z).
void Water(MeshBuilder& b)
{
    constexpr int kX = 4, kY = 3;
    constexpr float kCell = 200.0f;
    b.Begin("water.stdmat");
    for (int j = 0; j <= kY; ++j)
        for (int i = 0; i <= kX; ++i)
        {
            const float x = (i - kX / 2.0f) * kCell, y = (j - kY / 2.0f) * kCell;
            b.Vertex(P(x, y, 0), P(0, 0, 1), UV{x / 400.0f, -y / 400.0f});
            b.data.auxVectors1.push_back(P(1, 0, 0));
            b.data.auxVectors2.push_back(P(0, -1, 0)); // v grows toward -y
        }
    for (int j = 0; j < kY; ++j)
        for (int i = 0; i < kX; ++i)
        {
            const uint16_t a = uint16_t(j * (kX + 1) + i), c = uint16_t(a + kX + 2);
            b.Triangle(a, uint16_t(a + 1), c);
            b.Triangle(a, c, uint16_t(a + kX + 1));
        }
}

constexpr float kHalf = 500.0f;  // the house's half side
constexpr float kWall = 800.0f;  // its wall height
constexpr float kRidge = 1100.0f;

// Bricks on the four walls of a square house of that half side and wall height (u along the wall),
// the light map over each wall from its top.
void Walls(MeshBuilder& b, float half = kHalf, float wall = kWall)
{
    b.lightMapSet = true;
    b.uv2 = [=](const P& p, const P& n) {
        const float along = std::fabs(n.x) > 0.5f ? p.y : p.x;
        return UV{(along + half) / (2 * half), std::max(0.0f, (wall - p.z) / wall)};
    };
    const UVMap bricks = Planar(150.0f, 75.0f, wall);
    b.Begin("wall.stdmat");
    for (int side = 0; side < 2; ++side)
    {
        const float s = side ? half : -half;
        b.Face({P(s, -half, 0), P(s, half, 0), P(s, half, wall), P(s, -half, wall)}, P(s, 0, 0), bricks);
        b.Face({P(-half, s, 0), P(half, s, 0), P(half, s, wall), P(-half, s, wall)}, P(0, s, 0), bricks);
    }
}

// A gable roof over a square house: two slopes from eaves 50 cm out to the ridge along x, 30 cm over
// the gables; the light map over each slope from the ridge.
void GableRoof(MeshBuilder& b, float half, float wall, float ridge)
{
    b.lightMapSet = true;
    b.Begin("roof.stdmat");
    const float eave = half + 50.0f, eaveZ = wall - 50.0f * (ridge - wall) / half, end = half + 30.0f;
    b.uv2 = [=](const P& p, const P&) { return UV{(p.x + end) / (2 * end), std::fabs(p.y) / eave}; };
    const UVMap tiles = [=](const P& p, const P&) { return UV{p.x / 200.0f, (eave - std::fabs(p.y)) / 200.0f}; };
    for (const float s : {-1.0f, 1.0f})
        b.Face({P(-end, s * eave, eaveZ), P(end, s * eave, eaveZ), P(end, 0, ridge), P(-end, 0, ridge)},
               P(0, s * (ridge - eaveZ), eave), tiles);
}

void BuildingNear(MeshBuilder& b)
{
    Walls(b);
    const UVMap bricks = Planar(150.0f, 75.0f, kWall);
    for (const float s : {-kHalf, kHalf}) // the gables
        b.Face({P(s, -kHalf, kWall), P(s, kHalf, kWall), P(s, 0, kRidge)}, P(s, 0, 0), bricks);
    GableRoof(b, kHalf, kWall, kRidge); // its eaves at 7.7 m
}

// The house of the level's building scene (its nodes below GROUND): an 8 x 8 m brick house of one
// storey (walls 5 m, ridge 8 m) with its roof apart, so that the player can lift it; inside, the
// collision hull, the room's floor and the mask that covers the room from above; a porch in front of
// its -y wall, on the start camera's line of sight, that fades out before the play camera.
constexpr float kHouseHalf = 400.0f, kHouseWall = 500.0f, kHouseRidge = 800.0f;

void HouseWalls(MeshBuilder& b)
{
    Walls(b, kHouseHalf, kHouseWall);
    const UVMap bricks = Planar(150.0f, 75.0f, kHouseWall);
    for (const float s : {-kHouseHalf, kHouseHalf}) // the gables
        b.Face({P(s, -kHouseHalf, kHouseWall), P(s, kHouseHalf, kHouseWall), P(s, 0, kHouseRidge)}, P(s, 0, 0), bricks);
}

void HouseRoof(MeshBuilder& b) { GableRoof(b, kHouseHalf, kHouseWall, kHouseRidge); }

const UVMap kFlat = [](const P& p, const P&) { return UV{p.x / 250.0f, p.y / 250.0f}; };

// Never drawn in play: the hull the simulation picks against, just inside the walls.
void HouseCollision(MeshBuilder& b)
{
    b.Begin("floor.stdmat");
    b.Box(P(-kHouseHalf + 5, -kHouseHalf + 5, 0), P(kHouseHalf - 5, kHouseHalf - 5, kHouseWall - 5), kFlat);
}

// The room's concrete floor, 2 cm up.
void RoomFloor(MeshBuilder& b)
{
    const float in = kHouseHalf - 10;
    b.Begin("floor.stdmat");
    b.Face({P(-in, -in, 2), P(in, -in, 2), P(in, in, 2), P(-in, in, 2)}, P(0, 0, 1), kFlat);
}

// The dark cover over the room, just under the top of the walls (the roof lies over it).
void RoomMask(MeshBuilder& b)
{
    const float z = kHouseWall - 5;
    b.Begin("mask.stdmat");
    b.Face({P(-kHouseHalf, -kHouseHalf, z), P(kHouseHalf, -kHouseHalf, z), P(kHouseHalf, kHouseHalf, z),
            P(-kHouseHalf, kHouseHalf, z)},
           P(0, 0, 1), kFlat);
}

// The porch: a brick box 3 m wide, 2.5 m deep and 2.6 m high around its node.
void Porch(MeshBuilder& b)
{
    b.lightMapSet = true; // the walls' material reads a light map: here the bricks' own coordinates
    b.Begin("wall.stdmat");
    b.Box(P(-150, -125, 0), P(150, 125, 260), Planar(150.0f, 75.0f, 260.0f), false);
}

void BuildingFar(MeshBuilder& b)
{
    Walls(b);
    b.Begin("roof.stdmat");
    b.uv2 = [](const P& p, const P&) { return UV{(p.x + kHalf) / (2 * kHalf), (p.y + kHalf) / (2 * kHalf)}; };
    b.Face({P(-kHalf, -kHalf, kWall), P(kHalf, -kHalf, kWall), P(kHalf, kHalf, kWall), P(-kHalf, kHalf, kWall)},
           P(0, 0, 1), [](const P& p, const P&) { return UV{p.x / 200.0f, p.y / 200.0f}; });
}

// --- Fire truck (300 x 700 cm; each mesh in its node's space) ------------------------------------

// The rear body: (-140, -150, 60)-(140, 350, 280) on the truck, its node at (0, 50, 120).
void TruckBody(MeshBuilder& b)
{
    b.Begin("truck_body.stdmat");
    b.Box(P(-140, -200, -60), P(140, 300, 160), Planar(256.0f, 220.0f, 160.0f), false,
          [](const P& p, const P&) { return UV{p.y / 512.0f, 0.05f + (p.x + 140.0f) / 700.0f}; });
}

// The cab: (-140, -350, 60)-(140, -150, 300) on the truck, its node at (0, -250, 140); a windscreen
// and two side windows just outside its faces.
void TruckCab(MeshBuilder& b)
{
    b.Begin("truck_body.stdmat");
    b.Box(P(-140, -100, -80), P(140, 100, 160), Planar(256.0f, 240.0f, 160.0f), false,
          [](const P& p, const P&) { return UV{p.y / 512.0f, 0.05f + (p.x + 140.0f) / 700.0f}; });
    b.Begin("truck_glass.stdmat");
    const UVMap glass = [](const P& p, const P& n) {
        const float along = std::fabs(n.x) > 0.5f ? p.y : p.x;
        return UV{along / 128.0f, (150.0f - p.z) / 128.0f};
    };
    b.Face({P(-120, -101, 50), P(120, -101, 50), P(120, -101, 140), P(-120, -101, 140)}, P(0, -1, 0), glass);
    for (const float x : {-141.0f, 141.0f})
        b.Face({P(x, -90, 50), P(x, -10, 50), P(x, -10, 140), P(x, -90, 140)}, P(x, 0, 0), glass);
}

// Two rails and their rungs on a turntable over the rear body, its node at (0, 100, 280).
void TruckLadder(MeshBuilder& b)
{
    b.Begin("ladder.stdmat");
    const UVMap metal = Planar(100.0f, 100.0f, 20.0f);
    b.Box(P(-60, -150, 0), P(60, -100, 8), metal, false);
    for (const float x : {-45.0f, 45.0f})
        b.Box(P(x - 4, -130, 8), P(x + 4, 250, 20), metal);
    for (float y = -110; y <= 240; y += 35)
        b.Box(P(-41, y - 2, 12), P(41, y + 2, 16), metal);
}

// A wheel of radius 50 and width 36 around the x axis through its node.
void TruckWheel(MeshBuilder& b)
{
    constexpr int kSegments = 16;
    constexpr float kRadius = 50.0f, kWidth = 18.0f, kPi = 3.14159265f;
    b.Begin("wheel.stdmat");
    auto rim = [](int i) {
        const float a = 2.0f * kPi * float(i % kSegments) / kSegments;
        return P(0, kRadius * std::cos(a), kRadius * std::sin(a));
    };
    for (int i = 0; i < kSegments; ++i)
    {
        const P r0 = rim(i), r1 = rim(i + 1), mid = (r0 + r1) * 0.5f;
        const float u0 = float(i) / kSegments, u1 = float(i + 1) / kSegments;
        b.Face({P(-kWidth, r0.y, r0.z), P(kWidth, r0.y, r0.z), P(kWidth, r1.y, r1.z), P(-kWidth, r1.y, r1.z)}, mid,
               [=](const P& p, const P&) {
                   const bool first = std::fabs(p.y - r0.y) < 1e-3f && std::fabs(p.z - r0.z) < 1e-3f;
                   return UV{first ? u0 : u1, p.x > 0 ? 1.0f : 0.0f};
               });
    }
    for (const float x : {-kWidth, kWidth}) // the two sides, fans around the hub
    {
        const UVMap disc = [](const P& p, const P&) { return UV{0.5f + p.y / 100.0f, 0.5f - p.z / 100.0f}; };
        const P outward(x, 0, 0);
        for (int i = 0; i < kSegments; ++i)
        {
            const P r0 = rim(i), r1 = rim(i + 1);
            b.Face({P(x, 0, 0), P(x, r0.y, r0.z), P(x, r1.y, r1.z)}, outward, disc);
        }
    }
}

// The beacon's lamp on the cab roof, its node at (0, 0, 160) on the cab.
void TruckBeacon(MeshBuilder& b)
{
    b.Begin("beacon.stdmat");
    b.Box(P(-18, -18, 0), P(18, 18, 22), [](const P& p, const P& n) {
        const float along = std::fabs(n.x) > 0.5f ? p.y : p.x;
        return std::fabs(n.z) > 0.5f ? UV{0.5f + p.x / 36.0f, 0.5f + p.y / 36.0f} : UV{0.5f + along / 36.0f, 1.0f - p.z / 22.0f};
    }, false);
}

// --- Placeable items ------------------------------------------------------------------------------

// The stand-in of a missing item model: a 50 cm box on the ground, hard to miss.
void NoItemBox(MeshBuilder& b)
{
    b.Begin("noitem.stdmat");
    b.Box(P(-25, -25, 0), P(25, 25, 50), Planar(50.0f, 50.0f, 50.0f), false);
}

// --- Interface markers (drawn at the marker's place, z up, +y the way a link runs) --------------

// The water-bomber target: a flat ring of 16 segments, 250 to 300 cm, with a cross inside it, 2 cm
// above the ground.
void TargetWaterStrike(MeshBuilder& b)
{
    constexpr int kSegments = 16;
    constexpr float kInner = 250.0f, kOuter = 300.0f, kZ = 2.0f;
    const UVMap flat = [](const P& p, const P&) { return UV{0.5f + p.x / 600.0f, 0.5f - p.y / 600.0f}; };
    b.Begin("target.stdmat");
    for (int i = 0; i < kSegments; ++i)
    {
        const float a0 = 6.2831853f * i / kSegments, a1 = 6.2831853f * (i + 1) / kSegments;
        b.Face({P(kInner * std::cos(a0), kInner * std::sin(a0), kZ), P(kOuter * std::cos(a0), kOuter * std::sin(a0), kZ),
                P(kOuter * std::cos(a1), kOuter * std::sin(a1), kZ), P(kInner * std::cos(a1), kInner * std::sin(a1), kZ)},
               P(0, 0, 1), flat);
    }
    b.Face({P(-240, -20, kZ), P(240, -20, kZ), P(240, 20, kZ), P(-240, 20, kZ)}, P(0, 0, 1), flat);
    b.Face({P(-20, -240, kZ), P(20, -240, kZ), P(20, 240, kZ), P(-20, 240, kZ)}, P(0, 0, 1), flat);
}

// One arrow of a resupply link: a flat chevron 60 cm long pointing along +y.
void LinkArrow(MeshBuilder& b, const char* material)
{
    const UVMap flat = [](const P& p, const P&) { return UV{0.5f + p.x / 60.0f, 0.5f - p.y / 60.0f}; };
    b.Begin(material);
    b.Face({P(-30, -30, 0), P(-18, -30, 0), P(0, 12, 0), P(0, 30, 0)}, P(0, 0, 1), flat);
    b.Face({P(0, 12, 0), P(18, -30, 0), P(30, -30, 0), P(0, 30, 0)}, P(0, 0, 1), flat);
}
void LinkActive(MeshBuilder& b) { LinkArrow(b, "link_active.stdmat"); }
void LinkInactive(MeshBuilder& b) { LinkArrow(b, "link_inactive.stdmat"); }

// The water wall: a unit panel across y (-0.5 to 0.5) rising along z (0 to 1), both faces, scaled
// by the wall's width and height when drawn.
void WaterWallSelection(MeshBuilder& b)
{
    const UVMap side = [](const P& p, const P&) { return UV{p.y + 0.5f, 1.0f - p.z}; };
    b.Begin("waterwall.stdmat");
    b.Face({P(0, -0.5f, 0), P(0, 0.5f, 0), P(0, 0.5f, 1), P(0, -0.5f, 1)}, P(1, 0, 0), side);
    b.Face({P(0, -0.5f, 0), P(0, 0.5f, 0), P(0, 0.5f, 1), P(0, -0.5f, 1)}, P(-1, 0, 0), side);
}

// One piece of the rope: six side faces of a hexagonal cord from z 0 down to z -165, open at its
// ends (the pieces follow one another along the rope).
void RopePiece(MeshBuilder& b)
{
    constexpr float radius = 8.0f, length = 165.0f;
    constexpr int sides = 6;
    b.Begin("rope.stdmat");
    for (int i = 0; i < sides; ++i)
    {
        const float a0 = 2.0f * float(M_PI) * float(i) / sides, a1 = 2.0f * float(M_PI) * float(i + 1) / sides;
        const P c0(radius * std::cos(a0), radius * std::sin(a0), 0), c1(radius * std::cos(a1), radius * std::sin(a1), 0);
        const float u0 = float(i) / sides, u1 = float(i + 1) / sides;
        const UVMap side = [u0, u1, c0](const P& p, const P&) {
            return UV{(p.x == c0.x && p.y == c0.y) ? u0 : u1, -p.z / length};
        };
        const P mid = (c0 + c1) * 0.5f;
        b.Face({c0, c1, P(c1.x, c1.y, -length), P(c0.x, c0.y, -length)}, P(mid.x, mid.y, 0), side);
    }
}

// The selection ring under a fireman: 24 segments, 45 to 55 cm, 1 cm above his feet.
void Ring(MeshBuilder& b, const char* material, float inner, float outer, int segments)
{
    const float z = 1.0f;
    const UVMap flat = [outer](const P& p, const P&) { return UV{0.5f + p.x / (2 * outer), 0.5f - p.y / (2 * outer)}; };
    b.Begin(material);
    for (int i = 0; i < segments; ++i)
    {
        const float a0 = 6.2831853f * i / segments, a1 = 6.2831853f * (i + 1) / segments;
        b.Face({P(inner * std::cos(a0), inner * std::sin(a0), z), P(outer * std::cos(a0), outer * std::sin(a0), z),
                P(outer * std::cos(a1), outer * std::sin(a1), z), P(inner * std::cos(a1), inner * std::sin(a1), z)},
               P(0, 0, 1), flat);
    }
}
void FiremanSelection(MeshBuilder& b) { Ring(b, "selection.stdmat", 45.0f, 55.0f, 24); }
// The hover ring: thinner and wider, 58 to 62 cm.
void FiremanHover(MeshBuilder& b) { Ring(b, "selection.stdmat", 58.0f, 62.0f, 24); }

// A vehicle corner: an L of two flat bars 60 cm long and 12 cm wide along +x and +y from the corner
// point, 1 cm above the ground; the cursor turns it to each corner of the vehicle's box.
void Corner(MeshBuilder& b, float length, float width)
{
    const UVMap flat = [length](const P& p, const P&) { return UV{p.x / length, p.y / length}; };
    b.Begin("selection.stdmat");
    b.Face({P(0, 0, 1), P(length, 0, 1), P(length, width, 1), P(0, width, 1)}, P(0, 0, 1), flat);
    b.Face({P(0, width, 1), P(width, width, 1), P(width, length, 1), P(0, length, 1)}, P(0, 0, 1), flat);
}
void VehicleSelection(MeshBuilder& b) { Corner(b, 60.0f, 12.0f); }
void VehicleHover(MeshBuilder& b) { Corner(b, 80.0f, 6.0f); }

// The move-order markers: a downward arrow (a flat diamond standing on its tip, both faces) over a
// ring, and for a refused order a flat cross.
void MoveToArrow(MeshBuilder& b)
{
    const UVMap side = [](const P& p, const P&) { return UV{0.5f + p.x / 60.0f, 1.0f - p.z / 60.0f}; };
    b.Begin("selection.stdmat");
    b.Face({P(0, 0, 0), P(30, 0, 30), P(0, 0, 60), P(-30, 0, 30)}, P(0, -1, 0), side);
    b.Face({P(0, 0, 0), P(-30, 0, 30), P(0, 0, 60), P(30, 0, 30)}, P(0, 1, 0), side);
}
void MoveToRing(MeshBuilder& b) { Ring(b, "selection.stdmat", 40.0f, 50.0f, 24); }
void MoveToRefusCross(MeshBuilder& b)
{
    const UVMap flat = [](const P& p, const P&) { return UV{0.5f + p.x / 100.0f, 0.5f - p.y / 100.0f}; };
    b.Begin("selection.stdmat");
    // Two bars crossing at 45 degrees.
    const float l = 50.0f, w = 8.0f;
    b.Face({P(-l + w, -l - w, 0), P(l + w, l - w, 0), P(l - w, l + w, 0), P(-l - w, -l + w, 0)}, P(0, 0, 1), flat);
    b.Face({P(-l - w, l - w, 0), P(l - w, -l - w, 0), P(l + w, -l + w, 0), P(-l + w, l + w, 0)}, P(0, 0, 1), flat);
}

// --- Fireman ----------------------------------------------------------------------------------

// One box of the body: the bone that carries it, and the influences of its top and bottom vertices.
struct Limb
{
    std::string bone;
    P lo, hi;
    std::string topOther;
    float topWeight;
    std::string bottomOther;
    float bottomWeight;
};

std::vector<Limb> Limbs()
{
    std::vector<Limb> limbs = {
        {"Bip01 Pelvis", P(-16, -10, 78), P(16, 10, 102), "Bip01 Spine", 0.4f, "Bip01 Spine", 0.15f},
        {"Bip01 Spine", P(-18, -11, 102), P(18, 11, 158), "Bip01 Neck", 0.15f, "Bip01 Pelvis", 0.4f},
        {"Bip01 Head", P(-10, -11, 160), P(10, 11, 188), "Bip01 Neck", 0.15f, "Bip01 Neck", 0.4f},
    };
    for (const char side : {'L', 'R'})
    {
        const float x = side == 'L' ? -1.0f : 1.0f;
        const std::string s = std::string("Bip01 ") + side + " ";
        auto box = [x](float cx, float hx, float y0, float y1, float z0, float z1) {
            return std::make_pair(P(x * cx - hx, y0, z0), P(x * cx + hx, y1, z1));
        };
        const std::pair<P, P> upper = box(20, 6, -6, 6, 128, 158), fore = box(20, 5, -5, 5, 103, 128),
                              hand = box(20, 4, -3, 3, 90, 103), thigh = box(10, 8, -8, 8, 47, 88),
                              calf = box(10, 6, -6, 6, 9, 47), foot = box(10, 5, -20, 5, 0, 9);
        limbs.push_back({s + "UpperArm", upper.first, upper.second, s + "Clavicle", 0.4f, s + "Forearm", 0.15f});
        limbs.push_back({s + "Forearm", fore.first, fore.second, s + "UpperArm", 0.4f, s + "Hand", 0.15f});
        limbs.push_back({s + "Hand", hand.first, hand.second, s + "Forearm", 0.4f, s + "Forearm", 0.15f});
        limbs.push_back({s + "Thigh", thigh.first, thigh.second, "Bip01 Pelvis", 0.4f, s + "Calf", 0.15f});
        limbs.push_back({s + "Calf", calf.first, calf.second, s + "Thigh", 0.4f, s + "Foot", 0.15f});
        limbs.push_back({s + "Foot", foot.first, foot.second, s + "Calf", 0.4f, s + "Calf", 0.15f});
    }
    return limbs;
}

void FiremanBody(MeshBuilder& b)
{
    b.Begin("uniform.stdmat");
    // The reflective bands of the uniform fall on the shoulders and the belt.
    const UVMap cloth = [](const P& p, const P& n) {
        const float along = std::fabs(n.x) > 0.5f ? p.y : p.x;
        return UV{along / 64.0f, (200.0f - p.z) / 128.0f};
    };
    for (const Limb& limb : Limbs())
    {
        b.blend = [&limb](const P& p) {
            const bool top = std::fabs(p.z - limb.hi.z) < std::fabs(p.z - limb.lo.z);
            return top ? Blend{limb.bone.c_str(), limb.topOther.c_str(), limb.topWeight}
                       : Blend{limb.bone.c_str(), limb.bottomOther.c_str(), limb.bottomWeight};
        };
        b.Box(limb.lo, limb.hi, cloth);
    }
    b.blend = nullptr;
}

// The fallen fireman's dead model: a body lying along y, 180 cm long, on the ground.
void FiremanDead(MeshBuilder& b)
{
    b.Begin("fireman_dead.stdmat");
    b.Box(P(-28, -90, 0), P(28, 90, 30), Planar(56.0f, 180.0f, 30.0f), false);
}

// The bone nodes of the fireman's scene (class 24, in file order) with their bind-pose matrices in
// the scene's space.
void Bones(const siNode* node, const mmMatrix44& parentWorld, kxVector<mshSkinBone>& out)
{
    mmMatrix44 world;
    world.SetProduct(parentWorld, node->localMatrix);
    if (node->classId == 24)
        out.push_back({node->name, world});
    for (const std::unique_ptr<siNode>& child : node->children)
        Bones(child.get(), world, out);
}

const char* const kFiremanScene = "Data/Gfx/Unit/Fireman/Fireman.sg";

// The skin of the built fireman on the scene's bones: false (reported) when a bone is missing.
std::shared_ptr<mshSkinMdl> Skin(const std::string& folder, const MeshBuilder& b)
{
    kxFile file((folder + "/" + kFiremanScene).c_str(), "rb");
    siGraph graph;
    if (!file.IsOpen() || !graph.Serialize(file, true))
    {
        std::fprintf(stderr, "contentgen: cannot read the bones of %s\n", kFiremanScene);
        return nullptr;
    }
    auto skin = std::make_shared<mshSkinMdl>();
    mmMatrix44 identity;
    identity.SetIdentity();
    skin->SetBindShapeMatrix(identity);
    Bones(graph.GetRoot(), identity, skin->GetBones());
    std::map<std::string, uint32_t> index;
    std::vector<mmMatrix44> inverse;
    for (uint32_t i = 0; i < skin->GetBoneCount(); ++i)
    {
        index[skin->GetBone(i).name.GetText()] = i;
        inverse.emplace_back();
        inverse.back().SetInverse(skin->GetBone(i).bindMatrix);
    }
    kxVector<mshSkinVertex>& vertices = skin->GetVertices();
    vertices.resize(b.influences.size());
    for (size_t v = 0; v < b.influences.size(); ++v)
        for (const auto& [bone, weight] : b.influences[v])
        {
            const auto found = index.find(bone);
            if (found == index.end())
            {
                std::fprintf(stderr, "contentgen: the fireman has no bone \"%s\"\n", bone.c_str());
                return nullptr;
            }
            mshSkinInfluence influence;
            influence.weight = weight;
            influence.bone = found->second;
            mmTransformPoint(influence.offset, inverse[found->second], b.data.positions[v]);
            vertices[v].influences.push_back(influence);
        }
    skin->BindPalette();
    return skin;
}

// --- Files --------------------------------------------------------------------------------------

struct MeshFile
{
    const char* folder;   // below the output folder, with its "/"
    const char* name;     // the ".mesh" file without its extension
    const char* dataFile; // the mesh-data file beside it
    const char* dataName; // the game shader family the mesh data names
    void (*build)(MeshBuilder&);
    bool skinned;
};

const char* const kDemo = "Data/Gfx/Demo/";
const char* const kTruck = "Data/Gfx/Unit/FireVehicle/";
const char* const kMan = "Data/Gfx/Unit/Fireman/";
const char* const kInterface = "Data/Gfx/Interface/";
const char* const kPlaceable = "Data/Gfx/Placeable/";

const MeshFile kMeshes[] = {
    {kDemo, "GROUND", "GROUND.meshdata", "VN2Ground", &Ground, false},
    {kDemo, "Demo_Floor", "Demo_Floor.meshdata", "Floor", &Floor, false},
    {kDemo, "Demo_Water", "Demo_Water.meshdata", "VN2Water", &Water, false},
    {kDemo, "Building01_Near", "Building01_Near.meshdata", "VN2Building", &BuildingNear, false},
    {kDemo, "Building01_Far", "Building01_Far.meshdata", "VN2Building", &BuildingFar, false},
    {kDemo, "House_Walls", "House_Walls.meshdata", "VN2Building", &HouseWalls, false},
    {kDemo, "House_ROOF", "House_ROOF.meshdata", "VN2Building", &HouseRoof, false},
    {kDemo, "House_COLL", "House_COLL.meshdata", "Floor", &HouseCollision, false},
    {kDemo, "Room01_ROOM", "Room01_ROOM.meshdata", "Floor", &RoomFloor, false},
    {kDemo, "Room01_MASK", "Room01_MASK.meshdata", "Floor", &RoomMask, false},
    {kDemo, "Porch_FADE", "Porch_FADE.meshdata", "VN2Building", &Porch, false},
    {kTruck, "Body", "Truck_Body.meshdata", "VN2Vehicle", &TruckBody, false},
    {kTruck, "Cab", "Truck_Cab.meshdata", "VN2Vehicle", &TruckCab, false},
    {kTruck, "Ladder", "Truck_Ladder.meshdata", "VN2Vehicle", &TruckLadder, false},
    {kTruck, "Tyre", "Truck_Wheel.meshdata", "VN2Vehicle", &TruckWheel, false},
    {kTruck, "Beacon", "Truck_Beacon.meshdata", "VN2Item", &TruckBeacon, false},
    {kMan, "Fireman_Body", "Fireman_Body.meshdata", "VN2Fireman", &FiremanBody, true},
    {kMan, "Fireman_Dead", "Fireman_Dead.meshdata", "Floor", &FiremanDead, false},
    {kInterface, "Target_WaterStrike", "Target_WaterStrike.meshdata", "Marker", &TargetWaterStrike, false},
    {kInterface, "Resupply_Link_Active", "Resupply_Link_Active.meshdata", "Marker", &LinkActive, false},
    {kInterface, "Resupply_Link_Inactive", "Resupply_Link_Inactive.meshdata", "Marker", &LinkInactive, false},
    {kInterface, "WaterWall_Selection", "WaterWall_Selection.meshdata", "Marker", &WaterWallSelection, false},
    {kInterface, "Corde", "Corde.meshdata", "Marker", &RopePiece, false},
    {kInterface, "Fireman_Selection", "Fireman_Selection.meshdata", "VN2Cursor", &FiremanSelection, false},
    {kInterface, "Fireman_Hover", "Fireman_Hover.meshdata", "VN2Cursor", &FiremanHover, false},
    {kInterface, "Vehicle_Selection", "Vehicle_Selection.meshdata", "VN2Cursor", &VehicleSelection, false},
    {kInterface, "Vehicle_Hover", "Vehicle_Hover.meshdata", "VN2Cursor", &VehicleHover, false},
    {kInterface, "Move_To_Arrow", "Move_To_Arrow.meshdata", "VN2Cursor", &MoveToArrow, false},
    {kInterface, "Move_To_Ring", "Move_To_Ring.meshdata", "VN2Cursor", &MoveToRing, false},
    {kInterface, "Move_To_Refus_Cross", "Move_To_Refus_Cross.meshdata", "VN2Cursor", &MoveToRefusCross, false},
    {kPlaceable, "NoItem_Box", "NoItem_Box.meshdata", "NoItem", &NoItemBox, false},
};

// Plain materials (one colour, no texture) of the meshes above.
struct PlainMaterial
{
    const char* path;
    const char* name;
    float r, g, b;
};
const PlainMaterial kMaterials[] = {
    {"Data/Gfx/Demo/Shaders/floor.stdmat", "floor", 0.55f, 0.55f, 0.52f},
    {"Data/Gfx/Demo/Shaders/mask.stdmat", "mask", 0.06f, 0.06f, 0.07f},
    {"Data/Gfx/Interface/Shaders/target.stdmat", "target", 0.95f, 0.25f, 0.1f},
    {"Data/Gfx/Interface/Shaders/link_active.stdmat", "link_active", 0.2f, 0.9f, 0.3f},
    {"Data/Gfx/Interface/Shaders/link_inactive.stdmat", "link_inactive", 0.5f, 0.5f, 0.5f},
    {"Data/Gfx/Interface/Shaders/waterwall.stdmat", "waterwall", 1.0f, 1.0f, 1.0f},
    {"Data/Gfx/Interface/Shaders/rope.stdmat", "rope", 0.72f, 0.6f, 0.38f},
    {"Data/Gfx/Interface/Shaders/selection.stdmat", "selection", 1.0f, 1.0f, 1.0f},
    {"Data/Gfx/Placeable/Shaders/noitem.stdmat", "noitem", 0.85f, 0.2f, 0.85f},
    {"Data/Gfx/Unit/Fireman/Shaders/fireman_dead.stdmat", "fireman_dead", 0.55f, 0.42f, 0.12f},
};

MeshBuilder Build(const MeshFile& mesh)
{
    MeshBuilder b;
    mesh.build(b);
    b.data.name = mesh.dataName;
    return b;
}

bool Open(kxFile& file, const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!file.Open(path.c_str(), "wb"))
    {
        std::fprintf(stderr, "contentgen: cannot write %s\n", path.c_str());
        return false;
    }
    file.SetDirection(kxSTREAM_WRITE);
    return true;
}

bool Write(const std::string& folder, const MeshFile& def)
{
    MeshBuilder b = Build(def);
    const std::string dir = folder + "/" + def.folder;
    {
        kxFile file;
        if (!Open(file, dir + def.dataFile) || !b.data.Serialize(file))
            return false;
    }
    mshTriMesh mesh;
    mesh.GetIndices() = b.indices;
    for (const MeshBuilder::Material& m : b.materials)
    {
        mshVertexRange vertices{0xFFFFFFFFu, 0};
        for (uint32_t p = m.first; p < m.end; ++p)
            vertices.min = std::min<uint32_t>(vertices.min, b.indices[p]), vertices.max = std::max<uint32_t>(vertices.max, b.indices[p]);
        mesh.AddMaterial(kxString(m.name.c_str()), vertices, mshIndexRange{m.first, m.end});
    }
    mesh.GetBankName() = def.dataFile;
    mmAABB box(b.data.positions[0].x, b.data.positions[0].y, b.data.positions[0].z, b.data.positions[0].x,
               b.data.positions[0].y, b.data.positions[0].z);
    for (const P& p : b.data.positions)
    {
        box.min = P(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
        box.max = P(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
    }
    const P centre = (box.min + box.max) * 0.5f;
    float radius = 0;
    for (const P& p : b.data.positions)
        radius = std::max(radius, (p - centre).Length());
    mesh.SetBoundingBox(box);
    mesh.SetBoundingSphere(mmSphere(centre, radius));
    if (def.skinned)
    {
        std::shared_ptr<mshSkinMdl> skin = Skin(folder, b);
        if (!skin)
            return false;
        mesh.SetMeshData(std::make_shared<mgTriMeshdata>(b.data));
        mesh.AddModifier(skin);
    }
    kxFile file;
    return Open(file, dir + def.name + ".mesh") && mesh.Serialize(file, false);
}

bool WriteMaterial(const std::string& folder, const PlainMaterial& m)
{
    shdStdmat mat;
    mat.m_name = m.name;
    const float colour[4] = {m.r, m.g, m.b, 1.0f};
    std::copy(colour, colour + 4, mat.m_diffuse);
    std::copy(colour, colour + 4, mat.m_ambient);
    kxFile file;
    return Open(file, folder + "/" + m.path) && mat.Serialize(file);
}
} // namespace

std::vector<std::string> cgMeshPaths()
{
    std::vector<std::string> paths;
    for (const MeshFile& m : kMeshes)
    {
        paths.push_back(std::string(m.folder) + m.name + ".mesh");
        paths.push_back(std::string(m.folder) + m.dataFile);
    }
    for (const PlainMaterial& m : kMaterials)
        paths.push_back(m.path);
    return paths;
}

bool cgWriteMeshes(const std::string& folder)
{
    bool ok = true;
    for (const MeshFile& m : kMeshes)
        ok = Write(folder, m) && ok;
    for (const PlainMaterial& m : kMaterials)
        ok = WriteMaterial(folder, m) && ok;
    return ok;
}

int cgCheckMeshes(const std::string& folder)
{
    int failures = 0;
    mshBank bank;
    for (const MeshFile& def : kMeshes)
    {
        const std::string path = folder + "/" + def.folder + def.name + ".mesh";
        const MeshBuilder b = Build(def);
        std::shared_ptr<mshTriMesh> mesh = bank.Load(kxString(path.c_str()), false);
        const bool skinOk = !def.skinned || (mesh->GetSkin() && mesh->GetSkin()->GetVertices().size() == b.influences.size());
        if (mesh->GetMaterialCount() != b.materials.size() || mesh->GetIndices().size() != b.indices.size() ||
            mesh->GetVertexCount() != b.data.GetVertexCount() || !mesh->GetMeshData() ||
            std::strcmp(mesh->GetMeshData()->name.GetText(), b.data.name.GetText()) != 0 || !skinOk)
        {
            std::fprintf(stderr, "contentgen: %s does not read back whole\n", path.c_str());
            ++failures;
        }
    }
    return failures;
}
