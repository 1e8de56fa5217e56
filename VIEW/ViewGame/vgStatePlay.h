#pragma once
// The play state: the game clock runs, the play cursor is active and the ambience music plays; the
// game panel is shown. It reads the selection and pointer events of the interface event stack while
// current: a selected fireman or fire vehicle answers with one of its six selection voices, and the
// entity under the pointer is highlighted when the player may act on it. Main thread only.
#include "KXLIB/Core/kxRandom.h"
#include "VIEW/ViewGame/vgState.h"

class vgStatePlay : public vgState
{
public:
    static constexpr float FADE_FROM_BRIEFING = 1.0f; // seconds of fade-in after the briefing

    vgStatePlay() : vgState(vbaSTATE_PLAY) {}
    ~vgStatePlay() override; // gives its consumer bit back

    // Entering: a consumer bit of the event stack; the clock resumes; cursor mode 4; unless the last
    // state left is cinematics, the mission's "MISSION.AmbienceMusic" (when set) and the 3D volume of
    // "snd3DVolume"; after the briefing a fade-in from black. Leaving: everything deselected (event 2,
    // payload 0) unless it is left for the save page opened over the game (the menu flag
    // "keep selection in play", cleared here), the game panel told, the consumer bit freed. Both: the
    // game panel (de)activated.
    void Activate(bool on) override;
    // Each unread event: 1 the voice of the selected unit, then as 2; 2 the game panel told of the
    // change; 4 the hover entity when it may be highlighted; 5 no hover entity.
    void Update(const cglSFrameInfo* frame) override;

    // Whether the play state highlights an entity under the pointer: firemen, fire vehicles and
    // civilians always; items that may be carried, broken or used; nothing else.
    static bool s_IsHighlighted(const weEntity* entity);
    // The voice a unit answers with: one of its six selection labels, drawn from the interface's own
    // generator (never the simulation's); empty for an entity that is neither a fireman nor a fire
    // vehicle.
    static kxString s_PickSelectionVoice(const weEntity* entity);
    static void s_SeedVoices(uint32_t seed) { s_voices.Seed(seed); }

    uint32_t GetConsumer() const { return m_consumer; }

private:
    void OnEntitySelected(uint32_t uid);
    uint32_t m_consumer = 0;

    static inline kxRandom s_voices{1};
};
