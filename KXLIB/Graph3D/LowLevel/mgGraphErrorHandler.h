#pragma once
// The graphics engine's error handler.
struct kxErrorReport;

// The handler the engine gives its error channels (0x80000100 to 0x80000143) until the game puts its
// own: the report goes to the log-append hook and the debug output, then, when boxes are shown, into a
// box: an assertion captioned "Assertion failed : <expression>" with Retry and Cancel, any other report
// captioned with the engine's name with OK. Carries on whatever the answer (true).
bool mgGraphErrorHandler(kxErrorReport* report);
