#pragma once
// A stream over a disk file (the C library's buffered file), every operation taken under the
// file's own re-entrant lock so that the loading thread and the main thread may share it. Names are
// engine paths: any case, either separator (resolved by the platform's file layer). A file opened
// in a text mode ("rt") reads CR LF line ends as LF.
#include "KXLIB/Core/kxCriticalSection.h"
#include "KXLIB/Core/kxStreamBin.h"

#include <cstdio>

class kxHDFile : public kxStreamIO
{
public:
    kxHDFile();           // closed
    ~kxHDFile() override; // closes the file

    // Opens with the C library's mode; when the name cannot be opened as given, once more through
    // the data-path list. "r" modes give state 1 and direction 1, "w" modes state 2 and direction
    // 2, append modes keep both. False when neither open worked (nothing reported). A relative path
    // that climbs above the working folder is refused (reported).
    virtual bool OpenFile(const kxString& name, const kxString& mode);
    bool Reopen(const kxString& name, const kxString& mode); // closes an open file first
    // Closes the file; direction and state become 0. A replacement not committed is abandoned: its
    // temporary file is deleted and the target keeps its former contents.
    void Close();

    // Writing that never loses the last good file: opens a temporary file beside name (name + "~new")
    // for writing ("wb"); Commit then writes it through to the disk and renames it over name. Until
    // Commit succeeds, the file at name is untouched. False when the temporary file cannot be made.
    bool OpenReplace(const kxString& name);
    // Ends a replacement: true only when every write was whole and the data reached the disk, in
    // which case name now holds the new contents. Otherwise the temporary file is deleted, name is
    // left as it was and the result is false. The stream is closed either way.
    [[nodiscard]] bool Commit();
    bool HasWriteFailed() const { return m_writeFailed; } // a short write since the file was opened
    bool IsOpen() const;

    // Closed files transfer nothing in either direction: Read/Write return 0, Seek -1, Tell -1,
    // GetSize 0, Printf 0.
    uint32_t Read(void* data, uint32_t elementSize, uint32_t count) override;  // elements read
    uint32_t Write(const void* data, uint32_t elementSize, uint32_t count) override; // short: reported
    int32_t Seek(int32_t offset, int32_t origin) override; // 0 on success, as fseek
    uint32_t GetSize() override;                           // bytes on disk; the position is kept
    int32_t Tell();                                        // as ftell
    uint32_t GetRemaining() override;                               // bytes from the position to the end
    // Formatted text output; a null format writes nothing. Characters written, 0 when closed.
    int32_t Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    uint32_t ReadText(uint8_t* data, uint64_t bytes); // CR LF -> LF; bytes delivered

    FILE* m_file;
    bool m_text; // opened "rt"
    bool m_writeFailed = false;
    kxString m_replaceTarget; // the file a replacement will go to; empty when not replacing
    kxString m_replaceTemp;   // the temporary file written meanwhile
    kxCriticalSection m_lock;
};
