#include "DISPLAY/DisplayWorld/dwCursorSelection.h"

void dwCursorSelection::ApplyPlayerSelection(uint32_t entityId, int32_t player, int32_t operation)
{
    if (player < 0 || player >= MAX_PLAYERS)
        return;
    Selection& s = m_selections[player];
    switch (operation)
    {
    case 0:
        s.insert(entityId);
        break;
    case 1:
        s.erase(entityId);
        break;
    case 2:
        s.clear();
        break;
    default:
        break;
    }
}

void dwCursorSelection::Init(sgGraphEngine* graph, sgINode* root, dwDisplayStatusManager* status,
                             dfDisplayFireManager* fire, wpPropertySet* properties)
{
    dwCursor::Init(graph, root);
    m_properties = properties;
    m_status = status;
    m_fire = fire;
}

void dwCursorSelection::Reset()
{
    m_status = nullptr;
    ClearHighlights();
}

void dwCursorSelection::ClearHighlights() {}

void dwCursorSelection::ResetAll()
{
    for (Selection& s : m_selections)
        s.clear();
}
