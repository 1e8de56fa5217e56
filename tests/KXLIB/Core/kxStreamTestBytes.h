#pragma once
// Moving a memory stream's bytes in and out of tests: what a writer produced, and a stream that reads
// given (often cut or altered) bytes back.
#include "KXLIB/Core/kxStreamBin.h"

#include <cstdint>
#include <vector>

// The bytes written into a stream.
inline std::vector<uint8_t> Bytes(kxStreamBin& stream)
{
    const uint8_t* data = stream.GetBuffer();
    return data ? std::vector<uint8_t>(data, data + stream.GetSize()) : std::vector<uint8_t>();
}

// Makes the stream read the given bytes.
inline void ForReading(kxStreamBin& stream, const std::vector<uint8_t>& bytes)
{
    stream.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    stream.SetDirection(kxSTREAM_READ);
}
