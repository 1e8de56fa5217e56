#pragma once
// The interface's event stack: the world event stack with typed pushes for the interface's events.
// The main controller, the view states and the services read it; the entity manager pushes a
// deselection when an entity leaves the world.
//
// Fields of the events pushed here (wbEvent): argument1 is the payload, argument2 the argument,
// text1 the text.
#include "WORLD/WorldBase/wbEventStack.h"

#include <cstdint>

enum vbaEInterfaceEvent : int32_t
{
    vbaEVENT_ENTITY_SELECTED = 1,
    vbaEVENT_ENTITY_DESELECTED = 2,
    vbaEVENT_CHANGE_STATE = 6,    // payload: view state; argument; text: page name (state 5)
    vbaEVENT_LEVEL_LOADED = 9,    // a level or save game has been read
    vbaEVENT_BRIEFING_DONE = 10,  // text: camera name (may be empty)
    vbaEVENT_QUIT = 11,           // quit the application
    vbaEVENT_LOAD = 22,           // payload: mission index; argument: difficulty; text: file name
    vbaEVENT_SAVE = 23,           // text: file path
    vbaEVENT_ABANDON = 24,        // leave the running game
    vbaEVENT_BACK_TO_PLAY = 25,   // close the current page, back to the play state
    vbaEVENT_SCORING_DONE = 27,   // the scoring page closed: the mission has ended
};

class vbaInterfaceEventStack : public wbEventStack
{
public:
    void PushEvent(int32_t type, int32_t payload); // any type with a payload
    // An event of type 2 whose first argument is the entity's UID.
    void PushEntityDeselected(uint32_t uid);
    // Type 6: the state, the argument, and the page name (null: none) copied into the text.
    void PushChangeState(int32_t state, const char* page, int32_t argument);
    void PushBriefingDone(const char* camera); // type 10; the camera name (null: none) as text
    void PushLevelLoaded();                    // type 9
    void PushQuitApplication();                // type 11
    // Type 22: the file to load (a name containing ".level" in any case is a level), the difficulty
    // index (0 easy, 1 normal, 2 hard) and the mission's index within the campaign (informative).
    void PushLoad(const char* file, int32_t difficulty, int32_t missionIndex);
    void PushSave(const char* file);           // type 23
    void PushAbandonGame();                    // type 24
    void PushBackToPlay();                     // type 25
    void PushScoringDone();                    // type 27
};
