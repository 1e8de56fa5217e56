/*
 * Compiles effect files and shares the results. Get builds a key from the file name and macros,
 * returns the stored effect if there is one, and otherwise compiles, attaches the state manager
 * and stores it. The device must be set before the first compile, and the two device callbacks
 * must bracket a device reset.
 */
#include "KXLIB/Graph3D/Shader/shdFXBank.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "PLATFORM/System/plDebugOutput.h"

#include <string>

namespace
{
constexpr int32_t kERR_EFFECT = static_cast<int32_t>(0x80004005u);
}

std::shared_ptr<pl3DEffect> shdFXBank::Get(const kxString& path, const pl3DEffectMacro* macros, pl3DInclude* include,
                                           void* pool, bool unique)
{
    kxString upper(path);
    upper.MakeUpper();
    const std::string full(upper.GetText());
    const size_t separator = full.find_last_of("/\\");
    // "Data/Shader/Water.fx" with macro A defined as 1 gives "WATER.FXA1". Only the path is
    // upper-cased; macro names and values keep their case and so distinguish entries by it.
    std::string key = separator == std::string::npos ? full : full.substr(separator + 1);
    for (const pl3DEffectMacro* m = macros; m && m->name; ++m)
    {
        if (!m->definition)
            break;
        key += m->name;
        key += m->definition;
    }
    if (unique)
    {
        const size_t dot = key.rfind('.');
        const std::string base = dot == std::string::npos ? key : key.substr(0, dot);
        const std::string extension = dot == std::string::npos ? "" : key.substr(dot + 1);
        // The first unique "WATER.FX" becomes "WATER<1>FX", without the dot. The counter belongs
        // to the bank and only rises, so each unique request gets a new number.
        key = base + "<" + std::to_string(++m_counter) + ">" + extension;
    }
    else
    {
        auto found = Find(kxString(key.c_str()));
        if (found != end() && found->value)
            return found->value;
    }
    kxStreamBin file;
    file.Open(upper);
    pl3DEffect* effect = nullptr;
    std::string errors;
    pl3DDevice* device = m_dev ? m_dev->GetDevice() : nullptr;
    if (pl3DXCreateEffect(device, file.GetBuffer(), file.GetSize(), macros, include, 0, pool, &effect, &errors) != pl3D_OK ||
        !effect)
    {
        kxString text;
        // The compiler's text names lines of "effect" (the file itself) or of its includes.
        text.Format("D3DXCreateEffect has failed.\n\n%s:\n%s\n", upper.GetText(), errors.c_str());
        plDebugOutput(text.GetText());
        // Passed through "%s" because compiler messages may contain percent signs, which must not
        // be taken as format codes.
        kxERROR(kERR_EFFECT, "%s", text.GetText());
        return nullptr;
    }
    if (m_dev)
        effect->SetStateManager(m_dev->GetEffectStateManager());
    // The shared pointer takes over the reference from creation and gives it back with Release; an
    // effect is reference-counted and must not be deleted.
    std::shared_ptr<pl3DEffect> shared(effect, [](pl3DEffect* e) { e->Release(); });
    (*this)[kxString(key.c_str())] = shared;
    return shared;
}

// Direct3D effects hold device resources that must be let go before the device can be reset;
// OnResetDevice restores them afterwards.
void shdFXBank::OnLostDevice()
{
    for (auto& entry : *this)
        if (entry.value)
            entry.value->OnLostDevice();
}

void shdFXBank::OnResetDevice()
{
    for (auto& entry : *this)
        if (entry.value)
            entry.value->OnResetDevice();
}
