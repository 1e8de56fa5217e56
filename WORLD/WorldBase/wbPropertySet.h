#pragma once
// A list of value descriptors (wbProperty) for inspection tools, carried by the interface panels and
// every manager. Recording is governed by one global switch, off at start-up; while it is off (the
// program's state: nothing turns it on) every set stays empty and its operations change nothing.
// The owner declares its values (Add) and attaches observers by name.
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldBase/wbPropertyObserver.h"

#include <cstdint>

class kxStreamIO;
class wbProperty;

class wbPropertySet
{
public:
    wbPropertySet(); // empty; with recording on, room for 65 descriptors is reserved
    virtual ~wbPropertySet(); // deletes the descriptors
    wbPropertySet(const wbPropertySet&) = delete;
    wbPropertySet& operator=(const wbPropertySet&) = delete;

    // Called by the managers' level serialisation; does nothing.
    virtual void LevelSerialize(kxStreamIO& stream, uint32_t version);

    // With recording on, appends a descriptor of that name, type code, address, edit mode and size
    // (-1: none); otherwise nothing.
    void Add(const char* name, void* address, int32_t typeCode, uint8_t mode, int32_t size);
    // With recording on, adds {callback, user, "Not use", name, ""} to the first descriptor of that
    // name (exact comparison); a name without descriptor adds nothing. Always true.
    bool AddObserver(const char* name, wbPropertyObserverCallback callback, void* user);

    uint32_t GetCount() const { return static_cast<uint32_t>(m_descriptors.size()); }
    const wbProperty* Get(uint32_t i) const { return i < m_descriptors.size() ? m_descriptors[i] : nullptr; }

    static void s_SetRecording(bool on); // the global switch (inspection tools, tests)
    static bool s_IsRecording();

private:
    kxVector<wbProperty*> m_descriptors; // owned
};
