#pragma once
// A value descriptor for inspection tools: a value named by text, type code (those of wpProperty)
// and address, with an edit mode, a size and observers. Independent of wpProperty and the property
// sets. Descriptors are only made while descriptor recording is on (wbPropertySet).
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldBase/wbPropertyObserver.h"

#include <cstdint>

class wbProperty
{
public:
    // size -1 means "not given"; a character-buffer descriptor (type code 9) needs one: it is reported
    // ("Error on property %s : CString Size not specified", channel -1) and gets size 0.
    wbProperty(const char* name, int32_t typeCode, void* address, int32_t size);
    virtual ~wbProperty(); // frees the observers and their texts

    void SetEditMode(uint8_t mode);
    void AddObserver(const wbPropertyObserver& observer); // appends a copy

    const kxString& GetName() const { return m_name; }
    const kxString& GetDescription() const { return m_description; } // always empty
    int32_t GetTypeCode() const { return m_typeCode; }
    void* GetAddress() const { return m_address; }
    uint8_t GetEditMode() const { return m_mode; } // 255 until set
    int32_t GetSize() const { return m_size; }
    uint32_t GetObserverCount() const { return static_cast<uint32_t>(m_observers.size()); }
    const wbPropertyObserver* GetObserver(uint32_t i) const
    {
        return i < m_observers.size() ? m_observers[i] : nullptr;
    }

    static void* operator new(std::size_t size) noexcept; // heap 12; null on failure
    static void operator delete(void* block) noexcept;

private:
    kxString m_name;
    kxString m_description;
    int32_t m_typeCode;
    void* m_address;
    uint8_t m_mode;
    int32_t m_size;
    kxVector<wbPropertyObserver*> m_observers; // owned
};
