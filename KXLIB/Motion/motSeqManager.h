#pragma once
// The registry of motion event handlers by name (compared without case). One instance per engine,
// made with the engine's banks and published with s_Set before any motion loads; a motion loaded
// while there is none has no events.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Motion/motSeqEventHandler.h"

#include <memory>

class motSeqManager
{
public:
    static constexpr const char* LINK_CONSTRAINT = "LinkConstraint";

    // Takes the handler; one named "LinkConstraint" (any case) also becomes the link-constraint handler.
    void Register(motSeqEventHandler* handler);
    // A new track of the first handler of that name; null when none is registered.
    motSeqTrack* CreateTrack(const kxString& name);
    // A new key of that handler at time, from record; null when none is registered.
    motSeqEventKey* CreateKey(const kxString& name, float time, const void* record);
    void EnableLinkConstraints();
    void DisableLinkConstraints();
    motSeqEventHandler* GetLinkConstraintHandler() const { return m_linkConstraint; }
    motSeqEventHandler* Find(const kxString& name) const;

    static void s_Set(motSeqManager* manager);
    static motSeqManager* s_Get();

private:
    kxVector<std::unique_ptr<motSeqEventHandler>> m_handlers;
    motSeqEventHandler* m_linkConstraint = nullptr;
};

// Names compared as motions compare them: ASCII letters without case, two empty names equal.
bool motSameName(const kxString& a, const kxString& b);
