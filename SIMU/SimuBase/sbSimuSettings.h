#pragma once
// The simulation's run-time switches, one process-wide record read and written by many subsystems:
// the run gate (run mode and run flags), the network-game flags, the local player, and the state of a
// save game being read. Created by the simulation manager's Init and destroyed by its Release.
// Main thread only.
#include <cstdint>

// Bits of the run flags: the parts of the simulation that the run gate lets through in run mode 1.
enum sbERunFlag : uint8_t
{
    sbRUN_FIRE = 0x01,    // fire manager update and the display's burn effects
    sbRUN_SCRIPTS = 0x04, // interface and AI script callbacks, teleport scripts
};

class sbSimuSettings
{
public:
    // The record; false (reported) when no memory could be had. A second call keeps the record.
    static bool s_Create();
    static void s_Destroy(); // nothing when there is none
    static sbSimuSettings* s_Get() { return s_instance; } // null outside s_Create .. s_Destroy

    // The run gate: a gated part runs when the run mode is 0, or when it is 1 and the part's bit of
    // the run flags is set; otherwise it is skipped for the tick.
    bool CanRun(uint8_t partBit) const { return runMode == 0 || (runMode == 1 && (runFlags & partBit) != 0); }

    float attackCoef = 0.0f;          // the global setting "AttackCoef" of the mission (1.0 when it is 0)
    int32_t runMode = 1;              // 1: the mission has not started running (briefing); 0: running
    uint8_t runFlags = 0;             // sbERunFlag bits
    bool networkGame = false;         // a network game is set up or running
    bool perPlayerStations = false;   // network game: fire stations are assigned per player
    int32_t localPlayer = 0;          // this peer's player slot; owner of the stations' units
    bool loading = false;             // a save game is being read by the world manager
    int32_t saveVersion = 0;          // version of the save game being read

private:
    static inline sbSimuSettings* s_instance = nullptr;
};
