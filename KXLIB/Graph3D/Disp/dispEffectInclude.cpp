#include "KXLIB/Graph3D/Disp/dispEffectInclude.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

namespace
{
constexpr pl3DResult kFail = static_cast<pl3DResult>(0x80004005u);
} // namespace

dispEffectInclude::dispEffectInclude() = default;
dispEffectInclude::~dispEffectInclude() = default;

pl3DResult dispEffectInclude::Open(uint32_t, const char* fileName, const void*, const void** data, uint32_t* bytes)
{
    if (!data || !bytes)
        return kFail;
    if (!fileName)
    {
        kxERROR(kxERR_STREAM, "include fx file not found <%s>", "");
        return kFail;
    }
    auto stream = kxMakeHeapShared<kxStreamBin>(mgHEAP_GRAPH);
    // The name as the effect gives it, joined to the base folder: a shared file of a sibling folder
    // ("../Common/x.fxh") is found there. A path that leaves the data folder is refused by the file
    // layer, as for every file named by data.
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
