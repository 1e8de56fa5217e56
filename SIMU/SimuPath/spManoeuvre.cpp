/*
 * Builds and measures vehicle manoeuvres made of an initial arc, a straight and a final arc, each
 * driven forward or in reverse and each possibly empty. Construct solves the geometry for one
 * choice of turns and directions, and BestManoeuvre runs it over the choices and keeps the one
 * with the lowest Cost; ManoeuvreToPoint and Straight build simpler shapes. PoseAt and CutAt then
 * work on a fraction of the total length, 0 at the start and 1 at the end. The builders wipe the
 * manoeuvre but keep its reverse weight and turn-back cost, so set these before a search.
 */
#include "SIMU/SimuPath/spManoeuvre.h"

#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.28318530717958647692f;
} // namespace

float spNormalizeAngle(float angle)
{
    if (std::isnan(angle) || std::isinf(angle))
        return 0.0f; // an infinite angle would never come into range
    // The remainder in one exact step where turns of 2 pi would be added or taken away one by one: a
    // huge angle would keep that loop going for ever, as a turn no longer changes it.
    if (angle >= kTwoPi || angle < 0.0f)
        angle = std::fmod(angle, kTwoPi);
    if (angle < 0.0f)
        angle += kTwoPi;
    // A tiny negative angle such as -1e-9 rounds to exactly 2 pi once a turn is added; the last
    // test brings it to 0, keeping the result below 2 pi.
    if (angle < 1e-8f || angle > kTwoPi - 1e-8f || angle >= kTwoPi)
        return 0.0f;
    return angle;
}

// Angle covered from start to end in the arc's own sense. Counter-clockwise from 6.0 to 0.5 gives
// -5.5 + 6.283 = 0.783. Equal angles give 0, so they mark an empty arc and a full circle cannot be
// expressed.
float PFVArc::Sweep() const
{
    float sweep = IsCCW() ? end - start : start - end;
    if (sweep < 0.0f)
        sweep += kTwoPi;
    return sweep;
}

mmPnt3<float> PFVArc::PointAt(float t) const
{
    const float sweep = Sweep();
    const float a = IsCCW() ? start + t * sweep : start - t * sweep;
    return mmPnt3<float>(cx + radius * std::cos(a), cy + radius * std::sin(a), 0.0f);
}

// Gives the vehicle's heading, not its direction of travel: the two are opposite in reverse. At
// angle 0 of a counter-clockwise arc a forward vehicle heads pi / 2, a reversing one 3 pi / 2.
float PFVArc::TangentAt(float t) const
{
    const float sweep = Sweep();
    const float a = IsCCW() ? start + t * sweep : start - t * sweep;
    return IsCCW() != IsReverse() ? spNormalizeAngle(a + kPi / 2.0f) : spNormalizeAngle(a - kPi / 2.0f);
}

void PFVArc::Shorten(float f)
{
    const float sweep = Sweep() * f;
    end = spNormalizeAngle(IsCCW() ? start + sweep : start - sweep);
}

float spManoeuvre::FirstFraction() const
{
    const float total = Length();
    return total > 0.0f ? initialArc.Length() / total : 0.0f;
}

// With no length at all this is 1 and FirstFraction is 0, which sends PoseAt to its straight
// branch and avoids a division by zero.
float spManoeuvre::LastStart() const
{
    const float total = Length();
    return total > 0.0f ? (total - finalArc.Length()) / total : 1.0f;
}

// Finds the part that contains fraction p and rescales p to that part. With parts of 200, 600 and
// 200 cm the limits are 0.2 and 0.8, so p = 0.5 is halfway along the straight, 300 cm from its
// start.
spVehiclePose spManoeuvre::PoseAt(float p) const
{
    spVehiclePose pose;
    const float f1 = FirstFraction();
    const float f2 = LastStart();
    if (f1 > 0.0f && p <= f1)
    {
        const float t = p / f1;
        pose.point = initialArc.PointAt(t);
        pose.heading = initialArc.TangentAt(t);
        pose.forward = !initialArc.IsReverse();
        return pose;
    }
    // f2 reaches 1 when there is no final arc; staying in this branch then keeps 1 - f2 below from
    // dividing by zero.
    if (p <= f2 || f2 >= 1.0f)
    {
        const float t = f2 > f1 ? (p - f1) / (f2 - f1) : 0.0f;
        const float along = straightLength * (t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t);
        // The straight has no start point of its own: it begins where the initial arc ends, so
        // even an empty initial arc needs its centre set.
        pose.point = initialArc.PointAt(1.0f) + straightDirection * along;
        const float angle = std::atan2(straightDirection.y, straightDirection.x);
        pose.heading = spNormalizeAngle(straightForward ? angle : angle + kPi);
        pose.forward = straightForward != 0;
        // Only an initial arc, reached here at its very end through the rounding of the fractions: the
        // arc's end heading, as an empty straight has no direction of its own.
        if (straightLength == 0.0f && !initialArc.IsEmpty())
        {
            pose.heading = initialArc.TangentAt(1.0f);
            pose.forward = !initialArc.IsReverse();
        }
        return pose;
    }
    const float t = (p - f2) / (1.0f - f2);
    pose.point = finalArc.PointAt(t > 1.0f ? 1.0f : t);
    pose.heading = finalArc.TangentAt(t > 1.0f ? 1.0f : t);
    pose.forward = !finalArc.IsReverse();
    return pose;
}

bool spManoeuvre::StartsForward() const
{
    if (!initialArc.IsEmpty())
        return !initialArc.IsReverse();
    if (straightLength != 0.0f)
        return straightForward != 0;
    if (!finalArc.IsEmpty())
        return !finalArc.IsReverse();
    return true;
}

bool spManoeuvre::HasReverse() const
{
    return (!initialArc.IsEmpty() && initialArc.IsReverse()) || (straightLength != 0.0f && !straightForward) ||
           (!finalArc.IsEmpty() && finalArc.IsReverse());
}

// Compares each present part with whichever was seen first. The operands of | may be evaluated in
// either order, but the result is the same: true when two present parts differ in direction.
bool spManoeuvre::ChangesDirection() const
{
    int32_t first = -1;
    auto part = [&first](bool present, bool forward) {
        if (!present)
            return false;
        if (first < 0)
        {
            first = forward ? 1 : 0;
            return false;
        }
        return first != (forward ? 1 : 0);
    };
    return part(!initialArc.IsEmpty(), !initialArc.IsReverse()) | part(straightLength != 0.0f, straightForward != 0) |
           part(!finalArc.IsEmpty(), !finalArc.IsReverse());
}

// Length with reversed parts weighted, plus one turn-back cost per change of direction between
// neighbouring parts. With weight 2 and turn-back cost 500, 200 cm in reverse followed by a 600 cm
// forward straight costs 400 + 600 + 500 = 1500.
float spManoeuvre::Cost() const
{
    auto w = [this](bool reverse) { return reverse ? reverseWeight : 1.0f; };
    const bool straightReverse = straightForward == 0;
    float cost = w(straightReverse) * straightLength + w(initialArc.IsReverse()) * initialArc.Length() +
                 w(finalArc.IsReverse()) * finalArc.Length();
    if (!finalArc.IsEmpty())
    {
        // Without a straight the two arcs are neighbours and are compared directly.
        if (straightLength == 0.0f)
        {
            if (!initialArc.IsEmpty() && initialArc.IsReverse() != finalArc.IsReverse())
                cost += turnBackCost;
        }
        else if (finalArc.IsReverse() != straightReverse)
            cost += turnBackCost;
    }
    if (straightLength != 0.0f && !initialArc.IsEmpty() && initialArc.IsReverse() != straightReverse)
        cost += turnBackCost;
    cost += extraCost;
    if (extraTurn)
        cost += turnBackCost;
    return cost;
}

// Keeps the first fraction c of the length and empties what follows; c of 1 or more changes
// nothing. The total and both limits are read first, because they are derived from the lengths
// changed below.
void spManoeuvre::CutAt(float c)
{
    const float total = Length();
    const float f1 = FirstFraction();
    const float f2 = LastStart();
    if (total <= 0.0f)
        return;
    if (c <= f1)
    {
        initialArc.Shorten(c / f1);
        straightLength = 0.0f;
        finalArc.end = finalArc.start;
    }
    else if (c <= f2)
    {
        straightLength = (c - f1) * total;
        finalArc.end = finalArc.start;
    }
    else if (c < 1.0f)
    {
        const float finalLength = finalArc.Length();
        // Turns the remaining length into a share of the final arc: with 200, 600 and 200 cm, c =
        // 0.9 leaves 100 of its 200 cm, a factor of 0.5.
        if (finalLength > 0.0f)
            finalArc.Shorten((c - f2) * total / finalLength);
    }
}

void spManoeuvre::ClearKeepingCosts()
{
    const float weight = reverseWeight, turnBack = turnBackCost;
    *this = spManoeuvre();
    reverseWeight = weight;
    turnBackCost = turnBack;
}

namespace
{
mmPnt3<float> Left(float h)
{
    return mmPnt3<float>(-std::sin(h), std::cos(h), 0.0f);
}

} // namespace

// Places a circle of radius R beside each end pose and joins them by the common tangent that suits
// the chosen directions. False when no such tangent exists or the result is empty.
bool spManoeuvre::Construct(spManoeuvre& m, float R, const mmPnt3<float>& S, float h0, const mmPnt3<float>& end,
                            float h1, float e, bool initialReverse, bool initialCCW, bool straightForward,
                            bool finalReverse, bool finalCCW)
{
    mmPnt3<float> E = end;
    if (e != 0.0f)
    {
        const mmPnt3<float> along(std::cos(h1), std::sin(h1), 0.0f);
        // Stops e short on the side the vehicle arrives from: for an end at x = 1000 with heading
        // 0 and e = 100, a forward arrival ends at 900 and a reversing one at 1100.
        E = finalReverse ? E + along * e : E - along * e;
    }
    // A forward counter-clockwise turn has its centre on the vehicle's left; reversing along the
    // same circle puts it on the right.
    const bool leftA = initialCCW != initialReverse;
    const bool leftB = finalCCW != finalReverse;
    const mmPnt3<float> cA = S + Left(h0) * (leftA ? R : -R);
    const mmPnt3<float> cB = E + Left(h1) * (leftB ? R : -R);
    const float dx = cB.x - cA.x, dy = cB.y - cA.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    const float a = std::atan2(dy, dx);
    // True when the first centre lies left of the direction of travel on the straight, so the
    // tangent point lies clockwise of the line between the centres.
    const bool minus = (straightForward && leftA) || (!straightForward && !leftA);
    float ta, tb, length;
    if (leftA == leftB)
    {
        ta = tb = minus ? a - kPi / 2.0f : a + kPi / 2.0f;
        length = d;
    }
    else
    {
        // Circles on opposite sides need the crossing tangent, which exists only when they do not
        // overlap. For R = 500 and d = 1250, phi = acos(0.8) and the straight is 750 long.
        if (d <= 2.0f * R)
            return false;
        const float phi = std::acos(2.0f * R / d);
        ta = minus ? a - phi : a + phi;
        tb = ta + kPi;
        length = std::sqrt(d * d - 4.0f * R * R);
    }
    // Written as a negation so that a NaN length is refused too.
    if (!(length < 9e10f))
        return false;
    m.ClearKeepingCosts();
    m.initialArc.flags = (initialReverse ? PFVArc::REVERSE : 0u) | (initialCCW ? PFVArc::CCW : 0u);
    m.initialArc.cx = cA.x;
    m.initialArc.cy = cA.y;
    m.initialArc.radius = R;
    m.initialArc.start = spNormalizeAngle(std::atan2(S.y - cA.y, S.x - cA.x));
    m.initialArc.end = spNormalizeAngle(ta);
    m.finalArc.flags = (finalReverse ? PFVArc::REVERSE : 0u) | (finalCCW ? PFVArc::CCW : 0u);
    m.finalArc.cx = cB.x;
    m.finalArc.cy = cB.y;
    m.finalArc.radius = R;
    m.finalArc.start = spNormalizeAngle(tb);
    m.finalArc.end = spNormalizeAngle(std::atan2(E.y - cB.y, E.x - cB.x));
    const mmPnt3<float> P = cA + mmPnt3<float>(std::cos(ta), std::sin(ta), 0.0f) * R;
    const mmPnt3<float> Q = cB + mmPnt3<float>(std::cos(tb), std::sin(tb), 0.0f) * R;
    m.straightDirection = mmNormalize(Q - P);
    m.straightForward = straightForward ? 1 : 0;
    m.straightLength = length;
    return !m.IsEmpty();
}

// Tries the combinations of turn and direction, starting with reversing ones. When none can be
// built, m stays cleared and the result is false.
bool spManoeuvre::BestManoeuvre(spManoeuvre& m, float R, const mmPnt3<float>& start, float h0,
                                const mmPnt3<float>& end, float h1, float endOffset)
{
    m.ClearKeepingCosts();
    spManoeuvre candidate = m;
    bool found = false;
    float bestCost = 0.0f;
    for (int ir = 1; ir >= 0; --ir)
        for (int ic = 1; ic >= 0; --ic)
            for (int sf = 0; sf <= 1; ++sf)
                for (int fr = 1; fr >= 0; --fr)
                    for (int fc = 1; fc >= 0; --fc)
                    {
                        const bool straightForward = sf != 0;
                        // At most one change of direction: the straight runs like one of the arcs.
                        if (straightForward == (ir != 0) && straightForward == (fr != 0))
                            continue;
                        if (!Construct(candidate, R, start, h0, end, h1, endOffset, ir != 0, ic != 0, straightForward,
                                       fr != 0, fc != 0))
                            continue;
                        const float cost = candidate.Cost();
                        // The strict comparison keeps the earlier candidate on equal cost, so the
                        // loop order decides ties.
                        if (!found || cost < bestCost)
                        {
                            m = candidate;
                            bestCost = cost;
                            found = true;
                        }
                    }
    m.extraCost = 0.0f;
    m.extraTurn = 0;
    return found;
}

// Drives one arc, or a straight when G lies almost on the heading's line, and stops where a
// further straight run of length reach would arrive at G. False when G is nearer than reach or the
// arc would be tighter than R.
bool spManoeuvre::ManoeuvreToPoint(spManoeuvre& m, float R, const mmPnt3<float>& S, float h, const mmPnt3<float>& G,
                                   float reach)
{
    m.ClearKeepingCosts();
    const mmPnt3<float> v(G.x - S.x, G.y - S.y, 0.0f);
    const float b = std::sqrt(v.x * v.x + v.y * v.y);
    if (b == 0.0f || b < reach)
        return false;
    const mmPnt3<float> heading(std::cos(h), std::sin(h), 0.0f);
    const mmPnt3<float> left = Left(h);
    const bool onLeft = mmPnt3<float>::Dot(v, left) >= 0.0f;
    const mmPnt3<float> n = onLeft ? left : left * -1.0f;
    const bool ahead = mmPnt3<float>::Dot(heading, v) > 0.0f;
    const mmPnt3<float> unit = mmNormalize(v);
    const float l = mmPnt3<float>::Dot(unit, n);
    if (std::fabs(l) <= 0.001f)
    {
        m.straightDirection = unit;
        m.straightForward = ahead ? 1 : 0;
        m.straightLength = b - reach;
        m.initialArc.cx = S.x;
        m.initialArc.cy = S.y;
        m.finalArc.cx = S.x + unit.x * m.straightLength;
        m.finalArc.cy = S.y + unit.y * m.straightLength;
        return m.straightLength != 0.0f;
    }
    // Follows from requiring the tangent from the arc's end to G to have length reach: the squared
    // distance from centre to G is then r^2 + reach^2. With b = 1000, l = 0.6 and reach = 200, r =
    // 960000 / 1200 = 800.
    const float r = (b * b - reach * reach) / (2.0f * b * l);
    if (r < R)
        return false;
    const mmPnt3<float> centre = S + n * r;
    const bool ccw = ahead ? onLeft : !onLeft;
    m.initialArc.flags = (ahead ? 0u : PFVArc::REVERSE) | (ccw ? PFVArc::CCW : 0u);
    m.initialArc.cx = centre.x;
    m.initialArc.cy = centre.y;
    m.initialArc.radius = r;
    m.initialArc.start = spNormalizeAngle(std::atan2(S.y - centre.y, S.x - centre.x));
    const float toGoal = std::atan2(G.y - centre.y, G.x - centre.x);
    // Angle at the centre between the arc's end and G; the arc stops that much before the
    // direction of G.
    const float back = std::atan2(reach, r);
    m.initialArc.end = spNormalizeAngle(ccw ? toGoal - back : toGoal + back);
    // The straight and the final arc are empty, placed where the arc ends.
    const mmPnt3<float> endPoint = m.initialArc.PointAt(1.0f);
    m.straightDirection = mmPnt3<float>(std::cos(m.initialArc.TangentAt(1.0f)), std::sin(m.initialArc.TangentAt(1.0f)), 0.0f);
    m.straightForward = ahead ? 1 : 0;
    m.finalArc.cx = endPoint.x;
    m.finalArc.cy = endPoint.y;
    m.finalArc.flags = m.initialArc.flags & PFVArc::REVERSE;
    return !m.initialArc.IsEmpty();
}

bool spManoeuvre::Straight(spManoeuvre& m, const mmPnt3<float>& a, const mmPnt3<float>& b, bool forward)
{
    m.ClearKeepingCosts();
    const mmPnt3<float> v(b.x - a.x, b.y - a.y, 0.0f);
    const float length = v.Length();
    if (length == 0.0f)
        return false;
    m.straightDirection = mmNormalize(v);
    m.straightLength = length;
    m.straightForward = forward ? 1 : 0;
    const float angle = spNormalizeAngle(std::atan2(v.y, v.x));
    m.initialArc.cx = a.x;
    m.initialArc.cy = a.y;
    // Equal angles keep the arc empty, while its centre on a gives PoseAt the start of the
    // straight.
    m.initialArc.start = m.initialArc.end = angle + kPi / 2.0f;
    m.finalArc.cx = b.x;
    m.finalArc.cy = b.y;
    m.finalArc.start = m.finalArc.end = angle + kPi / 2.0f;
    return true;
}
