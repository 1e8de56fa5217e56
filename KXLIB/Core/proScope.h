#pragma once
// A profiler scope for the lifetime of the object: opened (proBase::s_Begin) when it is made, closed
// (proBase::s_End) when it goes, so that every way out of the instrumented code closes it. The name
// is a string constant (the profiler matches nodes by its address).
#include "KXLIB/Core/proBase.h"

class proScope
{
public:
    explicit proScope(const char* name) { proBase::s_Begin(name); }
    ~proScope() { proBase::s_End(); }
    proScope(const proScope&) = delete;
    proScope& operator=(const proScope&) = delete;
};
