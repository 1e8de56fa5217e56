/*
 * Holds the out-of-line virtual destructor through which DestroyAll destroys derived objects.
 */
#include "KXLIB/Core/kxGlobalObject.h"

kxGlobalObject::~kxGlobalObject() = default;
