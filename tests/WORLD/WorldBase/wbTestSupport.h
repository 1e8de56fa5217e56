#pragma once
// Shared fixture of the world-base tests: the program's four UID groups, memory streams and the
// reports of channel -1.
#include "KXLIB/Core/kxStreamBin.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxStreamTestBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class wbUIDFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller = wbUIDController::s_CreateForProgram();
        ASSERT_NE(controller, nullptr);
    }
    void TearDown() override { wbUIDController::s_Destroy(); }

    std::vector<std::string> ReportTexts() const
    {
        std::vector<std::string> texts;
        for (const kxCapturedReport& r : capture.Reports())
            texts.push_back(r.text);
        return texts;
    }

    kxErrorCapture capture{kxERR_FAILED};
    wbUIDController* controller = nullptr;
};

inline std::vector<uint8_t> Written(kxStreamBin& stream)
{
    return Bytes(stream);
}

// A stream to read the given bytes from.
inline void LoadForReading(kxStreamBin& stream, const std::vector<uint8_t>& bytes)
{
    ForReading(stream, bytes);
}
