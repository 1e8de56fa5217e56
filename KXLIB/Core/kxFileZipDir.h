#pragma once
// A zip archive (the published PKWARE layout: local headers with data, a central directory, an
// end-of-central-directory record), opened either for reading or for writing. Entries are stored
// (method 0) or deflated (method 8, zlib). Every record signature exists in two forms, the
// standard "PK" one and the engine's "QL" one (51 4C instead of 50 4B); the reader accepts both,
// record by record, and a writer uses one form for the whole archive. No encryption, no zip64.
//
// Reading positions on a "current" entry (GoToFirstFile, GoToNextFile, GoToFile, GoToEntry) and
// extracts it. ExtractEntry reads straight from a stored record without touching the current
// entry, so several threads may extract from one open archive at once.
#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxStreamBin.h"

#include <cstdint>
#include <memory>

// The 84-byte entry record (all u32): as the reader reports the current entry and as the registry
// and the name index store it. Positioning on an entry from it needs no search by name.
struct kxZipEntryInfo
{
    uint32_t versionMadeBy;
    uint32_t versionNeeded;
    uint32_t flags;
    uint32_t method;         // 0 stored, 8 deflated
    uint32_t dosDate;        // DOS date in the high 16 bits, time in the low 16
    uint32_t crc;            // CRC-32 of the uncompressed bytes
    uint32_t compressedSize; // bytes
    uint32_t uncompressedSize;
    uint32_t nameLength;
    uint32_t extraLength;
    uint32_t commentLength;
    uint32_t diskStart;
    uint32_t internalAttributes;
    uint32_t externalAttributes;
    uint32_t second; // 0-59 (even)
    uint32_t minute;
    uint32_t hour;
    uint32_t day;    // 1-31
    uint32_t month;  // 0-11
    uint32_t year;   // four digits
    uint32_t offset; // of the entry's local header in the archive
};
static_assert(sizeof(kxZipEntryInfo) == 84, "the stored entry record is 84 bytes");

// Error numbers that the reports carry (those of the common zip library, for familiarity).
enum : int32_t
{
    kxZIP_ERRNO = -1,         // the system failed to read or write
    kxZIP_PARAMERROR = -102,  // no current entry, or a bad argument
    kxZIP_BADZIPFILE = -103,  // a record is missing, cut or inconsistent
    kxZIP_INTERNALERROR = -104,
    kxZIP_CRCERROR = -105,    // the bytes extracted do not match the stored CRC or size
};

class kxFileZipDir
{
public:
    kxFileZipDir();
    virtual ~kxFileZipDir(); // closes

    // "r": reading. Otherwise "w": writing a new archive, or adding to an existing one when the mode
    // also holds "a" and the file exists; QL signatures unless the mode holds "pk". Any other mode,
    // or an archive that cannot be read, fails with "cannot open zip %s" (channel -3).
    bool Open(const kxString& path, const kxString& mode);
    void Close(); // a writer writes its central directory here
    bool IsReading() const { return m_reader != nullptr; }
    bool IsWriting() const { return m_writer != nullptr; }

    // Walking the entries in directory order; false at the end or when not reading.
    bool GoToFirstFile();
    bool GoToNextFile();
    uint32_t GetFileCount() const; // entries of an archive open for reading

    // The current entry's record and name (at most 1023 characters); false without one.
    bool GetCurrentFileInfo(kxZipEntryInfo& out, kxString& name) const;
    kxString GetCurrentFileName() const; // at most 255 characters; empty on error

    // Positions on a name: the name index first, else a search of the directory. Names compare
    // without regard to case, '/' and '\' alike.
    bool GoToFile(const kxString& name);
    bool GoToEntry(const kxZipEntryInfo& entry); // the entry a stored record describes
    bool HasFile(const kxString& name) const;    // present in the name index
    void BuildIndex();                            // every entry into the name index (later names win)

    // Extracts the current entry into the stream's buffer from its start: a stream of size 0 gets an
    // owned buffer of the entry's size once the record is found sound (plausible sizes, compressed
    // data inside the archive after its local header). Text form (binary false) turns every CR into a space. The
    // bytes must match the stored size and CRC; otherwise reported (channel 0x80000020) and false.
    bool ExtractCurrentFile(kxStreamBin& stream, bool binary);
    bool ExtractFile(const kxString& name, kxStreamBin& stream); // GoToFile, then binary extraction
    // As ExtractCurrentFile for the entry of a stored record; the current entry is untouched.
    bool ExtractEntry(const kxZipEntryInfo& entry, kxStreamBin& stream, bool binary) const;
    kxDateTime GetFileDate(const kxString& name); // the null date when the name is absent
    // False when a record cannot describe real data: a stored entry whose sizes differ, or a
    // deflated one claiming more than deflate can expand its compressed bytes to (1032:1). Checked
    // before any buffer of the claimed size is made.
    static bool s_IsPlausibleEntry(const kxZipEntryInfo& entry);

    // Adds an entry of size bytes read from source in chunks of at most 8192 bytes: stored when store
    // is set, else deflated at level 8. False (reported) on a short read or a write error.
    bool AddFile(const kxString& name, kxStreamIO& source, uint32_t size, const kxDateTime& date, bool store);
    bool AddFile(const kxString& name, kxStreamIO& source, uint32_t size, bool store); // null date

    bool UsesAlternativeSignatures() const { return m_alternativeSignatures; }

private:
    struct Reader;
    struct Writer;
    bool OpenReader(const kxString& path);
    bool OpenWriter(const kxString& path, bool append);

    std::unique_ptr<Reader> m_reader;
    std::unique_ptr<Writer> m_writer;
    bool m_alternativeSignatures; // writing: QL form (true from construction; "pk" in the mode clears it)
};

// DOS date and time of a date (month 1-12), and back into the record's split fields.
uint32_t kxZipDosDate(const kxDateTime& date);
void kxZipSplitDosDate(uint32_t dosDate, kxZipEntryInfo& info);
