#pragma once
// The occupation cursor of the occupation editing state (cursor mode 5): paints grid occupation
// under the pointer with the editor pick filter. So far it has the base cursor's behaviour and shows
// no cell.
#include "VIEW/View3D/v3Cursor3D.h"

class v3CursorOccupation final : public v3Cursor3D
{
public:
    v3CursorOccupation(v3CursorContext* context, v3PickFilter* filter) : v3Cursor3D(context, filter) {}
    ~v3CursorOccupation() = default;

    // The cell under the cursor (-1, -1: none) and the value painted into it.
    int32_t GetCellX() const { return m_cellX; }
    int32_t GetCellY() const { return m_cellY; }
    int32_t GetPaintValue() const { return m_paintValue; }

private:
    int32_t m_cellX = -1, m_cellY = -1;
    int32_t m_paintValue = 0;
};
