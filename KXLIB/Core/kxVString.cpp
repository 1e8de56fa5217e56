/*
 * Copying reserves the whole count first, so the insertion never reallocates.
 */
#include "KXLIB/Core/kxVString.h"

kxVString::kxVString(const kxVString& other)
{
    reserve(other.empty() ? 1 : other.size());
    insert(end(), other.begin(), other.end());
}

kxVString::~kxVString() = default;
