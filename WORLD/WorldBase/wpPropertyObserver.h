#pragma once
// An observer of one property: a plain record of a function and a user word, kept by the property
// and called in registration order when a value is proposed (wbBasicProperty::SetValue).
#include "KXLIB/Core/kxStringBasic.h"

// group and name are copies of the property's texts, valid for the call only. proposed points to a
// value of the property's own value type (a kxString for the string properties, a const char* for the
// character-buffer property). The result is ignored.
using wpPropertyObserverCallback = bool (*)(const kxString* group, const kxString* name, const void* proposed,
                                            void* user);

struct wpPropertyObserver
{
    wpPropertyObserverCallback callback;
    void* user; // passed back unchanged
};
