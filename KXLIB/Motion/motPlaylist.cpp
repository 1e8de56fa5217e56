// The play list, its layers and its blend set.
#include "KXLIB/Motion/motPlaylist.h"

#include "KXLIB/Core/kxError.h"
#include "PLATFORM/System/plDebugOutput.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>

// A marker matched by exact equality, so it has to be passed on unchanged; it is not a length to
// add to a clock.
const float motPlaylist::NO_BLEND = FLT_MAX;

namespace
{
// A missing motion counts as length 0, which also stops the stepping loop in Advance, so the list
// stays on such an entry.
float EndMs(const std::shared_ptr<motActorMotion>& motion)
{
    return motion ? motion->GetEndMs() : 0.0f;
}

bool Reversed(int32_t mode)
{
    return mode == motPLAY_ONCE_REVERSED || mode == motPLAY_REVERSED;
}

// printf into text in the "C" locale, whatever the process's locale.
template <class... Args>
void FormatC(kxString& text, const char* format, Args... args)
{
    // The decimal point follows the locale. uselocale switches the calling thread only, and the
    // previous locale must be back in place before freelocale, which may not free one in use. If
    // newlocale fails, the text is formatted in the current locale; output beyond 255 characters
    // is cut.
    const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    const locale_t previous = c ? uselocale(c) : static_cast<locale_t>(0);
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), format, args...);
    if (c)
    {
        uselocale(previous);
        freelocale(c);
    }
    text += buffer;
}
} // namespace

void motLayer::Push(const motPlayEntry& entry)
{
    // Only an idle layer has its cursor moved, so queuing does not interrupt an entry that is
    // playing.
    const bool idle = m_cursor == m_entries.end();
    m_entries.push_back(entry);
    if (idle)
        m_cursor = m_entries.begin();
}

void motLayer::Remove(Cursor entry)
{
    if (entry == m_entries.end())
        return;
    // The cursor must leave the entry before the erase, or it would refer to a destroyed element.
    // The caller then places it anew, as SkipToNext does.
    if (m_cursor == entry)
        m_cursor = m_entries.end();
    m_entries.erase(entry);
}

void motLayer::Clear()
{
    m_entries.clear();
    m_cursor = m_entries.end();
}

void motBlendSet::Reset()
{
    // Slot 0 is the motion Apply attached the others to, so its blend list is cleared while the
    // slot still holds it.
    if (m_slots[0].motion)
        m_slots[0].motion->ClearBlend();
    for (Slot& slot : m_slots)
        slot = Slot();
    m_count = 0;
}

bool motBlendSet::Add(const std::shared_ptr<motActorMotion>& motion, float timeMs, float weight)
{
    if (m_count >= SLOTS)
        return false;
    // The order of calls matters: the first motion added becomes the base in Apply, which is why
    // Update adds the current entry before the outgoing one.
    m_slots[m_count++] = Slot{weight, timeMs, motion};
    return true;
}

void motBlendSet::Apply()
{
    const std::shared_ptr<motActorMotion>& base = m_slots[0].motion;
    if (m_count == 0 || !base)
        return;
    // Clearing first keeps a second Apply from attaching the same motions twice. The weight of
    // slot 0 is not used here: the base takes what the others leave, so an outgoing weight of 0.75
    // stands for a current weight of 0.25.
    base->ClearBlend();
    base->SetTime(m_slots[0].time);
    for (int i = 1; i < m_count; ++i)
        if (m_slots[i].motion)
            base->AddBlend(*m_slots[i].motion, m_slots[i].time, m_slots[i].weight);
}

void motBlendSet::Dump(kxString& text) const
{
    for (int i = 0; i < m_count; ++i)
        FormatC(text, "motion = %p t = %6.1f W = %1.2f\t", static_cast<const void*>(m_slots[i].motion.get()),
                static_cast<double>(m_slots[i].time), static_cast<double>(m_slots[i].weight));
}

motPlaylist::motPlaylist(float timeMs) : m_time(timeMs), m_blendSet(kxMakeHeapOwner<motBlendSet>(kxHEAP_DEFAULT)) {}

// Next indexes the layers without this check, so its callers need a valid layer beforehand.
bool motPlaylist::ValidLayer(int layer) const
{
    if (layer >= 0 && layer < LAYERS)
        return true;
    kxERROR(kxERR_ASSERT, "play list has no layer %d", layer);
    return false;
}

motLayer::Cursor motPlaylist::Next(int layer, motLayer::Cursor entry)
{
    motLayer& l = m_layers[layer];
    if (entry != l.End())
        ++entry;
    // With cycling on, the end position comes back only for an empty layer, where Begin equals
    // End; a single entry is followed by itself.
    if (entry == l.End() && m_cycle == 1)
        return l.Begin();
    return entry;
}

void motPlaylist::Queue(int layer, const motPlayEntry& entry)
{
    if (!ValidLayer(layer))
        return;
    motLayer& top = m_layers[0];
    // While layer 0 is idle, a fade left by a stop or by the end of the list gets its end time
    // from now. At 3000 ms, an entry with a blend time of 200 ends a NO_BLEND fade at 3200; a
    // given duration of 500 would end it at 3500. This has to precede Push, which moves the cursor
    // off the end.
    if (top.GetCursor() == top.End())
        m_blendOut.endTime = m_time + (m_blendOut.duration != NO_BLEND ? m_blendOut.duration : entry.blendTime);
    if (top.IsEmpty())
        m_current = m_previousCurrent = 0.0f;
    m_layers[layer].Push(entry);
}

void motPlaylist::SetBlendOut(const std::shared_ptr<motActorMotion>& motion, float endTime, float motionTime,
                              int32_t mode, float duration)
{
    // A fade whose end is not ahead of the clock is dropped, so a blend time of 0 gives a hard
    // cut. NO_BLEND is exempt, as its callers pass the current time as the end.
    if (!motion || (m_time >= endTime && duration != NO_BLEND))
    {
        m_blendOut = BlendOut();
        return;
    }
    const float end = motion->GetEndMs();
    m_blendOut.motion = motion;
    m_blendOut.endTime = endTime;
    m_blendOut.duration = duration;
    m_blendOut.playMode = mode;
    m_blendOut.motionTime = motionTime < 0.0f ? 0.0f : (motionTime > end ? end : motionTime);
}

motLayer::Cursor motPlaylist::Advance(float& timeMs, motLayer::Cursor from)
{
    motLayer& layer = m_layers[0];
    m_advanced = false;
    m_updated = true;
    float delta = timeMs - m_time;
    // Time running backwards restarts the current entry at 0 and drops the fade.
    if (delta < 0.0f)
    {
        m_time = timeMs;
        delta = 0.0f;
        m_current = m_previousCurrent = 0.0f;
        m_blendOut = BlendOut();
    }
    if (timeMs < 0.0f)
    {
        // timeMs is a reference, so Update also stores the corrected 0 as the list's time.
        timeMs = m_time = delta = 0.0f;
        m_current = m_previousCurrent = 0.0f;
        m_blendOut = BlendOut();
    }
    if (from == layer.End())
        return from;
    // m_time and m_previousCurrent still hold the last update's values here; Update replaces them
    // only after this method returns.
    m_current = m_previousCurrent + delta;
    float length = EndMs(from->motion);
    // The last entry gets one update just short of its end: with a length of 1000, 990 + 16
    // becomes 999.999. The next step past the end finds m_previousCurrent already at that mark, so
    // the entry then runs out.
    if (from->playMode == motPLAY_ONCE && m_current >= length && Next(0, from) == layer.End() &&
        length - 0.001f > m_previousCurrent)
        m_current = length - 0.001f;

    motLayer::Cursor cursor = from;
    // A cycling list of very short entries would go round for a long time: after as many steps as two
    // rounds, the time left is folded into the current entry.
    uint32_t steps = 2 * layer.GetCount() + 2;
    // Time left over carries into the following entries: 250 ms over entries of 100 ms each ends
    // 50 ms into the third. A looping entry keeps the remainder instead, 2300 over 1000 giving
    // 300.
    while (length != 0.0f && m_current > length)
    {
        if (cursor->playMode == motPLAY_LOOP || steps-- == 0)
        {
            m_current = length < FLT_MAX ? std::fmod(m_current, length) : 0.0f;
            break;
        }
        cursor = Next(0, cursor);
        m_advanced = true;
        if (cursor == layer.End())
            break;
        const float next = EndMs(cursor->motion);
        m_current -= length;
        length = next;
    }

    // The list has run out: the motion is frozen at the last time shown, without an end until
    // Queue sets one.
    if (cursor == layer.End())
        SetBlendOut(from->motion, m_time, m_previousCurrent, from->playMode, NO_BLEND);
    else
    {
        if (m_blendOut.motion && timeMs >= m_blendOut.endTime)
            m_blendOut = BlendOut();
        // An entry that repeats the same motion starts no fade. Otherwise the fade starts from the
        // entry shown last, even if several short ones were passed in this step.
        if (cursor->motion != from->motion)
            SetBlendOut(from->motion, m_time + cursor->blendTime, m_previousCurrent, from->playMode,
                        cursor->blendTime);
    }
    return cursor;
}

void motPlaylist::Update(float timeMs)
{
    m_blendSet->Reset();
    motLayer& layer = m_layers[0];
    const motLayer::Cursor cursor = Advance(timeMs, layer.GetCursor());
    layer.SetCursor(cursor);
    if (cursor != layer.End())
    {
        const motPlayEntry& entry = *cursor;
        const bool fading = !layer.IsEmpty() && m_blendOut.motion;
        float w = 1.0f;
        // With a blend time of 200 and 50 ms played, the entry weighs 0.25 and the outgoing motion
        // 0.75. A motion that is also the outgoing one gets full weight below, as it has nothing
        // to mix with.
        if (fading && entry.blendTime > 0.0f)
            w = std::fmin(1.0f, m_current / entry.blendTime);
        // Reversed entries run on the same forward clock and are mirrored only here: 300 ms into
        // 1000 is sampled at 700.
        const float t = Reversed(entry.playMode) ? EndMs(entry.motion) - m_current : m_current;
        m_blendSet->Add(entry.motion, t, entry.motion == m_blendOut.motion ? 1.0f : w);
        if (fading && m_blendOut.motion != entry.motion)
        {
            const float outT = Reversed(m_blendOut.playMode) ? EndMs(m_blendOut.motion) - m_blendOut.motionTime
                                                             : m_blendOut.motionTime;
            m_blendSet->Add(m_blendOut.motion, outT, 1.0f - w);
        }
    }
    m_previousCurrent = m_current;
    m_time = timeMs;
}

void motPlaylist::Stop(int layer, float blendMs)
{
    if (!ValidLayer(layer))
        return;
    motLayer& l = m_layers[layer];
    if (m_layers[0].IsEmpty())
        return; // an idle play list stops nothing: entries waiting on layer 1 stay
    // An empty layer (layer 1 while layer 0 plays) has no entry to fade out. Nothing else is done
    // either: resetting the clocks would restart the entry layer 0 is playing, for a stop of nothing.
    if (l.IsEmpty())
        return;
    const float end = blendMs == NO_BLEND ? m_time : m_time + blendMs;
    if (l.GetCursor() != l.End())
    {
        const motPlayEntry& entry = *l.GetCursor();
        SetBlendOut(entry.motion, end, m_current, entry.playMode, blendMs);
    }
    else
    {
        // The layer has played out, so the fade starts from the last frame of its last entry.
        const motPlayEntry& entry = l.Back();
        SetBlendOut(entry.motion, end, entry.motion ? entry.motion->GetLastFrameMs() : 0.0f, entry.playMode,
                    blendMs);
    }
    // The clocks and the layer are reset last, because the fade above reads m_current and an entry
    // that Clear destroys.
    m_current = m_previousCurrent = 0.0f;
    l.Clear();
}

void motPlaylist::SkipToNext(int layer, float blendMs)
{
    m_advanced = true;
    if (!ValidLayer(layer))
        return;
    motLayer& l = m_layers[layer];
    if (m_layers[0].IsEmpty() || l.GetCursor() == l.End())
        return;
    const motLayer::Cursor entry = l.GetCursor();
    const motLayer::Cursor next = Next(layer, entry);
    if (next == l.End())
    {
        // Only the first skip after an update sets the fade. Entries passed by further skips in
        // the same frame were never shown, so the fade keeps the motion that was.
        if (m_updated)
            SetBlendOut(entry->motion, blendMs == NO_BLEND ? m_time : m_time + blendMs, m_previousCurrent,
                        entry->playMode, blendMs);
    }
    else
    {
        const float d = blendMs != NO_BLEND ? blendMs : next->blendTime;
        if (m_updated)
            SetBlendOut(entry->motion, m_time + d, m_current, entry->playMode, d);
    }
    m_current = m_previousCurrent = 0.0f;
    m_updated = false;
    // next was taken before the removal, since a removed entry cannot be stepped from. With
    // cycling on, entries stay for the next round, and next may even be this same entry.
    if (m_cycle != 1)
        l.Remove(entry);
    l.SetCursor(next);
}

uint32_t motPlaylist::GetNodeNameCount()
{
    uint32_t count = 0;
    for (const motPlayEntry& entry : m_layers[0].GetEntries())
        count += entry.motion ? entry.motion->GetNodeNameCount() : 0;
    return count;
}

const kxString& motPlaylist::GetNodeName(uint32_t index)
{
    for (const motPlayEntry& entry : m_layers[0].GetEntries())
    {
        const uint32_t count = entry.motion ? entry.motion->GetNodeNameCount() : 0;
        // The index is counted down motion by motion, in the order GetNodeNameCount adds them:
        // with 3 and 2 names, index 4 becomes index 1 of the second motion.
        if (index < count)
            return entry.motion->GetNodeName(index);
        index -= count;
    }
    kxERROR(kxERR_ASSERT, "required actor index wasn't found in the playlist");
    motLayer& layer = m_layers[0];
    if (!layer.IsEmpty() && layer.Begin()->motion && layer.Begin()->motion->GetNodeNameCount() > 0)
        return layer.Begin()->motion->GetNodeName(0);
    return m_emptyName;
}

void motPlaylist::Dump()
{
    kxString text;
    FormatC(text, "Current = %6.1f, fTime = %6.1f nSlots = %d\t", static_cast<double>(m_current),
            static_cast<double>(m_time), static_cast<int>(m_layers[0].GetCount()));
    plDebugOutput(text.GetText());
    kxString slots;
    m_blendSet->Dump(slots);
    slots += "\n";
    plDebugOutput(slots.GetText());
}

const std::shared_ptr<motActorMotion>& motPlaylist::GetCurrentMotion()
{
    motLayer& layer = m_layers[0];
    // m_null gives the returned reference something to refer to when no entry is current.
    return layer.GetCursor() == layer.End() ? m_null : layer.GetCursor()->motion;
}
