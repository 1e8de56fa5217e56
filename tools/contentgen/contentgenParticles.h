#pragma once
// The demo's particle effects of the content generator: scenes, particle and force side files,
// particle materials and their textures.
#include <string>
#include <vector>

// Paths below the output folder, in the order written.
std::vector<std::string> cgParticlePaths();
bool cgWriteParticles(const std::string& folder);
// Loads the generated effects of the folder as particle and force nodes; failures counted.
int cgCheckParticles(const std::string& folder);
