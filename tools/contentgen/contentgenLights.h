#pragma once
// The demo's light, camera and level-of-detail side files of the content generator.
#include <string>
#include <vector>

// Paths below the output folder, in the order written.
std::vector<std::string> cgLightPaths();
bool cgWriteLights(const std::string& folder);
// Reads each generated file of the folder back through the engine's readers; failures counted.
int cgCheckLights(const std::string& folder);
