#pragma once
// The lights that reach one mesh (or group), with how strongly: refilled from the scene's lights
// when the owner or the lights change, sorted strongest first after a change, and handed to the display device within the
// context's light limits when the owner draws.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmSphere.h"

#include <cstdint>

class dispDev;
class dispPluginList;
class sgINode;
class sgLight;

class sgLightSet
{
public:
    struct Entry
    {
        float weight;
        sgLight* light; // not owned
    };

    void Reset() { m_entries.clear(), m_dirty = 1; }
    void Add(float weight, sgLight* light) { m_entries.push_back({weight, light}), m_dirty = 1; }
    // Appends every active light of the list (nodes of other classes are skipped) whose influence on
    // the sphere is above 0. The set is not emptied first.
    void Update(const kxVector<sgINode*>& lights, const mmSphere& worldSphere);
    // The lights the device gets, in order: after a change the entries are sorted (strongest first)
    // by the next pass-1 call only. Inactive lights are skipped; an enabled light with a texture
    // counts against the second limit, one without against the first, a shadow caster against the
    // shadow limit instead.
    void Choose(const dispPluginList& context, kxVector<sgLight*>& out);
    // Choose, then the device's lights become the chosen ones. The group is the drawer's
    // fixed-function byte: group 1 also switches the device's fixed-function lights, group 0 (a
    // shader that reads the light lists itself) leaves them alone. Without a device nothing is sent.
    void UpdateRenderDevice(const dispPluginList& context, uint8_t group);
    void UpdateRenderDevice(const dispPluginList& context, dispDev& device, bool apply = true);

    const kxVector<Entry>& GetEntries() const { return m_entries; }
    bool IsDirty() const { return m_dirty != 0; }

private:
    kxVector<Entry> m_entries;
    kxVector<sgLight*> m_chosen; // UpdateRenderDevice's choice, kept so that a draw allocates nothing
    uint8_t m_dirty = 0;
};
