#pragma once
// The hooks through which animation players hand their requests to the display's animation
// synchroniser, which starts each request when the drawn entity reaches the pose where it was asked,
// and through which a player that goes away withdraws what it still has queued. The synchroniser
// installs them; the simulation only calls them.
//
// What the synchroniser answers depends on the display's frames: the simulation may read it to pick
// what to show, never to change simulated state.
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

// Called once the synchroniser has carried out the request: result is what the play gave (the
// player's entry id; 0 for a cancel, a request without a file or a missing motion).
using sanAnimDoneCallback = void (*)(int32_t result, void* data);

struct sanSAnimHooks
{
    // A request of the player: the synchroniser's id counter after it (a play advances it from 1,
    // skipping 0; a cancel, without a descriptor, leaves it). The descriptor is copied.
    int32_t (*request)(void* context, sanCoAnimPlayer* player, int32_t mode, const sanSAnimDscr* descriptor,
                       sanAnimDoneCallback done, void* data);
    // sanEAnimJump on the player's last request not yet carried out.
    void (*setJump)(void* context, sanCoAnimPlayer* player, int32_t jump);
    // The id of the player's last request not yet carried out (0: none, or a cancel), with its tag
    // and file.
    int32_t (*pending)(void* context, sanCoAnimPlayer* player, kxString* tag, kxString* file);
    void (*forget)(void* context, sanCoAnimPlayer* player); // drops the player's queued requests
    bool (*hasPending)(void* context, sanCoAnimPlayer* player); // any request not yet carried out
    // Withdraws the player's first queued request of the same mode, callback, data, flags and extra
    // value whose tag and file equal the descriptor's without regard to case.
    void (*cancelMatching)(void* context, sanCoAnimPlayer* player, int32_t mode, const sanSAnimDscr* descriptor,
                           sanAnimDoneCallback done, void* data);
    // Resets the drawn skin (to the tag's pose, null: the rest pose) when the drawn entity reaches
    // the current simulated pose.
    void (*skinReset)(void* context, sanCoAnimPlayer* player, const char* tag);
    void* context;
};

// Installs the hooks (copied); null removes them.
void sanInstallAnimHooks(const sanSAnimHooks* hooks);
bool sanHasAnimHooks();
// The calls through the installed hooks. Without hooks (or without that hook): 0, nothing, 0,
// nothing, false, nothing, nothing.
int32_t sanHookAnimRequest(sanCoAnimPlayer* player, int32_t mode, const sanSAnimDscr* descriptor,
                           sanAnimDoneCallback done, void* data);
void sanHookAnimSetJump(sanCoAnimPlayer* player, int32_t jump);
int32_t sanHookAnimPending(sanCoAnimPlayer* player, kxString* tag, kxString* file);
void sanHookAnimForget(sanCoAnimPlayer* player);
bool sanHookAnimHasPending(sanCoAnimPlayer* player);
void sanHookAnimCancelMatching(sanCoAnimPlayer* player, int32_t mode, const sanSAnimDscr* descriptor,
                               sanAnimDoneCallback done, void* data);
void sanHookAnimSkinReset(sanCoAnimPlayer* player, const char* tag);
