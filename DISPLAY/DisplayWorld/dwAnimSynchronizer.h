#pragma once
// The animation synchroniser: starts the animation requests of the simulation's players on the
// display once the drawn entity has caught up with its simulated pose, so that an animation never
// starts while the drawn body is still travelling. It installs the players' hooks while it lives
// (one synchroniser at a time) and runs without a screen as well.
//
// Requests are queued in order. Each frame, every request whose entity has caught up is carried out
// in order: a cancel clears the player's queue; a play sets the play list's root-motion byte from the
// descriptor, plays the descriptor with a 250 ms blend, jumps to its start or end when asked, and
// becomes the player's current request. Then the request's completion callback runs. An entity has
// caught up when it has no drawn-position component, or when its position component's drawn
// position lies within 1 cm of the simulated one. A player's later requests wait behind its earlier
// ones.
#include "SIMU/SimuAnim/sanAnimHooks.h"
#include "SIMU/SimuAnim/sanSAnimDscr.h"

#include <cstdint>
#include <deque>

struct cglSFrameInfo;

class dwAnimSynchronizer
{
public:
    dwAnimSynchronizer();  // installs the hooks
    ~dwAnimSynchronizer(); // removes them (when they are still its own)

    dwAnimSynchronizer(const dwAnimSynchronizer&) = delete;
    dwAnimSynchronizer& operator=(const dwAnimSynchronizer&) = delete;

    // The hooks' work, callable directly.
    int32_t Request(sanCoAnimPlayer* player, int32_t mode, const sanSAnimDscr* descriptor, sanAnimDoneCallback done,
                    void* data); // the request id: 1, 2, ..., skipping 0 when the counter wraps
    void SetJump(sanCoAnimPlayer* player, int32_t jump);
    int32_t GetPending(sanCoAnimPlayer* player, kxString* tag, kxString* file) const;
    void Forget(sanCoAnimPlayer* player);

    void Update(const cglSFrameInfo* frame); // per frame: carries out the requests that can start
    uint32_t GetQueuedCount() const { return static_cast<uint32_t>(m_requests.size()); }

private:
    struct Pending
    {
        sanCoAnimPlayer* player;
        int32_t mode;
        sanSAnimDscr descriptor;
        sanAnimDoneCallback done;
        void* data;
        int32_t id;
        int32_t jump;
    };
    static bool s_CaughtUp(sanCoAnimPlayer* player);
    void Start(const Pending& request);

    std::deque<Pending> m_requests;
    int32_t m_counter = 0;
};
