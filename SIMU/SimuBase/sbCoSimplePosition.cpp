/*
 * Keeps two poses for an entity: the simulated one in m_pose and the drawn one, made of
 * m_graphicRotation and the local matrix of an optional scene node. Place sets both; Move sets the
 * simulated pose and passes it to the node only in teleport mode or when told to follow.
 * AttachNode binds both to properties, and observers turn edits of the position coordinates into
 * calls of Move. Serialize reads older block layouts too and rebuilds the 2D pose from the
 * position and rotation after loading.
 */
#include "SIMU/SimuBase/sbCoSimplePosition.h"

#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <cmath>

namespace
{
constexpr float TWO_PI = 6.28318530717958647692f;
constexpr const char* GROUP = "ENTITY_POSITION";

// A point as three f32.
bool TransferPoint(kxStreamIO& stream, mmPnt3<float>& p)
{
    // Serves both directions: v carries the point out when writing and brings it back when
    // reading. If the stream fails, p keeps its old value.
    float v[3] = {p.x, p.y, p.z};
    if (!stream.Move(v))
        return false;
    p = mmPnt3<float>(v[0], v[1], v[2]);
    return true;
}
} // namespace

sbCoSimplePosition::sbCoSimplePosition()
    : m_teleportMode(true), m_background(true), m_node(nullptr)
{
}

// The observers hold this object as their user pointer, so they have to be removed before it goes
// away.
sbCoSimplePosition::~sbCoSimplePosition()
{
    if (m_node)
        SetObservers(false);
}

void sbCoSimplePosition::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    if (props)
        props->DeclareBool("OCCUPATION", "Background", &m_background, wpFLAG_SAVED, "Entity is a background element");
    weComponent::Init(entity, props, typeId);
}

// Brings an angle into 0 <= r < 2 pi. fmod keeps the sign of its argument, hence the correction:
// 7.0 gives about 0.717, while -1.571 stays negative and becomes about 4.712. A NaN or infinite
// angle fails the last comparison and gives 0.
float sbCoSimplePosition::s_ReduceAngle(float angle)
{
    float r = std::fmod(angle, TWO_PI);
    if (r < 0.0f)
        r += TWO_PI;
    // A tiny negative remainder plus 2 pi rounds to 2 pi itself, which is outside the range.
    return r < TWO_PI ? r : 0.0f;
}

// The order Y, X, Z is part of the meaning of the stored angles, because rotations do not commute.
// Every matrix built here from angles goes through this function, so the same angles give the same
// attitude whichever method sets them.
void sbCoSimplePosition::s_BuildNodeMatrix(mmMatrix44& out, const mmPnt3<float>& position,
                                           const mmPnt3<float>& rotation)
{
    out.SetTranslationMatrix(position);
    out.RotateY(rotation.y);
    out.RotateX(rotation.x);
    out.RotateZ(rotation.z);
}

// Combines the simulated position with the drawn rotation, so m_graphicRotation has to be set
// before the call.
void sbCoSimplePosition::ApplyToNode()
{
    if (!m_node)
        return;
    mmMatrix44 matrix;
    s_BuildNodeMatrix(matrix, m_pose.position, m_graphicRotation);
    m_node->SetLocalMatrix(matrix);
}

// Sets the node whatever the teleport mode is. The 2D pose is derived from position and rotation,
// ignoring x, y and heading of the argument, and the angles are stored as given, not reduced as in
// Move.
void sbCoSimplePosition::Place(const sbSPosition& pose)
{
    m_pose.position = pose.position;
    m_pose.rotation = pose.rotation;
    m_pose.x = pose.position.x;
    m_pose.y = pose.position.y;
    m_pose.heading = pose.rotation.z;
    m_graphicRotation = pose.rotation;
    ApplyToNode();
}

// Takes x and y from the argument separately from position, so the caller must keep the two in
// agreement; heading is derived from the reduced rotation. Without teleport mode and follow, the
// node and m_graphicRotation stay behind at the old drawn pose.
void sbCoSimplePosition::Move(const sbSPosition& pose, bool follow, int32_t /*reserved*/)
{
    const mmPnt3<float> rotation(s_ReduceAngle(pose.rotation.x), s_ReduceAngle(pose.rotation.y),
                                 s_ReduceAngle(pose.rotation.z));
    m_pose.x = pose.x;
    m_pose.y = pose.y;
    m_pose.position = pose.position;
    m_pose.rotation = rotation;
    m_pose.heading = rotation.z;
    if (m_teleportMode || follow)
    {
        m_graphicRotation = rotation;
        ApplyToNode();
    }
}

// The position is the node's local translation, but the rotation comes from the kept angles, which
// avoids extracting them from the matrix.
void sbCoSimplePosition::GetGraphicPosition(sbSPosition& out) const
{
    mmPnt3<float> t;
    if (m_node)
        m_node->GetLocalMatrix().GetTranslation(t);
    out.x = t.x;
    out.y = t.y;
    out.position = t;
    out.rotation = m_graphicRotation;
    out.heading = m_graphicRotation.z;
}

// Changes the drawn pose only; m_pose is left alone, so the two may differ afterwards.
void sbCoSimplePosition::SetGraphicPosition(const sbSPosition& pose)
{
    m_graphicRotation = mmPnt3<float>(s_ReduceAngle(pose.rotation.x), s_ReduceAngle(pose.rotation.y),
                                      s_ReduceAngle(pose.rotation.z));
    if (!m_node)
        return;
    mmMatrix44 matrix;
    s_BuildNodeMatrix(matrix, pose.position, m_graphicRotation);
    m_node->SetLocalMatrix(matrix);
}

void sbCoSimplePosition::AttachNode(sgINode* node)
{
    if (!node)
    {
        if (m_node)
            SetObservers(false);
        m_node = nullptr;
        return;
    }
    if (m_node)
        SetObservers(false); // the properties are declared again below, with fresh observers
    m_node = node;
    // Measured at attachment; BoundsMeet applies the node's world matrix at each query, so moving
    // the node needs no new box.
    geGetBoundingBox(m_nodeBox, node);
    if (!m_props)
        return;

    node->GetLocalMatrix().GetTranslation(m_nodeLocal);
    m_nodeGlobal = node->GetWorldPosition();
    // The declarations below are given the address of m_nodeLocal and may change it; this copy
    // lets the later comparison tell whether the node has to be moved.
    const mmPnt3<float> local = m_nodeLocal;

    wpPropertySet& set = *m_props;
    // Kept (not saved), so that an edit of the position moves the entity through the observers below.
    const uint8_t position = wpFLAG_KEPT;
    const uint8_t hidden = wpFLAG_LABEL | wpFLAG_HIDDEN;
    set.DeclareF32(GROUP, "Local_X", &m_pose.position.x, position, "Position of the entity");
    set.DeclareF32(GROUP, "Local_Y", &m_pose.position.y, position, "Position of the entity");
    set.DeclareF32(GROUP, "Local_Z", &m_pose.position.z, position, "Position of the entity");
    set.DeclareF32(GROUP, "Orient_X", &m_pose.rotation.x, hidden, "");
    set.DeclareF32(GROUP, "Orient_Y", &m_pose.rotation.y, hidden, "");
    set.DeclareF32(GROUP, "Orient_Z", &m_pose.rotation.z, hidden, "");
    set.DeclareF32(GROUP, "g_Local_X", &m_nodeLocal.x, hidden, "");
    set.DeclareF32(GROUP, "g_Local_Y", &m_nodeLocal.y, hidden, "");
    set.DeclareF32(GROUP, "g_Local_Z", &m_nodeLocal.z, hidden, "");
    set.DeclareF32(GROUP, "g_Orient_X", &m_graphicRotation.x, hidden, "");
    set.DeclareF32(GROUP, "g_Orient_Y", &m_graphicRotation.y, hidden, "");
    set.DeclareF32(GROUP, "g_Orient_Z", &m_graphicRotation.z, hidden, "");
    set.DeclareF32(GROUP, "g_Global_X", &m_nodeGlobal.x, hidden, "");
    set.DeclareF32(GROUP, "g_Global_Y", &m_nodeGlobal.y, hidden, "");
    set.DeclareF32(GROUP, "g_Global_Z", &m_nodeGlobal.z, hidden, "");
    set.DeclareBool(GROUP, "TeleportMode", &m_teleportMode, wpFLAG_KEPT, "Position changes are smoothed if not set");

    // Values the declarations took from the class file: the node's local translation goes to the node
    // (its world matrix follows from it), and the 2D pose follows the position and rotation.
    if (m_nodeLocal.x != local.x || m_nodeLocal.y != local.y || m_nodeLocal.z != local.z)
        node->SetLocalPosition(m_nodeLocal);
    m_pose.x = m_pose.position.x;
    m_pose.y = m_pose.position.y;
    m_pose.heading = m_pose.rotation.z;
    // Registered last, when the pose already agrees with the declared values, because each
    // observer starts from a copy of m_pose.
    SetObservers(true);
}

// Removal must name the same group, name, callback and user as the registration, so both run
// through one table. The orientation properties have no observer here: editing them does not call
// Move.
void sbCoSimplePosition::SetObservers(bool on)
{
    if (!m_props)
        return;
    const wpPropertyObserverCallback callbacks[3] = {&s_OnLocalX, &s_OnLocalY, &s_OnLocalZ};
    const char* names[3] = {"Local_X", "Local_Y", "Local_Z"};
    for (int i = 0; i < 3; ++i)
    {
        if (on)
            m_props->AddObserver(GROUP, names[i], callbacks[i], this);
        else
            m_props->RemoveObserver(GROUP, names[i], callbacks[i], this);
    }
}

// Builds a full pose with one coordinate replaced and sends it through the virtual Move, so a
// derived class also does its own work, such as repainting a footprint. Both x and position.x are
// set because Move copies them separately.
bool sbCoSimplePosition::s_OnLocalX(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* self = static_cast<sbCoSimplePosition*>(user);
    sbSPosition pose = self->m_pose;
    pose.x = pose.position.x = *static_cast<const float*>(proposed);
    self->Move(pose, false);
    return true;
}

bool sbCoSimplePosition::s_OnLocalY(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* self = static_cast<sbCoSimplePosition*>(user);
    sbSPosition pose = self->m_pose;
    pose.y = pose.position.y = *static_cast<const float*>(proposed);
    self->Move(pose, false);
    return true;
}

bool sbCoSimplePosition::s_OnLocalZ(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* self = static_cast<sbCoSimplePosition*>(user);
    sbSPosition pose = self->m_pose;
    // Height has no counterpart in the 2D pose, so only position changes.
    pose.position.z = *static_cast<const float*>(proposed);
    self->Move(pose, false);
    return true;
}

// Fields are read straight into the members, so a false return can leave the object partly loaded.
bool sbCoSimplePosition::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (!weComponent::Serialize(stream, version))
        return false;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    // Matters only for blocks older than version 2; from then on the full rotation read further
    // down replaces it.
    if (!stream.Move(m_graphicRotation.z))
        return false;
    if (stored <= 6)
    {
        uint8_t oldFlag = 0;
        if (!stream.Move(oldFlag))
            return false;
    }
    // From version 8 a byte says whether the matrix follows, so that the layout no longer depends on
    // whether a node is bound on either side. Before, the matrix is there exactly when the writer had
    // a node: the END tag, right after the fields that follow or 64 bytes further, tells which (a
    // reader whose node came or went since, as an entity the display now draws, reads in step).
    bool matrixStored = m_node != nullptr;
    if (stored >= 8 && !stream.MoveBool(matrixStored))
        return false;
    if (stored < 8 && reading)
    {
        // Bytes between the optional matrix and the END tag. Version 7 gives 12 + 24 + 1 = 37, so
        // END is looked for at 37 and then at 37 + 64 = 101; version 3 gives 12 + 12 + 24 = 48. If
        // neither matches, the presence of a node decides.
        const uint32_t tail = (stored >= 2 ? 12u : 0u) + (stored == 3 ? 12u : 0u) + (stored >= 3 ? 24u : 0u) +
                              (stored >= 6 ? 1u : 0u);
        if (wbNextIsTag(stream, wbTAG_END, tail))
            matrixStored = false;
        else if (wbNextIsTag(stream, wbTAG_END, tail + sizeof(mmMatrix44::m)))
            matrixStored = true;
    }
    if (matrixStored)
    {
        mmMatrix44 matrix;
        if (m_node)
            matrix = m_node->GetLocalMatrix();
        // Read even when no node is bound, to keep the stream in step; the matrix is then dropped.
        if (!stream.Move(matrix.m))
            return false;
        if (reading && m_node)
            m_node->SetLocalMatrix(matrix);
    }
    if (stored >= 2 && !TransferPoint(stream, m_graphicRotation))
        return false;
    if (stored == 3)
    {
        // Version 3 also stored x, y and, after the rotation, the heading. They are read into
        // locals and dropped, since the 2D pose is derived again below.
        float xy[2] = {m_pose.x, m_pose.y};
        if (!stream.Move(xy))
            return false;
    }
    if (stored >= 3 && (!TransferPoint(stream, m_pose.position) || !TransferPoint(stream, m_pose.rotation)))
        return false;
    if (stored == 3)
    {
        float heading = m_pose.heading;
        if (!stream.Move(heading))
            return false;
    }
    if (stored >= 6 && !stream.MoveBool(m_teleportMode))
        return false;
    if (!wbSerializeTag(stream, wbTAG_END))
        return false;

    if (reading)
    {
        // Blocks before version 3 carry no simulated pose, so it is taken from the node's
        // translation and the drawn rotation.
        if (stored < 3)
        {
            mmPnt3<float> t;
            if (m_node)
                m_node->GetLocalMatrix().GetTranslation(t);
            m_pose.position = t;
            m_pose.rotation = m_graphicRotation;
        }
        // Done before the heading is copied and the node is set, so that both receive angles
        // within the range.
        if (stored <= 4)
        {
            m_pose.rotation = mmPnt3<float>(s_ReduceAngle(m_pose.rotation.x), s_ReduceAngle(m_pose.rotation.y),
                                            s_ReduceAngle(m_pose.rotation.z));
            m_graphicRotation =
                mmPnt3<float>(s_ReduceAngle(m_graphicRotation.x), s_ReduceAngle(m_graphicRotation.y),
                              s_ReduceAngle(m_graphicRotation.z));
        }
        m_pose.x = m_pose.position.x;
        m_pose.y = m_pose.position.y;
        m_pose.heading = m_pose.rotation.z;
        // Written without a node: the node takes the pose the block carries.
        if (stored >= 3 && !matrixStored)
            ApplyToNode();
    }
    return true;
}

// Without a node the entity counts as a point at its simulated position. Squared lengths avoid a
// square root, and touching counts: distance 5 with radius 5 compares 25 <= 25.
bool sbCoSimplePosition::BoundsMeet(const mmSphere& sphere) const
{
    if (!m_node)
        return (m_pose.position - sphere.centre).SquaredLength() <= sphere.radius * sphere.radius;
    return geSphereTouchesBoxInFrame(m_nodeBox, m_node->GetWorldMatrix(), sphere);
}
