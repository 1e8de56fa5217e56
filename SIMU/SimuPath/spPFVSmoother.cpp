/*
 * Turns coarse lattice poses into a drivable track in three stages that must run in order, each
 * reading the lists left by the one before. BuildPointLists makes the poses and their front and
 * rear points, Follow drags a three-point vehicle along them, and BuildElements cuts the middle
 * track into straight pieces that NextElement hands out once each. Poses and elements are in
 * cells, while the point lists and followed tracks are in world units.
 */
#include "SIMU/SimuPath/spPFVSmoother.h"

#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979323846f;

float Distance(const PFVPoint2& a, const PFVPoint2& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}
} // namespace

void spPFVSmoother::BuildPointLists(const std::vector<PFVPos>& path, const PFVPoint2& origin, float angle, float C,
                                    float V)
{
    m_poses.clear();
    m_front.clear();
    m_rear.clear();
    if (C <= 0.0f)
        return;
    // Pose 0 is the vehicle's real position. Its direction comes from projecting the first state
    // on the heading: at angle 0 and x = 12, a first state at x = 11 lies at -1, so the vehicle
    // starts in reverse.
    PFVPntDir first;
    first.x = origin.x / C;
    first.y = origin.y / C;
    first.angle = angle;
    first.direction = 1;
    if (!path.empty())
    {
        const float ahead = std::sin(angle) * (float(path[0].y) - first.y) + std::cos(angle) * (float(path[0].x) - first.x);
        first.direction = ahead > 0.0f ? 1 : -1;
        // A vehicle standing on its first state (at its cell's centre) is neither behind nor ahead of
        // it: the path's own first direction, rather than a reverse run to a point it stands on.
        if (std::fabs(ahead) < 1e-3f)
            first.direction = path[0].direction;
    }
    m_poses.push_back(first);
    for (const PFVPos& s : path)
        m_poses.push_back(PFVPntDir{float(s.x), float(s.y), float(s.heading) * kPi / 4.0f, s.direction});

    // Blend curves where the heading changes, from the fifth pose on.
    for (size_t i = 4; i + 1 < m_poses.size(); ++i)
    {
        const PFVPntDir p = m_poses[i];
        const PFVPntDir q = m_poses[i + 1];
        if (std::fabs(q.angle - p.angle) <= 0.001f)
            continue;
        // The blend is p + s * A + s^2 * B, with A along the first heading, A + B = D to end on q,
        // and A + 2B along the second heading. For headings 0 and 45 degrees and D = (2, 1), u =
        // 2, A = (2, 0) and B = (0, 1); halfway the curve is at (1, 0.25).
        const float Dx = q.x - p.x, Dy = q.y - p.y;
        const float c0 = std::cos(p.angle), c1 = std::cos(q.angle);
        const float t0 = std::tan(p.angle), t1 = std::tan(q.angle);
        float Ax, Ay, Bx, By;
        // Headings opposite to each other (a turn of pi, where the driving direction changes) have no
        // joining curve: their tangents are equal, or both infinite, and the formulas below would
        // divide by zero or give a curve thrown far off. They are left without a blend.
        if (std::fabs(c0) >= 0.001f && std::fabs(c1) >= 0.001f)
        {
            if (t0 == t1)
                continue;
            const float u = 2.0f * (Dy - t1 * Dx) / (t0 - t1);
            Ax = u;
            Ay = t0 * u;
            Bx = Dx - u;
            By = Dy - t0 * u;
        }
        else if (std::fabs(c0) >= 0.001f) // the next heading is vertical
        {
            Ax = 2.0f * Dx;
            Ay = 2.0f * Dx * t0;
            Bx = -Dx;
            By = Dy - 2.0f * Dx * t0;
        }
        else if (std::fabs(c1) >= 0.001f) // this heading is vertical
        {
            Ax = 0.0f;
            Ay = Dy - (2.0f * Dx * t1 - Dy);
            Bx = Dx;
            By = 2.0f * Dx * t1 - Dy;
        }
        else
            continue; // both vertical: a turn of pi
        if (!std::isfinite(Ax) || !std::isfinite(Ay) || !std::isfinite(Bx) || !std::isfinite(By))
            continue; // no usable curve: the poses stay as they are
        std::vector<PFVPntDir> blend;
        // Ten inner points only: s = 0 and s = 1 are p and q, which are in the list already.
        for (int32_t k = 1; k <= 10; ++k)
        {
            const float s = float(k) / 11.0f;
            PFVPntDir b;
            b.x = p.x + s * (Ax + s * Bx);
            b.y = p.y + s * (Ay + s * By);
            float a = std::atan2(Ay + 2.0f * s * By, Ax + 2.0f * s * Bx);
            // The tangent points where the vehicle moves; in reverse its heading is the opposite.
            if (p.direction < 0)
                a += kPi;
            b.angle = NormalizeAngle(a);
            b.direction = p.direction;
            blend.push_back(b);
        }
        m_poses.insert(m_poses.begin() + std::ptrdiff_t(i) + 1, blend.begin(), blend.end());
        // Skips the inserted poses, so the loop goes on at q and does not blend the blend.
        i += blend.size();
    }

    // Done after the blending, so that m_front and m_rear keep the same indices as m_poses; Run
    // relies on it.
    for (const PFVPntDir& p : m_poses)
    {
        const float cs = std::cos(p.angle), sn = std::sin(p.angle);
        m_front.push_back(PFVPoint2{C * p.x + V * cs, C * p.y + V * sn});
        m_rear.push_back(PFVPoint2{C * p.x - REAR_RATIO * V * cs, C * p.y - REAR_RATIO * V * sn});
    }
}

void spPFVSmoother::Follow(const PFVPoint2& origin, float angle, float C, float V)
{
    m_followFront.clear();
    m_followReference.clear();
    m_followRear.clear();
    // The three tracks start with one point each and grow together, so one index gives the
    // vehicle's front, reference and rear at the same moment.
    m_followReference.push_back(origin);
    const PFVPoint2 front{origin.x + V * std::cos(angle), origin.y + V * std::sin(angle)};
    m_followFront.push_back(front);
    m_followRear.push_back(PFVPoint2{2.0f * origin.x - front.x, 2.0f * origin.y - front.y});
    if (m_poses.empty())
        return;
    const size_t last = m_poses.size() - 1;
    size_t i = 0;
    while (i < last)
    {
        const bool forward = m_poses[i].direction == 1;
        const size_t end = Run(i, C, V, forward);
        i = end > i ? end : i + 1;
    }
}

// Places a point each follower step along the master track, the front when driving forward and the
// rear in reverse, and pulls the other two points after it. It starts from the last points of the
// previous run; a remainder shorter than a step gives no point.
size_t spPFVSmoother::Run(size_t i, float C, float V, bool forward)
{
    const size_t last = m_poses.size() - 1;
    size_t j = i;
    while (j < last && (m_poses[j].direction == 1) == forward)
        ++j;
    const std::vector<PFVPoint2>& master = forward ? m_front : m_rear;
    const float step = s_followerStep * C;
    const float w = s_smoothWeight;
    const float q = REAR_RATIO;
    if (step <= 0.0f)
        return j;
    float target = step, travelled = 0.0f;
    size_t k = i;
    while (k < j)
    {
        const float e = Distance(master[k], master[k + 1]);
        // Edges that end before the target are passed over, including those of zero length, so the
        // division below never has e = 0. With edges of 30 and 100 and a target of 50, the first
        // is passed and f = (50 - 30) / 100 = 0.2.
        if (target >= travelled + e)
        {
            travelled += e;
            ++k;
            continue;
        }
        const float f = (target - travelled) / e;
        const PFVPoint2 M{master[k].x + f * (master[k + 1].x - master[k].x),
                          master[k].y + f * (master[k + 1].y - master[k].y)};
        const PFVPoint2 F = m_followFront.back();
        const PFVPoint2 R = m_followReference.back();
        const PFVPoint2 B = m_followRear.back();
        PFVPoint2 F2, R2, B2;
        if (forward)
        {
            // The weight is the share of the old gap that remains: with 0.1, a front at 0 drawn to
            // 50 gets to 45.
            F2 = PFVPoint2{M.x + w * (F.x - M.x), M.y + w * (F.y - M.y)};
            const float d = Distance(R, F2);
            // The leash: the reference stays on the line to its old place but exactly V from the
            // new front. If both coincide there is no direction to keep, so it stays put.
            R2 = d > 0.0f ? PFVPoint2{F2.x + (R.x - F2.x) * V / d, F2.y + (R.y - F2.y) * V / d} : R;
            B2 = PFVPoint2{R2.x + q * (R2.x - F2.x), R2.y + q * (R2.y - F2.y)};
        }
        else
        {
            // The same in mirror image: the rear leads and the front is extrapolated through the
            // reference.
            B2 = PFVPoint2{M.x + w * (B.x - M.x), M.y + w * (B.y - M.y)};
            const float d = Distance(R, B2);
            R2 = d > 0.0f ? PFVPoint2{B2.x + (R.x - B2.x) * q * V / d, B2.y + (R.y - B2.y) * q * V / d} : R;
            F2 = PFVPoint2{R2.x + (R2.x - B2.x) / q, R2.y + (R2.y - B2.y) / q};
        }
        m_followFront.push_back(F2);
        m_followReference.push_back(R2);
        m_followRear.push_back(B2);
        target += step;
    }
    return j;
}

void spPFVSmoother::BuildElements(float C)
{
    m_elements.clear();
    m_arcs.clear();
    m_cursor = 0;
    if (C <= 0.0f)
        return;
    for (size_t k = 0; k + 1 < m_followReference.size(); ++k)
    {
        const PFVPoint2& R0 = m_followReference[k];
        const PFVPoint2& R1 = m_followReference[k + 1];
        const PFVPoint2& F0 = m_followFront[k];
        PFVSegment s;
        s.x0 = R0.x / C + 0.5f;
        s.y0 = R0.y / C + 0.5f;
        s.x1 = R1.x / C + 0.5f;
        s.y1 = R1.y / C + 0.5f;
        const float a = std::atan2(R1.y - R0.y, R1.x - R0.x);
        const float b = std::atan2(F0.y - R0.y, F0.x - R0.x);
        // Compares the motion with the vehicle's axis at the start of the piece. The cosine is
        // immune to the jump at pi: angles of 3.1 and -3.1 differ by 6.2, whose cosine is near 1,
        // so this is forward.
        if (std::cos(a - b) > 0.0f)
        {
            s.direction = 1;
            s.angle = a;
        }
        else
        {
            s.direction = -1;
            s.angle = NormalizeAngle(a + kPi);
        }
        m_elements.push_back(s);
    }
}

const PFVSegment* spPFVSmoother::NextElement()
{
    if (m_cursor >= m_elements.size())
        return nullptr;
    // The pointer leads into m_elements and holds until the next BuildElements, which also rewinds
    // the cursor.
    const PFVSegment* s = &m_elements[m_cursor++];
    m_lastEnd = PFVPoint2{s->x1, s->y1};
    return s;
}
