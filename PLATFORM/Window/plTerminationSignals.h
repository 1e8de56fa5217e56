#pragma once
// The session's request to end the program: SIGINT (Ctrl+C in a terminal) and SIGTERM (the desktop
// session or a supervisor) are caught and kept as a pending request, which the message pump turns
// into a WM_CLOSE of every window, as if the user had closed them. While a request is still pending
// (the program no longer pumps its messages), a second signal ends the process the default way.
// The handler is async-signal-safe; the rest runs on the main thread.

// Installs the handlers (the actions in place before are kept). Calling it again does nothing.
void plCatchTerminationSignals();
// Puts the earlier actions back and drops a pending request.
void plReleaseTerminationSignals();

bool plIsTerminationRequested();  // a signal arrived and was not taken yet
bool plTakeTerminationRequest();  // true once per pending request, which it clears
