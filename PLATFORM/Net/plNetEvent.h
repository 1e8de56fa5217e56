#pragma once
// Events: the messages that connections carry. An event class is registered once by name with the
// direction it may travel and its guarantee; a guaranteed event arrives exactly once and in the order
// of posting, an unguaranteed one at most once. The receiving end makes a fresh instance of the class,
// reads it (Unpack) and runs it (Process). Every class is registered before the first connection is
// made, the same on every peer (the class ids are the ranks of the names). Main thread only.
#include "PLATFORM/Net/plNetBitStream.h"

#include <cstdint>
#include <memory>
#include <string>

class plNetConnection;

enum class plNetDirection : uint8_t
{
    Any,
    ClientToServer, // from the end that asked for the connection
    ServerToClient, // from the end that accepted it
};

enum class plNetGuarantee : uint8_t
{
    GuaranteedOrdered,
    Unguaranteed,
};

class plNetEvent
{
public:
    virtual ~plNetEvent() = default;
    virtual const char* GetClassName() const = 0; // the name it was registered under
    virtual void Pack(plNetBitStream& stream) const = 0;
    // Reads what Pack wrote; a failed read leaves the stream's error flag set, and the packet with
    // its every event is then dropped unprocessed.
    virtual void Unpack(plNetBitStream& stream) = 0;
    // Runs on the receiving end, after every check, in the order of the guarantee.
    virtual void Process(plNetConnection& connection) = 0;
};

using plNetEventFactory = std::unique_ptr<plNetEvent> (*)();

struct plNetEventClass
{
    std::string name;
    plNetDirection direction = plNetDirection::Any;
    plNetGuarantee guarantee = plNetGuarantee::GuaranteedOrdered;
    plNetEventFactory factory = nullptr;
    uint32_t id = 0; // rank of the name among the registered classes
};

constexpr uint32_t plNetMaxClasses = 1024; // event classes, and object classes, each

// Registers an event class; false (nothing changed) for an empty or known name, a null factory or
// more than 1024 classes.
bool plNetRegisterEvent(const char* name, plNetDirection direction, plNetGuarantee guarantee,
                        plNetEventFactory factory);
const plNetEventClass* plNetFindEvent(const char* name); // null when not registered
const plNetEventClass* plNetFindEvent(uint32_t id);      // null when no class has that id

// Registration at static initialisation: static plNetEventRegistration<MyEvent> reg("MyEvent", ...);
template <class T>
struct plNetEventRegistration
{
    plNetEventRegistration(const char* name, plNetDirection direction, plNetGuarantee guarantee)
    {
        plNetRegisterEvent(name, direction, guarantee, []() -> std::unique_ptr<plNetEvent> { return std::make_unique<T>(); });
    }
};
