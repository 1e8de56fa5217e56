// Fuzz target: the effect compiler (our effect format): includes, macros, parameters, shaders,
// techniques and passes, then every parameter path and pass input it answers.
#include "PLATFORM/Device3D/pl3DEffect.h"
#include "PLATFORM/Device3D/pl3DInclude.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace
{
// One include file, "common.fxh", holding a struct and a parameter.
class FixedInclude : public pl3DInclude
{
public:
    pl3DResult Open(uint32_t, const char* name, const void*, const void** data, uint32_t* bytes) override
    {
        static const std::string text = "struct Light { float4 Pos; float4 Color; };\nfloat Shared = 1;\n";
        if (std::string(name) != "common.fxh")
            return pl3DERR_INVALIDCALL;
        *data = text.data();
        *bytes = uint32_t(text.size());
        return pl3D_OK;
    }
    pl3DResult Close(const void*) override { return pl3D_OK; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FixedInclude include;
    const pl3DEffectMacro macros[] = {{"LIGHTS", "2"}, {nullptr, nullptr}};
    std::string errors;
    std::unique_ptr<pl3DEffect> fx;
    if (!pl3DEffect::Parse(data, uint32_t(size), macros, &include, errors, fx))
    {
        if (errors.empty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    for (uint32_t i = 0; i < fx->GetParameterCount(); ++i)
    {
        pl3DParameterDesc desc;
        pl3DHandle handle = fx->GetParameter(nullptr, i);
        if (fx->GetParameterDesc(handle, &desc) == pl3D_OK)
        {
            fx->GetParameterByName(nullptr, (desc.name + "[0].Pos").c_str());
            const float v[4] = {1, 2, 3, 4};
            fx->SetVector(handle, v);
        }
    }
    for (uint32_t t = 0; t < fx->GetTechniqueCount(); ++t)
        for (uint32_t p = 0; p < fx->GetPassCount(fx->GetTechnique(t)); ++p)
        {
            std::vector<std::pair<uint8_t, uint8_t>> inputs;
            fx->GetPassInputSemantics(fx->GetTechnique(t), p, inputs);
        }
    return 0;
}
