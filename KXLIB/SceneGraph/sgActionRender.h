#pragma once
// Draws visible graphics with the display context (applied to the render list's entries).
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"

class dispPluginList;

class sgActionRender : public sgIActionDepthFirst
{
public:
    explicit sgActionRender(int32_t maxClassId) : sgIActionDepthFirst(maxClassId) {}
    void SetContext(dispPluginList* value) { m_context = value; } // the display context; not owned
    dispPluginList* GetContext() const { return m_context; }

private:
    dispPluginList* m_context = nullptr;
};
