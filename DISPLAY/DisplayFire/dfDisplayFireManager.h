#pragma once
// The display of the fires: draws the hot and smoke points and decides whether fire nodes can be
// picked. What exists so far is the fire-picking switch, which the entity manager sets after it has
// read a level's entities (from the cursor mode). Created by the display manager.
class dfDisplayFireManager
{
public:
    dfDisplayFireManager() = default; // fire picking off

    // Traces "change the geFire picking to %s" ("true" or "false") on channel -2 and sets the switch;
    // while it is off, picking ignores fire nodes.
    void SetFirePicking(bool on);
    bool GetFirePicking() const { return m_firePicking; }

private:
    bool m_firePicking = false;
};
