#pragma once
// An immediate listener of an event stack: a plain record of a function and a user word, called
// synchronously by wbEventStack::Push in registration order. A listener keeps an event out of the
// queue by setting its consumed flag.
class wbEvent;

using wbEventCallback = void (*)(wbEvent* event, void* user);

struct wbEventObserver
{
    wbEventCallback callback;
    void* user; // passed back unchanged
};
