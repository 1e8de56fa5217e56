#pragma once
// Every piece of the interface that is shown and hidden as a unit is a panel: a named object with a
// 16-bit id that owns a group of widgets and is built, activated, updated and released by its owner.
// Panels register in the one global panel list (when it exists) so that pages and panels are found by
// id or by name. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

struct cglSFrameInfo;

class moWidget;

class vbaPanel
{
public:
    // Unnamed, id 0: never listed (panels that their owner reaches directly).
    vbaPanel();
    // Keeps-3D flag set, inactive; listed in the global list when it exists, unless a panel with the
    // same id is listed already (the first one stays the one found).
    vbaPanel(uint16_t id, const char* name);
    virtual ~vbaPanel(); // leaves the global list
    vbaPanel(const vbaPanel&) = delete;
    vbaPanel& operator=(const vbaPanel&) = delete;

    virtual bool Build() { return true; }           // finds the panel's widgets; false when it cannot
    virtual void Release() {}                       // gives back what Build took
    virtual void Activate(bool on) { m_active = on; } // shows and runs the panel (true) or hides it
    virtual void Update(const cglSFrameInfo*) {}    // once a frame while the owner runs it

    // The panel's property "Active" as text: "0" deactivates, any other text activates. False for any
    // other property name.
    bool SetProperty(const char* name, const char* text);

    bool IsActive() const { return m_active; } // true while the panel is active
    uint16_t GetId() const { return m_id; }
    const kxString& GetName() const { return m_name; }
    virtual bool KeepsView3D() const { return m_keep3D; } // the 3D view stays drawn behind it

    // The interface's network-game flag: while set, in-game panels write orders instead of changing
    // units directly.
    static void s_SetNetworkMode(bool on) { s_networkMode = on; }
    static bool s_IsNetworkMode() { return s_networkMode; }

    // Moves a box of the root (a dialogue laid out for 800 x 600) to the middle of the screen: over
    // "WID_WORKSPACE", which spans the screen. Nothing without the workspace.
    static void s_CentreOnScreen(moWidget* box);

protected:
    bool m_keep3D = true;
    uint16_t m_id = 0;
    bool m_active = false;
    kxString m_name;

private:
    static inline bool s_networkMode = false;
};

// The global list of panels: one instance, owned by the main interface; its constructor makes it the
// global list, its destructor clears that.
class vbaPanelList
{
public:
    vbaPanelList();
    ~vbaPanelList();
    vbaPanelList(const vbaPanelList&) = delete;
    vbaPanelList& operator=(const vbaPanelList&) = delete;

    static vbaPanelList* s_Get() { return s_instance; } // null when none exists

    vbaPanel* FindById(uint16_t id) const;        // the first match, or null
    vbaPanel* FindByName(const char* name) const; // without regard to case; the first match, or null
    void Add(vbaPanel* panel);                    // null or already listed: nothing
    void Remove(const vbaPanel* panel);           // absent: nothing
    uint32_t GetCount() const { return static_cast<uint32_t>(m_panels.size()); }

private:
    kxVector<vbaPanel*> m_panels; // not owned, in registration order

    static inline vbaPanelList* s_instance = nullptr;
};
