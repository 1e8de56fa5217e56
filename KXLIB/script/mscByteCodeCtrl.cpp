/*
 * Appends script code words to one array and, while a breakpoints controller exists, appends one
 * line record for each word. That pairing lets a code index serve as a line record index, so words
 * must enter through Emit and leave through Clear, which empties both sides. SetWord only
 * overwrites, so it keeps the pairing intact.
 */
#include "KXLIB/script/mscByteCodeCtrl.h"

#include "KXLIB/script/mscBreakPointsCtrl.h"
#include "KXLIB/script/mscCompilator.h"
#include "KXLIB/script/mscSyntNode.h"
#include "KXLIB/script/mscTableEdits.h"

mscByteCodeCtrl* g_mscByteCodeCtrl = nullptr;

mscByteCodeCtrl::mscByteCodeCtrl()
    : m_currentFunction(-1), m_watch(0)
{
}

mscByteCodeCtrl::~mscByteCodeCtrl()
{
    if (g_mscByteCodeCtrl == this)
        g_mscByteCodeCtrl = nullptr;
}

void mscByteCodeCtrl::Emit(int32_t word, const mscSyntNode* node)
{
    mscNoteTableEdit();
    m_code.push_back(word);
    mscBreakPointsCtrl* breakPoints = g_mscBreakPointsCtrl;
    if (!node)
    {
        if (breakPoints)
        {
            // Records without a source name file 0, so the table is made to exist first.
            breakPoints->EnsureFileTable();
            breakPoints->AppendLineRecord(mscCodeLine{0, 0, 0});
        }
        return;
    }
    if (m_watch && word < mscBC_FIRST_OPCODE && node->isLocal && node->localIndex >= 0 && node->name.GetLength() > 0 &&
        node->kind != NODE_CALL)
    {
        if (breakPoints)
            breakPoints->AddLocal(m_currentFunction, mscLocalWatch{node->name, node->type, word});
        // The flag is used up by the first matching word, even when there is no controller to file
        // the local.
        m_watch = 0;
    }
    if (breakPoints)
    {
        const uint16_t file = g_mscCompilator ? breakPoints->GetFileIndex(g_mscCompilator->GetFileName()) : 0;
        breakPoints->AppendLineRecord(mscCodeLine{static_cast<uint16_t>(node->line), file, 0});
    }
}

int32_t mscByteCodeCtrl::EmitString(const kxString& text)
{
    Emit(BC_STRING_BEGIN, nullptr);
    const char* chars = text.GetText();
    const int32_t length = text.GetLength();
    for (int32_t i = 0; i < length; i += 4)
    {
        uint32_t word = 0;
        for (int32_t k = 0; k < 4; ++k)
        {
            // The unsigned cast stops characters above 127 from spreading sign bits into the other
            // bytes. The text "abcde" becomes 0x64636261 and then 0x20202065.
            const uint8_t c = i + k < length ? static_cast<uint8_t>(chars[i + k]) : 0x20;
            word |= static_cast<uint32_t>(c) << (8 * k);
        }
        Emit(static_cast<int32_t>(word), nullptr);
    }
    Emit(BC_STRING_END, nullptr);
    // For a function's name this is the index of its entry point.
    return GetSize();
}

const mscCodeLine* mscByteCodeCtrl::GetLineRecord(int32_t index) const
{
    mscBreakPointsCtrl* breakPoints = g_mscBreakPointsCtrl;
    if (!breakPoints || index < 0 || index >= breakPoints->GetLineRecordCount())
        return nullptr;
    return breakPoints->GetLineRecord(index);
}

void mscByteCodeCtrl::SetWord(int32_t index, int32_t value)
{
    mscNoteTableEdit(); // the interpreter's decoded form of this word is out of date
    m_code[index] = value;
}

void mscByteCodeCtrl::Clear()
{
    mscNoteTableEdit();
    // Line records go together with the code; left behind, they would be matched to the wrong
    // words of the next compilation.
    if (g_mscBreakPointsCtrl)
        g_mscBreakPointsCtrl->ResetDebugInfo();
    m_code.clear();
}
