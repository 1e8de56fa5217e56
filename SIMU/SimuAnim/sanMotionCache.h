#pragma once
// The level's motion cache: keeps the level's preloaded motions alive in the engine's motion bank and
// bounds the bank by erasing, at most once every 20 seconds of frames, the motions nothing else holds.
// The simulation manager creates it, registers it as the process-wide cache while it lives and purges
// it when levels are created and released; the display manager collects once per frame.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Motion/motActorMotion.h"

#include <cstdint>
#include <memory>

struct cglSFrameInfo;

class sanCoAnimPlayer;

class sanMotionCache
{
public:
    static constexpr float COLLECT_PERIOD_S = 20.0f;

    sanMotionCache() = default;
    ~sanMotionCache(); // drops its references, then erases the motions of use count 1

    // Loads the motion of the path into the engine's bank unless it holds it already, and keeps it.
    void Add(const kxString& path);
    // Drops every kept reference, then erases from the bank every motion only the bank holds; counted.
    void Purge();
    // Adds the frame's time (dt); past 20 s the sum restarts from 0 and the bank's motions of use
    // count 1 are erased.
    void Collect(const cglSFrameInfo* frame);

    uint32_t GetPurgeCount() const { return m_purges; }
    uint32_t GetKeptCount() const { return static_cast<uint32_t>(m_kept.size()); }

    static void s_Register(sanMotionCache* cache) { s_current = cache; } // null unregisters
    static sanMotionCache* s_Get() { return s_current; }

private:
    kxVector<std::shared_ptr<motActorMotion>> m_kept;
    uint32_t m_purges = 0;
    float m_elapsed = 0.0f; // seconds of frames since the last erase
    static inline sanMotionCache* s_current = nullptr;
};
