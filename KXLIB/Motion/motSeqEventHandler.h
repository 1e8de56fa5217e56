#pragma once
// A receiver of timed motion events, registered by name with the motion sequence manager: it makes the
// keys and tracks of its channels when a motion loads, and gets the keys an actor passes over.
// Handlers live on the default heap, whoever makes them.
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/Base/kxSharedCountAllocator.h"
#include "KXLIB/Core/kxVector.h"

#include <memory>

class motSeqTrack;
class sgActor;
struct motSeqEventKey;

class motSeqEventHandler : public kxHeapObject<kxHEAP_DEFAULT>
{
public:
    // Answers the handler while it lives. Tracks keep one instead of the handler itself: motions
    // (in the process-wide motion bank, or held by actors) may outlive the sequence manager that owns
    // the handler, and their tracks then go quiet instead of calling a destroyed handler.
    using Link = std::weak_ptr<motSeqEventHandler*>;

    explicit motSeqEventHandler(const char* name)
        : m_name(name), m_self(std::allocate_shared<motSeqEventHandler*>(kxSharedCountAllocator<motSeqEventHandler*>(), this))
    {
    }
    motSeqEventHandler(const motSeqEventHandler&) = delete;
    motSeqEventHandler& operator=(const motSeqEventHandler&) = delete;

    // A new key from a stored record (a motLinkTarget for link constraints, the event text, a
    // const kxString, for the others); its time is set by the manager.
    virtual motSeqEventKey* CreateKey(const void* record) = 0;
    // A new track bound to this handler.
    virtual motSeqTrack* CreateTrack();
    // The keys, in time order, that an actor passed over; actor may be null.
    virtual void OnEvents(sgActor* actor, const kxVector<motSeqEventKey*>& keys) = 0;
    virtual const kxString& GetName() const { return m_name; }
    virtual ~motSeqEventHandler() = default;

    Link GetLink() const { return m_self; }
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

protected:
    kxString m_name;
    bool m_enabled = true;

private:
    std::shared_ptr<motSeqEventHandler*> m_self; // expires with the handler
};
