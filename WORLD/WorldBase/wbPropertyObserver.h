#pragma once
// An observer of a value descriptor (wbProperty): a function of two pointers and a user word, with
// three texts ("Not use", the descriptor's name, the empty text).
#include "KXLIB/Core/kxVString.h"

#include <cstdint>

using wbPropertyObserverCallback = int32_t (*)(void* value, void* user);

struct wbPropertyObserver
{
    wbPropertyObserverCallback callback;
    void* user;
    kxVString texts;
};
