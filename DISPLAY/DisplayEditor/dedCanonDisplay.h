#pragma once
// The water-cannon layer of the debug overlay: for every unit whose water wall stands, the wall's
// triangle, the fire links it cuts, its splash zone and the hot points it splashes. Main thread only.
class sacActorManager;

class dedCanonDisplay
{
public:
    void Init() // switch off, no manager
    {
        ShowCanons = false;
        m_actors = nullptr;
    }
    void SetActorManager(sacActorManager* actors) { m_actors = actors; } // not owned
    // With ShowCanons: per standing wall, P the unit's place, D the wall's direction (towards its aim),
    // W and H the wall's width and height, s = (D.y, -D.x, 0) normalised and u = s x D: the lines
    // P-A, A-B, B-P (A = P + W D, B = A + H u), then the cut links (the frame's drawing stops at a
    // pair whose entity is gone), the splash box and a sphere of 150 cm on each splashed point.
    void Draw();

    bool ShowCanons = false;

private:
    sacActorManager* m_actors = nullptr;
};
