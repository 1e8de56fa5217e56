// The side files of the demo scenes' lights, camera and level of detail, named after their records:
//   Data/Gfx/Demo/Sun01.lgt                   the sun: directional, casting an orthographic shadow
//                                             over the level, aimed at "Sun01.Target"
//   Data/Gfx/Demo/Camera01.cam                the level's view, from (50, 90, 30) m onto the middle
//   Data/Gfx/Demo/Building01.lod              the building's two levels: "Building01_Near" up to
//                                             40 m, "Building01_Far" beyond
//   Data/Gfx/Unit/FireVehicle/Beacon01.lgt    the truck's blue beacon: a point light fading over 6 m
#include "tools/contentgen/contentgenLights.h"

#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/SceneObject/sgLodBank.h"

#include <cstdio>
#include <filesystem>

namespace
{
// Relative to the output folder; writing and checking both build their full paths from these.
const char* const kSun = "Data/Gfx/Demo/Sun01.lgt";
const char* const kCamera = "Data/Gfx/Demo/Camera01.cam";
const char* const kLod = "Data/Gfx/Demo/Building01.lod";
const char* const kBeacon = "Data/Gfx/Unit/FireVehicle/Beacon01.lgt";

// Lengths in these records are in centimetres, 100 to the metre.
lgtLightMdl Sun()
{
    lgtLightMdl sun;
    sun.SetType(lgtLightMdl::DIRECTIONAL);
    sun.m_diffuse = {1.0f, 0.95f, 0.85f, 1.0f};
    sun.m_ambient = {0.3f, 0.3f, 0.35f, 1.0f};
    sun.SetRange(20000.0f); // the shadow camera's depth
    sun.m_outerAngle = 12000.0f; // the orthographic shadow's view height: the whole level
    // The name carries the node the light is aimed at, not the name of the light itself.
    sun.m_name = "Sun01.Target";
    sun.SetCastShadow(true);
    sun.SetOrthoShadow(true);
    sun.SetShadowStrength(0.6f);
    return sun;
}

lgtLightMdl Beacon()
{
    lgtLightMdl beacon;
    beacon.SetType(lgtLightMdl::POINT);
    beacon.m_diffuse = {0.2f, 0.4f, 1.0f, 1.0f};
    beacon.SetRange(600.0f);
    // Turns the fading on; cgCheckLights tests this flag after reading the file back.
    beacon.m_attenuate = 1;
    beacon.SetMultiplier(2.0f);
    return beacon;
}

// Looks 4000 along -y and 3000 down, so the target is 5000, or 50 m, away.
mgCamera Camera()
{
    mgCamera camera;
    camera.SetName("Camera01.Target"); // the node it looks at
    camera.position = mmPnt3<float>(5000, 9000, 3000);
    camera.target = mmPnt3<float>(5000, 5000, 0);
    camera.up = mmPnt3<float>(0, 0, 1);
    camera.SetProjection(0.9f, 4.0f / 3.0f, 10.0f, 30000.0f);
    // Comes last, once position, target, up vector and projection are all set.
    camera.UpdateMatrices();
    return camera;
}

sgLodInstance Levels()
{
    sgLodInstance levels;
    // Names and thresholds pair up by index, so both lists need the same length and order, nearest
    // level first.
    levels.levelNames = {kxString("Building01_Near"), kxString("Building01_Far")};
    levels.thresholds = {4000.0f, 100000.0f};
    return levels;
}

bool Open(kxFile& file, const std::string& path)
{
    // Opening a file for writing does not create its folders, so they are made first; folders that
    // already exist do no harm.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!file.Open(path.c_str(), "wb"))
    {
        std::fprintf(stderr, "contentgen: cannot write %s\n", path.c_str());
        return false;
    }
    // Serialize serves for both reading and writing, so the direction must be set before it is
    // called.
    file.SetDirection(kxSTREAM_WRITE);
    return true;
}

// Takes the light by value, which turns the temporary from Sun() or Beacon() into a named object
// for Serialize. If the file does not open, nothing is serialized.
bool WriteLight(const std::string& path, lgtLightMdl light)
{
    kxFile file;
    return Open(file, path) && light.Serialize(file);
}
} // namespace

std::vector<std::string> cgLightPaths() { return {kSun, kCamera, kLod, kBeacon}; }

bool cgWriteLights(const std::string& folder)
{
    bool ok = WriteLight(folder + "/" + kSun, Sun());
    // The write stands left of && ok, so it still runs after an earlier failure; with ok first,
    // one failure would skip the remaining files.
    ok = WriteLight(folder + "/" + kBeacon, Beacon()) && ok;
    {
        kxFile file;
        mgCamera camera = Camera();
        ok = Open(file, folder + "/" + kCamera) && camera.Serialize(file) && ok;
    }
    {
        kxFile file;
        sgLodInstance levels = Levels();
        ok = Open(file, folder + "/" + kLod) && levels.Serialize(file) && ok;
    }
    return ok;
}

// Counts at most one failure per file, so the result lies between 0 and 4. The expected values
// repeat those set above, such as the camera's y of 9000 and the first threshold of 4000, and must
// follow any change there.
int cgCheckLights(const std::string& folder)
{
    int failures = 0;
    // Reports and counts without returning, so one run names every file that fails.
    auto fail = [&failures](const char* path, const char* what) {
        std::fprintf(stderr, "contentgen: %s %s\n", path, what);
        ++failures;
    };
    lgtLight sun, beacon;
    if (!sun.Load((folder + "/" + kSun).c_str()) || sun.GetType() != lgtLightMdl::DIRECTIONAL || !sun.GetCastShadow())
        fail(kSun, "does not read back as a directional light casting shadows");
    if (!beacon.Load((folder + "/" + kBeacon).c_str()) || beacon.GetType() != lgtLightMdl::POINT || !beacon.m_attenuate)
        fail(kBeacon, "does not read back as a fading point light");
    {
        kxFile file((folder + "/" + kCamera).c_str(), "rb");
        mgCamera camera;
        // The tests run left to right: a file that is not open is never read, and the position is
        // compared only after a successful read.
        if (!file.IsOpen() || !camera.Serialize(file) || camera.position.y != 9000.0f)
            fail(kCamera, "does not read back");
    }
    sgLodInstance levels;
    levels.Load((folder + "/" + kLod).c_str());
    if (levels.levelNames.size() != 2 || levels.thresholds[0] != 4000.0f)
        fail(kLod, "does not read back with its two levels");
    return failures;
}
