#pragma once
// Geometry helpers of the graphic elements shared by many subsystems: bounding boxes of scene nodes
// and the conversions between matrices, quaternions and angles. Single precision, radians, row
// vectors (p' = p · M).
#include "GRAPHIC/GraphicElement/geTransform.h"
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmQuaternion.h"

class sgINode;

// The node's local box (24 bytes: min and max corners); the zero box when the node is null or not a
// graphic node.
void geGetBoundingBox(mmAABB& out, sgINode* node);
// (pitch, yaw, roll) of a unit quaternion.
mmPnt3<float> geQuaternionToAngles(const mmQuaternion& q);
// The angles of a matrix's rotation (its quaternion, normalised).
mmPnt3<float> geMatrixToAngles(const mmMatrix44& matrix);
// Position = translation, angles = geMatrixToAngles, reference point = position.
void geMatrixToTransform(const mmMatrix44& matrix, geTransform& out);
// Identity, then rotations about y by yaw, about x by pitch and about z by roll, each applied before
// the previous ones (points turn about z, then x, then y), then the translation row = position.
void geTransformToMatrix(mmMatrix44& out, const geTransform& transform);
