#pragma once
// One objective of the mission being played: its kind (yes/no, counted, progress), its state
// (running, completed, failed), its range and current value, its text (a localisation key) and its
// place on the minimap. Mission scripts add, update and validate objectives; the interface shows them.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class kxStreamIO;
class swMission;

enum swEObjectiveType : uint32_t
{
    swOBJECTIVE_YES_NO = 0,
    swOBJECTIVE_COUNT_UP = 1,      // counted, starts at the lower bound
    swOBJECTIVE_COUNT_DOWN = 2,    // counted, starts at the upper bound
    swOBJECTIVE_PROGRESS_UP = 3,   // progress, starts at the lower bound
    swOBJECTIVE_PROGRESS_DOWN = 4, // progress, starts at the upper bound
};

enum swEObjectiveState : uint32_t
{
    swOBJECTIVE_RUNNING = 1,
    swOBJECTIVE_COMPLETED = 2,
    swOBJECTIVE_FAILED = 3,
};

class swMissionObjective
{
public:
    static constexpr uint8_t VERSION = 2; // block version written

    // State running; value at the upper bound for types 2 and 4, else at the lower bound; no position.
    swMissionObjective(swMission* mission, uint32_t type, const char* text, float lower, float upper, uint8_t flag);

    void SetPosition(float x, float y, int32_t iconId); // world x and y (cm) and the minimap's icon id
    // Completed or failed (again possible: the state is overwritten); the mission's revision counts it.
    void Validate(bool completed);
    // BEGIN, version 2, [w 2 and 1: map x, y (f32)], [w 2 and 0: state, type (u32), flag (u8), text
    // (string stream form), lower, upper, value (f32)], END. The icon id is not saved. False when the
    // stream ended.
    [[nodiscard]] bool Serialize(uint32_t levelType, kxStreamIO& stream, uint32_t flags);

    uint32_t GetType() const { return m_type; }
    uint32_t GetState() const { return m_state; }
    void SetState(uint32_t state) { m_state = state; }
    float GetValue() const { return m_value; }
    void SetValue(float value) { m_value = value; }
    float GetLower() const { return m_lower; }
    float GetUpper() const { return m_upper; }
    uint8_t GetFlag() const { return m_flag; }
    const kxString& GetText() const { return m_text; }
    float GetMapX() const { return m_mapX; }
    float GetMapY() const { return m_mapY; }
    int32_t GetIconId() const { return m_iconId; }

private:
    uint32_t m_type;
    uint32_t m_state;
    uint8_t m_flag;
    float m_lower;
    float m_upper;
    float m_value;
    kxString m_text;
    swMission* m_mission;
    float m_mapX = 0.0f;
    float m_mapY = 0.0f;
    int32_t m_iconId = 0;
};
