/*
 * Keeps a bank light in step with its scene node and rates what it gives to a bounding sphere.
 * Controllers write range, colours, cone angles and shadow roll into the light; PlaceLight writes
 * position, direction and target point from world matrices, and ComputeInfluence runs it before
 * rating. The light is held by shared pointer, so nodes bound to one bank entry write to the same
 * object and the last values written stand.
 */
#include "KXLIB/SceneObject/sgLight.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Graph3D/Light/lgtBank.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/Motion/motFourChannelController.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/math/mmSphere.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr float DEG_TO_RAD = 0.017453292f;

float Luminance(const pl3DColorValue& c) { return 0.5f * c.r + 0.3f * c.g + 0.2f * c.b; }
} // namespace

sgLight::sgLight() : m_light(lgtBank::s_GetEngine().CreateDefault()) {}

bool sgLight::Load(const kxString& path, bool unique)
{
    kxString upper = path;
    upper.MakeUpper();
    kxString key;
    // The key is the upper-cased file name alone, so paths that differ only in case or folder meet
    // at one bank entry.
    kxGetFileName(key, upper);
    lgtBank& bank = lgtBank::s_GetEngine();
    if (unique)
    {
        lgtBank::MakeUniqueName(key);
        m_light = bank.Load(upper, key);
        return true;
    }
    auto it = bank.Find(key);
    if (it == bank.end() || !it->value)
        m_light = bank.Load(upper, key);
    else
        m_light = it->value;
    return true;
}

void sgLight::SetController(const std::shared_ptr<motController>& controller)
{
    if (!controller)
        return;
    if (controller->GetKind() == motCONTROLLER_FLOAT1)
        m_floatController = controller;
    else if (controller->GetKind() == motCONTROLLER_FOUR_CHANNEL)
        m_channelController = controller;
    else
        sgNode::SetController(controller);
}

void sgLight::EvalController()
{
    sgNode::EvalController();
    if (m_channelController)
    {
        // The cast relies on SetController, which puts only four-channel controllers in this slot.
        const auto& channels = static_cast<const motFourChannelController&>(*m_channelController);
        const mmPnt3<float>& colour = channels.GetVector();
        m_light->SetRange(channels.GetChannel(0));
        m_light->m_diffuse = {colour.x, colour.y, colour.z, 1.0f};
        m_light->m_specular = m_light->m_diffuse;
        m_light->m_innerAngle = channels.GetChannel(1);
        m_light->m_outerAngle = channels.GetChannel(2);
        // Colours and angles were written straight into the fields, so the change has to be
        // flagged here.
        m_light->SetDirty(true);
    }
    if (m_floatController)
        m_light->SetShadowRoll(m_floatController->GetValue());
}

void sgLight::ClearController()
{
    sgNode::ClearController();
    m_channelController.reset();
    m_floatController.reset();
}

void sgLight::PlaceLight()
{
    const mmMatrix44& world = GetWorldMatrix();
    mmPnt3<float> position;
    world.GetTranslation(position);
    lgtLight& light = *m_light;
    if (position.x != light.m_position.x || position.y != light.m_position.y || position.z != light.m_position.z)
    {
        light.m_position = position;
        light.SetDirty(true);
    }
    if (light.GetType() == lgtLightMdl::DIRECTIONAL)
    {
        // Rotates by the upper 3x3 rows and leaves out the translation; the default local
        // direction (0, 0, 1) gives the matrix's third row, scale included.
        const mmPnt3<float>& d = m_localDirection;
        const mmPnt3<float> direction(d.x * world.m[0][0] + d.y * world.m[1][0] + d.z * world.m[2][0],
                                      d.x * world.m[0][1] + d.y * world.m[1][1] + d.z * world.m[2][1],
                                      d.x * world.m[0][2] + d.y * world.m[1][2] + d.z * world.m[2][2]);
        light.SetDirection(direction);
    }
    if (m_target)
        light.SetTarget(m_target->GetWorldPosition());
}

float sgLight::ComputeInfluence(const mmSphere& sphere)
{
    UpdateWorldMatrix();
    PlaceLight();
    const lgtLight& light = *m_light;
    const int32_t type = light.GetType();
    const mmPnt3<float>& p = light.m_position;
    const mmPnt3<float>& c = sphere.centre;
    const float radius = sphere.radius;

    // Range factor: a light that fades reaches only the spheres that come within its range.
    float rangeFactor = 1.0f;
    if (type != lgtLightMdl::DIRECTIONAL && light.m_attenuate)
    {
        const float r = light.GetRange();
        const float lp[3] = {p.x, p.y, p.z}, lc[3] = {c.x, c.y, c.z};
        bool apart = !(r > 0.0f); // no range (or not a number): reaches nothing
        // Compares the boxes around the range and the sphere axis by axis: one gap is enough to
        // stop, and the length below is not computed.
        for (int axis = 0; axis < 3 && !apart; ++axis)
            apart = lp[axis] + r < lc[axis] - radius || lc[axis] + radius < lp[axis] - r;
        if (apart)
            rangeFactor = 0.0f;
        else
        {
            // t is the distance to the sphere's near surface, 0 when the light is inside it: range
            // 10, centre 12 away and radius 4 give t = 8 and a factor of 0.2.
            const float t = std::clamp((c - p).Length() - radius, 0.0f, r);
            rangeFactor = (r - t) / r;
        }
    }

    // Cone factor: full inside the inner cone, fading to nothing at the outer one.
    float coneFactor = 1.0f;
    // A sphere that contains the light keeps a cone factor of 1, since the direction to its centre
    // says nothing about what the cone covers.
    if (type < 0 || type > lgtLightMdl::PROJECTOR)
        kxERROR(kxERR_ASSERT, "unknwon light type");
    else if ((type == lgtLightMdl::SPOT || type == lgtLightMdl::PROJECTOR) && !sphere.Contains(p))
    {
        const mmPnt3<float> d = light.GetDirection();
        const mmPnt3<float> v = mmNormalize(c - p);
        // The angles are full cone widths in degrees, hence the half. Inner 60 and outer 90 give
        // hi = 0.866 and lo = 0.707; a cosine of 0.8 then rates about 0.58.
        const float hi = std::cos(light.GetInnerAngle() * DEG_TO_RAD * 0.5f);
        const float lo = std::cos(light.GetOuterAngle() * DEG_TO_RAD * 0.5f);
        const float cosine = mmPnt3<float>::Dot(d, v);
        if (!(hi > lo)) // no soft edge: inside or out
            coneFactor = cosine >= lo ? 1.0f : 0.0f;
        else
            coneFactor = 1.0f - (hi - std::clamp(cosine, lo, hi)) / (hi - lo);
    }

    // The bias is added after the product, so a positive one keeps even a light with zero factors
    // above the 0 that sgLightSet::Update asks for.
    const float brightness = light.GetMultiplier() * std::max({Luminance(light.m_diffuse),
                                                               Luminance(light.m_specular),
                                                               Luminance(light.m_ambient)});
    return brightness * coneFactor * rangeFactor + m_influenceBias;
}

void sgLight::DebugDraw(const sgDebugDrawParams& params)
{
    if (params.mode != 1 || !params.lights || !params.draw)
        return;
    const mmPnt3<float> position = GetWorldPosition();
    params.draw->DrawSphere(position, 10.0f, mgColor(100, 16, 90, 255));
    // The target replaces the range sphere. Without one, a range from about 1.8e19 (the root of
    // FLT_MAX) up counts as unbounded and is not drawn.
    if (m_target)
    {
        const mmPnt3<float> target = m_target->GetWorldPosition();
        const mgColor colour(250, 250, 64, 255);
        params.draw->DrawSphere(target, 5.0f, colour);
        params.draw->DrawLine(position, target, colour);
    }
    else if (m_light->GetRange() < std::sqrt(FLT_MAX))
        params.draw->DrawSphere(position, m_light->GetRange(), mgColor(200, 180, 16, 255));
}
