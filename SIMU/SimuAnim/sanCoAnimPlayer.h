#pragma once
// The animation player of an entity (component 0xA013): plays the animations of its play list on
// the entity's model, placed by the entity's position component. So far it keeps both and takes part
// in the per-frame update, counting the frames.
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

struct cglSFrameInfo;
class sanCoAnimPlayList;

class sanCoAnimPlayer : public weComponent
{
public:
    sanCoAnimPlayer() = default;
    // The play list and the position component it plays on (not owned; null when absent).
    void Bind(sanCoAnimPlayList* playList, weComponent* position)
    {
        m_playList = playList;
        m_position = position;
    }
    void Update(const cglSFrameInfo* frame); // per frame
    uint32_t GetUpdateCount() const { return m_updates; }
    sanCoAnimPlayList* GetPlayList() const { return m_playList; }
    weComponent* GetPosition() const { return m_position; }

private:
    sanCoAnimPlayList* m_playList = nullptr;
    weComponent* m_position = nullptr;
    uint32_t m_updates = 0;
};
