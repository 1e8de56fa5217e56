// The demo-content generator. `contentgen <folder>` writes the demo data under <folder>/Data through
// the engine's own writers, the same bytes on every run. `contentgen --check <source>` writes it into
// ./generated, requires each file to equal the one committed under <source>/Data byte for byte, and
// reads each one back; it prints what differs and answers 1 when anything does. `contentgen --levels
// <source>` prints the levels of every committed sound and answers 1 when one is off the common
// loudness or peaks above the ceiling.
//
// Scene files, z up, centimetres, forward -Y:
//   Data/Gfx/Demo/DemoLevel.sg           the demo level: ground with the house of the level's building
//                                        scene below it, floor, a pond, a building under a level of
//                                        detail, the sun and a camera with their targets, a dummy
//   Data/Gfx/Unit/FireVehicle/Truck.sg   the fire truck (300 x 700 cm): body, cab, ladder, beacon with its
//                                        light, wheels (a mesh under each wheel node)
//   Data/Gfx/Unit/Fireman/Fireman.sg     the fireman: the bone hierarchy from "Bip01", the body mesh
//                                        and the hose's nozzle
//   Data/Gfx/Unit/Fireman/FiremanDead.sg the fallen fireman's dead model
//   Data/Gfx/Placeable/noitem.sg         the stand-in of a missing item model: one small box
//   Data/Gfx/Interface/Move_To.sg        the move-order marker: a ring and an arrow over it
//   Data/Gfx/Interface/Move_To_Refus.sg  the refused move-order marker: a cross
// Text files: the folder of the default language (ENG), whose files stand in for those of Data.
// and the demo materials with their textures (contentgenMaterials.cpp). Motions: see contentgenMotions.cpp;
// lights, camera and level of detail: contentgenLights.cpp; meshes: contentgenMeshes.cpp; particle
// effects: contentgenParticles.cpp; the overlay's language file, graphic databases, skin atlas and
// widget description: contentgenOverlay.cpp; the in-game pages' widgets, medals and backgrounds:
// contentgenPages.cpp; the sounds and the sound database: contentgenSounds.cpp; the movies and the
// briefing's subtitles: contentgenMovies.cpp; the splash and the main window's icon: contentgenStartup.cpp.
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Overlay/Loc/lcManager.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "tools/contentgen/contentgenLights.h"
#include "tools/contentgen/contentgenMaterials.h"
#include "tools/contentgen/contentgenMeshes.h"
#include "tools/contentgen/contentgenMotions.h"
#include "tools/contentgen/contentgenMovies.h"
#include "tools/contentgen/contentgenOverlay.h"
#include "tools/contentgen/contentgenPages.h"
#include "tools/contentgen/contentgenNetPages.h"
#include "tools/contentgen/contentgenMenu.h"
#include "tools/contentgen/contentgenMenuPages.h"
#include "tools/contentgen/contentgenParticles.h"
#include "tools/contentgen/contentgenSounds.h"
#include "tools/contentgen/contentgenStartup.h"
#include "tools/contentgen/contentgenTrees.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Scene-node class ids the graph builder makes of these records.
enum : int32_t
{
    kNode = 1,
    kRoot = 3, // the game's writers mark their root this way
    kMesh = 5,
    kLight = 6,
    kTarget = 7,
    kCamera = 10,
    kLod = 21,
    kDummy = 24,
};

// Adds a node at (x, y, z) cm under the named parent ("" for the root).
void Add(siGraph& graph, int32_t classId, const char* name, const char* parent, float x, float y, float z,
         bool castShadow = true)
{
    auto* node = new siNode;
    node->classId = classId;
    node->name = name;
    node->parentName = parent;
    node->localMatrix.SetTranslationMatrix(mmPnt3<float>(x, y, z));
    node->castShadow = castShadow ? 1 : 0;
    graph.AddNode(node);
}

void DemoLevel(siGraph& g)
{
    Add(g, kRoot, "[ROOT OBJECT]", "", 0, 0, 0);
    // The ground mesh spans (0, 0)-(10000, 10000); its side file holds the tiles.
    Add(g, kMesh, "GROUND", "[ROOT OBJECT]", 0, 0, 0, false);
    // The level's building scene is every node below GROUND, classified by name: a house at
    // (7600, 6600) with the roof the player lifts, its collision hull, a room with its mask, and the
    // porch in front of its -y wall that fades before the play camera.
    Add(g, kMesh, "House_Walls", "GROUND", 7600, 6600, 0);
    Add(g, kMesh, "House_ROOF", "House_Walls", 0, 0, 0);
    Add(g, kMesh, "House_COLL", "House_Walls", 0, 0, 0, false);
    Add(g, kMesh, "Room01_ROOM", "House_Walls", 0, 0, 0, false);
    Add(g, kMesh, "Room01_MASK", "House_Walls", 0, 0, 0, false);
    Add(g, kMesh, "Porch_FADE", "House_Walls", 0, -525, 0);
    Add(g, kMesh, "Demo_Floor", "[ROOT OBJECT]", 5000, 5000, 1, false);
    Add(g, kMesh, "Demo_Water", "[ROOT OBJECT]", 3500, 6400, 3, false);
    Add(g, kLod, "Building01", "[ROOT OBJECT]", 6000, 4000, 0);
    Add(g, kMesh, "Building01_Near", "Building01", 0, 0, 0);
    Add(g, kMesh, "Building01_Far", "Building01", 0, 0, 0);
    Add(g, kLight, "Sun01", "[ROOT OBJECT]", 2000, 3000, 8000);
    // A directional light shines along its node's z axis: the sun's node is turned toward its target.
    {
        const mmPnt3<float> z = mmNormalize(mmPnt3<float>(5000, 5000, 0) - mmPnt3<float>(2000, 3000, 8000));
        mmPnt3<float> x, y;
        mmPnt3<float>::Cross(x, mmPnt3<float>(0, 1, 0), z);
        x = mmNormalize(x);
        mmPnt3<float>::Cross(y, z, x);
        mmMatrix44& m = g.FindNode(kxString("Sun01"))->localMatrix;
        m.SetXAxis(x);
        m.SetYAxisNegated(y * -1.0f);
        m.SetZAxis(z);
    }
    Add(g, kTarget, "Sun01.Target", "[ROOT OBJECT]", 5000, 5000, 0);
    Add(g, kCamera, "Camera01", "[ROOT OBJECT]", 5000, 9000, 3000);
    Add(g, kTarget, "Camera01.Target", "[ROOT OBJECT]", 5000, 5000, 0);
    Add(g, kDummy, "Cam_StartPos", "[ROOT OBJECT]", 5000, 6000, 0);
}

void Truck(siGraph& g)
{
    Add(g, kNode, "Truck", "", 0, 0, 0);
    Add(g, kMesh, "Body", "Truck", 0, 50, 120);     // the rear body, 300 wide
    Add(g, kMesh, "Cab", "Truck", 0, -250, 140);    // the cab at the front (-Y)
    Add(g, kMesh, "Ladder", "Truck", 0, 100, 280);
    Add(g, kMesh, "Beacon", "Cab", 0, 0, 160);
    Add(g, kLight, "Beacon01", "Beacon", 0, 0, 20); // its light, just above the lamp
    Add(g, kDummy, "Wheel_FL", "Truck", -130, -230, 50);
    Add(g, kDummy, "Wheel_FR", "Truck", 130, -230, 50);
    Add(g, kDummy, "Wheel_RL", "Truck", -130, 230, 50);
    Add(g, kDummy, "Wheel_RR", "Truck", 130, 230, 50);
    // Where the crew steps out and boards: on the ground ahead of the cab, 2 m ahead of it first, then
    // ahead of its +x corner (a passenger leaves by the first of them with room around it). The demo's
    // truck parks with its +x side toward the start camera and its cab toward the burning house: there
    // its crew stands in view, clear of the game's panels, in the sun (the truck's shadow falls toward
    // the camera) and beyond the reach of the fire's zone (an idle crew leaves it burning).
    Add(g, kDummy, "dum_Transport1", "Truck", 0, -550, 0);
    Add(g, kDummy, "dum_Transport2", "Truck", 150, -500, 0);
    // One tyre mesh ("Tyre.mesh") under each turning wheel node. Every node whose name holds "wheel"
    // is a wheel the unit places by the two letters after the last "_" of its name (F or R, then L or
    // R): the meshes must not be named so.
    const char* const wheels[] = {"Wheel_FL", "Wheel_FR", "Wheel_RL", "Wheel_RR"};
    for (int i = 0; i < 4; ++i)
        Add(g, kMesh, ("Tyre.00" + std::to_string(i + 1)).c_str(), wheels[i], 0, 0, 0);
}

void Fireman(siGraph& g)
{
    Add(g, kNode, "Fireman", "", 0, 0, 0);
    Add(g, kDummy, "Bip01", "Fireman", 0, 0, 95);
    Add(g, kDummy, "Bip01 Pelvis", "Bip01", 0, 0, 0);
    Add(g, kDummy, "Bip01 Spine", "Bip01 Pelvis", 0, 0, 15);
    Add(g, kDummy, "Bip01 Neck", "Bip01 Spine", 0, 0, 50);
    Add(g, kDummy, "Bip01 Head", "Bip01 Neck", 0, 0, 10);
    for (const char side : {'L', 'R'})
    {
        const float x = side == 'L' ? -1.0f : 1.0f;
        const std::string s = std::string("Bip01 ") + side + " ";
        Add(g, kDummy, (s + "Clavicle").c_str(), "Bip01 Neck", 8 * x, 0, -5);
        Add(g, kDummy, (s + "UpperArm").c_str(), (s + "Clavicle").c_str(), 12 * x, 0, 0);
        Add(g, kDummy, (s + "Forearm").c_str(), (s + "UpperArm").c_str(), 0, 0, -28);
        Add(g, kDummy, (s + "Hand").c_str(), (s + "Forearm").c_str(), 0, 0, -25);
        Add(g, kDummy, (s + "Thigh").c_str(), "Bip01 Pelvis", 10 * x, 0, -5);
        Add(g, kDummy, (s + "Calf").c_str(), (s + "Thigh").c_str(), 0, 0, -43);
        Add(g, kDummy, (s + "Foot").c_str(), (s + "Calf").c_str(), 0, -5, -42);
    }
    Add(g, kMesh, "Fireman_Body", "Fireman", 0, 0, 0);
    // The hose's nozzle, held in front of the chest (a plain node: the skin's bones are the dummies).
    // The jet leaves along the node's z axis, forward (-y) and 30 degrees up; the simulation measures
    // the fireman's attack postures on it (a nozzle left pointing straight up reaches no fire).
    Add(g, kNode, "dum_Sprinkler1", "Fireman", 0, -40, 120);
    {
        const mmPnt3<float> z(0.0f, -0.8660254f, 0.5f), x(1.0f, 0.0f, 0.0f);
        mmPnt3<float> y;
        mmPnt3<float>::Cross(y, z, x);
        mmMatrix44& m = g.FindNode(kxString("dum_Sprinkler1"))->localMatrix;
        m.SetXAxis(x);
        m.SetYAxisNegated(y * -1.0f);
        m.SetZAxis(z);
    }
}

// The fireman's dead model: the body lying where he fell.
void FiremanDead(siGraph& g)
{
    Add(g, kNode, "FiremanDead", "", 0, 0, 0);
    Add(g, kMesh, "Fireman_Dead", "FiremanDead", 0, 0, 0);
}

// The move-order markers: a free actor each, its meshes below its root node (the motions move them).
void MoveTo(siGraph& g)
{
    Add(g, kNode, "Move_To", "", 0, 0, 0);
    Add(g, kMesh, "Move_To_Ring", "Move_To", 0, 0, 0, false);
    Add(g, kMesh, "Move_To_Arrow", "Move_To", 0, 0, 40, false);
}
void MoveToRefused(siGraph& g)
{
    Add(g, kNode, "Move_To_Refus", "", 0, 0, 0);
    Add(g, kMesh, "Move_To_Refus_Cross", "Move_To_Refus", 0, 0, 2, false);
}

// The model an item shows when its own model file is missing.
void NoItem(siGraph& g)
{
    Add(g, kNode, "noitem", "", 0, 0, 0);
    Add(g, kMesh, "NoItem_Box", "noitem", 0, 0, 0);
}

struct Scene
{
    const char* path;
    void (*build)(siGraph&);
};
const Scene kScenes[] = {
    {"Data/Gfx/Demo/DemoLevel.sg", &DemoLevel},
    {"Data/Gfx/Unit/FireVehicle/Truck.sg", &Truck},
    {"Data/Gfx/Unit/Fireman/Fireman.sg", &Fireman},
    {"Data/Gfx/Unit/Fireman/FiremanDead.sg", &FiremanDead},
    {"Data/Gfx/Placeable/noitem.sg", &NoItem},
    {"Data/Gfx/Interface/Move_To.sg", &MoveTo},
    {"Data/Gfx/Interface/Move_To_Refus.sg", &MoveToRefused},
};

// Plain text files written as they are.
struct TextFile
{
    const char* path;
    const char* text;
};
const TextFile kTexts[] = {
    // The game overlays the data folder of its language on Data; the default language needs one.
    {"Data/Localize/Lang_ENG/Data/Language.txt",
     "Files below this folder stand in for the files of the same path below Data when the game runs in\n"
     "English (Language = ENG, the default). The demo needs none.\n"},
};

bool WriteTexts(const std::string& folder)
{
    bool ok = true;
    for (const TextFile& text : kTexts)
    {
        const std::filesystem::path path = std::filesystem::path(folder) / text.path;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << text.text;
        if (!out)
        {
            std::fprintf(stderr, "contentgen: cannot write %s\n", path.c_str());
            ok = false;
        }
    }
    return ok;
}

bool WriteAll(const std::string& folder)
{
    bool ok = WriteTexts(folder);
    for (const Scene& scene : kScenes)
    {
        const std::string path = folder + "/" + scene.path;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        siGraph graph;
        scene.build(graph);
        kxFile file;
        if (!file.Open(path.c_str(), "wb"))
        {
            std::fprintf(stderr, "contentgen: cannot write %s\n", path.c_str());
            ok = false;
            continue;
        }
        file.SetDirection(kxSTREAM_WRITE);
        ok = graph.Serialize(file, false) && ok;
        file.Close();
    }
    ok = cgWriteMotions(folder) && ok;
    ok = cgWriteLights(folder) && ok;
    ok = cgWriteTrees(folder) && ok;
    ok = cgWriteMeshes(folder) && ok; // after the scenes: the fireman's skin reads its bones
    ok = cgWriteParticles(folder) && ok;
    ok = cgWriteSounds(folder) && ok;
    ok = cgWriteOverlay(folder) && ok;
    ok = cgWritePages(folder) && ok;
    ok = cgWriteNetPages(folder) && ok;
    ok = cgWriteMenu(folder) && ok;
    ok = cgWriteMenuPages(folder) && ok;
    ok = cgWriteMovies(folder) && ok;
    ok = cgWriteStartup(folder) && ok;
    return contentgenWriteMaterials(folder) && ok;
}

std::vector<char> Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts the nodes of a subtree.
size_t Count(const siNode* node)
{
    size_t n = 1;
    for (const std::unique_ptr<siNode>& child : node->children)
        n += Count(child.get());
    return n;
}

// The English language file reads back with every text of its table (sub-keys resolved as the game
// does).
int CheckLanguageFile(const std::string& folder)
{
    lcManager texts;
    if (!texts.LoadLanguage("ENG", folder.c_str()))
    {
        std::fprintf(stderr, "contentgen: the English language file does not read back\n");
        return 1;
    }
    int failures = 0;
    for (const cgLocRow& row : cgEnglishTexts())
        if (texts.GetText(row.key).IsEmpty())
        {
            std::fprintf(stderr, "contentgen: the language file has no text for %s\n", row.key);
            ++failures;
        }
    return failures;
}

int Check(const std::string& source)
{
    if (!WriteAll("generated"))
        return 1;
    int failures = 0;
    for (const TextFile& text : kTexts)
        if (Load(source + "/" + text.path) != std::vector<char>(text.text, text.text + std::strlen(text.text)))
        {
            std::fprintf(stderr, "contentgen: %s differs from the committed file\n", text.path);
            ++failures;
        }
    for (const Scene& scene : kScenes)
    {
        const std::vector<char> made = Load(std::string("generated/") + scene.path);
        const std::vector<char> committed = Load(source + "/" + scene.path);
        if (made.empty() || made != committed)
        {
            std::fprintf(stderr, "contentgen: %s differs from the committed file (%zu bytes made, %zu committed)\n",
                         scene.path, made.size(), committed.size());
            ++failures;
            continue;
        }
        siGraph expected;
        scene.build(expected);
        kxStreamBin stream;
        stream.CopyFrom(committed.data(), static_cast<uint32_t>(committed.size()), 0);
        siGraph back;
        if (!back.Serialize(stream, true) || stream.GetRemaining() != 0 || !back.GetRoot() ||
            Count(back.GetRoot()) != Count(expected.GetRoot()))
        {
            std::fprintf(stderr, "contentgen: %s does not read back whole\n", scene.path);
            ++failures;
        }
    }
    // The motions: byte for byte, then read back and evaluated.
    for (const std::string& path : cgMotionPaths())
    {
        const std::vector<char> made = Load("generated/" + path);
        if (made.empty() || made != Load(source + "/" + path))
        {
            std::fprintf(stderr, "contentgen: %s differs from the committed file\n", path.c_str());
            ++failures;
        }
    }
    failures += cgCheckMotions("generated");
    for (const std::string& path : cgLightPaths())
    {
        const std::vector<char> made = Load("generated/" + path);
        if (made.empty() || made != Load(source + "/" + path))
        {
            std::fprintf(stderr, "contentgen: %s differs from the committed file\n", path.c_str());
            ++failures;
        }
    }
    failures += cgCheckLights("generated");
    failures += cgCheckTrees(source);
    std::vector<std::string> generatedPaths = cgMeshPaths();
    for (const std::string& path : cgParticlePaths())
        generatedPaths.push_back(path);
    for (const std::string& path : cgSoundPaths())
        generatedPaths.push_back(path);
    for (const std::string& path : cgMoviePaths())
        generatedPaths.push_back(path);
    for (const std::string& path : generatedPaths)
    {
        const std::vector<char> made = Load("generated/" + path);
        if (made.empty() || made != Load(source + "/" + path))
        {
            std::fprintf(stderr, "contentgen: %s differs from the committed file\n", path.c_str());
            ++failures;
        }
    }
    failures += cgCheckMeshes("generated");
    failures += cgCheckParticles("generated");
    failures += cgCheckSounds("generated");
    failures += cgCheckMovies("generated");
    for (const contentgenFile& file : contentgenMaterialFiles())
    {
        const std::vector<char> committed = Load(source + "/" + file.path);
        if (committed.size() != file.bytes.size() ||
            !std::equal(committed.begin(), committed.end(), file.bytes.begin(),
                        [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }) ||
            !contentgenReadsBack(file, committed))
        {
            std::fprintf(stderr, "contentgen: %s differs from the committed file or does not read back\n", file.path.c_str());
            ++failures;
        }
    }
    failures += cgCheckOverlay(source);
    failures += cgCheckPages(source);
    failures += cgCheckNetPages(source);
    failures += cgCheckMenu(source);
    failures += cgCheckMenuPages(source);
    failures += cgCheckStartup(source);
    failures += CheckLanguageFile("generated");
    return failures ? 1 : 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0)
        return Check(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--levels") == 0)
        return cgCheckSoundLevels(argv[2]) ? 1 : 0;
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: contentgen <folder> | contentgen --check <source folder> | contentgen --levels <source folder>\n");
        return 2;
    }
    return WriteAll(argv[1]) ? 0 : 1;
}
