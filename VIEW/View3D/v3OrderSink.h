#pragma once
// What the 3D cursors ask of the game-command manager: the player's orders for a list of units
// (unique ids, in selection order) with the Alt key state as flag byte. The game-command manager
// carries each out at once or, in a network game, writes it to the command stream. An empty list
// does nothing. The application's command manager implements it; tests record the calls.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt2.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class v3OrderSink
{
public:
    using UnitList = kxVector<uint32_t>;
    virtual ~v3OrderSink() = default;

    virtual void CmdMoveTo(UnitList units, const mmPnt3<float>& point, uint8_t run) = 0; // cm
    virtual void CmdForceWatering(UnitList units, const mmPnt3<float>& point, uint8_t run) = 0;
    virtual void CmdDeployWaterWall(UnitList units, const mmPnt3<float>& point, uint8_t run) = 0;
    virtual void CmdGrapplin(UnitList units, int32_t column, int32_t row, uint8_t run) = 0; // the cell
    // One unit; target 0 for a free ladder; the cell.
    virtual void CmdDeployLadder(uint32_t unit, uint32_t target, uint32_t column, uint32_t row, uint8_t run) = 0;
    virtual void CmdUse(UnitList units, uint32_t target, uint8_t run) = 0;
    virtual void CmdLadder(UnitList units, uint32_t target, uint8_t run) = 0;
    virtual void CmdStaticLadder(UnitList units, uint32_t target, uint8_t run) = 0;
    virtual void CmdTeleport(UnitList units, uint32_t target, uint8_t run) = 0;
    virtual void CmdHeal(UnitList units, uint32_t target, uint8_t run) = 0;
    virtual void CmdRescue(UnitList units, uint32_t target, uint8_t run) = 0;
    virtual void CmdBreak(UnitList units, uint32_t target, uint8_t run) = 0;
    virtual void CmdRepair(UnitList units, uint32_t target, uint8_t run) = 0;
    virtual void CmdExtricate(UnitList units, uint32_t target, uint8_t run) = 0;
    virtual void CmdDemolish(UnitList units, uint32_t target, uint8_t run) = 0;
    virtual void CmdDetoxify(UnitList units, uint32_t target, uint8_t run) = 0;
    virtual void CmdAttackFire(UnitList units, uint32_t target, uint8_t run) = 0;
    virtual void CmdResupply(UnitList units, uint32_t target, uint8_t run) = 0;
    virtual void CmdResupplyVehicle(UnitList units, uint32_t target, uint8_t run) = 0;
    virtual void CmdMoveToAmbulance(UnitList units, uint32_t target, uint8_t run) = 0;
    virtual void CmdEmbark(UnitList units, uint32_t target, uint8_t run) = 0;
    virtual void CmdDrop(UnitList units, uint8_t run) = 0;
    virtual void CmdDeployCanon(UnitList units) = 0;
    virtual void CallAirSupport(const mmPnt3<float>& point) = 0; // the water bombers' strike, cm
    virtual void AddMapFocus(const mmPnt2<float>& point) = 0;    // a map focus marker for every player

    // The orders of the in-game panels (action icons, unit frames, behaviour and station buttons).
    // A sink that does not carry them ignores them.
    virtual void CmdStop(UnitList) {}
    virtual void CmdDebark(UnitList, uint32_t /*target, 0: all*/, uint8_t /*run*/) {}
    virtual void CmdSenseVictim(UnitList) {}
    virtual void CmdStopWaterTower(UnitList) {}
    virtual void ToggleSiren(UnitList) {}
    virtual void ToggleResupplyMode(uint32_t /*unit*/) {}
    // Behaviour kind 0 heroic, 1 offensive, 2 defensive, by the pressed button's widget name.
    virtual void SetBehavior(UnitList, const kxString& /*widgetName*/, uint32_t /*kind*/) {}
    virtual void PressStationButton(const kxString& /*widgetName*/, uint32_t /*player*/) {}
};
