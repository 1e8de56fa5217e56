#pragma once
// A bank of actor motions shared by the actors that play them, keyed by the normalised path of the
// motion file: separators unified, "." and ".." resolved, letters upper-cased, so that
// "Data\Gfx\Anim\Walk.anim" and "data/gfx/anim/walk.anim" name one motion. A motion's use count
// says whether anything besides the bank holds it. The engine's bank is one process-wide instance.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Motion/motActorMotion.h"

#include <map>
#include <memory>
#include <string>

class motActorMotionBank
{
public:
    using Motion = std::shared_ptr<motActorMotion>;

    motActorMotionBank() = default;

    // The key of a path: normalised and upper-cased.
    static std::string s_MakeKey(const kxString& path);

    Motion Find(const kxString& key) const; // null when the bank holds no motion of that key
    // Loads path into a new motion stored under key (replacing what was there) and answers it; a file
    // that cannot be read still stores an empty motion (reported by the motion).
    Motion Load(const kxString& path, const kxString& key);
    // Find under the path's key, else Load.
    Motion Get(const kxString& path);
    // Erases every motion that only the bank holds (use count 1); the number erased.
    uint32_t EraseUnused();
    void Clear();
    uint32_t GetCount() const { return static_cast<uint32_t>(m_motions.size()); }
    long GetUseCount(const kxString& key) const; // 0 when absent

    static motActorMotionBank& s_GetEngine(); // the engine's motion bank

private:
    std::map<std::string, Motion> m_motions; // ordered: erasing walks in key order
};
