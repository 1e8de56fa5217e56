/*
 * Looks shaders up by upper-cased path, builds one on a miss and drops those with no outside
 * holder.
 */
#include "KXLIB/Graph3D/Particle/sysFRShaderBank.h"

#include "KXLIB/Core/proBase.h"
#include "KXLIB/Graph3D/Particle/sysFRShader.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <cctype>

std::shared_ptr<sysFRShader> sysFRShaderBank::Get(const kxString& path, bool fireBlend, bool flag)
{
    std::string key = path.GetText() ? path.GetText() : "";
    for (char& c : key)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // The key is the path alone: on a hit fireBlend and flag are ignored, and the shader keeps
    // those of its first request.
    auto found = m_shaders.find(key);
    if (found != m_shaders.end())
        return found->second;
    auto shader = kxMakeHeapShared<sysFRShader>(mgHEAP_GRAPH, path, fireBlend, flag);
    m_shaders.emplace(key, shader);
    return shader;
}

void sysFRShaderBank::RemoveUnused()
{
    proBase::s_Begin("sysFRShaderBank::RemoveUnused");
    // A use count of 1 is the map's own reference.
    for (auto it = m_shaders.begin(); it != m_shaders.end();)
        it = it->second.use_count() == 1 ? m_shaders.erase(it) : std::next(it);
    proBase::s_End();
}
