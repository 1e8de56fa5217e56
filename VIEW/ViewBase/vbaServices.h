#pragma once
// The interface services: the one object through which every part of the interface, and the code
// that talks to the interface, reaches shared things: the interface event stack, the world manager,
// and the 3D cursor that currently holds the input. The main interface creates it; it is also found
// through a global pointer. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

class awdWorldManager;
class vbaInterfaceEventStack;

class vbaServices
{
public:
    vbaServices(); // no event stack, no world manager, no input owner
    virtual ~vbaServices(); // deletes the event stack; clears the global pointer when it is this object

    // Makes this object the global services and creates its event stack (a second call keeps it).
    // True.
    bool Create();

    static vbaServices* s_GetInstance() { return s_instance; } // null before Create
    vbaInterfaceEventStack* GetEventStack() const { return m_eventStack; }

    void SetWorldManager(awdWorldManager* world) { m_worldManager = world; } // not owned
    awdWorldManager* GetWorldManager() const { return m_worldManager; }

    // The 3D cursor that holds the input (not owned; null: none). The game steps 0 and 1 clear it.
    void SetInputOwner(void* cursor) { m_inputOwner = cursor; }
    void* GetInputOwner() const { return m_inputOwner; }

    // Replaces the text tags of a player-facing text in place: "@@PLAYER_NAME" by the player's name,
    // "@@STAR_FIRST_NAME" and "@@STAR_LAST_NAME" by the names of the player's fire-fighter star.
    static void s_ReplaceTextTags(kxWString& text);
    // The values of the tags (the profile sets them; empty until then).
    static void s_SetTagValues(const kxWString& player, const kxWString& starFirst, const kxWString& starLast);

private:
    void* m_inputOwner;
    vbaInterfaceEventStack* m_eventStack;
    awdWorldManager* m_worldManager;

    static inline vbaServices* s_instance = nullptr;
};
