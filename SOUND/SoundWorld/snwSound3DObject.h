#pragma once
// The 3D sound object of an entity (component 0xD001): the sounds positioned at the entity, played
// by sound label (a label of the sound database, such as "AIRSTRIKE"). Until the sound engine exists
// the game runs silent: nothing starts, handles are -1, and the object only keeps the labels it was
// asked to play and to stop, in order, and which of the sounds asked for loop.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class snwSound3DObject : public weComponent
{
public:
    static constexpr uint32_t NO_SOUND = 0xFFFFFFFFu; // the handle of a sound that did not start

    snwSound3DObject() = default;

    // Plays the sound of the label at the entity: its handle, NO_SOUND when nothing started (always,
    // without a sound engine). A null or empty label asks for nothing.
    // A looped sound plays until StopLoopedSounds.
    uint32_t PlaySound(const char* label, bool looped = false);
    // Stops every sound of the label that the object plays. A null or empty label asks for nothing.
    void StopSoundByLabel(const char* label);
    // Stops every looped sound the object plays.
    void StopLoopedSounds();

    // The sound label the object gives to a tag (such as "ATTACKFIRE"), compared without regard to
    // case; the empty text for a tag it does not know (or null).
    kxString GetLabelForTag(const char* tag) const;
    void SetLabelForTag(const char* tag, const char* label); // adds or replaces the tag's label

    const kxVector<kxString>& GetPlayRequests() const { return m_played; }  // labels asked, in order
    const kxVector<kxString>& GetStopRequests() const { return m_stopped; } // labels stopped, in order
    const kxVector<uint8_t>& GetPlayLooped() const { return m_looped; }     // per play request: 1 looped
    uint32_t GetLoopStopCount() const { return m_loopStops; }               // StopLoopedSounds calls

private:
    kxVector<kxString> m_played;
    kxVector<kxString> m_stopped;
    kxVector<uint8_t> m_looped;
    uint32_t m_loopStops = 0;
    kxVector<kxString> m_tags;   // parallel to m_labels
    kxVector<kxString> m_labels;
};
