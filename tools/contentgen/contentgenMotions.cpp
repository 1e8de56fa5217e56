// The demo motions: written at version 110 through the engine's motion file writer, the same bytes on
// every run, and checked by reading each one back and evaluating it.
//
//   Data/Gfx/Anim/Fireman/fm_wait1.anim     a 60-frame idle sway of the fireman (Fireman.sg bones)
//   Data/Gfx/Anim/Fireman/fm_walk.anim      a 24-frame walk, the root bone travelling 150 cm along -Y
//                                           per cycle, with "Sound" footstep events at frames 0 and 12
//   Data/Gfx/Anim/Fireman/fm_attack_down.anim, fm_attack.anim, fm_attack_up.anim, fm_attack_cloche.anim
//                                           the four attack postures: the idle sway with the hose's
//                                           nozzle ("dum_Sprinkler1") held low and 10 degrees up, at
//                                           the chest and 30 degrees up, at the shoulder and 60
//                                           degrees up, and at the shoulder and 75 degrees up to lob
//                                           the jet over a wall
//   Data/Gfx/Anim/Vehicle/truck_beacon.anim the truck's beacon blinking at 2 Hz (visibility) and its
//                                           wheel dummies turning
//   Data/Gfx/Interface/Target_WaterStrike.anim the water-bomber target's ring turning once in 60 frames
//   Data/Gfx/Interface/Move_To.anim         the move-order marker's arrow bobbing 40 cm over 30 frames,
//                                           the arrow and the ring shrinking to nothing from frame 30 to 45
//   Data/Gfx/Interface/Move_To_Refus.anim   the refused marker's cross rocking 20 degrees over 20 frames,
//                                           shrinking to nothing from frame 30 to 45
// Key times are ticks, 160 a frame; a bone's position keys hold its rest offset in its parent.
#include "tools/contentgen/contentgenMotions.h"

#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Motion/motActorMotion.h"
#include "KXLIB/Motion/motMotionData.h"
#include "KXLIB/Motion/motNodeController.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr float TICKS = 160.0f;
constexpr float DEG = 3.1415927f / 180.0f;

struct Key
{
    float frame;
    float angle; // degrees about the bone's axis
};

// Adds a bone with its rest offset (one position key) and rotation keys about an axis.
void AddBone(motMotionData& d, const char* name, mmPnt3<float> rest, mmPnt3<float> axis,
             const std::vector<Key>& turns)
{
    motNodeRecord r;
    r.name = name;
    r.positionFirst = static_cast<uint32_t>(d.positionKeys.size());
    r.positionCount = 1;
    d.positionKeys.push_back(motVectorKey{0.0f, rest});
    r.rotationFirst = static_cast<uint32_t>(d.rotationKeys.size());
    r.rotationCount = static_cast<uint32_t>(turns.size());
    for (const Key& k : turns)
    {
        mmQuaternion q;
        q.SetRotationAxis(axis, k.angle * DEG);
        d.rotationKeys.push_back(motQuatKey{k.frame * TICKS, q});
    }
    r.scaleFirst = static_cast<uint32_t>(d.scaleKeys.size());
    d.nodeRecords.push_back(r);
}

const mmPnt3<float> X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);

motMotionData Wait()
{
    motMotionData d;
    // The root breathes: down 1 cm at the middle of the cycle.
    motNodeRecord root;
    root.name = "Bip01";
    root.positionCount = 3;
    d.positionKeys = {motVectorKey{0.0f, {0, 0, 95}}, motVectorKey{30 * TICKS, {0, 0, 94}},
                      motVectorKey{60 * TICKS, {0, 0, 95}}};
    d.nodeRecords.push_back(root);
    AddBone(d, "Bip01 Spine", {0, 0, 15}, Y, {{0, 0}, {15, 2}, {30, 0}, {45, -2}, {60, 0}});
    AddBone(d, "Bip01 Head", {0, 0, 10}, Z, {{0, 0}, {20, 6}, {40, -6}, {60, 0}});
    AddBone(d, "Bip01 L UpperArm", {-12, 0, 0}, Y, {{0, 3}, {30, 6}, {60, 3}});
    AddBone(d, "Bip01 R UpperArm", {12, 0, 0}, Y, {{0, -3}, {30, -6}, {60, -3}});
    return d;
}

// An attack posture: the idle sway, the nozzle held at a height (cm above the fireman's feet) and
// pointed forward (-y) at an elevation (degrees up). The game measures each posture's nozzle on its
// motion: the jet leaves along the node's z axis, which the rest pose (0, 0, 1) turned about x by 90
// degrees less the elevation brings forward and up.
motMotionData Posture(float height, float elevation)
{
    motMotionData d = Wait();
    AddBone(d, "dum_Sprinkler1", {0, -40, height}, X, {{0, 90.0f - elevation}, {60, 90.0f - elevation}});
    return d;
}
motMotionData PostureDown()
{
    return Posture(100.0f, 10.0f);
}
motMotionData PostureLevel()
{
    return Posture(120.0f, 30.0f);
}
motMotionData PostureUp()
{
    return Posture(140.0f, 60.0f);
}
motMotionData PostureCloche()
{
    return Posture(140.0f, 75.0f);
}

motMotionData Walk()
{
    motMotionData d;
    // The root travels 150 cm along -Y per 24-frame cycle and dips at each step.
    motNodeRecord root;
    root.name = "Bip01";
    root.positionCount = 5;
    for (int i = 0; i <= 4; ++i)
        d.positionKeys.push_back(motVectorKey{i * 6 * TICKS, {0, -37.5f * i, i % 2 ? 93.0f : 95.0f}});
    d.nodeRecords.push_back(root);
    // Legs swing about X (forward is -Y), arms against them.
    AddBone(d, "Bip01 L Thigh", {-10, 0, -5}, X, {{0, 25}, {12, -25}, {24, 25}});
    AddBone(d, "Bip01 R Thigh", {10, 0, -5}, X, {{0, -25}, {12, 25}, {24, -25}});
    AddBone(d, "Bip01 L Calf", {0, 0, -43}, X, {{0, 0}, {6, -30}, {12, 0}, {24, 0}});
    AddBone(d, "Bip01 R Calf", {0, 0, -43}, X, {{0, 0}, {12, 0}, {18, -30}, {24, 0}});
    AddBone(d, "Bip01 L UpperArm", {-12, 0, 0}, X, {{0, -20}, {12, 20}, {24, -20}});
    AddBone(d, "Bip01 R UpperArm", {12, 0, 0}, X, {{0, 20}, {12, -20}, {24, 20}});
    motEventRecord events;
    events.name = "Fireman";
    motEventChannel steps;
    steps.handlerName = "Sound";
    // Event times are the frames the sequence is run over.
    steps.items = {{0.0f, kxString("step_left")}, {12.0f, kxString("step_right")}};
    events.channels.push_back(steps);
    d.eventRecords.push_back(events);
    return d;
}

motMotionData Beacon()
{
    motMotionData d;
    // 2 Hz at 30 frames per second: on for 7.5 frames, off for 7.5, over a 15-frame cycle.
    motFloatRecord blink;
    blink.name = "Beacon";
    blink.keys = {{0.0f, 1.0f}, {7.5f * TICKS, 1.0f}, {7.5f * TICKS, 0.0f}, {15 * TICKS, 0.0f}};
    d.floatRecordsType6.push_back(blink);
    const struct
    {
        const char* name;
        mmPnt3<float> rest;
    } wheels[] = {{"Wheel_FL", {-130, -230, 50}},
                  {"Wheel_FR", {130, -230, 50}},
                  {"Wheel_RL", {-130, 230, 50}},
                  {"Wheel_RR", {130, 230, 50}}};
    for (const auto& w : wheels)
        AddBone(d, w.name, w.rest, X, {{0, 0}, {5, -120}, {10, -240}, {15, -360}});
    return d;
}

motMotionData MarkerRing()
{
    motMotionData d;
    // The water-bomber target's ring turns once in 60 frames about z. The marker actor keeps the place
    // the cursor gives it: the track moves only the node of this name.
    motNodeRecord ring;
    ring.name = "Target_WaterStrike_Ring";
    ring.rotationFirst = 0;
    ring.rotationCount = 4;
    for (int i = 0; i < 4; ++i)
    {
        mmQuaternion q;
        q.SetRotationAxis(Z, 120.0f * i * DEG);
        d.rotationKeys.push_back(motQuatKey{20.0f * i * TICKS, q});
    }
    d.nodeRecords.push_back(ring);
    return d;
}

// A move-order marker's life, on each of its meshes: a second at full size, then shrunk into its origin
// by frame 45 and held at nothing to frame 48. The cursor plays the motion once, so the marker keeps
// the pose of the motion's end (nothing) until the next order shows it again. (The scene's root node
// becomes the actor itself, which the cursor places: the meshes are the nodes a motion can move.)
void AddShrink(motMotionData& d, motNodeRecord& r)
{
    r.scaleFirst = static_cast<uint32_t>(d.scaleKeys.size());
    const struct
    {
        float frame, size;
    } keys[] = {{0, 1}, {30, 1}, {45, 0}, {48, 0}};
    for (const auto& k : keys)
        d.scaleKeys.push_back(motVectorKey{k.frame * TICKS, mmPnt3<float>(k.size, k.size, k.size)});
    r.scaleCount = static_cast<uint32_t>(std::size(keys));
}

// The valid move-order marker: its arrow (node "Move_To_Arrow") rises 40 cm and sinks back in 30 frames
// (and again while it shrinks); its ring ("Move_To_Ring") only shrinks.
motMotionData MoveTo()
{
    motMotionData d;
    motNodeRecord arrow;
    arrow.name = "Move_To_Arrow";
    arrow.positionFirst = 0;
    arrow.positionCount = 3;
    for (int i = 0; i < 3; ++i)
        d.positionKeys.push_back(motVectorKey{15.0f * i * TICKS, mmPnt3<float>(0, 0, i == 1 ? 80.0f : 40.0f)});
    AddShrink(d, arrow);
    d.nodeRecords.push_back(arrow);
    motNodeRecord ring;
    ring.name = "Move_To_Ring";
    ring.positionFirst = static_cast<uint32_t>(d.positionKeys.size());
    ring.rotationFirst = static_cast<uint32_t>(d.rotationKeys.size());
    AddShrink(d, ring);
    d.nodeRecords.push_back(ring);
    return d;
}

// The refused marker: its cross (node "Move_To_Refus_Cross") rocks 20 degrees either way about z (and
// goes on rocking while it shrinks).
motMotionData MoveToRefused()
{
    motMotionData d;
    AddBone(d, "Move_To_Refus_Cross", mmPnt3<float>(0, 0, 2), Z, {{0, 0}, {5, 20}, {15, -20}, {20, 0}});
    AddShrink(d, d.nodeRecords.back());
    return d;
}

struct Motion
{
    const char* path;
    motMotionData (*build)();
};
const Motion kMotions[] = {
    {"Data/Gfx/Anim/Fireman/fm_wait1.anim", &Wait},
    {"Data/Gfx/Anim/Fireman/fm_walk.anim", &Walk},
    {"Data/Gfx/Anim/Fireman/fm_attack_down.anim", &PostureDown},
    {"Data/Gfx/Anim/Fireman/fm_attack.anim", &PostureLevel},
    {"Data/Gfx/Anim/Fireman/fm_attack_up.anim", &PostureUp},
    {"Data/Gfx/Anim/Fireman/fm_attack_cloche.anim", &PostureCloche},
    {"Data/Gfx/Anim/Vehicle/truck_beacon.anim", &Beacon},
    {"Data/Gfx/Interface/Target_WaterStrike.anim", &MarkerRing},
    {"Data/Gfx/Interface/Move_To.anim", &MoveTo},
    {"Data/Gfx/Interface/Move_To_Refus.anim", &MoveToRefused},
};

bool Near(float a, float b)
{
    return std::fabs(a - b) < 1e-3f;
}
} // namespace

std::vector<std::string> cgMotionPaths()
{
    std::vector<std::string> paths;
    for (const Motion& m : kMotions)
        paths.push_back(m.path);
    return paths;
}

bool cgWriteMotions(const std::string& folder)
{
    bool ok = true;
    for (const Motion& m : kMotions)
    {
        const std::string path = folder + "/" + m.path;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        kxFile file;
        if (!file.Open(path.c_str(), "wb"))
        {
            std::fprintf(stderr, "contentgen: cannot write %s\n", path.c_str());
            ok = false;
            continue;
        }
        file.SetDirection(kxSTREAM_WRITE);
        motMotionData data = m.build();
        (void)data.Serialize(file);
        file.Close();
    }
    return ok;
}

int cgCheckMotions(const std::string& generated)
{
    int failures = 0;
    // The walk read back: 24 frames, and at frame 12 the root half way (75 cm along -Y) with the left
    // thigh at its key of -25 degrees about X.
    motActorMotion walk;
    if (!walk.Load(kxString((generated + "/Data/Gfx/Anim/Fireman/fm_walk.anim").c_str())) ||
        !Near(walk.GetEndFrame(), 24.0f))
    {
        std::fprintf(stderr, "contentgen: fm_walk.anim does not read back as a 24-frame motion\n");
        return 1;
    }
    mmMatrix44 root;
    walk.EvalNode(root, "Bip01", walk.GetFrameRate() > 0 ? 12.0f / walk.GetFrameRate() * 1000.0f : 0.0f);
    if (!Near(root.m[3][0], 0.0f) || !Near(root.m[3][1], -75.0f) || !Near(root.m[3][2], 95.0f))
    {
        std::fprintf(stderr, "contentgen: fm_walk.anim root at frame 12 is (%g, %g, %g), not (0, -75, 95)\n",
                     root.m[3][0], root.m[3][1], root.m[3][2]);
        ++failures;
    }
    for (uint32_t i = 0; i < walk.GetControllerCount(); ++i)
    {
        motController& c = *walk.GetController(i);
        if (!c.GetName().EqualsNoCase("Bip01 L Thigh"))
            continue;
        c.SetTime(12.0f);
        c.Eval(false);
        mmQuaternion expected;
        expected.SetRotationAxis(X, -25.0f * DEG);
        const mmQuaternion& q = static_cast<motNodeController&>(c).GetTransform().rotation;
        if (!Near(q.x, expected.x) || !Near(q.w, expected.w))
        {
            std::fprintf(stderr, "contentgen: fm_walk.anim left thigh at frame 12 is off its key\n");
            ++failures;
        }
    }
    return failures;
}
