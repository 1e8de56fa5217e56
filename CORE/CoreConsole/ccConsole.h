#pragma once
// The in-game console: the designers' command line. Hidden at start; Ctrl with the key of scan code
// 0x29 (left of "1") shows and hides it. While shown it takes the keyboard: Enter runs the typed line
// through the instruction table and shows the outcome for 5 seconds in the on-screen message list;
// Up recalls the last 6 lines. It is also where every module declares its console commands and
// console variables.
//
// One console exists, made by the application at start-up (s_Create) and reached through
// s_GetConsole. Main thread only.
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"

#include <cstdint>

class ccConsole
{
public:
    static constexpr int32_t MAX_LINE = 50;       // characters of the typed line
    static constexpr int32_t HISTORY_SIZE = 6;    // lines kept for recall
    static constexpr uint64_t MESSAGE_TIME = 5000; // milliseconds the outcome of a line stays on screen
    static constexpr uint32_t TOGGLE_SCAN_CODE = 0x29;

    ccConsole();
    ~ccConsole();
    ccConsole(const ccConsole&) = delete;
    ccConsole& operator=(const ccConsole&) = delete;

    // Creates the console (heap 4) when there is none and publishes it; the console.
    static ccConsole* s_Create();
    static void s_Destroy(); // destroys it and clears the pointer; nothing when absent
    static ccConsole* s_GetConsole() { return s_console; }

    // Hands a console command or console variable to the global instruction table. False (reported on
    // channel -1) when there is no table yet or the table refuses the record.
    static bool RegisterCommand(const kxInstructionDeclWithData& record);

    // A WM_KEYDOWN: virtual key and key data (the scan code in bits 16-23). The caller passes keys on
    // to the game only while the console is hidden.
    void OnKeyDown(uint32_t virtualKey, uint32_t keyData);
    // While shown: the background rectangle with the engine's 2D drawer when there is one, then the
    // prompt and the typed line with the engine's debug font when it is loaded.
    void Draw();
    // History recall from a browse index (-1: from the newest line): the nearest non-empty slot at or
    // below it, wrapping from slot 0 to slot 5. The browse index becomes the slot before the one found.
    // Null when the history is empty.
    const kxString* GetPreviousLine(int32_t browseIndex);

    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    const kxString& GetLine() const { return m_line; }
    const kxVString& GetHistory() const { return m_history; }
    int32_t GetHistoryIndex() const { return m_historyIndex; }
    int32_t GetBrowseIndex() const { return m_browseIndex; }

private:
    void RunLine();
    void StoreInHistory(const kxString& line);

    static inline ccConsole* s_console = nullptr;

    float m_x = 70.0f; // screen pixels
    float m_y = 410.0f;
    float m_z = 0.0f;  // depth handed to the font after x and y
    mgColor m_textColour{255, 255, 255, 255};
    mgColor m_backColour{64, 64, 64, 128};
    bool m_visible = false;
    kxString m_prompt;
    int32_t m_maxLength = MAX_LINE;
    kxString m_line;
    int32_t m_historySize = HISTORY_SIZE;
    kxVString m_history;
    int32_t m_historyIndex = 0;  // slot of the last stored line
    int32_t m_browseIndex = -1; // -1 when not browsing
};
