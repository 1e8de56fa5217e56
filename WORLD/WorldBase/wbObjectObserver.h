#pragma once
// Interface of whatever wants to hear that a world object dies (every world object is one, so that
// objects can observe each other). Observers are not owned by the objects they observe.
class wbObject;

class wbObjectObserver
{
public:
    // Called while the observed object is being destroyed (its own destructor is running: only its
    // wbObject part may be used). The default does nothing.
    virtual void OnObjectDestroyed(wbObject* object);

protected:
    ~wbObjectObserver() = default; // observers are never destroyed through this interface
};
