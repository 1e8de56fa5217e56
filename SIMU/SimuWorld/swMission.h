#pragma once
// The mission being played: the settings file it loaded, its fire-station manager, its objectives
// (at most 7) and its scoring lines (at most 8), and its block in save games. The campaign manager
// creates and deletes it; mission scripts drive it through the level natives; the interface shows the
// objectives and the scoring screen.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

struct cglSFrameInfo;
class kxStreamIO;
class sacActiveEntityList;
class sfiFireManager;
class swFireStationManager;
class swMissionObjective;

// One line of the scoring screen.
struct swSScoringLine
{
    kxString text;
    int32_t value = 0;
    int32_t medals = 0; // 0 to 5
};

struct swMissionScoring
{
    swMissionScoring() { lines.reserve(8); }
    uint8_t outcome = 0;    // 1 victory, 0 defeat (the last trigger wins)
    kxString debriefingKey; // set by the script native that sets the debriefing text
    int32_t score = 0;      // overall score, from ComputeScore
    kxVector<swSScoringLine> lines;
};

class swMission
{
public:
    static constexpr uint8_t VERSION = 3;            // block version written
    static constexpr uint32_t MAX_OBJECTIVES = 7;
    static constexpr uint32_t MAX_SCORING_LINES = 8;
    static constexpr int32_t REFUSED = -1;           // AddObjective's answer when nothing was added

    swMission() = default;
    // Release, then loads the mission settings with no path (their configuration goes).
    ~swMission();
    swMission(const swMission&) = delete;
    swMission& operator=(const swMission&) = delete;

    // Keeps the path, loads the mission settings from it, makes the fire-station manager, and stores
    // the global setting "AttackCoef" as the simulation's attack coefficient (1.0 when it is 0). True.
    bool Init(const char* settingsPath, sacActiveEntityList* activeEntities, sfiFireManager* fireManager);
    void Release(); // deletes the objectives and the fire-station manager

    // Index of the new objective (0 to 6), or REFUSED (-1) when 7 exist already, reported on channel
    // -2 as "Too many objectives : 7 maximum".
    int32_t AddObjective(uint32_t type, const char* text, float lower, float upper, uint8_t flag);
    void ClearObjectives();
    uint32_t GetObjectiveCount() const { return static_cast<uint32_t>(m_objectives.size()); }
    swMissionObjective* GetObjective(uint32_t index) const; // null out of range

    void AddScoringLine(const char* text, int32_t value, int32_t medals); // the ninth line is dropped
    // The mean of the lines' medals plus 0.5, truncated, stored and returned; 0 without a line (the
    // stored score then stays).
    int32_t ComputeScore();
    swMissionScoring& GetScoring() { return m_scoring; }

    void Update(const cglSFrameInfo* step); // the fire-station manager's update

    // Save games only (the campaign manager decides). BEGIN, version 3, then by stored version:
    // 3: fire-station block, then as 2; 2: objective count (u32, at most 7), each objective's block,
    // revision (u32), attack coefficient (f32); 1: attack coefficient, then as 0; 0: 5 bytes, 5 texts,
    // revision, 5 bytes (all but the revision dropped); END. Reading replaces the objectives. False when
    // the stream ended or the stored count is beyond 7 (reported).
    [[nodiscard]] bool LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t flags);

    uint32_t GetRevision() const { return m_revision; }
    void IncrementRevision() { ++m_revision; }
    const kxString& GetSettingsPath() const { return m_settingsPath; }
    swFireStationManager* GetFireStationManager() const { return m_stations; }

private:
    void DeleteObjectives();

    uint32_t m_revision = 0;
    kxString m_settingsPath;
    swFireStationManager* m_stations = nullptr;
    swMissionScoring m_scoring;
    kxVector<swMissionObjective*> m_objectives;
};
