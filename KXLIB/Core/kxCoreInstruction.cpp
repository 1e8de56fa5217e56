/*
 * Supplies the handlers of the built-in console instructions, the table that declares them and the
 * function that creates the global instruction table. Each handler receives its words with the
 * parameters starting at index 1, and reaches the instruction table or the library globals through
 * their accessors, doing nothing when these return null.
 */
#include "KXLIB/Core/kxCoreInstruction.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxVString.h"

#include <new>

namespace
{
// The words from index 1, joined by sep; with trailing, sep also follows the last one.
kxString JoinParameters(const kxVString& words, const char* sep, bool trailing)
{
    // For the words "kxPrint", "a", "b" and a space as separator, trailing gives "a b " and
    // otherwise the result is "a b".
    kxString text("");
    for (size_t i = 1; i < words.size(); ++i)
    {
        text.Append(words[i]);
        if (trailing || i + 1 < words.size())
            text += sep;
    }
    return text;
}

void Print(const kxVString& words)
{
    kxString text = JoinParameters(words, " ", true);
    // The text goes through "%s" because a percent sign typed by the user must not be read as a
    // format.
    if (!text.IsEmpty())
        kxERROR(kxERR_TRACE, "%s", text.GetText());
}

void Include(const kxVString& words)
{
    kxInstruction* table = kxInstruction::s_GetInstance();
    // The parameters make one file name, not several: "my" and "file.txt" run "my file.txt".
    if (table)
        table->ExecuteFile(JoinParameters(words, " ", false));
}

void AppendToList(kxVString* list, const kxString& value)
{
    if (list)
        list->push_back(value);
}

void DataLibPath(const kxVString& words)
{
    // Reading words[1] relies on the minimum of one parameter declared in the table below.
    if (kxGlobals* globals = kxGetGlobals())
        AppendToList(globals->GetDataPaths(), words[1]);
}

void AddZipFile(const kxVString& words)
{
    if (kxGlobals* globals = kxGetGlobals())
        AppendToList(globals->GetZipFiles(), words[1]);
}

void Help(const kxVString& words)
{
    kxString name(words.size() > 1 ? words[1].GetText() : "intruction.txt");
    if (!kxIsLocalFileName(name))
    {
        kxERROR(kxERR_FAILED, "Help: %s is not a file name of the working folder, nothing written", name.GetText());
        return;
    }
    // The name is checked before this step, so only an accepted one is completed: "list" becomes
    // "list.txt".
    kxString extension;
    kxGetExtension(extension, name);
    if (extension.IsEmpty())
        name += ".txt";
    if (kxInstruction* table = kxInstruction::s_GetInstance())
        table->WriteHelp(name);
}
} // namespace

// Each record holds the name, the handler, the least and greatest number of parameters (-1 for no
// upper limit) and the help text. RegisterList gets no length, so new records must stay ahead of
// the end record.
const kxInstructionDecl kxCoreInstruction[] = {
    {"kxPrint", Print, 1, -1, "Display the parameters as a trace"},
    {"kxInclude", Include, 1, -1, "Decode each file given by argument"},
    {"kxDataLibPath", DataLibPath, 1, 1, "Add the path of the data for kxLib : kxDataLibPath <Path>"},
    {"kxAddZipFile", AddZipFile, 1, 1, "Add zip file into the path of the data for kxLib : kxAddZipFile <File>.zip"},
    {"Help", Help, 0, 1, "ecrit la liste des instructions dans un fichier : kxInstruction [File]"},
    {"kxEndOfList", nullptr, 0, 0, ""},
};

bool kxIsLocalFileName(const kxString& name)
{
    if (name.IsEmpty())
        return false;
    const char* text = name.GetText();
    if (kxStrChr(text, '/') || kxStrChr(text, '\\') || kxStrChr(text, ':'))
        return false;
    // With separators already excluded, comparing the whole name is enough; "a..b" is accepted.
    return !(name.EqualsNoCase(".") || name.EqualsNoCase(".."));
}

kxInstruction* kxInitDecodeInstruction()
{
    if (kxInstruction::s_instance)
    {
        // A repeated call returns the existing table without registering the built-ins again.
        kxERROR(kxERR_WARNING, "InitDecodeInstruction appelé deux fois");
        return kxInstruction::s_instance;
    }
    kxInstruction* table = kxCreateGlobalObject<kxInstruction>(kxHEAP_DEFAULT);
    if (!table)
        return nullptr;
    kxInstruction::s_instance = table;
    table->RegisterList(kxCoreInstruction);
    return table;
}
