/*
 * Reads typed argument slots in order and moves whole lists to and from a save stream. A Reader
 * walks the list through Next, which checks kinds and sets the sticky failure; the Read methods
 * turn its answer into a value, or a neutral one on failure, so a creator can read everything and
 * ask HasFailed once. Save and Load share one layout, and their switches must stay in step with
 * EKind, whose numbers are the kind bytes stored.
 */
#include "SIMU/SimuBase/sbArgList.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"

// Callers that accept a single kind pass it twice. The returned pointer leads into the list's own
// storage, so it holds only until the list changes.
const sbArgList::Value* sbArgList::Reader::Next(EKind kind, EKind alternative)
{
    if (m_next >= m_list.GetCount())
    {
        m_failed = true; // read past the end
        return nullptr;
    }
    // The index moves on before the kind is tested: a mismatch in slot 1 still leaves slot 2 for
    // the next call.
    const Value* v = &m_list.Get(m_next++);
    if (v->index() != kind && v->index() != alternative)
    {
        m_failed = true; // the slot stays consumed: the following ones keep their places
        return nullptr;
    }
    return v;
}

bool sbArgList::Reader::ReadInt(int32_t& out)
{
    const Value* v = Next(INT, UID);
    // std::get throws on the wrong alternative, so the index decides which one is fetched. A UID
    // of 0xFFFFFFFF comes out as -1.
    out = !v ? 0 : v->index() == INT ? std::get<INT>(*v) : static_cast<int32_t>(std::get<UID>(*v));
    return v != nullptr;
}

bool sbArgList::Reader::ReadUID(uint32_t& out)
{
    const Value* v = Next(UID, INT);
    out = !v ? 0u : v->index() == UID ? std::get<UID>(*v) : static_cast<uint32_t>(std::get<INT>(*v));
    return v != nullptr;
}

bool sbArgList::Reader::ReadReal(float& out)
{
    const Value* v = Next(REAL, FLOAT4);
    out = !v ? 0.0f : v->index() == REAL ? static_cast<float>(std::get<REAL>(*v)) : std::get<FLOAT4>(*v);
    return v != nullptr;
}

bool sbArgList::Reader::ReadFloat4(float& out)
{
    const Value* v = Next(FLOAT4, FLOAT4);
    out = v ? std::get<FLOAT4>(*v) : 0.0f;
    return v != nullptr;
}

bool sbArgList::Reader::ReadString(const char*& out)
{
    out = nullptr;
    const Value* v = Next(STRING, POINTER);
    // Next lets any POINTER slot through, so the null test has to follow here; the slot is
    // consumed either way.
    if (v && v->index() == POINTER && std::get<POINTER>(*v))
    {
        m_failed = true; // only a null pointer stands for "no text"
        return false;
    }
    if (v && v->index() == STRING)
        out = std::get<STRING>(*v);
    return v != nullptr;
}

bool sbArgList::Reader::ReadPointer(const void*& out)
{
    const Value* v = Next(POINTER, POINTER);
    out = v ? std::get<POINTER>(*v) : nullptr;
    return v != nullptr;
}

bool sbArgList::Reader::ReadPoint(mmPnt3<float>& out)
{
    const Value* v = Next(POINT, POINT);
    out = v ? std::get<POINT>(*v) : mmPnt3<float>();
    return v != nullptr;
}

bool sbArgList::Reader::ReadMatrix(mmMatrix44& out)
{
    const Value* v = Next(MATRIX, MATRIX);
    out = v ? std::get<MATRIX>(*v) : mmMatrix44();
    return v != nullptr;
}

bool sbArgList::Reader::ReadPose(sbSPosition& out)
{
    const Value* v = Next(POSE, POSE);
    out = v ? std::get<POSE>(*v) : sbSPosition();
    return v != nullptr;
}

bool sbArgList::Save(kxStreamIO& stream) const
{
    // A pass of its own ahead of the first write, so a refused list leaves the stream untouched.
    for (const Value& v : m_values)
        if (v.index() == POINTER)
            return false; // an address means nothing in another run
    uint32_t count = GetCount();
    if (!stream.Move(count))
        return false;
    for (const Value& v : m_values)
    {
        uint8_t kind = static_cast<uint8_t>(v.index());
        if (!stream.Move(kind))
            return false;
        bool ok = true;
        switch (kind)
        {
        case INT: { int32_t x = std::get<INT>(v); ok = stream.Move(x); break; }
        case UID: { uint32_t x = std::get<UID>(v); ok = stream.Move(x); break; }
        case REAL: { double x = std::get<REAL>(v); ok = stream.Move(x); break; }
        case FLOAT4: { float x = std::get<FLOAT4>(v); ok = stream.Move(x); break; }
        case STRING:
        {
            // A null text is a 0 flag; a text is 1 and the text.
            const char* text = std::get<STRING>(v);
            uint8_t present = text ? 1 : 0;
            kxString copy(text ? text : "");
            ok = stream.Move(present) && (!present || stream.MoveText(copy, TEXT_LIMIT, "argument text"));
            break;
        }
        case POINT: { mmPnt3<float> x = std::get<POINT>(v); ok = stream.Move(x); break; }
        case MATRIX: { mmMatrix44 x = std::get<MATRIX>(v); ok = stream.Move(x); break; }
        case POSE: { sbSPosition x = std::get<POSE>(v); ok = stream.Move(x); break; }
        default: ok = false; break;
        }
        if (!ok)
            return false;
    }
    return true;
}

bool sbArgList::Load(kxStreamIO& stream, std::deque<kxString>& texts)
{
    m_values.clear();
    uint32_t count = 0;
    // Two bytes are the least a slot takes: its kind and the flag of a null text. The count is
    // tested before reserve, so that a damaged one does not ask for a huge block.
    if (!stream.Move(count) || !stream.CanRead(2, count, "argument list"))
        return false;
    m_values.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t kind = 0;
        if (!stream.Move(kind))
            return false;
        bool ok = true;
        switch (kind)
        {
        // The type of x picks the Add overload, so each case must declare the exact type of its
        // kind: an int32_t under UID would yield an INT slot.
        case INT: { int32_t x = 0; ok = stream.Move(x); Add(x); break; }
        case UID: { uint32_t x = 0; ok = stream.Move(x); Add(x); break; }
        case REAL: { double x = 0.0; ok = stream.Move(x); Add(x); break; }
        case FLOAT4: { float x = 0.0f; ok = stream.Move(x); Add(x); break; }
        case STRING:
        {
            uint8_t present = 0;
            ok = stream.Move(present);
            if (ok && present)
            {
                // A deque leaves its elements in place when it grows at the end, so the pointers
                // held by earlier slots stay valid; a vector could move the strings.
                texts.emplace_back();
                ok = stream.MoveText(texts.back(), TEXT_LIMIT, "argument text");
                Add(texts.back().GetText());
            }
            else
                Add(static_cast<const char*>(nullptr));
            break;
        }
        case POINT: { mmPnt3<float> x; ok = stream.Move(x); Add(x); break; }
        case MATRIX: { mmMatrix44 x; ok = stream.Move(x); Add(x); break; }
        case POSE: { sbSPosition x; ok = stream.Move(x); Add(x); break; }
        default:
            kxERROR(kxERR_STREAM, "Argument list: slot %u has the unknown kind %u", i, unsigned(kind));
            ok = false;
            break;
        }
        if (!ok)
            return false;
    }
    return true;
}
