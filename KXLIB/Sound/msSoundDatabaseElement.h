#pragma once
// One sound of the database: a section of the sound description file (its name is the label) and,
// once a channel needs it, the whole sound file in memory, shared by every channel of the sound and
// freed with the last one unless the sound keeps its data.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Sound/msSoundCommon.h"

class kxINI;
class msSoundDatabase;

class msSoundDatabaseElement
{
public:
    explicit msSoundDatabaseElement(msSoundDatabase* database) : m_database(database) {}
    ~msSoundDatabaseElement(); // frees the data (not counted out: the database clears its count itself)
    msSoundDatabaseElement(const msSoundDatabaseElement&) = delete;
    msSoundDatabaseElement& operator=(const msSoundDatabaseElement&) = delete;

    void Read(kxINI& ini, const char* section);
    void SetLabel(const char* label); // upper-cased
    // Reads the file through the audio layer: a missing file is reported and leaves no data.
    void Load();
    bool IsLoaded() const { return m_params.useStreaming || m_data != nullptr; }
    void AddRef() { ++m_references; }
    void Release();

    const msSoundParams& GetParams() const { return m_params; }
    const kxString& GetLabel() const { return m_label; }
    const kxString& GetFileName() const { return m_fileName; }
    const uint8_t* GetData() const { return m_data; }
    int32_t GetSize() const { return m_size; }
    int32_t GetReferences() const { return m_references; }
    int32_t GetChannels() const { return m_channels; }
    int32_t GetRate() const { return m_rate; }
    int32_t GetBits() const { return m_bits; }
    msSoundDatabase* GetDatabase() const { return m_database; }

private:
    void FreeData();

    int32_t m_references = 0;
    int32_t m_channels = 1;
    int32_t m_rate = 22050;
    int32_t m_bits = 16;
    uint8_t* m_data = nullptr;
    msSoundDatabase* m_database;
    int32_t m_size = 0;
    kxString m_label;
    msSoundParams m_params;
    kxString m_fileName;
};
