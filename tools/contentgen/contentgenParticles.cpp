// The demo's particle effects, each a scene with its side files named after its records:
//   Data/Gfx/Effect/Smoke.sg                  "Smoke": the cloud "SmokeCloud" drifting in "SmokeWind"
//   Data/Gfx/Effect/SmokeCloud.pcloud         a sphere of soft puffs rising slowly, shader "Smoke"
//   Data/Gfx/Effect/SmokeWind.wind            a light turbulent wind along x
//   Data/Gfx/Effect/Shaders/Smoke.stdmat      alpha-blended: the puff image, its opacity map
//                                             "smoke_alpha.tga" (a sprite's opacity is the grey level
//                                             of that map, black where clear: a square sprite shows
//                                             only its soft round puff), a grey colour gradient and an
//                                             opacity gradient fading to clear
//   Data/Gfx/Effect/Fire.sg                   "Fire": the spray "FireSpray" lifted by "FireGravity"
//   Data/Gfx/Effect/FireSpray.sspray          a fire-blend spray of flames, shader "Fire"
//   Data/Gfx/Effect/FireGravity.gravity       the lift (the node's z axis points up)
//   Data/Gfx/Effect/Shaders/Fire.stdmat       additive: four numbered flame frames ("flame.tga",
//                                             "flame001.tga" ...) packed into an atlas at run time,
//                                             a yellow-to-red colour gradient
//   Data/Gfx/Effect/Sprinkler_Water.sg       "Sprinkler_Water": the water jet "WaterJet" pulled
//                                             down by its one gravity "WaterGravity" (strength 1,
//                                             the simulation's default pull on a jet; the node's z
//                                             axis points down)
//   Data/Gfx/Effect/WaterJet.sspray           a narrow spray of pale blue drops, shader "Water" (its
//                                             opacity map "water_alpha.tga", round drops)
//   Data/Gfx/Effect/electric1.sg, electric2.sg  the electric shock: sparks "Spark1" where it comes from
//                                             and "Spark2" on the unit, shader "Spark" (additive)
//   Data/Gfx/Effect/Explosion.sg              an item's explosion: one burst of flames "ExplosionFlash"
//                                             and a puff of smoke "ExplosionSmoke", both once
//   Data/Gfx/Effect/Backdraft.sg              the fireball through a door: flames "BackdraftBlast"
//                                             thrown along the node's z axis, lifted by "BackdraftLift"
//   Data/Gfx/Effect/BackdraftSleeping.sg      smoke seeping under a door: a thin flat cloud
//                                             "SleepingSeep" creeping along its z axis
//   Data/Gfx/Effect/Extraction.sg             smoke leaving through an opening: the cloud
//                                             "ExtractionPlume" drawn away by "ExtractionDraught"
// and their textures in Data/Gfx/Effect/Textures/, and the rings of the range overlays:
//   Data/Gfx/Interface/Textures/HPZone.tga    a soft white ring on a clear 64 x 64 square
//   Data/Overlay/Textures/Zone.tga            the debug overlay's range disc: a white disc on a
//                                             clear 64 x 64 square, its rim opaque, its inside faint
//   Data/Gfx/Interface/Textures/Gauges.tga    the status gauges' atlas: 64 x 64, eight stripes of 8
//                                             rows (0 the translucent dark background, 1 red fire, 2
//                                             blue water reserve, 3 green life, 4 amber stamina, 5
//                                             grey smoke, 6 cyan foam and powder, 7 orange item life)
#include "tools/contentgen/contentgenParticles.h"

#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Particle/sysCloudMdl.h"
#include "KXLIB/Graph3D/Particle/sysForceMdl.h"
#include "KXLIB/Graph3D/Particle/sysFRShader.h"
#include "KXLIB/Graph3D/Particle/sysFacingRender.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/Graph3D/Particle/sysSprayMdl.h"
#include "KXLIB/Graph3D/Particle/sysWindMdl.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgForceField.h"
#include "KXLIB/SceneObject/sgParticle.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace
{
const std::string kFolder = "Data/Gfx/Effect/";

// Scene-node class ids of the records.
enum : int32_t
{
    kNode = 1,
    kSpray = 12,
    kCloud = 13,
    kWind = 15,
    kGravity = 16,
};

using Writer = std::function<bool(kxStreamIO&)>;
using Pixel = std::function<uint32_t(uint32_t x, uint32_t y)>; // 0xAARRGGBB

uint32_t Argb(float a, float r, float g, float b)
{
    auto c = [](float v) { return uint32_t(v <= 0.0f ? 0 : v >= 1.0f ? 255 : int(v * 255.0f + 0.5f)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// An uncompressed 32-bit TGA, rows from the top.
bool WriteTga(kxStreamIO& out, uint32_t w, uint32_t h, const Pixel& pixel)
{
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h),
                                uint8_t(h >> 8), 32, 0x28};
    bool ok = out.Write(header, 1, 18) == 18;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            uint32_t p = pixel(x, y);
            ok = out.Move(p) && ok;
        }
    return ok;
}

// A soft round puff: full in the middle, gone at the edge of a 32 x 32 image.
float Puff(uint32_t x, uint32_t y)
{
    const float dx = (float(x) + 0.5f - 16.0f) / 16.0f, dy = (float(y) + 0.5f - 16.0f) / 16.0f;
    const float d2 = dx * dx + dy * dy;
    return d2 >= 1.0f ? 0.0f : 1.0f - d2;
}

// The same puff, softer: its edge fades out over the outer half of the radius, so that a particle's
// square never shows.
float Soft(uint32_t x, uint32_t y)
{
    const float v = Puff(x, y);
    return v * v;
}

void AddNode(siGraph& graph, int32_t classId, const char* name, const char* parent, float z)
{
    auto* node = new siNode;
    node->classId = classId;
    node->name = name;
    node->parentName = parent;
    node->localMatrix.SetTranslationMatrix(mmPnt3<float>(0, 0, z));
    node->castShadow = 0;
    graph.AddNode(node);
}

bool WriteScene(kxStreamIO& out, const std::function<void(siGraph&)>& build)
{
    siGraph graph;
    build(graph);
    return graph.Serialize(out, false);
}

shdTexmapBitmap* Bitmap(const char* name, const char* file)
{
    auto* map = new shdTexmapBitmap();
    map->m_name = name;
    map->m_fileName = file;
    return map;
}

// A two-slot map: the image and its gradient image.
shdTexmapMulti* WithGradient(shdTexmapBitmap* image, shdTexmapBitmap* gradient)
{
    auto* multi = new shdTexmapMulti();
    multi->m_name = image->m_name;
    multi->m_slots[0].m_map.reset(image);
    multi->m_slots[1].m_map.reset(gradient);
    return multi;
}

void Common(sysSystemMdl& s)
{
    s.m_useRate = 1;
    s.m_displayUntil = 600;
    s.m_emitStop = 600;
    s.m_spinVariation = 0.0f;
    s.m_mirrorFlag = 1;
}

struct File
{
    std::string path;
    Writer write;
};

std::vector<File> Files()
{
    std::vector<File> files;
    auto add = [&files](const std::string& name, Writer write) { files.push_back({kFolder + name, std::move(write)}); };

    add("Smoke.sg", [](kxStreamIO& out) {
        return WriteScene(out, [](siGraph& g) {
            AddNode(g, kNode, "Smoke", "", 0);
            AddNode(g, kCloud, "SmokeCloud", "Smoke", 100);
            AddNode(g, kWind, "SmokeWind", "Smoke", 0);
        });
    });
    add("SmokeCloud.pcloud", [](kxStreamIO& out) {
        sysCloudMdl cloud;
        Common(cloud);
        cloud.m_name = "Smoke";
        cloud.m_nameList.push_back(kxString("SmokeWind"));
        cloud.m_birthRate = 2;
        cloud.m_life = 180;
        cloud.m_lifeVariation = 60;
        cloud.m_speed = 0.6f;
        cloud.m_speedVariation = 0.3f;
        cloud.m_useDirection = 1;
        cloud.m_direction = mmPnt3<float>(0, 0, 1);
        cloud.m_shape = 1;
        cloud.m_size = 40.0f;
        cloud.m_sizeVariation = 0.3f;
        cloud.m_spinTime = 400.0f;
        cloud.m_spinVariation = 100.0f;
        cloud.m_phaseVariation = 3.14f;
        cloud.m_growFor = 60.0f;
        cloud.m_extent = mmPnt3<float>(120, 120, 60);
        return cloud.Serialize(out);
    });
    add("SmokeWind.wind", [](kxStreamIO& out) {
        sysWindMdl wind;
        wind.m_strength = 0.15f;
        wind.m_turbulence = 0.4f;
        wind.m_frequency = 0.12f;
        wind.m_scale = 0.01f;
        return wind.Serialize(out);
    });
    add("Shaders/Smoke.stdmat", [](kxStreamIO& out) {
        shdStdmat mat;
        mat.m_name = "Smoke";
        mat.m_slots[0].m_map.reset(WithGradient(Bitmap("SmokePuff", "smoke.tga"), Bitmap("SmokeGrey", "smoke_grad.tga")));
        mat.m_slots[1].m_map.reset(WithGradient(Bitmap("SmokeAlpha", "smoke_alpha.tga"), Bitmap("SmokeFade", "smoke_fade.tga")));
        return mat.Serialize(out);
    });
    add("Textures/smoke.tga", [](kxStreamIO& out) {
        return WriteTga(out, 32, 32, [](uint32_t x, uint32_t y) {
            const float v = Puff(x, y);
            return Argb(v, 0.85f + 0.15f * v, 0.85f + 0.15f * v, 0.85f + 0.15f * v);
        });
    });
    add("Textures/smoke_alpha.tga", [](kxStreamIO& out) { // the puff's opacity: its grey level
        return WriteTga(out, 32, 32, [](uint32_t x, uint32_t y) {
            const float v = Soft(x, y);
            return Argb(1, v, v, v);
        });
    });
    add("Textures/smoke_grad.tga", [](kxStreamIO& out) { // dark grey at birth, pale grey at the end
        return WriteTga(out, 16, 1, [](uint32_t x, uint32_t) {
            const float g = 0.25f + 0.5f * float(x) / 15.0f;
            return Argb(1, g, g, g);
        });
    });
    add("Textures/smoke_fade.tga", [](kxStreamIO& out) { // opaque, then clear
        return WriteTga(out, 16, 1, [](uint32_t x, uint32_t) {
            const float t = float(x) / 15.0f;
            const float v = t < 0.2f ? 0.6f : 0.6f * (1.0f - (t - 0.2f) / 0.8f);
            return Argb(1, v, v, v);
        });
    });

    add("Fire.sg", [](kxStreamIO& out) {
        return WriteScene(out, [](siGraph& g) {
            AddNode(g, kNode, "Fire", "", 0);
            AddNode(g, kSpray, "FireSpray", "Fire", 0);
            AddNode(g, kGravity, "FireGravity", "Fire", 0);
        });
    });
    add("FireSpray.sspray", [](kxStreamIO& out) {
        sysSprayMdl spray;
        Common(spray);
        spray.m_name = "Fire";
        spray.m_nameList.push_back(kxString("FireGravity"));
        spray.m_fireBlend = 1;
        spray.m_birthRate = 3;
        spray.m_life = 40;
        spray.m_lifeVariation = 20;
        spray.m_speed = 1.5f;
        spray.m_speedVariation = 0.5f;
        spray.m_size = 30.0f;
        spray.m_sizeVariation = 0.4f;
        spray.m_phaseVariation = 3.14f;
        spray.m_fadeFor = 15.0f;
        spray.m_offAxisSpread = 0.35f;
        spray.m_offPlaneSpread = 3.14f;
        return spray.Serialize(out);
    });
    add("FireGravity.gravity", [](kxStreamIO& out) {
        sysForceMdl lift;
        lift.m_strength = 0.03f;
        return lift.Serialize(out);
    });
    add("Shaders/Fire.stdmat", [](kxStreamIO& out) {
        shdStdmat mat;
        mat.m_name = "Fire";
        mat.m_transparencyMode = 1; // additive
        shdTexmapBitmap* flame = Bitmap("Flame", "flame.tga");
        for (const char* frame : {"flame.tga", "flame001.tga", "flame002.tga", "flame003.tga"})
            flame->m_frames.push_back(kxString(frame));
        mat.m_slots[0].m_map.reset(WithGradient(flame, Bitmap("FireColour", "fire_grad.tga")));
        return mat.Serialize(out);
    });
    for (int frame = 0; frame < 4; ++frame)
    {
        char name[32];
        std::snprintf(name, sizeof name, frame == 0 ? "Textures/flame.tga" : "Textures/flame%03d.tga", frame);
        add(name, [frame](kxStreamIO& out) { // a tongue of flame, flickering from frame to frame
            return WriteTga(out, 32, 32, [frame](uint32_t x, uint32_t y) {
                const float sway = std::sin(float(frame) * 1.57f + float(y) * 0.3f) * 2.0f;
                const float dx = (float(x) + 0.5f - 16.0f - sway * (1.0f - float(y) / 32.0f)) / 10.0f;
                const float dy = (float(y) + 0.5f - 20.0f) / 14.0f;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float v = d >= 1.0f ? 0.0f : 1.0f - d;
                return Argb(v, v, v, v);
            });
        });
    }
    add("Sprinkler_Water.sg", [](kxStreamIO& out) {
        return WriteScene(out, [](siGraph& g) {
            AddNode(g, kNode, "Sprinkler_Water", "", 0);
            AddNode(g, kSpray, "WaterJet", "Sprinkler_Water", 0);
            AddNode(g, kGravity, "WaterGravity", "Sprinkler_Water", 0);
            // A gravity pulls along its node's z axis: turned over, it pulls the drops down.
            g.FindNode(kxString("WaterGravity"))->localMatrix.SetRotationX(3.14159265f);
        });
    });
    add("WaterJet.sspray", [](kxStreamIO& out) {
        sysSprayMdl spray;
        Common(spray);
        spray.m_name = "Water";
        spray.m_nameList.push_back(kxString("WaterGravity"));
        spray.m_birthRate = 6;
        spray.m_life = 60;
        spray.m_lifeVariation = 10;
        spray.m_speed = 15.0f;
        spray.m_speedVariation = 0.1f;
        spray.m_size = 12.0f;
        spray.m_sizeVariation = 0.3f;
        spray.m_phaseVariation = 3.14f;
        spray.m_offAxisSpread = 0.04f;
        spray.m_offPlaneSpread = 3.14f;
        return spray.Serialize(out);
    });
    add("WaterGravity.gravity", [](kxStreamIO& out) {
        sysForceMdl pull;
        pull.m_strength = 1.0f;
        return pull.Serialize(out);
    });
    add("Shaders/Water.stdmat", [](kxStreamIO& out) {
        shdStdmat mat;
        mat.m_name = "Water";
        mat.m_slots[0].m_map.reset(Bitmap("WaterDrop", "water.tga"));
        mat.m_slots[1].m_map.reset(Bitmap("WaterDropAlpha", "water_alpha.tga"));
        return mat.Serialize(out);
    });
    add("Textures/water.tga", [](kxStreamIO& out) { // a pale blue drop
        return WriteTga(out, 32, 32, [](uint32_t x, uint32_t y) {
            const float v = Puff(x, y);
            return Argb(v * 0.8f, 0.7f + 0.3f * v, 0.85f + 0.15f * v, 1.0f);
        });
    });
    add("Textures/water_alpha.tga", [](kxStreamIO& out) { // the drop's opacity: its grey level
        return WriteTga(out, 32, 32, [](uint32_t x, uint32_t y) {
            const float v = 0.8f * Puff(x, y);
            return Argb(1, v, v, v);
        });
    });
    for (const char* which : {"1", "2"})
    {
        const std::string name = std::string("electric") + which;
        const std::string spark = std::string("Spark") + which;
        add(name + ".sg", [name, spark](kxStreamIO& out) {
            return WriteScene(out, [&](siGraph& g) {
                AddNode(g, kNode, name.c_str(), "", 0);
                AddNode(g, kSpray, spark.c_str(), name.c_str(), 0);
            });
        });
        add(spark + ".sspray", [](kxStreamIO& out) {
            sysSprayMdl spray;
            Common(spray);
            spray.m_name = "Spark";
            spray.m_fireBlend = 1;
            spray.m_birthRate = 4;
            spray.m_life = 8;
            spray.m_lifeVariation = 4;
            spray.m_speed = 2.0f;
            spray.m_speedVariation = 1.0f;
            spray.m_size = 10.0f;
            spray.m_sizeVariation = 0.5f;
            spray.m_offAxisSpread = 3.14f;
            spray.m_offPlaneSpread = 3.14f;
            return spray.Serialize(out);
        });
    }
    // The opening and item effects of the particle display component.
    add("Explosion.sg", [](kxStreamIO& out) {
        return WriteScene(out, [](siGraph& g) {
            AddNode(g, kNode, "Explosion", "", 0);
            AddNode(g, kSpray, "ExplosionFlash", "Explosion", 0);
            AddNode(g, kCloud, "ExplosionSmoke", "Explosion", 50);
        });
    });
    add("ExplosionFlash.sspray", [](kxStreamIO& out) {
        sysSprayMdl spray;
        Common(spray);
        spray.m_name = "Fire";
        spray.m_fireBlend = 1;
        spray.m_oneShot = 1;
        spray.m_emitStop = 12;
        spray.m_birthRate = 20;
        spray.m_life = 30;
        spray.m_lifeVariation = 10;
        spray.m_speed = 6.0f;
        spray.m_speedVariation = 0.5f;
        spray.m_size = 60.0f;
        spray.m_sizeVariation = 0.4f;
        spray.m_phaseVariation = 3.14f;
        spray.m_fadeFor = 15.0f;
        spray.m_offAxisSpread = 3.14f;
        spray.m_offPlaneSpread = 3.14f;
        return spray.Serialize(out);
    });
    add("ExplosionSmoke.pcloud", [](kxStreamIO& out) {
        sysCloudMdl cloud;
        Common(cloud);
        cloud.m_name = "Smoke";
        cloud.m_oneShot = 1;
        cloud.m_emitStop = 30;
        cloud.m_birthRate = 4;
        cloud.m_life = 150;
        cloud.m_lifeVariation = 40;
        cloud.m_speed = 1.2f;
        cloud.m_speedVariation = 0.4f;
        cloud.m_useDirection = 1;
        cloud.m_direction = mmPnt3<float>(0, 0, 1);
        cloud.m_shape = 1;
        cloud.m_size = 70.0f;
        cloud.m_sizeVariation = 0.3f;
        cloud.m_phaseVariation = 3.14f;
        cloud.m_growFor = 40.0f;
        cloud.m_extent = mmPnt3<float>(80, 80, 80);
        return cloud.Serialize(out);
    });
    add("Backdraft.sg", [](kxStreamIO& out) {
        return WriteScene(out, [](siGraph& g) {
            AddNode(g, kNode, "Backdraft", "", 0);
            AddNode(g, kSpray, "BackdraftBlast", "Backdraft", 0);
            AddNode(g, kGravity, "BackdraftLift", "Backdraft", 0);
        });
    });
    add("BackdraftBlast.sspray", [](kxStreamIO& out) {
        sysSprayMdl spray;
        Common(spray);
        spray.m_name = "Fire";
        spray.m_nameList.push_back(kxString("BackdraftLift"));
        spray.m_fireBlend = 1;
        spray.m_oneShot = 1;
        spray.m_emitStop = 40;
        spray.m_birthRate = 12;
        spray.m_life = 45;
        spray.m_lifeVariation = 15;
        spray.m_speed = 9.0f;
        spray.m_speedVariation = 0.3f;
        spray.m_size = 50.0f;
        spray.m_sizeVariation = 0.4f;
        spray.m_phaseVariation = 3.14f;
        spray.m_growFor = 8.0f;
        spray.m_fadeFor = 20.0f;
        spray.m_offAxisSpread = 0.3f;
        spray.m_offPlaneSpread = 3.14f;
        return spray.Serialize(out);
    });
    add("BackdraftLift.gravity", [](kxStreamIO& out) {
        sysForceMdl lift;
        lift.m_strength = 0.05f;
        return lift.Serialize(out);
    });
    add("BackdraftSleeping.sg", [](kxStreamIO& out) {
        return WriteScene(out, [](siGraph& g) {
            AddNode(g, kNode, "BackdraftSleeping", "", 0);
            AddNode(g, kCloud, "SleepingSeep", "BackdraftSleeping", 0);
        });
    });
    add("SleepingSeep.pcloud", [](kxStreamIO& out) {
        sysCloudMdl cloud;
        Common(cloud);
        cloud.m_name = "Smoke";
        cloud.m_birthRate = 1;
        cloud.m_life = 120;
        cloud.m_lifeVariation = 40;
        cloud.m_speed = 0.4f;
        cloud.m_speedVariation = 0.2f;
        cloud.m_useDirection = 1;
        cloud.m_direction = mmPnt3<float>(0, 0, 1);
        cloud.m_size = 25.0f;
        cloud.m_sizeVariation = 0.3f;
        cloud.m_phaseVariation = 3.14f;
        cloud.m_growFor = 40.0f;
        cloud.m_extent = mmPnt3<float>(90, 10, 5);
        return cloud.Serialize(out);
    });
    add("Extraction.sg", [](kxStreamIO& out) {
        return WriteScene(out, [](siGraph& g) {
            AddNode(g, kNode, "Extraction", "", 0);
            AddNode(g, kCloud, "ExtractionPlume", "Extraction", 0);
            AddNode(g, kWind, "ExtractionDraught", "Extraction", 0);
        });
    });
    add("ExtractionPlume.pcloud", [](kxStreamIO& out) {
        sysCloudMdl cloud;
        Common(cloud);
        cloud.m_name = "Smoke";
        cloud.m_nameList.push_back(kxString("ExtractionDraught"));
        cloud.m_birthRate = 3;
        cloud.m_life = 120;
        cloud.m_lifeVariation = 40;
        cloud.m_speed = 1.0f;
        cloud.m_speedVariation = 0.3f;
        cloud.m_useDirection = 1;
        cloud.m_direction = mmPnt3<float>(0, 0, 1);
        cloud.m_shape = 2;
        cloud.m_size = 45.0f;
        cloud.m_sizeVariation = 0.3f;
        cloud.m_phaseVariation = 3.14f;
        cloud.m_growFor = 30.0f;
        cloud.m_extent = mmPnt3<float>(60, 60, 40);
        return cloud.Serialize(out);
    });
    add("ExtractionDraught.wind", [](kxStreamIO& out) {
        sysWindMdl wind;
        wind.m_strength = 0.3f;
        wind.m_turbulence = 0.2f;
        wind.m_frequency = 0.1f;
        wind.m_scale = 0.01f;
        return wind.Serialize(out);
    });
    add("Shaders/Spark.stdmat", [](kxStreamIO& out) {
        shdStdmat mat;
        mat.m_name = "Spark";
        mat.m_transparencyMode = 1; // additive
        mat.m_slots[0].m_map.reset(Bitmap("SparkStar", "spark.tga"));
        return mat.Serialize(out);
    });
    add("Textures/spark.tga", [](kxStreamIO& out) { // a blue-white star
        return WriteTga(out, 16, 16, [](uint32_t x, uint32_t y) {
            const float dx = std::fabs(float(x) + 0.5f - 8.0f) / 8.0f, dy = std::fabs(float(y) + 0.5f - 8.0f) / 8.0f;
            const float v = std::fmax(0.0f, 1.0f - std::fmin(dx, dy) * 6.0f - std::fmax(dx, dy) * 0.5f);
            return Argb(v, 0.7f * v, 0.8f * v, v); // dark where clear: its grey level is its opacity
        });
    });
    files.push_back({"Data/Gfx/Interface/Textures/HPZone.tga", [](kxStreamIO& out) {
                         // White, opaque on a band from 0.8 to 1 of the radius, fading inward.
                         return WriteTga(out, 64, 64, [](uint32_t x, uint32_t y) {
                             const float dx = (float(x) + 0.5f - 32.0f) / 32.0f;
                             const float dy = (float(y) + 0.5f - 32.0f) / 32.0f;
                             const float d = std::sqrt(dx * dx + dy * dy);
                             const float a = d > 1.0f ? 0.0f : d > 0.8f ? 1.0f : 0.25f * d / 0.8f;
                             return Argb(a, 1, 1, 1);
                         });
                     }});
    files.push_back({"Data/Overlay/Textures/Zone.tga", [](kxStreamIO& out) {
                         // White: opaque on the rim (0.9 to 1 of the radius), a third inside, clear out.
                         return WriteTga(out, 64, 64, [](uint32_t x, uint32_t y) {
                             const float dx = (float(x) + 0.5f - 32.0f) / 32.0f;
                             const float dy = (float(y) + 0.5f - 32.0f) / 32.0f;
                             const float d = std::sqrt(dx * dx + dy * dy);
                             const float a = d > 1.0f ? 0.0f : d > 0.9f ? 1.0f : 0.35f;
                             return Argb(a, 1, 1, 1);
                         });
                     }});
    files.push_back({"Data/Gfx/Interface/Textures/Gauges.tga", [](kxStreamIO& out) {
                         // Each stripe is lit a little towards its middle row so the bars read as raised.
                         // The stripes as the gauges' bar styles take them: 1 hot points and
                         // exhausted stamina, 2 a reserve of water (or no reserve), 3 life, 4 stamina,
                         // 5 smoke points and metal powder, 6 foam and powder, 7 the life of items.
                         static const float colours[8][4] = {
                             {0.55f, 0.05f, 0.05f, 0.05f}, {1, 0.85f, 0.1f, 0.1f},  {1, 0.2f, 0.45f, 0.95f},
                             {1, 0.15f, 0.8f, 0.2f},       {1, 0.95f, 0.7f, 0.1f},  {1, 0.6f, 0.6f, 0.6f},
                             {1, 0.2f, 0.85f, 0.9f},       {1, 0.95f, 0.5f, 0.1f},
                         };
                         return WriteTga(out, 64, 64, [](uint32_t, uint32_t y) {
                             const float* c = colours[y / 8];
                             const float shade = 0.8f + 0.2f * (1.0f - std::fabs(float(y % 8) - 3.5f) / 3.5f);
                             return Argb(c[0], c[1] * shade, c[2] * shade, c[3] * shade);
                         });
                     }});
    add("Textures/fire_grad.tga", [](kxStreamIO& out) { // yellow, orange, red, dark
        return WriteTga(out, 16, 1, [](uint32_t x, uint32_t) {
            const float t = float(x) / 15.0f;
            return Argb(1, 1.0f - 0.6f * t * t, 0.9f - 0.85f * t, 0.3f * (1.0f - t));
        });
    });
    return files;
}
} // namespace

std::vector<std::string> cgParticlePaths()
{
    std::vector<std::string> paths;
    for (const File& file : Files())
        paths.push_back(file.path);
    return paths;
}

bool cgWriteParticles(const std::string& folder)
{
    bool ok = true;
    for (const File& file : Files())
    {
        const std::string path = folder + "/" + file.path;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        kxStreamBin bytes;
        bytes.SetDirection(kxSTREAM_WRITE);
        if (!file.write(bytes))
        {
            std::fprintf(stderr, "contentgen: cannot make %s\n", path.c_str());
            ok = false;
            continue;
        }
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.GetBuffer()), std::streamsize(bytes.GetSize()));
        if (!out)
        {
            std::fprintf(stderr, "contentgen: cannot write %s\n", path.c_str());
            ok = false;
        }
    }
    return ok;
}

int cgCheckParticles(const std::string& folder)
{
    int failures = 0;
    auto fail = [&failures](const std::string& path, const char* what) {
        std::fprintf(stderr, "contentgen: %s %s\n", path.c_str(), what);
        ++failures;
    };
    const std::string base = folder + "/" + kFolder;
    {
        sgPCloud smoke(kxString((base + "SmokeCloud.pcloud").c_str()));
        sgWind wind(kxString((base + "SmokeWind.wind").c_str()));
        if (smoke.GetParticleCount() == 0 || smoke.GetForceNameCount() != 1 ||
            std::string(smoke.GetForceName(0).GetText()) != "SmokeWind")
            fail(base + "SmokeCloud.pcloud", "does not load as a cloud acting with SmokeWind");
        if (!wind.GetForce() || static_cast<const sysWindMdl*>(wind.GetForce())->m_turbulence <= 0.0f)
            fail(base + "SmokeWind.wind", "does not load as a turbulent wind");
        const sysFacingRender* renderer = smoke.GetSystem()->GetFacingRender();
        if (!renderer || renderer->GetGradient().GetLength() != 16)
            fail(base + "Shaders/Smoke.stdmat", "does not give the smoke its 16-entry gradient");
    }
    {
        sgSuperSpray fire(kxString((base + "FireSpray.sspray").c_str()));
        sgGravity lift(kxString((base + "FireGravity.gravity").c_str()));
        if (fire.GetParticleCount() == 0 || fire.GetSystem()->GetFireBlend() != 1)
            fail(base + "FireSpray.sspray", "does not load as a fire-blend spray");
        if (!lift.GetForce())
            fail(base + "FireGravity.gravity", "does not load as a gravity");
        kxFile file;
        shdStdmat mat;
        if (!file.Open(kxString((base + "Shaders/Fire.stdmat").c_str()), "rb"))
            fail(base + "Shaders/Fire.stdmat", "cannot be opened");
        else
        {
            file.SetDirection(kxSTREAM_READ);
            const shdTexmapMulti* multi = mat.Serialize(file) ? mat.GetMulti(0) : nullptr;
            const shdTexmapBitmap* flame = multi ? multi->GetSubBitmap(0) : nullptr;
            if (!flame || flame->m_frames.size() != 4 || mat.m_transparencyMode != 1)
                fail(base + "Shaders/Fire.stdmat", "does not read back as four additive frames");
        }
    }
    sysRenderCtrl::s_Get().Clear();
    return failures;
}
