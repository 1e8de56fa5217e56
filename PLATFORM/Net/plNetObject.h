#pragma once
// Ghosted objects: an object of the accepting end (the server) that is copied to the connections
// that have it in scope. The server marks changed state with mask bits; each connection sends the
// object's update for the bits still owed to it (the bits of a lost update are owed again), the
// first update of a connection flagged initial. On the asking end (the client) the copy (the ghost)
// is made from the registered class by name, reads every update and is told when it is added; the
// server's object learns when a connection holds its ghost (OnGhostAvailable). A ghost lasts as long
// as its connection. Ghost ids are below 1024. Main thread only.
#include "PLATFORM/Net/plNetBitStream.h"

#include <cstdint>
#include <memory>
#include <vector>

class plNetConnection;

class plNetObject : public std::enable_shared_from_this<plNetObject>
{
public:
    plNetObject() = default;
    virtual ~plNetObject();
    plNetObject(const plNetObject&) = delete;
    plNetObject& operator=(const plNetObject&) = delete;

    virtual const char* GetClassName() const = 0; // the name it was registered under

    // Server: writes the state that mask asks for (all bits on the first update, with initial set)
    // and returns the mask bits to send again with the next update (0 usually).
    virtual uint32_t PackUpdate(plNetConnection& connection, uint32_t mask, plNetBitStream& stream, bool initial) = 0;
    // Client: reads an update; false (or the stream's error flag) refuses the packet that carried it.
    virtual bool UnpackUpdate(plNetConnection& connection, plNetBitStream& stream, bool initial) = 0;
    // Client: the ghost was made and read its first update; false refuses it.
    virtual bool OnGhostAdd(plNetConnection& connection) { (void)connection; return true; }
    // Server: this connection now holds the ghost (its first update arrived).
    virtual void OnGhostAvailable(plNetConnection& connection) { (void)connection; }
    // Server: called before each update of a connection ghosting from this end whose scope object
    // this is; the default keeps the object in scope (connection.ObjectInScope(*this)).
    virtual void PerformScopeQuery(plNetConnection& connection);

    // Server: marks state changed for every connection that ghosts the object.
    void SetMaskBits(uint32_t bits);
    bool IsGhost() const { return m_isGhost; }

private:
    friend class plNetConnection;
    std::vector<plNetConnection*> m_ghostedOn; // connections holding a ghost record of this object
    bool m_isGhost = false;
};

using plNetObjectFactory = std::shared_ptr<plNetObject> (*)();

// Registers an object class that a client may make as a ghost; false for an empty or known name, a
// null factory or more than 1024 classes.
bool plNetRegisterObjectClass(const char* name, plNetObjectFactory factory);

template <class T>
struct plNetObjectRegistration
{
    explicit plNetObjectRegistration(const char* name)
    {
        plNetRegisterObjectClass(name, []() -> std::shared_ptr<plNetObject> { return std::make_shared<T>(); });
    }
};
