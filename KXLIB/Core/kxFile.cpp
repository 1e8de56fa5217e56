/*
 * Routes one stream interface to either a pak entry extracted into memory or a file on disk. Open
 * makes the choice and sets m_active to the chosen stream, which the transfer and direction calls
 * use; positioning and size calls go to the concrete stream object instead. At most one of the two
 * streams exists at a time, because Open closes first and creates the disk stream only without a
 * pak stream. While nothing is open, transfers, positions and sizes give 0.
 */
#include "KXLIB/Core/kxFile.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxPath.h"

#include <cstring>

kxFile::kxFile()
    : m_active(nullptr)
{
}

kxFile::kxFile(const kxString& name, const kxString& mode)
    : m_active(nullptr)
{
    Open(name, mode);
}

kxFile::~kxFile()
{
    Close();
}

bool kxFile::Open(const kxString& name, const kxString& mode)
{
    // Closing before anything else means a failed Open leaves the router closed, not on its former
    // file.
    Close();
    const char* m = mode.GetText();
    bool binary = std::strcmp(m, "rb") == 0;
    bool text = std::strcmp(m, "rt") == 0;
    // Reading looks in the data overlay first, then in the paks, then on disk.
    kxString source;
    // The path from the overlay step is used for both the pak lookup and the disk, while a write
    // goes to the name exactly as given.
    if (binary || text)
        kxOverlayDataPath(source, name);
    else
        source = name;
    kxPakRegistry* paks = kxPakRegistry::s_GetInstance();
    if ((binary || text) && paks && paks->Exists(source))
    {
        m_pak = std::make_shared<kxStreamBin>();
        m_pak->SetDirection(kxSTREAM_READ);
        if (!paks->Load(source, *m_pak, binary))
        {
            m_pak.reset();
            return false;
        }
    }
    if (!m_pak)
    {
        m_disk = std::make_shared<kxHDFile>();
        if (!m_disk->Reopen(source, mode))
        {
            m_disk.reset();
            return false;
        }
    }
    m_active = m_pak ? static_cast<kxStreamIO*>(m_pak.get()) : static_cast<kxStreamIO*>(m_disk.get());
    m_state = m_active == m_pak.get() ? kxSTREAM_MEMORY : (m_disk->GetDirection() == kxSTREAM_WRITE ? kxSTREAM_FILE_WRITE : kxSTREAM_FILE_READ);
    return true;
}

bool kxFile::IsOpen() const
{
    return (m_disk && m_disk->IsOpen()) || m_pak;
}

void kxFile::Close()
{
    // m_active does not own its stream, so it is cleared before the owners below release the
    // object it points to.
    m_active = nullptr;
    m_disk.reset();
    m_pak.reset();
    m_state = kxSTREAM_CLOSED;
}

uint32_t kxFile::Serialize(void* data, uint32_t elementSize, uint32_t count)
{
    return m_active ? m_active->Serialize(data, elementSize, count) : 0;
}

uint32_t kxFile::Read(void* data, uint32_t elementSize, uint32_t count)
{
    return m_active ? m_active->Read(data, elementSize, count) : 0;
}

uint32_t kxFile::Write(const void* data, uint32_t elementSize, uint32_t count)
{
    return m_active ? m_active->Write(data, elementSize, count) : 0;
}

void kxFile::SetDirection(int32_t direction)
{
    if (m_active)
        m_active->SetDirection(direction);
}

int32_t kxFile::GetDirection() const
{
    // With no stream chosen, the direction held in this object itself is the answer.
    return m_active ? m_active->GetDirection() : m_direction;
}

int32_t kxFile::Seek(int32_t offset, int32_t origin)
{
    if (m_disk)
        return m_disk->Seek(offset, origin);
    if (m_pak)
        return m_pak->Seek(offset, origin);
    return 0;
}

uint32_t kxFile::GetSize()
{
    if (m_disk)
        return m_disk->GetSize();
    if (m_pak)
        return m_pak->GetSize();
    return 0;
}

int32_t kxFile::Tell()
{
    if (m_disk)
        return m_disk->Tell();
    if (m_pak)
        return static_cast<int32_t>(m_pak->GetPosition());
    return 0;
}

uint32_t kxFile::GetRemaining()
{
    if (m_disk)
        return m_disk->GetRemaining();
    if (m_pak)
        return m_pak->GetRemaining();
    return 0;
}

int32_t kxFile::Printf(const char* format, ...)
{
    (void)format;
    kxERROR(kxERR_FAILED, "Not implemented. Use a kxHDFile");
    return 0;
}
