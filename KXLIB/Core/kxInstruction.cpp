/*
 * Keeps a table of heap-allocated instruction descriptors and turns lines of text into callback
 * calls. Both registration forms are reduced to one descriptor layout and end in Store, which does
 * the allocation and the replacement. Execute splits a line into words, looks up the first in
 * lower case, checks the parameter count and calls the callback form that is set. ExecuteFile
 * feeds a cleaned-up text to Execute line by line; a callback may start another file from there,
 * which is why m_fileDepth is kept in the object. Instructions must be registered before a line
 * that names them runs.
 */
#include "KXLIB/Core/kxInstruction.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxVString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// The record's name as a lower-cased key; the name field may fill all 32 bytes without terminator.
kxString LowerName(const char* name, size_t capacity)
{
    // With the 32-byte name field at most 32 bytes are copied, so the terminator lands at index 32
    // at the latest.
    char buffer[64];
    size_t n = strnlen(name, std::min(capacity, sizeof(buffer) - 1));
    std::memcpy(buffer, name, n);
    buffer[n] = 0;
    kxString key(buffer);
    key.MakeLower();
    return key;
}

// Undoes the placement new in Store: the destructor is called by hand, then the block is returned
// under the same kxMEM_OBJECT tag it was allocated with.
void FreeDesc(kxInstructionDesc* desc)
{
    if (!desc)
        return;
    desc->~kxInstructionDesc();
    kxFREE(desc, kxMEM_OBJECT);
}
} // namespace

kxInstruction::kxInstruction() : m_table(BUCKETS)
{
}

kxInstruction::~kxInstruction()
{
    // The descriptors go first, while the nodes holding the pointers to them still exist.
    for (auto& node : m_table)
        FreeDesc(node.value);
    m_table.Clear();
    // A table that is not the global one leaves the pointer alone, so destroying a second table
    // does not disconnect the first.
    if (s_instance == this)
        s_instance = nullptr;
}

// Common end of both Register forms. The checks and the allocation come before the table is
// touched, so a refused record leaves an earlier instruction of the same name working.
bool kxInstruction::Store(const char* name, const kxInstructionDesc& desc, const char* help, size_t helpCapacity)
{
    kxString key = LowerName(name, sizeof(kxInstructionDecl::name));
    if (key.IsEmpty())
    {
        kxERROR(kxERR_FAILED, "kxInstruction::Register -> instruction without name");
        return false;
    }
    if (!desc.callback && !desc.callbackWithData)
    {
        // Only the end record of a declaration array has no callback; running it would crash.
        kxERROR(kxERR_FAILED, "kxInstruction::Register -> %s has no callback", key.GetText());
        return false;
    }
    void* block = kxALLOC(sizeof(kxInstructionDesc), 1, kxHEAP_DEFAULT, kxMEM_OBJECT);
    if (!block)
        return false;
    kxInstructionDesc* copy = new (block) kxInstructionDesc(desc);
    // The help field of a record may fill its capacity without terminator.
    const size_t helpLength = help ? strnlen(help, std::min(helpCapacity, sizeof(copy->help) - 1)) : 0;
    // A null help becomes an empty text. A help field with 256 bytes and no terminator is cut to
    // 255, and the zero goes to index 255.
    std::memcpy(copy->help, help ? help : "", helpLength);
    copy->help[helpLength] = 0;
    auto it = m_table.Find(key);
    if (it != m_table.end())
    {
        // The key stays and just the descriptor is exchanged; a pointer that Find returned earlier
        // for this name is invalid from here on.
        FreeDesc(it->value);
        it->value = copy;
        return true;
    }
    m_table.Insert(key, copy);
    return true;
}

bool kxInstruction::Register(const kxInstructionDecl& record)
{
    return Store(record.name,
                 kxInstructionDesc{record.callback, nullptr, record.minParams, record.maxParams, nullptr, {}},
                 record.help, sizeof(record.help));
}

bool kxInstruction::RegisterWithData(const kxInstructionDeclWithData& record)
{
    return Store(record.name,
                 kxInstructionDesc{nullptr, record.callback, record.minParams, record.maxParams, record.userData, {}},
                 record.help, sizeof(record.help));
}

int32_t kxInstruction::RegisterList(const kxInstructionDecl* records)
{
    int32_t count = 0;
    // The end needs both the name and a null callback. A record without callback under another
    // name does not stop the walk: Store refuses it and it is not counted.
    for (const kxInstructionDecl* r = records; r && !(std::strcmp(r->name, "kxEndOfList") == 0 && !r->callback);
         ++r)
    {
        if (Register(*r))
            ++count;
    }
    return count;
}

// The descriptor still belongs to the table; the pointer holds until the name is registered again
// or the table is destroyed.
const kxInstructionDesc* kxInstruction::Find(const kxString& name) const
{
    kxString key(name);
    key.MakeLower();
    auto it = m_table.Find(key);
    return it != m_table.end() ? it->value : nullptr;
}

bool kxInstruction::Execute(const kxString& line)
{
    // 1. The words of the line, in order.
    kxVString words;
    int32_t pos = 0;
    kxString word;
    while (word.CopyNextToken(line, pos))
        words.push_back(word);

    // 2.
    if (words.empty() || words[0].IsEmpty())
        return false;

    // 3.
    kxString name(words[0]);
    name.MakeLower();
    auto it = m_table.Find(name);
    if (it == m_table.end())
    {
        kxERROR(kxERR_TRACE, "Code inconnu: %s", line.GetText());
        return false;
    }
    // The descriptor is copied: the callback may register instructions again, replacing it.
    const kxInstructionDesc desc = *it->value;

    // 4.
    const int32_t n = static_cast<int32_t>(words.size()) - 1;
    // n leaves out the instruction name: "move 10 20" has three words, so n is 2 and a minParams
    // of 3 refuses the line.
    if (n < desc.minParams)
    {
        kxERROR(kxERR_TRACE, "Not enough parameters for %s: %d parameters entered, %d required", name.GetText(), n,
                desc.minParams);
        return false;
    }

    // 5.
    if (desc.maxParams != -1 && desc.maxParams < n)
    {
        kxERROR(kxERR_TRACE, "Too much parameters for %s: %d parameters entered, max %d", name.GetText(), n,
                desc.maxParams);
        return false;
    }
    // Store lets no descriptor in without a callback, so one of the two pointers is set here.
    // Callbacks return nothing, so true means that the callback ran, not that it succeeded.
    if (desc.callbackWithData)
        desc.callbackWithData(words, desc.userData);
    else
        desc.callback(words);
    return true;
}

bool kxInstruction::ExecuteFile(const kxString& path)
{
    // An instruction file that includes itself, directly or not, would recurse until the stack ends.
    if (m_fileDepth >= MAX_FILE_DEPTH)
    {
        // The depth counts the files already running: the first file sees 0, the sixteenth nested
        // one 15, and the seventeenth sees 16 and is refused.
        kxERROR(kxERR_FAILED, "Instruction files nested more than %d deep: %s not run", MAX_FILE_DEPTH,
                path.GetText());
        return false;
    }

    // 1-2. The whole file as one text. Text mode: CR LF line ends arrive as LF.
    kxString text;
    {
        kxFile file;
        if (!file.Open(path, "rt"))
        {
            kxERROR(kxERR_FAILED, "Can't read %s", path.GetText());
            return false;
        }
        const uint32_t size = file.GetSize();
        if (size > 0)
        {
            char* buffer = static_cast<char*>(kxALLOC(size + 1, 1, kxHEAP_DEFAULT, kxMEM_RAW));
            if (!buffer)
                return false;
            // Text mode can deliver fewer bytes than the file size, so the terminator goes after
            // the bytes read, not at the end of the buffer.
            const uint32_t got = file.Read(buffer, 1, size);
            buffer[got] = 0;
            text = buffer; // a zero byte in the file ends the text there
            kxFREE(buffer, kxMEM_RAW);
        }
        // Closed before the first line runs, so an instruction in the file may open the same file
        // again.
        file.Close();
    }

    // 3.
    text.StripComment("//");
    // Must follow the comment removal: a line that held just a comment is blank by now and is
    // dropped too.
    text.RemoveBlankLines();

    // 4. Each line, the last one included when it has no LF.
    ++m_fileDepth;
    int32_t pos = 0;
    kxString line;
    while (line.CopyUntil(text, pos, '\n'))
    {
        line.TrimRightAll();
        Execute(line);
    }
    // No return may be placed between the increment and this line, or the depth would creep up
    // until files are refused.
    --m_fileDepth;
    return true;
}

void kxInstruction::GetHelp(kxString& out) const
{
    kxVString lines;
    for (const auto& node : m_table)
    {
        const kxInstructionDesc* desc = node.value;
        char buffer[512];
        // The name "help" with range 0 to 1 takes 20 characters plus the 7 of " (0,1) ", so 5
        // spaces are added to reach 32. A longer head gets no padding.
        int n = std::snprintf(buffer, sizeof(buffer), "%-20s (%d,%d) ", node.key.GetText(), desc->minParams,
                              desc->maxParams);
        // snprintf returns the length it wanted, which can exceed the buffer, or a negative value
        // on error; clamping to 0..511 keeps the terminator inside.
        n = std::min<int>(std::max(n, 0), static_cast<int>(sizeof(buffer)) - 1);
        while (n < 32)
            buffer[n++] = ' ';
        buffer[n] = 0;
        kxString text(buffer);
        text += desc->help;
        text += "\n";
        lines.push_back(text);
    }
    std::sort(lines.begin(), lines.end(),
              [](const kxString& a, const kxString& b) { return kxStrICmp(a.GetText(), b.GetText()) < 0; });
    out.Clear();
    for (const kxString& line : lines)
        out.Append(line);
}

bool kxInstruction::WriteHelp(const kxString& path) const
{
    kxFile file;
    if (!file.Open(path, "wt"))
    {
        kxERROR(kxERR_FAILED, "Can't write %s", path.GetText());
        return false;
    }
    kxString help;
    GetHelp(help);
    const uint32_t length = static_cast<uint32_t>(help.GetLength());
    // An empty table leaves an empty file and counts as success. A short write answers false
    // without a report.
    const bool written = length == 0 || file.Write(help.GetText(), 1, length) == length;
    file.Close();
    return written;
}
