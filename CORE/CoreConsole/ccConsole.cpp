/*
 * Turns key presses into an edited line, runs it through the instruction table and draws it over
 * the game. OnKeyDown handles the toggle first, then drops keys while hidden, then treats history
 * browsing, editing and Enter in that order. RunLine executes the line, posts the outcome to the
 * screen log, and stores the line in a ring of slots that GetPreviousLine walks backwards. The
 * stored index and the browse index are separate, so recalling lines doesn't change where the next
 * one is stored.
 */
#include "CORE/CoreConsole/ccConsole.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "PLATFORM/System/plKeyboard.h"

#include <new>

ccConsole::ccConsole() : m_prompt(">>")
{
    m_line.Reserve(static_cast<uint32_t>(m_maxLength) + 1);
    m_history.resize(static_cast<size_t>(m_historySize));
    for (kxString& slot : m_history)
        slot.Reserve(static_cast<uint32_t>(m_maxLength) + 1);
}

ccConsole::~ccConsole()
{
    if (s_console == this)
        s_console = nullptr;
}

ccConsole* ccConsole::s_Create()
{
    if (s_console)
        return s_console;
    void* block = kxALLOC(sizeof(ccConsole), 1, kxHEAP_MANAGER, kxMEM_OBJECT);
    if (!block)
        return nullptr;
    s_console = new (block) ccConsole;
    return s_console;
}

void ccConsole::s_Destroy()
{
    // The local copy is needed because the destructor clears s_console. The object was built by
    // placement new in a kxALLOC block, so it takes an explicit destructor call and kxFREE, not
    // delete.
    ccConsole* console = s_console;
    if (!console)
        return;
    console->~ccConsole();
    kxFREE(console, kxMEM_OBJECT);
    s_console = nullptr;
}

bool ccConsole::RegisterCommand(const kxInstructionDeclWithData& record)
{
    kxInstruction* table = kxInstruction::s_GetInstance();
    if (!table)
    {
        kxERROR(kxERR_FAILED, "ccConsole: no instruction table, %.32s not registered", record.name);
        return false;
    }
    return table->RegisterWithData(record);
}

void ccConsole::OnKeyDown(uint32_t virtualKey, uint32_t keyData)
{
    const uint32_t scanCode = (keyData >> 16) & 0xFF;

    // 1.
    if (scanCode == TOGGLE_SCAN_CODE && plGetKeyState(plVK_CONTROL) < 0)
    {
        m_visible = !m_visible;
        return;
    }
    // 2.
    if (!m_visible)
        return;
    // 3.
    if (virtualKey == plVK_ESCAPE || virtualKey == plVK_DOWN)
    {
        // Ends browsing only: the line stays as it is, and the next Up starts from the newest
        // entry.
        m_browseIndex = -1;
        return;
    }
    // 4.
    if (virtualKey == plVK_UP)
    {
        if (const kxString* previous = GetPreviousLine(m_browseIndex))
            m_line = *previous;
        return;
    }
    // 5.
    m_browseIndex = -1;
    if (virtualKey == plVK_BACK)
    {
        if (m_line.GetLength() > 0)
            m_line.Truncate(m_line.GetLength() - 1);
        return;
    }
    if (virtualKey == plVK_RETURN)
    {
        if (!m_line.IsEmpty())
            RunLine();
        return;
    }
    // Backspace and Enter are handled above, so they still work on a full line.
    if (m_line.GetLength() >= m_maxLength)
        return;
    char typed = 0;
    if (plToAscii(static_cast<int>(virtualKey), static_cast<int>(scanCode), &typed) == 1)
    {
        const char text[2] = {typed, 0};
        m_line += text;
    }
}

void ccConsole::RunLine()
{
    kxInstruction* table = kxInstruction::s_GetInstance();
    // A missing table gives the same message as an unknown command.
    const bool ran = table && table->Execute(m_line);
    kxString message(ran ? "<Command '" : "<UNKNOWN COMMAND '");
    message.Append(m_line);
    message += ran ? "' done.>" : "'>";
    if (kxScreenLog* log = kxScreenLog::s_GetInstance())
        log->AddLine(message.GetText(), MESSAGE_TIME);
    // Failed lines are stored too, and can be recalled with Up.
    StoreInHistory(m_line);
    m_line.Clear();
}

void ccConsole::StoreInHistory(const kxString& line)
{
    // The index moves only when its slot is taken, so the first line goes to slot 0 and the
    // seventh overwrites it.
    if (!m_history[static_cast<size_t>(m_historyIndex)].IsEmpty())
        m_historyIndex = (m_historyIndex + 1) % m_historySize;
    m_history[static_cast<size_t>(m_historyIndex)] = line;
}

const kxString* ccConsole::GetPreviousLine(int32_t browseIndex)
{
    int32_t start = browseIndex == -1 ? m_historyIndex : browseIndex;
    // Brings any index into range, negatives included: with 6 slots, -2 becomes 4.
    start = ((start % m_historySize) + m_historySize) % m_historySize;
    for (int32_t k = 0; k < m_historySize; ++k)
    {
        const int32_t slot = (start - k + m_historySize) % m_historySize;
        const kxString& line = m_history[static_cast<size_t>(slot)];
        if (!line.IsEmpty())
        {
            // With lines in slots 0 and 1, Up gives slot 1, then 0, then browses from 5 past the
            // empty slots back to 1.
            m_browseIndex = (slot + m_historySize - 1) % m_historySize;
            return &line;
        }
    }
    return nullptr;
}

void ccConsole::Draw()
{
    if (!m_visible)
        return;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine)
        return;
    if (mgDraw2D* draw2D = engine->GetDraw2D())
        draw2D->DrawRect(mmPnt2<float>(m_x - 10.0f, m_y - 5.0f), mmPnt2<float>(m_x + 430.0f, m_y + 21.0f), 0.0f,
                         m_backColour, true);
    // The debug font arrives with the 3D device; before that only the rectangle shows.
    if (mgFontDx* font = engine->GetDebugFont())
    {
        font->DrawString(m_x, m_y, m_z, m_textColour, m_prompt);
        if (!m_line.IsEmpty())
            font->DrawString(m_x + 20.0f, m_y, m_z, m_textColour, m_line);
    }
}
