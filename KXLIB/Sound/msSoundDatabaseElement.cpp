/*
 * Fills one sound's settings from its section of an ini file and manages the in-memory copy of its
 * sound file. Read only stores settings; the file is not touched until Load, which allocates a
 * buffer, fills it and reports the size to the database. Release drops one reference, and the last
 * one may free the buffer and report the same size back.
 */
#include "KXLIB/Sound/msSoundDatabaseElement.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Sound/msSoundDatabase.h"
#include "PLATFORM/Audio/plAudio.h"

#include <string>

namespace
{
constexpr int32_t kSoundHeap = 32; // msSoundEngine::SOUND_HEAP, "Sound"
} // namespace

msSoundDatabaseElement::~msSoundDatabaseElement() { FreeData(); }

void msSoundDatabaseElement::SetLabel(const char* label)
{
    // A null label becomes an empty string. Only a to z are changed, so "Door_1" is stored as
    // "DOOR_1".
    std::string upper(label ? label : "");
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    m_label = upper.c_str();
}

void msSoundDatabaseElement::Read(kxINI& ini, const char* section)
{
    SetLabel(section);
    ini.GetValue(section, "FILENAME", "NULL");
    // GetLastValue takes no key, so it must directly follow the FILENAME lookup; another read in
    // between would replace the value.
    m_fileName = ini.GetLastValue();
    m_params.userParam = ini.GetInt(section, "USER_PARAM", -1);
    m_params.priority = ini.GetInt(section, "PRIORITY", 100);
    m_params.startDelay = ini.GetInt(section, "START_DELAY", -1);
    m_params.category = ini.GetInt(section, "CATEGORY", -1);
    m_params.useStreaming = ini.GetBool(section, "USE_STREAMING", false);
    m_params.use3D = ini.GetBool(section, "USE_3D", false);
    m_params.loop = ini.GetBool(section, "LOOP", false);
    m_params.keepInMemory = ini.GetBool(section, "KEEP_IN_MEMORY", false);
    m_params.volume = ini.GetInt(section, "VOLUME", 100);
    // Zeroed first because the two distance keys are read only for 3D sounds.
    m_params.minDistance = 0.0f;
    m_params.maxDistance = 0.0f;
    if (m_params.use3D)
    {
        m_params.minDistance = ini.GetFloat(section, "3D_MIN_DISTANCE", 1.0f);
        m_params.maxDistance = ini.GetFloat(section, "3D_MAX_DISTANCE", 1000000000.0f);
    }
}

void msSoundDatabaseElement::Load()
{
    FreeData();
    const int32_t size = plAudioFileSize(m_fileName.GetText());
    if (size == -1)
    {
        kxERROR(kxERR_FAILED, "msSoundDatabaseElement::Load () : cannot find file %s", m_fileName.GetText());
        return;
    }
    if (size == 0)
        return;
    auto* data = static_cast<uint8_t*>(kxALLOC(static_cast<uint32_t>(size), 1, kSoundHeap, kxMEM_RAW));
    if (!data)
        return;
    if (!plAudioFileRead(m_fileName.GetText(), data, static_cast<uint32_t>(size)))
    {
        kxERROR(kxERR_FAILED, "msSoundDatabaseElement::Load () : cannot read file %s", m_fileName.GetText());
        kxFREE(data, kxMEM_RAW);
        return;
    }
    // Set only after a complete read, so a failed one leaves the element without data.
    m_data = data;
    m_size = size;
    if (m_database)
        m_database->OnDataLoaded(size);
    plAudioWavInfo info;
    if (plAudioReadWavInfo(m_data, static_cast<uint32_t>(m_size), &info, m_fileName.GetText()))
    {
        m_channels = info.channels == 2 ? 2 : 1;
        // Unlisted rates fall back: 48000 is recorded as 22050.
        m_rate = (info.rate == 8000 || info.rate == 11025 || info.rate == 44100) ? info.rate : 22050;
        m_bits = info.bits == 16 ? 16 : 8;
    }
}

void msSoundDatabaseElement::Release()
{
    // A surplus Release is ignored, so the count cannot go negative.
    if (m_references <= 0)
        return;
    if (--m_references == 0 && !m_params.keepInMemory && m_data)
    {
        // Must precede FreeData, which sets m_size to 0.
        if (m_database)
            m_database->OnDataFreed(m_size);
        FreeData();
    }
}

void msSoundDatabaseElement::FreeData()
{
    if (m_data)
        kxFREE(m_data, kxMEM_RAW);
    m_data = nullptr;
    m_size = 0;
}
