#pragma once
// Syntax node of a mission script: the parser builds one tree per function definition, the checking
// pass types it (names to local slots or globals, operators and calls to function-table entries,
// filling the function's local table), and code generation walks it.
//
// Nodes live on heap 34 "Script" and register in the compiler driver's list of live nodes;
// destroying a node destroys its children first (unless it is detached).
//
// Every walk of a tree (checking, code generation, destruction) recurses once per level, so no tree
// grows deeper than MAX_DEPTH levels: a node that would is made an error node without children (the
// subtree is freed), and the file fails to compile with "arbre trop profond" (reported once).
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class mscCompilator;
class mscFunctionCtrl;
class mscGlobalVariableCtrl;
class mscLocalTable;
class mscTypeCtrl;

enum mscENodeKind : int32_t
{
    NODE_ERROR = 0,
    NODE_EMPTY,
    NODE_ELEMENT_LIST,
    NODE_FUNCTION,
    NODE_STATEMENT_LIST,
    NODE_DECL_LOCAL_VARIABLE,
    NODE_DECL_LOCAL_VARIABLE_LIST,
    NODE_DECL_LOCAL_VARIABLE_NAME,
    NODE_IF_ELSE,
    NODE_WHILE,
    NODE_FOR,
    NODE_RETURN,
    NODE_WAIT_TRAME,
    NODE_PARALLEL,
    NODE_CALL,
    NODE_LIST_ARG,
    NODE_VARIABLE,
    NODE_CONST_ENTIER,
    NODE_CONST_FLOAT,
    NODE_STRING,
    NODE_ASSIGN,
    NODE_ADD_ASSIGN,
    NODE_SUB_ASSIGN,
    NODE_MUL_ASSIGN,
    NODE_DIV_ASSIGN,
    NODE_ADD,
    NODE_SUB,
    NODE_MUL,
    NODE_DIV,
    NODE_SUB_UNARYOP,
    NODE_ADDONE_UNARYOP,
    NODE_SUBONE_UNARYOP,
    NODE_NOT_UNARYOP,
    NODE_AND_OP,
    NODE_OR_OP,
    NODE_EQUAL_TEST,
    NODE_NOTEQUAL_TEST,
    NODE_SUP_TEST,
    NODE_INF_TEST,
    NODE_SUPEQUAL_TEST,
    NODE_INFEQUAL_TEST,
    NODE_NULL, // 41
};

class mscSyntNode
{
public:
    // Levels a tree may have: long operator chains, argument lists and statement lists grow one level
    // per element. Chosen so that every walk of the deepest tree fits a thread's stack with room to
    // spare, in the sanitizer build too.
    static constexpr int32_t MAX_DEPTH = 2000;
    // Arguments a call may pass; more is an error of the file ("trop d'arguments pour %s").
    static constexpr int32_t MAX_ARGUMENTS = 256;

    // A node on heap 34, registered with the driver; line is the scanner's current line. Null when the
    // memory manager refused (reported there). A node deeper than MAX_DEPTH is made an error leaf,
    // its children destroyed, and reported through the driver.
    static mscSyntNode* Make(mscCompilator& driver, int32_t kind, int32_t childCount = 0,
                             mscSyntNode* c0 = nullptr, mscSyntNode* c1 = nullptr, mscSyntNode* c2 = nullptr,
                             mscSyntNode* c3 = nullptr);
    // Destroys the children first (unless detached), unregisters and frees the node.
    void Destroy();
    // Frees this node alone (its children are left to whoever holds them).
    void DestroyDetached();

    // Types this node and its subtree (see the checking rules in the source).
    void Check(mscLocalTable& locals, mscTypeCtrl& types, mscFunctionCtrl& functions,
               mscGlobalVariableCtrl& globals);

    static const char* GetKindName(int32_t kind);   // "NODE_ADD", ...; "" outside the table
    static const char* GetNativeName(int32_t kind); // "OpAdd", ...; null for kinds without native

    int32_t kind;
    mscSyntNode* children[4];
    int32_t childCount;   // child positions the rule filled (a position may hold none)
    int32_t type;         // type index found by checking; void until then
    uint8_t isLocal;      // 1: the value lives in the local table; 0: a global
    int32_t localIndex;   // local table entry, -1 when none
    int32_t globalIndex;  // global table index, -1 when none
    kxString name;        // variable, function or declared type name
    float floatValue;     // real literal
    int32_t value;        // integer literal; function index (function, operator); declared type
    kxVector<uint32_t> argTypes; // call: the types of its arguments in order, once checked
    int32_t line;         // scanner line when made
    int32_t depth;        // levels of the subtree: 1 for a node without children
    uint8_t detached;     // freed without its children
    uint8_t isStringLiteral; // a NODE_VARIABLE naming the hidden global of a string literal
    // A literal argument of a call is passed through a per-call copy, so that a function writing
    // through its argument never changes the literal: the copy's local entry (-1 when none) and the
    // OpAssign native that fills it. For ++ and --, the OpAssign that saves the old value.
    int32_t copyIndex;
    int32_t copyNative;
    int32_t stepIndex;    // ++ and --: local entry of the literal 1; -1 when the operator is not compiled

    bool IsLiteral() const; // integer, real or string literal

    // Driver's list of live nodes.
    mscSyntNode* livePrev;
    mscSyntNode* liveNext;

private:
    mscSyntNode() = default;
    ~mscSyntNode() = default;
    void CollectArgumentTypes(); // a call's argTypes from its checked argument list
    void CheckChildren(mscLocalTable& locals, mscTypeCtrl& types, mscFunctionCtrl& functions,
                       mscGlobalVariableCtrl& globals);
    void ResolveName(mscLocalTable& locals, mscGlobalVariableCtrl& globals);
    // Assignments and returns: "paramètres de %s non valides ..." when no native takes (own type, source).
    void CheckAssignNative(mscFunctionCtrl& functions, int32_t sourceType);
    void AddLiteralCopies(mscSyntNode* args, mscLocalTable& locals, mscFunctionCtrl& functions);
    void CheckStep(mscLocalTable& locals, mscTypeCtrl& types, mscFunctionCtrl& functions,
                   mscGlobalVariableCtrl& globals); // ++ and --

    mscCompilator* m_driver;
};
