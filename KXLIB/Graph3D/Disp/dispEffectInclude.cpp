#include "KXLIB/Graph3D/Disp/dispEffectInclude.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <cstring>

namespace
{
constexpr pl3DResult kFail = static_cast<pl3DResult>(0x80004005u);

// A name that stays below the folder it is joined to.
bool StaysBelow(const char* name)
{
    if (!name || !*name || name[0] == '/' || name[0] == '\\' || std::strchr(name, ':'))
        return false;
    const char* part = name;
    while (true)
    {
        const size_t length = std::strcspn(part, "/\\");
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return false;
        if (!part[length])
            return true;
        part += length + 1;
    }
}
} // namespace

dispEffectInclude::dispEffectInclude() = default;
dispEffectInclude::~dispEffectInclude() = default;

pl3DResult dispEffectInclude::Open(uint32_t, const char* fileName, const void*, const void** data, uint32_t* bytes)
{
    if (!data || !bytes)
        return kFail;
    auto stream = kxMakeHeapShared<kxStreamBin>(mgHEAP_GRAPH);
    if (!StaysBelow(fileName))
    {
        kxERROR(kxERR_STREAM, "include fx file not found <%s>", fileName ? fileName : "");
        return kFail;
    }
    kxString path(m_base);
    path += fileName;
    if (!stream->Open(path))
    {
        kxERROR(kxERR_STREAM, "include fx file not found <%s>", fileName);
        return kFail;
    }
    *data = stream->GetBuffer();
    *bytes = stream->GetSize();
    m_open.push_back(std::move(stream));
    return 0;
}

pl3DResult dispEffectInclude::Close(const void* data)
{
    for (auto it = m_open.begin(); it != m_open.end(); ++it)
        if ((*it)->GetBuffer() == data)
        {
            m_open.erase(it);
            return 0;
        }
    return 0;
}
