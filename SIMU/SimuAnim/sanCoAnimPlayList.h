#pragma once
// The animation play list of an entity (component sanCoAnimPlayList, weCOMP_SAN_ANIM_PLAY_LIST):
// plays the entries its animation player hands it, one after the other, on the entity's drawn node.
// It keeps the entry that plays and the queue of those that follow, times them on its own clock
// (advanced each frame at its speed), counts loops and repeats, and moves the drawn node by the root
// bone's travel of the animations that carry the entity. It never moves the simulated pose: the
// player does that in the fixed step.
//
// When the drawn node is an animated actor (sgActor), each entry that becomes current is played on
// the actor's layer 0 (cross-faded over the entry's blend time), the actor's time follows the play
// list's frames (never set back) and the actor is evaluated every update, so the drawn bones move.
//
// Each actor evaluates its own motions: no action controller or graph engine is shared between play
// lists.
//
// Play modes of an entry and the inspection letter: once (H, count 1), loop (L, loops completed),
// repeat (R, repeats left), special (P, 1), quiet repeat (no string). The five inspection strings
// "Anim00" to "Anim04" (group "ANIM") read "<letter> <count> <file>" for the current entry and the
// next four, "" where there is none.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Motion/motActorMotion.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuAnim/sanAnimEntry.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>
#include <deque>
#include <memory>

struct cglSFrameInfo;
class sbCoSimplePosition;
class sgActor;
class sgINode;

class sanCoAnimPlayList : public weComponent
{
public:
    static constexpr uint8_t VERSION = 1;             // block version written
    static constexpr uint32_t INSPECTION_STRINGS = 5;
    static constexpr float LOOP_DURATION_MS = 100000.0f; // expected duration of a looping entry
    static constexpr const char* SHARED_BANK_MARK = "DumP_"; // a root node so named takes shared motions

    sanCoAnimPlayList() = default;
    ~sanCoAnimPlayList() override;

    // Base Init; the position is the entity's entity position, else its simple position; declares
    // the five inspection strings; takes a reference on the shared motion bank.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    void Release() override; // base release; drops the shared bank's reference
    // BEGIN, version (1), the component's block, END, whatever the stream's version. A block that
    // earlier builds wrote as the component's block alone (no BEGIN after the version byte) is read
    // so. False when the stream ended first.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // Queues the entry (not owned) with the drawn node it plays on: its motion comes from the shared
    // bank with the root-motion flag set when the node's name holds "DumP_" or the entry carries root
    // motion, else from the engine bank with the flag cleared; it plays at 30 x speed frames per
    // second. The node's motion drive is on unless its name holds "DumP_". An entry queued into an
    // idle list starts at the next update.
    void Queue(sanAnimEntry* entry, sgINode* node);
    void Stop();  // ends the current entry; the next queued one becomes current
    void Clear(); // empties the queue, then Stop
    // Index 0: the current entry when there is one; then the queue. Null past the end.
    sanAnimEntry* GetEntry(uint32_t index) const;
    // The current motion at its start (clock = its start) or its end (the next entry follows); with
    // or without a drawn actor, as the entries are timed on the play list's clock.
    void JumpToStart();
    void JumpToEnd();
    void Update(const cglSFrameInfo* frame); // per frame, before the players
    void ResetDrawnNode(); // the drawn node back on the simulated pose
    // The actor the current entry plays on (the node queued with it, else the position's node), when
    // that node is an animated actor; null otherwise.
    sgActor* GetActor() const;
    void SetExtraEvaluation(bool on) { m_extraEvaluation = on ? 1 : 0; } // refresh the actor's skin each update

    void SetEvalFlag(bool on) { m_evalFlag = on ? 1 : 0; }
    bool GetEvalFlag() const { return m_evalFlag != 0; }
    void SetRootMotion(bool on) { m_rootMotion = on ? 1 : 0; } // set by the synchroniser per request
    bool GetRootMotion() const { return m_rootMotion != 0; }
    bool GetRootMotionApplied() const { return m_rootMotionApplied != 0; }
    void SetSpeed(float speed) { m_speed = speed; }
    float GetClock() const { return m_clock; }          // ms
    float GetEntryTime() const { return m_entryTime; }  // s since the current entry started
    uint32_t GetLoopCount() const { return m_loopCount; }
    int32_t GetRepeatsLeft() const { return m_repeatsLeft; }
    const kxString& GetInspection(uint32_t index) const { return m_inspection[index]; } // index < 5
    uint32_t GetQueuedCount() const { return static_cast<uint32_t>(m_queue.size()); }
    uint32_t GetUpdateCount() const { return m_updates; }

private:
    float MotionLengthMs() const; // of the current motion; 0 without one
    bool LayerFinished() const;
    void Dispatch();
    void RefreshInspection();
    void FormatEntry(kxString& out, const sanAnimEntry* entry, bool current) const;
    void MoveDrawnNode(float fromMs, float toMs);
    sbCoSimplePosition* PositionComponent() const;
    void StartOnActor();  // plays the current entry on the actor
    void EvalActor();

    uint8_t m_evalFlag = 1;
    float m_clock = 0.0f;     // ms
    float m_entryTime = 0.0f; // s
    std::shared_ptr<motActorMotion> m_currentMotion;
    kxVector<kxString> m_inspection;
    std::deque<sgINode*> m_nodes;
    float m_nextLoopTime = 0.0f;
    int32_t m_repeatsLeft = 0;
    uint32_t m_loopCount = 0;
    float m_speed = 1.0f;
    uint8_t m_advance = 0;
    uint8_t m_rootMotion = 1;
    std::deque<sanAnimEntry*> m_queue;
    sanAnimEntry* m_current = nullptr;
    weComponent* m_position = nullptr;
    uint8_t m_rootMotionApplied = 0;
    mmMatrix44 m_rootMatrix;
    uint8_t m_extraEvaluation = 0;
    float m_motionStart = 0.0f; // clock (ms) at which the current motion (or repeat) started
    sgINode* m_node = nullptr;  // the drawn node the current entry plays on
    bool m_bankReference = false;
    uint32_t m_updates = 0;
};
