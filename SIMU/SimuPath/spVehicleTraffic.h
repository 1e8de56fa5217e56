#pragma once
// The traffic pass that keeps fire vehicles from colliding: every step it compares the predicted
// boxes of the moving vehicles and makes one of two yield, stop or plan again. So far it collects the
// vehicles of the step; vehicles get no manoeuvres before their planning exists, so there is nothing
// to resolve.
#include "KXLIB/Core/kxVector.h"

class spCoPath;
class spPathCalculator;
class spPathManager;

class spVehicleTraffic
{
public:
    spVehicleTraffic(spPathCalculator* calculator, spPathManager* manager) : m_calculator(calculator), m_manager(manager) {}

    // The pass over the registered components for a step of dt seconds.
    void Update(const kxVector<spCoPath*>& registered, float dt);

    const kxVector<spCoPath*>& GetVehicles() const { return m_vehicles; }

private:
    spPathCalculator* m_calculator;
    spPathManager* m_manager;
    kxVector<spCoPath*> m_vehicles; // fire vehicles of this step
    kxVector<spCoPath*> m_moving;   // with manoeuvres, not in emergency stop
    kxVector<spCoPath*> m_stopped;  // with manoeuvres, in emergency stop
};
