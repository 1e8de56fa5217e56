#pragma once
// Queries: EVENT (done once the GPU has finished what came before) and OCCLUSION (samples that
// passed between BEGIN and END).
#include "PLATFORM/Device3D/pl3DResource.h"

class pl3DQuery : public pl3DResource
{
public:
    uint32_t GetQueryType() const { return m_queryType; }
    uint32_t GetDataSize() const { return m_queryType == pl3DQUERYTYPE_OCCLUSION ? 4 : 4; } // bytes
    pl3DResult Issue(uint32_t flags); // pl3DISSUE_BEGIN / pl3DISSUE_END
    // pl3D_OK with the data, pl3D_FALSE while not done; pl3DERR_INVALIDCALL for a short buffer.
    pl3DResult GetData(void* data, uint32_t size, uint32_t flags);

private:
    pl3DQuery(pl3DDevice* device, uint32_t type);
    ~pl3DQuery() override;
    uint32_t m_queryType;
    uint32_t m_glQuery = 0;
    void* m_fence = nullptr;
    bool m_begun = false;
    bool m_issued = false;
    friend class pl3DDevice;
};
