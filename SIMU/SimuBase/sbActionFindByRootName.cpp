/*
 * Lower-cases the root once and each visited node's name on a copy, so that one plain substring
 * search ignores case.
 */
#include "SIMU/SimuBase/sbActionFindByRootName.h"

#include "KXLIB/SceneObject/sgINode.h"

sbActionFindByRootName::sbActionFindByRootName(const char* root)
    : sgIActionDepthFirst(MAX_CLASS_ID)
    , m_root(root ? root : "")
{
    m_root.MakeLower();
}

bool sbActionFindByRootName::Action(sgINode& node)
{
    kxString name = node.GetName();
    name.MakeLower();
    if (kxStrStr(name.GetText(), m_root.GetText()))
        m_found.push_back(&node);
    return true;
}
