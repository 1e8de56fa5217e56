#pragma once
// The serialisation stream: one routine per object both saves and loads it, moving arrays of
// elements into or out of the caller's memory according to the stream's direction. Elements move
// as raw bytes (element size x count) in memory order, little-endian on our targets; the stream
// adds no count, tag or padding of its own. Short transfers are not errors: every transfer returns
// the number of whole elements moved and the caller compares it with the count it asked for.
//
// Also here: the CRC-32 of a buffer, the next power of two and the thousands formatter.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>
#include <type_traits>

// Error channels of the streams and the file layer.
enum : int32_t
{
    kxERR_STREAM = static_cast<int32_t>(0x80000020u),     // stream, archive and serialisation contents
    kxERR_FILE = static_cast<int32_t>(0x80000021u),       // "File Error": refused paths
    kxERR_FILE_WRITE = static_cast<int32_t>(0x80000024u), // "File Error": disk writes
};

// Stream directions.
enum : int32_t
{
    kxSTREAM_READ = 1,
    kxSTREAM_WRITE = 2,
};

// Stream states.
enum : int32_t
{
    kxSTREAM_CLOSED = 0,
    kxSTREAM_FILE_READ = 1,  // a file open for reading
    kxSTREAM_FILE_WRITE = 2, // a file open for writing
    kxSTREAM_MEMORY = 3,     // a memory buffer present
};

// Base of every stream. The reader side is Seek/Read/GetSize, the writer side Write; Serialize
// chooses between them by direction. Streams are not copied.
class kxStreamIO
{
public:
    kxStreamIO();          // closed, direction read
    virtual ~kxStreamIO(); // nothing to release in the base

    kxStreamIO(const kxStreamIO&) = delete;
    kxStreamIO& operator=(const kxStreamIO&) = delete;

    // Direction 1 reads into data, any other direction writes from it; elements transferred.
    virtual uint32_t Serialize(void* data, uint32_t elementSize, uint32_t count);
    // C library origins: 0 start, 1 current position, 2 end. Result as the implementation says.
    virtual int32_t Seek(int32_t offset, int32_t origin) = 0;
    virtual uint32_t Read(void* data, uint32_t elementSize, uint32_t count) = 0; // elements read
    virtual void SetDirection(int32_t direction); // 1 read, 2 write
    virtual int32_t GetDirection() const;
    virtual uint32_t GetSize() = 0; // bytes

    virtual uint32_t Write(const void* data, uint32_t elementSize, uint32_t count) = 0; // elements written

    // Bytes left to read from the position; 0xFFFFFFFF when the stream cannot tell.
    virtual uint32_t GetRemaining();
    // Before reading count elements whose count came from the stream itself (an array length, a
    // string length): true when writing, or when that many bytes remain; otherwise reported on
    // 0x80000020 ("<name>" names the data) and false, so that a reader stops instead of allocating
    // for data that is not there.
    bool CanRead(uint32_t elementSize, uint32_t count, const char* name);

    // Chunk header: the tag c0 c1 c2 c3 (one little-endian u32) and a u32 version, in the stream's
    // direction. Reading fails (reported on 0x80000020) when the tag differs ("Stream content is not
    // a <name>") or the version is below minimumVersion ("version is too old"); the stream is then
    // left after the field that failed. A writer passes its current version and always succeeds
    // unless the stream is short.
    [[nodiscard]] bool SerializeHeader(uint32_t& version, uint32_t minimumVersion, char c0, char c1, char c2, char c3,
                         const char* name);

    // Typed fields, in the stream's direction. Each answers false when the stream is short; a read
    // that fails may have changed part of the value, so a reader stops at the first false.
    // One field of a fixed-width type (integers, floats, packed structs of them), as raw bytes.
    template <class T>
    [[nodiscard]] bool Move(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T> && !std::is_same_v<T, bool>,
                      "fixed-width field expected");
        return Serialize(&value, sizeof(T), 1) == 1;
    }
    // A bool as one byte: written 0 or 1, read as true for any non-zero byte.
    [[nodiscard]] bool MoveBool(bool& value);
    // Reading: steps over bytes when that many remain (false, nothing skipped, otherwise).
    // Writing: writes that many zero bytes.
    [[nodiscard]] bool Skip(uint32_t bytes);
    // A narrow text in the stream form (u32 byte count with the terminator, the bytes, a zero).
    // Reading refuses, with a report naming "name", a count of 0, above maxBytes or above the bytes
    // left, and leaves text as it was; the text ends at its first zero.
    [[nodiscard]] bool MoveText(kxString& text, uint32_t maxBytes, const char* name);

protected:
    int32_t m_state;     // kxSTREAM_CLOSED .. kxSTREAM_MEMORY
    int32_t m_direction; // kxSTREAM_READ or kxSTREAM_WRITE
};

// Standard CRC-32 of IEEE 802.3 (as zlib's crc32): reflected polynomial 0xEDB88320, initial value
// 0xFFFFFFFF, result complemented. Null data counts as empty.
uint32_t kxCrc32(const uint8_t* data, uint32_t length);
// Rebuilds the 256-entry table of kxCrc32 for a reflected polynomial. The table already holds
// 0xEDB88320 before the program starts; the library start-up builds it again for that polynomial.
// Not thread-safe: call it before any other thread computes a CRC.
void kxCrc32BuildTable(uint32_t polynomial);

// Smallest power of two not below n; 0 gives 2; n of 0x7FFFFFFF or more comes back unchanged.
uint32_t kxNextPowerOfTwo(uint32_t n);

// Writes n with dot-separated thousands groups: "999", "1.005", "1.234.567" (below 1000, including
// every negative number, plain "%d"). At most 12 characters and the terminator.
void kxFormatThousands(char* out, int32_t n);
