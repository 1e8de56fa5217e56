#pragma once
// One manoeuvre of a fire vehicle: an initial circular arc, a straight segment and a final circular
// arc, each part driven forward or in reverse. The points of a manoeuvre are the vehicle's rear-axle
// points; the entity stands the back wheel distance ahead of it along its heading. Centimetres and
// radians, headings from +x counter-clockwise.
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

// The angle reduced into [0, 2 pi); NaN gives 0, and so does anything within 1e-8 of 0 or 2 pi.
float spNormalizeAngle(float angle);

// A circular arc of a manoeuvre.
struct PFVArc
{
    static constexpr uint32_t REVERSE = 0x1; // the vehicle faces against the direction of travel
    static constexpr uint32_t CCW = 0x2;     // the angle grows from start to end

    uint32_t flags = 0;
    float cx = 0.0f, cy = 0.0f, cz = 0.0f;
    float radius = 0.0f;
    float start = 0.0f, end = 0.0f; // radians

    bool IsReverse() const { return (flags & REVERSE) != 0; }
    bool IsCCW() const { return (flags & CCW) != 0; }
    float Sweep() const; // in [0, 2 pi)
    float Length() const { return Sweep() * radius; }
    bool IsEmpty() const { return Length() == 0.0f; }
    // The point and the vehicle's heading at the fraction t of the arc.
    mmPnt3<float> PointAt(float t) const;
    float TangentAt(float t) const;
    // Keeps the fraction f of the sweep from the start.
    void Shorten(float f);
};

// A vehicle pose: rear-axle point and heading; forward tells the driving direction at that point.
struct spVehiclePose
{
    mmPnt3<float> point;
    float heading = 0.0f;
    bool forward = true;
};

struct spManoeuvre
{
    PFVArc finalArc;
    PFVArc initialArc;
    uint8_t straightForward = 1;
    float straightLength = 0.0f;
    mmPnt3<float> straightDirection; // unit vector, end of the initial arc to the start of the final arc
    float reverseWeight = 1.0f;      // cost factor of reverse driving
    float turnBackCost = 0.0f;       // cost of a change of driving direction
    float extraCost = 0.0f;
    uint8_t extraTurn = 0;           // 1 adds the turn-back cost once more

    float Length() const { return initialArc.Length() + straightLength + finalArc.Length(); }
    bool IsEmpty() const { return Length() == 0.0f; }
    // Fractions of the length: the end of the initial arc and the start of the final arc.
    float FirstFraction() const;
    float LastStart() const;
    // The pose at progress p in [0, 1].
    spVehiclePose PoseAt(float p) const;
    // The rear-axle point at the end.
    mmPnt3<float> EndPoint() const { return PoseAt(1.0f).point; }
    // Driving direction of the first non-empty part (forward when the manoeuvre is empty).
    bool StartsForward() const;
    // Whether some part runs in reverse, and whether the direction changes within.
    bool HasReverse() const;
    bool ChangesDirection() const;
    float Cost() const;
    // Keeps the fraction c of the length from the start (0 < c < 1).
    void CutAt(float c);
    // Clears everything but the reverse weight and the turn-back cost.
    void ClearKeepingCosts();

    // The cheapest manoeuvre between two poses (start and end points with headings h0, h1) at turning
    // radius R, the end moved by endOffset along the end heading; m's reverse weight and turn-back cost
    // are the caller's. True when one exists.
    static bool BestManoeuvre(spManoeuvre& m, float R, const mmPnt3<float>& start, float h0, const mmPnt3<float>& end,
                              float h1, float endOffset);
    // One arc-straight-arc candidate with the driving direction and turn of each part given.
    static bool Construct(spManoeuvre& m, float R, const mmPnt3<float>& start, float h0, const mmPnt3<float>& end,
                          float h1, float endOffset, bool initialReverse, bool initialCCW, bool straightForward,
                          bool finalReverse, bool finalCCW);
    // A single arc or a straight that brings the point reach ahead of the rear axle (at S, heading h)
    // onto G; the arc radius is at least R. False when impossible.
    static bool ManoeuvreToPoint(spManoeuvre& m, float R, const mmPnt3<float>& S, float h, const mmPnt3<float>& G,
                                 float reach);
    // A straight piece from a to b, driven forward or in reverse (used for smoothed trajectories).
    static bool Straight(spManoeuvre& m, const mmPnt3<float>& a, const mmPnt3<float>& b, bool forward);
};
