// What is heard on the demo, in process on OpenAL Soft's loopback device (rendered on demand, so the
// samples after each game frame are what that frame left playing): the station's truck drives in with
// its siren sounding all the way (the crackle of the burning house held silent meanwhile), louder in the channel on its side of the camera, and its engine runs
// while it drives, brakes audibly to park and idles once it is parked, by the crackle of the burning house; a
// run with "sndUseSound" 0 makes no sound at all; a volume change is written to the player's
// "Save/Config/Start.ini" and the shipped "Data/" stays as it was; the truck's water jet is heard
// while it sprays, and stops with it; a widget's sound label is played by the sound engine; a sound
// engine that cannot start leaves the game running silent, and the failure reported.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/Sound/msSoundDatabase.h"
#include "KXLIB/Sound/msSoundDatabaseElement.h"
#include "KXLIB/Sound/msSoundCommon.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "PLATFORM/Audio/plAudio.h"
#include "PLATFORM/Window/plWindow.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SOUND/SoundWorld/snwCoFireSound.h"
#include "SOUND/SoundWorld/snwCoVehicle.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "KXLIB/Sound/msSoundWave.h"
#include "SOUND/SoundWorld/snwCoFireSound.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "KXLIB/Sound/msSoundWave.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "CORE/CoreGameLoop/cglGameClock.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "tests/support/tsGameFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kRate = 44100;   // the loopback device's rate (the sound manager's)
constexpr int32_t kChunkMs = 20;   // samples rendered after each game frame
constexpr double kHeard = 200.0;   // RMS (16-bit units) above which a channel is heard

struct Loudness
{
    double left = 0.0, right = 0.0; // sums of squares
    size_t frames = 0;
    double Power() const { return frames ? (left + right) / double(2 * frames) : 0.0; } // mean square
    double Rms() const { return std::sqrt(Power()); }
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file below the folder with its bytes, by relative path.
std::vector<std::pair<std::string, std::string>> Snapshot(const fs::path& folder)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.emplace_back(fs::relative(entry.path(), folder).string(), ReadAll(entry.path()));
    std::sort(files.begin(), files.end());
    return files;
}

class amaDemoSound : public tsGameFixture
{
protected:
    void SetUp() override
    {
        tsGameFixture::SetUp();
        snwSoundManager::s_UseLoopback(true);
    }
    void TearDown() override
    {
        snwSoundManager::s_UseLoopback(false);
        tsGameFixture::TearDown();
    }

    // Renders one chunk of the loopback device into the sums (nothing without an engine).
    static void Render(snwSoundManager* sound, Loudness& into)
    {
        msSoundEngine* engine = sound ? sound->GetEngine() : nullptr;
        if (!engine || !engine->GetDriver())
            return;
        std::vector<int16_t> out(size_t(kRate * kChunkMs / 1000) * 2);
        ASSERT_TRUE(plAudioRenderLoopback(engine->GetDriver(), out.data(), int32_t(out.size() / 2)));
        for (size_t i = 0; i + 1 < out.size(); i += 2)
        {
            into.left += double(out[i]) * out[i];
            into.right += double(out[i + 1]) * out[i + 1];
        }
        into.frames += out.size() / 2;
    }

    // What the channels of the handles add to what is heard (RMS, 16-bit units): a chunk rendered with
    // them silenced against the next one with them playing, with the world standing still.
    static double Contribution(snwSoundManager* sound, const std::vector<msSoundHandle>& handles)
    {
        msSoundEngine* engine = sound->GetEngine();
        // The mission's music stopped: its stream is refilled only by the game's frames, so with the
        // world standing still it would run dry during the first window and make the two unequal.
        sound->GetStreamManager()->Stop();
        std::vector<std::pair<msSoundWave*, uint8_t>> silenced;
        for (msSoundHandle handle : handles)
            if (msSoundWave* wave = engine->GetWave(handle))
            {
                silenced.emplace_back(wave, wave->GetVolume());
                wave->SetVolume(0);
            }
        Loudness without, with;
        for (int i = 0; i < 1000 / kChunkMs; ++i)
            Render(sound, without);
        for (auto& [wave, volume] : silenced)
            wave->SetVolume(volume);
        for (int i = 0; i < 1000 / kChunkMs; ++i)
            Render(sound, with);
        return silenced.empty() ? 0.0 : std::sqrt(std::max(0.0, with.Power() - without.Power()));
    }

    static snwCoVehicle* Truck(amaMainController& controller, sbCoSimplePosition** position)
    {
        aenEntity* truck = controller.GetWorldManager()->GetEntityManager()->FindEntityByName(kxString("truck1"));
        if (!truck)
            return nullptr;
        weComponent* at = truck->GetComponent(weCOMP_SB_ENTITY_POSITION);
        *position = dynamic_cast<sbCoSimplePosition*>(at ? at : truck->GetComponent(weCOMP_SB_SIMPLE_POSITION));
        return dynamic_cast<snwCoVehicle*>(truck->GetComponent(weCOMP_SNW_VEHICLE));
    }
};
} // namespace

TEST_F(amaDemoSound, TheArrivingTruckIsHeardBySirenAndEngineOnItsSideOfTheCamera)
{
    amaMainApplication application;
    amaMainController* controller = StartLevel(application, 2);
    ASSERT_NE(controller, nullptr);
    snwSoundManager* sound = controller->GetWorldManager()->GetSoundManager();
    ASSERT_TRUE(sound && sound->GetEngine() && sound->GetEngine()->IsInitialised()) << "the engine on the loopback";

    // The station's truck comes: frame by frame until it is there with its siren asked for.
    snwCoVehicle* truck = nullptr;
    sbCoSimplePosition* position = nullptr;
    // The burning house's crackle held silent while the truck is listened to, so that what it adds is
    // the truck's alone.
    ASSERT_EQ(sound->GetFireSounds().size(), 1u) << "the burning house has its sound";
    snwCoFireSound* fire = sound->GetFireSounds().front();
    auto* crackle = dynamic_cast<snwSound3DObject*>(fire->GetEntity()->GetComponent(weCOMP_SNW_SOUND3D_OBJECT));
    ASSERT_NE(crackle, nullptr);
    const int8_t fireVolume = fire->m_volume;
    fire->m_volume = 0;
    crackle->ApplyParams(0, fire->m_rangeMin, fire->m_rangeMax);

    Loudness before;
    RunUntil(*controller, 30.0f, [&] {
        Render(sound, before);
        truck = Truck(*controller, &position);
        return truck && truck->GetSirenCount() > 0;
    });
    ASSERT_NE(truck, nullptr) << "the demo station sends its truck";
    ASSERT_GT(truck->GetSirenCount(), 0u) << "the truck arrives with its siren";
    ASSERT_NE(position, nullptr);

    // While it drives: its siren and engine, the samples gathered with the truck's side of the camera.
    Loudness heard;
    double side = 0.0;
    int engineFrames = 0, movingFrames = 0, sirenMovingFrames = 0;
    sbSPosition was;
    position->GetPosition(was);
    Loudness siren; // the frames while the siren plays
    for (int frame = 0; frame < 120; ++frame)
    {
        controller->Frame();
        if (sound->GetEngine()->IsPlaying(truck->GetSirenHandle()))
        {
            Loudness chunk;
            Render(sound, chunk);
            siren.left += chunk.left;
            siren.right += chunk.right;
            siren.frames += chunk.frames;
            heard.left += chunk.left;
            heard.right += chunk.right;
            heard.frames += chunk.frames;
        }
        else
            Render(sound, heard);
        sbSPosition now;
        position->GetPosition(now);
        const bool moving = std::hypot(now.position.x - was.position.x, now.position.y - was.position.y) > 0.01f;
        was = now;
        movingFrames += moving;
        if (moving && sound->GetEngine()->IsPlaying(truck->GetEngineHandle()))
            ++engineFrames;
        if (moving && sound->GetEngine()->IsPlaying(truck->GetSirenHandle()))
            ++sirenMovingFrames;
        // Where the player sees the truck: its projection by the play camera, left or right of the
        // screen's middle.
        const v3CamPlay* play = v3CameraManager::s_GetInstance()->GetPlayCamera();
        ASSERT_NE(play, nullptr);
        mgCamera view;
        view.position = play->GetPosition();
        view.target = play->GetTarget();
        view.up = mmPnt3<float>(0, 0, 1);
        view.SetProjection(1.0f, 4.0f / 3.0f, 10.0f, 100000.0f);
        mmPnt3<float> screen;
        view.Project(now.position, screen);
        if (screen.z > 0.0f && screen.z <= 1.0f)
            side += double(screen.x) - 0.5;
    }
    ASSERT_GT(movingFrames, 0) << "the truck drives";
    EXPECT_GT(engineFrames, 0) << "its engine sounds while it drives";
    EXPECT_EQ(sirenMovingFrames, movingFrames) << "the siren sounds for the whole drive";
    ASSERT_GT(siren.frames, 0u) << "the siren plays in the rendered frames";
    EXPECT_GT(std::sqrt(std::max(0.0, siren.Power() - before.Power())), kHeard)
        << "the siren is heard over the burning house (RMS " << siren.Rms() << " against " << before.Rms() << ")";
    // What the truck adds to what was heard before it came (the burning house), per sample frame.
    const double addedLeft = heard.left / double(heard.frames) - before.left / double(std::max<size_t>(before.frames, 1));
    const double addedRight = heard.right / double(heard.frames) - before.right / double(std::max<size_t>(before.frames, 1));
    ASSERT_NE(side, 0.0) << "the truck is in view";
    if (side > 0.0)
        EXPECT_GT(addedRight, addedLeft) << "the truck is on the camera's right";
    else
        EXPECT_GT(addedLeft, addedRight) << "the truck is on the camera's left";

    // Parked: its idle engine goes on, heard with the fire's crackle near the house.
    controller->GetWorldManager()->SetPause(true);
    EXPECT_STREQ(truck->GetEngineLabel().GetText(), "TRUCK_IDLE");
    EXPECT_TRUE(sound->GetEngine()->IsPlaying(truck->GetEngineHandle())) << "the idle engine runs";
    EXPECT_GT(Contribution(sound, {truck->GetEngineHandle()}), kHeard) << "the idle engine is heard";
    fire->m_volume = fireVolume;
    crackle->ApplyParams(fireVolume, fire->m_rangeMin, fire->m_rangeMax);
    EXPECT_EQ(fire->GetHotPoints().size(), 1u) << "listening to the fire's hot point";
    std::vector<msSoundHandle> handles;
    for (const snwSElement& element : crackle->GetElements())
        handles.push_back(element.handle);
    EXPECT_GT(fire->GetLevels()[0], 0u) << "a level of fire type A";
    EXPECT_GT(Contribution(sound, handles), kHeard) << "the fire crackles";

    // The crew gets out: the truck's "get out" step has no sound of its own, and ending it ends the
    // truck's looping sounds, so the siren falls silent; the idle engine comes back on its next update.
    aenEntity* entity = controller->GetWorldManager()->GetEntityManager()->FindEntityByName(kxString("truck1"));
    auto* unit = entity ? dynamic_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
    ASSERT_NE(unit, nullptr);
    const float parked = controller->GetScheduler()->GetSimulatedTime();
    RunUntil(*controller, parked + 60.0f, [&] { return unit->GetPassengers().empty(); });
    ASSERT_TRUE(unit->GetPassengers().empty()) << "the crew got out";
    RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 1.0f);
    controller->GetWorldManager()->SetPause(true);
    EXPECT_FALSE(sound->GetEngine()->IsPlaying(truck->GetSirenHandle())) << "the siren stops once the crew is out";
    EXPECT_TRUE(sound->GetEngine()->IsPlaying(truck->GetEngineHandle())) << "the idle engine runs on";
}

TEST_F(amaDemoSound, TheTruckBrakingToParkPlaysItsBrakeSound)
{
    amaMainApplication application;
    amaMainController* controller = StartLevel(application, 2);
    ASSERT_NE(controller, nullptr);
    snwSoundManager* sound = controller->GetWorldManager()->GetSoundManager();
    ASSERT_TRUE(sound && sound->GetEngine() && sound->GetEngine()->IsInitialised()) << "the engine on the loopback";
    msSoundEngine* engine = sound->GetEngine();
    snwCoVehicle* truck = nullptr;
    sbCoSimplePosition* position = nullptr;
    RunUntil(*controller, 30.0f, [&] {
        truck = Truck(*controller, &position);
        return truck && truck->GetSirenCount() > 0;
    });
    ASSERT_TRUE(truck && position) << "the demo station sends its truck";
    // The burning house held silent, so that what the truck's engine adds is its own.
    for (snwCoFireSound* fire : sound->GetFireSounds())
        if (auto* crackle = dynamic_cast<snwSound3DObject*>(fire->GetEntity()->GetComponent(weCOMP_SNW_SOUND3D_OBJECT)))
        {
            fire->m_volume = 0;
            crackle->ApplyParams(0, fire->m_rangeMin, fire->m_rangeMax);
        }

    // Frame by frame until the truck brakes: its engine plays the class's brake label then.
    auto file = [&](msSoundHandle handle) {
        msSoundWave* wave = engine->GetWave(handle);
        return wave && wave->GetElement() ? std::string(wave->GetElement()->GetFileName().GetText()) : std::string();
    };
    std::vector<std::string> labels; // each engine label in the order they came
    bool braking = false;
    Loudness chunk;
    RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 60.0f, [&] {
        Render(sound, chunk);
        const std::string label = truck->GetEngineLabel().GetText();
        if (labels.empty() || labels.back() != label)
            labels.push_back(label);
        braking = label == "TRUCK_BRAKE" && engine->IsPlaying(truck->GetEngineHandle());
        return braking;
    });
    std::string seen;
    for (const std::string& label : labels)
        seen += label + " ";
    ASSERT_TRUE(braking) << "the truck brakes before it parks; engine labels: " << seen;
    EXPECT_NE(file(truck->GetEngineHandle()).find("Engine_Brake.wav"), std::string::npos)
        << "the brake label's own sound: " << file(truck->GetEngineHandle());
    controller->GetWorldManager()->SetPause(true);
    EXPECT_GT(Contribution(sound, {truck->GetEngineHandle()}), kHeard) << "the braking engine is heard";
    controller->GetWorldManager()->SetPause(false);

    // Parked, it idles.
    RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 30.0f,
             [&] { return std::string(truck->GetEngineLabel().GetText()) == "TRUCK_IDLE"; });
    EXPECT_STREQ(truck->GetEngineLabel().GetText(), "TRUCK_IDLE") << "engine labels: " << seen;
}

TEST_F(amaDemoSound, WithoutSoundNothingIsHeardAndAVolumeChangeGoesToThePlayersStartFile)
{
    // The shipped start-up file, switched to no sound for this run's copy of the data.
    {
        std::string text = ReadAll("Data/Config/Start.ini");
        const size_t at = text.find("sndUseSound 1");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 13, "sndUseSound 0");
        std::ofstream("Data/Config/Start.ini", std::ios::binary) << text;
    }
    const auto shipped = Snapshot("Data");
    {
        amaMainApplication application;
        amaMainController* controller = StartLevel(application, 2);
        ASSERT_NE(controller, nullptr);
        snwSoundManager* sound = controller->GetWorldManager()->GetSoundManager();
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(!sound->GetEngine() || !sound->GetEngine()->IsInitialised()) << "no engine is started";
        snwCoVehicle* truck = nullptr;
        sbCoSimplePosition* position = nullptr;
        RunUntil(*controller, 30.0f, [&] {
            truck = Truck(*controller, &position);
            return truck && truck->GetSirenCount() > 0;
        });
        ASSERT_NE(truck, nullptr) << "the components are made all the same";
        EXPECT_EQ(truck->GetSirenHandle(), msSOUND_NO_HANDLE) << "the siren has no channel";
        sound->SetVolume("MasterVolume", 40);
        controller->Frame();
    }
    // Released: the volume is in the player's file, the shipped data untouched.
    const std::string player = ReadAll("Save/Config/Start.ini");
    EXPECT_NE(player.find("sndMasterVolume 40"), std::string::npos) << player;
    EXPECT_NE(player.find("sndUseSound 0"), std::string::npos) << "a copy of the shipped file";
    EXPECT_TRUE(Snapshot("Data") == shipped) << "nothing under Data/ changed";
}

TEST_F(amaDemoSound, TheTrucksWaterJetIsHeardWhileItSprays)
{
    // The game with its window and display: the jet is shown by the drawn truck.
    amaMainApplication application;
    const char* argv[] = {"brigade", "-load", "mission_demo.level"};
    ASSERT_TRUE(application.Startup(3, argv, plSW_SHOWNORMAL, 20)) << application.GetStartupError();
    amaMainController* controller = application.GetController();
    ASSERT_NE(controller, nullptr);
    snwSoundManager* sound = controller->GetWorldManager()->GetSoundManager();
    ASSERT_TRUE(sound && sound->GetEngine() && sound->GetEngine()->IsInitialised()) << "the engine on the loopback";
    msSoundEngine* engine = sound->GetEngine();

    // The truck arrives and stands.
    snwCoVehicle* truck = nullptr;
    sbCoSimplePosition* position = nullptr;
    RunUntil(*controller, 30.0f, [&] {
        truck = Truck(*controller, &position);
        return truck && truck->GetSirenCount() > 0;
    });
    ASSERT_TRUE(truck && position) << "the demo station sends its truck";
    sbSPosition was;
    position->GetPosition(was);
    float since = controller->GetScheduler()->GetSimulatedTime();
    RunUntil(*controller, since + 60.0f, [&] {
        sbSPosition now;
        position->GetPosition(now);
        const float t = controller->GetScheduler()->GetSimulatedTime();
        if (std::hypot(now.position.x - was.position.x, now.position.y - was.position.y) > 1.0f)
            was = now, since = t;
        return t - since > 3.0f;
    });
    BackToPlay(*controller); // the demo's early win put up its scoring page
    aenEntity* entity = controller->GetWorldManager()->GetEntityManager()->FindEntityByName(kxString("truck1"));
    auto* unit = dynamic_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT));
    auto* display = dynamic_cast<duCoUnit*>(entity->GetComponent(weCOMP_DU_UNIT));
    ASSERT_TRUE(unit && display);
    // The world stands still, so that nothing but the jet changes what is heard. The camera (and the
    // listener with it) above the truck, within the jet's hearing.
    controller->GetWorldManager()->SetPause(true);
    v3CamPlay* play = v3CameraManager::s_GetInstance()->GetPlayCamera();
    ASSERT_TRUE(play->SetView(was.position + mmPnt3<float>(0.0f, -800.0f, 1000.0f), was.position));
    // The burning house's crackle, a noise louder than the jet, held silent: its windows differ by more
    // than the jet adds.
    for (snwCoFireSound* fire : sound->GetFireSounds())
        if (auto* crackle = dynamic_cast<snwSound3DObject*>(fire->GetEntity()->GetComponent(weCOMP_SNW_SOUND3D_OBJECT)))
        {
            fire->m_volume = 0;
            crackle->ApplyParams(0, fire->m_rangeMin, fire->m_rangeMax);
        }

    // Frames of the game, each followed by its samples.
    auto frames = [&](int count, Loudness& into, int& playing) {
        for (int i = 0; i < count; ++i)
        {
            controller->Frame();
            Render(sound, into);
            playing += engine->IsPlaying(truck->GetWaterHandle()) ? 1 : 0;
        }
    };
    // The radio's call of the truck's arrival may still be playing: heard out (5 s of sound) before
    // listening, so that it counts in neither window.
    Loudness radio;
    for (int i = 0; i < 5000 / kChunkMs; ++i)
        Render(sound, radio);
    Loudness dry;
    int playing = 0;
    frames(30, dry, playing);
    EXPECT_EQ(playing, 0) << "no jet, no jet sound";

    // The truck's jet as the display shows it: aimed 12 m ahead, then drawn, as the drawn truck's
    // timeline switches it.
    unit->SetSprinklerTarget(was.position + mmPnt3<float>(1200.0f, 0.0f, 0.0f));
    duCoUnit::s_ApplySprinklerDisplay(reinterpret_cast<void*>(uintptr_t(1)), display);
    ASSERT_TRUE(display->GetDisplayActive()) << "the jet is drawn";
    Loudness wet;
    frames(30, wet, playing);
    EXPECT_EQ(playing, 30) << "the jet's sound plays while the jet runs";
    EXPECT_GT(std::sqrt(std::max(0.0, wet.Power() - dry.Power())), kHeard)
        << "the jet is heard (RMS " << wet.Rms() << " against " << dry.Rms() << ")";

    // Off again: the sound stops with the drawn jet.
    duCoUnit::s_ApplySprinklerDisplay(nullptr, display);
    Loudness after;
    playing = 0;
    frames(10, after, playing);
    EXPECT_EQ(playing, 0) << "the jet's sound ended";
}

TEST_F(amaDemoSound, AWidgetsSoundLabelIsPlayedByTheSoundEngine)
{
    amaMainApplication application;
    amaMainController* controller = StartLevel(application, 2);
    ASSERT_NE(controller, nullptr);
    snwSoundManager* sound = controller->GetWorldManager()->GetSoundManager();
    ASSERT_TRUE(sound && sound->GetEngine() && sound->GetEngine()->IsInitialised()) << "the engine on the loopback";
    msSoundDatabase* database = sound->GetEngine()->GetDatabase();
    ASSERT_NE(database, nullptr);
    const msSoundDatabaseElement* beep = database->FindElement("BEEP");
    ASSERT_NE(beep, nullptr);
    controller->GetWorldManager()->SetPause(true); // the level's own sounds as steady as they get

    // A hidden widget that beeps when it shows, and one whose sound the database does not know.
    std::ofstream("SoundWidgets.ini", std::ios::binary)
        << "[SOUND_TEST]\nTYPE = WIDGET\nPARENT = ROOT\nSIZE = 10 10 50 50\nVISIBLE = 0\nENABLE = 1\n"
           "SOUND_ON_VISIBLE = BEEP\nSOUND_ON_HIDE = NO_SUCH_SOUND\n";
    moWidgetManager* widgets = moWidgetManager::s_Get();
    ASSERT_TRUE(widgets && widgets->LoadDescription("SoundWidgets.ini"));
    moWidget* widget = widgets->FindWidget("SOUND_TEST");
    ASSERT_NE(widget, nullptr);
    ASSERT_EQ(beep->GetReferences(), 0) << "no beep before the widget shows";

    Loudness before;
    for (int i = 0; i < 10; ++i)
        Render(sound, before);
    const int32_t open = database->GetOpenCount();
    widget->SetVisible(true);
    EXPECT_EQ(database->GetOpenCount(), open + 1) << "the label opened a channel";
    EXPECT_EQ(beep->GetReferences(), 1) << "of the widget's sound";
    Loudness shown;
    for (int i = 0; i < 10; ++i)
        Render(sound, shown);
    EXPECT_GT(std::sqrt(std::max(0.0, shown.Power() - before.Power())), kHeard)
        << "the beep is heard (RMS " << shown.Rms() << " against " << before.Rms() << ")";

    // A label the database does not know opens nothing and the game goes on.
    for (int i = 0; i < 30; ++i) // the beep (250 ms) plays out and its channel closes
    {
        controller->Frame();
        Render(sound, shown);
    }
    const int32_t after = database->GetOpenCount();
    widget->SetVisible(false);
    EXPECT_EQ(database->GetOpenCount(), after) << "an unknown label opens no channel";
    controller->Frame();
}


TEST_F(amaDemoSound, ASoundEngineThatCannotStartLeavesTheGameRunningSilent)
{
    // No 3D provider opens: the engine cannot start.
    struct Refuse
    {
        Refuse() { msSoundEngine::s_SetProviderCalls(nullptr, [](plAudioProvider*) -> int32_t { return -1; }); }
        ~Refuse() { msSoundEngine::s_SetProviderCalls(nullptr, nullptr); }
    } refuse;
    amaMainApplication application;
    ::testing::internal::CaptureStderr();
    amaMainController* controller = StartLevel(application, 2);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(controller, nullptr) << "the game starts all the same";
    EXPECT_NE(log.find("Sound Init Error - Switch to NOSOUND mode"), std::string::npos);
    EXPECT_NE(log.find("The game runs without sound"), std::string::npos) << "the controller reports it";
    snwSoundManager* sound = controller->GetWorldManager()->GetSoundManager();
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->HasSoundEngine());
    EXPECT_EQ(msSoundEngine::s_Get(), nullptr) << "no engine is left for anyone to play through";
    EXPECT_STREQ(wbGlobalSettings::s_Get()->GetString("sndUseSound"), "0");

    // The game plays on, silent: the truck comes without a siren channel, a widget's sound plays nothing.
    snwCoVehicle* truck = nullptr;
    sbCoSimplePosition* position = nullptr;
    RunUntil(*controller, 30.0f, [&] {
        truck = Truck(*controller, &position);
        return truck && truck->GetSirenCount() > 0;
    });
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(truck->GetSirenHandle(), msSOUND_NO_HANDLE);
    std::ofstream("SoundWidgets.ini", std::ios::binary)
        << "[SOUND_TEST]\nTYPE = WIDGET\nPARENT = ROOT\nSIZE = 10 10 50 50\nVISIBLE = 0\nENABLE = 1\n"
           "SOUND_ON_VISIBLE = BEEP\n";
    moWidgetManager* widgets = moWidgetManager::s_Get();
    ASSERT_TRUE(widgets && widgets->LoadDescription("SoundWidgets.ini"));
    widgets->FindWidget("SOUND_TEST")->SetVisible(true);
    RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 5.0f);
}
