#pragma once
// The in-game message queue: voiced messages with a localised text, shown one after the other with
// their focus point on the minimap. Mission scripts and the level natives queue them. What exists so
// far is the queue itself; showing, timing and the voices come with the in-game interface.
// Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

class vpMessagesManager
{
public:
    struct Message
    {
        kxString voice; // vocal sound label
        kxString text;  // localisation key ("&..."), or a text used as is
        float x = 0.0f; // map position (world cm); (0, 0): none
        float y = 0.0f;
        float time = 0.0f; // seconds shown
    };

    // Queues a message. Skipped when its voice or its text equals that of the message being shown.
    void AddMessage(const char* voice, const char* text, float x, float y, float time);
    // Stops the message being shown (its voice and focus point) and empties the queue.
    void ClearAllMessages();

    // A unit's spoken reply (a sound label of the 2D sounds): the reply still playing is stopped first,
    // so that quick selections do not pile voices up. An empty label stops the last reply only.
    // Nothing plays without a sound manager.
    void PlayUnitVocal(const char* label);
    const kxString& GetUnitVocal() const { return m_unitVocal; } // the last reply asked for

    const kxVector<Message>& GetQueue() const { return m_queue; }
    // The message being shown; null when none.
    const Message* GetShown() const { return m_hasShown ? &m_shown : nullptr; }
    // Takes the oldest queued message as the one shown (the display's timer calls it); false when
    // the queue is empty, the shown one then cleared.
    bool ShowNext();

private:
    kxVector<Message> m_queue;
    Message m_shown;
    bool m_hasShown = false;
    kxString m_unitVocal;
};
