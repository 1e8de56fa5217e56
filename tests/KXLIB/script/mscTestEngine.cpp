/*
 * Gives each test a script engine of its own and gathers what it reports. The hooks are plain
 * functions without an object to write to, so they append to static lists that the constructor
 * empties. Every engine shares those lists, so creating a second one discards the messages
 * gathered for the first.
 */
#include "mscTestEngine.h"

#include "KXLIB/script/mscInit.h"

#include <fstream>
#include <unistd.h>

std::vector<mscTestMessage> mscTestEngine::s_errors;
std::vector<mscTestMessage> mscTestEngine::s_warnings;
std::vector<std::string> mscTestEngine::s_channel0;

namespace
{
void OnError(const kxString& file, int32_t line, const char* message)
{
    mscTestEngine::s_errors.push_back({file.GetText(), line, message});
}

void OnWarning(const kxString& file, int32_t line, const char* message)
{
    mscTestEngine::s_warnings.push_back({file.GetText(), line, message});
}

bool OnChannel0(kxErrorReport* report)
{
    mscTestEngine::s_channel0.push_back(report->text);
    return true;
}
}

mscTestEngine::mscTestEngine()
    : m_previousWarningHandler(nullptr)
{
    s_errors.clear();
    s_warnings.clear();
    s_channel0.clear();
    // Register returns the handler it replaces, which the destructor puts back.
    m_previousWarningHandler = kxGetErrorRegistry()->Register(kxERR_WARNING, "Warning", OnChannel0);
    compiler.SetHooks(OnError, OnWarning);

    // The process id separates test processes running at once, and the counter separates engines
    // within one process.
    static int counter = 0;
    m_folder = std::filesystem::temp_directory_path() /
               ("mscScriptTests_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(m_folder);
}

mscTestEngine::~mscTestEngine()
{
    kxGetErrorRegistry()->Register(kxERR_WARNING, "Warning", m_previousWarningHandler);
    // With an error_code, remove_all reports a failed deletion there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    g_mscGlobalVariableCtrl = nullptr;
}

std::string mscTestEngine::WriteFile(const std::string& text, const std::string& name)
{
    const std::filesystem::path path = m_folder / name;
    // The stream closes on return, so the whole text is on disk before CompileText hands the path
    // to the compiler.
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path.string();
}

bool mscTestEngine::CompileText(const std::string& text, const std::string& name)
{
    return compiler.Compile(kxString(WriteFile(text, name).c_str()));
}

std::vector<std::string> mscTestEngine::ErrorTexts() const
{
    std::vector<std::string> texts;
    for (const mscTestMessage& m : s_errors)
        texts.push_back(m.text);
    return texts;
}

std::vector<int32_t> mscTestEngine::Code(int32_t from) const
{
    std::vector<int32_t> words;
    // A start at or past the end gives an empty list.
    for (int32_t i = from; i < byteCode.GetSize(); ++i)
        words.push_back(byteCode.GetWord(i));
    return words;
}

int32_t mscTestEngine::Function(const char* name, std::initializer_list<uint32_t> params) const
{
    std::vector<uint32_t> list(params);
    return functions.FindByTypes(name, list.data(), static_cast<uint32_t>(list.size()));
}
