// Fuzz target: what the sound module reads. The first byte chooses the reader (its value modulo 5),
// the rest is its input:
//   0  WAV bytes, as the audio layer reads a sound file's header
//   1  the text of a sound database, its elements read and the variant table built
//   2  a shipped start-up file, through the write-back of the volumes into the player's copy
//   3  the sound manager's save-game block, then its level block
//   4  a sound component's block: the next byte picks the component (modulo 6), the rest is the block
// Whatever is read is written back.
#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Sound/msSoundDatabase.h"
#include "PLATFORM/Audio/plAudio.h"
#include "SOUND/SoundWorld/snwCoExplosion.h"
#include "SOUND/SoundWorld/snwCoFireSound.h"
#include "SOUND/SoundWorld/snwCoItem.h"
#include "SOUND/SoundWorld/snwCoStaticSound.h"
#include "SOUND/SoundWorld/snwCoVehicle.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwUtils.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

namespace
{
// The write-back writes "Data/Config" and "Save/Config" files: in a folder of this process only.
const std::filesystem::path& WorkFolder()
{
    static const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("brigade-fuzzSound-" + std::to_string(getpid()));
    return work;
}

bool SetUpWorld()
{
    kxFuzzSilenceReports();
    static weWorldGlobals* globals = new weWorldGlobals(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
    (void)globals; // held for the whole process
    std::filesystem::create_directories(WorkFolder());
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(WorkFolder(), ignored);
    });
    return true;
}

void ReadWav(const uint8_t* data, size_t size)
{
    plAudioWavInfo info{};
    plAudioReadWavInfo(data, static_cast<uint32_t>(size), &info, "fuzz.wav");
}

void ReadDatabase(const uint8_t* data, size_t size)
{
    kxINI ini;
    ini.ParseText(std::string_view(reinterpret_cast<const char*>(data), size), true);
    msSoundDatabase database;
    database.LoadSections(ini);
    database.ForEachLabel([&database](const char* label) { (void)database.FindElement(label); });
}

void WriteBack(const uint8_t* data, size_t size)
{
    const std::filesystem::path back = std::filesystem::current_path();
    std::filesystem::current_path(WorkFolder());
    std::filesystem::remove_all("Save");
    std::filesystem::create_directories("Data/Config");
    std::ofstream("Data/Config/Start.ini", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    snwUtils::SaveVolumes(10, 20, 30, 40);
    snwUtils::SaveVolumes(50, 60, 70, 80); // the second goes to the player's copy
    snwUtils::SaveCountry("_fr");          // the station page's country
    std::filesystem::current_path(back);
}

void ReadManager(const uint8_t* data, size_t size)
{
    snwSoundManager manager;
    kxStreamBin stream;
    if (size)
        stream.CopyFrom(data, static_cast<uint32_t>(size), 0);
    stream.SetDirection(kxSTREAM_READ);
    if (manager.Serialize(stream, 1))
        (void)manager.LevelSerialize(sbLEVEL_LEVEL, stream, 1);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    (void)manager.Serialize(out, 1);
}

void ReadComponent(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    weEntity entity;
    std::unique_ptr<weComponent> component;
    uint16_t id = 0;
    switch (data[0] % 6)
    {
    case 0: component = std::make_unique<snwSound3DObject>(), id = weCOMP_SNW_SOUND3D_OBJECT; break;
    case 1: component = std::make_unique<snwCoVehicle>(), id = weCOMP_SNW_VEHICLE; break;
    case 2: component = std::make_unique<snwCoStaticSound>(), id = weCOMP_SNW_STATIC_SOUND; break;
    case 3: component = std::make_unique<snwCoFireSound>(), id = weCOMP_SNW_FIRE_SOUND; break;
    case 4: component = std::make_unique<snwCoItem>(), id = weCOMP_SNW_ITEM; break;
    default: component = std::make_unique<snwCoExplosion>(), id = weCOMP_SNW_EXPLOSION; break;
    }
    entity.SetType(sbENTITY_SOUND);
    component->Init(&entity, entity.GetPropertySet(), id);
    kxStreamBin stream;
    if (size > 1)
        stream.CopyFrom(data + 1, static_cast<uint32_t>(size - 1), 0);
    stream.SetDirection(kxSTREAM_READ);
    if (component->Serialize(stream, 20))
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        (void)component->Serialize(out, 20);
    }
    component->Release();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = SetUpWorld();
    (void)ready;
    if (size < 1)
        return 0;
    const uint8_t* rest = data + 1;
    const size_t left = size - 1;
    switch (data[0] % 5)
    {
    case 0: ReadWav(rest, left); break;
    case 1: ReadDatabase(rest, left); break;
    case 2: WriteBack(rest, left); break;
    case 3: ReadManager(rest, left); break;
    default: ReadComponent(rest, left); break;
    }
    return 0;
}
