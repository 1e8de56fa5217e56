/*
 * Reads and writes ZIP archives whose record signatures start with either "PK" or "QL". Open
 * creates a Reader or a Writer, and closes the previous one first, so an object works in one
 * direction at a time. The reader loads the whole central directory into memory, then finds
 * entries by position, name or local header offset and inflates them into a memory stream. The
 * writer appends entries one after another and keeps their records in memory; the central
 * directory reaches the disk in Close, so an archive being written is complete only after that
 * call.
 */
#include "KXLIB/Core/kxFileZipDir.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "PLATFORM/System/plFileSystem.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>
#include <zlib.h>

namespace
{
// Record signatures: the low two bytes are "PK" (0x4B50) or "QL" (0x4C51), the high two the kind.
constexpr uint32_t kLocalPK = 0x04034B50u, kLocalQL = 0x04034C51u;
constexpr uint32_t kCentralPK = 0x02014B50u, kCentralQL = 0x02014C51u;
constexpr uint32_t kEndPK = 0x06054B50u, kEndQL = 0x06054C51u;

// These are the sizes of the fixed parts of the records; names, extra fields and comments follow
// them and are added separately.
constexpr uint32_t kLocalHeaderSize = 30;
constexpr uint32_t kCentralHeaderSize = 46;
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kCopyChunk = 8192; // AddFile's copy buffer
constexpr uint32_t kReadChunk = 65536; // compressed bytes read per step when inflating

uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Assembling the value byte by byte makes it independent of the host's byte order and of
// alignment, as records can start at odd offsets. The casts come before the shifts because a byte
// promoted to int could overflow when shifted by 24.
uint32_t Get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFFu);
    Put16(out, v >> 16);
}

// Reading accepts both signature families whatever m_alternativeSignatures says. Appending relies
// on this: old local headers keep their signature while Close rewrites the directory with the one
// chosen in Open.
bool IsLocal(uint32_t s) { return s == kLocalPK || s == kLocalQL; }
bool IsCentral(uint32_t s) { return s == kCentralPK || s == kCentralQL; }
bool IsEnd(uint32_t s) { return s == kEndPK || s == kEndQL; }

// Name index key: lower case, '\' separators.
std::string IndexKey(const char* name, size_t n)
{
    // "Data/Foo.TXT" and "data\foo.txt" both give the key "data\foo.txt". Just the ASCII letters
    // are folded, so the result does not depend on the locale, and other bytes stay as stored.
    std::string key(name, n);
    for (char& c : key)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '/')
            c = '\\';
    }
    return key;
}

// Succeeds only when all n bytes were read: partial reads continue, interrupted ones are repeated,
// and end of file counts as failure. pread leaves the file position alone, so extraction does not
// depend on what was read before.
bool ReadAt(int fd, void* data, size_t n, uint64_t offset)
{
    uint8_t* p = static_cast<uint8_t*>(data);
    while (n > 0)
    {
        ssize_t r = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
        offset += static_cast<uint64_t>(r);
    }
    return true;
}

struct Entry
{
    kxZipEntryInfo info;
    std::string name;
};
} // namespace

// State of an archive open for reading. fd is the descriptor of file and is closed with it, not
// separately. current is a position in entries, while index holds copies of the entry records and
// stays empty until BuildIndex fills it.
struct kxFileZipDir::Reader
{
    FILE* file = nullptr;
    int fd = -1;
    uint64_t fileSize = 0;
    std::vector<Entry> entries; // directory order
    size_t current = 0;         // entries.size(): no current entry
    uint32_t cdOffset = 0;      // where the central directory starts
    std::unordered_map<std::string, kxZipEntryInfo> index;
    std::string path;

    ~Reader()
    {
        if (file)
            std::fclose(file);
    }

    // Reads the end record and the central directory; false when either is missing or inconsistent.
    bool Load()
    {
        if (fileSize < kEndRecordSize)
            return false;
        // The archive comment after the end record has a 16-bit length, so the record starts at
        // most 65535 + 22 bytes before the end of the file. A shorter file is searched completely.
        uint64_t tail = fileSize < 65535u + kEndRecordSize ? fileSize : 65535u + kEndRecordSize;
        std::vector<uint8_t> buf(static_cast<size_t>(tail));
        if (!ReadAt(fd, buf.data(), buf.size(), fileSize - tail))
            return false;
        // The search runs backwards from the last place where a complete end record fits. With 100
        // bytes in the buffer, at starts at 79 and the first position tested is 78, which is 100 -
        // 22. After an unsuccessful search at has wrapped around, so found must be tested before
        // it is used.
        size_t at = buf.size() - kEndRecordSize + 1;
        bool found = false;
        while (at-- > 0)
        {
            if (IsEnd(Get32(&buf[at])))
            {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
        const uint8_t* end = &buf[at];
        uint64_t endPos = fileSize - tail + at;
        uint32_t count = Get16(end + 10);
        uint32_t cdSize = Get32(end + 12);
        uint32_t cdOffset = Get32(end + 16);
        if (Get16(end + 4) != 0 || Get16(end + 6) != 0) // multi-disk archives are not supported
            return false;
        // The directory has to end at or before the end record. The sum is made in 64 bits,
        // because two 32-bit fields could wrap to a small value and pass; this check also limits
        // the allocation below to less than the file's size.
        if (static_cast<uint64_t>(cdOffset) + cdSize > endPos)
            return false;
        this->cdOffset = cdOffset;
        std::vector<uint8_t> cd(cdSize);
        if (cdSize && !ReadAt(fd, cd.data(), cd.size(), cdOffset))
            return false;
        entries.clear();
        entries.reserve(count);
        size_t pos = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            // The fixed part must fit before its fields are read; the second check, further down,
            // covers the three variable parts whose lengths these fields give. On failure entries
            // can be partly filled, and both callers then discard the Reader.
            if (pos + kCentralHeaderSize > cd.size())
                return false;
            const uint8_t* h = &cd[pos];
            if (!IsCentral(Get32(h)))
                return false;
            Entry e{};
            kxZipEntryInfo& f = e.info;
            f.versionMadeBy = Get16(h + 4);
            f.versionNeeded = Get16(h + 6);
            f.flags = Get16(h + 8);
            f.method = Get16(h + 10);
            f.dosDate = (static_cast<uint32_t>(Get16(h + 14)) << 16) | Get16(h + 12);
            f.crc = Get32(h + 16);
            f.compressedSize = Get32(h + 20);
            f.uncompressedSize = Get32(h + 24);
            f.nameLength = Get16(h + 28);
            f.extraLength = Get16(h + 30);
            f.commentLength = Get16(h + 32);
            f.diskStart = Get16(h + 34);
            f.internalAttributes = Get16(h + 36);
            f.externalAttributes = Get32(h + 38);
            f.offset = Get32(h + 42);
            kxZipSplitDosDate(f.dosDate, f);
            size_t total = kCentralHeaderSize + f.nameLength + f.extraLength + f.commentLength;
            if (pos + total > cd.size())
                return false;
            e.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), f.nameLength);
            pos += total;
            entries.push_back(std::move(e));
        }
        // No entry is current after loading, so a caller has to position with one of the GoTo
        // methods before asking for the current file.
        current = entries.size();
        return true;
    }
};

// State of an archive being written. offset marks the end of the last completed entry and moves
// only when AddFile succeeds; entries collects the records from which Close builds the central
// directory.
struct kxFileZipDir::Writer
{
    FILE* file = nullptr;
    std::vector<Entry> entries;
    uint64_t offset = 0; // where the next local header goes
    std::string path;

    ~Writer()
    {
        if (file)
            std::fclose(file);
    }
};

// Packs a date into the DOS form, with the date in the high 16 bits and the time in the low 16.
// Years are stored relative to 1980 in seven bits, hence the clamp to 0-127; a two-digit 99
// becomes 19, which reads back as 1999. Seconds are halved, so odd ones lose one. For 15 March
// 2024, 13:45:30, the halves are 0x586F and 0x6DAF, giving 0x586F6DAF.
uint32_t kxZipDosDate(const kxDateTime& date)
{
    int32_t year = date.year;
    if (year >= 1980)
        year -= 1980;
    else if (year >= 80)
        year -= 80;
    year = year < 0 ? 0 : (year > 127 ? 127 : year);
    uint32_t d = (static_cast<uint32_t>(year) << 9) | ((static_cast<uint32_t>(date.month) & 0xF) << 5) |
                 (static_cast<uint32_t>(date.day) & 0x1F);
    uint32_t t = ((static_cast<uint32_t>(date.hour) & 0x1F) << 11) | ((static_cast<uint32_t>(date.minute) & 0x3F) << 5) |
                 ((static_cast<uint32_t>(date.second) / 2) & 0x1F);
    return (d << 16) | t;
}

// The month in kxZipEntryInfo counts from 0, unlike the one in kxDateTime: a stored 3 becomes 2,
// and GetFileDate adds the 1 back. A stored month of 0 stays 0, because subtracting would wrap the
// unsigned value.
void kxZipSplitDosDate(uint32_t dosDate, kxZipEntryInfo& info)
{
    uint32_t d = dosDate >> 16, t = dosDate & 0xFFFFu;
    info.second = (t & 0x1F) * 2;
    info.minute = (t >> 5) & 0x3F;
    info.hour = (t >> 11) & 0x1F;
    info.day = d & 0x1F;
    uint32_t month = (d >> 5) & 0xF;
    info.month = month ? month - 1 : 0;
    info.year = (d >> 9) + 1980;
}

kxFileZipDir::kxFileZipDir()
    : m_alternativeSignatures(true)
{
}

kxFileZipDir::~kxFileZipDir()
{
    Close();
}

// The mode is searched for letters, not compared whole. An 'r' anywhere selects reading and wins
// over 'w'. With 'w', "pk" selects the PK signatures, and an additional 'a' keeps the existing
// archive if there is one; with no such file a new archive is started. An 'a' without 'w' or 'r'
// is refused. A failed read is reported on the silent warning channel, a failed write on the
// stream channel.
bool kxFileZipDir::Open(const kxString& path, const kxString& mode)
{
    Close();
    const char* m = mode.GetText();
    if (std::strchr(m, 'r'))
    {
        if (OpenReader(path))
            return true;
        kxERROR(kxERR_WARNING_SILENT, "cannot open zip %s", path.GetText());
        return false;
    }
    if (std::strchr(m, 'w'))
    {
        m_alternativeSignatures = std::strstr(m, "pk") == nullptr;
        plFileInfo info;
        bool append = std::strchr(m, 'a') != nullptr && plGetFileInfo(path.GetText(), info);
        if (OpenWriter(path, append))
            return true;
        kxERROR(kxERR_STREAM, "zipOpen has failed - file:<%s> mode:<%s>", path.GetText(), m);
        return false;
    }
    kxERROR(kxERR_WARNING_SILENT, "cannot open zip %s", path.GetText());
    return false;
}

bool kxFileZipDir::OpenReader(const kxString& path)
{
    // The reader is built aside and becomes m_reader only once its directory has loaded. Each
    // early return destroys it, which closes the file.
    auto r = std::make_unique<Reader>();
    r->path = path.GetText();
    kxString source; // an archive read is looked for in the data overlay first
    kxOverlayDataPath(source, path);
    r->file = plOpenFile(source.GetText(), "rb");
    if (!r->file)
        return false;
    r->fd = ::fileno(r->file);
    if (std::fseek(r->file, 0, SEEK_END) != 0)
        return false;
    long size = std::ftell(r->file);
    if (size < 0 || static_cast<uint64_t>(size) > 0xFFFFFFFFull)
        return false; // beyond what 32-bit offsets address
    r->fileSize = static_cast<uint64_t>(size);
    if (!r->Load())
        return false;
    m_reader = std::move(r);
    return true;
}

bool kxFileZipDir::OpenWriter(const kxString& path, bool append)
{
    auto w = std::make_unique<Writer>();
    w->path = path.GetText();
    if (append)
    {
        // Keep the existing entries; new ones overwrite the old central directory.
        Reader old;
        old.file = plOpenFile(path.GetText(), "rb");
        if (!old.file)
            return false;
        old.fd = ::fileno(old.file);
        std::fseek(old.file, 0, SEEK_END);
        long size = std::ftell(old.file);
        if (size < 0)
            return false;
        old.fileSize = static_cast<uint64_t>(size);
        if (!old.Load())
            return false;
        // New entries start where the old directory was, and the first one added overwrites it.
        // The old records therefore have to be in memory by now, and Close must run to give the
        // archive a directory again.
        w->offset = old.cdOffset;
        w->entries = old.entries;
        for (Entry& e : w->entries)
            e.info.extraLength = e.info.commentLength = 0; // the central records are rewritten bare
        // "r+b" keeps the existing entry data in place, where "wb" would empty the file.
        w->file = plOpenFile(path.GetText(), "r+b");
        if (!w->file || std::fseek(w->file, static_cast<long>(w->offset), SEEK_SET) != 0)
            return false;
    }
    else
    {
        w->file = plOpenFile(path.GetText(), "wb");
        if (!w->file)
            return false;
    }
    m_writer = std::move(w);
    return true;
}

void kxFileZipDir::Close()
{
    if (m_reader)
    {
        // The file is taken out of the reader first, so that its destructor does not close it a
        // second time and the result of fclose can be reported.
        FILE* f = m_reader->file;
        m_reader->file = nullptr;
        m_reader.reset();
        if (f && std::fclose(f) != 0)
            kxERROR(kxERR_STREAM, "Close : Error closing zip file (unzip)");
    }
    if (m_writer)
    {
        Writer& w = *m_writer;
        std::vector<uint8_t> cd;
        for (const Entry& e : w.entries)
        {
            const kxZipEntryInfo& f = e.info;
            Put32(cd, m_alternativeSignatures ? kCentralQL : kCentralPK);
            Put16(cd, f.versionMadeBy);
            Put16(cd, f.versionNeeded);
            Put16(cd, f.flags);
            Put16(cd, f.method);
            Put16(cd, f.dosDate & 0xFFFFu);
            Put16(cd, f.dosDate >> 16);
            Put32(cd, f.crc);
            Put32(cd, f.compressedSize);
            Put32(cd, f.uncompressedSize);
            Put16(cd, static_cast<uint32_t>(e.name.size()));
            Put16(cd, 0); // extra
            Put16(cd, 0); // comment
            Put16(cd, 0); // disk
            Put16(cd, f.internalAttributes);
            Put32(cd, f.externalAttributes);
            Put32(cd, f.offset);
            cd.insert(cd.end(), e.name.begin(), e.name.end());
        }
        // The size is taken before the end record is added to the same buffer, as it must cover
        // the central records alone. With one entry named "a.txt" at offset 0 and w.offset at
        // 1000, cdSize is 46 + 5 = 51, the buffer grows to 73 bytes and the file ends at 1073.
        uint32_t cdSize = static_cast<uint32_t>(cd.size());
        Put32(cd, m_alternativeSignatures ? kEndQL : kEndPK);
        Put16(cd, 0); // this disk
        Put16(cd, 0); // disk of the directory
        Put16(cd, static_cast<uint32_t>(w.entries.size()));
        Put16(cd, static_cast<uint32_t>(w.entries.size()));
        Put32(cd, cdSize);
        Put32(cd, static_cast<uint32_t>(w.offset));
        Put16(cd, 0); // comment
        bool ok = std::fseek(w.file, static_cast<long>(w.offset), SEEK_SET) == 0 &&
                  std::fwrite(cd.data(), 1, cd.size(), w.file) == cd.size() && std::fflush(w.file) == 0;
        // Cuts off what may lie beyond the new end, such as the rest of a longer old directory or
        // the data of an entry that failed. The flush comes before it because ftruncate works on
        // the descriptor, below the stdio buffer.
        if (ok && ::ftruncate(::fileno(w.file), static_cast<off_t>(w.offset + cd.size())) != 0)
            ok = false;
        // The file is closed even if writing failed, and a failing fclose counts as an error too,
        // since it can be the first to show that data did not reach the disk.
        FILE* f = w.file;
        w.file = nullptr;
        if (std::fclose(f) != 0)
            ok = false;
        m_writer.reset();
        if (!ok)
            kxERROR(kxERR_STREAM, "Close : Error closing zip file (zip)");
    }
}

uint32_t kxFileZipDir::GetFileCount() const
{
    return m_reader ? static_cast<uint32_t>(m_reader->entries.size()) : 0;
}

bool kxFileZipDir::GoToFirstFile()
{
    if (!m_reader || m_reader->entries.empty())
        return false;
    m_reader->current = 0;
    return true;
}

// Running past the last entry leaves no entry current, so further calls keep returning false until
// the caller positions again. Without a current entry the call also fails, so a walk has to begin
// with GoToFirstFile.
bool kxFileZipDir::GoToNextFile()
{
    if (!m_reader || m_reader->current + 1 >= m_reader->entries.size())
    {
        if (m_reader)
            m_reader->current = m_reader->entries.size();
        return false;
    }
    ++m_reader->current;
    return true;
}

bool kxFileZipDir::GetCurrentFileInfo(kxZipEntryInfo& out, kxString& name) const
{
    if (!m_reader || m_reader->current >= m_reader->entries.size())
        return false;
    const Entry& e = m_reader->entries[m_reader->current];
    out = e.info;
    // Names are cut to 1023 characters here, but to 255 in GetCurrentFileName.
    std::string n = e.name.substr(0, 1023);
    name = n.c_str();
    return true;
}

kxString kxFileZipDir::GetCurrentFileName() const
{
    if (!m_reader || m_reader->current >= m_reader->entries.size())
        return kxString();
    std::string n = m_reader->entries[m_reader->current].name.substr(0, 255);
    return kxString(n.c_str());
}

// Tries the index first and falls back to comparing the names one by one, so it works without
// BuildIndex, only more slowly. The index holds records rather than positions, which is why a hit
// still goes through GoToEntry to find the place in the directory.
bool kxFileZipDir::GoToFile(const kxString& name)
{
    if (!m_reader)
        return false;
    std::string key = IndexKey(name.GetText(), static_cast<size_t>(name.GetLength()));
    auto it = m_reader->index.find(key);
    if (it != m_reader->index.end())
        return GoToEntry(it->second);
    for (size_t i = 0; i < m_reader->entries.size(); ++i)
    {
        const Entry& e = m_reader->entries[i];
        if (IndexKey(e.name.data(), e.name.size()) == key)
        {
            m_reader->current = i;
            return true;
        }
    }
    return false;
}

bool kxFileZipDir::GoToEntry(const kxZipEntryInfo& entry)
{
    if (!m_reader)
        return false;
    // Found by the local header's offset, unique per entry. Extraction from a stored record goes
    // through ExtractEntry and needs no positioning at all.
    for (size_t i = 0; i < m_reader->entries.size(); ++i)
    {
        if (m_reader->entries[i].info.offset == entry.offset)
        {
            m_reader->current = i;
            return true;
        }
    }
    return false;
}

// Asks the index alone: until BuildIndex has run for this archive, the answer is false for any
// name.
bool kxFileZipDir::HasFile(const kxString& name) const
{
    return m_reader &&
           m_reader->index.count(IndexKey(name.GetText(), static_cast<size_t>(name.GetLength()))) != 0;
}

// When two entries have the same key, the later one in directory order replaces the earlier.
void kxFileZipDir::BuildIndex()
{
    if (!m_reader)
        return;
    for (const Entry& e : m_reader->entries)
        m_reader->index[IndexKey(e.name.data(), e.name.size())] = e.info;
}

bool kxFileZipDir::ExtractCurrentFile(kxStreamBin& stream, bool binary)
{
    if (!m_reader || m_reader->current >= m_reader->entries.size())
    {
        kxERROR(kxERR_STREAM, "ExtractCurrentFile : Error %d using unzOpenCurrentFile", kxZIP_PARAMERROR);
        return false;
    }
    return ExtractEntry(m_reader->entries[m_reader->current].info, stream, binary);
}

// Works from a directory record alone: it checks the local header, gets the data into the stream's
// buffer, verifies size and CRC, and then applies the text conversion. The current entry is
// neither used nor changed. Encrypted entries and methods other than stored (0) and deflated (8)
// are refused.
bool kxFileZipDir::ExtractEntry(const kxZipEntryInfo& f, kxStreamBin& stream, bool binary) const
{
    if (!m_reader)
    {
        kxERROR(kxERR_STREAM, "ExtractCurrentFile : Error %d using unzOpenCurrentFile", kxZIP_PARAMERROR);
        return false;
    }
    const Reader& r = *m_reader;
    // Local header: its own name and extra lengths place the data. A small deflated entry is read
    // with its header in one go when the local lengths match the central ones (the usual case).
    const bool small = f.method == 8 && f.compressedSize <= kReadChunk;
    // For a deflated entry with a 10-character name, no extra field and 500 compressed bytes this
    // is 30 + 10 + 500 = 540 bytes. The next step shortens it at the end of the file, because
    // ReadAt fails when it cannot deliver everything; the offset test there keeps the subtraction
    // from wrapping.
    uint64_t want = static_cast<uint64_t>(kLocalHeaderSize) + f.nameLength + f.extraLength + (small ? f.compressedSize : 0);
    if (f.offset < r.fileSize && want > r.fileSize - f.offset)
        want = r.fileSize - f.offset;
    std::vector<uint8_t> head(static_cast<size_t>(want < kLocalHeaderSize ? kLocalHeaderSize : want));
    uint64_t dataStart = 0;
    bool prefetched = false;
    bool headerOk = static_cast<uint64_t>(f.offset) + kLocalHeaderSize <= r.fileSize &&
                    ReadAt(r.fd, head.data(), static_cast<size_t>(want), f.offset) && IsLocal(Get32(head.data()));
    if (headerOk)
    {
        // The local extra field can differ in length from the central one, so the start of the
        // data is computed from the local header. If that moves the data beyond what was read,
        // prefetched stays false and the data is read again in steps.
        dataStart = static_cast<uint64_t>(f.offset) + kLocalHeaderSize + Get16(&head[26]) + Get16(&head[28]);
        headerOk = dataStart + f.compressedSize <= r.fileSize && (f.flags & 1u) == 0 && s_IsPlausibleEntry(f);
        prefetched = small && dataStart + f.compressedSize <= static_cast<uint64_t>(f.offset) + want;
    }
    if (!headerOk)
    {
        kxERROR(kxERR_STREAM, "ExtractCurrentFile : Error %d using unzOpenCurrentFile", kxZIP_BADZIPFILE);
        return false;
    }

    // An empty stream is allocated to fit. A stream that already has a size is used as it is and
    // must be large enough, which lets a caller supply the buffer. s_IsPlausibleEntry has run by
    // now, so the size requested is in proportion to the compressed data.
    if (stream.GetSize() == 0 && !stream.Allocate(f.uncompressedSize))
        return false;
    uint32_t room = stream.GetSize();
    if (room < f.uncompressedSize)
    {
        kxERROR(kxERR_STREAM, "ExtractCurrentFile : Error %d using unzReadCurrentFile", kxZIP_PARAMERROR);
        return false;
    }
    uint8_t* out = stream.GetBuffer();
    uint32_t produced = 0;
    int32_t error = 0;
    if (f.method == 0)
    {
        if (f.uncompressedSize && !ReadAt(r.fd, out, f.uncompressedSize, dataStart))
            error = kxZIP_ERRNO;
        else
            produced = f.uncompressedSize;
    }
    else
    {
        z_stream z{};
        // Negative window bits select raw deflate data: ZIP entries carry no zlib header or
        // checksum, and the CRC is checked separately below.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            error = kxZIP_INTERNALERROR;
        else
        {
            std::vector<uint8_t> in;
            uint64_t readPos = dataStart;
            uint32_t inLeft = f.compressedSize;
            if (prefetched)
            {
                z.next_in = head.data() + (dataStart - f.offset);
                z.avail_in = f.compressedSize;
                inLeft = 0;
            }
            else
                in.resize(f.compressedSize < kReadChunk ? f.compressedSize : kReadChunk);
            z.next_out = out;
            z.avail_out = f.uncompressedSize;
            uint8_t spare = 0; // takes the first byte beyond the stored size, which is then wrong
            bool spareGiven = false;
            for (;;)
            {
                if (z.avail_in == 0 && inLeft > 0)
                {
                    uint32_t n = inLeft < kReadChunk ? inLeft : kReadChunk;
                    if (!ReadAt(r.fd, in.data(), n, readPos))
                    {
                        error = kxZIP_ERRNO;
                        break;
                    }
                    readPos += n;
                    inLeft -= n;
                    z.next_in = in.data();
                    z.avail_in = n;
                }
                // The output can be full before inflate has seen the end marker of the stream. One
                // spare byte gives it room to go on and return Z_STREAM_END. If that byte gets
                // filled, the entry is longer than recorded: the loop stops, and produced becomes
                // the recorded size plus one. An entry of size 0 needs the spare byte from the
                // first pass.
                if (z.avail_out == 0)
                {
                    if (spareGiven)
                        break; // more bytes than stored: the size check below fails
                    z.next_out = &spare;
                    z.avail_out = 1;
                    spareGiven = true;
                }
                int zr = inflate(&z, Z_NO_FLUSH);
                if (zr == Z_STREAM_END)
                    break;
                if (zr != Z_OK)
                {
                    // Z_BUF_ERROR here: the compressed data ended before the stream did.
                    error = zr == Z_BUF_ERROR ? kxZIP_BADZIPFILE : zr;
                    break;
                }
            }
            produced = z.total_out > f.uncompressedSize ? f.uncompressedSize + 1 : static_cast<uint32_t>(z.total_out);
            inflateEnd(&z);
        }
    }
    if (error)
    {
        kxERROR(kxERR_STREAM, "ExtractCurrentFile : Error %d using unzReadCurrentFile", error);
        return false;
    }
    // The entry's size and CRC are checked, not only read: a damaged entry handed over as read would
    // give its reader corrupted data reported as success.
    if (produced != f.uncompressedSize || crc32(0L, out, static_cast<uInt>(produced)) != f.crc)
    {
        kxERROR(kxERR_STREAM, "ExtractCurrentFile : Error %d using unzCloseCurrentFile", kxZIP_CRCERROR);
        return false;
    }
    // The conversion has to follow the CRC check, as it changes the bytes. It keeps the length:
    // "a\r\nb" becomes "a \nb".
    if (!binary)
    {
        for (uint32_t i = 0; i < produced; ++i)
            if (out[i] == '\r')
                out[i] = ' ';
    }
    stream.SetSize(produced);
    return true;
}

// Checks that the two sizes of a record can belong together before memory is reserved for them.
// Stored data must have equal sizes. Deflate cannot expand beyond about 1032 to 1, so 100
// compressed bytes may claim at most 103264. The product is computed in 64 bits to keep it from
// wrapping.
bool kxFileZipDir::s_IsPlausibleEntry(const kxZipEntryInfo& f)
{
    if (f.method == 0)
        return f.compressedSize == f.uncompressedSize;
    if (f.method != 8)
        return false;
    return static_cast<uint64_t>(f.uncompressedSize) <= static_cast<uint64_t>(f.compressedSize) * 1032u + 64u;
}

bool kxFileZipDir::ExtractFile(const kxString& name, kxStreamBin& stream)
{
    if (!GoToFile(name))
        return false;
    return ExtractCurrentFile(stream, true);
}

// An index hit leaves the current entry alone, while the fallback search moves it. Without an open
// reader, or for an unknown name, the all-zero date is returned.
kxDateTime kxFileZipDir::GetFileDate(const kxString& name)
{
    kxDateTime date;
    kxZipEntryInfo info{};
    kxString entryName;
    if (m_reader)
    {
        auto it = m_reader->index.find(IndexKey(name.GetText(), static_cast<size_t>(name.GetLength())));
        if (it != m_reader->index.end())
            info = it->second;
        else if (!GoToFile(name) || !GetCurrentFileInfo(info, entryName))
            return date;
        date.Set(static_cast<int32_t>(info.year), static_cast<int32_t>(info.month) + 1, static_cast<int32_t>(info.day),
                 static_cast<int32_t>(info.hour), static_cast<int32_t>(info.minute),
                 static_cast<int32_t>(info.second));
    }
    return date;
}

bool kxFileZipDir::AddFile(const kxString& name, kxStreamIO& source, uint32_t size, bool store)
{
    return AddFile(name, source, size, kxDateTime(), store);
}

// Writes a provisional local header, then the data, then the header again with the final CRC and
// sizes. The source must deliver exactly size bytes. The name length and the entry count are
// limited because the archive stores both in 16 bits. After a failure w.offset and entries are
// unchanged, so the next entry overwrites the partial one and Close does not list it.
bool kxFileZipDir::AddFile(const kxString& name, kxStreamIO& source, uint32_t size, const kxDateTime& date,
                           bool store)
{
    const char* n = name.GetText();
    if (!m_writer || name.IsEmpty() || name.GetLength() > 0xFFFF || m_writer->entries.size() >= 0xFFFF)
    {
        kxERROR(kxERR_STREAM, "error in opening %s in zipfile\n", n);
        return false;
    }
    Writer& w = *m_writer;
    Entry e{};
    kxZipEntryInfo& f = e.info;
    e.name = n;
    f.versionMadeBy = 20;
    f.versionNeeded = 20;
    f.method = store ? 0 : 8;
    f.flags = store ? 0 : 2; // deflate level 8: "maximum compression"
    f.dosDate = kxZipDosDate(date);
    kxZipSplitDosDate(f.dosDate, f);
    f.nameLength = static_cast<uint32_t>(e.name.size());
    f.offset = static_cast<uint32_t>(w.offset);

    std::vector<uint8_t> header;
    // Used twice with the same name, so both headers have the same length and the second one
    // covers the first without touching the data behind it.
    auto writeHeader = [&]() {
        header.clear();
        Put32(header, m_alternativeSignatures ? kLocalQL : kLocalPK);
        Put16(header, f.versionNeeded);
        Put16(header, f.flags);
        Put16(header, f.method);
        Put16(header, f.dosDate & 0xFFFFu);
        Put16(header, f.dosDate >> 16);
        Put32(header, f.crc);
        Put32(header, f.compressedSize);
        Put32(header, f.uncompressedSize);
        Put16(header, f.nameLength);
        Put16(header, 0);
        header.insert(header.end(), e.name.begin(), e.name.end());
    };
    writeHeader();
    if (w.offset + header.size() > 0xFFFFFFFFull || std::fseek(w.file, static_cast<long>(w.offset), SEEK_SET) != 0 ||
        std::fwrite(header.data(), 1, header.size(), w.file) != header.size())
    {
        kxERROR(kxERR_STREAM, "error in opening %s in zipfile\n", n);
        return false;
    }

    uint8_t* buffer = static_cast<uint8_t*>(kxALLOC(kCopyChunk, 1, kxHEAP_DEFAULT, kxMEM_RAW));
    std::vector<uint8_t> packedOut(store ? 0 : kCopyChunk * 2);
    z_stream z{};
    // For a stored entry deflateInit2 is not called, and after a failed allocation neither is it;
    // deflateEnd below runs under the matching condition. A failed setup sets writeError, which
    // skips the copy loop and leads to the write error report.
    bool ok = buffer != nullptr && (store || deflateInit2(&z, 8, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    bool readError = false, writeError = !ok;
    uint32_t crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
    uint64_t written = 0;
    auto emit = [&](const uint8_t* p, size_t len) {
        if (len && std::fwrite(p, 1, len, w.file) != len)
            writeError = true;
        written += len;
    };
    // Calls deflate until it leaves room in the output buffer, since a completely filled buffer
    // can mean that more output is waiting. Stopping earlier would lose data at the end of the
    // entry.
    auto deflateSome = [&](int flush) {
        do
        {
            z.next_out = packedOut.data();
            z.avail_out = static_cast<uInt>(packedOut.size());
            int zr = deflate(&z, flush);
            if (zr == Z_STREAM_ERROR)
            {
                writeError = true;
                return;
            }
            emit(packedOut.data(), packedOut.size() - z.avail_out);
        } while (z.avail_out == 0 && !writeError);
    };
    uint32_t left = size;
    while (ok && left > 0 && !readError && !writeError)
    {
        // A size of 20000 is read as 8192, 8192 and 3616 bytes. A short read is an error, because
        // the header is going to state the full size.
        uint32_t chunk = left < kCopyChunk ? left : kCopyChunk;
        if (source.Read(buffer, 1, chunk) != chunk)
        {
            readError = true;
            break;
        }
        crc = static_cast<uint32_t>(crc32(crc, buffer, chunk));
        if (store)
            emit(buffer, chunk);
        else
        {
            z.next_in = buffer;
            z.avail_in = chunk;
            deflateSome(Z_NO_FLUSH);
        }
        left -= chunk;
    }
    if (ok && !store)
    {
        // Finishing is needed for an empty source too: it writes the end marker that inflate looks
        // for when the entry is read.
        if (!readError && !writeError)
            deflateSome(Z_FINISH);
        deflateEnd(&z);
    }
    if (buffer)
        kxFREE(buffer, kxMEM_RAW);
    if (readError)
    {
        kxERROR(kxERR_STREAM, "AddFile : error in reading stream\n");
        return false;
    }
    if (writeError || w.offset + header.size() + written > 0xFFFFFFFFull)
    {
        kxERROR(kxERR_STREAM, "AddFile : error in writing %s in zipfile\n", n);
        return false;
    }
    // Close the entry: the header gets its CRC and sizes.
    f.crc = crc;
    f.compressedSize = static_cast<uint32_t>(written);
    f.uncompressedSize = size;
    writeHeader();
    if (std::fseek(w.file, static_cast<long>(w.offset), SEEK_SET) != 0 ||
        std::fwrite(header.data(), 1, header.size(), w.file) != header.size())
    {
        kxERROR(kxERR_STREAM, "AddFile : error in closing %s in zipfile\n", n);
        return false;
    }
    // The entry counts from here on. With a 5-character name and 100 bytes of data, the next
    // header goes 30 + 5 + 100 = 135 bytes further on.
    w.offset += header.size() + written;
    w.entries.push_back(std::move(e));
    return true;
}
