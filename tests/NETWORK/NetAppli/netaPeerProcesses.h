#pragma once
// What the network play tests of whole game processes share: the run's folder under /tmp, kept when
// the test failed so that the peers' files can be read, the wait for the forked peers and each peer's
// own bound, both step by step, and the lockstep's dump of a peer's simulation.
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "tests/support/tsChildWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// A fresh folder made from a mkdtemp pattern ("/tmp/name_XXXXXX"); empty, with a test failure, when
// it could not be made.
inline std::filesystem::path netaMakeRunFolder(const char* pattern)
{
    std::string folder = pattern;
    if (::mkdtemp(folder.data()) == nullptr)
    {
        ADD_FAILURE() << "mkdtemp " << pattern;
        return {};
    }
    return folder;
}

// The run's folder goes once the test passed; after a failure it stays and its place is printed.
inline void netaEndRunFolder(const std::filesystem::path& folder, bool failed)
{
    std::error_code ec;
    if (folder.empty())
        return;
    if (!failed)
        std::filesystem::remove_all(folder, ec);
    else
        std::printf("the peers' files stay in %s\n", folder.c_str());
}

// Waits for every peer, bounded step by step: while the files the peers write grow, they get on
// however slow the machine; once none grew for stepSeconds, a test failure, and the peers still
// running are ended by their pid. The wait statuses, in the order of the pids (-1 for none).
inline std::vector<int> netaWaitForPeers(const std::vector<pid_t>& pids, const std::vector<std::filesystem::path>& files,
                                         double stepSeconds)
{
    const tsChildWait wait = tsWaitForChildren(pids, [&] { return tsFileBytes(files); }, stepSeconds);
    if (wait.stalled)
        ADD_FAILURE() << "the peers wrote nothing for " << stepSeconds << " s (after " << wait.seconds << " s)";
    return wait.status;
}

// A peer's own bound on each step of its run: Going stays true while the progress it is given
// (a frame, a state) changes within stepSeconds of its last change.
class netaStepBound
{
public:
    explicit netaStepBound(double stepSeconds) : m_stepSeconds(stepSeconds) {}
    bool Going(int64_t progress)
    {
        const Clock::time_point now = Clock::now();
        if (progress != m_seen)
        {
            m_seen = progress;
            m_last = now;
        }
        return std::chrono::duration<double>(now - m_last).count() < m_stepSeconds;
    }

private:
    using Clock = std::chrono::steady_clock;
    double m_stepSeconds;
    int64_t m_seen = INT64_MIN;
    Clock::time_point m_last = Clock::now();
};

// What a dump writer wrote: its size in bytes and its checksum.
struct netaSyncDump
{
    uint32_t size = 0;
    uint32_t crc = 0;
};

// The lockstep's dump of the world's simulation as the network controller writes it (the actors'
// blocks, then the fire's), written to `out`. False, with nothing written, without a simulation.
inline bool netaWriteSyncDump(kxStreamIO& out, awdWorldManager* world, netaSyncDump& written)
{
    swSimuManager* simu = world ? world->GetSimuManager() : nullptr;
    if (!simu)
        return false;
    kxStreamBin dump;
    dump.SetDirection(kxSTREAM_WRITE);
    if (sacActorManager* actors = simu->GetActorManager())
        actors->WriteSyncDump(dump);
    if (sfiFireManager* fire = simu->GetFireManager())
        fire->WriteSyncDump(dump);
    written.size = dump.GetPosition();
    out.Write(dump.GetBuffer(), 1, written.size);
    written.crc = kxCrc32(dump.GetBuffer(), written.size);
    return true;
}
