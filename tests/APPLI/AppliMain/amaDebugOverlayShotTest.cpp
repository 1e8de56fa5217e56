// The designers' debug overlay in the game, as "brigade -load mission_demo.level" starts it on a
// headless 640 x 480 device: with every switch off the overlay draws nothing of its own (no batch of
// the fire layer, the frame as it is), and the cursor cell square alone when a cell is set; with
// "ShowHotPoints" and "ShowLightingRange" typed on the console the level's hot point gets its disc,
// drawn in one batch, and the pixels change around the hot point's projection only; a sound's range
// sphere shows with "ShowStaticSoundRange" and goes with it.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "DISPLAY/DisplayEditor/dedDisplayEditor.h"
#include "DISPLAY/DisplayEditor/dedDisplayFire.h"
#include "DISPLAY/DisplayEditor/dedVertexBatch.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Window/plWindow.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/View3D/v3CursorOccupation.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

using Frame = amaPlayShot;

int Distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift : {0, 8, 16})
        d = std::max(d, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return d;
}

class amaDebugOverlayShot : public amaShotFixture
{
};
} // namespace

TEST_F(amaDebugOverlayShot, SwitchesOffDrawNothingAndTheHotPointsDiscShowsAroundItsProjection)
{
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application);
    ASSERT_NE(controller, nullptr);
    for (int i = 0; i < 60; ++i)
        controller->Frame();
    BackToPlay(*controller); // the start's fade-in ends
    controller->GetWorldManager()->SetPause(true); // the fire's particles hold still
    HidePlayPanels(); // the level alone in the captures
    // A few frames for the paused scene to settle: a capture one frame after the pause once differed from
    // the later ones by a pixel.
    for (int i = 0; i < 4; ++i)
        controller->Frame();
    const pl3DRect all{0, 0, engine->GetBackBufferWidth(), engine->GetBackBufferHeight()};
    engine->SetCaptureRect(all);
    dedDisplayEditor* editor = display->GetEditor();
    ASSERT_NE(editor, nullptr);
    dedDisplayFire* fire = editor->GetFireDisplay();
    ASSERT_NE(fire, nullptr);
    ASSERT_TRUE(fire->GetDiscBatch().HasBuffers()) << "the batches come from the device";

    // Every switch off: no batch of the overlay, and the same frame twice.
    // On a loaded machine the paused scene can take longer to settle (a pixel once still changed after
    // the frames above): the reference is the first of two captures that agree, within 30 tries.
    Frame off = Capture(*controller, *engine);
    EXPECT_TRUE(fire->GetDiscBatch().GetFlushes().empty());
    EXPECT_TRUE(fire->GetArrowBatch().GetFlushes().empty());
    Frame again = Capture(*controller, *engine);
    const auto steady = [](const Frame& a, const Frame& b) {
        if (a.rgb.size() != b.rgb.size())
            return false;
        for (size_t i = 0; i < a.rgb.size(); ++i)
            if (Distance(a.rgb[i], b.rgb[i]) > 8)
                return false;
        return true;
    };
    for (int tries = 0; tries < 30 && !steady(off, again); ++tries)
    {
        off = again;
        again = Capture(*controller, *engine);
    }
    ASSERT_EQ(off.rgb.size(), again.rgb.size());
    ASSERT_FALSE(off.rgb.empty());
    int unsteady = 0;
    for (size_t i = 0; i < off.rgb.size(); ++i)
        if (Distance(off.rgb[i], again.rgb[i]) > 8 && ++unsteady <= 8)
            ADD_FAILURE() << "pixel (" << i % size_t(off.width) << ", " << i / size_t(off.width) << ") was " << std::hex
                          << off.rgb[i] << ", then " << again.rgb[i];
    EXPECT_EQ(unsteady, 0);

    // A cursor cell (the hot point's, in view), the occupation cursor's under the pointer: the cursor
    // manager hands it to the overlay every frame, and its square changes the frame.
    v3CursorManager* cursors = vwMainInterface::s_GetInstance()->GetGameInterface()->GetMainPanel()->GetCursorManager();
    ASSERT_NE(cursors, nullptr);
    cursors->SetCursorMode(v3CursorManager::MODE_OCCUPATION);
    {
        mmPnt3<float> screen;
        display->GetCurrentCamera()->Project(mmPnt3<float>(7150.0f, 6450.0f, 0.0f), screen);
        const int32_t x = int32_t(screen.x * float(engine->GetBackBufferWidth()));
        const int32_t y = int32_t(screen.y * float(engine->GetBackBufferHeight()));
        for (int i = 0; i < 2; ++i) // the display picks under the pointer, then the cursor reads the pick
        {
            cursors->OnMouseMove(x, y);
            controller->Frame();
        }
        cursors->OnMouseMove(x, y);
    }
    EXPECT_GE(cursors->GetOccupationCursor()->GetCellX(), 0);
    const Frame square = Capture(*controller, *engine);
    cursors->SetCursorMode(v3CursorManager::MODE_PLAY);
    controller->Frame();
    const Frame squareGone = Capture(*controller, *engine);
    int squareLeft = 0;
    for (size_t i = 0; i < off.rgb.size(); ++i)
        squareLeft += Distance(off.rgb[i], squareGone.rgb[i]) > 8 ? 1 : 0;
    EXPECT_EQ(squareLeft, 0) << "the play cursor shows no cell";
    int squareChanged = 0;
    for (size_t i = 0; i < off.rgb.size(); ++i)
        squareChanged += Distance(off.rgb[i], square.rgb[i]) > 8 ? 1 : 0;
    std::printf("cursor cell square: %d pixels changed\n", squareChanged);
    EXPECT_GT(squareChanged, 0);
    EXPECT_TRUE(fire->GetDiscBatch().GetFlushes().empty());

    // The console turns the hot points and their lighting discs on.
    kxInstruction* console = kxInstruction::s_GetInstance();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->Execute(kxString("ShowHotPoints 1")));
    ASSERT_TRUE(console->Execute(kxString("ShowLightingRange 1")));
    EXPECT_TRUE(fire->ShowHotPoints && fire->ShowLightingRange);
    const Frame disc = Capture(*controller, *engine);

    // Each of the level's hot points (the house's timber beside the first) gets its disc: its square
    // projected, the changes lie around the hot points' projections.
    mgCamera* camera = display->GetCurrentCamera();
    ASSERT_NE(camera, nullptr);
    struct Box { int32_t left, top, right, bottom; };
    std::vector<Box> boxes;
    mmMatrix44 world; // the first hot point's, where a sound is put below
    for (int n = 1; n < 100; ++n)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "HotPoint%02d", n);
        aenEntity* hot = controller->GetWorldManager()->GetEntityManager()->FindEntityByName(kxString(name));
        if (!hot)
            break;
        auto* point = static_cast<sfiCoHotPoint*>(hot->GetComponent(weCOMP_SFI_HOT_POINT));
        ASSERT_NE(point, nullptr) << name;
        mmMatrix44 pointWorld;
        ASSERT_TRUE(point->GetPointMatrix(pointWorld)) << name;
        if (n == 1)
            world = pointWorld;
        mmPnt3<float> corners[4];
        dedWriteRangeQuad(pointWorld, point->GetLightingRange(), 0.3f, corners);
        Box box{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
        for (const mmPnt3<float>& corner : corners)
        {
            mmPnt3<float> screen;
            camera->Project(corner, screen);
            const int32_t x = int32_t(std::lround(screen.x * float(disc.width))), y = int32_t(std::lround(screen.y * float(disc.height)));
            box.left = std::min(box.left, x), box.right = std::max(box.right, x);
            box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
        }
        boxes.push_back(box);
    }
    ASSERT_FALSE(boxes.empty()) << "the level's hot points";
    EXPECT_EQ(fire->GetDiscBatch().GetFlushes(), kxVector<uint32_t>{uint32_t(4 * boxes.size())})
        << "one disc for each of the level's " << boxes.size() << " hot points";
    int inside = 0, outside = 0;
    for (int32_t y = 0; y < disc.height; ++y)
        for (int32_t x = 0; x < disc.width; ++x)
            if (Distance(off.At(x, y), disc.At(x, y)) > 8)
            {
                bool near = false;
                for (const Box& b : boxes)
                    near = near || (x >= b.left - 2 && x <= b.right + 2 && y >= b.top - 2 && y <= b.bottom + 2);
                ++(near ? inside : outside);
            }
    std::printf("hot point discs: %zu, %d pixels changed around them, %d elsewhere\n", boxes.size(), inside, outside);
    EXPECT_GT(inside, 50) << "the discs show around the hot points";
    EXPECT_EQ(outside, 0);

    ASSERT_TRUE(console->Execute(kxString("ShowHotPoints 0")));
    ASSERT_TRUE(console->Execute(kxString("ShowLightingRange 0")));

    // A sound beside the first hot point (the demo has none): its range sphere shows with "ShowStaticSoundRange"
    // and goes with it, the frame as it was.
    std::ofstream("Data/Design/Sound_Test.class", std::ios::binary)
        << "[ENTITY]\nType = SOUND\nType#TYPE = ENUM INVALID CHARACTER ITEM ROOM OPENING CAMERA SETTINGS LEVEL "
           "WAYPOINT CONTACT CLONE HOTPOINT SMOKEPOINT FIREMAN FIREVEHICLE GROUP TRIGGER LIGHT CIVIL STATIC_ITEM SOUND\n"
           "FeaturesAuto = 0\n\n[SOUND]\nRange_Min = 150\nRange_Max = 400\n";
    mmPnt3<float> hotAt;
    world.GetTranslation(hotAt);
    aenEntity* soundEntity = controller->GetWorldManager()->GetEntityManager()->CreateEntity(
        "SoundTest", "Data\\Design\\Sound_Test.class", 0, false, hotAt.x, hotAt.y, hotAt.z, 0.0f, 0.0f, 0.0f);
    ASSERT_NE(soundEntity, nullptr);
    snwSoundManager* sound = snwSoundManager::s_Get();
    ASSERT_TRUE(sound && !sound->GetStaticSounds().empty()) << "the sound is listed";
    controller->Frame();
    const Frame withSound = Capture(*controller, *engine);
    ASSERT_EQ(withSound.rgb.size(), off.rgb.size());
    const auto changed = [&](const Frame& frame) {
        int n = 0;
        for (size_t i = 0; i < withSound.rgb.size(); ++i)
            n += Distance(withSound.rgb[i], frame.rgb[i]) > 8 ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(console->Execute(kxString("ShowStaticSoundRange 1")));
    const int range = changed(Capture(*controller, *engine));
    ASSERT_TRUE(console->Execute(kxString("ShowStaticSoundRange 0")));
    const int none = changed(Capture(*controller, *engine));
    std::printf("sound range sphere: %d pixels changed, %d after it is switched off\n", range, none);
    EXPECT_GT(range, 50);
    EXPECT_EQ(none, 0) << "switched off: no sphere";
    controller->GetWorldManager()->SetPause(false);
}
