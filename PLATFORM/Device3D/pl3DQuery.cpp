/*
 * Runs two kinds of GPU query behind one Issue and GetData pair. An occlusion query counts samples
 * in a GL query object between BEGIN and END; any other type drops a fence into the command stream
 * at END. END sets m_issued, and until then GetData refuses to answer.
 */
#include "PLATFORM/Device3D/pl3DQuery.h"

#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DGL.h"

#include <cstring>

pl3DQuery::pl3DQuery(pl3DDevice* device, uint32_t type) : pl3DResource(device, 0, 0, pl3DPOOL_DEFAULT), m_queryType(type)
{
    if (type == pl3DQUERYTYPE_OCCLUSION)
    {
        GLuint name = 0;
        glGenQueries(1, &name);
        m_glQuery = name;
    }
}

pl3DQuery::~pl3DQuery()
{
    if (m_begun)
        glEndQuery(GL_SAMPLES_PASSED);
    if (m_glQuery)
    {
        GLuint name = m_glQuery;
        glDeleteQueries(1, &name);
    }
    if (m_fence)
        glDeleteSync(static_cast<GLsync>(m_fence));
}

pl3DResult pl3DQuery::Issue(uint32_t flags)
{
    if (!m_device->Enter("pl3DQuery::Issue"))
        return pl3DERR_INVALIDCALL;
    if (m_queryType == pl3DQUERYTYPE_OCCLUSION)
    {
        if (flags & pl3DISSUE_BEGIN)
        {
            // GL allows one active query per target, so a second BEGIN closes the running one and
            // the count starts again from zero.
            if (m_begun)
                glEndQuery(GL_SAMPLES_PASSED);
            glBeginQuery(GL_SAMPLES_PASSED, m_glQuery);
            m_begun = true;
            m_issued = false;
        }
        else if (flags & pl3DISSUE_END)
        {
            if (!m_begun)
                return pl3DERR_INVALIDCALL;
            glEndQuery(GL_SAMPLES_PASSED);
            m_begun = false;
            m_issued = true;
        }
        return pl3D_OK;
    }
    if (flags & pl3DISSUE_END)
    {
        if (m_fence)
            glDeleteSync(static_cast<GLsync>(m_fence));
        m_fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        m_issued = true;
    }
    return pl3D_OK;
}

pl3DResult pl3DQuery::GetData(void* data, uint32_t size, uint32_t flags)
{
    if (!m_device->Enter("pl3DQuery::GetData"))
        return pl3DERR_INVALIDCALL;
    if (data && size < GetDataSize())
        return pl3DERR_INVALIDCALL;
    if (!m_issued)
        return pl3DERR_INVALIDCALL;
    if (m_queryType == pl3DQUERYTYPE_OCCLUSION)
    {
        GLuint ready = 0;
        glGetQueryObjectuiv(m_glQuery, GL_QUERY_RESULT_AVAILABLE, &ready);
        // Without the flush flag the caller gets pl3D_FALSE and can poll again; with it, reading
        // GL_QUERY_RESULT below waits for the GPU.
        if (!ready && !(flags & pl3DGETDATA_FLUSH))
            return pl3D_FALSE;
        GLuint samples = 0;
        glGetQueryObjectuiv(m_glQuery, GL_QUERY_RESULT, &samples);
        if (data)
            std::memcpy(data, &samples, 4);
        return pl3D_OK;
    }
    // The timeout of 0 makes this a poll: even with the flush flag it only pushes queued commands
    // out and does not wait.
    const GLenum state = glClientWaitSync(static_cast<GLsync>(m_fence), (flags & pl3DGETDATA_FLUSH) ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
    if (state == GL_TIMEOUT_EXPIRED)
        return pl3D_FALSE;
    if (data)
    {
        const uint32_t done = 1;
        std::memcpy(data, &done, 4);
    }
    return pl3D_OK;
}
