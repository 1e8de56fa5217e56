/*
 * Hands out ranges of one vertex buffer for filling and drawing. The constructor settles on a
 * device buffer or plain memory, and the later calls branch on m_buffer. A batch runs Lock, write,
 * Unlock with the count added, then Bind before Draw; Reset empties the slot for refilling.
 */
#include "KXLIB/Graph3D/Particle/sysVBSlot.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DTypes.h"

const mgVBDeclaration& sysVBSlot::s_Declaration()
{
    // Built on the first call and shared by all slots. The elements follow sysVertex in order: 12
    // + 4 + 8 + 8 = 32 bytes.
    static const mgVBDeclaration declaration = [] {
        mgVBDeclaration d;
        d.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
        d.AddElementSimple(pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR);
        d.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 0);
        d.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 1);
        return d;
    }();
    return declaration;
}

sysVBSlot::sysVBSlot()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (engine && engine->GetDevice() && engine->GetVBCtrl())
    {
        m_buffer = engine->GetVBCtrl()->CreateVBFromDeclaration(kCAPACITY, pl3DUSAGE_DYNAMIC | pl3DUSAGE_WRITEONLY,
                                                                 s_Declaration(), pl3DPT_TRIANGLELIST);
        if (m_buffer)
            m_buffer->Unlock(); // made locked
    }
    // Also taken when an engine exists but creation gave no buffer.
    if (!m_buffer)
        m_memory.resize(kCAPACITY);
}

sysVBSlot::~sysVBSlot()
{
    if (m_buffer)
        if (mgEngineDx* engine = mgEngineDx::s_GetEngine(); engine && engine->GetVBCtrl())
            engine->GetVBCtrl()->Destroy(m_buffer.get());
}

void sysVBSlot::Reset()
{
    m_used = 0;
    if (m_buffer)
        m_buffer->SetDiscardFlag();
}

sysVertex* sysVBSlot::Lock(uint32_t start, uint32_t count)
{
    // Subtracting keeps a huge count from wrapping past the check: start 2990 leaves 10, so count
    // 20 gives null.
    if (count == 0 || start > kCAPACITY || count > kCAPACITY - start)
        return nullptr;
    if (!m_buffer)
        return m_memory.data() + start;
    // The choice follows start, not m_used: appending promises that vertices already queued for
    // drawing stay untouched.
    const uint32_t flags = pl3DLOCK_NOSYSLOCK | (start > 0 ? pl3DLOCK_NOOVERWRITE : pl3DLOCK_DISCARD);
    return static_cast<sysVertex*>(m_buffer->Lock(start, count, flags));
}

void sysVBSlot::Unlock(uint32_t added)
{
    m_used += added;
    if (m_buffer)
        m_buffer->Unlock();
}

void sysVBSlot::Bind()
{
    if (!m_buffer)
        return;
    m_buffer->SetStreamSource(0);
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine(); engine && engine->GetDevice())
        engine->GetDevice()->SetVertexDeclaration(m_buffer->GetD3DDeclaration());
}

void sysVBSlot::Draw(uint32_t start, uint32_t triangles)
{
    if (m_buffer && triangles > 0)
        m_buffer->DrawPrimitive(start, triangles);
}
