#pragma once
// Finds the collision planes of a particle emitter once, when its node is set up: random rays cast
// from the emitter into the upper half space of each nearby mesh; the plane of each nearest hit
// (further than 1 from the origin) is a candidate, planes that agree (normals within 0.99, distances
// within 1) count as one, and Finish keeps those hit most. Lives while the node builds its planes.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPlane.h"
#include "KXLIB/math/mmSphere.h"

#include <cstdint>
#include <vector>

class sysPlaneCollector
{
public:
    struct Candidate
    {
        mmPlane plane;
        uint32_t hits;
    };

    // Casts rayCount rays from the emitter (world) against the mesh's triangles (16-bit index
    // triples into positions, mesh space, placed by world); indices past the positions are skipped.
    void CastRays(const mmPnt3<float>& emitter, const mmSphere& search, const mmPnt3<float>* positions,
                  uint32_t positionCount, const uint16_t* indices, uint32_t indexCount, const mmMatrix44& world,
                  uint32_t rayCount);
    void AddPlane(const mmPlane& plane);
    // The best planes into out (appended), at most maxCount; dropHorizontal removes floors and
    // ceilings first. Planes further from the origin than the search radius are dropped.
    void Finish(kxVector<mmPlane>& out, uint32_t maxCount, bool dropHorizontal);

    const std::vector<Candidate>& GetCandidates() const { return m_candidates; }
    void SetOrigin(const mmPnt3<float>& origin, const mmSphere& search)
    {
        m_origin = origin;
        m_search = search;
    }

private:
    mmSphere m_search;
    mmPnt3<float> m_origin; // world
    std::vector<Candidate> m_candidates;
};
