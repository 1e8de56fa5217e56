/*
 * Turns one script file into byte code and routes the compiler's messages. Compile reads the text
 * and has it parsed; the declaration services here fill name lists, declare globals and functions,
 * and collect one tree per function. If parsing raised no error, each tree is checked, which
 * completes its frame in m_locals, and is then walked to emit instructions whose operands are
 * frame slots or global indexes. m_error ties the stages together: Compile clears it, and an error
 * in either stage fails the file. Link must come before the first Compile, because the tables are
 * used without a null test.
 */
#include "KXLIB/script/mscCompilator.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/script/mscBreakPointsCtrl.h"
#include "KXLIB/script/mscByteCodeCtrl.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscGlobalVariableCtrl.h"
#include "KXLIB/script/mscParser.h"
#include "KXLIB/script/mscScanner.h"
#include "KXLIB/script/mscSyntNode.h"
#include "KXLIB/script/mscTypeCtrl.h"
#include "PLATFORM/System/plDebugOutput.h"

#include <cstdio>
#include <cstring>
#include <string>

mscCompilator* g_mscCompilator = nullptr;

namespace
{
// "<file>(<line>):<message>\n", whatever the lengths.
std::string FormatLine(const kxString& file, int32_t line, const char* message)
{
    std::string text(file.GetText());
    text += '(';
    text += std::to_string(line);
    text += "):";
    // A null message becomes an empty one, because appending a null pointer to a std::string is
    // undefined.
    text += message ? message : "";
    text += '\n';
    return text;
}

void Print(const std::string& text)
{
    plDebugOutput(text.c_str());
    std::fputs(text.c_str(), stdout);
    // The flush pushes the line out of the stdio buffer, so it is visible even if the process ends
    // just afterwards.
    std::fflush(stdout);
}
}

mscCompilator::mscCompilator()
    : m_functions(nullptr), m_fileName(DEFAULT_FILE_NAME), m_error(0), m_tooDeepReported(0), m_errorCount(0), m_types(nullptr), m_globals(nullptr),
      m_byteCode(nullptr), m_onError(nullptr), m_onWarning(nullptr), m_locals(nullptr), m_liveFirst(nullptr),
      m_liveCount(0), m_tokenBytes(0)
{
    m_trees.reserve(256);
}

mscCompilator::~mscCompilator()
{
    // The total includes one terminator byte per token and only grows, since texts are freed
    // nowhere but here.
    kxERROR(kxERR_TRACE, "BisonAlloc : %d bytes", static_cast<int32_t>(m_tokenBytes));
    for (char* text : m_tokenTexts)
        kxFREE(text, kxMEM_ARRAY);
    m_tokenTexts.clear();
    // Trees go before the loop over the live list. The other way round, the loop would destroy
    // nodes that m_trees still points to. The loop itself ends only because destroying a node
    // takes it off the list.
    DestroyTrees();
    // Nodes left over from error recovery go one by one, without their children.
    while (m_liveFirst)
        m_liveFirst->DestroyDetached();
    // Cleared only when it points here, so destroying another instance leaves the global driver in
    // place.
    if (g_mscCompilator == this)
        g_mscCompilator = nullptr;
}

// The tables are borrowed: nothing here deletes them, so they must outlive the last compilation.
// The frame table gets the type table as well.
void mscCompilator::Link(mscTypeCtrl* types, mscGlobalVariableCtrl* globals, mscFunctionCtrl* functions,
                         mscByteCodeCtrl* byteCode)
{
    m_types = types;
    m_globals = globals;
    m_functions = functions;
    m_byteCode = byteCode;
    m_locals.Link(types);
}

// ---- messages -------------------------------------------------------------------------------------

void mscCompilator::Output(mscMessageHook hook, const char* message, int32_t line)
{
    if (hook)
        hook(m_fileName, line, message);
    else
        Print(FormatLine(m_fileName, line, message));
}

void mscCompilator::Error(const char* message, int32_t line)
{
    // m_error belongs to the current file and is cleared by Compile, while m_errorCount runs on
    // across files.
    m_error = 1;
    ++m_errorCount;
    Output(m_onError, message, line);
}

void mscCompilator::Warning(const char* message, int32_t line)
{
    Output(m_onWarning, message, line);
}

void mscCompilator::ErrorName(const char* format, const kxString& name, int32_t line)
{
    // Format length plus name length plus one is enough, because the name replaces the two
    // characters of %s. For "type %s inconnu" (15) and a name of 3 characters, the buffer holds 19
    // bytes and the message takes 16.
    std::string message(std::strlen(format) + static_cast<size_t>(name.GetLength()) + 1, '\0');
    const int n = std::snprintf(message.data(), message.size(), format, name.GetText());
    // Trims the unused tail. A negative result from snprintf gives an empty message, which is
    // still reported as an error.
    message.resize(n > 0 ? static_cast<size_t>(n) : 0);
    Error(message.c_str(), line);
}

void mscCompilator::ErrorTooDeep(int32_t maxDepth, int32_t line)
{
    if (m_tooDeepReported)
    {
        // A repeat prints nothing and leaves m_errorCount alone, but the file is still marked as
        // failed.
        m_error = 1;
        return;
    }
    m_tooDeepReported = 1;
    // The fixed text takes 37 characters and a 32-bit number at most 11, so 49 bytes with the
    // terminator fit.
    char message[64];
    std::snprintf(message, sizeof(message), "arbre trop profond (plus de %d niveaux)", static_cast<int>(maxDepth));
    Error(message, line);
}

void mscCompilator::s_Error(const char* message, int32_t line)
{
    // Without a driver there is no m_error to set, so the message is printed and marks nothing as
    // failed.
    if (g_mscCompilator)
        g_mscCompilator->Error(message, line);
    else
        Print(FormatLine(kxString(DEFAULT_FILE_NAME), line, message));
}

void mscCompilator::s_Warning(const char* message, int32_t line)
{
    if (g_mscCompilator)
        g_mscCompilator->Warning(message, line);
    else
        Print(FormatLine(kxString(DEFAULT_FILE_NAME), line, message));
}

// ---- scanner and parser services ------------------------------------------------------------------

char* mscCompilator::CopyTokenText(const char* text, uint32_t length)
{
    // One byte more than length, for the terminator added below; the source text need not end at
    // length. When the allocation fails, null is returned and nothing is recorded.
    char* copy = static_cast<char*>(kxALLOC(length + 1, 1, kxHEAP_DEFAULT, kxMEM_ARRAY));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    // The list owns the copy. A caller must not free it, or the destructor would free it a second
    // time.
    m_tokenTexts.push_back(copy);
    m_tokenBytes += length + 1;
    return copy;
}

// Puts the node at the head of a doubly linked list threaded through the nodes themselves.
// Registering allocates nothing, and a node can be taken out without a search.
void mscCompilator::RegisterNode(mscSyntNode* node)
{
    node->livePrev = nullptr;
    node->liveNext = m_liveFirst;
    if (m_liveFirst)
        m_liveFirst->livePrev = node;
    m_liveFirst = node;
    ++m_liveCount;
}

void mscCompilator::UnregisterNode(mscSyntNode* node)
{
    // With no predecessor, the node is the head, and the list must start at the next one.
    if (node->livePrev)
        node->livePrev->liveNext = node->liveNext;
    else if (m_liveFirst == node)
        m_liveFirst = node->liveNext;
    if (node->liveNext)
        node->liveNext->livePrev = node->livePrev;
    node->livePrev = node->liveNext = nullptr;
    // The count drops on each call, so a node may be unregistered only once per registration.
    --m_liveCount;
}

// The type is checked once for the whole list: two names declared with an unknown type give one
// message, and neither is declared.
void mscCompilator::DeclareGlobals(const char* typeName, bool declareOnly)
{
    const kxString type(typeName);
    const int32_t index = m_types->GetTypeIndex(type);
    // A global of an unknown type would have no type record and one of void no value: code naming
    // either would reach a value that does not exist, so the file fails here instead.
    if (index < 0)
        ErrorName("type %s inconnu", type, mscScanner::GetLine());
    else if (index == mscTYPE_VOID)
        Error("on ne peut déclarer une variable de type void", mscScanner::GetLine());
    else
        for (const kxString& name : m_globalNames)
            m_globals->Declare(name, type, declareOnly);
    // Emptied on the error paths too, otherwise these names would be declared with the type of the
    // next declaration.
    m_globalNames.clear();
}

bool mscCompilator::CheckHeadTypes(const char* returnType)
{
    // An unknown type in a function head fails the compilation, as it does for a global. A mere
    // warning would compile the file without the function's code while calls to its name
    // may compile, and those calls would stop their script when it runs.
    bool known = true;
    const kxString result(returnType);
    if (m_types->GetTypeIndex(result) < 0)
    {
        ErrorName("type %s inconnu", result, mscScanner::GetLine());
        known = false;
    }
    // The loop goes on after a bad type, so one compilation shows them all. A bad type used by two
    // parameters is reported twice.
    for (const kxString& type : m_paramTypes)
        if (m_types->GetTypeIndex(type) < 0)
        {
            ErrorName("type %s inconnu", type, mscScanner::GetLine());
            known = false;
        }
    return known;
}

int32_t mscCompilator::DeclareExternFunction(const char* name, const char* returnType)
{
    if (!CheckHeadTypes(returnType))
    {
        // Each way out empties the list, or the next function head would start with this one's
        // parameter types.
        m_paramTypes.clear();
        return -1;
    }
    const int32_t index = m_functions->Declare(kxString(name), kxString(returnType), m_paramTypes, 0);
    m_paramTypes.clear();
    return index;
}

// Returns the function's table index, or -1 when the head is refused. Each refusal also goes
// through ErrorName, so Compile stops before generating code.
int32_t mscCompilator::DeclareFunction(const char* name, const char* returnType, int32_t line)
{
    if (!CheckHeadTypes(returnType))
    {
        m_paramTypes.clear();
        m_paramNames.clear();
        return -1;
    }
    const int32_t existing = m_functions->Find(kxString(name), m_paramTypes, 0);
    // Only a native blocks the definition. A script function already known under this signature
    // passes and goes on to DeclareDefinition.
    if (existing >= 0 && m_functions->GetEntry(existing).kind == mscFUNC_NATIVE)
    {
        ErrorName("Fonction %s : une fonction native a déjà ce nom et ces paramètres", kxString(name), line);
        m_paramTypes.clear();
        m_paramNames.clear();
        return -1;
    }
    // The parameter names are handed over as well, because CompileFunction reads them back from
    // the table entry to name the frame's parameters.
    const int32_t index =
        m_functions->DeclareDefinition(kxString(name), kxString(returnType), m_paramTypes, m_paramNames, 0);
    m_paramTypes.clear();
    m_paramNames.clear();
    return index;
}

void mscCompilator::ForgetDeclarationLists()
{
    m_globalNames.clear();
    m_paramTypes.clear();
    m_paramNames.clear();
}

void mscCompilator::DestroyTrees()
{
    for (mscSyntNode* tree : m_trees)
        tree->Destroy();
    // Without this, the next call would destroy the same trees again.
    m_trees.clear();
}

// ---- compilation ----------------------------------------------------------------------------------

bool mscCompilator::Compile(const kxString& fileName)
{
    // Messages and the breakpoints controller use the normalized path, while the file is opened
    // under the name as given.
    m_fileName = mscBreakPointsCtrl::NormalizePath(fileName);
    m_error = 0;
    m_tooDeepReported = 0;

    kxFile file;
    // m_error was just cleared, so HasError is false after this return: only the return value
    // tells that the file was not compiled.
    if (!file.Open(fileName, kxString("rt")))
        return false;
    kxVector<char> text;
    char chunk[8192];
    // Reads until a read brings nothing. With full reads, 20000 bytes arrive as 8192, 8192 and
    // 3616, then an empty read ends the loop.
    for (;;)
    {
        const uint32_t n = file.Read(chunk, 1, sizeof(chunk));
        if (n == 0)
            break;
        text.insert(text.end(), chunk, chunk + n);
    }
    file.Close();

    // The line number is kept by the scanner, not by this object, so each file has to start it
    // again at 1.
    mscScanner::SetLine(1);
    // The previous file's trees are dropped only now, so they can still be read through
    // GetFunctionTree after Compile returns.
    DestroyTrees();
    ForgetDeclarationLists();
    // The scanner gets a pointer into text, which stays alive until after End.
    mscScanner::Begin(this, text.data(), static_cast<uint32_t>(text.size()));
    // No result is read here: parsing answers through m_error and m_trees.
    mscParser::Parse(*this);
    mscScanner::End();
    ForgetDeclarationLists(); // a file may end inside a declaration

    // After a parse error no tree is compiled. Declarations made while parsing are not undone
    // here.
    if (m_error)
    {
        if (g_mscBreakPointsCtrl)
            g_mscBreakPointsCtrl->OnCompileFailed(m_fileName);
        return false;
    }
    // The loop does not stop at a function that fails its check, so the errors of all functions
    // come out in one run. That is why m_error is tested again afterwards.
    for (mscSyntNode* tree : m_trees)
        CompileFunction(tree);
    if (g_mscBreakPointsCtrl)
    {
        if (m_error)
            g_mscBreakPointsCtrl->OnCompileFailed(m_fileName);
        else
            g_mscBreakPointsCtrl->OnCompileSucceeded(m_fileName);
    }
    return m_error == 0;
}

// Works in a fixed order: name and entry point, frame and checking, prologue, body, final return.
// Each step uses what the one before it left in the table entry or in m_locals.
void mscCompilator::CompileFunction(mscSyntNode* function)
{
    const int32_t index = function->value;
    if (index < 0)
        return; // its head named an unknown type

    m_byteCode->SetCurrentFunction(index);
    if (g_mscBreakPointsCtrl)
    {
        g_mscBreakPointsCtrl->RegisterFunctionSource(index, m_fileName, function->line);
        g_mscBreakPointsCtrl->ForgetLocals(index);
    }

    kxString decorated;
    m_functions->BuildDecoratedName(decorated, index);
    // The decorated name goes into the code ahead of the instructions, and the value EmitString
    // returns is recorded as the function's entry point.
    const int32_t entryPoint = m_byteCode->EmitString(decorated);
    m_functions->SetScript(index, static_cast<uint32_t>(entryPoint));

    // Check: the frame is the result, the parameters, then what checking adds.
    m_locals.Reset();
    // The result is entry 0 of the frame; the return statement reads its type from there.
    m_locals.SetReturn(m_functions->GetReturnType(index));
    const mscFunctionEntry& entry = m_functions->GetEntry(index);
    for (int32_t i = 0; i < m_functions->GetParamCount(index); ++i)
    {
        // A parameter without a recorded name still gets an entry, with an empty name, so the
        // entries after it keep their places.
        const kxString name = i < static_cast<int32_t>(entry.paramNames.size()) ? entry.paramNames[i] : kxString();
        m_locals.AddParam(name, static_cast<int32_t>(m_functions->GetParamType(index, i)));
    }
    // The whole body is checked before any instruction is emitted, because the prologue must make
    // every variable, temporary and constant that checking adds.
    for (int32_t c = 0; c < function->childCount; ++c)
        if (function->children[c])
            function->children[c]->Check(m_locals, *m_types, *m_functions, *m_globals);

    // Prologue: one instruction per value made in the frame.
    for (int32_t i = 0; i < m_locals.GetCount(); ++i)
    {
        // Values are made in entry order. A frame of result, two parameters, one variable and one
        // temporary gives four words: BC_NEW_LOCAL and its type, then BC_NEW_TEMP and its type.
        const mscLocalEntry& local = m_locals.GetEntry(i);
        switch (local.entryKind)
        {
        case mscLOCAL_PARAM:
        case mscLOCAL_RESULT:
            break; // the caller supplies them
        case mscLOCAL_VARIABLE:
            m_byteCode->Emit(BC_NEW_LOCAL, function);
            m_byteCode->Emit(local.type, function);
            break;
        case mscLOCAL_TEMP:
            m_byteCode->Emit(BC_NEW_TEMP, function);
            m_byteCode->Emit(local.type, function);
            break;
        case mscLOCAL_CONST_S32:
        case mscLOCAL_CONST_F32:
            m_byteCode->Emit(BC_PUSH_CONST, function);
            m_byteCode->Emit(local.constValue, function);
            break;
        default:
            kxERROR(kxERR_WARNING, "Erreur de switch");
            break;
        }
    }

    for (int32_t c = 0; c < function->childCount; ++c)
        Generate(function->children[c]);
    // Needed even after a body ending in its own return: an "if" at the very end has its jump
    // patched to this position.
    m_byteCode->Emit(BC_RETURN, function);
}

// Only names where a value lives and computes nothing. Generate has to run on the node first, so
// that the slot is filled when the instruction reads it.
void mscCompilator::EmitReference(mscSyntNode* node)
{
    if (!node)
        return;
    if (node->kind == NODE_LIST_ARG)
    {
        // Arguments are referenced from the last to the first.
        EmitReference(node->children[1]);
        EmitReference(node->children[0]);
        return;
    }
    if (node->copyIndex >= 0)
    {
        m_byteCode->Emit(m_locals.SlotOf(node->copyIndex), node); // a literal argument's per-call copy
        return;
    }
    EmitOwnReference(node);
}

// A local takes one word and a global two, so operand lists vary in length; calls close theirs
// with BC_END_ARGS.
void mscCompilator::EmitOwnReference(mscSyntNode* node)
{
    if (node->isLocal)
    {
        // The watch is on for this single word only. The slot of a literal's copy, emitted by
        // EmitReference, goes out without it.
        m_byteCode->SetWatch(1);
        m_byteCode->Emit(m_locals.SlotOf(node->localIndex), node);
        m_byteCode->SetWatch(0);
        return;
    }
    m_globals->MakeValue(node->globalIndex); // an extern global gets its storage when code names it
    m_byteCode->Emit(BC_GLOBAL, node);
    m_byteCode->Emit(node->globalIndex, node);
}

// A condition tests the whole value of its type: the first byte of a kxBool, all 32 bits of an s32,
// the value of an f32 (so that -0.0 is false). Testing the first byte of every type, as a kxBool is
// tested, would take an s32 of 256 or an f32 of 0.5 for false: a plainly wrong branch.
int32_t mscCompilator::ConditionJump(const mscSyntNode* condition)
{
    if (condition && condition->type == mscTYPE_S32)
        return BC_JUMP_IF_ZERO;
    if (condition && condition->type == mscTYPE_F32)
        return BC_JUMP_IF_ZERO_F32;
    // Types other than s32 and f32 end up here, with the first-byte test.
    return BC_JUMP_IF_FALSE;
}

// Walks the tree depth first: the code of the operands comes before the instruction that uses
// them, which then refers to their slots.
void mscCompilator::Generate(mscSyntNode* node)
{
    if (!node)
        return;
    mscSyntNode* const* child = node->children;
    switch (node->kind)
    {
    case NODE_STATEMENT_LIST:
    case NODE_LIST_ARG:
        // Child places left null are skipped by the null test above.
        for (int32_t c = 0; c < 4; ++c)
            Generate(child[c]);
        break;

    case NODE_IF_ELSE:
    {
        Generate(child[0]);
        m_byteCode->Emit(ConditionJump(child[0]), node);
        EmitReference(child[0]);
        // The target is unknown yet, so its position is kept and patched later with an absolute
        // word index. If the jump starts at word 100 with a one-word condition, the placeholder is
        // 102. A 10-word body fills 103 to 112, the closing jump 113 and 114, so word 102 receives
        // 115, where the else part starts.
        const int32_t toElse = m_byteCode->GetSize();
        m_byteCode->Emit(mscBC_PLACEHOLDER, node);
        Generate(child[1]);
        if (child[2])
        {
            m_byteCode->Emit(BC_JUMP, node);
            const int32_t toEnd = m_byteCode->GetSize();
            m_byteCode->Emit(mscBC_PLACEHOLDER, node);
            m_byteCode->SetWord(toElse, m_byteCode->GetSize());
            Generate(child[2]);
            m_byteCode->SetWord(toEnd, m_byteCode->GetSize());
        }
        else
            m_byteCode->SetWord(toElse, m_byteCode->GetSize());
        break;
    }

    case NODE_WHILE:
    {
        // Taken before the condition's code, so that each pass computes the condition again. This
        // target is already known and needs no patching.
        const int32_t start = m_byteCode->GetSize();
        Generate(child[0]);
        m_byteCode->Emit(ConditionJump(child[0]), node);
        EmitReference(child[0]);
        const int32_t toEnd = m_byteCode->GetSize();
        m_byteCode->Emit(mscBC_PLACEHOLDER, node);
        Generate(child[1]);
        m_byteCode->Emit(BC_JUMP, node);
        m_byteCode->Emit(start, node);
        m_byteCode->SetWord(toEnd, m_byteCode->GetSize());
        break;
    }

    case NODE_FOR:
    {
        Generate(child[0]);
        // Taken after the first child's code, which therefore runs once, while the condition is
        // computed on each pass.
        const int32_t start = m_byteCode->GetSize();
        Generate(child[1]);
        m_byteCode->Emit(ConditionJump(child[1]), node);
        EmitReference(child[1]);
        const int32_t toEnd = m_byteCode->GetSize();
        m_byteCode->Emit(mscBC_PLACEHOLDER, node);
        // The body is child 3 and the step child 2, so they are generated out of index order: the
        // step must run after the body.
        Generate(child[3]);
        Generate(child[2]);
        m_byteCode->Emit(BC_JUMP, node);
        m_byteCode->Emit(start, node);
        m_byteCode->SetWord(toEnd, m_byteCode->GetSize());
        break;
    }

    case NODE_RETURN:
        if (child[0])
        {
            Generate(child[0]);
            // Types are listed destination first, value second; the operands below go out the
            // other way round, value first.
            const uint32_t types[2] = {static_cast<uint32_t>(m_locals.GetEntry(0).type),
                                       static_cast<uint32_t>(child[0]->type)};
            const int32_t assign = m_functions->FindByTypes("OpAssign", types, 2);
            // Without an OpAssign for this pair, the expression is still computed, but no copy
            // into the result is emitted.
            if (assign >= 0)
            {
                m_byteCode->Emit(BC_CALL_NATIVE, node);
                m_byteCode->Emit(assign, node);
                EmitReference(child[0]);
                m_byteCode->Emit(-1, node); // the result slot
                m_byteCode->Emit(BC_END_ARGS, node);
            }
        }
        m_byteCode->Emit(BC_RETURN, node);
        break;

    case NODE_ASSIGN:
    case NODE_ADD_ASSIGN:
    case NODE_SUB_ASSIGN:
    case NODE_MUL_ASSIGN:
    case NODE_DIV_ASSIGN:
    {
        Generate(child[0]);
        if (!child[0])
            break;
        const uint32_t types[2] = {static_cast<uint32_t>(node->type), static_cast<uint32_t>(child[0]->type)};
        const int32_t native = m_functions->FindByTypes(mscSyntNode::GetNativeName(node->kind), types, 2);
        if (native < 0)
            break; // no native for this pair: reported by checking, nothing is assigned
        m_byteCode->Emit(BC_CALL_NATIVE, node);
        m_byteCode->Emit(native, node);
        EmitReference(child[0]);
        // The assignment node itself refers to the target variable, so its own reference is the
        // destination.
        EmitReference(node);
        m_byteCode->Emit(BC_END_ARGS, node);
        break;
    }

    case NODE_WAIT_TRAME:
        m_byteCode->Emit(BC_YIELD, node);
        break;

    case NODE_PARALLEL:
    {
        // Parallel only yields: the call inside is checked but never made. Scripts that count on it
        // are warned.
        const kxString name = child[0] ? child[0]->name : kxString();
        std::string message = "Parallel non implémenté : la fonction ";
        message += name.GetText();
        message += " ne sera pas appelée";
        Warning(message.c_str(), node->line);
        m_byteCode->Emit(BC_YIELD, node);
        break;
    }

    case NODE_CONST_ENTIER:
    case NODE_CONST_FLOAT:
    case NODE_VARIABLE:
        // The prologue fills the literal's own slot once per call of the function. This copy is
        // refilled each time control gets here, so a call inside a loop starts every pass with the
        // original value.
        if (node->copyIndex >= 0)
        {
            // The literal argument is copied before each call.
            m_byteCode->Emit(BC_CALL_NATIVE, node);
            m_byteCode->Emit(node->copyNative, node);
            EmitOwnReference(node);
            m_byteCode->Emit(m_locals.SlotOf(node->copyIndex), node);
            m_byteCode->Emit(BC_END_ARGS, node);
        }
        break;

    case NODE_CALL:
    {
        mscSyntNode* args = child[0];
        Generate(args);
        // The name alone is not enough: the argument types select among functions sharing a name.
        const int32_t function = m_functions->FindByTypes(node->name, node->argTypes);
        if (function < 0)
        {
            kxERROR(kxERR_WARNING, "Fonction %s inconnue", node->name.GetText());
            break;
        }
        const bool script = m_functions->IsScript(function);
        m_byteCode->Emit(script ? BC_CALL : BC_CALL_NATIVE, node);
        m_byteCode->Emit(function, node);
        EmitReference(args);
        // A script call names a result operand even when the function returns void, whereas a void
        // native gets its arguments alone.
        if (script || m_functions->GetReturnType(function) != mscTYPE_VOID)
            EmitReference(node);
        m_byteCode->Emit(BC_END_ARGS, node);
        break;
    }

    case NODE_SUB_UNARYOP:
    case NODE_NOT_UNARYOP:
        Generate(child[0]);
        m_byteCode->Emit(BC_CALL_NATIVE, node);
        // For operator nodes, value is the table index of the native to call.
        m_byteCode->Emit(node->value, node);
        EmitReference(child[0]);
        EmitReference(node);
        m_byteCode->Emit(BC_END_ARGS, node);
        break;

    case NODE_ADDONE_UNARYOP:
    case NODE_SUBONE_UNARYOP:
        if (node->stepIndex < 0 || !child[0])
        {
            kxERROR(kxERR_WARNING, "NODE_ADDONE_UNARY non implémenté");
            break;
        }
        // The old value into the node's temporary, then the variable steps by the literal 1.
        m_byteCode->Emit(BC_CALL_NATIVE, node);
        m_byteCode->Emit(node->copyNative, node);
        EmitReference(child[0]);
        EmitReference(node);
        m_byteCode->Emit(BC_END_ARGS, node);
        // The order matters: with the variable at 5, the first call leaves 5 in the temporary and
        // this one moves the variable to 6, or to 4 for NODE_SUBONE_UNARYOP. The expression then
        // reads 5.
        m_byteCode->Emit(BC_CALL_NATIVE, node);
        m_byteCode->Emit(node->value, node);
        m_byteCode->Emit(m_locals.SlotOf(node->stepIndex), node);
        EmitReference(child[0]);
        m_byteCode->Emit(BC_END_ARGS, node);
        break;

    case NODE_NULL:
        kxERROR(kxERR_WARNING, "l'arbre de script est foiré (NODE_NULL)");
        break;

    case NODE_ELEMENT_LIST:
    // A function node is the root given to CompileFunction, which generates only its children, so
    // meeting one here means a malformed tree.
    case NODE_FUNCTION:
        kxERROR(kxERR_WARNING, "l'arbre de script est foiré");
        break;

    case NODE_ADD:
    case NODE_SUB:
    case NODE_MUL:
    case NODE_DIV:
    case NODE_AND_OP:
    case NODE_OR_OP:
    case NODE_EQUAL_TEST:
    case NODE_NOTEQUAL_TEST:
    case NODE_SUP_TEST:
    case NODE_INF_TEST:
    case NODE_SUPEQUAL_TEST:
    case NODE_INFEQUAL_TEST:
        // Both sides are computed, left first, even for NODE_AND_OP and NODE_OR_OP. No jump is
        // emitted between them, so calls on the right run whatever the left gives.
        Generate(child[0]);
        Generate(child[1]);
        m_byteCode->Emit(BC_CALL_NATIVE, node);
        m_byteCode->Emit(node->value, node);
        // Operands go right, left, result: for a - b that is b, a, then the node's temporary.
        EmitReference(child[1]);
        EmitReference(child[0]);
        EmitReference(node);
        m_byteCode->Emit(BC_END_ARGS, node);
        break;

    default:
        break; // errors, declarations, variables and literals: their values live in the frame
    }
}
