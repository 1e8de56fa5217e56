#pragma once
// The teleport component (weCOMP_SAC_TELEPORT) of teleport items (item type 5): a hatch, a lift or a
// tunnel between two end entities attached to the item. While it is active and in the level the
// path search knows a teleport strap between the two ends, so routes may jump from one to the other;
// the AI takes units through it and calls the ON_ENTER and ON_LEAVE functions of the mission.
//
// The ends are the two entities attached to the item's entity position, in UID order (end A the
// smaller); with another count there are no ends.
#include "KXLIB/Core/kxStringBasic.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class sbCoEntityPosition;
class spPathManager;

class sacCoTeleport : public weComponent
{
public:
    static constexpr uint8_t VERSION = 2;
    static constexpr uint32_t MAX_TEXT_BYTES = 1024;

    sacCoTeleport() = default; // inactive, 5 s

    // weComponent init, the "TELEPORT" group with its observers, the item's position; keeps the path
    // manager (not owned; may be null, or set later).
    void Setup(weEntity* entity, wpPropertySet* props, spPathManager* paths, uint16_t typeId = 0xA02B);
    void SetPathManager(spPathManager* paths) { m_paths = paths; }
    void Release() override;
    // weComponent link, the ends looked up; an active teleport registers its strap.
    void Link(uint32_t ownerUID) override;
    // BEGIN, version 2, the component block, Active u8, Duration f32, [v2: ON_ENTER, ON_LEAVE], the
    // saved end A and end B poses (36 bytes each), END. Reading looks the ends up again and registers
    // an active teleport's strap at the saved end positions. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // Stores the flag; in the level, registers the strap between the given positions (both given)
    // or the ends' current positions (on), or drops the teleport's straps (off).
    void SetActive(bool on, const sbSPosition* a = nullptr, const sbSPosition* b = nullptr);
    bool IsActive() const { return m_active; }
    // The item enters the level: an active teleport registers its strap at the saved end positions
    // (the ends' current ones when none were ever saved).
    void EnterLevel();
    // The item leaves: its straps are dropped and the ends' positions saved.
    void LeaveLevel();
    bool IsInLevel() const { return m_inLevel; }

    // The end with the lower (higher) height; on equal heights A (B). False without both ends.
    bool GetLowerEnd(sbSPosition& out) const;
    bool GetHigherEnd(sbSPosition& out) const;
    // The index of the ON_ENTER (ON_LEAVE) function taking two entity ids; -1 when there is none.
    int32_t GetEnterFunction() const;
    int32_t GetLeaveFunction() const;

    float GetDuration() const { return m_duration; }
    void SetDuration(float seconds) { m_duration = seconds; }
    sbCoEntityPosition* GetEndA() const { return m_endA; }
    sbCoEntityPosition* GetEndB() const { return m_endB; }
    const sbSPosition& GetSavedEndA() const { return m_savedA; }
    const sbSPosition& GetSavedEndB() const { return m_savedB; }

    kxString onEnter;
    kxString onLeave;

private:
    void FindEnds();
    static bool s_OnActive(const kxString* group, const kxString* name, const void* value, void* user);
    static bool s_OnFunction(const kxString* group, const kxString* name, const void* value, void* user);

    weEntity* m_entity = nullptr;
    sbCoEntityPosition* m_position = nullptr; // not owned
    bool m_active = false;
    float m_duration = 5.0f;
    bool m_inLevel = false;
    sbCoEntityPosition* m_endA = nullptr; // not owned
    sbCoEntityPosition* m_endB = nullptr; // not owned
    spPathManager* m_paths = nullptr;     // not owned
    sbSPosition m_savedA;
    sbSPosition m_savedB;
    bool m_saved = false; // the saved end positions were taken (loaded, or at the item's leaving)
};
