/*
 * Holds the blend list and evaluates its sources, leaving the mixing of their values to others.
 */
#include "KXLIB/Motion/motController.h"

motController::motController(uint32_t kind) : m_kind(kind) {}

motController::~motController() = default;

void motController::SetLoopMode(int32_t) {}

void motController::AddBlend(const std::shared_ptr<motController>& source, float time, float weight)
{
    m_blends.push_back(motBlendEntry{source, time, weight});
}

void motController::UpdateBlendSources()
{
    // A controller listed as its own source is passed over, or its time would be overwritten.
    for (const motBlendEntry& entry : m_blends)
        if (entry.source && entry.source.get() != this)
        {
            entry.source->m_time = entry.time;
            entry.source->Eval(false);
        }
}
