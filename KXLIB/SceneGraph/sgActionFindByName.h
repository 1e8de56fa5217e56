#pragma once
// Finds a node by name, ignoring case (two names without buffer match): the last match visited is
// kept, and nothing below a match is searched. A switch is tested itself, then each of its items
// (the item alone).
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"

class sgActionFindByName : public sgIActionDepthFirst
{
public:
    explicit sgActionFindByName(int32_t maxClassId) : sgIActionDepthFirst(maxClassId) {}

    void SetName(const kxString& name) { m_name = name; }
    const kxString& GetName() const { return m_name; }
    void SetFound(sgINode* node) { m_found = node; }
    sgINode* GetFound() const { return m_found; } // null when nothing matched
    // Whether a node's name matches the one looked for.
    bool Matches(const sgINode& node) const;

private:
    kxString m_name;
    sgINode* m_found = nullptr;
};
