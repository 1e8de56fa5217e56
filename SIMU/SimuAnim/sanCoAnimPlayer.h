#pragma once
// The animation player of an entity (component 0xA013): plays the animations of its play list on
// the entity's model, placed by the entity's position component. It owns the entity's table of
// animation tags, filled from the class file's keys of group "ANIM_PLAYER" when the component is
// initialised: "Anim01__TAG", "Anim01_FileName", "Anim01_Flag" and so on up to the table size (20
// slots for firemen, fire vehicles and civilians, 1 for any other entity). A tag played becomes the
// player's current animation request, which the display's animation synchroniser will start; until
// the synchroniser exists the request is only kept here. So far the player also takes part in the
// per-frame update, counting the frames.
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuAnim/sanSAnimDscr.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

struct cglSFrameInfo;
class sanCoAnimPlayList;
class weEntity;

class sanCoAnimPlayer : public weComponent
{
public:
    static constexpr uint32_t UNIT_TAG_SLOTS = 20; // fireman, fire vehicle and civilian classes
    static constexpr uint32_t OTHER_TAG_SLOTS = 1;

    sanCoAnimPlayer() = default;
    // Remembers the entity, sizes the tag table by the entity's type and fills each slot from the
    // property set's ANIM_PLAYER keys (a slot the class does not name stays empty), then the base.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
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

    // The first descriptor of the table whose tag equals the name without regard to case, into out.
    // False, with out emptied, when none does (an empty or null name finds nothing).
    bool FindAnimTag(const char* tag, sanSAnimDscr& out) const;
    // Requests the tag's animation with the value (the blend time, ms; 250.0 for the orders and
    // arrivals). The request's id (1, 2, ...), or 0 when the tag is not in the table: reported on
    // channel -1 as "AnimTag '%s' not found\nin entity '%s'(%d)" (tag, entity name, UID), or
    // "AnimTag '%s' not found\nin entity (%d)" without an entity. The current request is then kept.
    int32_t PlayTag(const char* tag, float value);
    // Cancels the current animation request: none is left (current request id 0).
    void CancelAnim();

    // The current request: its id (0: none), its descriptor and its value.
    int32_t GetCurrentRequest() const { return m_requestId; }
    const sanSAnimDscr& GetRequestedAnim() const { return m_requested; }
    float GetRequestedValue() const { return m_requestedValue; }

    // The tag table; SetAnimTags replaces it whole (tools and tests).
    const kxVector<sanSAnimDscr>& GetAnimTags() const { return m_tags; }
    void SetAnimTags(const kxVector<sanSAnimDscr>& tags) { m_tags = tags; }

private:
    weEntity* m_entity = nullptr; // the owner, not owned
    sanCoAnimPlayList* m_playList = nullptr;
    weComponent* m_position = nullptr;
    uint32_t m_updates = 0;
    kxVector<sanSAnimDscr> m_tags;
    int32_t m_requestCounter = 0;
    int32_t m_requestId = 0;
    sanSAnimDscr m_requested;
    float m_requestedValue = 0.0f;
};
