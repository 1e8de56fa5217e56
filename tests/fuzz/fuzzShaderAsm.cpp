// Fuzz target: the ps.1.x assembly translator (program text to a GLSL body).
#include "PLATFORM/Device3D/pl3DShaderAsm.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pl3DShaderCode code;
    std::string error;
    const bool ok = pl3DTranslatePixelShader(reinterpret_cast<const char*>(data), size, code, error);
    // A translation either succeeds with a body or fails with a message.
    if (ok ? code.body.empty() || !error.empty() : error.empty())
        __builtin_trap();
    return 0;
}
