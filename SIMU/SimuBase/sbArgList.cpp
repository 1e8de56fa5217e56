#include "SIMU/SimuBase/sbArgList.h"

const sbArgList::Value* sbArgList::Reader::Next(EKind kind, EKind alternative)
{
    if (m_next >= m_list.GetCount())
    {
        m_failed = true; // read past the end
        return nullptr;
    }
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
