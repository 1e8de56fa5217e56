#pragma once
// The animation play list of an entity (component 0xA011): the animations queued for it, played by
// its animation player. So far it only takes part in the per-frame update, counting the frames.
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

struct cglSFrameInfo;

class sanCoAnimPlayList : public weComponent
{
public:
    sanCoAnimPlayList() = default;
    void Update(const cglSFrameInfo* frame); // per frame
    uint32_t GetUpdateCount() const { return m_updates; }

private:
    uint32_t m_updates = 0;
};
