#pragma once
// The parameters of a kind of tree as written in a tree file (".spt"): our own line-based text format.
//
//   BrigadeTree 1                                  first line: format tag and version
//   # a comment; blank lines are skipped
//   trunk <height> <radius> <taper> <sides> <sections>
//   branches <level 1-3> <count> <angle degrees> <length ratio> <radius ratio>
//   fronds <count> <length> <width>
//   leaves <count> <clusters 1-12> <card size> <spread>
//   texture <branch texture file name>
//   cell <frond|leaf|billboard|top> <u0> <v0> <u1> <v1>   cells of the composite map, 0..1
//   lods <branch levels> <frond levels> <leaf levels>     1..8 each
//   material <branch|frond|leaf> <13 floats: diffuse, ambient, specular, emissive rgb, shininess>
//   leaflighting <0..1>                             lowest light of the leaves' lighting term
//   wind <weight at the top 0..10> <exponent 0.1..8> the weight grows as (height / top)^exponent
//
// Numbers are read in the "C" form whatever the locale. Keys may repeat (the last wins). Each value
// is checked against its range; the totals that depend on several lines (vertex counts) are checked
// when the tree is computed.
#include <cstddef>
#include <cstdint>
#include <string>

struct plTreeParams
{
    struct BranchLevel
    {
        int32_t count = 0;
        float angle = 45.0f;       // degrees from the parent's axis
        float lengthRatio = 0.5f;  // of the parent's length
        float radiusRatio = 0.5f;  // of the parent's radius where it starts
    };
    struct Cell
    {
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    };

    float trunkHeight = 10.0f;
    float trunkRadius = 0.5f;
    float trunkTaper = 0.6f;       // tip radius = base radius x (1 - taper)
    int32_t sides = 8;
    int32_t sections = 6;
    BranchLevel branches[3];
    int32_t frondCount = 0;
    float frondLength = 1.0f;
    float frondWidth = 0.5f;
    int32_t leafCount = 0;
    int32_t leafClusters = 4;
    float leafSize = 0.5f;
    float leafSpread = 0.5f;
    std::string branchTexture;
    Cell frondCell, leafCell, billboardCell, topCell;
    int32_t branchLods = 3, frondLods = 3, leafLods = 3;
    float materials[3][13];        // branch, frond, leaf
    float leafLighting = 0.3f;
    float windWeight = 1.0f;
    float windExponent = 2.0f;

    plTreeParams();
};

// Parses a tree file; false with "line N: what was wrong" in error when a line is bad.
bool plParseTreeParams(const char* text, size_t size, plTreeParams& params, std::string& error);
