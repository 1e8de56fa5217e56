#pragma once
// The traffic pass that keeps fire vehicles from colliding. Vehicles do not avoid each other while
// they plan; instead, once per step before anything moves, the pass compares the predicted ground
// boxes of every pair and resolves each predicted collision by stopping, yielding (an emergency stop)
// or planning one of the two again.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class spCoPath;
class spPathCalculator;
class spPathManager;

class spVehicleTraffic
{
public:
    static constexpr int32_t MAX_PASSES = 20;

    spVehicleTraffic(spPathCalculator* calculator, spPathManager* manager) : m_calculator(calculator), m_manager(manager) {}

    // The pass over the registered components for a step of dt seconds.
    void Update(const kxVector<spCoPath*>& registered, float dt);
    // Which of two moving vehicles yields.
    spCoPath* ChooseYielder(spCoPath* p, spCoPath* q) const;
    // Whether the ground boxes of p at its step kp and q at its step kq overlap.
    static bool Collide(const spCoPath& p, uint32_t kp, const spCoPath& q, uint32_t kq);
    // The first step k below n at which p and q collide; -1 when none.
    static int32_t FirstCollision(const spCoPath& p, const spCoPath& q, int32_t n);

    const kxVector<spCoPath*>& GetVehicles() const { return m_vehicles; }
    const kxVector<spCoPath*>& GetMoving() const { return m_moving; }
    const kxVector<spCoPath*>& GetStopped() const { return m_stopped; }

private:
    void Predict(spCoPath* path) const;
    void StopPath(spCoPath* path) const;
    void Replan(spCoPath* path) const; // the pose refreshed and the path asked for again

    spPathCalculator* m_calculator;
    spPathManager* m_manager;
    kxVector<spCoPath*> m_vehicles; // fire vehicles of this step
    kxVector<spCoPath*> m_moving;   // with manoeuvres, not in emergency stop
    kxVector<spCoPath*> m_stopped;  // with manoeuvres, in emergency stop
    float m_step = 0.04f;
};
