/*
 * Maintains two views: the destination, which moves change at once, and the displayed camera,
 * which glides after it. Moves compute their step from the destination and pass through
 * SetDestination, which refuses non-finite points; Update then closes part of the gap each frame.
 * SetView writes both views, so nothing is left to glide. Near, far and field of view are loaded
 * into the displayed camera. Entity lookups and vector turns used by the derived cameras are here
 * too.
 */
#include "VIEW/View3D/v3Camera.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "GRAPHIC/GraphicElement/geTransform.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weConfigINI.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>

bool v3IsFinite(const mmPnt3<float>& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

mmPnt3<float> v3TurnAboutZ(const mmPnt3<float>& point, const mmPnt3<float>& centre, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    // Turns in the horizontal plane and keeps z: about the origin, (100, 0) turned by a quarter
    // circle becomes (0, 100).
    const float x = point.x - centre.x, y = point.y - centre.y;
    return {centre.x + x * c - y * s, centre.y + x * s + y * c, point.z};
}

mmPnt3<float> v3TurnAboutAxis(const mmPnt3<float>& point, const mmPnt3<float>& centre, const mmPnt3<float>& axis,
                              float angle)
{
    mmMatrix44 turn;
    turn.SetRotationAxis(axis, angle);
    mmPnt3<float> out;
    // The matrix turns about the origin, so the centre is subtracted first and added back
    // afterwards. The callers pass a normalised axis.
    mmTransformPoint(out, turn, point - centre);
    return out + centre;
}

namespace
{
bool Finite(const mmMatrix44& m)
{
    for (const auto& row : m.m)
        for (float v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

bool Finite(const mgCamera& c)
{
    return v3IsFinite(c.position) && v3IsFinite(c.target) && v3IsFinite(c.up) && std::isfinite(c.fov) &&
           std::isfinite(c.aspect) && std::isfinite(c.nearDist) && std::isfinite(c.farDist) &&
           std::isfinite(c.roll) && std::isfinite(c.orthoScale) && Finite(c.view) && Finite(c.projection);
}

bool MovePoint(kxStreamIO& stream, mmPnt3<float>& p)
{
    // One routine serves both directions. A failure midway can leave some coordinates replaced, so
    // callers hand in local copies.
    return stream.Move(p.x) && stream.Move(p.y) && stream.Move(p.z);
}
} // namespace

v3Camera::v3Camera()
{
    SetConstructionView();
}

void v3Camera::SetConstructionView()
{
    // Both views start equal, so the first update has nothing to glide over.
    for (mgCamera* c : {&m_camera, &m_destination})
    {
        c->position = {2300.0f, 1865.0f, 750.0f};
        c->target = {2962.5f, 2625.0f, 0.0f};
        c->up = {0.0f, 0.0f, 1.0f};
    }
    m_camera.SetProjection(1.0471976f, 1.3333f, 100.0f, 20000.0f);
}

float v3Camera::ReadFloat(weConfigINI& config, const char* section, const char* key, float fallback, float low)
{
    const float value = config.GetFloat(section, key, fallback);
    // The fallback is returned without being checked against the lower bound, so the caller must
    // supply a valid one.
    if (std::isfinite(value) && value >= low)
        return value;
    kxERROR(kxERR_FAILED, "Camera file %s: [%s] %s is out of range, %g kept", config.GetFileName().GetText(),
            section, key, static_cast<double>(fallback));
    return fallback;
}

void v3Camera::LoadConfig(weConfigINI& config)
{
    const char* s = "CAMERA";
    KeepView = config.GetBool(s, "KeepView", false) ? 1 : 0;
    RotationFactor = ReadFloat(config, s, "RotationFactor", 1.0f);
    ZoomFactor = ReadFloat(config, s, "ZoomFactor", 1.0f);
    TranslationFactor = ReadFloat(config, s, "TranslationFactor", 1.0f);
    const float low = ReadFloat(config, s, "AltitudeMin", 10.0f);
    const float high = ReadFloat(config, s, "AltitudeMax", 5000.0f);
    // The two limits are judged together, and both are reset on failure. Replacing just one could
    // still leave an empty band: a minimum of 6000 beside the default maximum of 5000.
    if (high > low)
        AltitudeMin = low, AltitudeMax = high;
    else
    {
        kxERROR(kxERR_FAILED, "Camera file %s: AltitudeMax must lie above AltitudeMin, 10 and 5000 kept",
                config.GetFileName().GetText());
        AltitudeMin = 10.0f, AltitudeMax = 5000.0f;
    }
    AltitudeFactor = ReadFloat(config, s, "AltitudeFactor", 25.0f);
    // A negative inertia would make the glide factor negative and drive the view away from its
    // destination; zero is allowed and freezes the view.
    Inertia = ReadFloat(config, s, "Inertia", 10.0f, 0.0f);
    EdgeScrollMargin = config.GetInt(s, "EdgeScrollMargin", 20);
    if (EdgeScrollMargin < 1 || EdgeScrollMargin > 10000)
    {
        kxERROR(kxERR_FAILED, "Camera file %s: [CAMERA] EdgeScrollMargin is out of range, 20 kept",
                config.GetFileName().GetText());
        EdgeScrollMargin = 20;
    }
    EdgeScrollSpeed = ReadFloat(config, s, "EdgeScrollSpeed", 600.0f);
    float farPlane = ReadFloat(config, s, "Far", 20000.0f, 0.0f);
    float nearPlane = ReadFloat(config, s, "Near", 100.0f, 0.0f);
    float fov = ReadFloat(config, s, "Fov", 40.0f, 0.0f);
    // The reads above accept zero, which is no usable near plane or angle, so the three are tested
    // again as a set and replaced as a set.
    if (!(nearPlane > 0.0f && farPlane > nearPlane && fov > 0.0f && fov < 180.0f))
    {
        kxERROR(kxERR_FAILED, "Camera file %s: [CAMERA] Near, Far or Fov is out of range, 100, 20000 and 40 kept",
                config.GetFileName().GetText());
        farPlane = 20000.0f, nearPlane = 100.0f, fov = 40.0f;
    }
    m_camera.farDist = farPlane;
    m_camera.nearDist = nearPlane;
    // The file gives degrees, the camera holds radians: 40 becomes about 0.698.
    m_camera.fov = fov * 3.14159265f / 180.0f;
}

mmPnt3<float> v3Camera::Forward() const
{
    // Taken from the destination, not the displayed view, so moves made during a glide build on
    // each other.
    return mmNormalize(m_destination.target - m_destination.position);
}

mmPnt3<float> v3Camera::Left() const
{
    mmPnt3<float> left;
    // With up along z and a view toward +y, the product points to -x, the left. It vanishes when
    // the view runs along up, which callers that need an axis test for.
    mmPnt3<float>::Cross(left, m_destination.up, Forward());
    return mmNormalize(left);
}

mmPnt3<float> v3Camera::Flat(const mmPnt3<float>& v)
{
    // Normalising again after dropping z keeps the step length independent of the tilt: (0.6, 0,
    // -0.8) becomes (1, 0, 0).
    return mmNormalize(mmPnt3<float>(v.x, v.y, 0.0f));
}

void v3Camera::MoveSide(float d)
{
    // Eye and target take the same horizontal step, so direction, distance and height stay as they
    // were.
    const mmPnt3<float> step = Flat(Left()) * (d * TranslationFactor);
    SetDestination(m_destination.position + step, m_destination.target + step);
}

void v3Camera::MoveForward(float d)
{
    const mmPnt3<float> step = Flat(Forward()) * (d * TranslationFactor);
    SetDestination(m_destination.position + step, m_destination.target + step);
}

void v3Camera::Update(const cglSFrameInfo& frame)
{
    // The exponential makes the glide independent of the frame rate: with inertia 10, one frame of
    // 0.1 s covers about 63 percent of the gap, and two frames of 0.05 s cover the same.
    const float k = 1.0f - std::exp(-Inertia * frame.dt);
    const mmPnt3<float> eye = m_camera.position + (m_destination.position - m_camera.position) * k;
    const mmPnt3<float> target = m_camera.target + (m_destination.target - m_camera.target) * k;
    // A glide factor that is not a number (a script's inertia) lands on the destination at once.
    if (v3IsFinite(eye) && v3IsFinite(target))
        m_camera.position = eye, m_camera.target = target;
    else
        SnapToDestination();
}

bool v3Camera::SetDestination(const mmPnt3<float>& eye, const mmPnt3<float>& target)
{
    // Both points are tested before either is written, so a refusal leaves the old destination
    // whole.
    if (!v3IsFinite(eye) || !v3IsFinite(target))
        return false;
    m_destination.position = eye;
    m_destination.target = target;
    return true;
}

void v3Camera::SnapToDestination()
{
    // Copies just the two points; the displayed camera keeps its own projection settings.
    m_camera.position = m_destination.position;
    m_camera.target = m_destination.target;
}

bool v3Camera::SetView(const mmPnt3<float>& eye, const mmPnt3<float>& target)
{
    // A refused view leaves the displayed camera untouched too.
    if (!SetDestination(eye, target))
        return false;
    SnapToDestination();
    return true;
}

bool v3Camera::IsFinite() const
{
    return Finite(m_camera) && Finite(m_destination);
}

bool v3Camera::Serialize(kxStreamIO& stream, uint32_t)
{
    return SerializeBase(stream);
}

bool v3Camera::SerializeBase(kxStreamIO& stream)
{
    uint8_t version = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, BLOCK_VERSION, &version))
        return false;
    const bool reading = stream.GetDirection() == 1;
    if (version >= 2)
    {
        // The displayed view is what gets saved, so a save made during a glide records the picture
        // on screen and not where it was heading.
        mmPnt3<float> eye = m_camera.position, target = m_camera.target;
        if (!MovePoint(stream, eye) || !MovePoint(stream, target))
            return false;
        // Sets both views, so a loaded camera stands still. Non-finite saved points are refused
        // and the present view stays, without failing the load.
        if (reading)
            SetView(eye, target);
    }
    else
    {
        // Older blocks hold both whole engine cameras; each camera takes only its eye and target.
        for (mgCamera* own : {&m_camera, &m_destination})
        {
            // Reading into a copy moves the stream past the whole old camera while the projection
            // settings in use survive.
            mgCamera read = *own;
            if (!read.Serialize(stream))
                return false;
            // Each camera is judged by itself: one with bad points keeps its present view and the
            // other still loads.
            if (v3IsFinite(read.position) && v3IsFinite(read.target))
                own->position = read.position, own->target = read.target;
        }
    }
    return wbSerializeTag(stream, wbTAG_END);
}

bool v3Camera::s_GetEntityPose(uint32_t uid, sbSPosition& pose)
{
    wbUIDController* uids = wbUIDController::s_Get();
    const int32_t group = uids && uid ? uids->GetGroupOfUID(uid) : -1;
    auto* entity = group >= 0 ? dynamic_cast<weEntity*>(uids->FindObject(group, uid)) : nullptr;
    if (!entity)
        return false;
    // The entity position component is preferred; the simple one is the fallback.
    auto* position = dynamic_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!position)
        position = dynamic_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_SIMPLE_POSITION));
    if (!position)
        return false;
    // The pose is filled before it is tested, so its content counts only when the result is true.
    position->GetPosition(pose);
    return v3IsFinite(pose.position) && v3IsFinite(pose.rotation);
}

mmPnt3<float> v3Camera::s_GetEntityBackAxis(const sbSPosition& pose)
{
    geTransform transform;
    transform.reference = pose.position;
    transform.position = pose.position;
    transform.angles = pose.rotation;
    mmMatrix44 matrix;
    geTransformToMatrix(matrix, transform);
    // Row 1 of the matrix is the entity's y axis in the world; negated, it gives the direction the
    // entity cameras look along.
    return {-matrix.m[1][0], -matrix.m[1][1], -matrix.m[1][2]};
}
