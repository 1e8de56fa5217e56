#pragma once
// The demo motions of the content generator.
#include <string>
#include <vector>

// The demo motions' paths below the data folder's parent ("Data/Gfx/Anim/...").
std::vector<std::string> cgMotionPaths();
// Writes every demo motion under folder.
bool cgWriteMotions(const std::string& folder);
// Reads back the motions written under generated and evaluates them against their keys; failures.
int cgCheckMotions(const std::string& generated);
