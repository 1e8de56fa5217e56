#pragma once
// A clock whose time the test sets.
#include "KXLIB/Core/kxClock.h"

class cglTestClock : public kxClock
{
public:
    int64_t GetTime() override { return now; }
    int64_t now = 0; // milliseconds
};
