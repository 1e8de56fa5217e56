#pragma once
// What the native families reach of the game, each found through the game's own owners and null
// when it does not exist (before a game, a level, a mission or the interface): the handlers test
// every answer. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class aenEntity;
class swMission;
class vgGameInterface;
class vpMessagesManager;
class vpMinimapRenderView;
class vpPanelGame;

namespace ascGame
{
// The level entity of an EntityID: null for 0, an unknown UID or an entity being destroyed.
aenEntity* Entity(int32_t id);
swMission* Mission();                    // the campaign manager's current mission
vgGameInterface* GameInterface();        // the main interface's in-game interface
vpPanelGame* PanelGame();                // its panel parent
vpMessagesManager* Messages();           // the in-game message queue
vpMinimapRenderView* Minimap();          // the minimap's view

// Queues a voiced message at no map position, shown 5.2 seconds: the level natives' announcements.
void Announce(const char* voice, const char* textKey);
// A player-facing text: a "&" key is localised and its tags replaced; any other text is used as is,
// each byte widened.
void PlayerText(const char* text, kxWString& out);
} // namespace ascGame
