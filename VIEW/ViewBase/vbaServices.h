#pragma once
// The interface services: the one object through which every part of the interface, and the code
// that talks to the interface, reaches shared things. What exists so far is its interface event
// stack and the global pointer through which it is found. Main thread only.
class vbaInterfaceEventStack;

class vbaServices
{
public:
    vbaServices(); // no event stack
    virtual ~vbaServices(); // deletes the event stack; clears the global pointer when it is this object

    // Makes this object the global services and creates its event stack (a second call keeps it).
    // True.
    bool Create();

    static vbaServices* s_GetInstance() { return s_instance; } // null before Create
    vbaInterfaceEventStack* GetEventStack() const { return m_eventStack; }

private:
    vbaInterfaceEventStack* m_eventStack;

    static inline vbaServices* s_instance = nullptr;
};
