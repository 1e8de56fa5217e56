/*
 * Turns random rays into a short list of collision planes. CastRays takes the emitter into mesh
 * space, where the triangles need no transform, and hands the nearest hit of each ray to AddPlane
 * as a world-space plane; AddPlane counts repeats in m_candidates. Candidates pile up over the
 * calls, so cast against each mesh first and call Finish last. Finish measures from the origin and
 * radius that the latest CastRays or SetOrigin stored.
 */
#include "KXLIB/Graph3D/Particle/sysPlaneCollector.h"

#include "KXLIB/Graph3D/Particle/sysSystemMdl.h"

#include <algorithm>
#include <cmath>

namespace
{
// Distance along the ray (unit direction) to the triangle, or a negative value when it misses.
float RayTriangle(const mmPnt3<float>& origin, const mmPnt3<float>& dir, const mmPnt3<float>& a,
                  const mmPnt3<float>& b, const mmPnt3<float>& c)
{
    // Solves origin + d * dir = a + u * e1 + v * e2 by cross products (Moller-Trumbore). The point
    // lies inside when u >= 0, v >= 0 and u + v <= 1. The sign of det is not tested, so both sides
    // of a triangle are hit.
    const mmPnt3<float> e1 = b - a;
    const mmPnt3<float> e2 = c - a;
    mmPnt3<float> p;
    mmPnt3<float>::Cross(p, dir, e2);
    const float det = mmPnt3<float>::Dot(e1, p);
    // A determinant near 0 means a ray parallel to the triangle, or a triangle without area;
    // dividing by it would give a useless distance.
    if (std::fabs(det) < 1e-12f)
        return -1.0f;
    const float inv = 1.0f / det;
    const mmPnt3<float> t = origin - a;
    const float u = mmPnt3<float>::Dot(t, p) * inv;
    if (u < 0.0f || u > 1.0f)
        return -1.0f;
    mmPnt3<float> q;
    mmPnt3<float>::Cross(q, t, e1);
    const float v = mmPnt3<float>::Dot(dir, q) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return -1.0f;
    return mmPnt3<float>::Dot(e2, q) * inv;
}
} // namespace

void sysPlaneCollector::CastRays(const mmPnt3<float>& emitter, const mmSphere& search, const mmPnt3<float>* positions,
                                 uint32_t positionCount, const uint16_t* indices, uint32_t indexCount,
                                 const mmMatrix44& world, uint32_t rayCount)
{
    // Stored before the inverse can fail, so that Finish has its origin even when this mesh is
    // skipped.
    m_origin = emitter;
    m_search = search;
    mmMatrix44 inverse;
    if (!inverse.SetInverse(world))
        return;
    mmPnt3<float> origin;
    mmTransformPoint(origin, inverse, emitter);
    for (uint32_t ray = 0; ray < rayCount; ++ray)
    {
        // z stays in 0 .. 1, x and y in -1 .. 1: draws of 0.5, 0.5 and 1 give (1, 0, 0.5),
        // normalised to about (0.89, 0, 0.45).
        const float z = sysSystemMdl::s_Draw();
        const float y = 2.0f * sysSystemMdl::s_Draw() - 1.0f;
        const float x = 2.0f * sysSystemMdl::s_Draw() - 1.0f;
        const mmPnt3<float> dir = mmNormalize(mmPnt3<float>(x, y, z));
        if (dir.SquaredLength() == 0.0f)
            continue;
        float nearest = -1.0f;
        uint32_t hit = 0;
        for (uint32_t i = 0; i + 2 < indexCount; i += 3)
        {
            const uint16_t i0 = indices[i], i1 = indices[i + 1], i2 = indices[i + 2];
            if (i0 >= positionCount || i1 >= positionCount || i2 >= positionCount)
                continue;
            const float d = RayTriangle(origin, dir, positions[i0], positions[i1], positions[i2]);
            // The limit of 1 drops misses, which are negative, along with surfaces right at the
            // emitter. A negative nearest means no hit so far.
            if (d > 1.0f && (nearest < 0.0f || d < nearest))
            {
                nearest = d;
                hit = i;
            }
        }
        if (nearest < 0.0f)
            continue;
        mmPnt3<float> a, b, c;
        mmTransformPoint(a, world, positions[indices[hit]]);
        mmTransformPoint(b, world, positions[indices[hit + 1]]);
        mmTransformPoint(c, world, positions[indices[hit + 2]]);
        AddPlane(mmPlane(a, b, c));
    }
}

void sysPlaneCollector::AddPlane(const mmPlane& plane)
{
    // Normals must agree within about 8 degrees. The first plane found stands for its group and is
    // not averaged; planes facing opposite ways stay apart.
    for (Candidate& candidate : m_candidates)
        if (mmPnt3<float>::Dot(candidate.plane.normal, plane.normal) > 0.99f &&
            std::fabs(candidate.plane.distance - plane.distance) < 1.0f)
        {
            ++candidate.hits;
            return;
        }
    m_candidates.push_back(Candidate{plane, 1});
}

void sysPlaneCollector::Finish(kxVector<mmPlane>& out, uint32_t maxCount, bool dropHorizontal)
{
    std::vector<Candidate> kept;
    for (const Candidate& c : m_candidates)
    {
        if (dropHorizontal && (c.plane.normal.z > 0.98f || -c.plane.normal.z > 0.98f))
            continue;
        // Only the radius of the search sphere counts here, not its centre.
        if (std::fabs(mmPnt3<float>::Dot(m_origin, c.plane.normal) - c.plane.distance) > m_search.radius)
            continue;
        kept.push_back(c);
    }
    // Stable, so that planes with equal hits keep the order in which they were found.
    std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) { return a.hits > b.hits; });
    uint32_t threshold = 0;
    uint32_t added = 0;
    for (const Candidate& c : kept)
    {
        if (added >= maxCount)
            break;
        // Each plane taken sets the bar for the next at a quarter of its hits. With 40, 12 and 3
        // hits, 40 sets the bar to 10, 12 passes and sets it to 3, and 3 is not above 3, so two
        // planes are kept.
        if (c.hits > threshold)
        {
            out.push_back(c.plane);
            ++added;
            threshold = c.hits / 4;
        }
    }
}
