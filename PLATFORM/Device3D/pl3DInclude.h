#pragma once
// What the effect compiler calls to open the files an effect includes: the engine hands it an object
// of its own behind this interface. Open gives the file's bytes, valid until Close is called with them.
#include "PLATFORM/Device3D/pl3DTypes.h"

enum pl3DIncludeType : uint32_t { pl3DINCLUDE_LOCAL = 0, pl3DINCLUDE_SYSTEM = 1 };

class pl3DInclude
{
public:
    virtual ~pl3DInclude() = default;
    virtual pl3DResult Open(uint32_t type, const char* fileName, const void* parentData, const void** data,
                            uint32_t* bytes) = 0;
    virtual pl3DResult Close(const void* data) = 0;
};
