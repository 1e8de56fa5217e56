// Fuzz target: the save-game and level-file loaders of the main controller on untrusted files (save
// games and levels travel between players), end to end: the header, the summary, the world's level
// block with its entity lists, components and properties, the world's save-game block, the
// interface and script blocks (delayed calls with their arguments, mission scripts, persistent
// variables), and the grid file beside the file. The load and save page's list reads the same file
// as a save game of the folder "Save".
//
// Input: a u32 n, then n bytes that become the file ("fuzz.sav", and "fuzz.level" for the level
// loader), then the rest, which becomes the grid file "fuzz.grid". Both loaders read every input.
// The game is created once, with the menu, in a fresh working folder holding a small mission and its
// class files; paths given to the replay must therefore be absolute.
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Motion/motActorMotionBank.h"
#include "KXLIB/script/mscInit.h"
#include "VIEW/ViewMenu/vmMenuInterface.h"
#include "VIEW/ViewMenu/vmPageLoadGame.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
std::filesystem::path g_folder;
amaMainController* g_controller = nullptr;

void WriteFile(const std::string& path, const void* data, size_t size)
{
    std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void WriteText(const std::string& path, const std::string& text)
{
    WriteFile(path, text.data(), text.size());
}

void WriteClass(const std::string& path, const char* type)
{
    WriteText(path, std::string("[ENTITY]\nType = ") + type +
                        "\nType#TYPE = ENUM INVALID CHARACTER ITEM ROOM OPENING CAMERA SETTINGS LEVEL WAYPOINT "
                        "CONTACT CLONE HOTPOINT SMOKEPOINT FIREMAN FIREVEHICLE GROUP TRIGGER LIGHT CIVIL STATIC_ITEM "
                        "SOUND\n");
}

// At exit: the game and the statics go, then the folder.
void ReleaseGame()
{
    delete g_controller;
    g_controller = nullptr;
    weEntity::s_SetNamingHook(nullptr, nullptr);
    wbGlobalSettings::s_Destroy();
    weReleaseWorldStatics();
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(g_folder, ec);
}

// The data of the seeds' mission (as the corpus generator writes it) and the game over it.
amaMainController* CreateGame()
{
    kxFuzzSilenceReports();
    char folder[] = "/tmp/fuzzSaveGame_XXXXXX";
    if (!::mkdtemp(folder))
        return nullptr;
    g_folder = folder;
    std::filesystem::current_path(g_folder);
    // The engine's motion bank is a function-local static: made before the exit handler is registered,
    // it outlives the game the handler deletes (the display's cursors fill it while the game is made).
    (void)motActorMotionBank::s_GetEngine();
    std::atexit(&ReleaseGame);
    WriteText("Data/Design/Mission/mission_empty.mis", "[SIMU]\nGridSizeX=20\nGridSizeY=10\n");
    WriteText("Data/Design/Mission/Harbour.mis",
              "[MISSION]\nName=harbour\n[SIMU]\nGridSizeX=20\nGridSizeY=10\n"
              "[CAMERA]\nALTITUDEMIN=1500\nALTITUDEMAX=9000\nJUMPMAXDISTANCE=250\nFOLLOWGROUND=1\n"
              "GROUND_HEIGHT=40\n[FIRESTATION]\nInitialDispatch=Alpha\nInitialDispatchSpawnPoint=1\n"
              "[SCRIPT]\nMissionScript1=Watch\nMissionScript1Delay=0.5\n");
    WriteText("Data/Design/FireStation/Alpha.cfg",
              "[FIRESTATION]\nName=Alpha\nUnit01=Fireman\nUnit02=Truck\nUnit03=Fireman\nUnit04=Fireman\n");
    WriteClass("Data/Design/Unit/Fireman.class", "FIREMAN");
    WriteClass("Data/Design/Unit/Truck.class", "FIREVEHICLE");
    WriteClass("Data/Design/Unit/Truck_us.class", "FIREVEHICLE");
    WriteClass("Data/Design/Thing.class", "ITEM");
    WriteClass("Data/Design/Camera.class", "CAMERA");
    WriteClass("Data/Design/Group.class", "GROUP");
    WriteText("Data/Script/Mission/harbour/corpus.scp", "void Pump(s32 a, f32 b, kxString c)\n{\n}\nvoid Watch()\n{\n}\n");

    if (!kxInstruction::s_GetInstance())
        kxInitDecodeInstruction();
    mscInit();
    weInitWorldStatics();
    wbGlobalSettings* settings = wbGlobalSettings::s_Create();
    if (!settings)
        return nullptr;
    settings->Register("UseMenu", "1");
    settings->Register("Country", "_us");
    g_controller = new amaMainController;
    g_controller->Initialize(18, 2, 20);
    g_controller->CreateGame(0, 0);
    return g_controller;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static amaMainController* controller = CreateGame();
    if (!controller)
        return 0;
    uint32_t fileSize = 0;
    if (size >= 4)
        std::memcpy(&fileSize, data, 4);
    const size_t available = size >= 4 ? size - 4 : 0;
    const size_t file = fileSize < available ? fileSize : available;
    const uint8_t* fileBytes = data + (size >= 4 ? 4 : size);
    WriteFile("fuzz.sav", fileBytes, file);
    WriteFile("fuzz.level", fileBytes, file);
    WriteFile("fuzz.grid", fileBytes + file, available - file);

    // The list of the load and save page: the file's summary.
    WriteFile("Save/fuzz.sav", fileBytes, file);
    if (vwMainInterface* main = controller->GetMainInterface())
        if (vmPageLoadGame* page = main->GetMenuInterface()->GetLoadGamePage())
            page->FillList();

    controller->LoadSaveGame("fuzz.sav");
    controller->LoadLevel("fuzz.level", 1);
    // The frame after a load: its events are read (a loaded mission starts) and then purged.
    controller->HandleEvents();
    if (vwMainInterface* main = controller->GetMainInterface())
    {
        main->Update(nullptr);
        main->Update(nullptr);
    }
    return 0;
}
