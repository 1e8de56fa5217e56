#include "SIMU/SimuAnim/sanMotionCache.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "GRAPHIC/GraphicElement/geMotionManager.h"

#include <cmath>

sanMotionCache::~sanMotionCache()
{
    m_kept.clear();
    geMotionManager::GetMotionBank().EraseUnused();
}

// The motion is looked up by its whole path, as the bank keys every motion (the players find it so),
// not by its file name alone: files of one name in two animation folders stay two motions.
void sanMotionCache::Add(const kxString& path)
{
    motActorMotionBank& bank = geMotionManager::GetMotionBank();
    if (bank.Find(path))
        return;
    m_kept.push_back(bank.Load(path, path));
}

void sanMotionCache::Purge()
{
    ++m_purges;
    m_kept.clear();
    geMotionManager::GetMotionBank().EraseUnused();
}

void sanMotionCache::Collect(const cglSFrameInfo* frame)
{
    if (!frame || !std::isfinite(frame->dt) || frame->dt <= 0.0f)
        return;
    m_elapsed += frame->dt;
    if (m_elapsed > COLLECT_PERIOD_S)
    {
        m_elapsed = 0.0f;
        geMotionManager::GetMotionBank().EraseUnused();
    }
}
