/*
 * Holds one selected entity and draws it through the shared dedDraw: a box, and optionally axes,
 * in the entity's own frame. GetEntityBox yields a matrix and a local box, DrawBox widens that box
 * and transforms its corners, and DrawAxes gets its bar length from the unwidened box. The
 * selection is a borrowed pointer, so OnEntityLeaveLevel has to run before the entity is
 * destroyed.
 */
#include "DISPLAY/DisplayEditor/dedSelection.h"

#include "DISPLAY/DisplayEditor/dedCoShape.h"
#include "DISPLAY/DisplayEditor/dedDraw.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

namespace
{
// The entity position is preferred and the simple one is the fallback; the single cast requires
// both components to derive from sbCoSimplePosition.
sgINode* PositionNode(weEntity* entity)
{
    weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!c)
        c = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    return c ? static_cast<sbCoSimplePosition*>(c)->GetNode() : nullptr;
}
} // namespace

// The leaving entity is compared by address alone; the level type plays no part.
void dedSelection::OnEntityLeaveLevel(uint32_t, weEntity* entity)
{
    if (entity && entity == m_selected)
        m_selected = nullptr;
}

void dedSelection::GetEntityBox(weEntity* entity, mmMatrix44& matrix, mmAABB& box)
{
    // Defaults come first, so a null entity or one without a node still leaves both outputs set.
    matrix.SetIdentity();
    box = mmAABB(-1, -1, -1, 1, 1, 1);
    if (!entity)
        return;
    sgINode* node = nullptr;
    if (entity->GetType() == sbENTITY_LIGHT)
    {
        if (auto* shape = static_cast<dedCoShape*>(entity->GetComponent(weCOMP_DED_SHAPE)))
            node = shape->GetNode();
    }
    else
        node = PositionNode(entity);
    if (node)
    {
        matrix = node->GetWorldMatrix();
        geGetBoundingBox(box, node);
    }
    // People override the box last, whatever the node gave, while the matrix stays the node's. A
    // person without a node keeps the identity matrix but still gets the fixed box.
    weComponent* person = nullptr;
    if (entity->GetType() == sbENTITY_FIREMAN)
        person = entity->GetComponent(weCOMP_SAC_UNIT);
    else if (entity->GetType() == sbENTITY_CIVIL)
        person = entity->GetComponent(weCOMP_SAC_CIVIL);
    if (person)
    {
        const int32_t state = static_cast<sacCoSimuActor*>(person)->GetVitalState();
        box = (state == 3 || state == 4) ? mmAABB(-80, -160, 0, 80, 160, 80) : mmAABB(-70, -70, 0, 70, 70, 200);
    }
}

void dedSelection::DrawBox(const mmMatrix44& matrix, const mmAABB& box, const mmPnt3<float>& margin,
                           const mgColor& colour)
{
    // The margin is added in local units before the transform, so a scaling matrix scales it too.
    const mmPnt3<float> lo = box.min - margin, hi = box.max + margin;
    // Corners run round the rectangle and the fifth repeats the first, which closes each strip;
    // points 0 to 3 are enough for the vertical edges.
    const float xs[5] = {lo.x, hi.x, hi.x, lo.x, lo.x}, ys[5] = {lo.y, lo.y, hi.y, hi.y, lo.y};
    m_bottom.resize(5);
    m_top.resize(5);
    for (int i = 0; i < 5; ++i)
    {
        mmTransformPoint(m_bottom[i], matrix, mmPnt3<float>(xs[i], ys[i], lo.z));
        mmTransformPoint(m_top[i], matrix, mmPnt3<float>(xs[i], ys[i], hi.z));
    }
    dedDraw& draw = dedDraw::s_Get();
    draw.Strip(m_bottom.data(), 5, colour);
    draw.Strip(m_top.data(), 5, colour);
    for (int i = 0; i < 4; ++i)
        draw.Line(m_bottom[i], m_top[i], colour, colour);
}

void dedSelection::DrawAxes(weEntity* entity, float size)
{
    // A light's axes also use the position node, though its box follows the shape node.
    sgINode* node = entity ? PositionNode(entity) : nullptr;
    if (!node)
        return;
    const mmMatrix44 world = node->GetWorldMatrix();
    dedDraw& draw = dedDraw::s_Get();
    const mgColor red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255), black(0, 0, 0, 255);
    draw.Box(world, mmPnt3<float>(0, -5, -5), mmPnt3<float>(size, 5, 5), red);
    draw.Box(world, mmPnt3<float>(-5, 0, -5), mmPnt3<float>(5, size, 5), green);
    draw.Box(world, mmPnt3<float>(-5, -5, 0), mmPnt3<float>(5, 5, size), blue);
    // The pyramid points along its own -y: turned onto each bar's axis and moved to its end.
    const float half = 3.14159265f / 2.0f;
    struct Tip
    {
        char axis;
        float angle;
        mmPnt3<float> end;
        mgColor colour;
    };
    // Turning -y by 90 degrees about z gives +x, by 180 gives +y, and by -90 about x gives +z.
    const Tip tips[3] = {{'z', half, {size, 0, 0}, red}, {'z', 2 * half, {0, size, 0}, green},
                         {'x', -half, {0, 0, size}, blue}};
    for (const Tip& tip : tips)
    {
        mmMatrix44 local;
        if (tip.axis == 'z')
            local.SetRotationZ(tip.angle);
        else
            local.SetRotationX(tip.angle);
        local.SetTranslation(tip.end);
        mmMatrix44 placed;
        placed.SetProduct(world, local); // local first, then the entity's frame
        draw.Pyramid(placed, 25.0f, black, tip.colour);
    }
}

void dedSelection::Draw(const mmPnt3<float>& picked, int32_t cursorMode)
{
    dedDraw& draw = dedDraw::s_Get();
    if (ShowCursorCross)
    {
        const mgColor white(255, 255, 255, 255);
        const float far = 100000.0f;
        draw.Line(picked, picked + mmPnt3<float>(far, 0, 0), mgColor(255, 0, 0, 255), mgColor(255, 0, 0, 255));
        draw.Line(picked, picked - mmPnt3<float>(far, 0, 0), white, white);
        draw.Line(picked, picked + mmPnt3<float>(0, far, 0), mgColor(0, 255, 0, 255), mgColor(0, 255, 0, 255));
        draw.Line(picked, picked - mmPnt3<float>(0, far, 0), white, white);
        draw.Line(picked, picked + mmPnt3<float>(0, 0, far), mgColor(0, 0, 255, 255), mgColor(0, 0, 255, 255));
        draw.Line(picked, picked - mmPnt3<float>(0, 0, far), white, white);
    }
    // The cross is already drawn here, so the hiding mode and an empty selection suppress only the
    // box and axes.
    if (cursorMode == CURSOR_MODE_HIDE || !m_selected)
        return;
    mmMatrix44 matrix;
    mmAABB box;
    GetEntityBox(m_selected, matrix, box);
    DrawBox(matrix, box, mmPnt3<float>(5, 5, 5), mgColor(0, 255, 0, 255));
    // A standing person's 140 x 140 x 200 box has a diagonal of about 281, which makes bars of
    // about 422.
    if (ShowSelectionAxes)
        DrawAxes(m_selected, 1.5f * (box.max - box.min).Length());
}
