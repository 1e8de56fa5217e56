#pragma once
// The file router: reading ("rb" or "rt" exactly) takes the file from the pak archives when the
// registry holds it and from the disk otherwise; every other mode (writing, "r+b", ...) goes to the
// disk. All stream operations are forwarded to the stream it chose. One thread at a time.
#include "KXLIB/Core/kxHDFile.h"

#include <memory>

class kxFile : public kxStreamIO
{
public:
    kxFile();
    kxFile(const kxString& name, const kxString& mode); // constructs and opens
    ~kxFile() override;                                  // releases both streams

    // Pak entry in binary ("rb") or text ("rt": every CR becomes a space) form when the registry
    // holds name; a failed extraction is false and the disk is not tried. Otherwise the disk file.
    bool Open(const kxString& name, const kxString& mode);
    bool IsOpen() const; // the disk file is open, or a pak stream exists
    void Close();        // releases both streams

    uint32_t Serialize(void* data, uint32_t elementSize, uint32_t count) override;
    uint32_t Read(void* data, uint32_t elementSize, uint32_t count) override;
    uint32_t Write(const void* data, uint32_t elementSize, uint32_t count) override;
    void SetDirection(int32_t direction) override;
    int32_t GetDirection() const override;
    // The disk stream when there is one, else the pak stream, else 0.
    int32_t Seek(int32_t offset, int32_t origin) override;
    uint32_t GetSize() override;
    int32_t Tell();          // the pak stream's position when reading a pak entry
    uint32_t GetRemaining() override; // bytes from the position to the end
    // Not available on the router: reports on channel -1 and returns 0.
    int32_t Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    kxStreamIO* m_active; // the stream chosen by Open, or null
    std::shared_ptr<kxHDFile> m_disk;
    std::shared_ptr<kxStreamBin> m_pak;
};
