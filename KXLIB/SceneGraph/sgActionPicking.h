#pragma once
// The picking action: walks a graph with a ray and collects the nodes whose picking callback
// reports a hit (bit value 2 of the result word, SetHit), keeping the nearest one by the squared
// distance from its world sphere's centre to the ray origin; callbacks that find the exact hit add
// its point and normal (in the hit node's own space) with AddHitPoint.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"
#include "KXLIB/math/mmIntersect.h"
#include "KXLIB/math/mmPnt3.h"

class sgActionPicking : public sgIActionDepthFirst
{
public:
    static constexpr uint32_t HIT = 2; // bit value of the result word that reports a hit

    explicit sgActionPicking(int32_t maxClassId); // no ray, nothing hit, pick all on

    // Copies the ray (origin, direction) and forgets the nearest node (nearest distance FLT_MAX).
    void SetRay(const mmPnt3<float>& origin, const mmPnt3<float>& direction);
    void SetRay(const mmLine& ray) { SetRay(ray.origin, ray.direction); }
    void Clear(); // empties the hit nodes, points and normals
    // With pick all off, once a nearest node exists every node answers false at once. Otherwise runs
    // the node's callback with a fresh result word (true without a callback); a node reported hit is
    // appended to the hit nodes and becomes the nearest when its world sphere's centre is strictly
    // nearer to the origin. With pick tracing on, one trace line per node and the visit counted.
    bool Action(sgINode& node) override;
    // For callbacks: the result word of the visited node; SetHit sets its hit bit.
    uint32_t& GetResultWord() { return m_result; }
    void SetHit() { m_result |= HIT; }
    // For callbacks that test several nodes: the nearest test with d (strictly smaller wins) and an
    // append to the hit nodes.
    void AddHit(sgINode* node, float squaredDistance);
    void AddHitPoint(const mmPnt3<float>& point, const mmPnt3<float>& normal);

    void SetPickAll(bool on) { m_pickAll = on ? 1 : 0; }
    bool GetPickAll() const { return m_pickAll != 0; }
    const mmPnt3<float>& GetRayOrigin() const { return m_origin; }
    const mmPnt3<float>& GetRayDirection() const { return m_direction; }
    sgINode* GetNearest() const { return m_nearest; }
    float GetNearestSquaredDistance() const { return m_nearestDistance; } // FLT_MAX when nothing was hit
    const kxVector<sgINode*>& GetHitNodes() const { return m_hitNodes; }
    const kxVector<mmPnt3<float>>& GetHitPoints() const { return m_hitPoints; }
    const kxVector<mmPnt3<float>>& GetHitNormals() const { return m_hitNormals; }

    // Graphic picking (class 4): a hidden graphic answers false with its subtree; any other is never
    // a hit itself and answers true.
    static bool PickGraphic(sgINode& node, sgIActionDepthFirst& action);

private:
    mmPnt3<float> m_origin;
    mmPnt3<float> m_direction;
    sgINode* m_nearest;
    kxVector<sgINode*> m_hitNodes;
    kxVector<mmPnt3<float>> m_hitPoints;
    kxVector<mmPnt3<float>> m_hitNormals;
    float m_nearestDistance;
    uint8_t m_pickAll;
    uint32_t m_result;
};
