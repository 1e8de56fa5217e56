#pragma once
// A named camera: position, target, up vector, roll and lens, turned into the view and projection
// matrices the device draws with. Right-handed view; the projection's depth runs 0 to 1.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/math/mmFrustum.h"
#include "KXLIB/math/mmIntersect.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"

class kxStreamIO;
class mgViewport;

class mgCamera
{
public:
    static constexpr uint32_t VERSION = 102;

    mgCamera();
    virtual ~mgCamera() = default;

    const kxString& GetName() const { return m_name; }
    void SetName(const kxString& name) { m_name = name; }

    // view = look-at, then a turn about the view axis by -roll; projection orthographic or perspective.
    void UpdateMatrices();
    // UpdateMatrices, then the global engine takes both matrices and sets them on the device.
    void Apply();
    // Screen position of a world point: x and y as fractions of the screen (y down), z the depth.
    void Project(const mmPnt3<float>& point, mmPnt3<float>& out);
    void SetProjection(float fov, float aspect, float nearDist, float farDist);
    float GetVerticalFov() const; // 2 atan(tan(fov / 2) / aspect)
    mmPnt3<float> GetViewDirection() const; // normalise(target - position)
    mmPnt3<float> GetSideVector() const;    // normalise(up x direction): the camera's left
    // The ray from the camera through a screen point (pixels) of the viewport.
    void GetPickRay(mmLine& ray, const mmPnt3<float>& screenPoint, const mgViewport& viewport) const;
    void GetFrustum(mmFrustum& frustum) const;
    // Version (102 written), name, position, target, up, view and projection, fov, aspect, near, far;
    // roll from version 101; the orthographic flag and scale from 102. Older streams leave the fields
    // they lack as they were. False when the stream is short.
    bool Serialize(kxStreamIO& stream);

    mmPnt3<float> position;
    mmPnt3<float> target;
    mmPnt3<float> up;
    float roll = 0.0f; // radians
    mmMatrix44 view;
    mmMatrix44 projection;
    float fov = 0.0f;    // horizontal, radians
    float aspect = 1.0f; // width / height
    float nearDist = 1.0f;
    float farDist = 1000.0f;
    bool orthographic = false;
    float orthoScale = 1.0f; // view height in world units

private:
    bool MoveFields(kxStreamIO& stream);

    kxString m_name;
};
