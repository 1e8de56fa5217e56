#pragma once
// Tracing of culling and picking traversals. The game sets a switch around one traversal; the
// engine then reports each visited node on the trace channel (-2), indented by its depth, and counts
// the visits. Main thread only.
#include <cstdint>

struct sgTrace
{
    static inline bool cull = false;      // trace the next culls (set by the game)
    static inline bool pick = false;      // trace the next picks (set by the game)
    static inline bool traversal = false; // the traverser indents while on (set by the engine)
    static inline int32_t actionCount = 0; // nodes visited by a traced traversal
    static inline int32_t level = 0;       // current indentation, 0 to 50 tabs

    // The indentation: a pointer into a string of 50 tabs, level 0 giving no tab.
    static const char* Indent()
    {
        static const char tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
        static_assert(sizeof(tabs) == 51, "fifty tabs");
        const int32_t n = level < 0 ? 0 : level > 50 ? 50 : level;
        return tabs + 50 - n;
    }
};
