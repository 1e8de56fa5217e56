/*
 * Carries the program from its first call to its exit code. amaEntry answers a message-box request
 * first, then sets up boxes, signals and the crash handler ahead of the application, so that they
 * already cover its construction and start, and last runs and destroys it.
 */
#include "APPLI/AppliMain/amaEntry.h"

#include "APPLI/AppliMain/amaMainApplication.h"
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxCrashHandler.h"
#include "KXLIB/Core/kxCrashWriter.h"
#include "PLATFORM/System/plMessageBox.h"
#include "PLATFORM/System/plModule.h"
#include "PLATFORM/Window/plTerminationSignals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

void amaWriteCrashVersion(void*, kxCrashWriter* out)
{
    out->Text("Version ");
    out->Text(amaMainApplication::VERSION_TEXT);
    out->Text("\n");
}

bool amaTurnOnMessageBoxes()
{
    const char* setting = std::getenv("BRIGADE_MESSAGE_BOXES");
    if (setting && std::strcmp(setting, "0") == 0)
        return false;
    char program[4096];
    plGetModuleFileName(program, sizeof(program));
    plSetMessageBoxProgram(program);
    plSetMessageBoxPolicy(plMESSAGEBOX_INTERACTIVE);
    return true;
}

int amaEntry(int argc, char** argv)
{
    // A negative answer means that the command line held no box request, and the normal start goes
    // on.
    const int boxAnswer = plRunMessageBoxRequest(argc, argv);
    if (boxAnswer >= 0)
        return boxAnswer;
    amaTurnOnMessageBoxes();
    plCatchTerminationSignals();
    kxInstallCrashHandler(amaWriteCrashVersion, nullptr);

    void* block = kxALLOC(sizeof(amaMainApplication), 1, kxHEAP_DEFAULT, kxMEM_OBJECT);
    if (!block)
    {
        std::fputs("brigade: start-up failed: the application cannot be allocated\n", stderr);
        return 1;
    }
    amaMainApplication* application = new (block) amaMainApplication;
    if (!application->Startup(argc, argv, plSW_SHOWNORMAL, amaMainApplication::HISTORY_DEPTH))
    {
        std::fprintf(stderr, "brigade: start-up failed: %s\n", application->GetStartupError());
        // Ends the process, so Run below is not reached after a failed start.
        application->QuickExit(1);
    }
    const int result = application->Run();
    // Placement new needs the explicit destructor call before the block goes back under the tag it
    // was allocated with.
    application->~amaMainApplication();
    kxFREE(block, kxMEM_OBJECT);
    return result;
}
