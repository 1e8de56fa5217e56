#pragma once
// The script compiler driver: compiles one mission script file at a time into the shared byte-code
// store. It reads the file, runs the scanner and parser (which declare globals and functions as they
// go and collect one syntax tree per function), then checks each tree and generates its code,
// binding the function's table entry to its entry point. Code of every file compiled since the last
// reset accumulates in the one store, so functions of different files call each other by index.
//
// It owns the compiler's error and warning output, which the whole script engine uses: a message
// goes to the installed hook, else "<file>(<line>):<message>\n" to the debugger output and the
// standard output. Errors mark the compilation failed; warnings do not.
//
// One compilation at a time, on the main thread (the scanner and parser keep global state).
#include "KXLIB/Core/kxGlobalObject.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/script/mscLocalTable.h"

#include <cstdint>

class mscByteCodeCtrl;
class mscFunctionCtrl;
class mscGlobalVariableCtrl;
class mscSyntNode;
class mscTypeCtrl;

using mscMessageHook = void (*)(const kxString& file, int32_t line, const char* message);

class mscCompilator : public kxGlobalObject
{
public:
    mscCompilator(); // file name "testScript.txt" until the first compilation
    // Reports "BisonAlloc : %d bytes" (token texts) on channel -2, frees the token texts, the trees
    // and any node still alive.
    ~mscCompilator() override;

    void Link(mscTypeCtrl* types, mscGlobalVariableCtrl* globals, mscFunctionCtrl* functions,
              mscByteCodeCtrl* byteCode);

    // Compiles one file; true when it compiled without error. A file that cannot be read gives false
    // with no message (and the breakpoints controller is not told).
    bool Compile(const kxString& fileName);

    void Error(const char* message, int32_t line);   // marks the compilation failed
    void Warning(const char* message, int32_t line);
    void ErrorName(const char* format, const kxString& name, int32_t line); // format has one %s
    // A syntax tree that would be deeper than maxDepth levels: "arbre trop profond (plus de %d
    // niveaux)", an error reported once per compilation.
    void ErrorTooDeep(int32_t maxDepth, int32_t line);
    void SetHooks(mscMessageHook onError, mscMessageHook onWarning) { m_onError = onError; m_onWarning = onWarning; }
    bool HasError() const { return m_error != 0; }
    int32_t GetErrorCount() const { return m_errorCount; } // errors since construction
    const kxString& GetFileName() const { return m_fileName; }

    // The game declares and binds its natives through the function table.
    mscFunctionCtrl* m_functions;

    // Services of the scanner and parser.
    char* CopyTokenText(const char* text, uint32_t length); // heap 0, kept until destruction
    uint32_t GetTokenBytes() const { return m_tokenBytes; }
    void RegisterNode(mscSyntNode* node);
    void UnregisterNode(mscSyntNode* node);
    int32_t GetLiveNodeCount() const { return m_liveCount; }
    void AddGlobalName(const char* name) { m_globalNames.push_back(kxString(name)); }
    // Declares the collected global names with the type, in source order, then forgets them. An
    // unknown type ("type %s inconnu") or void ("on ne peut déclarer une variable de type void") is an
    // error and declares nothing.
    void DeclareGlobals(const char* typeName, bool declareOnly);
    void AddParamType(const char* typeName) { m_paramTypes.push_back(kxString(typeName)); }
    void AddParamName(const char* name) { m_paramNames.push_back(kxString(name)); }
    int32_t DeclareExternFunction(const char* name, const char* returnType); // forgets the types
    // Forgets types and names. A definition with the name and parameter types of a native is refused
    // with an error at line (the function's head): it would otherwise re-type the native's entry.
    int32_t DeclareFunction(const char* name, const char* returnType, int32_t line);
    bool CheckHeadTypes(const char* returnType); // false, each unknown type reported as an error
    void ForgetDeclarationLists(); // after a syntax error at file level
    void AddFunctionTree(mscSyntNode* tree) { m_trees.push_back(tree); }
    int32_t GetFunctionTreeCount() const { return static_cast<int32_t>(m_trees.size()); }
    mscSyntNode* GetFunctionTree(int32_t i) const { return m_trees[i]; }
    mscGlobalVariableCtrl* GetGlobals() const { return m_globals; }
    mscTypeCtrl* GetTypes() const { return m_types; }
    mscByteCodeCtrl* GetByteCode() const { return m_byteCode; }

    // Where there is no driver yet, messages are still printed under the default file name.
    static void s_Error(const char* message, int32_t line);
    static void s_Warning(const char* message, int32_t line);

    static constexpr const char* DEFAULT_FILE_NAME = "testScript.txt";

private:
    void Output(mscMessageHook hook, const char* message, int32_t line);
    void DestroyTrees();
    void CompileFunction(mscSyntNode* function);
    void Generate(mscSyntNode* node);          // code of a node
    static int32_t ConditionJump(const mscSyntNode* condition); // the jump instruction testing a condition
    void EmitReference(mscSyntNode* node);     // operand reference(s) of a node (a literal's copy)
    void EmitOwnReference(mscSyntNode* node);  // reference(s) of the node's own value

    kxString m_fileName;
    uint8_t m_error;
    uint8_t m_tooDeepReported; // this compilation already said its tree is too deep
    int32_t m_errorCount;
    mscTypeCtrl* m_types;
    mscGlobalVariableCtrl* m_globals;
    mscByteCodeCtrl* m_byteCode;
    mscMessageHook m_onError;
    mscMessageHook m_onWarning;
    kxVString m_globalNames;
    kxVString m_paramTypes;
    kxVString m_paramNames;
    kxVector<mscSyntNode*> m_trees;
    mscLocalTable m_locals;
    mscSyntNode* m_liveFirst;
    int32_t m_liveCount;
    kxVector<char*> m_tokenTexts;
    uint32_t m_tokenBytes;
};

extern mscCompilator* g_mscCompilator; // the one driver, made at start-up
