/*
 * Holds one process-wide copy of the hook table and forwards each player call through it with the
 * table's context as first argument. Each wrapper tests its own hook before calling it, so a
 * partly filled table works, and without the hook the caller gets zero, false or no effect.
 */
#include "SIMU/SimuAnim/sanAnimHooks.h"

namespace
{
sanSAnimHooks s_hooks{};
bool s_installed = false;
} // namespace

void sanInstallAnimHooks(const sanSAnimHooks* hooks)
{
    s_installed = hooks != nullptr;
    // Null puts an empty table back, so no function pointer or context of the former synchroniser
    // stays behind.
    s_hooks = hooks ? *hooks : sanSAnimHooks{};
}

bool sanHasAnimHooks()
{
    // The request hook decides alone: without it players keep their requests themselves, even when
    // other hooks are set.
    return s_installed && s_hooks.request;
}

int32_t sanHookAnimRequest(sanCoAnimPlayer* player, int32_t mode, const sanSAnimDscr* descriptor,
                           sanAnimDoneCallback done, void* data)
{
    return sanHasAnimHooks() ? s_hooks.request(s_hooks.context, player, mode, descriptor, done, data) : 0;
}

void sanHookAnimSetJump(sanCoAnimPlayer* player, int32_t jump)
{
    if (s_installed && s_hooks.setJump)
        s_hooks.setJump(s_hooks.context, player, jump);
}

int32_t sanHookAnimPending(sanCoAnimPlayer* player, kxString* tag, kxString* file)
{
    return s_installed && s_hooks.pending ? s_hooks.pending(s_hooks.context, player, tag, file) : 0;
}

void sanHookAnimForget(sanCoAnimPlayer* player)
{
    if (s_installed && s_hooks.forget)
        s_hooks.forget(s_hooks.context, player);
}

bool sanHookAnimHasPending(sanCoAnimPlayer* player)
{
    return s_installed && s_hooks.hasPending ? s_hooks.hasPending(s_hooks.context, player) : false;
}

void sanHookAnimCancelMatching(sanCoAnimPlayer* player, int32_t mode, const sanSAnimDscr* descriptor,
                               sanAnimDoneCallback done, void* data)
{
    if (s_installed && s_hooks.cancelMatching)
        s_hooks.cancelMatching(s_hooks.context, player, mode, descriptor, done, data);
}

void sanHookAnimSkinReset(sanCoAnimPlayer* player, const char* tag)
{
    if (s_installed && s_hooks.skinReset)
        s_hooks.skinReset(s_hooks.context, player, tag);
}
