/*
 * Keeps the look-at point on the selection while the player's moves shift the eye around it. The
 * moves write the destination from the present target; Update then replaces that target with the
 * units' drawn position, corrects the eye's distance and steepness, and runs the base glide. With
 * nothing selected, the side and forward moves fall back to the base class and carry eye and
 * target together. The selection and the button state are set from outside and are not part of the
 * saved block.
 */
#include "VIEW/View3D/v3CamSelectionTarget.h"

#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weConfigINI.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>

namespace
{
// The graphic position of the entity (where its scene node is drawn); false when missing.
bool GraphicPosition(uint32_t uid, mmPnt3<float>& out)
{
    // Id 0 and a missing controller both give group -1, which skips the object lookup.
    wbUIDController* uids = wbUIDController::s_Get();
    const int32_t group = uids && uid ? uids->GetGroupOfUID(uid) : -1;
    auto* entity = group >= 0 ? dynamic_cast<weEntity*>(uids->FindObject(group, uid)) : nullptr;
    auto* position =
        entity ? dynamic_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
    if (!position)
        position = entity ? dynamic_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_SIMPLE_POSITION)) : nullptr;
    if (!position)
        return false;
    // Without a scene node the graphic position would be the origin: the simulated pose stands in.
    sbSPosition pose;
    if (position->GetNode())
        position->GetGraphicPosition(pose);
    else
        position->GetPosition(pose);
    out = pose.position;
    // The output is already written when this returns false for a non-finite position, so callers
    // must check the result or tolerate such a value.
    return v3IsFinite(out);
}
} // namespace

void v3CamSelectionTarget::LoadConfig(weConfigINI& config)
{
    v3Camera::LoadConfig(config);
    MaxVerticalAngle = ReadFloat(config, "SEL_TARGET", "MaxVerticalAngle", 89.5f);
}

bool v3CamSelectionTarget::SameSide(const mmPnt3<float>& newEye) const
{
    // A dot product of the two horizontal offsets: with the target at x = 0, an eye at 500 and a
    // new eye at -100 give -500 x 100, which is negative and refused. An eye exactly above the
    // target gives 0 and is refused as well.
    const mmPnt3<float>& t = m_destination.target;
    const mmPnt3<float>& e = m_destination.position;
    return (t.x - newEye.x) * (t.x - e.x) + (t.y - newEye.y) * (t.y - e.y) > 0.0f;
}

void v3CamSelectionTarget::MoveSide(float d)
{
    if (m_selection.empty())
        return v3Camera::MoveSide(d);
    // A straight sideways step with a fixed target, so the horizontal distance grows slightly: 300
    // away, a step of 400 ends 500 away.
    SetDestination(m_destination.position + Flat(Left()) * (d * TranslationFactor), m_destination.target);
}

void v3CamSelectionTarget::MoveForward(float d)
{
    if (m_selection.empty())
        return v3Camera::MoveForward(d);
    const mmPnt3<float> eye = m_destination.position + Flat(Forward()) * (d * TranslationFactor);
    // A step that would cross the target is dropped whole, not shortened.
    if (SameSide(eye))
        SetDestination(eye, m_destination.target);
}

bool v3CamSelectionTarget::RotateH(float d)
{
    const float angle = -(d * RotationFactor * 0.001f);
    return SetDestination(v3TurnAboutZ(m_destination.position, m_destination.target, angle), m_destination.target);
}

void v3CamSelectionTarget::RotateV(float d)
{
    mmPnt3<float> w;
    mmPnt3<float>::Cross(w, m_destination.up, Forward());
    w = mmNormalize(w);
    if (w.SquaredLength() == 0.0f)
        return;
    const mmPnt3<float> eye =
        v3TurnAboutAxis(m_destination.position, m_destination.target, w, d * RotationFactor * 0.001f);
    // Turning over the top would flip the horizontal side and reverse the view, so such a turn is
    // dropped.
    if (SameSide(eye))
        SetDestination(eye, m_destination.target);
}

void v3CamSelectionTarget::Zoom(float d)
{
    mmPnt3<float> m = Forward() * (d * ZoomFactor);
    const float left = (m_destination.position + m - m_destination.target).Length();
    if (left < m_camera.nearDist)
        m = mmNormalize(m) * left;
    SetDestination(m_destination.position + m, m_destination.target);
}

void v3CamSelectionTarget::Update(const cglSFrameInfo& frame)
{
    mmPnt3<float> e = m_destination.position;
    mmPnt3<float> t = m_destination.target;
    // The result can be ignored: a missing unit leaves the present target in t, and a non-finite
    // position is refused later by SetDestination.
    if (m_selection.size() == 1)
        GraphicPosition(m_selection[0], t);
    else if (m_selection.size() > 1)
    {
        // Ids without a position count in the divisor: the point lies short of the units' middle.
        mmPnt3<float> sum(0.0f, 0.0f, 0.0f), p;
        for (uint32_t uid : m_selection)
            if (GraphicPosition(uid, p))
                sum = sum + p;
        t = sum * (1.0f / static_cast<float>(m_selection.size()));
    }
    const float n = m_camera.nearDist;
    float distance = (e - t).Length();
    if (distance < n)
    {
        // Pushes the eye outward along its own line: 40 away with a near plane of 100 scales the
        // offset by 2.5.
        if (distance > 0.0f)
            e = t + (e - t) * (n / distance);
        else
            e = t + mmPnt3<float>(0.0f, 0.0f, n); // on the target: step up to the near plane
        // Keeps the division in the steepness test below from using a zero or outdated distance.
        distance = n;
    }
    // The arcsine of height over distance is the view's elevation in degrees. When it exceeds the
    // limit, the displayed view becomes the destination, so the glide stops there.
    if (e.z != t.z && std::asin(std::fabs(e.z - t.z) / distance) * 180.0f / 3.14159265f > MaxVerticalAngle)
        e = m_camera.position, t = m_camera.target;
    // While the left button is held the look-at point stays put, even if the units move on.
    SetDestination(e, m_leftHeld ? m_destination.target : t);
    v3Camera::Update(frame);
}

bool v3CamSelectionTarget::Serialize(kxStreamIO& stream, uint32_t)
{
    uint8_t version = 0;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, BLOCK_VERSION, &version) &&
           SerializeBase(stream) && wbSerializeTag(stream, wbTAG_END);
}
