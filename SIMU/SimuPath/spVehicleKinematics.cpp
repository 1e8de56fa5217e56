/*
 * Drives a vehicle along its queue of manoeuvres, each made of an arc, a straight and a second
 * arc, and edits that queue. AdvanceStep is the entry for one time step: it calls Advance until
 * the time is used up, and Advance lets ControlSpeed set the speed before it moves the vehicle.
 * All motion goes through an spMotionState and a queue passed by reference, so Predict can run the
 * same code on copies without moving the vehicle. The remaining functions look for a direct
 * manoeuvre to the goal, replace the end of the queue with one, or shorten the queue to a
 * distance. Progress is a fraction of the front manoeuvre's length, so it has to be adapted
 * whenever that length changes.
 */
#include "SIMU/SimuPath/spVehicleKinematics.h"

#include "KXLIB/Core/kxError.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spPFVManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kNegligible = 1e-4f; // cm: a part shorter than this is behind the vehicle

// Brings an angle into the range from -pi to pi, so that a difference of headings is the short way
// round: 3.5 becomes about -2.783.
float Wrap(float a)
{
    while (a > kPi)
        a -= kTwoPi;
    while (a < -kPi)
        a += kTwoPi;
    return a;
}

struct Part
{
    float from, to; // fractions of the manoeuvre
    bool forward;
    float turn; // signed heading change over the whole part (arcs)
};

// The three parts of a manoeuvre as fractions of its length.
void Parts(const spManoeuvre& m, Part out[3])
{
    const float f1 = m.FirstFraction(), f2 = m.LastStart();
    // Counterclockwise sweeps count as positive, so opposite turns cancel out when ControlSpeed
    // adds them up.
    auto signedSweep = [](const PFVArc& arc) { return arc.IsCCW() ? arc.Sweep() : -arc.Sweep(); };
    out[0] = Part{0.0f, f1, !m.initialArc.IsReverse(), signedSweep(m.initialArc)};
    out[1] = Part{f1, f2, m.straightForward != 0, 0.0f};
    out[2] = Part{f2, 1.0f, !m.finalArc.IsReverse(), signedSweep(m.finalArc)};
}
} // namespace

namespace spVehicleKinematics
{
// Distance needed to stop, v * v / (2 * a), with the power scaled by 100 to match the speed: speed
// 1000 and power 5 give 1000000 * 0.5 / 500 = 1000. Without braking power the answer is 0.
float BrakingDistance(float speed, float deceleratePower)
{
    const float a = deceleratePower * 100.0f;
    return a > 0.0f ? speed * speed * 0.5f / a : 0.0f;
}

float TurnTargetSpeed(const spCoPath& vehicle, bool turnFound, float q)
{
    const float R = vehicle.GetTurningRadius();
    const float forward = vehicle.GetForwardSpeed() * 100.0f;
    const float turn = vehicle.GetTurnSpeed() * 100.0f;
    if (!turnFound)
        return turn;
    if (q > 3.0f * R)
        return forward;
    // Blends linearly between the two speeds from R to 3R. With R 500, turn speed 400, forward
    // speed 1000 and q 1000 the result is 400 + 500 * 600 / 1000 = 700.
    if (q > R && R > 0.0f)
        return turn + (q - R) * (forward - turn) / (2.0f * R);
    return turn;
}

// Sets the speed for the coming step. It first measures how far the vehicle can drive before it
// must stop or slow down, then compares that with the braking distance plus the way s covered in
// this step, and finally accelerates, holds or brakes. It changes only the speed and its status;
// Advance does the moving.
void ControlSpeed(const spCoPath& vehicle, spMotionState& state, const spManoeuvreQueue& queue, float t, float fixedStep)
{
    const float a = vehicle.GetDeceleratePower() * 100.0f;
    float speed = state.speed;
    const float s = t * speed;
    // A speed of 0.001 or less counts as standing, status 0. Reversing is reported as 4 whether
    // the vehicle speeds up or brakes; forward uses the value passed in.
    auto status = [&state](float v, bool forward, int32_t moving) {
        state.speedStatus = std::fabs(v) > 0.001f ? (forward ? moving : 4) : 0;
    };
    if (state.emergencyStop)
    {
        speed = std::max(0.0f, speed - fixedStep * a);
        state.speed = speed;
        status(speed, state.forward != 0, 2);
        return;
    }

    // Look ahead: D, the distance drivable in the current direction; T, the distance to the first
    // sharp turn (to the start of the manoeuvre in which the heading has turned by the angle limit;
    // none: beyond everything), and the turn's radius estimate.
    const float R = vehicle.GetTurningRadius();
    const float limit = vehicle.GetCinematicAngleLimit();
    const float vmaxAll = std::max(vehicle.GetForwardSpeed(), vehicle.GetBackwardSpeed()) * 100.0f;
    const float inc0 = vehicle.GetAcceleratePower() * 100.0f;
    const float top = std::max(speed, vmaxAll) + inc0;
    // Beyond this distance nothing ahead changes what the controller does in this step.
    const float horizon = (a > 0.0f ? top * top / (2.0f * a) : 1e9f) + s + 100.0f;
    float D = 0.0f, T = FLT_MAX, accumulated = 0.0f, q = 0.0f;
    bool turnFound = false, dirSet = false, dir = state.forward != 0;
    float lastHeading = state.heading;
    for (size_t i = 0; i < queue.size(); ++i)
    {
        const spManoeuvre& m = queue[i];
        const float L = m.Length();
        // Written this way round so that a length that is not a number is skipped as well as zero.
        if (!(L > 0.0f))
            continue;
        const float p0 = i == 0 ? state.progress : 0.0f;
        Part parts[3];
        Parts(m, parts);
        bool change = false, any = false;
        float turn = 0.0f, reached = p0;
        const float before = D;
        for (const Part& part : parts)
        {
            // Only what lies ahead counts: in the front manoeuvre the parts already driven are
            // dropped and the current one is shortened.
            const float from = std::max(part.from, p0);
            if (part.to <= from || (part.to - from) * L <= kNegligible)
                continue;
            if (!dirSet)
            {
                dir = part.forward;
                dirSet = true;
            }
            if (part.forward != dir)
            {
                change = true;
                break;
            }
            // Adds the jump in heading between the end of the previous manoeuvre and the start of
            // this one, once per manoeuvre.
            if (!any)
                turn += Wrap(m.PoseAt(from).heading - lastHeading);
            any = true;
            D += (part.to - from) * L;
            // Only the share of the arc still ahead is added. An arc from 0 to 0.4 that turns by 1
            // radian, entered at progress 0.1, adds 0.75.
            if (part.to > part.from)
                turn += part.turn * (part.to - from) / (part.to - part.from);
            reached = part.to;
        }
        if (any)
            lastHeading = m.PoseAt(reached).heading;
        if (!turnFound)
        {
            accumulated += turn;
            if (std::fabs(accumulated) >= limit && limit > 0.0f)
            {
                // The turn speed is due where this manoeuvre begins.
                turnFound = true;
                T = before;
                // The further the turn goes beyond the limit, the smaller the estimate: twice the
                // limit gives half of R.
                q = limit * R / std::fabs(accumulated);
            }
        }
        // A change of direction needs a full stop, so nothing behind it counts and D ends here.
        if (change)
            break;
        if (D > horizon && (!turnFound || D >= T))
            break;
    }

    float vt, X;
    // With no sharp turn T is FLT_MAX, so this branch holds and the vehicle aims to stand still at
    // D, the end of the queue or the point where the direction changes.
    if (D < T)
    {
        vt = 0.0f;
        X = D;
    }
    else
    {
        X = T;
        vt = dir ? TurnTargetSpeed(vehicle, turnFound, q) : vehicle.GetBackwardSpeed() * 100.0f;
    }
    const float w = a > 0.0f ? speed * speed / (2.0f * a) : 0.0f;
    float A = a > 0.0f ? (speed * speed - vt * vt) / (2.0f * a) : 0.0f;
    // The stop at D takes precedence over the turn: if braking to a standstill already needs the
    // whole distance, the turn speed is dropped as a target.
    if (w + s >= D)
    {
        vt = 0.0f;
        X = D;
        A = w;
    }
    if (A + s < X)
    {
        const float vmax = (dir ? vehicle.GetForwardSpeed() : vehicle.GetBackwardSpeed()) * 100.0f;
        if (speed >= vmax)
        {
            if (!dir && speed > vmax) // a reversing vehicle never exceeds its backward speed
                speed = vmax;
            state.speed = speed;
            return;
        }
        float inc = inc0;
        // Limits the gain so that vt can still be reached at X. With a 500, X 1000, vt 0 and speed
        // 900 the highest usable speed is sqrt(2 * 500 * 1000) = 1000, which leaves a gain of 100.
        if (a > 0.0f && ((speed + inc) * (speed + inc) - vt * vt) / (2.0f * a) > X)
            inc = std::sqrt(2.0f * a * X + vt * vt) - speed;
        inc = std::max(inc, 0.0f);
        if (inc <= 0.001f)
            return;
        speed = std::min(speed + t * inc, vmax);
        state.speed = speed;
        if (speed >= vmax)
            state.speedStatus = dir ? 1 : 4;
        else
            status(speed, dir, 3);
        return;
    }
    // Braking: the speed from which vt is reached at X; braking never speeds the vehicle up.
    speed = std::min(speed, std::max(0.0f, std::sqrt(vt * vt + 2.0f * a * X)));
    state.speed = speed;
    status(speed, dir, 2);
}

// Moves the vehicle within the front manoeuvre. The result is the time left over when that
// manoeuvre ends early, 0 when the step was used up, and -1 when nothing was driven.
float Advance(float T, const spCoPath& vehicle, spMotionState& state, spManoeuvreQueue& queue, float fixedStep)
{
    const float elapsed = T - state.leftover;
    if (queue.empty() || elapsed == 0.0f)
        return -1.0f;
    ControlSpeed(vehicle, state, queue, elapsed, fixedStep);
    const spManoeuvre& m = queue.front();
    const float L = m.Length();
    if (L == 0.0f)
    {
        queue.pop_front();
        return -1.0f;
    }
    float progress = state.progress + elapsed * state.speed / L;
    if (std::isnan(progress))
        return -1.0f;
    float remaining = 0.0f;
    if ((1.0f - state.progress) * L <= 1e-3f && progress < 1.0f)
        progress = 1.0f; // what is left of it is nothing to drive
    if (progress > 1.0f)
    {
        // Converts the overshoot back into time: length 200 at speed 1000 with progress 1.25
        // leaves 0.2 * 0.25 = 0.05.
        remaining = state.speed > 0.0f ? (L / state.speed) * (progress - 1.0f) : 0.0f;
        progress = 1.0f;
    }
    state.progress = progress;
    // Taken before the pop below, since m refers to the front of the queue.
    const spVehiclePose pose = m.PoseAt(progress);
    state.forward = pose.forward ? 1 : 0;
    state.heading = pose.heading;
    const float back = vehicle.GetBackWheelDistance();
    // The manoeuvre describes a point that lies the back wheel distance behind the vehicle's
    // position, so the position is set forward along the heading. The height is kept.
    state.position = mmPnt3<float>(pose.point.x + back * std::cos(pose.heading),
                                   pose.point.y + back * std::sin(pose.heading), state.position.z);
    if (progress >= 1.0f)
    {
        queue.pop_front();
        state.progress = 0.0f;
        // Speed is carried over into the next manoeuvre and cleared only when none is left.
        if (queue.empty())
            state.speed = 0.0f;
        else
            state.forward = queue.front().StartsForward() ? 1 : 0;
    }
    return remaining;
}

float AdvanceStep(float dt, const spCoPath& vehicle, spMotionState& state, spManoeuvreQueue& queue, float fixedStep)
{
    // Advance subtracts the leftover again, so the first call drives for dt. Later calls drive for
    // the time remaining and need the leftover cleared for that.
    float r = Advance(dt + state.leftover, vehicle, state, queue, fixedStep);
    while (r > 0.0f)
    {
        state.leftover = 0.0f;
        r = Advance(r, vehicle, state, queue, fixedStep);
    }
    return r;
}

void Predict(spCoPath& vehicle, int32_t count, float fixedStep)
{
    std::deque<spMotionState>& out = vehicle.GetPrediction();
    out.clear();
    if (!vehicle.HasManoeuvres())
        return;
    // A copy, because Advance removes finished manoeuvres from the queue it is given.
    spManoeuvreQueue queue = vehicle.GetManoeuvres();
    spMotionState state;
    vehicle.SaveMotionState(state);
    // A negative count asks for as many steps as MAX_PREDICTION allows.
    for (int32_t i = 0; i < MAX_PREDICTION && (count < 0 || i < count); ++i)
    {
        const float r = AdvanceStep(fixedStep, vehicle, state, queue, fixedStep);
        if (r < 0.0f)
            break;
        if (state.emergencyStop && state.speed == 0.0f)
            break;
        state.manoeuvres = nullptr;
        out.push_back(state);
    }
}

// True only if a manoeuvre to the goal exists and CheckTrajectory answers false for it. Since out
// may already hold a refused manoeuvre, it is to be used only after a true result.
bool DirectManoeuvreFrom(spCoPath& vehicle, spPFVManager& planning, const mmPnt3<float>& at, float heading, spManoeuvre& out)
{
    const float R = vehicle.GetTurningRadius();
    const float reach = vehicle.GetWheelToFrontOffset() + vehicle.GetBackWheelDistance() + vehicle.GetFrontWheelDistance();
    if (!spManoeuvre::ManoeuvreToPoint(out, R, at, heading, vehicle.GetGoal(), reach))
        return false;
    // Without an initial arc the straight decides the direction. A reversing vehicle reaches the
    // goal with its other end, so the manoeuvre is computed again with the back offset.
    const bool reverse = out.initialArc.IsEmpty() ? out.straightForward == 0 : out.initialArc.IsReverse();
    if (reverse && !spManoeuvre::ManoeuvreToPoint(out, R, at, heading, vehicle.GetGoal(), vehicle.GetWheelToBackOffset()))
        return false;
    return !planning.CheckTrajectory(out, &vehicle, false);
}

bool TryDirectManoeuvre(spCoPath& vehicle, spPFVManager& planning, spManoeuvre& out)
{
    return DirectManoeuvreFrom(vehicle, planning, vehicle.GetPathPosition(), vehicle.GetHeading(), out);
}

void ApplyNewEnding(spCoPath& vehicle, spPFVManager& planning)
{
    spManoeuvreQueue& queue = vehicle.GetManoeuvres();
    if (queue.empty() || vehicle.GetGoalOffset() != 0.0f)
        return;
    // At most size - 1, so the front manoeuvre, which may be partly driven, is never replaced, and
    // a queue of one is left as it is.
    const size_t k = std::min<size_t>(queue.size() - 1, MAX_NEW_ENDING);
    // Starts at the earliest candidate, so the first success replaces the longest possible tail.
    // With 3 manoeuvres and k = 2 it tries index 1, then 2.
    for (size_t i = queue.size() - k; i < queue.size(); ++i)
    {
        const spVehiclePose start = queue[i].PoseAt(0.0f);
        spManoeuvre direct;
        if (!DirectManoeuvreFrom(vehicle, planning, start.point, start.heading, direct))
            continue;
        queue[i] = direct;
        queue.erase(queue.begin() + std::ptrdiff_t(i) + 1, queue.end());
        kxERROR(kxERR_TRACE, "Use New PointToPoint Ending (%d)", -int32_t(k));
        return;
    }
}

// Keeps only the distance b ahead of the vehicle's present progress and drops what follows. A
// queue shorter than b is left unchanged.
void CutToDistance(spCoPath& vehicle, float b)
{
    spManoeuvreQueue& queue = vehicle.GetManoeuvres();
    const float progress = vehicle.GetProgress();
    for (size_t i = 0; i < queue.size(); ++i)
    {
        spManoeuvre& m = queue[i];
        const float L = m.Length();
        const float driven = i == 0 ? progress * L : 0.0f;
        const float available = L - driven;
        if (b > available)
        {
            b -= available;
            continue;
        }
        if (L > 0.0f)
        {
            // The cut is a fraction of the whole manoeuvre, driven part included: length 1000,
            // progress 0.4 and b 200 cut at 0.6. Progress is then rescaled to 400 / 600, so that
            // the vehicle stays where it is.
            m.CutAt((driven + b) / L);
            const float cut = m.Length();
            if (i == 0)
                vehicle.SetProgress(cut > 0.0f ? driven / cut : 0.0f);
        }
        queue.erase(queue.begin() + std::ptrdiff_t(i) + 1, queue.end());
        return;
    }
}
} // namespace spVehicleKinematics
