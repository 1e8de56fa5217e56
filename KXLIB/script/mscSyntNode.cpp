/*
 * Builds, types and frees the syntax tree nodes of scripts. Make allocates a node over its
 * children and registers it with the compiler driver; Check then walks the tree from the root
 * down, turning names into local or global indices and operators and calls into function table
 * lookups. Results are left in the nodes' own fields, mainly type, value and localIndex, while
 * temporaries and constants are added to the shared local table. Children are checked before a
 * parent reads their types, so the order inside each case matters. Errors go to the driver with
 * the node's line, and checking carries on after them.
 */
#include "KXLIB/script/mscSyntNode.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/script/mscCompilator.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscGlobalVariableCtrl.h"
#include "KXLIB/script/mscLocalTable.h"
#include "KXLIB/script/mscScanner.h"
#include "KXLIB/script/mscTypeCtrl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// One row per node kind: the kind's printable name, and the function name looked up when a node of
// that kind is checked.
struct KindInfo
{
    const char* name;
    const char* native; // null: no native implements the kind
};

// Indexed directly by mscENodeKind, so the rows must keep the exact order of the enum. A kind
// inserted in one place and not the other would give every later kind the name and native of its
// neighbour.
const KindInfo s_kinds[] = {
    {"NODE_ERROR", nullptr},
    {"NODE_EMPTY", nullptr},
    {"NODE_ELEMENT_LIST", nullptr},
    {"NODE_FUNCTION", nullptr},
    {"NODE_STATEMENT_LIST", nullptr},
    {"NODE_DECL_LOCAL_VARIABLE", nullptr},
    {"NODE_DECL_LOCAL_VARIABLE_LIST", nullptr},
    {"NODE_DECL_LOCAL_VARIABLE_NAME", nullptr},
    {"NODE_IF_ELSE", nullptr},
    {"NODE_WHILE", nullptr},
    {"NODE_FOR", nullptr},
    {"NODE_RETURN", "OpAssign"},
    {"NODE_WAIT_TRAME", nullptr},
    {"NODE_PARALLEL", nullptr},
    {"NODE_CALL", nullptr},
    {"NODE_LIST_ARG", nullptr},
    {"NODE_VARIABLE", nullptr},
    {"NODE_CONST_ENTIER", nullptr},
    {"NODE_CONST_FLOAT", nullptr},
    {"NODE_STRING", nullptr},
    {"NODE_ASSIGN", "OpAssign"},
    {"NODE_ADD_ASSIGN", "OpAddAssign"},
    {"NODE_SUB_ASSIGN", "OpSubAssign"},
    {"NODE_MUL_ASSIGN", "OpMulAssign"},
    {"NODE_DIV_ASSIGN", "OpDivAssign"},
    {"NODE_ADD", "OpAdd"},
    {"NODE_SUB", "OpSub"},
    {"NODE_MUL", "OpMul"},
    {"NODE_DIV", "OpDiv"},
    {"NODE_SUB_UNARYOP", "OpSubUnary"},
    {"NODE_ADDONE_UNARYOP", "OpAddOneUnary"},
    {"NODE_SUBONE_UNARYOP", "OpSubOneUnary"},
    {"NODE_NOT_UNARYOP", "OpNotUnary"},
    {"NODE_AND_OP", "OpAnd"},
    {"NODE_OR_OP", "OpOr"},
    {"NODE_EQUAL_TEST", "TestEqual"},
    {"NODE_NOTEQUAL_TEST", "TestNotEqual"},
    {"NODE_SUP_TEST", "TestSupStrict"},
    {"NODE_INF_TEST", "TestInfStrict"},
    {"NODE_SUPEQUAL_TEST", "TestSupEqual"},
    {"NODE_INFEQUAL_TEST", "TestInfEqual"},
    {"NODE_NULL", nullptr},
};
// Taken from the table itself: 42 rows, so valid kinds run from 0 (NODE_ERROR) to 41 (NODE_NULL).
constexpr int32_t KIND_COUNT = static_cast<int32_t>(sizeof(s_kinds) / sizeof(s_kinds[0]));

// Relies on the enum keeping these kinds contiguous: 25 to 28 are the arithmetic operators, 33 to
// 40 the logical ones and the tests. The gap, 29 to 32, holds the unary operators, which Check
// handles in cases of their own.
bool IsBinaryOperator(int32_t kind)
{
    return (kind >= NODE_ADD && kind <= NODE_DIV) || (kind >= NODE_AND_OP && kind <= NODE_INFEQUAL_TEST);
}
}

const char* mscSyntNode::GetKindName(int32_t kind)
{
    return kind >= 0 && kind < KIND_COUNT ? s_kinds[kind].name : "";
}

const char* mscSyntNode::GetNativeName(int32_t kind)
{
    // Null has two meanings here: a kind out of range, or a kind without a native. Callers that
    // wrap the result in a kxString do so only for kinds whose row has a name.
    return kind >= 0 && kind < KIND_COUNT ? s_kinds[kind].native : nullptr;
}

mscSyntNode* mscSyntNode::Make(mscCompilator& driver, int32_t kind, int32_t childCount, mscSyntNode* c0,
                               mscSyntNode* c1, mscSyntNode* c2, mscSyntNode* c3)
{
    mscSyntNode* given[4] = {c0, c1, c2, c3};
    // A node sits one level above its deepest child, and null children do not count. With children
    // of depth 3 and 5 the new node gets depth 6; with none it stays at 1.
    int32_t depth = 1;
    for (mscSyntNode* child : given)
        if (child && child->depth + 1 > depth)
            depth = child->depth + 1;
    // Depth is tested at every construction, so a child is never deeper than 2000 and the first
    // node to fail has depth 2001. Destroying its children therefore recurses through at most 2000
    // levels.
    if (depth > MAX_DEPTH)
    {
        // The walks would recurse beyond what the stack is sized for: the subtree (each child at most
        // MAX_DEPTH deep) goes, an error leaf stands in its place.
        driver.ErrorTooDeep(MAX_DEPTH, mscScanner::GetLine());
        for (mscSyntNode*& child : given)
            if (child)
            {
                child->Destroy();
                child = nullptr;
            }
        kind = NODE_ERROR;
        childCount = 0;
        depth = 1;
        // The loop above cleared only the copies in given. The parameters are what gets stored
        // below, so they must be cleared too or the error leaf would point at freed nodes.
        c0 = c1 = c2 = c3 = nullptr;
    }
    void* block = kxALLOC(sizeof(mscSyntNode), 1, kxHEAP_SCRIPT, kxMEM_OBJECT);
    // On failure the children are not freed here; they remain registered with the driver from
    // their own construction.
    if (!block)
        return nullptr;
    // The block is raw memory, so placement construction is needed to run the constructors of name
    // and argTypes before anything is assigned to them.
    mscSyntNode* node = new (block) mscSyntNode();
    node->kind = kind;
    node->children[0] = c0;
    node->children[1] = c1;
    node->children[2] = c2;
    node->children[3] = c3;
    node->childCount = childCount;
    node->type = mscTYPE_VOID;
    node->isLocal = 1;
    // Minus one marks "no entry" for the index fields, since 0 is a real index: local entry 0 is
    // the one used for return values.
    node->localIndex = -1;
    node->globalIndex = -1;
    node->floatValue = 0.0f;
    node->value = 0;
    node->line = mscScanner::GetLine();
    node->depth = depth;
    node->detached = 0;
    node->isStringLiteral = 0;
    node->copyIndex = -1;
    node->copyNative = -1;
    node->stepIndex = -1;
    node->livePrev = nullptr;
    node->liveNext = nullptr;
    node->m_driver = &driver;
    driver.RegisterNode(node);
    return node;
}

void mscSyntNode::Destroy()
{
    // The flag is read on this node only. Children of an ordinary node are destroyed by their own
    // Destroy, which honours their own flag in turn.
    if (!detached)
        for (mscSyntNode*& child : children)
            if (child)
            {
                child->Destroy();
                child = nullptr;
            }
    // Unregistering has to come before the destructor, because the driver pointer and the list
    // links are members of this node. After kxFREE the node must not be touched, so callers clear
    // their pointer as the loop above does.
    m_driver->UnregisterNode(this);
    this->~mscSyntNode();
    kxFREE(this, kxMEM_OBJECT);
}

void mscSyntNode::DestroyDetached()
{
    // The flag must be set before Destroy runs, as it is what makes Destroy skip the children.
    detached = 1;
    Destroy();
}

void mscSyntNode::CheckChildren(mscLocalTable& locals, mscTypeCtrl& types, mscFunctionCtrl& functions,
                                mscGlobalVariableCtrl& globals)
{
    // Children are visited in position order, which matters because checking a declaration adds to
    // the local table that later siblings search.
    for (mscSyntNode* child : children)
        if (child)
            child->Check(locals, types, functions, globals);
}

void mscSyntNode::ResolveName(mscLocalTable& locals, mscGlobalVariableCtrl& globals)
{
    // Locals are searched first, so a local hides a global of the same name.
    const int32_t local = locals.FindLocal(name);
    if (local >= 0)
    {
        type = locals.GetEntry(local).type;
        isLocal = 1;
        localIndex = local;
        return;
    }
    const int32_t global = globals.Find(name);
    if (global >= 0)
    {
        type = globals.GetType(global);
        isLocal = 0;
        globalIndex = global;
        return;
    }
    // The indices keep the -1 given by Make, and the void type tells the parent that nothing was
    // found.
    m_driver->ErrorName("Variable %s inconnue", name, line);
    type = mscTYPE_VOID;
}

void mscSyntNode::Check(mscLocalTable& locals, mscTypeCtrl& types, mscFunctionCtrl& functions,
                        mscGlobalVariableCtrl& globals)
{
    switch (kind)
    {
    case NODE_ERROR:
    case NODE_EMPTY:
    case NODE_ELEMENT_LIST:
    case NODE_FUNCTION:
    case NODE_STATEMENT_LIST:
    case NODE_IF_ELSE:
    case NODE_WHILE:
    case NODE_FOR:
    case NODE_WAIT_TRAME:
    case NODE_PARALLEL:
        CheckChildren(locals, types, functions, globals);
        type = mscTYPE_VOID;
        break;

    case NODE_DECL_LOCAL_VARIABLE:
        // Here name is the declared type, not a variable. Its index travels down through the value
        // field: from this node to its child, through any list nodes, to each declared name. When
        // the type is unknown or void the child is not checked, so none of its names enter the
        // local table.
        value = types.GetTypeIndex(name);
        if (value < 0)
            m_driver->ErrorName("type %s inconnu", name, line);
        else if (value == mscTYPE_VOID)
            m_driver->Error("on ne peut déclarer une variable de type void", line);
        else if (children[0])
        {
            children[0]->value = value;
            children[0]->Check(locals, types, functions, globals);
        }
        break;

    case NODE_DECL_LOCAL_VARIABLE_LIST:
        for (mscSyntNode* child : children)
            if (child)
            {
                // The type index must be handed over before the child is checked, since the child
                // reads it from its own value field.
                child->value = value;
                child->Check(locals, types, functions, globals);
            }
        break;

    case NODE_DECL_LOCAL_VARIABLE_NAME:
        // The value received from the parent is the type index, and the new entry's position
        // becomes the node's localIndex.
        localIndex = locals.AddLocal(name, value);
        type = value;
        break;

    case NODE_RETURN:
        if (children[0])
        {
            // Comparing the error count before and after tells whether the returned expression
            // failed. If it did, its type means nothing and a second message about mismatched
            // types would only hide the first.
            const int32_t errors = m_driver->GetErrorCount();
            children[0]->Check(locals, types, functions, globals);
            // Local entry 0 holds the function's result, so its type is the destination type. It
            // must be set before CheckAssignNative, which reads this node's type as the
            // destination.
            type = locals.GetEntry(0).type;
            if (m_driver->GetErrorCount() == errors)
                CheckAssignNative(functions, children[0]->type);
        }
        localIndex = 0;
        break;

    case NODE_CALL:
    {
        mscSyntNode* args = children[0];
        if (args)
            args->Check(locals, types, functions, globals);
        // Must follow the check of the arguments, because it only copies the types that check
        // stored in them. Without arguments the list ends up empty.
        CollectArgumentTypes();
        if (argTypes.size() > static_cast<size_t>(MAX_ARGUMENTS))
        {
            char message[96];
            // The doubled percent sign survives as a plain %s, so the text becomes "trop
            // d'arguments pour %s (plus de 256)" and the function name is filled in by the next
            // call.
            std::snprintf(message, sizeof(message), "trop d'arguments pour %%s (plus de %d)", static_cast<int>(MAX_ARGUMENTS));
            m_driver->ErrorName(message, name, line);
            type = mscTYPE_VOID;
            localIndex = locals.AddTemp(mscTYPE_F32); // as for an unknown function
            break;
        }
        // The argument types take part in the search, so a call whose types match no entry is
        // reported with the same message as an unknown name.
        const int32_t function = functions.FindByTypes(name, argTypes);
        if (function < 0)
        {
            m_driver->ErrorName("fonction %s inconnue", name, line);
            type = mscTYPE_VOID;
            localIndex = locals.AddTemp(mscTYPE_F32);
            break;
        }
        type = functions.GetReturnType(function);
        // Three outcomes: a function with a result gets a temporary of that type, a void script
        // function gets a void slot, and a void native gets none, leaving localIndex at -1.
        if (type != mscTYPE_VOID)
            localIndex = locals.AddTemp(type);
        else if (functions.IsScript(function))
            localIndex = locals.AddTemp(mscTYPE_VOID); // the result slot every script function expects
        AddLiteralCopies(args, locals, functions);
        break;
    }

    case NODE_LIST_ARG:
        // The call above collects the argument types once (CollectArgumentTypes).
        type = mscTYPE_VOID;
        CheckChildren(locals, types, functions, globals);
        break;

    case NODE_ASSIGN:
    case NODE_ADD_ASSIGN:
    case NODE_SUB_ASSIGN:
    case NODE_MUL_ASSIGN:
    case NODE_DIV_ASSIGN:
    {
        // The node stands for its destination. Code generation looks the native up again; a pair of
        // types without one is reported here, unless a part of the statement already was.
        const int32_t errors = m_driver->GetErrorCount();
        // The source is checked before the destination name is resolved. An error in either raises
        // the count, so in x = y with y unknown only the unknown variable is reported, not the
        // pair of types as well.
        if (children[0])
            children[0]->Check(locals, types, functions, globals);
        ResolveName(locals, globals);
        if (children[0] && m_driver->GetErrorCount() == errors)
            CheckAssignNative(functions, children[0]->type);
        break;
    }

    case NODE_VARIABLE:
        ResolveName(locals, globals);
        break;

    case NODE_CONST_ENTIER:
        type = mscTYPE_S32;
        localIndex = locals.AddConstS32(value);
        break;

    case NODE_CONST_FLOAT:
    {
        type = mscTYPE_F32;
        int32_t bits = 0;
        // The constant is stored by bit pattern, not by numeric conversion: 1.0f is passed as
        // 0x3F800000, not as 1. Copying the bytes avoids reading a float through an integer
        // pointer.
        std::memcpy(&bits, &floatValue, sizeof(bits));
        localIndex = locals.AddConstF32(bits);
        break;
    }

    case NODE_STRING:
        kxERROR(kxERR_WARNING, "String non encore supportée dans les scripts");
        // No local entry is created, so localIndex stays at -1. String literals that do resolve
        // arrive as NODE_VARIABLE nodes with isStringLiteral set.
        type = mscTYPE_STRING;
        break;

    case NODE_SUB_UNARYOP:
    case NODE_NOT_UNARYOP:
    {
        if (children[0])
            children[0]->Check(locals, types, functions, globals);
        // A missing operand counts as void, so it goes through the same lookup and error path as a
        // wrong type.
        const uint32_t operand = static_cast<uint32_t>(children[0] ? children[0]->type : mscTYPE_VOID);
        const int32_t native = functions.FindByTypes(GetNativeName(kind), &operand, 1);
        value = native; // -1 when absent: such code is refused at run time
        if (native < 0)
        {
            m_driver->ErrorName("paramètres de %s non valides (vérifier si types identiques)",
                                kxString(GetNativeName(kind)), line);
            type = mscTYPE_VOID;
            break;
        }
        // The result type comes from the native found, not from the operand, and the temporary
        // that receives the result is made to match.
        type = functions.GetReturnType(native);
        localIndex = locals.AddTemp(type);
        break;
    }

    case NODE_ADDONE_UNARYOP:
    case NODE_SUBONE_UNARYOP:
        CheckStep(locals, types, functions, globals);
        break;

    case NODE_NULL:
        type = mscTYPE_VOID;
        break;

    default:
    {
        // This test also guards the lookup below: the kinds it lets through all have a native name
        // in s_kinds.
        if (!IsBinaryOperator(kind))
        {
            kxERROR(kxERR_WARNING, "erreur de switch");
            break;
        }
        if (children[0])
            children[0]->Check(locals, types, functions, globals);
        if (children[1])
            children[1]->Check(locals, types, functions, globals);
        // Operand order is part of the lookup: an s32 on the left and an f32 on the right searches
        // for (s32, f32), not the reverse.
        const uint32_t operands[2] = {static_cast<uint32_t>(children[0] ? children[0]->type : mscTYPE_VOID),
                                      static_cast<uint32_t>(children[1] ? children[1]->type : mscTYPE_VOID)};
        const int32_t native = functions.FindByTypes(GetNativeName(kind), operands, 2);
        value = native; // -1 when absent: such code is refused at run time
        if (native < 0)
        {
            m_driver->ErrorName("paramètres de %s non valides (vérifier si types identiques)",
                                kxString(GetNativeName(kind)), line);
            type = mscTYPE_VOID;
            break;
        }
        type = functions.GetReturnType(native);
        localIndex = locals.AddTemp(type);
        break;
    }
    }
}

void mscSyntNode::CollectArgumentTypes()
{
    // The list leans left: each list node holds the list so far and its last argument. Its spine is
    // walked once, last argument first.
    argTypes.clear();
    const mscSyntNode* node = children[0];
    // For f(a, b, c) the tree is list(list(list(a), b), c). The loop collects c, then b, and stops
    // at the innermost list, which has a single child; the code below adds a, and the reversal
    // gives a, b, c.
    while (node && node->kind == NODE_LIST_ARG && node->childCount != 1 && node->children[1])
    {
        argTypes.push_back(static_cast<uint32_t>(node->children[1]->type));
        node = node->children[0];
    }
    if (node && node->kind == NODE_LIST_ARG)
    {
        if (node->children[0])
            argTypes.push_back(static_cast<uint32_t>(node->children[0]->type));
    }
    else if (node)
        argTypes.push_back(static_cast<uint32_t>(node->type));
    std::reverse(argTypes.begin(), argTypes.end());
}

bool mscSyntNode::IsLiteral() const
{
    // NODE_STRING is not included; a string literal counts only in its form as a flagged variable.
    return kind == NODE_CONST_ENTIER || kind == NODE_CONST_FLOAT || (kind == NODE_VARIABLE && isStringLiteral);
}

void mscSyntNode::CheckAssignNative(mscFunctionCtrl& functions, int32_t sourceType)
{
    // Destination first, source second. This only verifies that a native exists and stores no
    // index, so the node's type must already be that of the destination.
    const uint32_t pair[2] = {static_cast<uint32_t>(type), static_cast<uint32_t>(sourceType)};
    if (functions.FindByTypes(GetNativeName(kind), pair, 2) < 0)
        m_driver->ErrorName("paramètres de %s non valides (vérifier si types identiques)",
                            kxString(GetNativeName(kind)), line);
}

void mscSyntNode::AddLiteralCopies(mscSyntNode* args, mscLocalTable& locals, mscFunctionCtrl& functions)
{
    // Arguments are passed by address: a literal gets a temporary filled before each call, so that a
    // function writing through its argument changes the copy and not the literal for later runs.
    if (!args)
        return;
    if (args->kind == NODE_LIST_ARG)
    {
        // Left before right, so copies are allotted in argument order. The recursion goes through
        // list nodes only: in f(g(1)) it stops at the call to g, whose own check has already given
        // the 1 its copy.
        AddLiteralCopies(args->children[0], locals, functions);
        AddLiteralCopies(args->children[1], locals, functions);
        return;
    }
    // Variables are passed as they are, so a write by the function reaches them. Results of
    // operators and calls already live in temporaries of their own.
    if (!args->IsLiteral())
        return;
    const uint32_t pair[2] = {static_cast<uint32_t>(args->type), static_cast<uint32_t>(args->type)};
    const int32_t assign = functions.FindByTypes("OpAssign", pair, 2);
    if (assign < 0 || functions.IsScript(assign))
        return; // no copying native for this type: the literal is passed itself
    // Both fields are set on the literal's node, not on the call, so each literal argument carries
    // its own copy.
    args->copyNative = assign;
    args->copyIndex = locals.AddTemp(args->type);
}

void mscSyntNode::CheckStep(mscLocalTable& locals, mscTypeCtrl& types, mscFunctionCtrl& functions,
                            mscGlobalVariableCtrl& globals)
{
    // x++ and x-- on an s32 or f32 variable: the old value is saved into the node's temporary (the
    // value of the expression), then the variable steps by a literal 1 through OpAddAssign or
    // OpSubAssign. Anything else stays unimplemented, reported on channel 0. Compiling x++ to nothing
    // would leave every loop stepped by i++ running until its call is abandoned: a hang, not a step.
    type = mscTYPE_VOID;
    value = -1;
    mscSyntNode* operand = children[0];
    if (operand && operand->kind == NODE_VARIABLE && !operand->isStringLiteral)
    {
        operand->Check(locals, types, functions, globals);
        const int32_t operandType = operand->type;
        if (operandType == mscTYPE_S32 || operandType == mscTYPE_F32)
        {
            const uint32_t pair[2] = {static_cast<uint32_t>(operandType), static_cast<uint32_t>(operandType)};
            const int32_t step =
                functions.FindByTypes(kind == NODE_ADDONE_UNARYOP ? "OpAddAssign" : "OpSubAssign", pair, 2);
            const int32_t save = functions.FindByTypes("OpAssign", pair, 2);
            // Both functions must exist and be native before anything is stored or added to the
            // local table, so a refused operator leaves no half-filled node.
            if (step >= 0 && save >= 0 && !functions.IsScript(step) && !functions.IsScript(save))
            {
                value = step;
                copyNative = save;
                type = operandType;
                if (operandType == mscTYPE_S32)
                    stepIndex = locals.AddConstS32(1);
                else
                {
                    const float one = 1.0f;
                    int32_t bits = 0;
                    std::memcpy(&bits, &one, sizeof(bits));
                    stepIndex = locals.AddConstF32(bits);
                }
                // This temporary holds the value of the expression. With i at 5, i++ saves 5 here
                // and then adds the constant, leaving i at 6.
                localIndex = locals.AddTemp(operandType);
                return;
            }
        }
    }
    kxERROR(kxERR_WARNING, "NODE_ADDONE_UNARY non implémenté");
}
