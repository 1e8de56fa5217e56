#pragma once
// The typed property: a handle on one value of type T, bound to a member of its owner or, in the
// self-storing form (wbPropertyDyn), to zeroed storage of its own on heap 10 "_TOOLS". One class per
// value type derives from it and fixes the type code, the text forms and the INI forms
// (wbU32Property, wbF32Property, ...); this template gives them the raw and observed setters, the
// framed block of fixed-size values, copying, comparison and the serialised size.
//
// Observed set: without observers the value is stored at once. With observers, each is called with
// the proposed value and nothing is stored: the value changes only when an observer stores it (through
// its owner or SetRaw). Reading from streams and INI files never calls observers.
#include "KXLIB/Core/Base/kxMem.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"

#include "KXLIB/Core/kxStreamIO.h"

#include <concepts>
#include <new>

template <class T>
class wbBasicProperty : public wpProperty
{
public:
    using ValueType = T;

    ~wbBasicProperty() override; // the self-storing form frees its storage

    // IsSameProperty and the values compare equal (the other value read through its GetValuePtr).
    bool IsSameProperty(const wpProperty* other) const override { return IsEqual(other); }
    virtual bool IsEqual(const wpProperty* other) const;
    [[nodiscard]] bool Serialize(kxStreamIO* io, int32_t context) override; // fixed-size value, little-endian
    bool CopyFrom(const wpProperty* other) override;           // SetValue of the other's value
    bool QueryProperty(wpProperty** out) override;             // itself; true
    uint32_t GetSerializedSize() const override { return 9u + static_cast<uint32_t>(sizeof(T)); }

    virtual T SetRaw(T value);   // stores, returns the previous value; never calls observers
    // Observed set; returns the value held afterwards (the previous value when there is no observer).
    virtual T SetValue(T value);
    T* GetValuePtr() const { return m_value; } // never null
    const T& GetValue() const { return *m_value; }

protected:
    // value: the owner's member (bound form) or storage given by wbPropertyDyn. Never null.
    wbBasicProperty(T* value, const char* name, const char* group, const char* description, uint8_t flags,
                    uint8_t code)
        : wpProperty(name, group, description, flags)
        , m_value(value)
    {
        m_typeCode = code;
    }

    // A bound property of class Bound on the same value; registered as a clone of the storage owner.
    template <class Bound>
    wpProperty* CloneAs();
    // The framing of every typed block around the value's own transfer; false when the stream ended.
    template <class Transfer>
    bool SerializeFramed(kxStreamIO* io, Transfer transfer);
    // The frame's tags and version, around a transfer that returns whether all its bytes moved.
    static bool BeginBlock(kxStreamIO* io);
    static bool EndBlock(kxStreamIO* io);

    // Whether value equals this property's value; the default is T's ==. Types without one (strings,
    // points) and character buffers override it.
    virtual bool IsEqualValue(const T& value) const;

    T* m_value;
};

// The self-storing form of a typed property: Bound's value lives in zeroed storage of its own,
// allocated from heap 10 and freed with the property. Created through Create, which yields null when
// either the storage or the property could not be allocated.
template <class Bound>
class wbPropertyDyn : public Bound
{
public:
    using T = typename Bound::ValueType;

    static wbPropertyDyn* Create(const char* name, const char* group, const char* description, uint8_t flags)
    {
        void* block = kxALLOC(static_cast<uint32_t>(sizeof(T)), 1, kxHEAP_TOOLS, kxMEM_RAW);
        if (!block)
            return nullptr;
        T* storage = new (block) T();
        wbPropertyDyn* property = new wbPropertyDyn(storage, name, group, description, flags);
        if (!property)
            kxFREE(block, kxMEM_RAW);
        return property;
    }

private:
    wbPropertyDyn(T* storage, const char* name, const char* group, const char* description, uint8_t flags)
        : Bound(storage, name, group, description, flags)
    {
        this->m_ownsStorage = true;
    }
};

// ---------------------------------------------------------------------------------------------------

template <class T>
wbBasicProperty<T>::~wbBasicProperty()
{
    if (m_ownsStorage && m_value)
    {
        m_value->~T();
        kxFREE(m_value, kxMEM_RAW);
    }
}

template <class T>
bool wbBasicProperty<T>::IsEqual(const wpProperty* other) const
{
    if (!wpProperty::IsSameProperty(other))
        return false;
    // The same type code means the same value type.
    return IsEqualValue(*static_cast<const wbBasicProperty<T>*>(other)->GetValuePtr());
}

template <class T>
bool wbBasicProperty<T>::IsEqualValue(const T& value) const
{
    if constexpr (std::equality_comparable<T>)
        return value == *m_value;
    else
        return false;
}

template <class T>
bool wbBasicProperty<T>::BeginBlock(kxStreamIO* io)
{
    uint8_t stored = 0;
    return wbSerializeTag(*io, wbTAG_BEGIN) && wbSerializeVersion(*io, 1, &stored);
}

template <class T>
bool wbBasicProperty<T>::EndBlock(kxStreamIO* io)
{
    return wbSerializeTag(*io, wbTAG_END);
}

template <class T>
template <class Transfer>
bool wbBasicProperty<T>::SerializeFramed(kxStreamIO* io, Transfer transfer)
{
    if (!io || !BeginBlock(io))
        return false;
    if (!transfer())
        return false;
    return EndBlock(io);
}

template <class T>
bool wbBasicProperty<T>::Serialize(kxStreamIO* io, int32_t /*context*/)
{
    return SerializeFramed(io,
                           [&] { return io->Serialize(m_value, static_cast<uint32_t>(sizeof(T)), 1) == 1; });
}

template <class T>
bool wbBasicProperty<T>::CopyFrom(const wpProperty* other)
{
    if (!other || other->GetTypeCode() != m_typeCode)
        return false;
    SetValue(*static_cast<const wbBasicProperty<T>*>(other)->GetValuePtr());
    return true;
}

template <class T>
bool wbBasicProperty<T>::QueryProperty(wpProperty** out)
{
    if (out)
        *out = this;
    return true;
}

template <class T>
T wbBasicProperty<T>::SetRaw(T value)
{
    T previous = *m_value;
    *m_value = value;
    return previous;
}

template <class T>
T wbBasicProperty<T>::SetValue(T value)
{
    if (!HasObservers())
        return SetRaw(value);
    NotifyObservers(&value);
    return *m_value;
}

template <class T>
template <class Bound>
wpProperty* wbBasicProperty<T>::CloneAs()
{
    Bound* clone = new Bound(m_value, m_name, m_group, nullptr, m_flags);
    BindClone(clone);
    return clone;
}
