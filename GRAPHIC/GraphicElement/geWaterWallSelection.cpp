#include "GRAPHIC/GraphicElement/geWaterWallSelection.h"

#include "KXLIB/SceneGraph/sgActionCulling.h"

bool geWaterWallSelection::SetValid(bool valid)
{
    if (valid == m_valid)
        return false;
    m_valid = valid;
    return true;
}

bool geWaterWallSelection::ActionCulling(sgINode& node, sgIActionDepthFirst& action)
{
    return sgActionCulling::CullGraphic(node, action);
}
