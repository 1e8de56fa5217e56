#include "VIEW/ViewPanel/vpMinimapRenderView.h"

int32_t vpMinimapRenderView::Add(const Focus& focus)
{
    const int32_t id = m_nextId++;
    m_focus[id] = focus;
    return id;
}

int32_t vpMinimapRenderView::AddObjectiveFocus(float x, float y)
{
    return Add({x, y, 0.0f, true});
}

int32_t vpMinimapRenderView::AddInstantFocus(float x, float y, float duration)
{
    return Add({x, y, duration, false});
}

void vpMinimapRenderView::UpdateFocusPos(int32_t id, float x, float y)
{
    auto it = m_focus.find(id);
    if (it == m_focus.end())
        return;
    it->second.x = x;
    it->second.y = y;
}

void vpMinimapRenderView::RemoveFocus(int32_t id)
{
    m_focus.erase(id);
}

void vpMinimapRenderView::RemoveAllFocus()
{
    m_focus.clear();
}

const vpMinimapRenderView::Focus* vpMinimapRenderView::FindFocus(int32_t id) const
{
    auto it = m_focus.find(id);
    return it == m_focus.end() ? nullptr : &it->second;
}
