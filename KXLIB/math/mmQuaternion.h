#pragma once
// Rotation quaternion in the D3DX layout (x, y, z, w); a unit quaternion for rotation by angle a about
// unit axis n is (n · sin(a/2), cos(a/2)), matching the row-vector matrices of mmMatrix44.

struct mmMatrix44;
class kxStreamIO;
template <typename T>
struct mmPnt3;

struct mmQuaternion
{
    mmQuaternion() : x(0), y(0), z(0), w(1) {}      // the identity rotation
    mmQuaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    void SetIdentity() { x = y = z = 0.0f, w = 1.0f; } // (0, 0, 0, 1)
    // D3DXQuaternionRotationAxis: rotation by angle (radians) about the axis, which need not be unit
    // length (a zero axis gives the zero vector part).
    void SetRotationAxis(const mmPnt3<float>& axis, float angle);
    // x, y, z, w as one 16-byte block; true when the block moved.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);
    void FromMatrix(const mmMatrix44& m);            // D3DXQuaternionRotationMatrix of the upper 3x3 rotation
    void Normalize();                                // D3DXQuaternionNormalize in place; the zero quaternion stays zero
    // D3DXQuaternionSlerp from a (t = 0) to b (t = 1) along the shorter arc; a, b may be this.
    void Blend(const mmQuaternion& a, const mmQuaternion& b, float t);

    float x;
    float y;
    float z;
    float w;
};
