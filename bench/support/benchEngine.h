#pragma once
// The engine of the benchmarks that draw: a window of the given size (offscreen when the machine has
// no display) with an X8R8G8B8 back buffer, and the device begun on it. Null when a step fails.
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

#include <memory>

std::unique_ptr<mgEngineDx> benchOpenEngine(int width, int height);
