#pragma once
// Base of every persistent world object (entities, components, managers, properties, grids): its
// unique id (UID) and the UID group the id belongs to, the number of entity lists that hold it, and
// the observers told when it dies. Its block (version 1) is 17 bytes:
//   BEGIN tag, version (u8), UID (u32), group (i32), END tag.
// An object that had no UID (group -1 or UID 0) and reads one is entered in its group's UID map, so
// that wbUIDController::FindObject finds it; destroying the object removes it from there again.
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldBase/wbObjectObserver.h"

#include <cstdint>

class kxStreamIO;

class wbObject : public wbObjectObserver
{
public:
    static constexpr uint8_t VERSION = 1; // block version written

    wbObject(); // group -1, UID 0, list count 0, no observers
    // Tells every observer (in list order; an observer may remove itself meanwhile), then makes the
    // UID map entry that refers to this object refer to none (the key stays).
    virtual ~wbObject();
    wbObject(const wbObject&) = delete;
    wbObject& operator=(const wbObject&) = delete;

    virtual void SetGroup(int32_t group) { m_group = group; } // index of the UID group, -1 none
    // Reads (stream direction 1) or writes the object's block. The version argument is the caller's,
    // handed to nested objects; this block has none. A stored group that the UID controller does not
    // have is reported and read as -1. An object that had a UID is not entered under the one it reads,
    // and its entry under the former one stops referring to it. Returns false when a transfer came up
    // short (the stream ended); the UID and group change only once both have been read.
    [[nodiscard]] virtual bool Serialize(kxStreamIO& stream, uint32_t version);

    int32_t GetGroup() const { return m_group; }
    uint32_t GetUID() const { return m_uid; } // 0: none
    void SetUID(uint32_t uid) { m_uid = uid; } // for creators that know the id; enters nothing

    // Entity lists that hold the object: they count themselves in and out.
    uint32_t GetListCount() const { return m_listCount; }
    void IncListCount() { ++m_listCount; }
    void DecListCount() { m_listCount = m_listCount ? m_listCount - 1 : 0; } // not below 0

    void AddObserver(wbObjectObserver* observer);    // appended; null is ignored
    void RemoveObserver(wbObjectObserver* observer); // every entry of it; absent: nothing
    const kxVector<wbObjectObserver*>& GetObservers() const { return m_observers; }

private:
    int32_t m_group;
    uint32_t m_uid;
    uint32_t m_listCount;
    kxVector<wbObjectObserver*> m_observers; // not owned
};
