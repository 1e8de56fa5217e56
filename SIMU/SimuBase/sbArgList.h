#pragma once
// The typed creation arguments of commands and tasks. Creators read their arguments strictly in the
// documented order, as the slots of a call's argument list: integers and booleans (int), entity
// unique ids (UID), reals (a double, stored by the creator as a float), raw float bit patterns
// (float4), C strings, pointers, and the records passed by value (a point, a 4x4 matrix, a pose).
// Each entry keeps its kind, so a creator that reads past the end or reads a slot as the wrong kind
// gets a failure instead of undefined behaviour.
//
// Building: sbArgList::Make(actorUID, 1, -1) or Add... one by one; a C++ int becomes an int slot, a
// uint32_t a UID slot, a double a real slot, a float a float4 slot, a bool an int slot (0 or 1), a
// const char* a string slot and any other pointer a pointer slot.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuBase/sbSPosition.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <type_traits>
#include <variant>

class kxStreamIO;

class sbArgList
{
public:
    // Kinds of slots, in the order of the Value alternatives.
    enum EKind : uint8_t
    {
        INT = 0,
        UID = 1,
        REAL = 2,
        FLOAT4 = 3,
        STRING = 4,
        POINTER = 5,
        POINT = 6,
        MATRIX = 7,
        POSE = 8,
    };
    using Value = std::variant<int32_t, uint32_t, double, float, const char*, const void*, mmPnt3<float>,
                               mmMatrix44, sbSPosition>;

    sbArgList() = default;

    template <class... A>
    static sbArgList Make(const A&... args)
    {
        sbArgList list;
        list.m_values.reserve(sizeof...(args));
        (list.Add(args), ...);
        return list;
    }

    sbArgList& Add(int32_t v) { return Push(Value(std::in_place_index<INT>, v)); }
    sbArgList& Add(bool v) { return Push(Value(std::in_place_index<INT>, v ? 1 : 0)); }
    sbArgList& Add(uint32_t v) { return Push(Value(std::in_place_index<UID>, v)); }
    sbArgList& Add(double v) { return Push(Value(std::in_place_index<REAL>, v)); }
    sbArgList& Add(float v) { return Push(Value(std::in_place_index<FLOAT4>, v)); }
    sbArgList& Add(const char* v) { return Push(Value(std::in_place_index<STRING>, v)); }
    sbArgList& Add(const void* v) { return Push(Value(std::in_place_index<POINTER>, v)); }
    sbArgList& Add(std::nullptr_t) { return Push(Value(std::in_place_index<POINTER>, nullptr)); }
    sbArgList& Add(const mmPnt3<float>& v) { return Push(Value(std::in_place_index<POINT>, v)); }
    sbArgList& Add(const mmMatrix44& v) { return Push(Value(std::in_place_index<MATRIX>, v)); }
    sbArgList& Add(const sbSPosition& v) { return Push(Value(std::in_place_index<POSE>, v)); }
    template <class T>
        requires(!std::is_same_v<std::remove_cv_t<T>, char>)
    sbArgList& Add(T* v) // any other pointer: a pointer slot
    {
        return Add(static_cast<const void*>(v));
    }

    static constexpr uint32_t TEXT_LIMIT = 4096; // bytes of a saved text slot, terminator included

    // Writes the list for a save game: u32 count, then per slot its kind byte and its value (a text
    // slot: a byte 0 for no text, or 1 and the text). False, with nothing written, when a slot holds
    // a pointer (an address means nothing in another run), or when the stream is short.
    [[nodiscard]] bool Save(kxStreamIO& stream) const;
    // Reads a list written by Save in place of this one. The texts of its text slots are kept in
    // `texts`, which must outlive every use of the list. False on a short stream or an unknown kind
    // (reported); the list then holds the slots read so far.
    [[nodiscard]] bool Load(kxStreamIO& stream, std::deque<kxString>& texts);

    uint32_t GetCount() const { return static_cast<uint32_t>(m_values.size()); }
    EKind GetKind(uint32_t i) const { return static_cast<EKind>(m_values[i].index()); } // i < GetCount()
    const Value& Get(uint32_t i) const { return m_values[i]; }                           // i < GetCount()

    // Reads the slots of a list in order. Each Read takes the next slot; a slot of another kind, or
    // no slot left, gives false, a zero (null, origin, zero matrix, zero pose) result and a sticky
    // failure. A slot of the wrong kind is still consumed, so that the slots after it keep their
    // places. Kinds that share a 32-bit slot read as each other: ReadInt and ReadUID take an int or a
    // UID slot (bit for bit); ReadReal takes a real or a float4 slot; ReadString takes a null pointer
    // (nullptr) as no text.
    class Reader
    {
    public:
        explicit Reader(const sbArgList& list) : m_list(list), m_next(0), m_failed(false) {}

        bool ReadInt(int32_t& out);
        bool ReadUID(uint32_t& out);
        bool ReadReal(float& out); // a double narrowed to float
        bool ReadFloat4(float& out);
        bool ReadString(const char*& out); // the text is the caller's, valid while the call lasts
        bool ReadPointer(const void*& out);
        bool ReadPoint(mmPnt3<float>& out);
        bool ReadMatrix(mmMatrix44& out);
        bool ReadPose(sbSPosition& out);

        bool HasFailed() const { return m_failed; }
        uint32_t GetRemaining() const { return m_list.GetCount() - m_next; }

    private:
        // The next slot (consumed) when it holds one of the two kinds; else null and the failure set.
        const Value* Next(EKind kind, EKind alternative);

        const sbArgList& m_list;
        uint32_t m_next;
        bool m_failed;
    };

private:
    sbArgList& Push(Value&& v)
    {
        m_values.push_back(std::move(v));
        return *this;
    }
    kxVector<Value> m_values;
};
