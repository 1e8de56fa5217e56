/*
 * Settles predicted collisions between fire vehicles once per step. Update sorts the registered
 * components into all vehicles, driving ones and emergency-stopped ones, then compares their
 * predicted ground boxes step by step through FirstCollision and Collide. A collision ends in a
 * yield, a stop or a stop with a new path request. After each such change the vehicle is predicted
 * again, because the pairs tested next read those predictions. The stopped vehicles are handled
 * last, against the settled states of the driving ones.
 */
#include "SIMU/SimuPath/spVehicleTraffic.h"

#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spPathCalculator.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuPath/spVehicleKinematics.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cmath>

bool spVehicleTraffic::Collide(const spCoPath& p, uint32_t kp, const spCoPath& q, uint32_t kq)
{
    mmAABB boxP, boxQ;
    geTransform tp, tq;
    p.GetPredictedBox(kp, boxP, tp);
    q.GetPredictedBox(kq, boxQ, tq);
    // Too far apart for any turn of the two boxes to meet: no need for the exact test.
    auto reach = [](const mmAABB& b) {
        // The larger absolute value on each axis gives the corner farthest from the box's origin,
        // so a box turned about that origin stays inside the circle. With x from -300 to 500 and y
        // from -100 to 100 the reach is sqrt(500² + 100²), about 510.
        const float x = std::max(std::fabs(b.min.x), std::fabs(b.max.x));
        const float y = std::max(std::fabs(b.min.y), std::fabs(b.max.y));
        return std::sqrt(x * x + y * y);
    };
    const float dx = tq.position.x - tp.position.x, dy = tq.position.y - tp.position.y;
    const float r = reach(boxP) + reach(boxQ) + 1.0f;
    if (dx * dx + dy * dy > r * r)
        return false;
    mmMatrix44 mp, mq;
    geTransformToMatrix(mp, tp);
    geTransformToMatrix(mq, tq);
    return geGroundBoxesOverlap(mp, boxP, mq, boxQ);
}

int32_t spVehicleTraffic::FirstCollision(const spCoPath& p, const spCoPath& q, int32_t n)
{
    for (int32_t k = 0; k < n; ++k)
        if (Collide(p, uint32_t(k), q, uint32_t(k)))
            return k;
    return -1;
}

void spVehicleTraffic::Predict(spCoPath* path) const
{
    spVehicleKinematics::Predict(*path, -1, m_step);
}

void spVehicleTraffic::StopPath(spCoPath* path) const
{
    // The manager takes the stop when there is one; the calculator is only the fallback.
    if (m_manager)
        m_manager->StopPath(path);
    else if (m_calculator)
        m_calculator->StopPath(path);
}

void spVehicleTraffic::Replan(spCoPath* path) const
{
    // The pose is refreshed before the request, so that the new path is asked for from where the
    // vehicle stands now. Without a manager no path is requested.
    path->RefreshPose();
    if (m_manager)
        m_manager->RequestPath(path);
}

spCoPath* spVehicleTraffic::ChooseYielder(spCoPath* p, spCoPath* q) const
{
    // The tests cover the longer of the two stopping times plus two steps: stop ticks of 10 and 25
    // give steps 0 to 26.
    const int32_t n = std::max(p->GetStopTicks(m_step), q->GetStopTicks(m_step)) + 2;
    // Each vehicle's future is tested against the other's present place (step 0). The one that
    // would run into the other where it stands now has to yield, since stopping the other would
    // not clear the way.
    for (int32_t k = 0; k < n; ++k)
        if (Collide(*p, uint32_t(k), *q, 0))
            return p;
    for (int32_t k = 0; k < n; ++k)
        if (Collide(*q, uint32_t(k), *p, 0))
            return q;
    // Neither reaches the other's present place, as when two paths cross further ahead: p yields,
    // so the answer then depends on the order of the arguments.
    return p;
}

void spVehicleTraffic::Update(const kxVector<spCoPath*>& registered, float dt)
{
    // A step of zero keeps the last positive one, as tick counts and predictions are both based on
    // m_step.
    if (dt > 0.0f)
        m_step = dt;
    m_vehicles.clear();
    m_moving.clear();
    m_stopped.clear();
    for (spCoPath* path : registered)
    {
        if (!path || path->GetEntityType() != sbENTITY_FIREVEHICLE)
            continue;
        m_vehicles.push_back(path);
        if (!path->HasManoeuvres())
            continue;
        if (path->GetMotionStatus() == spMOTION_EMERGENCY)
            m_stopped.push_back(path);
        else
            m_moving.push_back(path);
    }

    // One resolution can cause or remove collisions with other vehicles, so the pairs are tested
    // again until a pass changes nothing. The cap ends the loop when vehicles keep affecting each
    // other.
    for (int32_t pass = 0; pass < MAX_PASSES; ++pass)
    {
        bool changed = false;
        for (spCoPath* p : m_moving)
            for (spCoPath* q : m_vehicles)
            {
                // The status is read again for each pair, because m_moving is not rebuilt when an
                // earlier pair has stopped p or made it yield.
                if (p->GetMotionStatus() != spMOTION_MOVING)
                    break;
                if (q == p)
                    continue;
                const int32_t n = std::max(p->GetStopTicks(m_step), q->GetStopTicks(m_step)) + 2;
                const int32_t k = FirstCollision(*p, *q, n);
                if (k < 0)
                    continue;
                if (!q->HasManoeuvres() && p->GetPathStartTime() > q->GetPathStartTime() &&
                    p->GetPathStartTime() > q->GetArrivalTime())
                {
                    // q parked before p set off: only p's end point matters.
                    const uint32_t m = uint32_t(p->GetPrediction().size());
                    if (!Collide(*p, m, *q, q->HasPrediction() ? m : 0))
                        continue;
                }
                const int32_t status = q->GetMotionStatus();
                if (status == spMOTION_MOVING)
                {
                    spCoPath* r = ChooseYielder(p, q);
                    // The yielding vehicle is given the other one as its yield target; the
                    // branches below read it to detect two vehicles waiting for each other.
                    r->SetEmergencyStop(1, r == p ? q : p);
                    Predict(r);
                    changed = true;
                    continue;
                }
                // Standing side by side already: nothing is done, so this alone does not count as a
                // change (another pass would only repeat the same tests).
                if (k == 0 && q->GetCurrentSpeed() == 0.0f)
                    continue;
                changed = true;
                if (p->HasSameDestination(*q))
                {
                    // With a shared destination q's state decides: if q is idle, p ends its path
                    // here; if q waits for a third vehicle, p yields to q; if q already waits for
                    // p, a yield would block both, so p stops and plans again.
                    if (status == spMOTION_IDLE)
                    {
                        StopPath(p);
                        Predict(p);
                    }
                    else if (status == spMOTION_EMERGENCY && q->GetYieldTarget() != p)
                    {
                        p->SetEmergencyStop(1, q);
                        Predict(p);
                    }
                    else
                    {
                        StopPath(p);
                        Replan(p);
                        Predict(p);
                    }
                }
                else
                {
                    StopPath(p);
                    // A vehicle at its goal, or whose manoeuvre ends there, just stops; planning
                    // again would gain it little.
                    if (!p->IsNearGoal() && !p->IsManoeuvreEndNearGoal())
                        Replan(p);
                    Predict(p);
                }
            }
        if (!changed)
            break;
    }

    for (spCoPath* p : m_stopped)
    {
        // The emergency stop is lifted on trial and the vehicle predicted as if it drove on. If no
        // pair below objects, it stays lifted. Vehicles that began to yield in the passes above
        // are not in m_stopped, so they hold at least until the next Update.
        p->SetEmergencyStop(0, nullptr);
        Predict(p);
        for (spCoPath* q : m_vehicles)
        {
            if (q == p)
                continue;
            const int32_t n = p->GetWatchTicks(m_step) + 2;
            const int32_t k = FirstCollision(*p, *q, n);
            if (k < 0)
                continue;
            // Already overlapping a vehicle that stands still: waiting would not separate them, so
            // this pair does not hold p back.
            if (k == 0 && q->GetCurrentSpeed() == 0.0f)
                continue;
            const int32_t status = q->GetMotionStatus();
            if ((p->HasSameDestination(*q) && status == spMOTION_IDLE) || p->IsNearGoal())
            {
                StopPath(p);
                Predict(p);
            }
            else if (status == spMOTION_IDLE)
            {
                StopPath(p);
                Replan(p);
                Predict(p);
            }
            else
            {
                // The way is still blocked by a vehicle that is not idle, so p yields again, now
                // to q. One blocker is enough, hence the break.
                p->SetEmergencyStop(1, q);
                Predict(p);
                break;
            }
        }
    }
}
