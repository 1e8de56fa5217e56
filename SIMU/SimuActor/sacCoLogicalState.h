#pragma once
// The logical-state component (weCOMP_SAC_LOGICAL_STATE): up to three named states of an entity (a
// door "open" or "close", a valve on or off, the stages of an object a unit uses). Reaching a state
// plays an animation on the object and, optionally, on the actor that caused it, calls a mission-script
// function (on the machine that runs mission scripts) and tells the observers. The class file names
// the states ("LOGICAL_STATE"."S01__NAME" to "S03__NAME"); "CurrentState" holds the current one.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class sacCoLogicalState;

// One state: its name, the animation played on the object and the one played by the actor (file
// and animation-player flags), and the script called when it is reached.
struct sacLogicalState
{
    kxString name;
    kxString anim;
    uint32_t animFlag = 0;
    kxString userAnim;
    uint32_t userAnimFlag = 0;
    kxString script;
};

// Called with (component, user) after a state was entered.
struct sacLogicalStateObserver
{
    using Callback = void (*)(sacCoLogicalState* states, void* user);
    Callback callback;
    void* user;
};

class sacCoLogicalState : public weComponent
{
public:
    static constexpr uint8_t VERSION = 4;
    static constexpr uint32_t RECORD_COUNT = 3;
    static constexpr uint32_t MAX_TEXT_BYTES = 1024; // the longest name, file or script read back

    sacCoLogicalState(); // three empty records, no current state, no loop

    // Declares the "LOGICAL_STATE" properties (flags 0x08 except for items) with the observers of
    // "CurrentState" and the names, files the records the class file names, in record order, and
    // takes the first as the current name (without playing it). Finds the animation player.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    void Release() override; // stops observing the property set
    // Nothing below the caller's version 2; else BEGIN, version 4, [v2+: the base block], [v3+: current
    // index (u32), CurrentState], [v4+: LoopStates (byte), record count (u32), the records (object
    // flag, user flag, object file, script, name, user file)], END. Reading forces the saved current
    // state when it is known, else clears it. False when the stream ended or a record was cut.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // Enters the named state (any case; the last of equal names): plays its animations (dummy name
    // and actor may be null), runs its script, tells the observers. False, silently, for an unknown name.
    bool EnterState(const char* name, const char* dummy = nullptr, weEntity* actor = nullptr);
    // Makes the named state current with its animations at their end ("close" plays none), no script
    // and no observer; an unknown name is reported on channel -2 and gives false.
    bool ForceState(const char* name);
    // Enters the state after the current one (the first after the last when LoopStates is set, else
    // the current one again); false when there is none.
    bool GoToNextState(const char* dummy = nullptr, weEntity* actor = nullptr);
    const sacLogicalState* GetNextState() const;
    const sacLogicalState* GetCurrentState() const;
    const sacLogicalState* GetState(int32_t index) const; // null outside 0 .. count - 1
    const sacLogicalState* FindState(const char* name) const; // any case; null when unknown
    const kxString& GetCurrentStateName() const { return m_currentState; }
    int32_t GetCurrentIndex() const { return m_currentIndex; }
    bool GetLoopStates() const { return m_loopStates; }
    void SetLoopStates(bool loop) { m_loopStates = loop; }
    void AddObserver(sacLogicalStateObserver::Callback callback, void* user); // appended
    bool RemoveObserver(sacLogicalStateObserver::Callback callback, void* user); // the first equal record
    uint32_t GetObserverCount() const { return static_cast<uint32_t>(m_observers.size()); }

    // The record numbered 1 to 3 (null otherwise), to fill its files and script.
    sacLogicalState* GetRecord(uint32_t number);
    // What writing "S0n__NAME" does: an empty name removes the record from the named states (the
    // current state with it), a new name renames it or appends it (the first becomes current).
    // Numbers outside 1..3 are ignored.
    void SetStateName(uint32_t number, const char* name);
    // Names the first unnamed record (nothing when all three are named); null is the empty name.
    void AddLogicalState(const char* name);
    uint32_t GetLogicalStateCount() const { return static_cast<uint32_t>(m_named.size()); }
    bool HasLogicalStates() const { return !m_named.empty(); }

    // The animation file for a dummy: a file with "_$" is cut after it and given the lower-cased
    // part of the dummy's name after "dum_" (the whole name without "dum_"). Unchanged without either.
    static kxString s_AnimForDummy(const kxString& file, const char* dummy);

private:
    bool SelectState(const char* name); // current index and name of the last match; false when none
    void PlayAnimations(const char* dummy, weEntity* actor, bool jumpToEnd);
    void RunScript(weEntity* actor);
    static bool s_OnCurrentState(const kxString*, const kxString*, const void* value, void* user);
    static bool s_OnStateName(const kxString*, const kxString* name, const void* value, void* user);

    sacLogicalState m_records[RECORD_COUNT];
    kxVector<sacLogicalState*> m_named; // the named records, in naming order
    kxVector<sacLogicalStateObserver> m_observers;
    weEntity* m_entity = nullptr;
    int32_t m_currentIndex = -1;
    kxString m_currentState;
    bool m_loopStates = false;
};
