#pragma once
// Turns the lattice path of a fire vehicle (cell-to-cell moves at 45-degree headings) into a track it
// can drive: short blend curves where the heading changes, a front and a rear point along the poses,
// and a follower (the "petit chien", a little dog on a leash) that trails them with a lag at the
// vehicle's length; the followed reference track is cut into straight elements, each driven forward
// or backward.
#include "SIMU/SimuPath/spManoeuvre.h"
#include "SIMU/SimuPath/spPFV.h"

#include <cstdint>
#include <vector>

class spPFVData;

// A pose of the smoothing, in cells: angle in radians, direction 1 forward, -1 backward.
struct PFVPntDir
{
    float x = 0.0f, y = 0.0f, angle = 0.0f;
    int32_t direction = 1;
};

struct PFVElt
{
    virtual ~PFVElt() = default;
    virtual bool IsSegment() const = 0;
};

// A straight element, in cell units with the cell centre at +0.5; angle is the heading kept along it.
struct PFVSegment : PFVElt
{
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    float angle = 0.0f;
    int32_t direction = 1;
    bool IsSegment() const override { return true; }
};

struct PFVPoint2
{
    float x = 0.0f, y = 0.0f;
};

class spPFVSmoother
{
public:
    // The smoothing settings ("SMOOTHING"): weight of the follower's lag, turn accumulation (kept for
    // the settings, not used) and the follower's step in cells.
    static inline float s_smoothWeight = 0.1f;
    static inline float s_cumulTurn = 0.05f;
    static inline float s_followerStep = 0.5f;
    static constexpr float REAR_RATIO = 1.0f;

    static float NormalizeAngle(float angle) { return spNormalizeAngle(angle); }

    void SetData(spPFVData* data) { m_data = data; }

    // Poses from the lattice path (origin in world units, start angle, cell size C, vehicle length V in
    // world units), with blend curves, and the front and rear point of each.
    void BuildPointLists(const std::vector<PFVPos>& path, const PFVPoint2& origin, float angle, float C, float V);
    void Follow(const PFVPoint2& origin, float angle, float C, float V);
    void BuildElements(float C);
    // The next element, or null after the last.
    const PFVSegment* NextElement();

    const std::vector<PFVPntDir>& GetPoses() const { return m_poses; }
    const std::vector<PFVPoint2>& GetReferenceTrack() const { return m_followReference; }
    const std::vector<PFVPoint2>& GetFrontTrack() const { return m_followFront; }
    const std::vector<PFVPoint2>& GetRearTrack() const { return m_followRear; }
    const std::vector<PFVSegment>& GetElements() const { return m_elements; }

private:
    // One run of poses i .. in one direction; returns where it ended.
    size_t Run(size_t i, float C, float V, bool forward);

    spPFVData* m_data = nullptr;
    std::vector<PFVSegment> m_elements;
    std::vector<PFVArc> m_arcs;
    PFVPoint2 m_lastEnd;
    size_t m_cursor = 0;
    std::vector<PFVPoint2> m_front, m_rear;
    std::vector<PFVPoint2> m_followFront, m_followReference, m_followRear;
    std::vector<PFVPntDir> m_poses;
};
