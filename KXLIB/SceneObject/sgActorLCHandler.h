#pragma once
// The link constraints of motions: events that attach a prop (a hose, a victim) to a bone of the
// actor, or release it to the world, at a given frame. Registered as "LinkConstraint" with the motion
// sequence manager (by the graph helper); the actor names itself current and enables or disables the
// handler just before it runs its events, so one actor at a time uses it (main thread).
#include "KXLIB/Motion/motSeqEventHandler.h"
#include "KXLIB/Motion/motSeqEventKey.h"
#include "KXLIB/math/mmPnt3.h"
#include "KXLIB/math/mmQuaternion.h"

class sgActor;

// Kind 1: the owner (the node constrained) goes under the parent ("ROOT": the scene root) at the
// key's offset.
struct sgActorLCKey : motSeqEventKey
{
    kxString ownerName;
    kxString parentName;
    mmPnt3<float> position;
    mmQuaternion rotation;
    mmPnt3<float> scale{1.0f, 1.0f, 1.0f};
};

class sgActorLCHandler : public motSeqEventHandler
{
public:
    sgActorLCHandler() : motSeqEventHandler("LinkConstraint") {}

    // A key copied from a stored link target (motLinkTarget, owner and parent names filled).
    motSeqEventKey* CreateKey(const void* record) override;
    // For each key: the parent and the owner among the current actor's linked nodes (by name,
    // without case); with both, the owner takes the key's offset from the parent (the scene root:
    // it keeps its world placement) and moves under it. A key that would put a node under itself or
    // under one of its own descendants is refused with a report. Nothing while disabled.
    void OnEvents(sgActor* actor, const kxVector<motSeqEventKey*>& keys) override;

    static void s_SetCurrentActor(sgActor* actor) { s_currentActor = actor; }
    static sgActor* s_GetCurrentActor() { return s_currentActor; }

private:
    static inline sgActor* s_currentActor = nullptr;
};
