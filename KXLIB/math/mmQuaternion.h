#pragma once
// Rotation quaternion in the D3DX layout (x, y, z, w); a unit quaternion for rotation by angle a about
// unit axis n is (n · sin(a/2), cos(a/2)), matching the row-vector matrices of mmMatrix44.

struct mmMatrix44;

struct mmQuaternion
{
    mmQuaternion() : x(0), y(0), z(0), w(1) {}      // the identity rotation
    mmQuaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    void FromMatrix(const mmMatrix44& m);            // D3DXQuaternionRotationMatrix of the upper 3x3 rotation
    void Normalize();                                // D3DXQuaternionNormalize in place; the zero quaternion stays zero
    // D3DXQuaternionSlerp from a (t = 0) to b (t = 1) along the shorter arc; a, b may be this.
    void Blend(const mmQuaternion& a, const mmQuaternion& b, float t);

    float x;
    float y;
    float z;
    float w;
};
