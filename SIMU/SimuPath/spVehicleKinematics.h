#pragma once
// How a fire vehicle drives its manoeuvres: the speed controller (acceleration, cruise, turn speed,
// braking), the advance along the queue during a step, the prediction of its future states for the
// traffic pass, the single direct manoeuvre to a near goal, the new ending of a found path and the
// cut of the queue to the braking distance. Speeds of the path component are in m/s and m/s^2; here
// they meet centimetres, so they are multiplied by 100.
#include "SIMU/SimuPath/spMotionState.h"

#include <cstdint>

class spCoPath;
class spPFVManager;

namespace spVehicleKinematics
{
constexpr int32_t MAX_PREDICTION = 2999; // predicted states kept at most
constexpr int32_t MAX_NEW_ENDING = 40;   // manoeuvres tried for a new ending

// Braking distance in cm from a speed in cm/s at a deceleration in m/s^2.
float BrakingDistance(float speed, float deceleratePower);
// Target speed in cm/s at a sharp turn of radius estimate q (no turn found: the turn speed).
float TurnTargetSpeed(const spCoPath& vehicle, bool turnFound, float q);
// Sets the state's speed and speed status for the next t seconds; fixedStep is the simulation step.
void ControlSpeed(const spCoPath& vehicle, spMotionState& state, const spManoeuvreQueue& queue, float t, float fixedStep);
// Moves the state along the queue for T minus the state's leftover seconds: -1 when there was nothing
// to do, else the time left over when a manoeuvre ended within it (the manoeuvre leaves the queue).
float Advance(float T, const spCoPath& vehicle, spMotionState& state, spManoeuvreQueue& queue, float fixedStep);
// Advances by dt and on through every manoeuvre that ends within it; the last Advance's result.
float AdvanceStep(float dt, const spCoPath& vehicle, spMotionState& state, spManoeuvreQueue& queue, float fixedStep);
// Refills the vehicle's predicted states, one per step (count -1: as many as allowed).
void Predict(spCoPath& vehicle, int32_t count, float fixedStep);
// One manoeuvre from the vehicle's path pose to its goal, free in the planning rasters.
bool TryDirectManoeuvre(spCoPath& vehicle, spPFVManager& planning, spManoeuvre& out);
// The same from a given rear-axle pose.
bool DirectManoeuvreFrom(spCoPath& vehicle, spPFVManager& planning, const mmPnt3<float>& at, float heading, spManoeuvre& out);
// Replaces the end of a found path by one direct manoeuvre from the earliest possible pose.
void ApplyNewEnding(spCoPath& vehicle, spPFVManager& planning);
// Keeps the first b centimetres of the remaining path.
void CutToDistance(spCoPath& vehicle, float b);
} // namespace spVehicleKinematics
