#pragma once
// A headless run of a mission, for comparing simulations: the whole game (application, controller,
// world, scripts) on a copy of the data, its frames timed by a clock of the run's own at a chosen
// frame rate, and player orders given at chosen steps through the game-command manager, as the
// interface gives them. After every fixed step the run writes the desynchronisation dump that the
// lockstep layer compares between peers (the actor blocks, then the fire blocks) and keeps its CRC-32
// and the CRC of each block. Orders of a step are given, and the dump is written, where the lockstep
// layer does it: in the "Network" task of the frame that ran the step, after the step's tasks.
//
// The level is one parameter: a level file of "Data/Design/Mission/" loaded as "-load" loads it, and a
// scene that the run adds once the level is loaded (a burning block of hot points with smoke points and
// a wind, firemen within reach, one person sector over the open floor). The shipped demo level brings
// its own burning hot point "HotPoint01", its smoke point and wind, and its station's truck "truck1",
// which arrives and lets its crew out; the default orders send that crew at the level's fire and then
// into the scene's block. The scene stays by default: the level's single hot point does not spread,
// and burns out within the first thousand steps, where the block burns and spreads for half a run.
//
// A run may save the game after a step and may start from a save game instead of a level. Runs are
// made one after the other in one process (each makes and ends its own application); main thread only.
#include <cstdint>
#include <string>
#include <vector>

// One player order, given after the step it is stamped with. Units and targets are entity names; the
// name "@crew" stands for the level's own firemen (every fireman but the scene's "run_" ones, aboard
// or out, in UID order: the demo's arriving crew and its scout), "@crew1", "@crew2"... for one of them.
struct mrOrder
{
    enum Kind
    {
        MOVE,       // units walk to the point
        ATTACK,     // units attack the target hot point
        WATER,      // units water the point
        RESUPPLY,   // units refill at the target vehicle
        DEBARK,     // the unit (a vehicle) lets every passenger out
        STOP,       // units drop their commands
    };
    int32_t step = 0;
    Kind kind = STOP;
    std::vector<std::string> units;
    std::string target;
    float x = 0.0f, y = 0.0f, z = 0.0f; // cm
    uint8_t run = 0;
};

// The orders of the reference run over 10 000 steps: the demo's crew, once its truck has let it out
// (a debark order too, in case it is still aboard), walks to the level's fire, attacks it and waters
// it; the scene's firemen walk to the block, attack it, water it and refill at the truck; the crew
// joins them, one refills at the truck and the scout attacks the block.
std::vector<mrOrder> mrDefaultOrders();

struct mrOptions
{
    std::string workFolder;                 // holds "Data/" (mrPrepareWorkFolder); the run works there
    std::string level = "mission_demo.level"; // a file of "Data/Design/Mission/"
    bool addFireScene = true;               // add the burning scene once the level is loaded
    int32_t difficulty = 1;                 // of the level (0 to 2)
    int32_t steps = 10000;                  // the run ends after this step
    float framesPerSecond = 25.0f;          // of the run's clock; one step at most a frame
    std::vector<mrOrder> orders = mrDefaultOrders();
    // Save the game after this step (-1: never); a run loaded from a save game with saveAt equal to
    // loadedStep saves at once, before any frame.
    int32_t saveAt = -1;
    std::string saveName;                   // "Save/<name>.sav" of the work folder
    std::string loadFrom;                   // start from this save game instead of the level
    int32_t loadedStep = 0;                 // the step the save game was written after
    // Not 0: blocks of the heap are taken and given back between the creations of the scene's
    // entities and the first steps, in a pattern drawn from this number, so that the scene's objects
    // lie in memory in another order than in a run with 0.
    uint32_t heapShuffle = 0;
};

// The dump of one step: its CRC-32 and the CRC stored for each of its blocks, in dump order.
struct mrStepDump
{
    int32_t step = 0;
    uint32_t crc = 0;
    std::vector<std::pair<std::string, uint32_t>> blocks;
    int32_t burning = 0; // hot points with an intensity above 0 (not part of the dump)
    float levelFire = -1.0f; // the intensity of the level's "HotPoint01" (-1: no such point)
};

struct mrResult
{
    bool ok = false;
    std::string error;             // why the run failed (ok false)
    std::vector<mrStepDump> dumps; // one per step run, in order
    std::string finalState;        // one line describing the world at the end
    float reserveUsed = 0.0f;      // water the scene's firemen took from their hoses, over the run
    int32_t frames = 0;            // frames run
    int32_t crewOut = 0;           // the level's firemen ("@crew") out of their truck at the end
};

// Makes a fresh folder under the system's temporary folder holding a copy of dataFolder as "Data"
// and an empty "Save"; its path, or an empty string when it could not be made.
std::string mrPrepareWorkFolder(const std::string& dataFolder);
// The same in a folder given (made when missing): false when the copy fails.
bool mrFillWorkFolder(const std::string& dataFolder, const std::string& folder);
void mrRemoveWorkFolder(const std::string& folder);

mrResult mrRunMission(const mrOptions& options);

class awdWorldManager;
// Gives the order through the world's game-command manager, as the interface gives it.
void mrGiveOrder(awdWorldManager* world, const mrOrder& order);

// The first step at which two lists differ (-1 when they are equal over their common steps and have
// the same length), with the name of the first differing block ("" when the blocks are equal but
// the lists are not, or when one list is longer).
int32_t mrFirstDivergence(const std::vector<mrStepDump>& a, const std::vector<mrStepDump>& b, std::string* block);

// "step N crc XXXXXXXX" (eight upper-case hexadecimal digits).
std::string mrStepLine(const mrStepDump& dump);
