#pragma once
// The flags that a page's callers set before they request it (main thread only).
struct vmMenuFlags
{
    // The options page was opened from the running game (true) or from the home page.
    static inline bool s_optionsFromGame = false;
    // The load and save page saves the running game (true) or loads a save game.
    static inline bool s_loadGameSaveMode = false;
    // The load and save page was opened from the running game (true) or from the campaign page.
    static inline bool s_loadGameFromGame = false;
    // The play state is left for a page of the game menu (save, options): it keeps the player's
    // selection (the page changes nothing in play). The play state clears it as it is left.
    static inline bool s_keepSelectionInPlay = false;
};
