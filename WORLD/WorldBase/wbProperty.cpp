/*
 * Builds value descriptors and manages the observer copies they own. Observers live in raw blocks
 * from the properties heap, so each is made with placement new and needs an explicit destructor
 * call before its block is freed.
 */
#include "WORLD/WorldBase/wbProperty.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "WORLD/WorldBase/wpProperty.h"

#include <new>

wbProperty::wbProperty(const char* name, int32_t typeCode, void* address, int32_t size)
    : m_name(name ? name : "")
    , m_typeCode(typeCode)
    , m_address(address)
    , m_mode(255)
    , m_size(size)
{
    if (typeCode == wpPROPERTY_CSTRING && size == -1)
    {
        kxERROR(kxERR_FAILED, "Error on property %s : CString Size not specified", m_name.GetText());
        m_size = 0;
    }
}

wbProperty::~wbProperty()
{
    for (wbPropertyObserver* observer : m_observers)
    {
        observer->~wbPropertyObserver();
        kxFREE(observer, kxMEM_OBJECT);
    }
}

void wbProperty::SetEditMode(uint8_t mode)
{
    m_mode = mode;
}

void wbProperty::AddObserver(const wbPropertyObserver& observer)
{
    void* block =
        kxALLOC(static_cast<uint32_t>(sizeof(wbPropertyObserver)), 1, kxHEAP_PROPERTIES, kxMEM_OBJECT);
    // A failed allocation drops the observer, so the list never holds null and the destructor
    // needs no test.
    if (block)
        m_observers.push_back(new (block) wbPropertyObserver(observer));
}

// As this is noexcept, a null result makes the new expression yield null without running the
// constructor; wbPropertySet::Add tests for that.
void* wbProperty::operator new(std::size_t size) noexcept
{
    return kxALLOC(static_cast<uint32_t>(size), 1, kxHEAP_PROPERTIES, kxMEM_OBJECT);
}

void wbProperty::operator delete(void* block) noexcept
{
    if (block)
        kxFREE(block, kxMEM_OBJECT);
}
