/*
 * Keeps a list of owned value descriptors that grows only while a switch shared by all sets is on.
 * The switch is tested at each call, so descriptors recorded earlier stay in the list after it is
 * turned off, until their set is destroyed.
 */
#include "WORLD/WorldBase/wbPropertySet.h"

#include "WORLD/WorldBase/wbProperty.h"

#include <cstring>

namespace
{
bool s_recording = false;
} // namespace

wbPropertySet::wbPropertySet()
{
    // The reservation only spares regrowth; it is no limit on the number of descriptors.
    if (s_recording)
        m_descriptors.reserve(65);
}

wbPropertySet::~wbPropertySet()
{
    for (wbProperty* descriptor : m_descriptors)
        delete descriptor;
}

void wbPropertySet::LevelSerialize(kxStreamIO& /*stream*/, uint32_t /*version*/)
{
}

void wbPropertySet::Add(const char* name, void* address, int32_t typeCode, uint8_t mode, int32_t size)
{
    if (!s_recording)
        return;
    wbProperty* descriptor = new wbProperty(name, typeCode, address, size);
    if (!descriptor)
        return;
    descriptor->SetEditMode(mode);
    m_descriptors.push_back(descriptor);
}

bool wbPropertySet::AddObserver(const char* name, wbPropertyObserverCallback callback, void* user)
{
    if (!s_recording)
        return true;
    for (wbProperty* descriptor : m_descriptors)
    {
        // Add accepts duplicate names, so the earliest descriptor with the name takes the observer
        // and later ones get none.
        if (std::strcmp(descriptor->GetName().GetText(), name ? name : "") == 0)
        {
            wbPropertyObserver observer{callback, user, {}};
            observer.texts.push_back(kxString("Not use"));
            observer.texts.push_back(kxString(name));
            observer.texts.push_back(kxString(""));
            descriptor->AddObserver(observer);
            break;
        }
    }
    return true;
}

void wbPropertySet::s_SetRecording(bool on)
{
    s_recording = on;
}

bool wbPropertySet::s_IsRecording()
{
    return s_recording;
}
