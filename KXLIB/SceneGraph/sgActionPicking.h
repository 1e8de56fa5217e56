#pragma once
// The picking action: walks a graph with a ray and collects the nodes whose picking callback
// reports a hit (SetHit), keeping the nearest one by the squared distance from its world sphere's
// centre to the ray origin; callbacks that find the exact hit add its point and normal (in the hit
// node's own space) with AddHitPoint, so that the hit nodes, points and normals run in parallel.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"
#include "KXLIB/math/mmPnt3.h"

class sgActionPicking : public sgIActionDepthFirst
{
public:
    explicit sgActionPicking(int32_t maxClassId); // no ray, nothing hit, pick all on

    // Copies the ray (origin, direction) and forgets the nearest node (nearest distance FLT_MAX).
    void SetRay(const mmPnt3<float>& origin, const mmPnt3<float>& direction);
    void Clear(); // empties the hit nodes, points and normals
    // With pick all off, a traversal stops descending once a nearest node exists. Otherwise runs the
    // node's callback with a fresh hit word; a node reported hit is appended to the hit nodes and
    // becomes the nearest when its world sphere's centre is strictly nearer to the origin.
    bool Action(sgINode& node) override;
    // For callbacks: report the visited node as hit.
    void SetHit() { m_hit = true; }
    // For callbacks that test several nodes: the nearest test with d and an append to the hit nodes.
    void AddHit(sgINode* node, float squaredDistance);
    void AddHitPoint(const mmPnt3<float>& point, const mmPnt3<float>& normal);

    void SetPickAll(bool on) { m_pickAll = on ? 1 : 0; }
    const mmPnt3<float>& GetRayOrigin() const { return m_origin; }
    const mmPnt3<float>& GetRayDirection() const { return m_direction; }
    sgINode* GetNearest() const { return m_nearest; }
    const kxVector<sgINode*>& GetHitNodes() const { return m_hitNodes; }
    const kxVector<mmPnt3<float>>& GetHitPoints() const { return m_hitPoints; }
    const kxVector<mmPnt3<float>>& GetHitNormals() const { return m_hitNormals; }

private:
    mmPnt3<float> m_origin;
    mmPnt3<float> m_direction;
    sgINode* m_nearest;
    kxVector<sgINode*> m_hitNodes;
    kxVector<mmPnt3<float>> m_hitPoints;
    kxVector<mmPnt3<float>> m_hitNormals;
    float m_nearestDistance;
    uint8_t m_pickAll;
    bool m_hit;
};
