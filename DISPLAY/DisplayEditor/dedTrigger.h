#pragma once
// The trigger layer of the debug overlay: every trigger zone of the actor manager as a sphere or a
// box in its zone colour, placed by its entity's position node. Main thread only.
class sacActorManager;

class dedTrigger
{
public:
    void Init(sacActorManager* actors) // switch off; the manager is not owned
    {
        ShowTriggers = false;
        m_actors = actors;
    }
    // With ShowTriggers: zone 0 a sphere of radius Size_X, zone 1 a box Size_X x Size_Y x Size_Z
    // standing on the position; any other zone is reported ("Unknown trigger shape") and skipped.
    void Draw();

    bool ShowTriggers = false;

private:
    sacActorManager* m_actors = nullptr;
};
