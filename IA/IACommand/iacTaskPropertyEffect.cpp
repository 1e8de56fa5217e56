/*
 * Changes a float property of an entity at a constant rate, step by step, towards a limit. Create
 * checks that the property exists and is a float, but keeps just the UID and the names; Process
 * finds it anew through FindProperty on each step, so an entity deleted meanwhile ends the task
 * instead of leaving a stale pointer. The stop flags decide whether reaching the limit, the
 * elapsed duration or either one ends it.
 */
#include "IA/IACommand/iacTaskPropertyEffect.h"

#include "KXLIB/Core/kxStreamIO.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <string>

namespace
{
// The value after one step of rate x dt, held at the limit it reaches (from below when the rate is
// positive, from above otherwise); reached tells whether it did.
float Advance(float value, float rate, float dt, float limit, bool& reached)
{
    const float next = value + rate * dt;
    // From 98 at rate 10 and dt 0.5, next is 103, so a limit of 100 is reached and returned. A
    // value already past the limit is brought back to it as well.
    reached = rate > 0.0f ? next >= limit : next <= limit;
    return reached ? limit : next;
}
} // namespace

void iacTaskPropertyEffect::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    const char* group = nullptr;
    const char* name = nullptr;
    args.ReadUID(m_target);
    args.ReadString(group);
    args.ReadString(name);
    args.ReadReal(m_rate);
    args.ReadInt(m_stopFlags);
    args.ReadReal(m_limit);
    args.ReadReal(m_duration);
    ReadBlocking(args);
    // A null string becomes empty text, so the lookup and the messages below have text to work
    // with.
    m_group = group ? group : "";
    m_name = name ? name : "";
    weEntity* entity = s_FindEntity(m_target);
    if (args.HasFailed() || !entity)
    {
        SetError(ERROR_FAILED, "iacTaskPropertyEffect::Create - failed");
        return;
    }
    wpProperty* property = nullptr;
    if (!entity->GetPropertySet()->FindProperty(&property, m_group.GetText(), m_name.GetText()) || !property)
    {
        const std::string text = "iacTaskPropertyEffect::Create - Actor " + std::to_string(m_target) +
                                 " - unknown property '" + m_group.GetText() + "." + m_name.GetText() + "'";
        SetError(ERROR_FAILED, text.c_str());
        return;
    }
    if (property->GetTypeCode() != wpPROPERTY_F32)
    {
        const std::string text = "iacTaskPropertyEffect::Create - Actor " + std::to_string(m_target) +
                                 " - property '" + m_group.GetText() + "." + m_name.GetText() +
                                 "' is not a property of type FLOAT";
        SetError(ERROR_FAILED, text.c_str());
    }
}

wbF32Property* iacTaskPropertyEffect::FindProperty() const
{
    weEntity* entity = s_FindEntity(m_target);
    wpProperty* property = nullptr;
    // The type is checked again here because the cast below relies on it.
    if (!entity || !entity->GetPropertySet()->FindProperty(&property, m_group.GetText(), m_name.GetText()) ||
        !property || property->GetTypeCode() != wpPROPERTY_F32)
        return nullptr;
    return static_cast<wbF32Property*>(property);
}

void iacTaskPropertyEffect::Process(const cglSFrameInfo* step)
{
    if (!m_running)
        return;
    wbF32Property* property = FindProperty();
    if (!property)
    {
        Stop(); // the entity or its property has gone: nothing left to change
        return;
    }
    // Without step data no time passes, though the value is still held at the limit.
    const float dt = step ? step->dt : 0.0f;
    bool reached = false;
    property->SetValue(Advance(property->GetValue(), m_rate, dt, m_limit, reached));
    // Without this flag the value stays at the limit while the task runs on, writing it again on
    // each step.
    if ((m_stopFlags & STOP_AT_LIMIT) && reached)
    {
        Stop();
        return;
    }
    m_elapsed += dt;
    // A duration of 2 with steps of 0.5 ends on the fourth step, after that step's change has been
    // applied.
    if ((m_stopFlags & STOP_AFTER_DURATION) && m_elapsed >= m_duration)
        Stop();
}

bool iacTaskPropertyEffect::SerializeOwnState(kxStreamIO& stream)
{
    // The order of these values is the stream's layout, and the chain ends at the first one that
    // fails.
    return stream.Move(m_rate) && stream.Move(m_stopFlags) && stream.Move(m_limit) && stream.Move(m_duration) &&
           stream.Move(m_elapsed);
}
