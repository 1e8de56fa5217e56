#pragma once
// The animation synchroniser: the simulation's animation players do not start animations themselves;
// they hand each request, through the hooks this object installs while it lives (sanAnimHooks.h), to
// the synchroniser, which queues it as an event on the drawn-position timeline of the player's entity
// (diCoGraphicPosition) and carries it out when the drawn node has caught up with the pose where the
// request was made. A player whose entity has no drawn-position component has its request carried
// out at the next Update. One synchroniser at a time is reachable (s_Get); the newest installs the
// hooks and takes them away again when it goes.
//
// Carrying out a request: a cancel (mode 1) clears the player's queue; a request with an animation
// file sets the play list's root-motion flag from the descriptor's extra value, plays the descriptor
// with a 250 ms blend, jumps to its start or end when asked and becomes the player's current
// request; then the request's callback runs with the play's result, and the request is freed.
//
// Everything here is display work timed by the frames: nothing it does writes simulated state (the
// skin reset it defers moves only the drawn node), so peers at different frame rates keep the same
// simulation. Main thread only.
#include "SIMU/SimuAnim/sanAnimHooks.h"
#include "SIMU/SimuAnim/sanSAnimDscr.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

struct cglSFrameInfo;
class diCoGraphicPosition;

class dwAnimSynchronizer
{
public:
    dwAnimSynchronizer();  // installs the hooks; the synchroniser s_Get answers
    ~dwAnimSynchronizer(); // frees every request and reset tag; removes the hooks when still its own

    dwAnimSynchronizer(const dwAnimSynchronizer&) = delete;
    dwAnimSynchronizer& operator=(const dwAnimSynchronizer&) = delete;

    static dwAnimSynchronizer* s_Get(); // the newest living synchroniser; null when none

    // The hooks' work, callable directly.
    // Queues the request on the timeline of the player's entity. A play (with a descriptor) takes the
    // next id (1, 2, ..., skipping 0 after the largest 32-bit value); a cancel has id 0. Returns the
    // id counter after it; 0 for a null player (nothing queued).
    int32_t PostRequest(sanCoAnimPlayer* player, int32_t mode, const sanSAnimDscr* descriptor,
                        sanAnimDoneCallback callback, void* user);
    // Withdraws the player's first request of the same mode, callback, user value, flags and extra
    // value whose tag and file equal the descriptor's (an empty one without a descriptor) without
    // regard to case; its queued event then does nothing.
    void CancelMatching(sanCoAnimPlayer* player, int32_t mode, const sanSAnimDscr* descriptor,
                        sanAnimDoneCallback callback, void* user);
    bool HasPending(sanCoAnimPlayer* player) const; // a request of the player waits
    void SetPendingJump(sanCoAnimPlayer* player, int32_t jump); // sanEAnimJump of its last request
    // The id of the player's last waiting request (0: none, or a cancel), its tag and file copied.
    int32_t GetPending(sanCoAnimPlayer* player, kxString* tag, kxString* file) const;
    // Queues a reset of the player's drawn skin on its entity's timeline (tag copied; null: the rest
    // pose); nothing without a drawn-position component.
    void PostSkinReset(sanCoAnimPlayer* player, const char* tag);
    void Forget(sanCoAnimPlayer* player); // drops the player's waiting requests and skin resets

    // Per frame: carries out, in posting order, the requests of players without a drawn-position
    // component that were posted before this update.
    void Update(const cglSFrameInfo* frame);

    uint32_t GetQueuedCount() const { return static_cast<uint32_t>(m_live.size()); } // waiting requests
    uint32_t GetCounter() const { return m_counter; }
    void SetCounter(uint32_t counter) { m_counter = counter; } // tools and tests
    uint32_t GetPendingResetCount() const { return static_cast<uint32_t>(m_resets.size()); }

    // The timeline events. The second argument is the token of a request or of a skin reset: an
    // event whose request is gone (cancelled, its player forgotten, the synchroniser destroyed) does
    // nothing.
    static void s_ExecuteRequest(void* unused, void* token);
    static void s_DoSkinReset(void* unused, void* token);

private:
    struct Request
    {
        diCoGraphicPosition* drawn = nullptr; // null: carried out at the next Update
        sanCoAnimPlayer* player = nullptr;
        int32_t mode = 0;
        sanSAnimDscr descriptor;
        void* user = nullptr;
        sanAnimDoneCallback callback = nullptr;
        int32_t jump = 0;
        uint32_t id = 0;
        uintptr_t token = 0;
    };
    struct SkinReset
    {
        sanCoAnimPlayer* player = nullptr;
        std::unique_ptr<kxString> tag; // null: the rest pose
    };
    using RequestList = std::deque<std::unique_ptr<Request>>;

    void Execute(uintptr_t token);
    void Remove(uintptr_t token); // frees the request; an emptied list leaves the map
    static uintptr_t NextToken();

    // Owners of the requests, per player in posting order (looked up, never iterated).
    std::map<sanCoAnimPlayer*, RequestList> m_requests;
    std::map<uintptr_t, Request*> m_live;      // the waiting requests by token
    std::deque<uintptr_t> m_orphans;           // tokens carried out at the next Update
    std::map<uintptr_t, SkinReset> m_resets;   // pending skin resets by token
    uint32_t m_counter = 0;
};
