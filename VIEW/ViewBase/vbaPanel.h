#pragma once
// Base of the interface's panels: the active flag that the panel's owner and the mission scripts test
// and switch. Panels add their own widgets and drawing on top. Main thread only.
class vbaPanel
{
public:
    virtual ~vbaPanel() = default;
    // Shows and runs the panel (true) or hides it (false).
    virtual void Activate(bool on) { m_active = on; }
    bool IsActive() const { return m_active; } // true while the panel is active

protected:
    bool m_active = false;
};
