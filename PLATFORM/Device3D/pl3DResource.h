#pragma once
// The base of the device's reference-counted objects: textures, surfaces, buffers, declarations and
// queries. Each keeps its device alive; the last Release destroys the object and its GL objects.
// Main thread only: a call from another thread is refused (pl3DERR_INVALIDCALL, reported once).
#include "PLATFORM/Device3D/pl3DTypes.h"

class pl3DDevice;

class pl3DResource
{
public:
    virtual uint32_t AddRef();
    virtual uint32_t Release(); // the count left; 0 destroys the object
    pl3DDevice* GetDevice() const { return m_device; }
    uint32_t GetType() const { return m_type; }   // pl3DRTYPE_*, 0 for declarations and queries
    uint32_t GetPool() const { return m_pool; }
    uint32_t GetUsage() const { return m_usage; }
    uint64_t GetHeldBytes() const { return m_heldBytes; } // memory of the driver it stands for

protected:
    // `implicit`: owned by the device itself (the back buffer, its depth surface), not keeping it alive.
    pl3DResource(pl3DDevice* device, uint32_t type, uint32_t usage, uint32_t pool, bool implicit = false);
    virtual ~pl3DResource();
    void SetHeldBytes(uint64_t bytes);

    pl3DDevice* m_device;
    uint32_t m_refs = 1;
    uint32_t m_type;
    uint32_t m_usage;
    uint32_t m_pool;
    bool m_implicit;
    uint64_t m_heldBytes = 0;
    friend class pl3DDevice;
};
