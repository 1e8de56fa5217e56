/*
 * Finds motions in one ordered map and loads and stores a motion when its key is missing. Lookups
 * and stores both go through s_MakeKey, so different spellings of a path meet in one entry. The
 * map's own shared pointer counts as one use, which EraseUnused tests for and GetUseCount
 * includes.
 */
#include "KXLIB/Motion/motActorMotionBank.h"

#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Core/kxPath.h"

std::string motActorMotionBank::s_MakeKey(const kxString& path)
{
    kxString normal;
    kxNormalizePath(normal, path);
    normal.MakeUpper();
    return std::string(normal.GetText());
}

motActorMotionBank::Motion motActorMotionBank::Find(const kxString& key) const
{
    const auto it = m_motions.find(s_MakeKey(key));
    return it == m_motions.end() ? Motion() : it->second;
}

motActorMotionBank::Motion motActorMotionBank::Load(const kxString& path, const kxString& key)
{
    Motion motion = kxMakeHeapShared<motActorMotion>(kxHEAP_DEFAULT);
    (void)motion->Load(path);
    // Holders of a motion replaced here keep the old one alive through their own pointers.
    m_motions[s_MakeKey(key)] = motion;
    return motion;
}

motActorMotionBank::Motion motActorMotionBank::Get(const kxString& path)
{
    if (Motion found = Find(path))
        return found;
    return Load(path, path);
}

uint32_t motActorMotionBank::EraseUnused()
{
    uint32_t erased = 0;
    for (auto it = m_motions.begin(); it != m_motions.end();)
        if (it->second.use_count() == 1)
        {
            // erase answers the following position, so this branch must not advance the iterator
            // again.
            it = m_motions.erase(it);
            ++erased;
        }
        else
            ++it;
    return erased;
}

void motActorMotionBank::Clear()
{
    m_motions.clear();
}

long motActorMotionBank::GetUseCount(const kxString& key) const
{
    const auto it = m_motions.find(s_MakeKey(key));
    return it == m_motions.end() ? 0 : it->second.use_count();
}

motActorMotionBank& motActorMotionBank::s_GetEngine()
{
    static motActorMotionBank bank;
    return bank;
}
