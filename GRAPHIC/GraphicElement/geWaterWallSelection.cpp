/*
 * Draws a stretched, tinted mesh that marks where a wall would stand. The display sets the public
 * angles, scales and shown flag directly, and Draw reads them afresh through GetMarkerMatrix, so
 * changes need no update call. The tint alone goes through SetValid, which pushes it into the
 * mesh's shaders.
 */
#include "GRAPHIC/GraphicElement/geWaterWallSelection.h"

#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "KXLIB/SceneGraph/sgActionCulling.h"

geWaterWallSelection::geWaterWallSelection()
{
    m_mesh.Load(MESH, true);
    SetCastShadow(false);
    SetReceiveShadow(false);
    SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 0.0f));
}

bool geWaterWallSelection::SetValid(bool valid)
{
    if (valid == m_valid)
        return false;
    m_valid = valid;
    constexpr uint32_t TEXTURE_FACTOR = 60;
    const uint32_t colour = valid ? VALID_COLOUR : INVALID_COLOUR;
    shdModifyRenderStatePlugin tint;
    tint.m_states = {{0, TEXTURE_FACTOR, colour}, {1, TEXTURE_FACTOR, colour}};
    m_mesh.SetShaderParameter(tint);
    return true;
}

mmMatrix44 geWaterWallSelection::GetMarkerMatrix()
{
    mmMatrix44 matrix;
    matrix.SetIdentity();
    // The tilt about the panel's own x axis comes before the turn, so that it raises the panel along
    // its length whatever its heading.
    matrix.RotateZ(angleZ);
    matrix.RotateX(angleX);
    // Each call acts on points before the ones above it, so the scale works along the mesh's own y
    // and z axes.
    matrix.Scale(mmPnt3<float>(1.0f, scaleY, scaleZ));
    matrix.SetTranslation(GetWorldPosition());
    return matrix;
}

void geWaterWallSelection::Draw(dispPluginList& context)
{
    sgGraphic::Draw(context);
    if (!shown)
        return;
    m_mesh.Draw(context, GetMarkerMatrix());
}

bool geWaterWallSelection::ActionCulling(sgINode& node, sgIActionDepthFirst& action)
{
    return sgActionCulling::CullGraphic(node, action);
}
