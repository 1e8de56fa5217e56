/*
 * Keeps shared plug-ins in a table where a plug-in's own id is its position, so setting a second
 * one with the same id replaces the first.
 */
#include "KXLIB/Graph3D/Disp/dispPlugin.h"

void dispPluginList::Resize(uint32_t count) { m_plugins.resize(count); }

bool dispPluginList::SetPlugin(const std::shared_ptr<dispPlugin>& plugin)
{
    if (!plugin || plugin->GetId() >= m_plugins.size())
        return false;
    m_plugins[plugin->GetId()] = plugin;
    return true;
}

dispPlugin* dispPluginList::GetPlugin(uint32_t index) const
{
    return index < m_plugins.size() ? m_plugins[index].get() : nullptr;
}

void dispPluginList::ClearPlugin(uint32_t index)
{
    if (index < m_plugins.size())
        m_plugins[index] = m_empty;
}
