#pragma once
// Shared fixture of the property tests: a fresh temporary data folder (the working folder), fresh
// text and key pools for each test, the reports of the general channels, and memory streams.
#include "KXLIB/Core/kxStreamBin.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxStreamTestBytes.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class wpPropertyFixture : public kxFileTestFolder
{
protected:
    void SetUp() override
    {
        kxFileTestFolder::SetUp();
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
    }
    void TearDown() override
    {
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
        kxFileTestFolder::TearDown();
    }

    // Texts of the captured reports of one channel.
    std::vector<std::string> Reports(int32_t code) const
    {
        return capture.Texts(code);
    }

    static std::string Text(const wpProperty& p)
    {
        kxString out;
        p.ToString(&out);
        return out.GetText();
    }

    kxErrorCapture capture{kxERR_ASSERT, kxERR_TRACE, kxERR_FAILED, kxERR_WARNING};
};
