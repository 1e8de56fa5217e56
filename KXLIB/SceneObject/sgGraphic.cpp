/*
 * Keeps the bounds, visibility and shadow state shared by drawable nodes, and passes them to the
 * render context or the debug drawer. The world sphere is cached and refreshed along with the
 * world matrix, while world box corners are computed on request. Visibility combines the Hide flag
 * with a controller result that is stored at each evaluation, so a changed controller value shows
 * only after the next refresh.
 */
#include "KXLIB/SceneObject/sgGraphic.h"

#include "KXLIB/Core/proBase.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/Motion/motController.h"

#include <cfloat>
#include <cmath>

// The radius is the square root of FLT_MAX so that its square still fits in a float.
sgGraphic::sgGraphic()
    : m_inView(0), m_hidden(0), m_hiddenByController(0), m_sphere(mmPnt3<float>(0, 0, 0), std::sqrt(FLT_MAX)),
      m_castShadow(1), m_receiveShadow(1)
{
}

void sgGraphic::UpdateWorldMatrix()
{
    if (!IsWorldDirty())
        return;
    sgNode::UpdateWorldMatrix();
    m_worldSphere = m_sphere.Transform(m_world);
}

void sgGraphic::SetController(const std::shared_ptr<motController>& controller)
{
    if (controller && controller->GetKind() == motCONTROLLER_VISIBILITY)
        m_visibility = controller;
    else
        sgNode::SetController(controller);
}

void sgGraphic::RefreshHiddenByController()
{
    // A value of 0.5 hides and 0.51 shows; without a controller the flag is 0.
    m_hiddenByController = m_visibility && m_visibility->GetValue() <= 0.5f ? 1 : 0;
}

void sgGraphic::EvalController()
{
    sgNode::EvalController();
    RefreshHiddenByController();
}

void sgGraphic::ClearController()
{
    // Must precede the reset: the flag then keeps the controller's last verdict. A node hidden at
    // value 0 stays hidden until the next EvalController, which finds no controller and clears the
    // flag.
    RefreshHiddenByController();
    sgNode::ClearController();
    m_visibility.reset();
}

void sgGraphic::SetBoundingSphere(const mmSphere& sphere)
{
    m_sphere = sphere;
    // Recomputed here because UpdateWorldMatrix skips the sphere while the matrix is clean.
    m_worldSphere = m_sphere.Transform(GetWorldMatrix());
}

const mmSphere& sgGraphic::GetWorldBoundingSphere()
{
    UpdateWorldMatrix();
    return m_worldSphere;
}

void sgGraphic::Draw(dispPluginList& context)
{
    proBase::s_Begin("sgGraphic::Draw");
    dispPlugin* current = context.GetPlugin(dispCurrentGraphicObjectPlugin::ID);
    // The id is checked as well as the pointer, since the static_cast does no check of its own.
    if (current && current->GetId() == dispCurrentGraphicObjectPlugin::ID)
        static_cast<dispCurrentGraphicObjectPlugin*>(current)->m_object = this;
    dispPlugin* shadow = context.GetPlugin(dispShadowPlugin::ID);
    if (shadow && shadow->GetId() == dispShadowPlugin::ID)
    {
        static_cast<dispShadowPlugin*>(shadow)->SetCastShadow(m_castShadow != 0);
        static_cast<dispShadowPlugin*>(shadow)->SetReceiveShadow(m_receiveShadow != 0);
    }
    proBase::s_End();
}

void sgGraphic::DebugDraw(sgDebugDrawParams& params)
{
    if (params.mode != 1 || !params.draw)
        return;
    if (params.spheres)
    {
        mgColor colour;
        colour.blue = 128, colour.green = 32, colour.red = 32, colour.alpha = 255;
        // The getter updates a dirty world matrix first, so the sphere drawn is current.
        params.draw->DrawBoundingSphere(GetWorldBoundingSphere(), colour);
    }
    if (params.boxes && IsKindOf(sgCLASS_MESH))
    {
        mgColor colour;
        colour.blue = 32, colour.green = 128, colour.red = 32, colour.alpha = 255;
        params.draw->DrawBoxPair(GetWorldMatrix(), m_box.min, m_box.max, colour);
    }
}

// The results are transformed corners, not sorted bounds. A half turn about Z takes (-1, -1, -1)
// to (1, 1, -1) and (1, 1, 1) to (-1, -1, 1), so min.x exceeds max.x. For true world bounds, take
// the extremes of GetWorldBoxCorners.
void sgGraphic::GetWorldBoxMinMax(mmPnt3<float>& min, mmPnt3<float>& max)
{
    const mmMatrix44& world = GetWorldMatrix();
    mmTransformPoint(min, world, m_box.min);
    mmTransformPoint(max, world, m_box.max);
}

void sgGraphic::GetWorldBoxCorners(mmPnt3<float> out[8])
{
    const mmMatrix44& world = GetWorldMatrix();
    mmPnt3<float> corners[8];
    m_box.GetCorners(corners);
    for (int32_t i = 0; i < 8; ++i)
        mmTransformPoint(out[i], world, corners[i]);
}
