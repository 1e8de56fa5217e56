#pragma once
// The script engine's singletons, linked and with the built-in types and natives registered, for one
// test; the compiler's messages and the reports on channel 0 are collected instead of printed.
#include "KXLIB/Core/kxError.h"
#include "KXLIB/script/mscBreakPointsCtrl.h"
#include "KXLIB/script/mscByteCodeCtrl.h"
#include "KXLIB/script/mscCompilator.h"
#include "KXLIB/script/mscDecoderCtrl.h"
#include "KXLIB/script/mscEngine.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscGlobalVariableCtrl.h"
#include "KXLIB/script/mscTypeCtrl.h"
#include "KXLIB/script/mscWrapTypes.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

struct mscTestMessage
{
    std::string file;
    int32_t line;
    std::string text;
    bool operator==(const mscTestMessage&) const = default;
};

inline void PrintTo(const mscTestMessage& m, std::ostream* os)
{
    *os << m.file << "(" << m.line << "):" << m.text;
}

class mscTestEngine : public mscEngine
{
public:
    mscTestEngine();
    ~mscTestEngine();

    // Writes text to a file of the test's own folder and compiles it.
    bool CompileText(const std::string& text, const std::string& name = "test.scp");
    std::string WriteFile(const std::string& text, const std::string& name); // full path
    std::vector<std::string> ErrorTexts() const;                             // texts only

    // Code words from index from to the end.
    std::vector<int32_t> Code(int32_t from = 0) const;
    int32_t Function(const char* name, std::initializer_list<uint32_t> params = {}) const;

    static std::vector<mscTestMessage> s_errors;
    static std::vector<mscTestMessage> s_warnings;
    static std::vector<std::string> s_channel0; // texts reported on channel 0

private:
    std::filesystem::path m_folder;
    kxErrorHandler m_previousWarningHandler;
};
