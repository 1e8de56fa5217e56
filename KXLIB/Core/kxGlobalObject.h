#pragma once
// Base of the engine singletons and long-lived managers kept in the library's global object list
// (kxGlobals::AddGlobalObject). Such an object is allocated through kxMem::Alloc as a single object
// (kind 1) and placement-constructed; the list destroys and frees it at shut-down, in reverse order
// of registration, and nobody else may delete it.
class kxGlobalObject
{
public:
    virtual ~kxGlobalObject();
};
