#include "PLATFORM/System/plMessageBox.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace
{
// Saves an environment variable and unsets it for the scope.
class EnvUnset
{
public:
    explicit EnvUnset(const char* name) : m_name(name)
    {
        const char* v = std::getenv(name);
        m_had = v != nullptr;
        if (v)
            m_value = v;
        unsetenv(name);
    }
    ~EnvUnset()
    {
        if (m_had)
            setenv(m_name, m_value.c_str(), 1);
    }

private:
    const char* m_name;
    bool m_had;
    std::string m_value;
};
} // namespace

TEST(plMessageBox, HeadlessBoxLogsAndAnswersTheDefault)
{
    ASSERT_EQ(plGetMessageBoxPolicy(), plMESSAGEBOX_HEADLESS);
    const struct
    {
        int buttons;
        int defaultAnswer;
    } cases[] = {{plMB_OK, plID_OK}, {plMB_YESNOCANCEL, plID_NO}, {plMB_RETRYCANCEL, plID_CANCEL}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.buttons);
        testing::internal::CaptureStderr();
        int answer = plMessageBox("Exception Handler Error", "Unable to create crash report file", c.buttons,
                                  plMB_ICONINFORMATION, c.defaultAnswer);
        std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.defaultAnswer);
        EXPECT_NE(logged.find("Exception Handler Error"), std::string::npos);
        EXPECT_NE(logged.find("Unable to create crash report file"), std::string::npos);
    }
}

TEST(plMessageBox, NullTextsAreLoggedAsEmpty)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(plMessageBox(nullptr, nullptr, plMB_OK, plMB_ICONERROR, plID_OK), plID_OK);
    testing::internal::GetCapturedStderr();
}

TEST(plMessageBox, InteractivePolicyWithoutADisplayFallsBackToTheHeadlessAnswer)
{
    EnvUnset display("DISPLAY");
    EnvUnset wayland("WAYLAND_DISPLAY");
    EXPECT_EQ(plSetMessageBoxPolicy(plMESSAGEBOX_INTERACTIVE), plMESSAGEBOX_HEADLESS);
    testing::internal::CaptureStderr();
    int answer = plMessageBox("Caption", "Text", plMB_YESNO, plMB_ICONQUESTION, plID_YES);
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(plSetMessageBoxPolicy(plMESSAGEBOX_HEADLESS), plMESSAGEBOX_INTERACTIVE);
    EXPECT_EQ(answer, plID_YES);
    EXPECT_NE(logged.find("Caption"), std::string::npos);
}
