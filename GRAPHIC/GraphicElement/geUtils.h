#pragma once
// Geometry helpers of the graphic elements shared by many subsystems: bounding boxes of scene nodes
// and the conversions between matrices, quaternions and angles. Single precision, radians, row
// vectors (p' = p · M).
#include "GRAPHIC/GraphicElement/geTransform.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"
#include "KXLIB/math/mmFrustum.h"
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

class mmSphere;
// The node's local bounding sphere; out is left untouched when the node is null or not a graphic.
void geGetBoundingSphere(mmSphere& out, sgINode* node);
// Whether the sphere's bounding cube overlaps the box (min, max): on each axis centre + r >= min and
// centre - r <= max.
bool geSphereTouchesBox(const mmAABB& box, const mmSphere& sphere);
// The same with the box placed by a world matrix: the sphere's centre is taken into the matrix's
// frame (translation removed, then the transposed rotation), the radius unchanged.
bool geSphereTouchesBoxInFrame(const mmAABB& box, const mmMatrix44& world, const mmSphere& sphere);
// The angles that turn the z axis onto a direction: x = atan2(-d.y, sqrt(d.x^2 + d.z^2)), y =
// atan2(d.x, d.z), each brought into [0, 2 pi); z = 0.
mmPnt3<float> geVectorToAngles(const mmPnt3<float>& direction);

// Whether the ground rectangles of two boxes placed by world matrices overlap (separating axes). Each
// box is taken as centred on its matrix's translation; its x and y extents run along the matrix's
// first two rows. Rectangles that touch exactly overlap. A box flat along an axis is a segment (or a
// point) and is tested as such.
bool geGroundBoxesOverlap(const mmMatrix44& matrixA, const mmAABB& boxA, const mmMatrix44& matrixB, const mmAABB& boxB);
// Whether box B (placed by matrix B) reaches into box A (placed by matrix A): false at once when the
// placements lie farther apart than the two boxes' farthest corners; else B's corners are taken into
// A's frame and B's twelve testing edges (the two rings of four edges at its x ends and a diagonal of
// each side face) are tried in turn against A. An edge counts when it passes through A or either of
// its ends lies inside A. A box B wholly around A, whose edges all pass A by, is not seen.
bool geBoxCrossesBox(const mmMatrix44& matrixA, const mmAABB& boxA, const mmMatrix44& matrixB, const mmAABB& boxB);

// The heading from one point to another in the ground plane: atan2(to.x - from.x, -(to.y - from.y))
// (0 along -y, turning towards +x).
float geHeadingTo(const mmPnt3<float>& from, const mmPnt3<float>& to);
// The elevation of a point seen from another, negative upwards (the X angle of turrets and ladders):
// -atan2(to.z - from.z, horizontal distance).
float geElevationAngle(const mmPnt3<float>& from, const mmPnt3<float>& to);
// The launch of a jet leaving `from` along `direction` that falls onto `to` under the downward
// acceleration g: the horizontal and vertical speeds into speeds.x and speeds.y and the launch speed
// into total. False, outputs untouched, when the target lies at or above the launch elevation, or no
// flight time fits. A horizontal launch leaves total as it was.
bool geComputeBallisticSpeed(const mmPnt3<float>& from, const mmPnt3<float>& to, const mmPnt3<float>& direction,
                             float g, mmPnt3<float>& speeds, float& total);

// A ray: an origin and a unit direction.
struct geRay
{
    mmPnt3<float> origin;
    mmPnt3<float> direction;
};
// The ray taken into the frame of a world matrix (origin fully, direction rotated and normalised) and
// tested against the local box with the engine's line-box test; the local entry point goes to out.
// False when the line misses the box or the matrix has no inverse.
bool geRayBoxHit(mmPnt3<float>& out, const geRay& ray, const mmMatrix44& world, const mmAABB& box);
// Whether the ray reaches the box of the node (its local box placed by its world matrix): true with the
// world entry point in out when that point lies ahead of the origin no farther than sqrt(maxSquared);
// true with out untouched when the entry lies behind and the origin is inside the box; false
// otherwise, for a null node, or a node without a box.
bool geSegmentHitsNodeBox(const geRay& ray, sgINode* node, float maxSquared, mmPnt3<float>& out);

// The quaternion of the angles (pitch about x, yaw about y, roll about z): the yaw-pitch-roll
// rotation (points turn about z, then x, then y, as geTransformToMatrix), normalised.
mmQuaternion geAnglesToQuaternion(float pitch, float yaw, float roll);
// The top of the arc that geComputeBallisticSpeed launches from `from` to `to`: `from` when the arc
// falls from the start, the target itself when the target lies nearer than the top, else the top
// (straight along the direction's ground part). False, out untouched, when no launch reaches the
// target, or without gravity (reported).
bool geComputeBallisticApex(const mmPnt3<float>& from, const mmPnt3<float>& to, const mmPnt3<float>& direction,
                            float g, mmPnt3<float>& out);

// Where the ray (origin, unit direction) enters a world sphere: the hit point taken into the frame of
// the world matrix in localPoint, and that point normalised (the normal of a sphere centred on the
// local origin) in localNormal. False, outputs untouched, when the ray's line misses the sphere or the
// matrix has no inverse.
bool geRaySphereHit(const geRay& ray, const mmSphere& worldSphere, const mmMatrix44& world, mmPnt3<float>& localPoint,
                    mmPnt3<float>& localNormal);
// Whether the ray's line meets the sphere; the distance along the ray to the entry (negative when it
// lies behind the origin) into distance when one is given.
bool geRaySphereDistance(const geRay& ray, const mmSphere& sphere, float* distance);

class sgGraphEngine;
// Whether the frustum sees the node's world bounding sphere; false for a node that is not a graphic
// (a switch answers for its active child).
bool geIsNodeInFrustum(sgINode* node, const mmFrustum& frustum);
// The local box of the mesh with the largest volume below the node (the node included); out is left
// untouched when there is none or every box is flat.
void geGetLargestMeshBox(sgGraphEngine& engine, sgINode* node, mmAABB& out);
// The picking of an actor's whole model with the links picking action (the meshes below it, shown
// or hidden, under graphics and actors that are not hidden): the first impact, in hit order, whose
// world point (taken out of the frame of the mesh it lies on) is no farther than sqrt(maxSquared)
// from the origin goes to out (true). False for a null actor, without the links picking action, with
// no hit or every impact too far.
bool geRayPickActor(const geRay& ray, sgINode* actor, float maxSquared, mmPnt3<float>& out);

// The shadow switches of every mesh below the node (the node included).
void geSetCastShadow(sgGraphEngine& engine, sgINode* node, bool on);
void geSetReceiveShadow(sgGraphEngine& engine, sgINode* node, bool on);
void geSetShadows(sgGraphEngine& engine, sgINode* node, bool cast, bool receive);

// The unique ids of the entities whose nodes the frustum holds, found below the root. A node of an
// entity (user word of 4096 or more, a graphic) is tested by its world position alone and ends the
// search along its branch, so an entity's child nodes are never reported apart; other nodes are
// passed through. Appends to out; always true.
bool geFindEntitiesInFrustum(kxVector<uint32_t>& out, const mmFrustum& frustum, sgINode* root);

// The search of geFindEntitiesInFrustum: one depth-first action over the scene.
class dlActionFindentityInFrustum : public sgIActionDepthFirst
{
public:
    dlActionFindentityInFrustum(const mmFrustum& frustum, kxVector<uint32_t>& out);
    bool Action(sgINode& node) override;
    void InheritCallback(int32_t, int32_t) override {}

private:
    const mmFrustum& m_frustum;
    kxVector<uint32_t>& m_out;
};
