#pragma once
// Shared helpers of the progress-data tests: fixture files written below the test's own working
// folder, raw file reads, and a capture of every report.
#include "PLATFORM/System/plFileSystem.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Writes bytes to a path of the working folder, creating its parents.
inline void adtWriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    plFlushDirectoryCache();
}

inline std::string adtReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Little-endian byte builder for hand-made status and profile files.
struct adtBytes
{
    std::string data;
    adtBytes& U8(uint8_t v)
    {
        data.push_back(static_cast<char>(v));
        return *this;
    }
    adtBytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            U8(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    adtBytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    adtBytes& Begin() { return U32(0xFFFFAAAAu); }
    adtBytes& End() { return U32(0xBBBBCCCCu); }
    adtBytes& Narrow(const std::string& s) // u32 length + 1, the bytes and a zero
    {
        U32(static_cast<uint32_t>(s.size() + 1));
        data += s;
        return U8(0);
    }
    adtBytes& Wide(const std::u16string& s) // u32 2 x length + 2, UTF-16LE units and a zero unit
    {
        U32(static_cast<uint32_t>(2 * s.size() + 2));
        for (char16_t c : s)
            U8(static_cast<uint8_t>(c)).U8(static_cast<uint8_t>(c >> 8));
        return U8(0).U8(0);
    }
};

// Captures every channel the progress data may report on.
class adtReportCapture : public kxErrorCapture
{
public:
    adtReportCapture() : kxErrorCapture({kxERR_ASSERT, kxERR_WARNING_SILENT, kxERR_TRACE, kxERR_FAILED, kxERR_WARNING,
                                         static_cast<int32_t>(0x80000020u), static_cast<int32_t>(0x80000021u),
                                         static_cast<int32_t>(0x80000024u)})
    {
    }
    std::vector<std::string> Texts(int32_t code) const
    {
        std::vector<std::string> texts;
        for (const kxCapturedReport& r : Reports())
            if (r.code == code)
                texts.push_back(r.text);
        return texts;
    }
    std::string All() const
    {
        std::string all;
        for (const kxCapturedReport& r : Reports())
            all += std::to_string(r.code) + ": " + r.text + "\n";
        return all;
    }
};
