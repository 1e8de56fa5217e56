#pragma once
// The animation player of an entity (component sanCoAnimPlayer, weCOMP_SAN_ANIM_PLAYER): turns the
// named animations of the entity's class into animation requests, keeps the entries it hands to the
// entity's play list, and moves the simulated entity with the animations that carry it.
//
// Tag table: filled from the class file's keys of group "ANIM_PLAYER" when the component is
// initialised: "Anim01__TAG", "Anim01_FileName", "Anim01_Flag" and so on up to the table size (20
// slots for firemen, fire vehicles and civilians, 1 for any other entity). The keys stay in the
// entity's property set bound to the slots until Release, so a tag can be read and changed while the
// entity plays and is saved with the entity. Files are named below
// "Data\Gfx\Anim\" without the ".anim" extension.
//
// Two numberings: request ids, given by the display's animation synchroniser to each request (tasks
// follow their animation by it), and entry ids, the player's count of PlayAnim calls, which pairs
// each entry with the play list.
//
// Requests go through the synchroniser's hooks (sanAnimHooks.h), which start them on the display
// once the drawn entity has caught up. Without a synchroniser (a simulation run without the world
// display) a request stays pending on the player: GetCurrentRequest answers its id, and a cancel
// drops it and clears the queue at once.
//
// Simulation and display are kept apart so that every peer computes the same world whatever its
// frame rate. The simulation side follows the requests from the fixed step in which they are made:
// StepSimulation moves the simulated pose by the root bone's travel over the time played (for
// animations whose descriptor carries root motion) and applies a pending transform when its frame
// is reached, both from the motion data. The display side (PlayAnim, Update, the play list) only
// times the entries and moves the drawn node.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Motion/motActorMotion.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuAnim/sanAnimEntry.h"
#include "SIMU/SimuAnim/sanSAnimDscr.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>
#include <deque>
#include <memory>

struct cglSFrameInfo;
class sanCoAnimPlayList;
class sbCoSimplePosition;
class snwSound3DObject;
class sgINode;
class weEntity;

// Starts on a cache line (alignas): every simulation step reads the members grouped together in it
// for thousands of objects, and they then lie in the lines they were grouped for.
class alignas(64) sanCoAnimPlayer : public weComponent
{
public:
    static constexpr uint32_t UNIT_TAG_SLOTS = 20; // fireman, fire vehicle and civilian classes
    static constexpr uint32_t OTHER_TAG_SLOTS = 1;
    static constexpr uint8_t VERSION = 1;           // block version written
    static constexpr float START_BLEND_MS = 250.0f; // blend of the requests the synchroniser starts

    sanCoAnimPlayer() = default;
    ~sanCoAnimPlayer() override; // deletes every entry; the synchroniser forgets the player

    // Remembers the entity, sizes the tag table by the entity's type and fills each slot from the
    // property set's ANIM_PLAYER keys (a slot the class does not name stays empty), keeping the keys
    // bound to the slots, then the base.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    // The play list and the position component it plays on (not owned; null when absent). Together
    // with Init, the player's set-up.
    void Bind(sanCoAnimPlayList* playList, weComponent* position)
    {
        m_playList = playList;
        m_position = position;
    }
    // Base release, then forgets the play list and the position; the synchroniser forgets the player.
    void Release() override;
    // BEGIN, version (1), the component's block, END; for a stream version below 2 the component's
    // block alone, and so is read a block that earlier builds wrote without the framing (no BEGIN
    // after the version byte). No animation state is saved. False when the stream ended first.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // The first descriptor of the table whose tag equals the name without regard to case, into out.
    // False, with out emptied, when none does (an empty or null name finds nothing).
    bool FindAnimTag(const char* tag, sanSAnimDscr& out) const;
    // Requests the tag's animation through the synchroniser; value is the blend time the caller asks
    // for (ms; kept, the synchroniser starts every request with 250 ms). The request's id, or 0 when
    // the tag is not in the table: reported on channel -1 as "AnimTag '%s' not found\nin entity
    // '%s'(%d)" (tag, entity name, UID), or "AnimTag '%s' not found\nin entity (%d)" without an
    // entity; the current request is then kept.
    int32_t PlayTag(const char* tag, float value = START_BLEND_MS);
    int32_t PlayDescriptor(const sanSAnimDscr& descriptor); // request id
    // Cancels: the simulation forgets the requested animations at once; the synchroniser clears the
    // queue when it reaches the request. The request id.
    int32_t CancelAnim();
    // The tag's animation at once, bypassing the synchroniser: the entry id, 0 as PlayTag or PlayAnim.
    // model (when given) is the drawn node to play on in place of the position's, for a model being
    // bound before the entity's position holds it.
    int32_t PlayTagImmediate(const char* tag, float blendMs, sgINode* model = nullptr);
    // Creates and queues an entry of the descriptor: its entry id, or 0 when the file
    // "Data\Gfx\Anim\<file>.anim" is neither in the motion bank nor on disk, reported on channel -1
    // as "Anim '%s' not found\nEntity '%s'(%d)" (path, entity name, UID), or "Anim '%s' not
    // found\nEntity (%d)"; nothing is queued and the entry counter is kept. Flags 2 and 3 loop (play
    // mode 1), 1 and 3 hold. Display side: the simulation is not moved.
    int32_t PlayAnim(const sanSAnimDscr& descriptor, float blendMs, sgINode* model = nullptr);
    // The play list's Clear, then every entry deleted, the animation sound stopped, current request 0.
    void ClearQueue();
    // Ends the oldest animation: the play list stops it and it is deleted; the simulation drops its
    // oldest requested animation too.
    void DropCurrent();
    // The id of the player's last request the synchroniser has not carried out yet when there is one
    // (a cancel has none), else the current request.
    int32_t GetCurrentRequest() const;
    // Whether a request of the player waits to be started (by the synchroniser, or here without one).
    bool HasPendingRequest() const;
    // The pending request's tag (true); false, text untouched, when the current request is 0; else
    // the tag of the play list's entry 0 (true), or "" (false) without one.
    bool GetCurrentAnimTag(kxString& out) const;
    // The next request's animation applies transform (A) when its frame is reached, against the
    // root-bone origin of the reference animation (a file; null: the tag "wait1").
    void SetTransformAtFrame(int32_t frame, const mmMatrix44& transform, const char* referenceAnim);
    // Puts the simulated pose where the animation left the body: the position grows by the root
    // bone's last simulated travel from the origin of the animation the simulation last started,
    // turned by the entity's rotation, and the drawn node goes back onto the pose. When the drawn
    // node is an animated actor, its root bone goes back to the origin of the animation last started
    // and its skeleton takes the first pose of file (null: the tag "wait1"'s file), fading out over
    // 100 ms. The simulated root travel stands for the drawn root bone's: the drawn body runs behind
    // the simulation and differs from peer to peer.
    void ResetSkin(const char* file);
    // The display's part of a skin reset, which the synchroniser defers to the drawn timeline: the
    // drawn node back on the simulated pose and the skeleton reset as in ResetSkin, to the pose of
    // the tag (null: "wait1"). The simulated pose is not touched.
    void ResetDrawnSkin(const char* tag);
    void JumpToStart();         // the play list's current motion at its start
    void JumpToEnd();           // the play list's current motion at its end
    void JumpPendingToStart();  // the pending request will start at its start
    // The pending request will start at its end, and the simulation puts the animation of the
    // request just made at its end without moving the body (a pose taken up again, as after a load).
    void JumpPendingToEnd();
    void SetEvalFlag(bool on);  // kept here and in the play list
    void PreloadTag(const char* tag); // the motion cache keeps the tag's motion
    void Update(const cglSFrameInfo* frame); // per frame, after the play lists: drops finished entries
    // Fixed simulation step: advances the requested animations by the step's dt and moves the
    // simulated pose (see the top of this file).
    void StepSimulation(const cglSFrameInfo* step);
    // Called by the synchroniser when it starts a request.
    void SetCurrentRequest(int32_t id) { m_currentRequest = id; }

    uint32_t GetUpdateCount() const { return m_updates; }
    sanCoAnimPlayList* GetPlayList() const { return m_playList; }
    weComponent* GetPosition() const { return m_position; }
    weEntity* GetEntity() const { return m_entity; }
    int32_t GetEntryCounter() const { return m_entryCounter; }
    const kxVector<uint32_t>& GetEntryIds() const { return m_entryIds; }
    const kxVector<sanAnimEntry*>& GetEntries() const { return m_entries; }
    const mmMatrix44& GetRootOrigin() const { return m_rootOrigin; }
    bool GetEvalFlag() const { return m_evalFlag != 0; }
    // The last request made: its descriptor and value (emptied by CancelAnim).
    const sanSAnimDscr& GetRequestedAnim() const { return m_requested; }
    float GetRequestedValue() const { return m_requestedValue; }
    // Requested animations the simulation still plays (the oldest plays).
    uint32_t GetSimulatedCount() const { return static_cast<uint32_t>(m_simulated.size()); }
    float GetSimulatedTimeMs() const { return m_simulated.empty() ? 0.0f : m_simulated.front().playedMs; }

    // The tag table; SetAnimTags replaces it whole (tools and tests), the entity's keys of group
    // "ANIM_PLAYER" following it.
    const kxVector<sanSAnimDscr>& GetAnimTags() const { return m_tags; }
    void SetAnimTags(const kxVector<sanSAnimDscr>& tags);

    static void s_MakeAnimPath(kxString& out, const kxString& file); // "Data\Gfx\Anim\<file>.anim"

private:
    // A requested animation as the simulation plays it.
    struct SimulatedAnim
    {
        std::shared_ptr<motActorMotion> motion;
        bool loop = false;
        bool hold = false;
        bool rootMotion = false;
        float playedMs = 0.0f;
        int32_t transformFrame = -1;
        mmMatrix44 transform;
        mmMatrix44 referenceOrigin;
    };

    int32_t Request(int32_t mode, const sanSAnimDscr* descriptor);
    void ReportMissingTag(const char* tag) const;
    std::shared_ptr<motActorMotion> LoadMotion(const kxString& file) const; // engine bank; null when missing
    bool MotionExists(const kxString& path) const;
    void ReferenceOrigin(mmMatrix44& out, const char* referenceAnim) const;
    void Simulate(const sanSAnimDscr& descriptor); // a requested animation joins the simulation
    void SimulateSpan(SimulatedAnim& anim, float fromMs, float toMs);
    void ApplySimulatedTransform(SimulatedAnim& anim, float frame);
    sbCoSimplePosition* PositionComponent() const;
    void ResetDrawnSkeleton(const char* file); // the drawn actor's part of ResetSkin
    void PlayAnimSound(const sanSAnimDscr& descriptor);
    void StopAnimSound();
    void DeleteOldest();
    // The keys "AnimNN__TAG", "AnimNN_FileName" and "AnimNN_Flag" of each slot, kept in the set given
    // to Init and bound to the slot; UnbindTags removes them (Release, a new Init).
    void BindTags();
    void UnbindTags();

    weEntity* m_entity = nullptr; // the owner, not owned
    int32_t m_entryCounter = 0;
    // Read by every simulation step of every player, playing or not: near the start, where both ends of
    // the queue share the object's second cache line, so that an idle player's step reads only that.
    std::deque<SimulatedAnim> m_simulated;
    kxVector<uint32_t> m_entryIds;
    int32_t m_transformFrame = -1;
    mmMatrix44 m_transform;
    kxString m_referenceAnim; // empty: the tag "wait1"
    uint8_t m_evalFlag = 1;
    int32_t m_currentRequest = 0;
    mmMatrix44 m_rootOrigin; // "Bip01" at time 0 of the animation last started on the display
    sanCoAnimPlayList* m_playList = nullptr;
    weComponent* m_position = nullptr;
    kxVector<sanSAnimDscr> m_tags;
    wpPropertySet* m_boundProps = nullptr; // the set whose kept keys are bound to m_tags
    kxVector<sanAnimEntry*> m_entries;
    snwSound3DObject* m_animSound = nullptr;
    uint32_t m_updates = 0;

    sanSAnimDscr m_requested;
    float m_requestedValue = 0.0f;
    int32_t m_localPending = 0; // without a synchroniser: the pending request's id
    sanSAnimDscr m_localPendingAnim;

    mmPnt3<float> m_simRootOrigin; // root bone at time 0 of the animation the simulation last started
    mmPnt3<float> m_simRoot;       // root bone where the simulation last left it
};
