#pragma once
// The wait of a test for the processes it forked, bounded step by step rather than as a whole: the
// children show their progress (step marks in a log, files that grow), and they are ended by their
// pid only once no progress was seen for a step's time. A slow or loaded machine then makes a run
// slower, never a failure, while a child that hangs still ends the run.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

struct tsChildWait
{
    std::vector<int> status; // each child's wait status, in the order of the pids (-1: none)
    bool stalled = false;    // the children still running were ended: no progress within a step
    double seconds = 0.0;    // the whole wait
    double longestStep = 0.0; // the longest time between two signs of progress
};

// Waits until every child has ended. `progress` answers anything that changes as the children get on
// (a count of step marks, the size of the files they write); past stepSeconds without a change, those
// still running are ended by their pid.
inline tsChildWait tsWaitForChildren(const std::vector<pid_t>& pids, const std::function<uint64_t()>& progress,
                                     double stepSeconds)
{
    using Clock = std::chrono::steady_clock;
    tsChildWait wait;
    wait.status.assign(pids.size(), -1);
    std::vector<bool> done(pids.size(), false);
    const Clock::time_point start = Clock::now();
    Clock::time_point lastStep = start;
    uint64_t seen = progress();
    for (size_t left = pids.size(); left > 0;)
    {
        for (size_t i = 0; i < pids.size(); ++i)
            if (!done[i] && ::waitpid(pids[i], &wait.status[i], WNOHANG) == pids[i])
                done[i] = true, --left;
        if (left == 0)
            break;
        const Clock::time_point now = Clock::now();
        const uint64_t value = progress();
        if (value != seen)
        {
            seen = value;
            lastStep = now;
        }
        const double sinceStep = std::chrono::duration<double>(now - lastStep).count();
        wait.longestStep = std::max(wait.longestStep, sinceStep);
        if (sinceStep > stepSeconds)
        {
            wait.stalled = true;
            for (size_t i = 0; i < pids.size(); ++i)
                if (!done[i])
                {
                    ::kill(pids[i], SIGKILL);
                    ::waitpid(pids[i], &wait.status[i], 0);
                    done[i] = true;
                }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    wait.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return wait;
}

// The bytes of the files together, those missing counted as empty: a progress that grows as the
// children write.
inline uint64_t tsFileBytes(const std::vector<std::filesystem::path>& files)
{
    uint64_t bytes = 0;
    for (const std::filesystem::path& f : files)
    {
        std::error_code ec;
        const uintmax_t size = std::filesystem::file_size(f, ec);
        bytes += ec ? 0 : static_cast<uint64_t>(size);
    }
    return bytes;
}

// Counts a mark in a file that a child appends to (its log), reading only what was added since the
// last call.
class tsLogMarks
{
public:
    tsLogMarks(std::filesystem::path file, std::string mark) : m_file(std::move(file)), m_mark(std::move(mark)) {}

    // The marks written so far.
    uint64_t Count()
    {
        std::ifstream in(m_file, std::ios::binary);
        if (!in)
            return m_count;
        in.seekg(static_cast<std::streamoff>(m_read));
        std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        m_read += added.size();
        // A mark cut by the end of the last read is found with the text kept from it.
        std::string text = m_tail + added;
        for (size_t at = text.find(m_mark); at != std::string::npos; at = text.find(m_mark, at + m_mark.size()))
            ++m_count;
        const size_t keep = m_mark.size() > 1 ? m_mark.size() - 1 : 0;
        m_tail = text.size() > keep ? text.substr(text.size() - keep) : text;
        // What was kept held no whole mark, so it is not counted again.
        return m_count;
    }

private:
    std::filesystem::path m_file;
    std::string m_mark;
    std::string m_tail;
    size_t m_read = 0;
    uint64_t m_count = 0;
};
