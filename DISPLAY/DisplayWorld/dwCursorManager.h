#pragma once
// The display's cursor manager: the 3D cursors of the game and the editor. What exists so far is its
// current cursor mode, which the entity manager reads after it has read a level's entities (mode 2
// switches fire picking off, mode 4 on), the picking root the display sets with its owner value, the
// one-shot picking trace and the picked state. Created by the display manager.
#include <cstdint>

class sgINode;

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

    void SetPickingRoot(sgINode* root) { m_pickingRoot = root; } // null: nothing is picked
    sgINode* GetPickingRoot() const { return m_pickingRoot; }
    void SetTrace(bool on) { m_trace = on; } // one-shot trace of the next pick
    bool GetTrace() const { return m_trace; }
    void ClearPicked() { m_picked = nullptr; }
    sgINode* GetPicked() const { return m_picked; }

private:
    int32_t m_mode = dwCURSOR_MODE_NONE;
    sgINode* m_pickingRoot = nullptr;
    sgINode* m_picked = nullptr;
    bool m_trace = false;
};
