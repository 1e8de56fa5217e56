#pragma once
// The sound database: the catalogue of sounds read from the sound description file ("DATA/Sound/
// SoundDB.INI", one section per sound, the section name being its label; labels are compared
// without regard to case) and the table of the 32 channels playing them. Opening a label picks a
// free slot, evicting the least important channel when all are taken, and hands back a handle; each
// frame the channels advance, finished ones close, and 3D channels get their distance priority and
// attenuation. The engine owns it; the process-wide instance (s_Get) is absent while there is no sound.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Sound/msSoundCommon.h"
#include "KXLIB/Sound/msSoundDatabaseElement.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class kxINI;
class msSoundListener;
class msSoundWave;
class msSoundWave3D;

class msSoundDatabase
{
public:
    msSoundDatabase();
    virtual ~msSoundDatabase();
    msSoundDatabase(const msSoundDatabase&) = delete;
    msSoundDatabase& operator=(const msSoundDatabase&) = delete;

    // Memory accounting of the elements' data.
    virtual void OnDataLoaded(int32_t bytes);
    virtual void OnDataFreed(int32_t bytes);

    // Clears, then reads the file and its parents; false when the file cannot be read.
    bool Load(const char* iniPath, msSoundListener* listener);
    bool LoadSections(kxINI& ini); // every sound section, then the parents' (recursively)
    bool AddElement(kxINI& ini, const char* section); // replaces an element of that label
    void AddElement(const char* label); // a sound of that label with the default parameters
    void Clear();                       // closes every channel and forgets every element

    const msSoundDatabaseElement* FindElement(const char* label) const; // null for null or ""
    // Calls visit with the label of every element, in no particular order.
    template <class Visit>
    void ForEachLabel(Visit visit) const
    {
        for (const auto& entry : m_elements)
            visit(entry.second->GetLabel().GetText());
    }
    msSoundDatabaseElement* FindElement(const char* label);

    // A handle; its low word is 0xFFFF (-1) for an unknown label or no room. The channel is open but
    // not started. A priority of -1 takes the element's.
    msSoundHandle OpenSound(const char* label, int32_t priority);
    bool StartSound(msSoundHandle handle);
    // Whether a channel of that priority could open now: a slot is free, or an open channel has a lower
    // priority (below 101) and would be evicted. Answered from what the database keeps as channels open,
    // close and change priority, without a scan, so a caller can skip an open that cannot succeed.
    bool CanOpen(int32_t priority) const;
    bool IsValidHandle(msSoundHandle handle) const;
    msSoundWave* GetWave(msSoundHandle handle) const;
    void CloseSound(msSoundHandle handle);
    void CloseAll(int32_t category); // -1: every channel
    void Update(float elapsedSeconds);

    void Set2DVolume(int32_t volume);
    void Set3DVolume(int32_t volume);
    void SetStreamVolume(int32_t volume);
    int32_t Get2DVolume() const { return m_2DVolume; }
    int32_t Get3DVolume() const { return m_3DVolume; }
    int32_t GetStreamVolume() const { return m_streamVolume; }

    uint32_t GetFreeSlot() const;   // 0xFFFF when none
    int32_t GetFreeStreamSlot() const; // 0, 1 or -1
    static msSoundHandle NextGeneration();
    int32_t GetOpenCount() const { return m_openCount; }
    int32_t GetCurrentBytes() const { return m_currentBytes; }
    int32_t GetPeakBytes() const { return m_peakBytes; }
    // Changes whenever elements are added, replaced or cleared, and differs between databases: an
    // element pointer kept by a caller stays good while the revision it was found under holds.
    uint32_t GetRevision() const { return m_revision; }
    // A channel's priority changed (the channel tells it); ignored for a channel not in its slot.
    void OnPriorityChanged(const msSoundWave* wave, int32_t before, int32_t after);

    static msSoundDatabase* s_Get() { return s_current; }
    static void s_Register(msSoundDatabase* database) { s_current = database; } // null unregisters

private:
    void Replace(std::unique_ptr<msSoundDatabaseElement>& entry, std::unique_ptr<msSoundDatabaseElement> element);
    bool MakeRoom(int32_t priority);
    msSoundWave* CreateWave(msSoundHandle handle, msSoundDatabaseElement* element);
    void Attenuate(msSoundWave3D* wave, const float listener[3]);
    void CloseSlot(uint32_t slot);
    void ForgetRetired();
    void Revise() { m_revision = ++s_revisions; }
    int32_t LowestPriority() const; // of the open channels; 101 when none

    msSoundWave* m_channels[msSOUND_CHANNELS] = {};
    std::unordered_map<std::string, std::unique_ptr<msSoundDatabaseElement>> m_elements;
    // Elements replaced by a later section while channels still used them: kept until those close.
    std::vector<std::unique_ptr<msSoundDatabaseElement>> m_retired;
    int32_t m_openCount = -1;
    int32_t m_currentBytes = 0;
    int32_t m_peakBytes = 0;
    msSoundHandle m_streamSlots[2] = {msSOUND_NO_HANDLE, msSOUND_NO_HANDLE};
    uint8_t m_2DVolume = 100;
    uint8_t m_3DVolume = 100;
    uint8_t m_streamVolume = 100;
    msSoundListener* m_listener = nullptr;
    // The lowest priority of the open channels, kept while known; recounted after the channel that
    // held it closed or rose.
    mutable int32_t m_lowestPriority = 101;
    mutable bool m_lowestKnown = true;
    uint32_t m_revision = 0;

    static inline msSoundDatabase* s_current = nullptr;
    static inline uint32_t s_revisions = 0;
    static inline uint32_t s_generation = 0;
};
