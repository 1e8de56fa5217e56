#pragma once
// The 3D sound object of an entity (component 0xD001): the sounds positioned at the entity. It holds
// up to three declared sounds of the entity's class (a tag such as "ATTACKFIRE", a database label,
// ranges and a volume) and the sounds it plays now. The other sound components, the AI's sound task,
// the animation player and the game commands play through it: it opens the channel in the engine,
// places it at the entity (centimetres in the world, metres in the engine), applies ranges and
// volume, restarts looping sounds after a save game is loaded and stops them again. Without a sound
// engine nothing starts and handles are -1; the labels asked for are still recorded.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Sound/msSoundCommon.h"
#include "KXLIB/math/mmPnt3.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class msSoundDatabaseElement;
class sbCoCommunEntity;
class sbCoSimplePosition;
class weEntity;

// A declared sound of an entity's class.
struct snwSoundDscr
{
    kxString tag;
    kxString label;
    float rangeMin = 500.0f;  // cm: full volume within it
    float rangeMax = 1500.0f; // cm: silent beyond it
    int8_t volume = 100;      // 0..100
};

// A sound the object plays or played.
struct snwSElement
{
    kxString label;
    msSoundHandle handle = msSOUND_NO_HANDLE;
};

class snwSound3DObject : public weComponent
{
public:
    static constexpr uint32_t NO_SOUND = 0xFFFFFFFFu; // the handle of a sound that did not start
    static constexpr uint8_t VERSION = 1;
    static constexpr int32_t DECLARED_SOUNDS = 3;

    snwSound3DObject();

    // Declares the SOUND.CurrentSound property and the five SOUND_PLAYER properties of each declared
    // sound, finds the entity's position (0xA001) and dummy (0xA006) components.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    void Release() override; // playing sounds end; the components are forgotten
    // BEGIN, version 1, the component's block, END. Reading marks the object restored: its next
    // restart only restarts looping sounds.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // Plays one sound at a time: the declared sound (completed from its database element when complete
    // is set: ranges and volume; the record is changed), label replaced by a variant of its category.
    // When it opens, the sounds playing end and it alone is listed and started. Its handle, or a handle
    // with low word 0xFFFF when nothing opened (the sounds playing then go on).
    msSoundHandle PlaySound(snwSoundDscr& sound, bool complete);
    // The label with the ranges and volume of its database element (looped: recorded only; whether a
    // sound loops is its element's LOOP). A null or empty label asks for nothing.
    uint32_t PlaySound(const char* label, bool looped = false);
    // Opens (not started, not listed) the label at the entity: its priority is the element's, lowered
    // with the listener's distance beyond rangeMin unless fixed. A failure is reported (counted).
    msSoundHandle OpenSound(const char* label, float rangeMin, bool fixedPriority);
    // Whether OpenSound of that database element's label (rangeMin, not fixed) could get a channel now;
    // never for a null element (a label the database lacks) or without an engine.
    bool CouldOpen(const msSoundDatabaseElement* element, float rangeMin) const;
    // What reopening the listed sounds leaves when none of them has a channel and none can open now:
    // each open counted as failed (the counted report), no handle kept, the last label current.
    void KeepUnopened();
    void AddElement(const snwSElement& element);
    // Starts every listed channel that exists and does not play; once restored only looping ones.
    void RestartSounds();
    void StopAll();           // ends the playing channels; the elements stay listed
    void StopAndClear();      // StopAll, then the elements are removed
    void StopLoopedSounds();  // ends the playing channels that loop
    void StopSoundByLabel(const char* label); // the first element of that label (any case): ended, removed
    // Volume, position and distances (cm, given to the engine in metres) of every listed channel.
    void ApplyParams(int32_t volume, float rangeMin, float rangeMax);
    void ApplyParamsTo(const snwSElement& element, int32_t volume, float rangeMin, float rangeMax);
    void SetElementPosition(const snwSElement& element, const mmPnt3<float>& position); // cm
    void UpdatePositions();                          // the channels move to the entity
    void UpdatePositionsFromDummy(const char* name); // to the entity's dummy of that name, if any
    // False when a listed sound lost its channel although its database element loops.
    bool AreLoopsAlive() const;

    // The first declared sound of the tag (any case) into out; false (out: empty labels, ranges 500
    // and 1500, volume 100) when none has it.
    bool GetLabelForTag(const char* tag, snwSoundDscr& out) const;
    kxString GetLabelForTag(const char* tag) const;          // its label; empty when none
    void SetLabelForTag(const char* tag, const char* label); // the declared sound of the tag, or a free one
    const snwSoundDscr& GetDeclared(int32_t i) const { return m_declared[i]; } // 0..2

    bool IsRestored() const { return m_restored; }
    void SetRestored(bool restored) { m_restored = restored; }
    bool GetEntityPosition(mmPnt3<float>& out) const; // cm; false without a position component
    const kxVector<snwSElement>& GetElements() const { return m_elements; }
    const kxString& GetCurrentSound() const { return m_currentSound; }

    // The last labels asked by label (at most REQUESTS_KEPT), whatever the engine did with them.
    static constexpr size_t REQUESTS_KEPT = 64;
    const kxVector<kxString>& GetPlayRequests() const { return m_played; }  // labels asked, in order
    const kxVector<uint8_t>& GetPlayLooped() const { return m_looped; }     // per play request: 1 looped
    uint32_t GetLoopStopCount() const { return m_loopStops; }               // StopLoopedSounds calls

    // The counted report of a sound that could not be opened: the first 49 name the label, the 50th
    // says that logging stops, later ones say nothing.
    static void s_ReportLoadFailure(const char* label);
    static void s_ResetReportCount(); // a new count (tests)

private:
    void Apply(const snwSElement& element, const int32_t* volume, float rangeMin, float rangeMax);
    // The priority a positioned open asks: the base lowered with the listener's distance beyond rangeMin.
    int32_t DistancePriority(int32_t base, float rangeMin) const;

    kxString m_currentSound;
    kxVector<snwSElement> m_elements;
    bool m_restored = false;
    sbCoSimplePosition* m_position = nullptr;
    sbCoCommunEntity* m_common = nullptr;
    snwSoundDscr m_declared[DECLARED_SOUNDS];

    kxVector<kxString> m_played;
    kxVector<uint8_t> m_looped;
    uint32_t m_loopStops = 0;
};
