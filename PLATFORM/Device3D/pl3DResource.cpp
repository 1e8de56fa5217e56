#include "PLATFORM/Device3D/pl3DResource.h"

#include "PLATFORM/Device3D/pl3DDevice.h"

pl3DResource::pl3DResource(pl3DDevice* device, uint32_t type, uint32_t usage, uint32_t pool, bool implicit)
    : m_device(device), m_type(type), m_usage(usage), m_pool(pool), m_implicit(implicit)
{
    m_device->Track(this, true);
    if (!m_implicit)
        m_device->AddRef();
}

pl3DResource::~pl3DResource()
{
    SetHeldBytes(0);
    m_device->Track(this, false);
}

void pl3DResource::SetHeldBytes(uint64_t bytes)
{
    m_device->m_heldBytes += bytes - m_heldBytes;
    m_heldBytes = bytes;
}

uint32_t pl3DResource::AddRef()
{
    // Counted under the same rule as Release (another thread is refused, a device whose window is
    // gone is not): a reference refused while its release is accepted would delete a resource that
    // is still held.
    if (!m_device->EnterToRelease("pl3DResource::AddRef"))
        return m_refs;
    return ++m_refs;
}

uint32_t pl3DResource::Release()
{
    // Another thread may not touch the GL objects: the reference stays.
    if (m_refs == 0 || !m_device->EnterToRelease("pl3DResource::Release"))
        return m_refs;
    const uint32_t left = --m_refs;
    if (left == 0 && m_implicit)
        return 0; // the device's own surfaces go with the device
    if (left == 0)
    {
        pl3DDevice* device = m_device;
        const bool implicit = m_implicit;
        delete this;
        if (!implicit)
            device->Release();
    }
    return left;
}
