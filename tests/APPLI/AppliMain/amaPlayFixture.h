#pragma once
// Test helper: the game played in process as a player plays it, through the real window loop at
// 640 x 480 (llvmpipe): SDL mouse and key events queued on the game's window and dispatched as the
// game's message loop does, then the controller's frame. What the play tests share: the start on a
// level, the pointer, clicks and box drags over the level, screen captures, and the demo station's
// truck with its crew.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/script/mscEngineNatives.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/View3D/v3CursorPlay.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "tests/PLATFORM/Window/plKeyBatch.h"
#include "tests/support/tsGameFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// The parts of a started game a test works with.
struct amaStartedGame
{
    amaMainController* controller = nullptr;
    dwDisplayManager* display = nullptr;
    mgEngineDx* engine = nullptr;
    explicit operator bool() const { return controller != nullptr; }
};

// The application started as "brigade" followed by `words`, on its window. All null, with a test
// failure, when the start-up fails or leaves no controller, display or 3D device.
inline amaStartedGame amaStartGame(amaMainApplication& application,
                                   std::initializer_list<const char*> words = {"-load", "mission_demo.level"})
{
    std::vector<const char*> argv{"brigade"};
    argv.insert(argv.end(), words.begin(), words.end());
    if (!application.Startup(int(argv.size()), argv.data(), plSW_SHOWNORMAL, 20))
    {
        ADD_FAILURE() << application.GetStartupError();
        return {};
    }
    amaStartedGame game{application.GetController(), dwDisplayManager::s_GetInstance(), mgEngineDx::s_GetEngine()};
    if (!game.controller || !game.display || !game.engine || !game.engine->HasDevice())
    {
        ADD_FAILURE() << "the game did not start";
        return {};
    }
    return game;
}

// Frames of the program's own loop: each the controller's frame, then the window's messages
// dispatched.
inline void amaLoopFrames(amaMainController& controller, int frames = 1)
{
    for (int i = 0; i < frames; ++i)
    {
        controller.Frame();
        plKeyBatch::Dispatch();
    }
}

// One captured frame: rows from the top, each pixel 0xRRGGBB.
struct amaPlayShot
{
    int32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t At(int32_t x, int32_t y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

// The pixels of an image the engine captured (rows of blue, green, red bytes).
inline amaPlayShot amaShotOf(const mgImageClass& image)
{
    amaPlayShot shot;
    shot.width = image.GetWidth();
    shot.height = image.GetHeight();
    for (int32_t y = 0; y < shot.height; ++y)
        for (int32_t x = 0; x < shot.width; ++x)
        {
            const uint8_t* p = image.GetPixels() + size_t(y) * size_t(image.GetPitch()) + size_t(x) * 3;
            shot.rgb.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    return shot;
}

// One controller frame captured to the engine's list, in the capture rectangle set before (the
// capture stays on); empty, with a test failure, when nothing was captured.
inline amaPlayShot amaCaptureFrame(amaMainController& controller, mgEngineDx& engine)
{
    engine.GetCapturedFrames().clear();
    engine.SetCaptureMode(mgEngineDx::CAPTURE_LIST);
    controller.Frame();
    if (engine.GetCapturedFrames().empty())
    {
        ADD_FAILURE() << "no frame captured";
        return {};
    }
    amaPlayShot shot = amaShotOf(engine.GetCapturedFrames()[0]);
    engine.GetCapturedFrames().clear();
    return shot;
}

// The game's data at 640 x 480, the 3D device's overrides cleared after the test.
class amaScreenFixture : public tsGameFixture
{
protected:
    void SetUp() override
    {
        tsGameFixture::SetUp();
        SetScreenSize(640, 480);
    }
    void TearDown() override
    {
        pl3DInterface::ClearOverrides();
        tsGameFixture::TearDown();
    }
};

// The same for tests that take shots of the game's frames, with the library's error channels back in
// place afterwards (the start-up takes them over).
class amaShotFixture : public amaScreenFixture
{
protected:
    void TearDown() override
    {
        amaScreenFixture::TearDown();
        kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
    }

    static amaPlayShot Capture(amaMainController& controller, mgEngineDx& engine)
    {
        return amaCaptureFrame(controller, engine);
    }
};

// The game at 640 x 480 played through its window: the started game's parts, the input on its
// window, the turns of its loop, and what a player does with the pointer.
class amaPlayFixture : public amaScreenFixture
{
protected:

    // The game started (see amaStartGame), its parts noted and the input queued on its window.
    bool Start(amaMainApplication& application,
               std::initializer_list<const char*> words = {"-load", "mission_demo.level"})
    {
        const amaStartedGame game = amaStartGame(application, words);
        controller = game.controller;
        display = game.display;
        engine = game.engine;
        if (!game)
            return false;
        input = std::make_unique<plKeyBatch>(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
        return true;
    }
    // The same run every time: the simulation's and the scripts' generators start from one seed.
    static void Seed(uint32_t seed)
    {
        sbSimUtil::s_SetSeed(seed);
        mscEngineNatives::SeedRandom(seed);
    }

    // The window loop's turn: the queued events dispatched, then one controller frame.
    virtual void Turn(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            plKeyBatch::Dispatch();
            controller->Frame();
        }
    }
    // One turn with the whole back buffer captured; empty, with a test failure, when nothing was.
    amaPlayShot Capture()
    {
        engine->SetCaptureRect(pl3DRect{0, 0, engine->GetBackBufferWidth(), engine->GetBackBufferHeight()});
        engine->GetCapturedFrames().clear();
        engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
        Turn();
        engine->SetCaptureMode(mgEngineDx::CAPTURE_NONE);
        if (engine->GetCapturedFrames().empty() || engine->GetCapturedFrames()[0].GetWidth() == 0)
        {
            ADD_FAILURE() << "no frame captured";
            return {};
        }
        amaPlayShot shot = amaShotOf(engine->GetCapturedFrames()[0]);
        engine->GetCapturedFrames().clear();
        return shot;
    }

    // The pixel of a world point in the current camera.
    std::pair<int32_t, int32_t> Pixel(const mmPnt3<float>& point) const
    {
        mmPnt3<float> screen;
        display->GetCurrentCamera()->Project(point, screen);
        return {int32_t(std::lround(screen.x * float(engine->GetBackBufferWidth()))),
                int32_t(std::lround(screen.y * float(engine->GetBackBufferHeight())))};
    }
    bool OnScreen(int32_t x, int32_t y) const
    {
        return x >= 0 && y >= 0 && x < engine->GetBackBufferWidth() && y < engine->GetBackBufferHeight();
    }
    // The pointer there for two turns: the display has picked under it.
    void PointTo(int32_t x, int32_t y)
    {
        input->QueueMouseMove(x, y);
        Turn(2);
    }
    void Click(uint8_t button, int32_t x, int32_t y)
    {
        input->QueueMouseMove(x, y);
        input->QueueButton(button, true, x, y);
        input->QueueButton(button, false, x, y);
        Turn();
    }
    // No hit under the pointer carries an entity (open ground).
    bool NothingPicked() const
    {
        for (const dwPickedNodeInfos& hit : display->GetCursorManager()->GetPickedNodes())
            if (hit.node && hit.node->GetUserData() >= 4096)
                return false;
        return true;
    }
    // The selected entities, sorted.
    static std::vector<uint32_t> Selection()
    {
        const kxVector<uint32_t>& list = vbaServices::s_GetInstance()->GetSelectionList();
        std::vector<uint32_t> ids(list.begin(), list.end());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    static v3CursorPlay* PlayCursor()
    {
        return vwMainInterface::s_GetInstance()->GetGameInterface()->GetMainPanel()->GetCursorManager()->GetPlayCursor();
    }

    // A box dragged over the screen: from `start`, on open ground, to `end`.
    struct DragBox
    {
        int32_t startX = -1, startY = -1, endX = 0, endY = 0;
        bool Found() const { return startX >= 0; }
    };
    // The box over the screen rectangle [left, right] x [top, bottom] that starts on open ground off
    // one of its corners, 20 to `reach` pixels out, and ends 12 pixels past the opposite corner: the
    // first whose start is on the screen, that `usable` (start x, y, end x, y) takes and where the
    // pick under the pointer meets no entity. The pointer goes over the view first (the widgets
    // follow it from its second move on), then to each start tried. Not found when none is.
    DragBox FindBox(int32_t left, int32_t right, int32_t top, int32_t bottom, int32_t reach,
                    const std::function<bool(int32_t, int32_t, int32_t, int32_t)>& usable)
    {
        DragBox box;
        PointTo(left, top);
        for (int32_t d = 20; d <= reach && !box.Found(); d += 20)
            for (const auto& [sx, sy] : {std::pair<int32_t, int32_t>{1, -1}, {1, 1}, {-1, -1}, {-1, 1}})
            {
                const int32_t x = sx > 0 ? right + d : left - d, y = sy > 0 ? bottom + d : top - d;
                const int32_t ox = sx > 0 ? left - 12 : right + 12, oy = sy > 0 ? top - 12 : bottom + 12;
                if (!OnScreen(x, y) || !usable(x, y, ox, oy))
                    continue;
                PointTo(x, y);
                if (NothingPicked())
                {
                    box = {x, y, ox, oy};
                    break;
                }
            }
        return box;
    }
    // Whether the pixel lies in the box between the two corners.
    static bool InBox(int32_t px, int32_t py, int32_t x, int32_t y, int32_t ox, int32_t oy)
    {
        return px >= std::min(x, ox) && px <= std::max(x, ox) && py >= std::min(y, oy) && py <= std::max(y, oy);
    }
    // The drag: pressed at the start, moved halfway, then to the end, released there; a turn each.
    void Drag(const DragBox& box)
    {
        input->QueueButton(SDL_BUTTON_LEFT, true, box.startX, box.startY);
        input->QueueMouseMove((box.startX + box.endX) / 2, (box.startY + box.endY) / 2);
        Turn();
        input->QueueMouseMove(box.endX, box.endY);
        Turn();
        input->QueueButton(SDL_BUTTON_LEFT, false, box.endX, box.endY);
        Turn();
    }

    // A point of the level under the pointer.
    struct GroundSpot
    {
        mmPnt3<float> point;
        int32_t x = -1, y = -1;
        bool Found() const { return x >= 0; }
    };
    // The first of eight points (`pointOf(0)` to `pointOf(7)`) whose pixel is on the screen, that
    // `usable` (when given) takes, and where the pick under the pointer meets no entity: open ground.
    // The pointer goes to each tried. Not found when none is.
    GroundSpot FindOpenGround(const std::function<mmPnt3<float>(int32_t)>& pointOf,
                              const std::function<bool(int32_t, int32_t, const mmPnt3<float>&)>& usable = nullptr)
    {
        GroundSpot spot;
        for (int32_t turn = 0; turn < 8 && !spot.Found(); ++turn)
        {
            const mmPnt3<float> point = pointOf(turn);
            const auto [x, y] = Pixel(point);
            if (!OnScreen(x, y) || (usable && !usable(x, y, point)))
                continue;
            PointTo(x, y);
            if (NothingPicked())
                spot = {point, x, y};
        }
        return spot;
    }
    // The point `distance` from `centre` on the ground, in the direction away from `from` turned by
    // `turn` eighths of a turn.
    static mmPnt3<float> AwayFrom(const mmPnt3<float>& centre, const mmPnt3<float>& from, float distance, int32_t turn)
    {
        mmPnt3<float> away(centre.x - from.x, centre.y - from.y, 0.0f);
        away = mmNormalize(away);
        const float a = 0.785398f * float(turn), c = std::cos(a), sn = std::sin(a);
        return mmPnt3<float>(centre.x + (away.x * c - away.y * sn) * distance,
                             centre.y + (away.x * sn + away.y * c) * distance, centre.z);
    }

    aenEntityManager* Entities() const { return controller->GetWorldManager()->GetEntityManager(); }
    float Now() const { return controller->GetScheduler()->GetSimulatedTime(); }
    static sbSPosition PoseOf(const aenEntity* e)
    {
        sbSPosition pose;
        if (e)
            if (const auto* position = static_cast<const sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION)))
                position->GetPosition(pose);
        return pose;
    }

    // The player's pace: the play view back (from a scoring page of an early end too), its panels out
    // of the way of the clicks, the interface's clock again and the simulation held while the player
    // points.
    void Hold()
    {
        BackToPlay(*controller);
        HidePlayPanels();
        controller->GetScheduler()->GetGameClock()->SetScale(1.0f);
        controller->GetWorldManager()->SetPause(true);
    }
    // The play camera 18 m above the ground, 14 m back from `at` on the side away from `away`, looking
    // at `at`. Whether the camera took the view.
    static bool AimPlayCamera(const mmPnt3<float>& at, const mmPnt3<float>& away)
    {
        mmPnt3<float> toward(away.x - at.x, away.y - at.y, 0.0f);
        toward = mmNormalize(toward);
        v3CamPlay* camera = v3CameraManager::s_GetInstance()->GetPlayCamera();
        const mmPnt3<float> eye(at.x - toward.x * 1400.0f, at.y - toward.y * 1400.0f, at.z + 1800.0f);
        if (!camera->SetView(eye, at))
            return false;
        camera->SetHeightAboveGround(1800.0f);
        return true;
    }
    // The same, then three turns to draw it.
    void LookAt(const mmPnt3<float>& at, const mmPnt3<float>& away)
    {
        ASSERT_TRUE(AimPlayCamera(at, away));
        Turn(3);
    }

    amaMainController* controller = nullptr;
    dwDisplayManager* display = nullptr;
    mgEngineDx* engine = nullptr;
    std::unique_ptr<plKeyBatch> input;
};

// The same on the demo level with the station's truck and the crew it brings.
class amaCrewPlayFixture : public amaPlayFixture
{
protected:
    // Runs until the demo station's truck is on its way with its crew aboard, `seconds` of game time
    // at the most: the truck and its crew (in the truck's order) noted. Whether it came.
    bool WaitForTruck(float seconds)
    {
        RunUntil(*controller, seconds, [&] {
            aenEntity* e = Entities()->FindEntityByName(kxString("truck1"));
            auto* unit = e ? dynamic_cast<sacCoSimuActor*>(e->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
            if (unit && !unit->GetPassengers().empty())
            {
                truck = unit;
                crew.assign(unit->GetPassengers().begin(), unit->GetPassengers().end());
            }
            return truck != nullptr;
        }, 200000);
        return truck != nullptr;
    }
    // Runs until the crew is out of the truck and has stood still for 3 s (120 s at the most).
    void Settle()
    {
        std::vector<sbSPosition> last;
        float since = 0.0f;
        RunUntil(*controller, Now() + 120.0f, [&] {
            if (!truck->GetPassengers().empty())
                return false;
            std::vector<sbSPosition> poses;
            for (uint32_t uid : crew)
                poses.push_back(PoseOf(Entities()->FindEntityByUID(uid)));
            bool same = poses.size() == last.size();
            for (size_t i = 0; same && i < poses.size(); ++i)
                same = std::hypot(poses[i].x - last[i].x, poses[i].y - last[i].y) < 1.0f;
            if (!same)
                last = poses, since = Now();
            return Now() - since >= 3.0f;
        }, 200000);
    }
    mmPnt3<float> CrewCentre() const
    {
        mmPnt3<float> centre(0.0f, 0.0f, 0.0f);
        for (uint32_t uid : crew)
            centre = centre + PoseOf(Entities()->FindEntityByUID(uid)).position * (1.0f / float(crew.size()));
        return centre;
    }
    mmPnt3<float> TruckAt() const { return PoseOf(Entities()->FindEntityByUID(truck->GetOwnerUID())).position; }


    const sacCoSimuActor* truck = nullptr; // the demo station's truck, once WaitForTruck found it
    std::vector<uint32_t> crew;            // its crew
};
