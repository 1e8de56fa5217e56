#include "GRAPHIC/GraphicElement/geCanadairSelection.h"

geCanadairSelection::geCanadairSelection() = default;

void geCanadairSelection::AdvanceAnimation(const float& elapsed)
{
    m_time += elapsed;
    SetTime(m_time * 1000.0f);
    Eval(true);
}

bool geCanadairSelection::ActionCulling(sgINode& node, sgIActionDepthFirst&)
{
    static_cast<geCanadairSelection&>(node).SetInView(true);
    return false;
}
