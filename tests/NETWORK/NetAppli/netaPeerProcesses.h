#pragma once
// What the network play tests of whole game processes share: the run's folder under /tmp, kept when
// the test failed so that the peers' files can be read, the bounded wait for the forked peers, and
// the lockstep's dump of a peer's simulation.
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"

#include <gtest/gtest.h>

#include <chrono>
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

// Waits for every peer; past `seconds` a test failure, and the peers still running are ended by
// their pid. The wait statuses, in the order of the pids (-1 for none).
inline std::vector<int> netaWaitForPeers(const std::vector<pid_t>& pids, double seconds)
{
    using Clock = std::chrono::steady_clock;
    std::vector<int> status(pids.size(), -1);
    std::vector<bool> done(pids.size(), false);
    const Clock::time_point start = Clock::now();
    for (size_t left = pids.size(); left > 0;)
    {
        for (size_t i = 0; i < pids.size(); ++i)
            if (!done[i] && ::waitpid(pids[i], &status[i], WNOHANG) == pids[i])
                done[i] = true, --left;
        if (left == 0)
            break;
        if (std::chrono::duration<double>(Clock::now() - start).count() > seconds)
        {
            ADD_FAILURE() << "the peers did not end within " << seconds << " s";
            for (size_t i = 0; i < pids.size(); ++i)
                if (!done[i])
                {
                    ::kill(pids[i], SIGKILL);
                    ::waitpid(pids[i], &status[i], 0);
                    done[i] = true;
                }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
}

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
