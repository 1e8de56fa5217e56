// The demo level played in process, as "brigade -load mission_demo.level" starts it on a headless
// 640 x 480 device, seen from the play camera where the level's start camera puts it and captured
// with the engine's frame capture to a PNG (its path printed) with the device's own pixel shader 2.0
// and with none: the sky shows the level's background colour, the house stands out from the bare
// ground, lifting its roof changes only what lies in the roof's box, the ground shows where the porch
// in front of the camera faded out, the ground is lit without burning out near the camera and as
// bright as without pixel shaders, and a second start in the same folder rebuilds none of the
// prepared ground files; neither start writes below Data/. The level's hot point burns: its zone
// differs from the same frame with the fire categories off, the area above it from the frame with the
// smoke off (the game clock is paused for the shots, so that the particles hold still). Played on until
// the station's truck has let its crew out at its end location: the truck's red body shows in its
// projected box, each fireman stands out from the ground and is lit, the pick under the truck's
// projected centre gives the truck, the selected truck's gauge shows its life bar as long as its life,
// and at pixel shader 2.0 the ground beside the truck away from the sun is darker than with the
// dynamic shadows off. A fireman of the crew ordered onto a fire lit beside
// him shows his jet's drops along the way from his nozzle to it. A game saved with its floor burnt
// and loaded again holds its burn as it was saved, fades in from black, and then shows the frame of
// the level shot before the save, pixel for pixel, in the same process and in a fresh one.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "DISPLAY/DisplayFire/dfCoFire.h"
#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "DISPLAY/DisplayLevel/dlBurnManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "DISPLAY/DisplayUnit/duUnitManager.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwCursorSelection.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "DISPLAY/DisplayWorld/dwMouseCursor.h"
#include "GRAPHIC/GraphicElement/geFire.h"
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "PLATFORM/Window/plWindow.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewGame/vgStatePlay.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"
#include "tests/support/tsChildWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Where the test puts the mouse pointer over the 640 x 480 screen.
constexpr int32_t kPointerX = 400, kPointerY = 300;

// The mouse cursor atlas's pixels (0xAARRGGBB) from its TGA file: 18-byte header, BGRA rows top first.
std::vector<uint32_t> ReadCursorAtlas(int32_t& width)
{
    std::ifstream in("Data/Overlay/Textures/MouseCursors.tga", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> argb;
    width = bytes.size() >= 18 ? (bytes[12] | bytes[13] << 8) : 0;
    for (size_t i = 18; i + 3 < bytes.size(); i += 4)
        argb.push_back(uint32_t(bytes[i + 3]) << 24 | uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i]);
    return argb;
}

// The demo mission's DISPLAY.BackgroundColor.
constexpr uint32_t kSky = 0x78A0D2; // 120, 160, 210

using Frame = amaPlayShot;

// Pixels of the screen, inclusive.
struct Box
{
    int32_t left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);
    bool Inside(int32_t x, int32_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    int32_t Area() const { return right < left || bottom < top ? 0 : (right - left + 1) * (bottom - top + 1); }
};

int Channel(uint32_t p, int shift) { return int(p >> shift & 0xFF); }
int Distance(uint32_t a, uint32_t b)
{
    return std::max({std::abs(Channel(a, 16) - Channel(b, 16)), std::abs(Channel(a, 8) - Channel(b, 8)),
                     std::abs(Channel(a, 0) - Channel(b, 0))});
}

double Luminance(uint32_t p) { return 0.299 * Channel(p, 16) + 0.587 * Channel(p, 8) + 0.114 * Channel(p, 0); }

// The demo station's truck, once it is in the level.
sacCoSimuActor* TruckOf(aenEntityManager& entities)
{
    aenEntity* e = entities.FindEntityByName(kxString("truck1"));
    return e ? dynamic_cast<sacCoSimuActor*>(e->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
}

// The shown meshes below a node, the node included.
void CollectMeshes(sgINode* node, std::vector<sgGraphic*>& out)
{
    if (!node)
        return;
    if (node->GetClassId() == sgCLASS_MESH && !static_cast<sgGraphic*>(node)->IsHidden())
        out.push_back(static_cast<sgGraphic*>(node));
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        CollectMeshes(node->GetChild(i), out);
}

// Pixels that differ by more than the tolerance, inside and outside a box.
struct Changes
{
    int inside = 0, outside = 0;
};
Changes Compare(const Frame& a, const Frame& b, const Box& box, int tolerance)
{
    Changes changes;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            if (Distance(a.At(x, y), b.At(x, y)) > tolerance)
                ++(box.Inside(x, y) ? changes.inside : changes.outside);
    return changes;
}

// What one start shows.
struct Shot
{
    Frame frame;       // as the game starts
    Frame roofless;    // the house's roof lifted by the console's HideRoof
    Frame bare;        // the buildings hidden: the bare ground
    Frame burning;     // the frame again, before the fire's switches change
    Frame noFire;      // the six fire categories off
    Frame noSmoke;     // the smoke category and the smoke points off
    Box house, roof;   // projected world boxes of the house's drawn parts and of its roof
    Box fire, above;   // projected zone of the hot point, and a box 2 m to 10 m above it
    bool fireActive = false;
    int32_t porchX = 0, porchY = 0; // where the porch's foot lands
    Frame pointed;     // the drawn mouse cursor shown at kPointer
    Frame unpointed;   // the same frame with the cursor hidden again
    int32_t pointedKind = 0; // the pointer picture shown in `pointed`
    bool porchFaded = false;
    // Once the station's truck has let its crew out at its end location:
    Frame arrived;              // the frame
    Frame unitless;             // the same frame with the firemen hidden
    Frame truckless;            // the same frame with the truck hidden
    Frame shadowless;           // the same frame with the dynamic shadows off
    bool shadows = false;       // the dynamic shadows were on
    Box truck;                  // projected box of the truck's drawn meshes
    std::vector<Box> firemen;   // projected boxes of each fireman's drawn meshes
    bool pickedTruck = false;   // the pick under the truck's projected centre gave the truck
    Box shade;                  // a patch of ground beside the truck, on the side away from the sun
    // The truck selected as the player selects it, at full life and at half its life, and where its
    // gauge's anchor (the top of its box, 50 cm higher) lands on the screen.
    Frame selected, halfLife;
    float gaugeX = 0.0f, gaugeY = 0.0f;
    bool gaugeAnchored = false;
    // The floor by the hot point, seen from the start camera with the fire and smoke switched off
    // and the units hidden: at the start and a minute of game time later.
    mmPnt3<float> hotPoint;
    Box floor;
    Frame calm, burnt;
};

// Every file below Data/ with its size and last write.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> Snapshot(const fs::path& data)
{
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data))
        if (entry.is_regular_file())
            files[entry.path().string()] = {entry.file_size(), entry.last_write_time()};
    return files;
}

double MeanLuminance(const Frame& frame, const Box& box)
{
    double sum = 0.0;
    for (int32_t y = box.top; y <= box.bottom; ++y)
        for (int32_t x = box.left; x <= box.right; ++x)
            sum += Luminance(frame.At(x, y));
    return box.Area() ? sum / box.Area() : 0.0;
}

// How far apart (largest channel difference) a pixel of a loaded game may be from the frame shot
// before its save.
constexpr int kLoadTolerance = 4;

// The engine's clock stopped while it lives: the pulse of burnt walls and the other effects timed by
// it show one phase in every shot.
class ClockStop
{
public:
    explicit ClockStop(mgEngineDx& engine) : m_engine(engine) { m_engine.SetClock(&m_clock); }
    ~ClockStop() { m_engine.SetClock(nullptr); }
    ClockStop(const ClockStop&) = delete;
    ClockStop& operator=(const ClockStop&) = delete;

private:
    class Stopped : public kxClock
    {
    public:
        int64_t GetTime() override { return 100000; }
    };
    mgEngineDx& m_engine;
    Stopped m_clock;
};

// The test program started again as a process of its own, that runs only
// amaDemoPlayShot.AFreshProcessShootsTheLevelOfTheSaveItIsGiven on the save given (a copy of it in
// its own working folder) and writes the frame it shoots. Its output goes to a log beside the frame,
// whose growth is its progress: it is ended only once nothing was written for a step's time.
class FreshLoad
{
public:
    static constexpr double STEP_SECONDS = 300.0;
    static constexpr const char* SAVE_VARIABLE = "BRIGADE_FRESH_LOAD_SAVE";   // the save's path
    static constexpr const char* FRAME_VARIABLE = "BRIGADE_FRESH_LOAD_FRAME"; // the PPM to write
    static constexpr const char* FIXED_VARIABLE = "BRIGADE_FRESH_LOAD_NO_PS"; // "1": no pixel shader

    ~FreshLoad()
    {
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    void Start(const fs::path& save, const fs::path& frame, bool fixedFunction)
    {
        m_frame = frame;
        m_log = fs::path(frame.string() + ".log");
        fs::remove(m_frame);
        // Everything the child needs is made before the fork: it only runs the program again.
        std::vector<std::string> variables;
        for (char** v = environ; *v; ++v)
            variables.emplace_back(*v);
        variables.push_back(std::string(SAVE_VARIABLE) + "=" + save.string());
        variables.push_back(std::string(FRAME_VARIABLE) + "=" + frame.string());
        variables.push_back(std::string(FIXED_VARIABLE) + "=" + (fixedFunction ? "1" : "0"));
        std::vector<char*> environment;
        for (std::string& v : variables)
            environment.push_back(v.data());
        environment.push_back(nullptr);
        char program[] = "test_amaAppliMain";
        char filter[] = "--gtest_filter=amaDemoPlayShot.AFreshProcessShootsTheLevelOfTheSaveItIsGiven";
        char* arguments[] = {program, filter, nullptr};
        const int log = ::open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::fflush(nullptr);
        m_pid = ::fork();
        if (m_pid == 0)
        {
            if (log >= 0)
            {
                ::dup2(log, 1);
                ::dup2(log, 2);
            }
            ::execve("/proc/self/exe", arguments, environment.data());
            ::_exit(127);
        }
        if (log >= 0)
            ::close(log);
    }

    // Waits for the process (ended by its pid once it makes no progress for a step's time) and reads
    // its frame; false when it failed or wrote none, with the end of its log in `why`.
    bool Wait(Frame& frame, std::string& why)
    {
        if (m_pid <= 0)
            return false;
        const tsChildWait wait = tsWaitForChildren({m_pid}, [&] { return tsFileBytes({m_log}); }, STEP_SECONDS);
        const int status = wait.status[0];
        m_pid = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            std::ifstream in(m_log, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            why = (wait.stalled ? "nothing written for " + std::to_string(int(STEP_SECONDS)) + " s; " : std::string()) +
                  "its log ends:\n" + text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
            return false;
        }
        std::ifstream in(m_frame, std::ios::binary);
        std::string magic;
        int32_t width = 0, height = 0, top = 0;
        in >> magic >> width >> height >> top;
        in.get();
        if (magic != "P6" || width <= 0 || height <= 0)
            return false;
        std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 3);
        if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
            return false;
        frame.width = width, frame.height = height;
        frame.rgb.clear();
        for (size_t i = 0; i < bytes.size(); i += 3)
            frame.rgb.push_back(uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
        return true;
    }

private:
    fs::path m_frame;
    fs::path m_log;
    pid_t m_pid = -1;
};

class amaDemoPlayShot : public amaShotFixture
{
protected:
    // The screen box of the world boxes of the nodes, clipped to the screen.
    static Box Projected(mgCamera& camera, const std::vector<sgGraphic*>& nodes, int32_t width, int32_t height)
    {
        Box box;
        for (sgGraphic* node : nodes)
        {
            mmPnt3<float> corners[8];
            node->GetWorldBoxCorners(corners);
            for (const mmPnt3<float>& corner : corners)
            {
                mmPnt3<float> screen;
                camera.Project(corner, screen);
                const int32_t x = int32_t(std::lround(screen.x * float(width) - 0.5f));
                const int32_t y = int32_t(std::lround(screen.y * float(height) - 0.5f));
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
        }
        box.left = std::max(box.left, 0), box.top = std::max(box.top, 0);
        box.right = std::min(box.right, width - 1), box.bottom = std::min(box.bottom, height - 1);
        return box;
    }

    // Starts the game on the demo level, plays until the mission runs from the play camera at the
    // level's start camera, writes the frame to the PNG, and takes the frames with the roof lifted and
    // with the buildings hidden.
    Shot Play(const std::string& png)
    {
        Shot shot;
        amaMainApplication application;
        const auto [controller, display, engine] = amaStartGame(application);
        if (!controller)
            return shot;
        // The station's truck comes with its crew aboard; the crew is noted while they are.
        std::vector<uint32_t> crew;
        aenEntityManager* entities = controller->GetWorldManager()->GetEntityManager();
        auto noteCrew = [&] {
            const sacCoSimuActor* truck = TruckOf(*entities);
            if (truck && !truck->GetPassengers().empty())
                crew.assign(truck->GetPassengers().begin(), truck->GetPassengers().end());
            return false;
        };
        for (int i = 0; i < 60; ++i)
        {
            controller->Frame();
            noteCrew();
        }
        BackToPlay(*controller);
        // The game clock stops: the fire's particles hold still, so that every shot shows the same fire.
        controller->GetWorldManager()->SetPause(true);
        HidePlayPanels();
        controller->Frame();
        EXPECT_EQ(display->GetLevelLoaded(), 1) << "the level display loaded the level";
        EXPECT_GT(display->GetLevelManager()->GetGroundManager()->GetPieceCount(), 0u) << "the ground's tiles";

        // The play camera stands where the level's start camera is, turned as it is.
        aenEntity* start = controller->GetWorldManager()->GetEntityManager()->FindEntityByName(
            kxString(amaMainController::START_CAMERA_ENTITY));
        sbSPosition pose;
        EXPECT_TRUE(start && v3Camera::s_GetEntityPose(start->GetUID(), pose)) << "the level's start camera";
        const v3CamPlay* play = v3CameraManager::s_GetInstance()->GetPlayCamera();
        EXPECT_EQ(v3CameraManager::s_GetInstance()->GetCurrentIndex(), amaMainController::CAMERA_PLAY);
        EXPECT_NEAR(play->GetPosition().x, pose.position.x, 0.5f);
        EXPECT_NEAR(play->GetPosition().y, pose.position.y, 0.5f);
        EXPECT_NEAR(play->GetPosition().z, pose.position.z, 0.5f);
        // Turned as the entity is: heading 0 looks toward -y.
        const mmPnt3<float> view = play->GetTarget() - play->GetPosition();
        EXPECT_NEAR(std::atan2(view.y, view.x), pose.rotation.z - 1.5707964f, 1e-3f);

        // The start shots are of the level: the station's truck and crew, which may already be in
        // view when the game runs fast, are hidden until the arrival's shots.
        std::vector<sgGraphic*> units;
        {
            std::vector<uint32_t> uids = crew;
            if (const sacCoSimuActor* truck = TruckOf(*entities))
            {
                uids.push_back(truck->GetEntity()->GetUID());
                uids.insert(uids.end(), truck->GetPassengers().begin(), truck->GetPassengers().end());
            }
            for (uint32_t uid : uids)
            {
                aenEntity* e = entities->FindEntityByUID(uid);
                auto* unit = e ? static_cast<duCoUnit*>(e->GetComponent(weCOMP_DU_UNIT)) : nullptr;
                if (unit)
                    CollectMeshes(unit->GetNode(), units);
            }
            for (sgGraphic* mesh : units)
                mesh->Hide();
        }
        const pl3DRect all{0, 0, engine->GetBackBufferWidth(), engine->GetBackBufferHeight()};
        engine->SetCaptureRect(all);
        engine->SetCaptureFileName(kxString(png.c_str()));
        engine->SetCaptureMode(mgEngineDx::CAPTURE_FILE);
        controller->Frame();
        std::printf("demo play shot: %s\n", png.c_str());
        shot.frame = Capture(*controller, *engine);

        dlBuildingManager* buildings = display->GetLevelManager()->GetBuildingManager();
        mgCamera* camera = display->GetCurrentCamera();
        if (!camera || shot.frame.rgb.empty())
        {
            ADD_FAILURE() << "no view camera";
            return shot;
        }
        std::vector<sgGraphic*> drawn, roof;
        for (sgINode* node : buildings->GetMeshes())
            if (auto* graphic = static_cast<sgGraphic*>(node); !graphic->IsHidden())
                drawn.push_back(graphic);
        for (sgINode* node : buildings->GetRoofs())
            roof.push_back(static_cast<sgGraphic*>(node));
        EXPECT_EQ(roof.size(), 1u);
        shot.house = Projected(*camera, drawn, shot.frame.width, shot.frame.height);
        shot.roof = Projected(*camera, roof, shot.frame.width, shot.frame.height);

        // The porch stands on the view's line: faded out; where its foot is, the ground shows.
        EXPECT_EQ(buildings->GetFades().size(), 1u);
        if (!buildings->GetFades().empty())
        {
            auto* porch = static_cast<sgGraphic*>(buildings->GetFades()[0]);
            shot.porchFaded = porch->IsHidden();
            const mmMatrix44& world = porch->GetWorldMatrix();
            mmPnt3<float> foot(world.m[3][0], world.m[3][1], 0.0f), screen;
            camera->Project(foot, screen);
            shot.porchX = int32_t(std::lround(screen.x * float(shot.frame.width) - 0.5f));
            shot.porchY = int32_t(std::lround(screen.y * float(shot.frame.height) - 0.5f));
        }

        kxVString words;
        words.push_back(kxString("HideRoof"));
        words.push_back(kxString("house_roof"));
        EXPECT_TRUE(dlBuildingManager::s_HideRoof(words, buildings));
        shot.roofless = Capture(*controller, *engine);
        buildings->SetRoofsVisible(true);

        for (sgINode* root : buildings->GetRoots())
            static_cast<sgGraphic*>(root)->Hide();
        shot.bare = Capture(*controller, *engine);
        for (sgINode* root : buildings->GetRoots())
            static_cast<sgGraphic*>(root)->Show();

        // The drawn mouse cursor where the test puts the pointer: the interface shows it at the first
        // move inside the window, and a leave hides it.
        dwMouseCursor* mouse = display->GetCursorManager()->GetMouseCursor();
        if (!mouse)
        {
            ADD_FAILURE() << "no mouse cursor";
            return shot;
        }
        EXPECT_FALSE(mouse->IsHardware()) << "the offscreen driver shows no hardware pointer";
        vwMainInterface::s_OnWindowMessage(engine->GetDeviceWindow(), plWM_MOUSEMOVE, 0,
                                           plMakeLParam(kPointerX, kPointerY));
        EXPECT_TRUE(static_cast<dwMouseCursorSW*>(mouse)->IsVisible());
        shot.pointed = Capture(*controller, *engine);
        shot.pointedKind = mouse->GetCursorIndex();
        EXPECT_FALSE(vwMainInterface::s_OnWindowMessage(engine->GetDeviceWindow(), plWM_MOUSELEAVE, 0, 0));
        EXPECT_FALSE(static_cast<dwMouseCursorSW*>(mouse)->IsVisible());
        shot.unpointed = Capture(*controller, *engine);
        // The fire: its zone with and without the fire categories, the area above it with and without smoke.
        aenEntity* hot = controller->GetWorldManager()->GetEntityManager()->FindEntityByName(kxString("HotPoint01"));
        dfDisplayFireManager* fires = display->GetFireManager();
        auto* fire = hot ? static_cast<dfCoFire*>(hot->GetComponent(weCOMP_DF_FIRE)) : nullptr;
        if (!fire || !fires || !fire->GetFireNode())
        {
            ADD_FAILURE() << "the level's hot point has no fire display";
            return shot;
        }
        shot.fireActive = fires->IsActive(fire);
        shot.fire = Projected(*camera, {static_cast<sgGraphic*>(fire->GetFireNode())}, shot.frame.width, shot.frame.height);
        {
            sgGraphic box;
            box.SetBoundingBox(mmAABB(-300.0f, -300.0f, 200.0f, 300.0f, 300.0f, 1000.0f));
            mmMatrix44 at;
            at.SetTranslationMatrix(fire->GetFireNode()->GetWorldPosition());
            box.SetLocalMatrix(at);
            box.UpdateWorldMatrix();
            shot.above = Projected(*camera, {&box}, shot.frame.width, shot.frame.height);
        }
        shot.burning = Capture(*controller, *engine);
        for (int i = 0; i < dfDisplayFireManager::CATEGORY_COUNT; ++i)
            *fires->GetCategorySwitch(i) = false;
        controller->Frame();
        shot.noFire = Capture(*controller, *engine);
        for (int i = 0; i < dfDisplayFireManager::CATEGORY_COUNT; ++i)
            *fires->GetCategorySwitch(i) = true;
        *fires->GetCategorySwitch(dfCoFire::SMOKE) = false;
        *fires->GetSmokeSwitch() = false;
        controller->Frame();
        shot.noSmoke = Capture(*controller, *engine);
        *fires->GetCategorySwitch(dfCoFire::SMOKE) = true;
        *fires->GetSmokeSwitch() = true;
        if (fire)
        {
            // The floor by the hot point: a 3 m square on the ground around it.
            shot.hotPoint = fire->GetFireNode()->GetWorldPosition();
            mgCamera& view = *camera;
            for (const float dx : {-150.0f, 150.0f})
                for (const float dy : {-150.0f, 150.0f})
                {
                    mmPnt3<float> screen;
                    view.Project(mmPnt3<float>(shot.hotPoint.x + dx, shot.hotPoint.y + dy, 0.0f), screen);
                    const int32_t x = std::clamp(int32_t(std::lround(screen.x * float(shot.frame.width) - 0.5f)), 0, shot.frame.width - 1);
                    const int32_t y = std::clamp(int32_t(std::lround(screen.y * float(shot.frame.height) - 0.5f)), 0, shot.frame.height - 1);
                    shot.floor.left = std::min(shot.floor.left, x), shot.floor.right = std::max(shot.floor.right, x);
                    shot.floor.top = std::min(shot.floor.top, y), shot.floor.bottom = std::max(shot.floor.bottom, y);
                }
            shot.calm = CaptureCalm(*controller, *engine, *fires, {});
        }
        const std::string arrivalPng = png.substr(0, png.size() - 4) + "_arrival.png";
        for (sgGraphic* mesh : units)
            mesh->Show();
        ShootTheArrival(*controller, *engine, *display, *camera, crew, arrivalPng, shot);
        if (fire)
            ShootTheBurn(*controller, *engine, *fires, crew, shot);
        controller->GetWorldManager()->SetPause(false);
        return shot;
    }

    // A frame with the fire and smoke switched off and the given units' meshes hidden.
    static Frame CaptureCalm(amaMainController& controller, mgEngineDx& engine, dfDisplayFireManager& fires,
                             const std::vector<sgGraphic*>& hidden)
    {
        for (int i = 0; i < dfDisplayFireManager::CATEGORY_COUNT; ++i)
            *fires.GetCategorySwitch(i) = false;
        *fires.GetSmokeSwitch() = false;
        for (sgGraphic* mesh : hidden)
            mesh->Hide();
        controller.Frame();
        Frame frame = Capture(controller, engine);
        for (sgGraphic* mesh : hidden)
            mesh->Show();
        for (int i = 0; i < dfDisplayFireManager::CATEGORY_COUNT; ++i)
            *fires.GetCategorySwitch(i) = true;
        *fires.GetSmokeSwitch() = true;
        return frame;
    }

    // The level as it stands, for frames compared across a save and a load: the play view at the
    // start camera, paused, its panels hidden, without the fire's and smoke's particles and without
    // the units (a loaded game runs on, and they move).
    static Frame ShootTheLevel(amaMainController& controller, mgEngineDx& engine, dwDisplayManager& display)
    {
        controller.GetWorldManager()->SetPause(true);
        BackToPlay(controller);
        controller.GetWorldManager()->SetPause(true);
        HidePlayPanels();
        LookFromTheStart(controller);
        std::vector<sgGraphic*> units;
        for (duCoUnit* unit : display.GetUnitManager()->GetActiveUnits())
            if (unit)
                CollectMeshes(unit->GetNode(), units);
        return CaptureCalm(controller, engine, *display.GetFireManager(), units);
    }

    // The screen box of a 3 m square of ground around the level's hot point, seen from the current
    // camera; empty without the hot point's fire display.
    static Box FloorByTheFire(amaMainController& controller, dwDisplayManager& display, const Frame& frame)
    {
        Box box;
        aenEntity* hot = controller.GetWorldManager()->GetEntityManager()->FindEntityByName(kxString("HotPoint01"));
        auto* fire = hot ? static_cast<dfCoFire*>(hot->GetComponent(weCOMP_DF_FIRE)) : nullptr;
        mgCamera* camera = display.GetCurrentCamera();
        if (!fire || !fire->GetFireNode() || !camera)
            return box;
        const mmPnt3<float> at = fire->GetFireNode()->GetWorldPosition();
        for (const float dx : {-150.0f, 150.0f})
            for (const float dy : {-150.0f, 150.0f})
            {
                mmPnt3<float> screen;
                camera->Project(mmPnt3<float>(at.x + dx, at.y + dy, 0.0f), screen);
                const int32_t x = std::clamp(int32_t(std::lround(screen.x * float(frame.width) - 0.5f)), 0, frame.width - 1);
                const int32_t y = std::clamp(int32_t(std::lround(screen.y * float(frame.height) - 0.5f)), 0, frame.height - 1);
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
        return box;
    }

    // Every drawn mesh of the station's truck and of the crew.
    static std::vector<sgGraphic*> UnitMeshes(aenEntityManager& entities, const std::vector<uint32_t>& crew)
    {
        std::vector<uint32_t> units = crew;
        if (const sacCoSimuActor* truck = TruckOf(entities))
            units.push_back(truck->GetEntity()->GetUID());
        std::vector<sgGraphic*> meshes;
        for (uint32_t uid : units)
        {
            aenEntity* e = entities.FindEntityByUID(uid);
            auto* unit = e ? static_cast<duCoUnit*>(e->GetComponent(weCOMP_DU_UNIT)) : nullptr;
            if (unit)
                CollectMeshes(unit->GetNode(), meshes);
        }
        return meshes;
    }

    // Back at the start camera, without a glide.
    static void LookFromTheStart(amaMainController& controller)
    {
        aenEntity* start = controller.GetWorldManager()->GetEntityManager()->FindEntityByName(
            kxString(amaMainController::START_CAMERA_ENTITY));
        v3CamPlay* play = v3CameraManager::s_GetInstance()->GetPlayCamera();
        if (start)
            play->TeleportToEntity(start->GetUID());
        for (int i = 0; i < 200; ++i)
        {
            controller.Frame();
            const mmPnt3<float> d = play->GetCamera()->position - play->GetDestinationCamera()->position;
            if (i >= 3 && d.x * d.x + d.y * d.y + d.z * d.z < 1.0f)
                break;
        }
    }

    // Plays on to a minute and more of game time and looks at the floor by the fire again from the
    // start camera.
    void ShootTheBurn(amaMainController& controller, mgEngineDx& engine, dfDisplayFireManager& fires,
                      const std::vector<uint32_t>& crew, Shot& shot)
    {
        controller.GetWorldManager()->SetPause(false);
        RunUntil(controller, 70.0f);
        controller.GetScheduler()->GetGameClock()->SetScale(1.0f);
        controller.GetWorldManager()->SetPause(true);
        BackToPlay(controller);
        controller.GetWorldManager()->SetPause(true);
        HidePlayPanels();
        aenEntityManager* entities = controller.GetWorldManager()->GetEntityManager();
        LookFromTheStart(controller);
        shot.burnt = CaptureCalm(controller, engine, fires, UnitMeshes(*entities, crew));
    }

    // Plays until the station's truck has let its crew out at its end location and they stand still
    // (three game seconds without a move), then pauses the game in the play view. False, with a test
    // failure, when no crew comes or it does not settle.
    static bool PlayUntilTheCrewStands(amaMainController& controller, std::vector<uint32_t>& crew)
    {
        aenEntityManager* entities = controller.GetWorldManager()->GetEntityManager();
        RunUntil(controller, 60.0f, [&] {
            const sacCoSimuActor* truck = TruckOf(*entities);
            if (crew.empty() && truck && !truck->GetPassengers().empty())
                crew.assign(truck->GetPassengers().begin(), truck->GetPassengers().end());
            return !crew.empty();
        });
        const sacCoSimuActor* truck = TruckOf(*entities);
        if (!truck || crew.empty())
        {
            ADD_FAILURE() << "the demo station sends no truck with its crew";
            return false;
        }
        std::vector<mmPnt3<float>> last;
        float since = 0.0f;
        const float dispatched = controller.GetScheduler()->GetSimulatedTime();
        bool settled = false;
        RunUntil(controller, dispatched + 120.0f, [&] {
            if (!truck->GetPassengers().empty())
                return false;
            std::vector<mmPnt3<float>> now;
            for (uint32_t uid : crew)
                if (aenEntity* man = entities->FindEntityByUID(uid))
                {
                    sbSPosition pose;
                    static_cast<sbCoSimplePosition*>(man->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
                    now.push_back(pose.position);
                }
            bool same = now.size() == last.size();
            for (size_t i = 0; same && i < now.size(); ++i)
                same = std::hypot(now[i].x - last[i].x, now[i].y - last[i].y) < 1.0f;
            const float time = controller.GetScheduler()->GetSimulatedTime();
            if (!same)
            {
                last = std::move(now);
                since = time;
            }
            settled = time - since >= 3.0f;
            return settled;
        });
        controller.GetScheduler()->GetGameClock()->SetScale(1.0f);
        controller.GetWorldManager()->SetPause(true);
        BackToPlay(controller);
        controller.GetWorldManager()->SetPause(true);
        HidePlayPanels();
        if (!settled)
            ADD_FAILURE() << "the crew does not get out and stand still";
        return settled;
    }

    // The play camera glides to look at the entity (as a click on it in the minimap does).
    static void LookAt(amaMainController& controller, uint32_t uid)
    {
        v3CamPlay* play = v3CameraManager::s_GetInstance()->GetPlayCamera();
        EXPECT_TRUE(play->MoveToEntity(uid));
        for (int i = 0; i < 200; ++i)
        {
            controller.Frame();
            const mmPnt3<float> d = play->GetCamera()->target - play->GetDestinationCamera()->target;
            if (i >= 3 && d.x * d.x + d.y * d.y + d.z * d.z < 1.0f)
                break;
        }
    }

    // Plays until the station's truck has let its crew out at its end location and they stand still
    // (three game seconds without a move), pauses again and takes the arrival's frames and boxes.
    void ShootTheArrival(amaMainController& controller, mgEngineDx& engine, dwDisplayManager& display,
                         mgCamera& camera, std::vector<uint32_t>& crew, const std::string& arrivalPng, Shot& shot)
    {
        aenEntityManager* entities = controller.GetWorldManager()->GetEntityManager();
        if (!PlayUntilTheCrewStands(controller, crew))
            return;
        const sacCoSimuActor* truck = TruckOf(*entities);
        // The player looks at the truck (as a click on it in the minimap does); the view glides there.
        LookAt(controller, truck->GetEntity()->GetUID());

        // The drawn units: the truck's meshes and each fireman's.
        auto drawn = [&](uint32_t uid) {
            std::vector<sgGraphic*> meshes;
            aenEntity* e = entities->FindEntityByUID(uid);
            auto* unit = e ? static_cast<duCoUnit*>(e->GetComponent(weCOMP_DU_UNIT)) : nullptr;
            if (unit)
                CollectMeshes(unit->GetNode(), meshes);
            return meshes;
        };
        std::vector<sgGraphic*> crewMeshes;
        const std::vector<sgGraphic*> body = drawn(truck->GetEntity()->GetUID());
        if (body.empty())
        {
            ADD_FAILURE() << "the truck shows no mesh";
            return;
        }
        shot.truck = Projected(camera, body, shot.frame.width, shot.frame.height);
        for (uint32_t uid : crew)
        {
            const std::vector<sgGraphic*> man = drawn(uid);
            EXPECT_FALSE(man.empty()) << "fireman " << uid << " shows no mesh";
            crewMeshes.insert(crewMeshes.end(), man.begin(), man.end());
            shot.firemen.push_back(Projected(camera, man, shot.frame.width, shot.frame.height));
        }
        engine.SetCaptureFileName(kxString(arrivalPng.c_str()));
        engine.SetCaptureMode(mgEngineDx::CAPTURE_FILE);
        controller.Frame();
        std::printf("demo arrival shot: %s\n", arrivalPng.c_str());
        shot.arrived = Capture(controller, engine);
        for (sgGraphic* mesh : crewMeshes)
            mesh->Hide();
        shot.unitless = Capture(controller, engine);
        for (sgGraphic* mesh : crewMeshes)
            mesh->Show();
        for (sgGraphic* mesh : body)
            mesh->Hide();
        shot.truckless = Capture(controller, engine);
        for (sgGraphic* mesh : body)
            mesh->Show();

        // The truck selected as the play cursor selects it: its gauge shows above it, the life bar as
        // long as its life, full and then at half.
        if (dwCursorSelection* selection = display.GetCursorManager()->GetSelectionCursor())
        {
            auto* shownTruck = static_cast<duCoUnit*>(truck->GetEntity()->GetComponent(weCOMP_DU_UNIT));
            auto* damage = dynamic_cast<sacCoDamageState*>(truck->GetEntity()->GetComponent(weCOMP_SAC_DAMAGE_STATE));
            if (shownTruck && damage && shownTruck->GetNode())
            {
                const int32_t player = sbSimuSettings::s_Get() ? sbSimuSettings::s_Get()->localPlayer : 0;
                selection->AddToSelection(truck->GetEntity(), player);
                mmPnt3<float> anchor = shownTruck->GetNode()->GetWorldPosition(), screen;
                anchor.z += shownTruck->GetMeshBoxMax().z + 50.0f;
                camera.Project(anchor, screen);
                shot.gaugeX = screen.x * float(shot.frame.width);
                shot.gaugeY = screen.y * float(shot.frame.height);
                shot.gaugeAnchored = screen.z > 0.0f && screen.z <= 1.0f;
                const float life = damage->GetLifePoints();
                shot.selected = Capture(controller, engine);
                damage->SetLifePoints(0.5f * damage->GetMaxLifePoints());
                shot.halfLife = Capture(controller, engine);
                damage->SetLifePoints(life);
                selection->RemoveFromSelection(truck->GetEntity(), player);
            }
        }

        // The pick under the truck's projected centre, as the cursor manager picks each frame.
        dwCursorManager* cursors = display.GetCursorManager();
        cursors->SetPointer((shot.truck.left + shot.truck.right) / 2, (shot.truck.top + shot.truck.bottom) / 2);
        weEntity* picked = cursors->UpdatePick(&camera, nullptr);
        shot.pickedTruck = picked == truck->GetEntity();
        // The ground beside the truck away from the sun: at the truck's footprint's edge, along the
        // sun's direction on the ground.
        dlLevelManager* level = display.GetLevelManager();
        shot.shadows = level->HasDynamicShadows();
        mmPnt3<float> low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
        for (sgGraphic* mesh : body)
        {
            mmPnt3<float> corners[8];
            mesh->GetWorldBoxCorners(corners);
            for (const mmPnt3<float>& c : corners)
            {
                low = mmPnt3<float>(std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z));
                high = mmPnt3<float>(std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z));
            }
        }
        const mmPnt3<float> view = level->GetShadowCamera().GetViewDirection();
        const mmPnt3<float> toSun(-view.x, -view.y, -view.z);
        const float flat = std::hypot(toSun.x, toSun.y);
        if (shot.shadows && flat > 1e-3f && toSun.z > 1e-3f)
        {
            const float ux = -toSun.x / flat, uy = -toSun.y / flat;
            const float cx = 0.5f * (low.x + high.x), cy = 0.5f * (low.y + high.y);
            const float reach = 0.5f * (std::fabs(ux) * (high.x - low.x) + std::fabs(uy) * (high.y - low.y));
            mmPnt3<float> ground(cx + ux * reach, cy + uy * reach, 0.0f), screen;
            camera.Project(ground, screen);
            const int32_t x = int32_t(std::lround(screen.x * float(shot.frame.width) - 0.5f));
            const int32_t y = int32_t(std::lround(screen.y * float(shot.frame.height) - 0.5f));
            shot.shade.left = x - 3, shot.shade.right = x + 3, shot.shade.top = y - 3, shot.shade.bottom = y + 3;
            level->SetDynamicShadows(false);
            controller.Frame();
            shot.shadowless = Capture(controller, engine);
            level->SetDynamicShadows(true);
            controller.Frame();
        }
    }
};

TEST_F(amaDemoPlayShot, TheStartCameraShowsTheSkyTheGroundAndTheHouse)
{
    const struct
    {
        const char* what;
        bool fixedFunction;
        const char* png;
    } cases[] = {
        {"pixel shader 2.0", false, "DemoPlayShot_ps20.png"},
        {"no pixel shader", true, "DemoPlayShot_ps0.png"},
    };
    const auto dataBefore = Snapshot("Data");
    fs::file_time_type stampWritten;
    bool second = false;
    std::vector<double> groundLuminance;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        pl3DInterface::ClearOverrides();
        if (c.fixedFunction)
            pl3DInterface::SetShaderVersionsOverride(0, 0);
        const fs::path shots = fs::path(BRIGADE_SHOT_FOLDER);
        fs::create_directories(shots);
        const Shot shot = Play((shots / c.png).string());
        const Frame& frame = shot.frame;
        ASSERT_EQ(frame.width, 640);
        ASSERT_EQ(frame.height, 480);
        ASSERT_EQ(shot.roofless.rgb.size(), frame.rgb.size());
        ASSERT_EQ(shot.bare.rgb.size(), frame.rgb.size());

        // The top row looks past the ground's far edge: the level's background colour.
        int sky = 0;
        for (int32_t x = 0; x < frame.width; ++x)
            sky += frame.At(x, 0) == kSky ? 1 : 0;
        EXPECT_GT(sky, frame.width / 2) << "the top row shows the sky";

        // The house stands out from the bare ground in its box, and only there.
        ASSERT_GT(shot.house.Area(), frame.width * frame.height / 50) << "the house is in view";
        const Changes house = Compare(frame, shot.bare, shot.house, 24);
        std::printf("house: box (%d, %d)-(%d, %d), %d of %d pixels unlike the bare ground, %d outside\n",
                    shot.house.left, shot.house.top, shot.house.right, shot.house.bottom, house.inside,
                    shot.house.Area(), house.outside);
        EXPECT_GE(house.inside * 4, shot.house.Area()) << "a quarter of the box at least";
        EXPECT_EQ(house.outside, 0);

        // Lifting the roof changes pixels in the roof's box and nowhere else.
        const Changes roof = Compare(frame, shot.roofless, shot.roof, 0);
        std::printf("roof: box (%d, %d)-(%d, %d), %d pixels changed inside, %d outside\n", shot.roof.left,
                    shot.roof.top, shot.roof.right, shot.roof.bottom, roof.inside, roof.outside);
        EXPECT_GT(roof.inside * 10, shot.roof.Area()) << "a tenth of the roof's box at least";
        EXPECT_EQ(roof.outside, 0);

        // The porch on the view's line has faded out: the ground shows at its foot, as bare.
        EXPECT_TRUE(shot.porchFaded);
        ASSERT_TRUE(shot.porchX > 0 && shot.porchY > 0 && shot.porchX < frame.width - 1 &&
                    shot.porchY < frame.height - 1);
        for (int32_t y = shot.porchY - 1; y <= shot.porchY + 1; ++y)
            for (int32_t x = shot.porchX - 1; x <= shot.porchX + 1; ++x)
                EXPECT_LE(Distance(frame.At(x, y), shot.bare.At(x, y)), 8) << x << ", " << y;

        // The lower quarter is ground near the camera: lit, not burnt out.
        int ground = 0, burnt = 0;
        double luminance = 0.0;
        for (int32_t y = frame.height * 3 / 4; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x)
            {
                const uint32_t p = frame.At(x, y);
                if (p == kSky || p == 0)
                    continue;
                ++ground;
                luminance += 0.299 * Channel(p, 16) + 0.587 * Channel(p, 8) + 0.114 * Channel(p, 0);
                if (Channel(p, 16) == 255 || Channel(p, 8) == 255 || Channel(p, 0) == 255)
                    ++burnt;
            }
        EXPECT_GT(ground, frame.width * frame.height / 8) << "the ground fills the lower quarter";
        EXPECT_LT(burnt * 50, ground) << burnt << " of " << ground << " ground pixels have a channel at 255";
        groundLuminance.push_back(ground ? luminance / ground : 0.0);
        std::printf("mean luminance of the ground in the lower quarter: %.1f\n", groundLuminance.back());

        // The mouse cursor's frame of the kind it shows lies over the picture from the pointer on, texel
        // for texel where it is opaque; nothing else changes.
        ASSERT_EQ(shot.pointed.rgb.size(), frame.rgb.size());
        ASSERT_EQ(shot.unpointed.rgb.size(), frame.rgb.size());
        int32_t atlasWidth = 0;
        const std::vector<uint32_t> atlas = ReadCursorAtlas(atlasWidth);
        ASSERT_EQ(atlasWidth, 256);
        Box cursorBox;
        cursorBox.left = kPointerX, cursorBox.top = kPointerY;
        cursorBox.right = kPointerX + 31, cursorBox.bottom = kPointerY + 31;
        int opaque = 0, wrong = 0;
        int32_t originX = 0, originY = 0;
        dwMouseCursor::s_GetFrameOrigin(shot.pointedKind, originX, originY);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x)
                if (const uint32_t texel = atlas[size_t(originY + y) * 256 + size_t(originX + x)]; texel >> 24)
                {
                    ++opaque;
                    wrong += shot.pointed.At(kPointerX + x, kPointerY + y) != (texel & 0xFFFFFF);
                }
        EXPECT_GT(opaque, 50);
        EXPECT_EQ(wrong, 0) << "the cursor's opaque texels";
        const Changes cursor = Compare(shot.pointed, shot.unpointed, cursorBox, 0);
        EXPECT_GE(cursor.inside, opaque / 2);
        EXPECT_EQ(cursor.outside, 0);
        // The hot point burns from the start: its fire shows in its zone, its smoke above it.
        EXPECT_TRUE(shot.fireActive);
        ASSERT_EQ(shot.burning.rgb.size(), frame.rgb.size());
        ASSERT_EQ(shot.noFire.rgb.size(), frame.rgb.size());
        ASSERT_EQ(shot.noSmoke.rgb.size(), frame.rgb.size());
        ASSERT_GT(shot.fire.Area(), 0) << "the hot point is in view";
        const Changes fire = Compare(shot.burning, shot.noFire, shot.fire, 8);
        const Changes smoke = Compare(shot.burning, shot.noSmoke, shot.above, 8);
        std::printf("fire: box (%d, %d)-(%d, %d), %d pixels unlike the frame without fire; smoke: box (%d, %d)-(%d, "
                    "%d), %d pixels unlike the frame without smoke\n",
                    shot.fire.left, shot.fire.top, shot.fire.right, shot.fire.bottom, fire.inside, shot.above.left,
                    shot.above.top, shot.above.right, shot.above.bottom, smoke.inside);
        EXPECT_GT(fire.inside, 0) << "the fire shows in the hot point's zone";
        EXPECT_GT(smoke.inside, 0) << "the smoke shows above the hot point";

        // The station's truck at its end location with its crew out: its red body shows in its box,
        // each fireman stands out from the ground, lit; the pick under the truck's centre gives it.
        ASSERT_EQ(shot.arrived.rgb.size(), frame.rgb.size());
        ASSERT_EQ(shot.unitless.rgb.size(), frame.rgb.size());
        ASSERT_EQ(shot.truckless.rgb.size(), frame.rgb.size());
        ASSERT_GT(shot.truck.Area(), 0) << "the truck is in view";
        int red = 0;
        for (int32_t y = shot.truck.top; y <= shot.truck.bottom; ++y)
            for (int32_t x = shot.truck.left; x <= shot.truck.right; ++x)
            {
                const uint32_t p = shot.arrived.At(x, y);
                red += Channel(p, 16) > Channel(p, 8) + 60 && Channel(p, 16) > Channel(p, 0) + 60 &&
                       Distance(p, shot.truckless.At(x, y)) > 24;
            }
        std::printf("truck: box (%d, %d)-(%d, %d), %d red pixels\n", shot.truck.left, shot.truck.top,
                    shot.truck.right, shot.truck.bottom, red);
        EXPECT_GE(red * 20, shot.truck.Area()) << "the truck's red body shows in its box";
        EXPECT_FALSE(shot.firemen.empty());
        // Lit means the lights reach him: his dark blue uniform shows its blue. The sun stands behind the
        // truck as the start camera sees it, so the side of the crew toward the camera takes the ambient
        // light only: about 18 of luminance at pixel shader 2.0 (an unlit figure is black); a mean of 40
        // was met only by the green silhouettes of firemen let out inside the truck.
        for (const Box& man : shot.firemen)
        {
            int unlike = 0;
            double lit = 0.0, reds = 0.0, blues = 0.0;
            for (int32_t y = man.top; y <= man.bottom; ++y)
                for (int32_t x = man.left; x <= man.right; ++x)
                    if (const uint32_t p = shot.arrived.At(x, y); Distance(p, shot.unitless.At(x, y)) > 24)
                    {
                        ++unlike;
                        lit += Luminance(p);
                        reds += Channel(p, 16);
                        blues += Channel(p, 0);
                    }
            std::printf("fireman: box (%d, %d)-(%d, %d), %d pixels unlike the ground, mean luminance %.1f, red %.1f, "
                        "blue %.1f\n",
                        man.left, man.top, man.right, man.bottom, unlike, unlike ? lit / unlike : 0.0,
                        unlike ? reds / unlike : 0.0, unlike ? blues / unlike : 0.0);
            EXPECT_GT(unlike, 0) << "the fireman shows in his box";
            EXPECT_GE(unlike ? lit / unlike : 0.0, 12.0) << "the fireman is lit";
            EXPECT_GE(blues, reds * 1.2) << "his uniform shows its blue";
        }
        EXPECT_TRUE(shot.pickedTruck) << "the pick under the truck's projected centre gives the truck";

        // The selected truck's gauge above it: its life bar's green (unlike the frame before the
        // selection) starts 31 pixels left of the anchor and runs (64 - 2) x life pixels, full and at
        // half life (within 2 pixels).
        ASSERT_TRUE(shot.gaugeAnchored) << "the truck's gauge anchor is in view";
        ASSERT_EQ(shot.selected.rgb.size(), frame.rgb.size());
        ASSERT_EQ(shot.halfLife.rgb.size(), frame.rgb.size());
        const auto lifeBar = [&](const Frame& f, int32_t& left, int32_t& right) {
            left = 1 << 30, right = -(1 << 30);
            const int32_t row = int32_t(std::lround(shot.gaugeY - 4.0f));
            for (int32_t x = std::max(0, int32_t(shot.gaugeX) - 48); x <= std::min(f.width - 1, int32_t(shot.gaugeX) + 48); ++x)
            {
                const int32_t y = std::clamp(row, 0, f.height - 1);
                const uint32_t p = f.At(x, y);
                if (Channel(p, 8) > Channel(p, 16) + 80 && Channel(p, 8) > Channel(p, 0) + 80 &&
                    Distance(p, shot.arrived.At(x, y)) > 24)
                    left = std::min(left, x), right = std::max(right, x);
            }
        };
        for (const auto& [what, f, life] : {std::tuple<const char*, const Frame*, float>{"full life", &shot.selected, 1.0f},
                                            {"half life", &shot.halfLife, 0.5f}})
        {
            SCOPED_TRACE(what);
            int32_t left = 0, right = 0;
            lifeBar(*f, left, right);
            std::printf("truck's gauge at (%.1f, %.1f), %s: life bar from %d to %d\n", shot.gaugeX, shot.gaugeY, what,
                        left, right);
            EXPECT_NEAR(float(left), shot.gaugeX - 31.0f, 2.0f);
            EXPECT_NEAR(float(right + 1 - left), 62.0f * life, 2.0f);
        }
        if (!c.fixedFunction)
        {
            // The truck's shadow darkens the ground beside it, on the side away from the sun.
            ASSERT_TRUE(shot.shadows) << "dynamic shadows at pixel shader 2.0";
            ASSERT_EQ(shot.shadowless.rgb.size(), frame.rgb.size());
            ASSERT_GT(shot.shade.Area(), 0);
            double shaded = 0.0, open = 0.0;
            for (int32_t y = shot.shade.top; y <= shot.shade.bottom; ++y)
                for (int32_t x = shot.shade.left; x <= shot.shade.right; ++x)
                {
                    shaded += Luminance(shot.arrived.At(x, y));
                    open += Luminance(shot.shadowless.At(x, y));
                }
            shaded /= shot.shade.Area();
            open /= shot.shade.Area();
            std::printf("shadow side: box (%d, %d)-(%d, %d), mean luminance %.1f with shadows, %.1f without\n",
                        shot.shade.left, shot.shade.top, shot.shade.right, shot.shade.bottom, shaded, open);
            EXPECT_LT(shaded, open - 2.0) << "the ground on the truck's shadow side is darker with shadows";
        }

        // A minute later the floor by the fire has darkened.
        ASSERT_GT(shot.floor.Area(), 0) << "the floor by the hot point is in view";
        ASSERT_EQ(shot.calm.rgb.size(), frame.rgb.size());
        ASSERT_EQ(shot.burnt.rgb.size(), frame.rgb.size());
        auto mean = [&](const Frame& f) {
            double sum = 0.0;
            for (int32_t y = shot.floor.top; y <= shot.floor.bottom; ++y)
                for (int32_t x = shot.floor.left; x <= shot.floor.right; ++x)
                    sum += Luminance(f.At(x, y));
            return sum / shot.floor.Area();
        };
        std::printf("floor by the fire: box (%d, %d)-(%d, %d), mean luminance %.1f at the start, %.1f a minute later\n",
                    shot.floor.left, shot.floor.top, shot.floor.right, shot.floor.bottom, mean(shot.calm), mean(shot.burnt));
        // The crew waters the fire during that minute (it reaches it in its attack postures), so the
        // floor darkens less than a fire left alone would make it.
        EXPECT_LT(mean(shot.burnt), mean(shot.calm) - 1.5) << "the floor by the fire has burnt";

        const fs::path stamp = "Cache/Gfx/Demo/VGD_DemoLevel.dat";
        ASSERT_TRUE(fs::exists(stamp));
        EXPECT_TRUE(Snapshot("Data") == dataBefore) << "the game wrote below Data/";
        if (second)
        {
            EXPECT_EQ(fs::last_write_time(stamp), stampWritten) << "the second start rebuilt the ground";
        }
        stampWritten = fs::last_write_time(stamp);
        second = true;
    }
    // The programmable path lights the ground as the fixed-function one does, within a quarter.
    ASSERT_EQ(groundLuminance.size(), 2u);
    EXPECT_NEAR(groundLuminance[0], groundLuminance[1], 0.25 * groundLuminance[1]);
}
// A fireman of the demo's crew ordered onto a fire lit in front of him: while he attacks, his jet
// shows as water-coloured drops along the way from his nozzle to the fire, and nowhere when its
// drops are hidden.
TEST_F(amaDemoPlayShot, AnAttackingFiremanShowsHisJetBetweenHimAndTheFire)
{
    const struct
    {
        const char* what;
        bool fixedFunction;
        const char* png;
    } cases[] = {
        {"pixel shader 2.0", false, "DemoJetShot_ps20.png"},
        {"no pixel shader", true, "DemoJetShot_ps0.png"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        pl3DInterface::ClearOverrides();
        if (c.fixedFunction)
            pl3DInterface::SetShaderVersionsOverride(0, 0);
        amaMainApplication application;
        const auto [controller, display, engine] = amaStartGame(application);
        ASSERT_NE(controller, nullptr);
        // The station's truck comes with its crew aboard; the crew is noted while they are.
        aenEntityManager* entities = controller->GetWorldManager()->GetEntityManager();
        std::vector<uint32_t> crew;
        for (int i = 0; i < 60; ++i)
        {
            controller->Frame();
            const sacCoSimuActor* truck = TruckOf(*entities);
            if (truck && !truck->GetPassengers().empty())
                crew.assign(truck->GetPassengers().begin(), truck->GetPassengers().end());
        }
        BackToPlay(*controller);
        ASSERT_TRUE(PlayUntilTheCrewStands(*controller, crew));
        const sacCoSimuActor* truck = TruckOf(*entities);
        ASSERT_NE(truck, nullptr);

        // The first fireman of the crew walks out 7 m in front of the truck toward the camera, and a
        // fire is lit 5 m beside him across the view, that he may attack from anywhere around it: his
        // jet runs across the screen, clear of the truck.
        const v3CamPlay* play = v3CameraManager::s_GetInstance()->GetPlayCamera();
        mmPnt3<float> view = play->GetTarget() - play->GetPosition();
        view.z = 0.0f;
        ASSERT_GT(view.Length(), 1.0f);
        view = view * (1.0f / view.Length());
        const auto poseOf = [](weEntity* e) {
            sbSPosition pose;
            static_cast<sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
            return pose.position;
        };
        const uint32_t chosen = crew[0];
        aenEntity* man = entities->FindEntityByUID(chosen);
        ASSERT_NE(man, nullptr);
        auto* shown = static_cast<duCoUnit*>(man->GetComponent(weCOMP_DU_UNIT));
        auto* unit = dynamic_cast<sacCoUnit*>(man->GetComponent(weCOMP_SAC_UNIT));
        ASSERT_TRUE(shown && unit && unit->GetSprinklerNode()) << "the fireman holds a nozzle";
        awdGameCommandsManager::UnitList units;
        units.push_back(chosen);
        awdGameCommandsManager* orders = controller->GetWorldManager()->GetGameCommandsManager();
        const mmPnt3<float> out = poseOf(truck->GetEntity()) - view * 700.0f;
        orders->CmdMoveTo(units, out, 0);
        const float sent = controller->GetScheduler()->GetSimulatedTime();
        RunUntil(*controller, sent + 60.0f, [&] {
            const mmPnt3<float> at = poseOf(man);
            return std::hypot(at.x - out.x, at.y - out.y) < 100.0f;
        });
        const mmPnt3<float> stand = poseOf(man);
        ASSERT_LT(std::hypot(stand.x - out.x, stand.y - out.y), 100.0f) << "the fireman walks out";
        aenEntity* fire = entities->CreateEntity("jet_fire", "Data\\Design\\Fire\\HotPoint_A.class", 0, false,
                                                 stand.x - 500.0f * view.y, stand.y + 500.0f * view.x, 0.0f, 0.0f,
                                                 0.0f, 0.0f);
        ASSERT_NE(fire, nullptr);
        auto* hot = static_cast<sfiCoHotPoint*>(fire->GetComponent(weCOMP_SFI_HOT_POINT));
        ASSERT_NE(hot, nullptr);
        constexpr int32_t half = sfiAttackZone::HALF_WIDTH;
        for (int32_t dy = -half; dy <= half; ++dy)
            for (int32_t dx = -half; dx <= half; ++dx)
                hot->GetAttackZone().SetFlag(dx, dy, 0, true);
        wpProperty* intensity = fire->GetPropertySet()->GetProperty("HOTPOINT_PROPS", "CurrentIntensity");
        ASSERT_NE(intensity, nullptr);
        const kxString lit("100");
        ASSERT_TRUE(intensity->FromString(&lit));

        // He is ordered onto it and plays until his drawn jet is on, then sprays for a moment at the
        // game's own pace.
        orders->CmdAttackFire(units, fire->GetUID(), 0);
        const float ordered = controller->GetScheduler()->GetSimulatedTime();
        RunUntil(*controller, ordered + 60.0f, [&] { return shown->GetDisplayActive(); });
        ASSERT_TRUE(shown->GetDisplayActive()) << "the jet shows while he attacks";
        ASSERT_FALSE(shown->GetSprinklerParticles().empty());
        controller->GetScheduler()->GetGameClock()->SetScale(1.0f);
        const float sprays = controller->GetScheduler()->GetSimulatedTime();
        for (int i = 0; i < 100 && controller->GetScheduler()->GetSimulatedTime() < sprays + 1.0f; ++i)
            controller->Frame();
        controller->GetWorldManager()->SetPause(true);
        BackToPlay(*controller);
        controller->GetWorldManager()->SetPause(true);
        ASSERT_TRUE(shown->GetDisplayActive()) << "he still sprays";
        LookAt(*controller, chosen);

        const fs::path shots = fs::path(BRIGADE_SHOT_FOLDER);
        fs::create_directories(shots);
        const std::string png = (shots / c.png).string();
        engine->SetCaptureRect(pl3DRect{0, 0, engine->GetBackBufferWidth(), engine->GetBackBufferHeight()});
        engine->SetCaptureFileName(kxString(png.c_str()));
        engine->SetCaptureMode(mgEngineDx::CAPTURE_FILE);
        controller->Frame();
        std::printf("demo jet shot: %s\n", png.c_str());
        const Frame spraying = Capture(*controller, *engine);
        for (sgParticle* drops : shown->GetSprinklerParticles())
            drops->Hide();
        const Frame dry = Capture(*controller, *engine);
        for (sgParticle* drops : shown->GetSprinklerParticles())
            drops->Show();
        ASSERT_EQ(spraying.rgb.size(), dry.rgb.size());
        ASSERT_FALSE(spraying.rgb.empty());

        // Along the way from the nozzle to the jet's target on the screen, within 20 pixels of it (the
        // arc rises above the straight way): the drops' pale blue pixels, unlike the frame without them,
        // in every quarter of the way but perhaps one (the fireman may stand before its start).
        mgCamera* camera = display->GetCurrentCamera();
        ASSERT_NE(camera, nullptr);
        mmPnt3<float> from, to;
        camera->Project(unit->GetSprinklerNode()->GetWorldPosition(), from);
        camera->Project(unit->GetSprinklerTarget(), to);
        const float x0 = from.x * float(spraying.width), y0 = from.y * float(spraying.height);
        const float dx = to.x * float(spraying.width) - x0, dy = to.y * float(spraying.height) - y0;
        const float length = std::hypot(dx, dy);
        ASSERT_GT(length, 20.0f) << "the jet spans the screen";
        int quarters[4] = {0, 0, 0, 0};
        for (int32_t y = 0; y < spraying.height; ++y)
            for (int32_t x = 0; x < spraying.width; ++x)
            {
                const float along = ((float(x) - x0) * dx + (float(y) - y0) * dy) / (length * length);
                const float across = std::fabs((float(x) - x0) * dy - (float(y) - y0) * dx) / length;
                if (along < 0.0f || along >= 1.0f || across > 20.0f)
                    continue;
                const uint32_t p = spraying.At(x, y);
                if (Channel(p, 0) >= 180 && Channel(p, 0) >= Channel(p, 16) + 16 && Distance(p, dry.At(x, y)) > 24)
                    ++quarters[int(along * 4.0f)];
            }
        std::printf("jet: (%.0f, %.0f) to (%.0f, %.0f), water pixels by quarter of the way: %d %d %d %d\n", x0, y0,
                    x0 + dx, y0 + dy, quarters[0], quarters[1], quarters[2], quarters[3]);
        EXPECT_GE(int(quarters[0] > 0) + int(quarters[1] > 0) + int(quarters[2] > 0) + int(quarters[3] > 0), 3)
            << "the jet's drops along the way from the fireman to the fire";
        EXPECT_GE(quarters[0] + quarters[1] + quarters[2] + quarters[3], 20);
        controller->GetWorldManager()->SetPause(false);
    }
}
// The demo played a minute and more, its floor by the fire blackened, saved, its marks wiped, and
// loaded again in the same process, at pixel shader 2.0 and with none: every burn node holds its
// saved bytes as soon as the game is loaded; the loaded game fades in from black over the play
// state's second, each frame of the fade the loaded frame darkened by the fade's alpha (the sky
// shows it); once in, the frame is the one shot before the save (same camera, paused, buildings as
// they were), its floor by the fire as dark as it was and darker than at the start. A fresh process
// that starts on the same save ("-load NAME.sav", the test program run again for
// AFreshProcessShootsTheLevelOfTheSaveItIsGiven) shows that frame too.
TEST_F(amaDemoPlayShot, TheBurnMarksOfASavedGameComeBackWhenItIsLoaded)
{
    const struct
    {
        const char* what;
        bool fixedFunction;
        const char* save;  // below Save/
        const char* fresh; // the frame the fresh process writes
    } cases[] = {
        {"pixel shader 2.0", false, "Burnt_ps20", "FreshLoad_ps20.ppm"},
        {"no pixel shader", true, "Burnt_ps0", "FreshLoad_ps0.ppm"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        pl3DInterface::ClearOverrides();
        if (c.fixedFunction)
            pl3DInterface::SetShaderVersionsOverride(0, 0);

        amaMainApplication application;
        const auto [controller, display, engine] = amaStartGame(application);
        ASSERT_NE(controller, nullptr);
        const ClockStop stopped(*engine);
        engine->SetCaptureRect(pl3DRect{0, 0, engine->GetBackBufferWidth(), engine->GetBackBufferHeight()});
        for (int i = 0; i < 60; ++i)
            controller->Frame();
        BackToPlay(*controller);
        const Frame start = ShootTheLevel(*controller, *engine, *display);
        ASSERT_EQ(start.width, 640);
        ASSERT_EQ(start.height, 480);
        const Box floor = FloorByTheFire(*controller, *display, start);
        ASSERT_GT(floor.Area(), 0) << "the floor by the hot point is in view";

        RunUntil(*controller, 70.0f);
        controller->GetScheduler()->GetGameClock()->SetScale(1.0f);
        const Frame saved = ShootTheLevel(*controller, *engine, *display);

        // The burn nodes' bytes by mesh name (and whether an entity owns the mesh).
        using Bytes = std::map<std::string, std::vector<uint8_t>>;
        const auto bytesOf = [&, display = display] {
            Bytes out;
            dlBurnManager* burn = display->GetLevelManager()->GetBurnManager();
            for (uint32_t i = 0; i < burn->GetNodeCount(); ++i)
            {
                const dlBurnNode* node = burn->GetNode(i);
                std::string name = node->GetMesh() ? node->GetMesh()->GetName().GetText() : "";
                name += node->GetMesh() && node->GetMesh()->GetUserData() >= 4096 ? " (entity)" : "";
                while (out.count(name))
                    name += "'";
                node->GetColorData(out[name]);
            }
            return out;
        };
        const Bytes before = bytesOf();
        int burnt = 0;
        for (const auto& [name, bytes] : before)
            for (uint8_t b : bytes)
                burnt += b != 0;
        ASSERT_GT(burnt, 0) << "the fire has burnt the level";
        const std::string save = std::string("Save\\") + c.save;
        ASSERT_TRUE(controller->SaveGame(save.c_str()));
        ASSERT_TRUE(fs::exists(fs::path("Save") / (std::string(c.save) + ".sav")));
        FreshLoad fresh;
        fresh.Start(fs::absolute("Save") / (std::string(c.save) + ".sav"), fs::absolute(c.fresh), c.fixedFunction);
        display->GetLevelManager()->GetBurnManager()->ResetAll(); // as a network game's start wipes them
        ASSERT_FALSE(bytesOf() == before);

        // The loaded game runs on at once (its fire would burn on between the load and the shot): the
        // user option that keeps the level from burning holds the marks as they were loaded.
        wbGlobalSettings::s_Get()->options.destroyEnvironment = false;
        ASSERT_TRUE(controller->LoadSaveGame(save.c_str()));
        const Bytes loaded = bytesOf();
        EXPECT_EQ(loaded.size(), before.size());
        for (const auto& [name, bytes] : before)
        {
            SCOPED_TRACE(name);
            ASSERT_EQ(loaded.count(name), 1u);
            EXPECT_TRUE(loaded.at(name) == bytes) << "burn bytes unlike the saved ones";
        }

        // The fade-in: the sky (the level's background colour in the top left corner) darkened by the
        // fade's alpha, remaining / total x 255, in every frame shot while it runs. Only the fade the
        // play state starts when it is entered from the loaded mission's briefing is looked at: the
        // watch ends with the first frame in play after it (a slow frame may take the whole fade), so
        // that a later fade, such as the scoring page's when the loaded mission ends, is never taken
        // for it (that page shows its own picture, not the sky).
        vwStateManager* states = vwMainInterface::s_GetInstance()->GetStateManager();
        const uint32_t entersBefore = states->GetEnterCount();
        int fading = 0;
        bool played = false;
        for (int i = 0; i < 600 && !played; ++i)
        {
            const Frame f = Capture(*controller, *engine);
            const float remaining = display->GetFadeRemaining();
            if (states->GetEnterCount() == entersBefore || states->GetState() != vbaSTATE_PLAY ||
                vbaState::s_GetLastLeftState() != vbaSTATE_BRIEFING)
                continue; // the pages between the load and play
            played = !(remaining > 0.0f);
            if (played || f.rgb.empty())
                continue;
            ++fading;
            const int alpha = int(remaining / vgStatePlay::FADE_FROM_BRIEFING * 255.0f);
            const uint32_t p = f.At(5, 5);
            std::printf("fade-in after the load: %.3f s left, alpha %d, sky (%d, %d, %d)\n", remaining, alpha,
                        Channel(p, 16), Channel(p, 8), Channel(p, 0));
            for (const int shift : {16, 8, 0})
                EXPECT_NEAR(Channel(p, shift), Channel(kSky, shift) * (255 - alpha) / 255.0, 2.0) << "channel " << shift;
        }
        EXPECT_TRUE(played) << "the loaded mission comes to play from its briefing and its fade-in ends";
        if (fading == 0)
            std::printf("fade-in after the load: no frame shot while it ran (a frame took the whole fade)\n");

        const Frame back = ShootTheLevel(*controller, *engine, *display);
        wbGlobalSettings::s_Get()->options.destroyEnvironment = true;
        ASSERT_EQ(start.rgb.size(), saved.rgb.size());
        // Every pixel within the tolerance of the frame shot before the save.
        const auto expectSaved = [&](const Frame& f, const char* where) {
            ASSERT_EQ(f.rgb.size(), saved.rgb.size()) << where;
            int unlike = 0, most = 0;
            for (size_t i = 0; i < saved.rgb.size(); ++i)
            {
                const int d = Distance(saved.rgb[i], f.rgb[i]);
                unlike += d > kLoadTolerance;
                most = std::max(most, d);
            }
            std::printf("%s: %d pixels unlike the frame before the save (at most %d apart)\n", where, unlike, most);
            EXPECT_EQ(unlike, 0) << where << ": the loaded frame is the saved one";
        };
        expectSaved(back, "loaded in the same process");
        const double startFloor = MeanLuminance(start, floor), savedFloor = MeanLuminance(saved, floor),
                     loadedFloor = MeanLuminance(back, floor);
        std::printf("floor by the fire: mean luminance %.1f at the start, %.1f before the save, %.1f after the load\n",
                    startFloor, savedFloor, loadedFloor);
        EXPECT_LT(loadedFloor, startFloor - 1.5) << "the floor by the fire stays burnt";

        Frame other;
        std::string why;
        EXPECT_TRUE(fresh.Wait(other, why)) << "the fresh process loads the save and shoots the level; " << why;
        if (!other.rgb.empty())
            expectSaved(other, "loaded by a fresh process");
        controller->GetWorldManager()->SetPause(false);
    }
}
// Run by TheBurnMarksOfASavedGameComeBackWhenItIsLoaded as a process of its own (skipped otherwise):
// the game started on the save it is given, as "brigade -load NAME.sav" starts it, and the level
// shot as the test shoots it, into the PPM it is given.
TEST_F(amaDemoPlayShot, AFreshProcessShootsTheLevelOfTheSaveItIsGiven)
{
    const char* savePath = std::getenv(FreshLoad::SAVE_VARIABLE);
    const char* framePath = std::getenv(FreshLoad::FRAME_VARIABLE);
    const char* fixed = std::getenv(FreshLoad::FIXED_VARIABLE);
    if (!savePath || !framePath)
        GTEST_SKIP() << "started by TheBurnMarksOfASavedGameComeBackWhenItIsLoaded with a save to load";
    // The save and the files written beside it (its grid file).
    const fs::path save(savePath);
    fs::create_directories("Save");
    int copied = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(save.parent_path()))
        if (entry.path().stem() == save.stem())
        {
            fs::copy_file(entry.path(), fs::path("Save") / entry.path().filename(), fs::copy_options::overwrite_existing);
            ++copied;
        }
    ASSERT_GE(copied, 2) << "the save and its grid file";
    pl3DInterface::ClearOverrides();
    if (fixed && std::string(fixed) == "1")
        pl3DInterface::SetShaderVersionsOverride(0, 0);
    amaMainApplication application;
    const std::string name = save.filename().string();
    const auto [controller, display, engine] = amaStartGame(application, {"-load", name.c_str()});
    ASSERT_NE(controller, nullptr);
    const ClockStop stopped(*engine);
    engine->SetCaptureRect(pl3DRect{0, 0, engine->GetBackBufferWidth(), engine->GetBackBufferHeight()});
    wbGlobalSettings::s_Get()->options.destroyEnvironment = false;
    controller->Frame();
    const Frame frame = ShootTheLevel(*controller, *engine, *display);
    ASSERT_FALSE(frame.rgb.empty());
    std::ofstream out(framePath, std::ios::binary);
    out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
    for (const uint32_t p : frame.rgb)
    {
        const char rgb[3] = {char(p >> 16), char(p >> 8), char(p)};
        out.write(rgb, 3);
    }
    EXPECT_TRUE(out.good()) << framePath;
    wbGlobalSettings::s_Get()->options.destroyEnvironment = true;
}
} // namespace
