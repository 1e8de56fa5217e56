/*
 * Moves bytes between callers and one C library FILE handle, which stays null whenever the stream
 * is closed and is tested by each transfer before use. Opening settles the handle, the text flag
 * and the inherited direction and state together, and Close puts them all back. Replacement
 * writing is layered on the same path: OpenReplace opens a temporary file through OpenFile,
 * ordinary writes fill it and record any failure, and Commit decides from that record whether the
 * temporary file takes the target's name. Methods here call one another while holding the lock, so
 * it has to stay re-entrant.
 */
#include "KXLIB/Core/kxHDFile.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "PLATFORM/System/plFileSystem.h"

#include <cstdarg>
#include <cstring>
#include <sys/stat.h>

kxHDFile::kxHDFile()
    : m_file(nullptr)
    , m_text(false)
{
}

kxHDFile::~kxHDFile()
{
    // An uncommitted replacement is dropped here too, so Commit must be called before the object
    // goes out of scope.
    Close();
}

bool kxHDFile::OpenFile(const kxString& name, const kxString& mode)
{
    kxCriticalSectionScope guard(m_lock);
    if (m_file)
    {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (name.IsEmpty() || mode.IsEmpty() || !kxCheckDataPath(name, true))
        return false;
    // Reading only ("r", "rb", "rt") looks in the data overlay first.
    const char* m = mode.GetText();
    kxString source;
    // A mode with '+' can also write, so it goes to the named file and not to the overlay's copy.
    if (m[0] == 'r' && !std::strchr(m, '+'))
        kxOverlayDataPath(source, name);
    else
        source = name;
    FILE* f = plOpenFile(source.GetText(), m);
    if (!f)
    {
        kxString resolved;
        // The second attempt starts again from the caller's name, not from the overlay path, and
        // its result is checked anew because it may be a different path.
        kxResolveDataPath(resolved, name);
        if (!kxCheckDataPath(resolved, true))
            return false;
        f = plOpenFile(resolved.GetText(), mode.GetText());
        if (!f)
            return false;
    }
    // A folder opens for reading on this system, and its size then reads as gigabytes.
    struct stat info{};
    if (::fstat(::fileno(f), &info) == 0 && S_ISDIR(info.st_mode))
    {
        std::fclose(f);
        return false;
    }
    // The handle is stored only after the folder test, so a refused open leaves the stream closed.
    m_file = f;
    m_writeFailed = false;
    m_text = std::strchr(m, 't') != nullptr && std::strchr(m, 'r') != nullptr;
    // The letter alone decides: "r+" counts as reading and "w+" as writing, while "a" matches
    // neither branch and leaves direction and state alone.
    if (std::strchr(m, 'r'))
    {
        m_state = kxSTREAM_FILE_READ;
        m_direction = kxSTREAM_READ;
    }
    else if (std::strchr(m, 'w'))
    {
        m_state = kxSTREAM_FILE_WRITE;
        m_direction = kxSTREAM_WRITE;
    }
    return true;
}

bool kxHDFile::OpenReplace(const kxString& name)
{
    kxCriticalSectionScope guard(m_lock);
    Close();
    if (name.IsEmpty() || !kxCheckDataPath(name, true))
        return false;
    kxString temp(name);
    temp += "~new";
    if (!OpenFile(temp, "wb"))
        return false;
    // Recorded only once the temporary file is open; after a failed open, Close therefore has no
    // name to delete.
    m_replaceTarget = name;
    m_replaceTemp = temp;
    return true;
}

bool kxHDFile::Commit()
{
    kxCriticalSectionScope guard(m_lock);
    if (!m_file || m_replaceTemp.IsEmpty())
    {
        Close();
        return false;
    }
    bool ok = !m_writeFailed && plSyncFile(m_file);
    // The fclose stands first in the condition so that it runs even when the sync has already
    // failed. It can also report an error of its own, which must stop the rename.
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    if (ok)
        ok = plReplaceFile(m_replaceTarget.GetText(), m_replaceTemp.GetText());
    if (ok)
        m_replaceTemp.Clear(); // now the target: nothing left to delete
    Close();
    return ok;
}

bool kxHDFile::Reopen(const kxString& name, const kxString& mode)
{
    kxCriticalSectionScope guard(m_lock);
    Close();
    return OpenFile(name, mode);
}

void kxHDFile::Close()
{
    kxCriticalSectionScope guard(m_lock);
    if (m_file)
        std::fclose(m_file);
    // Tested apart from the handle, because a failed Commit arrives here with the file already
    // closed and its temporary file still to be removed.
    if (!m_replaceTemp.IsEmpty())
        plDeleteFile(m_replaceTemp.GetText());
    m_replaceTemp.Clear();
    m_replaceTarget.Clear();
    m_writeFailed = false;
    m_file = nullptr;
    m_text = false;
    m_direction = 0;
    m_state = kxSTREAM_CLOSED;
}

bool kxHDFile::IsOpen() const
{
    return m_file != nullptr;
}

// Converts in place: w never passes i, so unread bytes are not overwritten. Dropped CRs leave room
// that the outer loop fills with another read. With "a\r\nb" and 3 bytes asked, the first pass
// keeps "a\n" and the second adds "b".
uint32_t kxHDFile::ReadText(uint8_t* data, uint64_t bytes)
{
    uint64_t delivered = 0;
    while (delivered < bytes)
    {
        size_t n = std::fread(data + delivered, 1, static_cast<size_t>(bytes - delivered), m_file);
        if (n == 0)
            break;
        uint64_t end = delivered + n;
        uint64_t w = delivered;
        for (uint64_t i = delivered; i < end; ++i)
        {
            uint8_t c = data[i];
            if (c == '\r')
            {
                if (i + 1 < end)
                {
                    if (data[i + 1] == '\n')
                        continue; // the LF that follows is kept
                }
                else
                {
                    // The CR is the last byte of this chunk, so its partner may still be in the
                    // file. An LF is consumed and stored in the CR's place; another byte is pushed
                    // back for the next read and the CR stays.
                    int next = std::fgetc(m_file);
                    if (next == '\n')
                        c = '\n';
                    else if (next != EOF)
                        std::ungetc(next, m_file);
                }
            }
            data[w++] = c;
        }
        delivered = w;
    }
    return static_cast<uint32_t>(delivered);
}

uint32_t kxHDFile::Read(void* data, uint32_t elementSize, uint32_t count)
{
    kxCriticalSectionScope guard(m_lock);
    if (!m_file || elementSize == 0 || count == 0)
        return 0;
    if (!m_text)
        return static_cast<uint32_t>(std::fread(data, elementSize, count, m_file));
    uint64_t bytes = static_cast<uint64_t>(elementSize) * count;
    // Counts whole elements only: 10 bytes delivered for elements of 4 give 2.
    return ReadText(static_cast<uint8_t*>(data), bytes) / elementSize;
}

uint32_t kxHDFile::Write(const void* data, uint32_t elementSize, uint32_t count)
{
    kxCriticalSectionScope guard(m_lock);
    if (!m_file || elementSize == 0 || count == 0)
        return 0;
    size_t written = std::fwrite(data, elementSize, count, m_file);
    // Stays set through later successful writes, so one short write anywhere makes Commit refuse
    // the replacement.
    if (written < count)
        m_writeFailed = true;
    if (written < count)
        kxERROR(kxERR_FILE_WRITE, "size written = %d, size asked = %d", static_cast<int>(written),
                static_cast<int>(count));
    return static_cast<uint32_t>(written);
}

int32_t kxHDFile::Seek(int32_t offset, int32_t origin)
{
    kxCriticalSectionScope guard(m_lock);
    if (!m_file)
        return -1;
    return std::fseek(m_file, offset, origin);
}

// Measures by seeking to the end and back. In text mode the result still counts the CRs that Read
// removes, so reading that many bytes may deliver fewer.
uint32_t kxHDFile::GetSize()
{
    kxCriticalSectionScope guard(m_lock);
    if (!m_file)
        return 0;
    long here = std::ftell(m_file);
    if (here < 0)
        return 0;
    if (std::fseek(m_file, 0, SEEK_END) != 0)
    {
        std::fseek(m_file, here, SEEK_SET);
        return 0;
    }
    long size = std::ftell(m_file);
    std::fseek(m_file, here, SEEK_SET);
    if (size < 0)
        return 0;
    return size > 0xFFFFFFFFL ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

int32_t kxHDFile::Tell()
{
    kxCriticalSectionScope guard(m_lock);
    if (!m_file)
        return -1;
    return static_cast<int32_t>(std::ftell(m_file));
}

uint32_t kxHDFile::GetRemaining()
{
    kxCriticalSectionScope guard(m_lock);
    if (!m_file)
        return 0;
    int32_t here = Tell();
    uint32_t size = GetSize();
    // A position at or past the end gives 0, since the unsigned subtraction would wrap: position
    // 12 in a file of 10 bytes must not become about 4 billion.
    return (here < 0 || static_cast<uint32_t>(here) >= size) ? 0 : size - static_cast<uint32_t>(here);
}

int32_t kxHDFile::Printf(const char* format, ...)
{
    kxCriticalSectionScope guard(m_lock);
    if (!m_file || !format)
        return 0;
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(m_file, format, args);
    va_end(args);
    // The caller sees 0 both for an output error and for empty output; the flag is what tells them
    // apart.
    if (n < 0)
        m_writeFailed = true;
    return n < 0 ? 0 : n;
}
