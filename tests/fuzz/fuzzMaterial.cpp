// Fuzz target: standard material files (".stdmat", versions 100 to 103, every texture map kind and
// nesting), read and then turned into a fixed-function shader by the standard loader.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"

#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool silenced = (kxFuzzSilenceReports(), true);
    (void)silenced;
    std::vector<uint8_t> bytes(data, data + size);
    kxStreamBin stream;
    stream.Attach(bytes.data(), uint32_t(bytes.size()), uint32_t(bytes.size()));
    stream.SetDirection(kxSTREAM_READ);
    shdStdmat material;
    material.Serialize(stream);
    shdStdmatLoader loader(nullptr, kxString("Textures/"));
    std::shared_ptr<shdShader> shader;
    loader.BuildFromStdmat(shader, material, nullptr);
    return 0;
}
