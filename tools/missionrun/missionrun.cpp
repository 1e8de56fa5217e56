// missionrun: plays a mission headless for a number of fixed steps and prints, every 100 steps, the
// CRC-32 of that step's desynchronisation dump ("step N crc XXXXXXXX"), then the final state line.
// Two machines or two builds that print the same lines computed the same world.
//
//   missionrun [--steps N] [--fps F] [--level NAME] [--no-scene] [--data FOLDER] [--list FILE]
//
// --list writes every step's line followed by the CRC of each block ("step N crc X NAME=X ...").
#include "tools/missionrun/mrMissionRun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    mrOptions options;
    std::string data = BRIGADE_DATA_FOLDER;
    std::string list;
    for (int i = 1; i < argc; ++i)
    {
        const char* a = argv[i];
        const bool more = i + 1 < argc;
        if (!std::strcmp(a, "--steps") && more)
            options.steps = std::atoi(argv[++i]);
        else if (!std::strcmp(a, "--fps") && more)
            options.framesPerSecond = static_cast<float>(std::atof(argv[++i]));
        else if (!std::strcmp(a, "--level") && more)
            options.level = argv[++i];
        else if (!std::strcmp(a, "--no-scene"))
            options.addFireScene = false;
        else if (!std::strcmp(a, "--data") && more)
            data = argv[++i];
        else if (!std::strcmp(a, "--list") && more)
            list = argv[++i];
        else
        {
            std::fprintf(stderr,
                         "usage: missionrun [--steps N] [--fps F] [--level NAME] [--no-scene] [--data FOLDER] "
                         "[--list FILE]\n");
            return 2;
        }
    }
    if (options.steps <= 0 || options.framesPerSecond <= 0.0f)
    {
        std::fprintf(stderr, "missionrun: the step count and the frame rate must be positive\n");
        return 2;
    }
    options.workFolder = mrPrepareWorkFolder(data);
    if (options.workFolder.empty())
    {
        std::fprintf(stderr, "missionrun: cannot copy the data folder '%s'\n", data.c_str());
        return 1;
    }
    const mrResult result = mrRunMission(options);
    mrRemoveWorkFolder(options.workFolder);
    if (!list.empty())
    {
        std::ofstream out(list);
        for (const mrStepDump& dump : result.dumps)
        {
            out << mrStepLine(dump);
            for (const auto& block : dump.blocks)
            {
                char crc[16];
                std::snprintf(crc, sizeof crc, "%08X", block.second);
                out << ' ' << block.first << '=' << crc;
            }
            out << '\n';
        }
    }
    for (const mrStepDump& dump : result.dumps)
        if (dump.step % 100 == 0)
            std::printf("%s\n", mrStepLine(dump).c_str());
    std::printf("%s\n", result.finalState.c_str());
    if (!result.ok)
    {
        std::fprintf(stderr, "missionrun: %s\n", result.error.c_str());
        return 1;
    }
    return 0;
}
