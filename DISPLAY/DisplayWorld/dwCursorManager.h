#pragma once
// The display's cursor manager: the 3D cursors of the game and the editor. What exists so far is its
// current cursor mode, which the entity manager reads after it has read a level's entities (mode 2
// switches fire picking off, mode 4 on). Created by the display manager.
#include <cstdint>

enum dwECursorMode : int32_t
{
    dwCURSOR_MODE_NONE = 0,
    dwCURSOR_MODE_NO_FIRE_PICKING = 2,
    dwCURSOR_MODE_FIRE_PICKING = 4,
};

class dwCursorManager
{
public:
    dwCursorManager() = default; // mode 0

    int32_t GetCursorMode() const { return m_mode; }
    void SetCursorMode(int32_t mode) { m_mode = mode; }

private:
    int32_t m_mode = dwCURSOR_MODE_NONE;
};
