#pragma once
// The minimap's view: its focus points, markers at world positions (cm) that the minimap draws:
// objective markers, which stay until removed, and blinking instant points with a duration. Ids come
// from one counter starting at 1 (0 means no marker). What exists so far are the markers; the map
// drawing comes with the in-game interface. Main thread only.
#include <cstdint>
#include <map>

class vpMinimapRenderView
{
public:
    struct Focus
    {
        float x = 0.0f; // world cm
        float y = 0.0f;
        float duration = 0.0f; // seconds; 0 for an objective marker
        bool objective = false;
    };

    int32_t AddObjectiveFocus(float x, float y);                  // the new marker's id
    int32_t AddInstantFocus(float x, float y, float duration);    // the new point's id
    void UpdateFocusPos(int32_t id, float x, float y);            // an unknown id does nothing
    void RemoveFocus(int32_t id);                                 // an unknown id does nothing
    void RemoveAllFocus();

    const Focus* FindFocus(int32_t id) const; // null when no marker has that id
    uint32_t GetFocusCount() const { return static_cast<uint32_t>(m_focus.size()); }

private:
    int32_t Add(const Focus& focus);

    std::map<int32_t, Focus> m_focus;
    int32_t m_nextId = 1;
};
