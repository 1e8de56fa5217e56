#pragma once
// The demo tree of the content generator: its tree file, its bark and the composite map of fronds,
// leaves and billboards with its mipmap chain laid side by side.
#include "tools/contentgen/contentgenMaterials.h"

#include <vector>

const std::vector<contentgenFile>& cgTreeFiles();
bool cgWriteTrees(const std::string& folder);
// Failures: a file that differs from the committed one or does not read back (the tree file parses
// and computes; the images are uncompressed TGA).
int cgCheckTrees(const std::string& source);
