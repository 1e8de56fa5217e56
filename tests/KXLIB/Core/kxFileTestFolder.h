#pragma once
// Test helper for the file layer: a fresh temporary folder that becomes the working folder (the
// data root) while the fixture lives, with small helpers to write and read files and to run the
// archive tools of the system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class kxFileTestFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kxfiles_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_root);
    }

    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::current_path(m_previous, ec);
        std::filesystem::remove_all(m_root, ec);
    }

    // Writes bytes to a path relative to the folder, creating its parents.
    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::filesystem::path p(path);
        if (p.has_parent_path())
            std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // True when a program of that name can be run.
    static bool HasProgram(const char* name)
    {
        std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }

    // Runs a shell command in the folder; its exit status.
    static int Run(const std::string& command)
    {
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string m_root;
    std::filesystem::path m_previous;
};
