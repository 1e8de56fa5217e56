#pragma once
// Look-ups of the class registries that the layer itself needs (object classes by id, connection
// classes by name); the registering functions are declared with their classes.
#include "PLATFORM/Net/plNetConnection.h"
#include "PLATFORM/Net/plNetObject.h"

#include <string>

struct plNetObjectClass
{
    std::string name;
    plNetObjectFactory factory = nullptr;
    uint32_t id = 0; // rank of the name among the registered object classes
};

const plNetObjectClass* plNetFindObjectClass(const char* name);
const plNetObjectClass* plNetFindObjectClass(uint32_t id);
plNetConnectionFactory plNetFindConnectionClass(const char* name); // null when not registered
