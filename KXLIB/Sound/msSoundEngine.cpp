/*
 * Brings the audio layer up and down in a fixed order and passes sound requests on to the
 * database. Init opens the driver, then optionally a 3D provider and its listener; LoadDatabase
 * can only follow a successful Init. Sounds are then opened by label and addressed by handle,
 * while Update advances the listener and the database. The driver and provider are also published
 * through shared setters, from which the channels allocate their voices. Shutdown undoes all this
 * in reverse and can be repeated.
 */
#include "KXLIB/Sound/msSoundEngine.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Sound/msSoundDatabase.h"
#include "KXLIB/Sound/msSoundListener.h"
#include "KXLIB/Sound/msSoundWave.h"
#include "PLATFORM/Audio/plAudio.h"

#include <cstring>

const char* const msSOUND_FALLBACK_PROVIDER = "Miles Fast 2D Positional Audio";

namespace
{
// While either pointer is null, Init uses the audio layer's own call in its place.
msSoundEnumerateProviders g_enumerate = nullptr;
msSoundOpenProvider g_open = nullptr;

// Only the low word decides, so 0x0003FFFF also counts as no sound whatever its high word holds.
bool IsNoSound(msSoundHandle handle) { return (handle & 0xFFFFu) == 0xFFFFu; }
} // namespace

msSoundEngine::msSoundEngine()
{
    if (kxMem* mem = kxGetMem())
        mem->SetHeap(SOUND_HEAP, SOUND_HEAP_NAME, 0, SOUND_HEAP_NODES_PER_GROWTH, SOUND_HEAP_NODE_SIZE);
    s_current = this;
}

msSoundEngine::~msSoundEngine()
{
    Shutdown();
    // If a later engine has taken over s_current, destroying this one leaves that pointer alone.
    if (s_current == this)
        s_current = nullptr;
}

void msSoundEngine::s_SetProviderCalls(msSoundEnumerateProviders enumerate, msSoundOpenProvider open)
{
    g_enumerate = enumerate;
    g_open = open;
}

plAudioProvider* msSoundEngine::s_OpenProvider(plAudioDriver* driver, const char* preferred,
                                               msSoundEnumerateProviders enumerate, msSoundOpenProvider open)
{
    // Null and "" both mean no preference.
    const bool hasPreferred = preferred && *preferred;
    plAudioProvider* fallback = nullptr;
    plAudioProvider* chosen = nullptr;
    int32_t cursor = 0;
    plAudioProvider* provider = nullptr;
    const char* name = nullptr;
    while (enumerate(driver, &cursor, &provider, &name))
    {
        if (!name)
            continue;
        if (std::strcmp(name, msSOUND_FALLBACK_PROVIDER) == 0)
            fallback = provider;
        if (hasPreferred && std::strcmp(name, preferred) == 0)
            chosen = provider;
        // Cleared so that an entry's values cannot carry over into the next pass.
        provider = nullptr;
        name = nullptr;
    }
    // A preferred name that is not listed ends up here too, so the fallback is then the first and
    // only provider tried.
    if (!chosen)
        chosen = fallback;
    // An open call returns 0 on success.
    if (chosen && open(chosen) == 0)
        return chosen;
    // Reached with a different fallback only when the preferred provider was listed but failed to
    // open; the comparison keeps the fallback from being opened twice.
    if (hasPreferred && fallback && fallback != chosen && open(fallback) == 0)
        return fallback;
    return nullptr;
}

bool msSoundEngine::Init(const msSoundInitParams& params)
{
    Shutdown(); // a second start begins from nothing open
    m_outputPreference = params.outputPreference;
    const bool started = plAudioStartup();
    if (started)
        m_driver = params.loopback ? plAudioOpenLoopbackDriver(params.frequency) : plAudioOpenDigitalDriver();
    // Shutdown left m_driver null, so this one test covers both a failed startup and a driver that
    // did not open.
    if (!m_driver)
    {
        plAudioShutdown();
        return false;
    }
    // Must be set before the 3D part, because Shutdown returns at once without it and a 3D failure
    // would leave the driver open.
    m_initialised = true;
    msSoundSetDigitalDriver(m_driver);
    // Reapplies a volume chosen before Init or kept from an earlier run; 80 gives a level of 0.8.
    plAudioSetMasterLevel(m_driver, m_masterVolume * 0.01f);
    if (!params.use3D)
        return true;

    m_provider = s_OpenProvider(m_driver, params.preferredProvider, g_enumerate ? g_enumerate : plAudioEnumerate3DProviders,
                                g_open ? g_open : plAudioOpen3DProvider);
    if (m_provider)
    {
        msSoundSet3DProvider(m_provider);
        if (CreateListener())
            return true;
    }
    // When 3D was asked for but cannot be had, everything is closed again; 2D sound alone needs
    // use3D set to false.
    Shutdown();
    return false;
}

void msSoundEngine::Shutdown()
{
    if (!m_initialised)
        return;
    // The database goes first: its channels hold voices of the driver and read the listener.
    if (m_database)
    {
        m_database->Clear();
        if (msSoundDatabase::s_Get() == m_database)
            msSoundDatabase::s_Register(nullptr);
        delete m_database;
        m_database = nullptr;
    }
    // The listener was opened on the provider, so it goes before the provider is closed.
    DeleteListener();
    if (m_provider)
    {
        plAudioClose3DProvider(m_provider);
        if (msSoundGet3DProvider() == m_provider)
            msSoundSet3DProvider(nullptr);
        m_provider = nullptr;
    }
    CloseDriver();
    plAudioShutdown();
    m_initialised = false;
}

void msSoundEngine::CloseDriver()
{
    if (!m_driver)
        return;
    // The shared pointer is cleared before closing, so no channel can allocate from a closed
    // driver; a driver set by someone else stays.
    if (msSoundGetDigitalDriver() == m_driver)
        msSoundSetDigitalDriver(nullptr);
    plAudioCloseDigitalDriver(m_driver);
    m_driver = nullptr;
}

bool msSoundEngine::CreateListener()
{
    DeleteListener();
    m_listener = new msSoundListener;
    if (m_listener->Open(m_provider))
        return true;
    DeleteListener();
    return false;
}

void msSoundEngine::DeleteListener()
{
    delete m_listener; // closes it
    m_listener = nullptr;
}

void msSoundEngine::Update(float elapsedSeconds)
{
    // The listener moves first, so the database, which received it at load, updates against its
    // new position.
    if (m_listener)
        m_listener->Update(elapsedSeconds);
    if (m_database)
        m_database->Update(elapsedSeconds);
}

bool msSoundEngine::LoadDatabase(const char* iniPath)
{
    if (!m_initialised)
        return false;
    // With a database present, a further file adds its sections to it and an unreadable one
    // returns false. The first call creates the database and returns true whatever the file holds.
    if (m_database)
    {
        kxINI ini;
        ini.Load(iniPath ? iniPath : "", true, true);
        if (!ini.IsLoaded())
            return false;
        m_database->LoadSections(ini);
        return true;
    }
    m_database = new msSoundDatabase;
    m_database->Load(iniPath, m_listener);
    msSoundDatabase::s_Register(m_database);
    return true;
}

msSoundHandle msSoundEngine::OpenSound(const char* label, int32_t priority)
{
    return m_database ? m_database->OpenSound(label, priority) : msSOUND_NO_HANDLE;
}

msSoundHandle msSoundEngine::PlaySoundByLabel(const char* label)
{
    const msSoundHandle handle = OpenSound(label, -1);
    // Without a database OpenSound gives msSOUND_NO_HANDLE, so passing this test also means
    // m_database is not null.
    if (!IsNoSound(handle))
        m_database->StartSound(handle);
    return handle;
}

msSoundWave* msSoundEngine::GetWave(msSoundHandle handle) const
{
    return m_database && m_database->IsValidHandle(handle) ? m_database->GetWave(handle) : nullptr;
}

bool msSoundEngine::IsPlaying(msSoundHandle handle) const
{
    msSoundWave* wave = GetWave(handle);
    return wave && (wave->IsPlaying() || wave->IsDelayPending());
}

void msSoundEngine::SetMasterVolume(int32_t volume)
{
    // Clamped before narrowing: 150 becomes 100 and -5 becomes 0. The value is kept even with no
    // driver, and Init applies it later.
    m_masterVolume = static_cast<uint8_t>(volume < 0 ? 0 : volume > 100 ? 100 : volume);
    if (m_driver)
        plAudioSetMasterLevel(m_driver, m_masterVolume * 0.01f);
}

void msSoundEngine::Set2DVolume(int32_t volume)
{
    // Unlike the master volume, a category volume set without a database is dropped, and its
    // getter then returns 0.
    if (m_database)
        m_database->Set2DVolume(volume);
}

void msSoundEngine::Set3DVolume(int32_t volume)
{
    if (m_database)
        m_database->Set3DVolume(volume);
}

void msSoundEngine::SetStreamVolume(int32_t volume)
{
    if (m_database)
        m_database->SetStreamVolume(volume);
}

uint8_t msSoundEngine::Get2DVolume() const { return m_database ? static_cast<uint8_t>(m_database->Get2DVolume()) : 0; }
uint8_t msSoundEngine::Get3DVolume() const { return m_database ? static_cast<uint8_t>(m_database->Get3DVolume()) : 0; }
uint8_t msSoundEngine::GetStreamVolume() const
{
    return m_database ? static_cast<uint8_t>(m_database->GetStreamVolume()) : 0;
}
