#pragma once
// The engine's world-space debug drawer: lines, spheres and boxes in one colour, drawn at once as
// unlit line lists with the device's current view and projection (the world transform is set to the
// identity; points are transformed here). While it draws, lighting is off and texture stage 0 takes
// the vertex colour; both are restored afterwards. Main thread only.
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"

class mmSphere;
class pl3DDevice;

class mgDraw3D
{
public:
    explicit mgDraw3D(pl3DDevice* device); // not owned; without a device nothing is drawn
    virtual ~mgDraw3D();
    mgDraw3D(const mgDraw3D&) = delete;
    mgDraw3D& operator=(const mgDraw3D&) = delete;

    virtual void DrawLine(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& colour); // cm
    // Three great circles (in the XY, XZ and YZ planes) of the sphere, 32 segments each.
    virtual void DrawSphere(const mmPnt3<float>& centre, float radius, const mgColor& colour);
    virtual void DrawBoundingSphere(const mmSphere& sphere, const mgColor& colour);
    // The twelve edges of the box with corners p0 and p1 (its own space) placed by the matrix.
    virtual void DrawBoxPair(const mmMatrix44& matrix, const mmPnt3<float>& p0, const mmPnt3<float>& p1,
                             const mgColor& colour);

    pl3DDevice* GetDevice() const { return m_device; }

private:
    // Draws pairs of points (line list) in the colour.
    void DrawLines(const mmPnt3<float>* points, uint32_t count, const mgColor& colour);

    pl3DDevice* m_device;
};
