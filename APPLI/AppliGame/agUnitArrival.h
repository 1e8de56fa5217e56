#pragma once
// Sends the units of a fire station that has just arrived (state 2) on to the station's end
// locations: vehicles with their sirens on, to get their crews out there, firemen on foot to walk.
// The k-th unit that needs a place (air-support units and embarked firemen never do) goes to the end
// location named "locend<spawn point>_<k>"; without one it stays at its start location.
class aenManagerAccess;
class swFireStation;
class swFireStationManager;

class agUnitArrival
{
public:
    explicit agUnitArrival(aenManagerAccess* hub) : m_hub(hub) {}
    void SetHub(aenManagerAccess* hub) { m_hub = hub; }

    // Once per simulation step: the initial dispatch, then each reinforcement in order, when it is in
    // state 2. Nothing while the current mission has no dispatch.
    void Update();
    // The same for one station, against the manager's end locations (public for the tests).
    static void SendUnits(const swFireStation& station, const swFireStationManager& stations);

private:
    aenManagerAccess* m_hub;
};
