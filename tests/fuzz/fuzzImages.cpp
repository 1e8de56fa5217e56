// Fuzz target: the image readers on untrusted files (mods and downloaded missions bring their own
// images). The first byte picks the reader: a DDS file (description and textures, plain and cube),
// an image file through mgImageClass::Load (the second byte picks the file type) and as a texture,
// an ".info" side record, or a colour text.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgCubeTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgUtils.h"
#include "PLATFORM/System/plFileSystem.h"

#include "tests/fuzz/fuzzSilence.h"
#include "tests/fuzz/fuzzTempFolder.h"
#include "tests/fuzz/fuzzTextureDevice.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
void WriteInput(const char* name, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(name, "wb");
    if (!f)
        return;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    plFlushDirectoryCache();
}

void AsTextures(const uint8_t* data, size_t size)
{
    kxStreamBin stream;
    if (size == 0 || !stream.CopyFrom(data, uint32_t(size), 0))
        return;
    mgTextureDx texture;
    if (texture.CreateFromStream(stream, 0))
    {
        kxStreamBin saved;
        texture.SaveToStream(saved);
    }
    stream.Seek(0, SEEK_SET);
    mgCubeTextureDx cube;
    cube.CreateFromStream(stream, 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    static const bool entered = ::chdir(fuzzTempFolder().c_str()) == 0;
    static const bool device = fuzzOpenTextureDevice();
    (void)silenced;
    (void)entered;
    (void)device;
    if (size < 2)
        return 0;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    switch (data[0] % 4)
    {
    case 0:
    {
        kxStreamBin stream;
        stream.CopyFrom(body, uint32_t(length), 0);
        mgUtils::GetImageInfo(stream);
        AsTextures(body, length);
        break;
    }
    case 1:
    {
        static const char* const kNames[] = {"input.png", "input.tga", "input.bmp", "input.jpg"};
        const char* name = kNames[body[0] % 4];
        WriteInput(name, body + 1, length - 1);
        mgImageClass image;
        if (image.Load(kxString(name)))
        {
            mgImageClass converted;
            converted.ConvertTo(image, mgImageClass::FORMAT_A8R8G8B8);
            converted.Rescale(image, 7, 5);
        }
        AsTextures(body + 1, length - 1);
        break;
    }
    case 2:
    {
        WriteInput("side.tga", nullptr, 0);
        WriteInput("side.tga.info", body, length);
        pl3DXImageInfo info{};
        mgUtils::GetImageInfo(kxString("side.tga"), info);
        break;
    }
    default:
    {
        const std::string text(reinterpret_cast<const char*>(body), length);
        mgUtils::ColorToText(mgUtils::TextToColor(kxString(text.c_str())));
        break;
    }
    }
    return 0;
}
