/*
 * Turns stored link records into event keys and, when a motion's events arrive, moves linked nodes
 * of the current actor under new parents. CreateKey fills the keys that OnEvents casts back, so
 * both must agree on sgActorLCKey. Keys are applied in list order, each seeing the hierarchy left
 * by the one before.
 */
#include "KXLIB/SceneObject/sgActorLCHandler.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Motion/motSeqManager.h"
#include "KXLIB/Motion/motTrackRecord.h"
#include "KXLIB/SceneObject/sgActor.h"

namespace
{
// The first entry whose name matches wins; null when none does.
sgINode* FindLinked(const sgActor& actor, const kxString& name)
{
    for (int32_t i = 0; i < actor.GetLinkedNodeCount(); ++i)
        if (motSameName(actor.GetLinkedNode(i).name, name))
            return actor.GetLinkedNode(i).node;
    return nullptr;
}

// True when node is ancestor itself or lies below it.
bool IsWithin(const sgINode* node, const sgINode* ancestor)
{
    for (const sgINode* n = node; n; n = n->GetParent())
        if (n == ancestor)
            return true;
    return false;
}
} // namespace

// A null record still gives a key, with its fields at their defaults, scale (1, 1, 1) among them.
motSeqEventKey* sgActorLCHandler::CreateKey(const void* record)
{
    const auto* target = static_cast<const motLinkTarget*>(record);
    auto* key = new sgActorLCKey;
    key->kind = 1;
    if (target)
    {
        key->ownerName = target->ownerName;
        key->parentName = target->parentName;
        key->position = target->position;
        key->rotation = target->rotation;
        key->scale = target->scale;
    }
    return key;
}

void sgActorLCHandler::OnEvents(sgActor*, const kxVector<motSeqEventKey*>& keys)
{
    // The actor argument is unused: s_SetCurrentActor must have run first, or the events do
    // nothing.
    sgActor* actor = s_currentActor;
    if (!IsEnabled() || !actor)
        return;
    for (const motSeqEventKey* event : keys)
    {
        const auto* key = static_cast<const sgActorLCKey*>(event);
        sgINode* parent = FindLinked(*actor, key->parentName);
        sgINode* child = FindLinked(*actor, key->ownerName);
        if (!parent || !child)
            continue;
        // Such a link would close a loop in the parent chain, and walks up to a null parent, like
        // the one in IsWithin, would never end.
        if (IsWithin(parent, child))
        {
            kxERROR(kxERR_WARNING, "link constraint of <%s>: <%s> lies below it, the link is refused",
                    key->ownerName.GetText(), key->parentName.GetText());
            continue;
        }
        if (parent->GetClassId() == sgCLASS_ROOT)
        {
            // Read before SetParent, while the old parent still determines the world placement.
            const mmMatrix44 world = child->GetWorldMatrix();
            child->SetLocalMatrix(world);
        }
        else
        {
            mmMatrix44 local;
            local.SetTransform(key->position, key->rotation, key->scale);
            child->SetLocalMatrix(local);
        }
        child->SetParent(parent);
    }
}
