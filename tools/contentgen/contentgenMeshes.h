#pragma once
// The demo meshes of the content generator: ".mesh" files with their mesh data beside the demo
// scenes, one per mesh record of the scenes, and the plain materials only they use.
#include <string>
#include <vector>

// Paths below the output folder, in the order written.
std::vector<std::string> cgMeshPaths();
// Writes after the scenes: the fireman's bones are taken from the written "Fireman.sg".
bool cgWriteMeshes(const std::string& folder);
// Reads each generated mesh of the folder back through the engine's readers; failures counted.
int cgCheckMeshes(const std::string& folder);
