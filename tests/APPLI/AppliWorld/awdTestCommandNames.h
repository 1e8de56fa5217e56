#pragma once
// The names of the unit commands the game-command manager pushes: tests and fuzz targets register a
// command factory entry under each, so that every order reaches its units.
inline constexpr const char* awdTEST_COMMAND_NAMES[] = {
    "CmdMoveTo", "CmdUse", "CmdBreak", "CmdAttackFire", "CmdResupply", "CmdResupplyVehicle",
    "CmdForceWatering", "CmdHeal", "CmdRescue", "CmdLadder", "CmdGrapplin", "CmdDeployLadder",
    "CmdStaticLadder", "CmdMoveToAmbulance", "CmdDrop", "CmdEmbark", "CmdDebark", "CmdTeleport",
    "CmdDeployCanon", "CmdRepair", "CmdExtricate", "CmdDeployWaterWall", "CmdDemolish",
    "CmdStopWaterTower", "CmdDetoxify", "CmdSenseVictim"};
