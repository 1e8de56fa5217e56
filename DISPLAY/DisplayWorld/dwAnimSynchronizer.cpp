#include "DISPLAY/DisplayWorld/dwAnimSynchronizer.h"

#include "SIMU/SimuAnim/sanCoAnimPlayList.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <set>

namespace
{
dwAnimSynchronizer* s_installed = nullptr;

int32_t HookRequest(void* context, sanCoAnimPlayer* player, int32_t mode, const sanSAnimDscr* descriptor,
                    sanAnimDoneCallback done, void* data)
{
    return static_cast<dwAnimSynchronizer*>(context)->Request(player, mode, descriptor, done, data);
}

void HookSetJump(void* context, sanCoAnimPlayer* player, int32_t jump)
{
    static_cast<dwAnimSynchronizer*>(context)->SetJump(player, jump);
}

int32_t HookPending(void* context, sanCoAnimPlayer* player, kxString* tag, kxString* file)
{
    return static_cast<dwAnimSynchronizer*>(context)->GetPending(player, tag, file);
}

void HookForget(void* context, sanCoAnimPlayer* player)
{
    static_cast<dwAnimSynchronizer*>(context)->Forget(player);
}

constexpr float CAUGHT_UP_CM = 1.0f;
} // namespace

dwAnimSynchronizer::dwAnimSynchronizer()
{
    const sanSAnimHooks hooks{HookRequest, HookSetJump, HookPending, HookForget, this};
    sanInstallAnimHooks(&hooks);
    s_installed = this;
}

dwAnimSynchronizer::~dwAnimSynchronizer()
{
    if (s_installed == this)
    {
        sanInstallAnimHooks(nullptr);
        s_installed = nullptr;
    }
}

int32_t dwAnimSynchronizer::Request(sanCoAnimPlayer* player, int32_t mode, const sanSAnimDscr* descriptor,
                                    sanAnimDoneCallback done, void* data)
{
    if (!player)
        return 0;
    if (++m_counter == 0)
        ++m_counter;
    Pending request{player, mode, descriptor ? *descriptor : sanSAnimDscr(), done, data, m_counter, sanANIM_JUMP_NONE};
    m_requests.push_back(request);
    return m_counter;
}

void dwAnimSynchronizer::SetJump(sanCoAnimPlayer* player, int32_t jump)
{
    for (Pending& request : m_requests)
        if (request.player == player)
        {
            request.jump = jump;
            return;
        }
}

int32_t dwAnimSynchronizer::GetPending(sanCoAnimPlayer* player, kxString* tag, kxString* file) const
{
    for (const Pending& request : m_requests)
        if (request.player == player)
        {
            if (tag)
                *tag = request.descriptor.tag;
            if (file)
                *file = request.descriptor.file;
            return request.id;
        }
    return 0;
}

void dwAnimSynchronizer::Forget(sanCoAnimPlayer* player)
{
    for (auto it = m_requests.begin(); it != m_requests.end();)
        it = it->player == player ? m_requests.erase(it) : it + 1;
}

bool dwAnimSynchronizer::s_CaughtUp(sanCoAnimPlayer* player)
{
    weEntity* entity = player->GetEntity();
    if (!entity || !entity->GetComponent(weCOMP_DI_GRAPHIC_POSITION))
        return true;
    auto* position = dynamic_cast<sbCoSimplePosition*>(player->GetPosition());
    if (!position)
        return true;
    sbSPosition simulated, drawn;
    position->GetPosition(simulated);
    position->GetGraphicPosition(drawn);
    return (simulated.position - drawn.position).SquaredLength() <= CAUGHT_UP_CM * CAUGHT_UP_CM;
}

void dwAnimSynchronizer::Start(const Pending& request)
{
    sanCoAnimPlayer* player = request.player;
    if (request.mode == sanANIM_REQUEST_CANCEL)
        player->ClearQueue();
    else if (!request.descriptor.file.IsEmpty())
    {
        if (sanCoAnimPlayList* list = player->GetPlayList())
            list->SetRootMotion(request.descriptor.rootMotion != 0);
        player->PlayAnim(request.descriptor, sanCoAnimPlayer::START_BLEND_MS);
        if (request.jump == sanANIM_JUMP_START)
            player->JumpToStart();
        else if (request.jump == sanANIM_JUMP_END)
            player->JumpToEnd();
        player->SetCurrentRequest(request.id);
    }
    if (request.done)
        request.done(player, request.id, request.data);
}

void dwAnimSynchronizer::Update(const cglSFrameInfo*)
{
    // Taken in order; a player whose entity has not caught up keeps all its requests waiting. Only
    // the requests queued before this update start now (a completion may queue more).
    std::set<const sanCoAnimPlayer*> waiting;
    size_t budget = m_requests.size();
    size_t index = 0;
    while (budget > 0 && index < m_requests.size())
    {
        --budget;
        Pending& candidate = m_requests[index];
        if (waiting.count(candidate.player) || !s_CaughtUp(candidate.player))
        {
            waiting.insert(candidate.player);
            ++index;
            continue;
        }
        const Pending request = candidate;
        m_requests.erase(m_requests.begin() + static_cast<std::ptrdiff_t>(index));
        Start(request); // may queue new requests at the back, or forget others
        index = 0;
        while (index < m_requests.size() && waiting.count(m_requests[index].player))
            ++index;
    }
}
