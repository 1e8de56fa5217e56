#pragma once
// A receiver of timed motion events, registered by name with the motion sequence manager: it makes the
// keys and tracks of its channels when a motion loads, and gets the keys an actor passes over.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

class motSeqTrack;
class sgActor;
struct motSeqEventKey;

class motSeqEventHandler
{
public:
    explicit motSeqEventHandler(const char* name) : m_name(name) {}

    // A new key from a stored record (a motLinkTarget for link constraints, the event text, a
    // const kxString, for the others); its time is set by the manager.
    virtual motSeqEventKey* CreateKey(const void* record) = 0;
    // A new track bound to this handler.
    virtual motSeqTrack* CreateTrack();
    // The keys, in time order, that an actor passed over; actor may be null.
    virtual void OnEvents(sgActor* actor, const kxVector<motSeqEventKey*>& keys) = 0;
    virtual const kxString& GetName() const { return m_name; }
    virtual ~motSeqEventHandler() = default;

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

protected:
    kxString m_name;
    bool m_enabled = true;
};
