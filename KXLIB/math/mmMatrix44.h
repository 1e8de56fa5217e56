#pragma once
// 4x4 single-precision matrix for row vectors (p' = p · M, so in A · B the transform A applies first),
// stored row by row. Rows 0, 1 and 2 are the X, Y and Z axes of the frame it describes and row 3 its
// translation (m[3][0..2]); points transform without division by w. Right-handed; the engine's forward
// axis is -Y, so the Y-axis accessors store and read the axis negated. Angles in radians, positions in cm.
// Operations with a D3DX counterpart give that function's published result.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/math/mmPnt3.h"

class kxStreamIO;
struct mmQuaternion;

struct mmMatrix44
{
    mmMatrix44();                                   // all 16 elements 0
    bool operator!=(const mmMatrix44& b) const;     // true when any element differs (exact compare)

    [[nodiscard]] bool Serialize(kxStreamIO& stream);             // 64 bytes row by row, one element; true when it moved
    // Appends "\n", then each row as its four elements "%g," and "\n".
    void Dump(kxString& out) const;

    void SetIdentity();
    void SetTranslationMatrix(const mmPnt3<float>& v);  // identity with row 3 = v
    void SetTranslation(const mmPnt3<float>& v);        // row 3 = v, the rest unchanged
    void GetTranslation(mmPnt3<float>& out) const;      // out = row 3

    void SetXAxis(const mmPnt3<float>& v);              // row 0 = v
    void SetYAxisNegated(const mmPnt3<float>& v);       // row 1 = -v (v is the forward axis)
    void SetZAxis(const mmPnt3<float>& v);              // row 2 = v
    void GetXAxis(mmPnt3<float>& out) const;            // out = row 0
    void GetYAxisNegated(mmPnt3<float>& out) const;     // out = -row 1 (the forward axis)
    void GetZAxis(mmPnt3<float>& out) const;            // out = row 2

    void SetScaling(float x, float y, float z);         // D3DXMatrixScaling
    void SetRotationX(float angle);                     // D3DXMatrixRotationX, radians
    void SetRotationY(float angle);                     // D3DXMatrixRotationY, radians
    void SetRotationZ(float angle);                     // D3DXMatrixRotationZ, radians
    void SetRotationAxis(const mmPnt3<float>& axis, float angle); // D3DXMatrixRotationAxis; axis need not be unit
    void SetRotationQuaternion(const mmQuaternion& q);  // D3DXMatrixRotationQuaternion; q should be unit
    // D3DXMatrixLookAtRH: the right-handed view matrix of a camera at eye looking at `at` (cm).
    void SetLookAtRH(const mmPnt3<float>& eye, const mmPnt3<float>& at, const mmPnt3<float>& up);
    void SetTranspose(const mmMatrix44& m);             // D3DXMatrixTranspose; m may be this
    bool SetInverse(const mmMatrix44& m);               // D3DXMatrixInverse; false (this unchanged) when singular

    void SetProduct(const mmMatrix44& a, const mmMatrix44& b); // this = b · a: b applies first; a, b may be this
    void PreMultiply(const mmMatrix44& m);              // this = m · this: m applies first
    void Translate(const mmPnt3<float>& v);             // this = T(v) · this
    void Scale(const mmPnt3<float>& v);                 // this = S(v) · this
    void RotateX(float angle);                          // this = Rx(angle) · this, radians
    void RotateY(float angle);                          // this = Ry(angle) · this, radians
    void RotateZ(float angle);                          // this = Rz(angle) · this, radians

    // this = S(scale) · R(rotation), row 3 = translation: scale, then rotate, then move.
    void SetTransform(const mmPnt3<float>& translation, const mmQuaternion& rotation, const mmPnt3<float>& scale);
    void SetAxesScale(const mmPnt3<float>& v);          // rows 0, 1, 2 rescaled to lengths v.x, v.y, v.z; a zero row stays
    // Right-handed perspective projection (depth 0..1) from the horizontal field of view (radians),
    // aspect = width / height and the near and far distances (cm, near < far).
    void SetPerspective(float horizontalFov, float aspect, float nearDist, float farDist);
    // D3DXMatrixOrthoRH: right-handed orthographic projection (depth 0..1) of a view width x height (cm).
    void SetOrthoRH(float width, float height, float nearDist, float farDist);
    void OffsetNearFar(float dNear, float dFar);        // moves near and far of a SetPerspective matrix (cm)
    // Rotation turning the direction origin->p1 into the direction origin->p2, with translation origin.
    void SetFromTwoDirections(const mmPnt3<float>& origin, const mmPnt3<float>& p1, const mmPnt3<float>& p2);

    float m[4][4]; // m[row][column]
};

// out = (p, 1) · M, first three components (no division by w).
void mmTransformPoint(mmPnt3<float>& out, const mmMatrix44& matrix, const mmPnt3<float>& point);
// Screen position of a world point: x and y as fractions of the screen (0..1, y growing downwards),
// z the projected depth. A point with clip w = 0 is not divided.
void mmProjectToScreen(const mmMatrix44& view, const mmMatrix44& projection, const mmPnt3<float>& point,
                       mmPnt3<float>& out);
