#pragma once
// A vector of narrow strings (word lists, path lists, file lines). Every string keeps its own
// buffer: copying the vector copies each text.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

class kxVString : public kxVector<kxString>
{
public:
    kxVString() = default;                 // no storage
    kxVString(const kxVString& other);     // storage for exactly other's count (at least 1), texts copied
    kxVString(kxVString&& other) noexcept = default;
    kxVString& operator=(const kxVString& other) = default;
    kxVString& operator=(kxVString&& other) noexcept = default;
    ~kxVString() override;                 // destroys every string, then frees the storage
};
