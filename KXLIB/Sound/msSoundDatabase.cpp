/*
 * Keeps the sound elements by upper-case label and plays them through a fixed table of channels.
 * OpenSound finds the element, makes room by evicting a less important channel if needed, builds
 * the matching kind of wave and stores it under a handle; StartSound then plays it, and Update
 * advances it and closes it when it finishes. Closing goes through CloseSlot, which keeps the
 * stream slots, open count, cached lowest priority and retired elements in step. Changes to the
 * catalogue go through Replace or Clear and end in a new revision.
 */
#include "KXLIB/Sound/msSoundDatabase.h"

#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Sound/msSoundListener.h"
#include "KXLIB/Sound/msSoundWave.h"
#include "PLATFORM/Audio/plAudio.h"

#include <algorithm>
#include <cmath>

namespace
{
// Folds ASCII letters only, so the keys do not depend on the locale. Storing and finding must both
// use it.
std::string Upper(const char* text)
{
    std::string s(text ? text : "");
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Clamped before narrowing: 300 would otherwise wrap to 44 in a byte.
uint8_t Volume(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 100)); }
} // namespace

msSoundDatabase::msSoundDatabase()
{
    m_elements.reserve(100);
    Revise();
}

msSoundDatabase::~msSoundDatabase()
{
    // Runs while the members are still alive, since closing channels returns references to
    // elements. From a destructor, OnDataFreed resolves to this class's version, not to an
    // override.
    Clear();
    // Another database may have been registered since; that one stays.
    if (s_current == this)
        s_current = nullptr;
}

void msSoundDatabase::OnDataLoaded(int32_t bytes)
{
    if (bytes <= 0)
        return;
    m_currentBytes += bytes;
    m_peakBytes = std::max(m_peakBytes, m_currentBytes);
}

void msSoundDatabase::OnDataFreed(int32_t bytes)
{
    if (bytes > 0)
        m_currentBytes -= bytes;
}

bool msSoundDatabase::Load(const char* iniPath, msSoundListener* listener)
{
    m_listener = listener;
    Clear();
    // The count starts at -1 in a new database; from here on it is the true number of open
    // channels.
    m_openCount = 0;
    kxINI ini;
    ini.Load(iniPath ? iniPath : "", true, true);
    if (!ini.IsLoaded())
        return false;
    return LoadSections(ini);
}

bool msSoundDatabase::LoadSections(kxINI& ini)
{
    for (int32_t i = 0; i < ini.GetSectionCount(); ++i)
    {
        const kxString& name = ini.GetSectionName(i);
        // Sections without a name or starting with '#' are not sounds.
        if (name.IsEmpty() || name.GetText()[0] == '#')
            continue;
        AddElement(ini, name.GetText());
    }
    // Parents come after the file's own sections, and AddElement replaces, so for a label found in
    // both the one read last stays.
    for (int32_t i = 0; i < ini.GetParentCount(); ++i)
        if (kxINI* parent = ini.GetParent(i))
            LoadSections(*parent);
    return true;
}

bool msSoundDatabase::AddElement(kxINI& ini, const char* section)
{
    auto element = std::make_unique<msSoundDatabaseElement>(this);
    element->Read(ini, section);
    // For a new label the index operator creates a null entry, which Replace accepts.
    Replace(m_elements[Upper(section)], std::move(element));
    Revise();
    return true;
}

// Leaves the revision alone, so each caller must call Revise afterwards. The data of a retired
// element stays in the byte count until ForgetRetired drops it.
void msSoundDatabase::Replace(std::unique_ptr<msSoundDatabaseElement>& entry,
                              std::unique_ptr<msSoundDatabaseElement> element)
{
    // An element that open channels still use stays alive until they close.
    if (entry && entry->GetReferences() > 0)
        m_retired.push_back(std::move(entry));
    else if (entry && entry->GetData())
        OnDataFreed(entry->GetSize());
    entry = std::move(element);
}

void msSoundDatabase::AddElement(const char* label)
{
    if (!label || !*label)
        return;
    auto element = std::make_unique<msSoundDatabaseElement>(this);
    element->SetLabel(label);
    Replace(m_elements[Upper(label)], std::move(element));
    Revise();
}

void msSoundDatabase::Clear()
{
    // The channels must go first: their waves hold references to the elements destroyed below.
    CloseAll(-1);
    for (auto& [label, element] : m_elements)
        if (element->GetData())
            OnDataFreed(element->GetSize());
    m_elements.clear();
    m_retired.clear();
    Revise();
}

const msSoundDatabaseElement* msSoundDatabase::FindElement(const char* label) const
{
    if (!label || !*label)
        return nullptr;
    auto it = m_elements.find(Upper(label));
    return it == m_elements.end() ? nullptr : it->second.get();
}

msSoundDatabaseElement* msSoundDatabase::FindElement(const char* label)
{
    // Shares the const lookup; the cast is valid because the elements themselves are not const.
    return const_cast<msSoundDatabaseElement*>(static_cast<const msSoundDatabase*>(this)->FindElement(label));
}

msSoundHandle msSoundDatabase::NextGeneration()
{
    // The generation runs from 0 to 0xFFFE and wraps, so no handle built from it equals
    // msSOUND_NO_HANDLE. A slot that is reused gets a new high word, which makes the old handle
    // stale.
    s_generation = (s_generation + 1) % 0xFFFF;
    return s_generation << 16;
}

uint32_t msSoundDatabase::GetFreeSlot() const
{
    for (uint32_t slot = 0; slot < msSOUND_CHANNELS; ++slot)
        if (!m_channels[slot])
            return slot;
    return 0xFFFF;
}

// At most two streams are open at once, whatever the number of free channels.
int32_t msSoundDatabase::GetFreeStreamSlot() const
{
    for (int32_t i = 0; i < 2; ++i)
        if (m_streamSlots[i] == msSOUND_NO_HANDLE)
            return i;
    return -1;
}

int32_t msSoundDatabase::LowestPriority() const
{
    if (!m_lowestKnown)
    {
        // One above the usual top priority of 100, so it also stands for no open channel.
        m_lowestPriority = 101;
        for (msSoundWave* wave : m_channels)
            if (wave)
                m_lowestPriority = std::min(m_lowestPriority, wave->GetPriority());
        m_lowestKnown = true;
    }
    return m_lowestPriority;
}

bool msSoundDatabase::CanOpen(int32_t priority) const
{
    // The eviction below takes the lowest priority under 101 when it is below the one asked.
    return m_openCount < static_cast<int32_t>(msSOUND_CHANNELS) || LowestPriority() < std::min(priority, 101);
}

// Keeps the cached minimum right without a scan. A lower value becomes the minimum at once; when
// the channel holding the minimum rises, another may now be lowest, so the next LowestPriority
// recounts. With priorities 20 and 50, raising the 20 to 70 leads to a recount that finds 50.
void msSoundDatabase::OnPriorityChanged(const msSoundWave* wave, int32_t before, int32_t after)
{
    const uint32_t slot = wave->GetHandle() & 0xFFFF;
    if (slot >= msSOUND_CHANNELS || m_channels[slot] != wave || !m_lowestKnown)
        return;
    if (after < m_lowestPriority)
        m_lowestPriority = after;
    else if (before == m_lowestPriority && after > before)
        m_lowestKnown = false;
}

bool msSoundDatabase::MakeRoom(int32_t priority)
{
    if (GetFreeSlot() != 0xFFFF)
        return true;
    int32_t lowest = 101;
    uint32_t lowestSlot = 0xFFFF;
    for (uint32_t slot = 0; slot < msSOUND_CHANNELS; ++slot)
        if (m_channels[slot] && m_channels[slot]->GetPriority() < lowest)
        {
            lowest = m_channels[slot]->GetPriority();
            lowestSlot = slot;
        }
    // An equal priority does not evict: with all slots taken and a lowest of 20, a request of 20
    // fails and 21 succeeds. Among equals the lowest slot goes.
    if (lowestSlot == 0xFFFF || lowest >= priority)
        return false;
    CloseSlot(lowestSlot);
    return true;
}

msSoundHandle msSoundDatabase::OpenSound(const char* label, int32_t priority)
{
    msSoundDatabaseElement* element = FindElement(label);
    if (!element)
        return msSOUND_NO_HANDLE;
    if (priority == -1)
        priority = element->GetParams().priority;
    // CanOpen refuses cheaply from the cached minimum before MakeRoom scans and closes a channel.
    if (!CanOpen(priority) || !MakeRoom(priority))
        return msSOUND_NO_HANDLE;
    // Generation 5 and slot 3 give 0x00050003. The slot is read after MakeRoom, which may just
    // have emptied it.
    const msSoundHandle handle = NextGeneration() + GetFreeSlot();
    const uint32_t slot = handle & 0xFFFF;
    if (slot == 0xFFFF)
        return handle;
    msSoundWave* wave = CreateWave(handle, element);
    // The result keeps its generation, such as 0x0005FFFF, so failure shows in the low word and
    // not by comparing with msSOUND_NO_HANDLE. A channel evicted by MakeRoom stays closed.
    if (!wave)
        return handle | 0xFFFF; // no channel (no voice, no 3D provider, a refused stream): no slot either
    wave->SetHandle(handle);
    m_channels[slot] = wave;
    // The max lifts the initial -1 of a database that was never loaded, so the first channel
    // counts as 1.
    m_openCount = std::max(m_openCount, 0) + 1;
    if (m_lowestKnown)
        m_lowestPriority = std::min(m_lowestPriority, wave->GetPriority());
    return handle;
}

msSoundWave* msSoundDatabase::CreateWave(msSoundHandle handle, msSoundDatabaseElement* element)
{
    const msSoundParams& p = element->GetParams();
    std::unique_ptr<msSoundWave> wave;
    // A 3D sound cannot be streamed, so an element asking for both gets no channel.
    if (p.use3D && p.useStreaming)
        return nullptr;
    int32_t streamSlot = -1;
    if (p.use3D)
        wave = std::make_unique<msSoundWave3D>();
    else if (p.useStreaming)
    {
        streamSlot = GetFreeStreamSlot();
        if (streamSlot == -1)
            return nullptr;
        wave = std::make_unique<msSoundWaveStream>();
    }
    else
        wave = std::make_unique<msSoundWave2D>();
    if (!wave->Init(element))
    {
        wave->Release(); // returns the element reference Init took
        return nullptr;
    }
    wave->LoadData();
    if (p.use3D)
        wave->SetCategoryVolume(m_3DVolume);
    else if (p.useStreaming)
    {
        wave->SetCategoryVolume(m_streamVolume);
        // Claimed only after Init succeeded, so a refused stream does not occupy one of the two
        // slots.
        m_streamSlots[streamSlot] = handle;
    }
    else
        wave->SetCategoryVolume(m_2DVolume);
    return wave.release();
}

bool msSoundDatabase::IsValidHandle(msSoundHandle handle) const
{
    const uint32_t slot = handle & 0xFFFF;
    // The whole handle is compared, so one whose slot has since been given to another sound is
    // rejected.
    return slot != 0xFFFF && slot < msSOUND_CHANNELS && m_channels[slot] && m_channels[slot]->GetHandle() == handle;
}

msSoundWave* msSoundDatabase::GetWave(msSoundHandle handle) const
{
    return IsValidHandle(handle) ? m_channels[handle & 0xFFFF] : nullptr;
}

bool msSoundDatabase::StartSound(msSoundHandle handle)
{
    msSoundWave* wave = GetWave(handle);
    return wave && wave->Play();
}

void msSoundDatabase::CloseSlot(uint32_t slot)
{
    msSoundWave* wave = m_channels[slot];
    if (!wave)
        return;
    // Done while the wave still exists, since its handle identifies the stream slot to free.
    for (msSoundHandle& stream : m_streamSlots)
        if (stream == wave->GetHandle())
            stream = msSOUND_NO_HANDLE;
    // The closed channel may have held the minimum, so it is recounted when next needed.
    if (wave->GetPriority() <= m_lowestPriority)
        m_lowestKnown = false;
    wave->Release();
    delete wave;
    m_channels[slot] = nullptr;
    --m_openCount;
    // Must follow Release: only then can the reference count of a retired element have dropped to
    // zero.
    ForgetRetired();
}

void msSoundDatabase::ForgetRetired()
{
    std::erase_if(m_retired, [this](const std::unique_ptr<msSoundDatabaseElement>& e) {
        if (e->GetReferences() > 0)
            return false;
        if (e->GetData())
            OnDataFreed(e->GetSize());
        return true;
    });
}

void msSoundDatabase::CloseSound(msSoundHandle handle)
{
    if (IsValidHandle(handle))
        CloseSlot(handle & 0xFFFF);
}

void msSoundDatabase::CloseAll(int32_t category)
{
    for (uint32_t slot = 0; slot < msSOUND_CHANNELS; ++slot)
        if (m_channels[slot] && (category == -1 || m_channels[slot]->GetParams().category == category))
            CloseSlot(slot);
}

void msSoundDatabase::Attenuate(msSoundWave3D* wave, const float listener[3])
{
    float position[3] = {0, 0, 0}, minimum = 0, maximum = 0;
    wave->GetPosition(position);
    wave->GetDistances(minimum, maximum);
    const float dx = position[0] - listener[0], dy = position[1] - listener[1], dz = position[2] - listener[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Strictly between the two distances the gain falls with the square of the way covered: for
    // 100 and 500, a distance of 300 gives t = 0.5 and 0.75. Elsewhere nothing is applied, and
    // equal distances never reach the division.
    if (minimum < d && d < maximum && minimum != maximum)
    {
        const float t = (d - minimum) / (maximum - minimum);
        wave->ApplyAttenuation(1.0f - t * t);
    }
}

void msSoundDatabase::Update(float elapsedSeconds)
{
    plAudioServiceStreams();
    // Without a listener, distances are measured from the origin.
    float listener[3] = {0, 0, 0};
    if (m_listener)
        m_listener->GetPosition(listener);
    for (uint32_t slot = 0; slot < msSOUND_CHANNELS; ++slot)
    {
        msSoundWave* wave = m_channels[slot];
        if (!wave)
            continue;
        // A true answer means the channel is finished. The wave is deleted by CloseSlot, so it
        // must not be touched afterwards.
        if (wave->Update(elapsedSeconds))
            CloseSlot(slot);
        else if (wave->Is3D())
        {
            auto* wave3D = static_cast<msSoundWave3D*>(wave);
            wave3D->UpdatePriority(listener);
            Attenuate(wave3D, listener);
        }
    }
}

void msSoundDatabase::Set2DVolume(int32_t volume)
{
    m_2DVolume = Volume(volume);
    // Reaches the channels already open; CreateWave gives the stored volume to later ones.
    for (msSoundWave* wave : m_channels)
        if (wave && !wave->Is3D() && !wave->IsStream())
            wave->SetCategoryVolume(m_2DVolume);
}

void msSoundDatabase::Set3DVolume(int32_t volume)
{
    m_3DVolume = Volume(volume);
    for (msSoundWave* wave : m_channels)
        if (wave && wave->Is3D())
            wave->SetCategoryVolume(m_3DVolume);
}

void msSoundDatabase::SetStreamVolume(int32_t volume)
{
    m_streamVolume = Volume(volume);
    for (msSoundWave* wave : m_channels)
        if (wave && wave->IsStream())
            wave->SetCategoryVolume(m_streamVolume);
}
