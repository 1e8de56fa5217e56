/*
 * Answers a shader request with a queued name by calling back into the shader bank. That bank may
 * ask this same loader again before the first call is over, so Load is written to be re-entered.
 */
#include "GRAPHIC/GraphicElement/geCustomShaderLoader.h"

#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"

namespace
{
dispDev* EngineDevice()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetDispDev() : nullptr;
}
} // namespace

geCustomShaderLoader::geCustomShaderLoader() : shdLoader(EngineDevice(), kxString(""))
{
}

geCustomShaderLoader::geCustomShaderLoader(shdBank& bank) : shdLoader(bank.GetDispDev(), kxString("")), m_bank(&bank)
{
}

void geCustomShaderLoader::Load(std::shared_ptr<shdShader>& out, const kxString& path, int32_t context, shdLoadDesc*)
{
    if (context == 1 || m_pending.empty())
        return;
    kxString name(m_prefix);
    name += m_pending.front().GetText();
    // The bank asks this loader again for the queued name itself: the other loaders make that one.
    if (path.EqualsNoCase(name.GetText()))
        return;
    shdBank* bank = m_bank;
    if (!bank)
    {
        mgEngineDx* engine = mgEngineDx::s_GetEngine();
        if (!engine || !engine->GetEngineBank())
            return;
        bank = &engine->GetEngineBank()->GetShaderBank();
    }
    std::shared_ptr<shdShader> shader;
    bank->Load(shader, name, 0, 0, false, nullptr);
    // The name leaves only after the nested load. With prefix "p/" and queue a, b, the nested
    // request for "p/a" still finds a in front and returns; were a erased earlier, that request
    // would consume b. A null result uses the name up too.
    m_pending.erase(m_pending.begin());
    out = shader;
}
