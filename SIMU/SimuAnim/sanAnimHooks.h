#pragma once
// The three hooks through which animation players hand their requests to the display's animation
// synchroniser, which starts each request once the drawn entity has caught up with the simulated
// one, and a fourth through which a player that goes away withdraws what it still has queued. The
// synchroniser installs them; the simulation only calls them.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class sanCoAnimPlayer;
struct sanSAnimDscr;

enum sanEAnimRequestMode : int32_t
{
    sanANIM_REQUEST_PLAY = 0,   // start the descriptor's animation
    sanANIM_REQUEST_CANCEL = 1, // clear the player's queue
};

enum sanEAnimJump : int32_t
{
    sanANIM_JUMP_NONE = 0,
    sanANIM_JUMP_START = 1, // the pending request starts at its motion's start
    sanANIM_JUMP_END = 2,   // the pending request starts at its motion's end
};

// Called once the synchroniser has carried out the request.
using sanAnimDoneCallback = void (*)(sanCoAnimPlayer* player, int32_t requestId, void* data);

struct sanSAnimHooks
{
    // A request of the player: its id (a counter from 1 that skips 0). The descriptor is copied.
    int32_t (*request)(void* context, sanCoAnimPlayer* player, int32_t mode, const sanSAnimDscr* descriptor,
                       sanAnimDoneCallback done, void* data);
    void (*setJump)(void* context, sanCoAnimPlayer* player, int32_t jump); // sanEAnimJump, on the pending request
    // The id of the player's oldest request not yet carried out (0: none), with its tag and file.
    int32_t (*pending)(void* context, sanCoAnimPlayer* player, kxString* tag, kxString* file);
    void (*forget)(void* context, sanCoAnimPlayer* player); // drops the player's queued requests
    void* context;
};

// Installs the hooks (copied); null removes them.
void sanInstallAnimHooks(const sanSAnimHooks* hooks);
bool sanHasAnimHooks();
// The calls through the installed hooks. Without hooks: 0, nothing, 0, nothing.
int32_t sanHookAnimRequest(sanCoAnimPlayer* player, int32_t mode, const sanSAnimDscr* descriptor,
                           sanAnimDoneCallback done, void* data);
void sanHookAnimSetJump(sanCoAnimPlayer* player, int32_t jump);
int32_t sanHookAnimPending(sanCoAnimPlayer* player, kxString* tag, kxString* file);
void sanHookAnimForget(sanCoAnimPlayer* player);
