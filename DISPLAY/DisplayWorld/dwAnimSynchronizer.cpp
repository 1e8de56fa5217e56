/*
 * Holds animation requests and skin resets until their turn comes, then carries them out.
 * PostRequest stores a request in m_requests, indexes it in m_live and hands on an integer token,
 * either to the entity's timeline or to m_orphans. Execute looks the token up, plays, calls back
 * and removes the request. m_live holds raw pointers to requests that m_requests owns, so an entry
 * has to leave both together. Cancelling and forgetting erase the entries but leave the queued
 * tokens, which then find nothing.
 */
#include "DISPLAY/DisplayWorld/dwAnimSynchronizer.h"

#include "DISPLAY/DisplayItem/diCoGraphicPosition.h"
#include "SIMU/SimuAnim/sanCoAnimPlayList.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "WORLD/WorldEntity/weComponentCast.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <iterator>

namespace
{
dwAnimSynchronizer* s_instance = nullptr;

int32_t HookRequest(void* context, sanCoAnimPlayer* player, int32_t mode, const sanSAnimDscr* descriptor,
                    sanAnimDoneCallback done, void* data)
{
    return static_cast<dwAnimSynchronizer*>(context)->PostRequest(player, mode, descriptor, done, data);
}

void HookSetJump(void* context, sanCoAnimPlayer* player, int32_t jump)
{
    static_cast<dwAnimSynchronizer*>(context)->SetPendingJump(player, jump);
}

int32_t HookPending(void* context, sanCoAnimPlayer* player, kxString* tag, kxString* file)
{
    return static_cast<dwAnimSynchronizer*>(context)->GetPending(player, tag, file);
}

void HookForget(void* context, sanCoAnimPlayer* player)
{
    static_cast<dwAnimSynchronizer*>(context)->Forget(player);
}

bool HookHasPending(void* context, sanCoAnimPlayer* player)
{
    return static_cast<dwAnimSynchronizer*>(context)->HasPending(player);
}

void HookCancelMatching(void* context, sanCoAnimPlayer* player, int32_t mode, const sanSAnimDscr* descriptor,
                        sanAnimDoneCallback done, void* data)
{
    static_cast<dwAnimSynchronizer*>(context)->CancelMatching(player, mode, descriptor, done, data);
}

void HookSkinReset(void* context, sanCoAnimPlayer* player, const char* tag)
{
    static_cast<dwAnimSynchronizer*>(context)->PostSkinReset(player, tag);
}

// The drawn-position component of the player's entity; null when it has none.
diCoGraphicPosition* DrawnPositionOf(sanCoAnimPlayer* player)
{
    weEntity* entity = player ? player->GetEntity() : nullptr;
    return entity ? weComponentCast<diCoGraphicPosition>(entity->GetComponent(weCOMP_DI_GRAPHIC_POSITION)) : nullptr;
}

// The token travels as the pointer's value; the event handlers cast it back to an integer instead
// of following it.
void* TokenArgument(uintptr_t token)
{
    return reinterpret_cast<void*>(token);
}
} // namespace

dwAnimSynchronizer::dwAnimSynchronizer()
{
    const sanSAnimHooks hooks{HookRequest,    HookSetJump,        HookPending,   HookForget,
                              HookHasPending, HookCancelMatching, HookSkinReset, this};
    sanInstallAnimHooks(&hooks);
    s_instance = this;
}

dwAnimSynchronizer::~dwAnimSynchronizer()
{
    // An older synchroniser must not take down the hooks of a newer one: with A made before B,
    // destroying A leaves B's hooks installed.
    if (s_instance == this)
    {
        sanInstallAnimHooks(nullptr);
        s_instance = nullptr;
    }
    // The members free the requests and the reset tags; events still queued on timelines find their
    // tokens gone.
}

dwAnimSynchronizer* dwAnimSynchronizer::s_Get()
{
    return s_instance;
}

uintptr_t dwAnimSynchronizer::NextToken()
{
    // Process-wide, so that a token of a synchroniser that is gone never names a request of the next.
    static uintptr_t next = 0;
    // Zero is skipped on wrap-around, so no token turns into a null event argument.
    if (++next == 0)
        ++next;
    return next;
}

int32_t dwAnimSynchronizer::PostRequest(sanCoAnimPlayer* player, int32_t mode, const sanSAnimDscr* descriptor,
                                        sanAnimDoneCallback callback, void* user)
{
    if (!player)
        return 0;
    auto request = std::make_unique<Request>();
    request->player = player;
    request->mode = mode;
    request->callback = callback;
    request->user = user;
    if (descriptor)
    {
        request->descriptor = *descriptor;
        if (++m_counter == 0)
            ++m_counter; // 0 means "no request"
        request->id = m_counter;
    }
    request->drawn = DrawnPositionOf(player);
    request->token = NextToken();
    // Token and drawn component are copied out because the local pointer is empty after the move
    // below. The move changes the owner and not the address, so the pointer kept in m_live stays
    // valid.
    const uintptr_t token = request->token;
    diCoGraphicPosition* drawn = request->drawn;
    m_live[token] = request.get();
    m_requests[player].push_back(std::move(request));
    // Posted once both maps hold the request, so the event finds it however soon it runs.
    if (drawn)
        drawn->PostEvent(&dwAnimSynchronizer::s_ExecuteRequest, nullptr, TokenArgument(token));
    else
        m_orphans.push_back(token);
    // From a counter of 0, three plays return 1, 2 and 3; a cancel after them returns 3 again,
    // though its own id is 0.
    return static_cast<int32_t>(m_counter);
}

void dwAnimSynchronizer::CancelMatching(sanCoAnimPlayer* player, int32_t mode, const sanSAnimDscr* descriptor,
                                        sanAnimDoneCallback callback, void* user)
{
    const auto found = m_requests.find(player);
    if (found == m_requests.end())
        return;
    // A cancel posted without a descriptor holds this same default, so the two match.
    const sanSAnimDscr empty;
    const sanSAnimDscr& wanted = descriptor ? *descriptor : empty;
    for (const std::unique_ptr<Request>& request : found->second)
    {
        const sanSAnimDscr& d = request->descriptor;
        if (request->mode == mode && request->callback == callback && request->user == user &&
            d.rootMotion == wanted.rootMotion && d.flags == wanted.flags && d.tag.EqualsNoCase(wanted.tag.GetText()) &&
            d.file.EqualsNoCase(wanted.file.GetText()))
        {
            // Removing may erase the very list this loop walks, so the method has to return at
            // once.
            Remove(request->token);
            return;
        }
    }
}

// Counting the map entry is enough because Remove and Forget leave no empty list behind. A request
// being carried out still counts, since Execute removes it after its callback.
bool dwAnimSynchronizer::HasPending(sanCoAnimPlayer* player) const
{
    return m_requests.count(player) != 0;
}

// Execute works on a copy, so the jump has to be set before the request's turn comes.
void dwAnimSynchronizer::SetPendingJump(sanCoAnimPlayer* player, int32_t jump)
{
    const auto found = m_requests.find(player);
    if (found != m_requests.end() && !found->second.empty())
        found->second.back()->jump = jump;
}

// With nothing waiting, tag and file are left untouched. A cancel posted last also answers 0 but
// does overwrite them; HasPending tells the two cases apart.
int32_t dwAnimSynchronizer::GetPending(sanCoAnimPlayer* player, kxString* tag, kxString* file) const
{
    const auto found = m_requests.find(player);
    if (found == m_requests.end() || found->second.empty())
        return 0;
    const Request& last = *found->second.back();
    if (tag)
        *tag = last.descriptor.tag;
    if (file)
        *file = last.descriptor.file;
    return static_cast<int32_t>(last.id);
}

void dwAnimSynchronizer::PostSkinReset(sanCoAnimPlayer* player, const char* tag)
{
    diCoGraphicPosition* drawn = DrawnPositionOf(player);
    // Unlike a request, a reset has no fallback queue and is dropped here.
    if (!drawn)
        return;
    const uintptr_t token = NextToken();
    SkinReset& reset = m_resets[token];
    reset.player = player;
    if (tag)
        reset.tag = std::make_unique<kxString>(tag);
    drawn->PostEvent(&dwAnimSynchronizer::s_DoSkinReset, nullptr, TokenArgument(token));
}

void dwAnimSynchronizer::Forget(sanCoAnimPlayer* player)
{
    const auto found = m_requests.find(player);
    if (found != m_requests.end())
    {
        // The tokens are read from the requests, so m_live is cleaned before the erase below frees
        // them.
        for (const std::unique_ptr<Request>& request : found->second)
            m_live.erase(request->token);
        m_requests.erase(found);
    }
    for (auto it = m_resets.begin(); it != m_resets.end();)
        it = it->second.player == player ? m_resets.erase(it) : std::next(it);
}

// An unknown token is ignored, which Execute relies on: its callback may already have cancelled
// the request or forgotten the player. The player is read before the index entry goes, as the
// owning list is found through it.
void dwAnimSynchronizer::Remove(uintptr_t token)
{
    const auto live = m_live.find(token);
    if (live == m_live.end())
        return;
    sanCoAnimPlayer* player = live->second->player;
    m_live.erase(live);
    const auto found = m_requests.find(player);
    if (found == m_requests.end())
        return;
    RequestList& list = found->second;
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->token == token)
        {
            list.erase(it);
            break;
        }
    if (list.empty())
        m_requests.erase(found);
}

void dwAnimSynchronizer::Execute(uintptr_t token)
{
    const auto live = m_live.find(token);
    if (live == m_live.end())
        return; // cancelled, or its player forgotten
    // A copy: the play and the callback may post, cancel or forget requests.
    const Request request = *live->second;
    sanCoAnimPlayer* player = request.player;
    if (request.mode == sanANIM_REQUEST_CANCEL)
        player->ClearQueue();
    // Stays 0 for a request without a file, and that is what its callback receives.
    int32_t result = 0;
    if (!request.descriptor.file.IsEmpty())
    {
        if (sanCoAnimPlayList* list = player->GetPlayList())
            list->SetRootMotion(request.descriptor.rootMotion != 0);
        result = player->PlayAnim(request.descriptor, sanCoAnimPlayer::START_BLEND_MS);
        if (request.jump == sanANIM_JUMP_START)
            player->JumpToStart();
        else if (request.jump == sanANIM_JUMP_END)
            player->JumpToEnd();
        player->SetCurrentRequest(static_cast<int32_t>(request.id));
    }
    if (request.callback)
        request.callback(result, request.user);
    Remove(token);
}

void dwAnimSynchronizer::s_ExecuteRequest(void*, void* token)
{
    // A queued event may outlive the synchroniser, hence the null test.
    if (s_instance)
        s_instance->Execute(reinterpret_cast<uintptr_t>(token));
}

void dwAnimSynchronizer::s_DoSkinReset(void*, void* token)
{
    if (!s_instance)
        return;
    const auto found = s_instance->m_resets.find(reinterpret_cast<uintptr_t>(token));
    if (found == s_instance->m_resets.end())
        return; // its player was forgotten
    sanCoAnimPlayer* player = found->second.player;
    // Player and tag are taken out before the erase destroys the entry. The entry is gone before
    // the reset runs, so nothing the reset sets off can find it again.
    const std::unique_ptr<kxString> tag = std::move(found->second.tag);
    s_instance->m_resets.erase(found);
    player->ResetDrawnSkin(tag ? tag->GetText() : nullptr);
}

void dwAnimSynchronizer::Update(const cglSFrameInfo*)
{
    // Only the requests posted before this update: those a request posts wait for the next one.
    std::deque<uintptr_t> due;
    due.swap(m_orphans);
    // If the callback of token 7 forgets the player of token 8, Execute(8) finds no entry in
    // m_live and returns.
    for (const uintptr_t token : due)
        Execute(token);
}
