/*
 * Keeps one text and percentage behind a lock, so that one thread can post progress while another
 * copies it; the create call must come first, since without the lock both do nothing.
 */
#include "APPLI/AppliMain/amaProgress.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxCriticalSection.h"

#include <new>

namespace
{
kxCriticalSection* s_lock = nullptr;
kxString* s_text = nullptr;
float s_percentage = 0.0f;

// Null when the allocation fails, which leaves the pointer unset for a later create.
template <class T>
T* NewObject()
{
    void* block = kxALLOC(sizeof(T), 1, kxHEAP_MAIN, kxMEM_OBJECT);
    return block ? new (block) T : nullptr;
}

template <class T>
void DeleteObject(T*& object)
{
    if (!object)
        return;
    object->~T();
    kxFREE(object, kxMEM_OBJECT);
    object = nullptr;
}
} // namespace

void amaCreateProgress()
{
    if (!s_lock)
        s_lock = NewObject<kxCriticalSection>();
    if (!s_text)
        s_text = NewObject<kxString>();
}

void amaDestroyProgress()
{
    DeleteObject(s_lock);
    DeleteObject(s_text);
}

void amaReportProgress(const char* text, float percentage)
{
    if (!s_lock)
        return;
    kxCriticalSectionScope scope(*s_lock);
    if (s_text)
        *s_text = text ? text : "";
    s_percentage = percentage;
}

bool amaGetProgress(kxString& text, float* percentage)
{
    if (!s_lock)
        return false;
    kxCriticalSectionScope scope(*s_lock);
    // Without a text record the caller's string stays as it was, yet the percentage is still
    // copied.
    if (s_text)
        text = *s_text;
    if (percentage)
        *percentage = s_percentage;
    return true;
}
