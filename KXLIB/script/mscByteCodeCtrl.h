#pragma once
// The byte-code store: one growing array of 32-bit code words holding every compiled script function
// of the running system. Code indices (jump targets, entry points) are absolute indices of this one
// array. Beside each word the breakpoints controller keeps its source line record.
//
// Layout of a compiled function: BC_STRING_BEGIN, its decorated name packed four characters a word
// (byte 0 least significant, the last word padded with spaces, no terminator), BC_STRING_END; then
// (the entry point) one BC_NEW_LOCAL / BC_NEW_TEMP type or BC_PUSH_CONST value per local-table entry;
// the statements; BC_RETURN.
//
// Operand reference: one word s (a frame slot; the value's address is held in stack[frame base + s])
// or the two words BC_GLOBAL g (the value of global g). Slots stay below 2048, the stack size, so a
// slot is never confused with BC_GLOBAL. Calls: BC_CALL / BC_CALL_NATIVE, function index, the
// arguments' references last first, the result's reference (for a script function always; for a
// native only when it returns a value), BC_END_ARGS. Operators: right, left, result; unary: operand,
// result; assignments: source, destination.
#include "KXLIB/Core/kxGlobalObject.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class mscSyntNode;

enum mscEByteCode : int32_t
{
    BC_END = 2049,              // end the run, as finished
    BC_STRING_BEGIN = 2050,     // packed characters up to BC_STRING_END; never executed
    BC_STRING_END = 2051,       // no operation
    BC_RETURN = 2052,           // return from the current function
    BC_NEW_LOCAL = 2053,        // type index: construct a local on the value stack
    BC_PUSH_CONST = 2054,       // 32-bit constant: push the address of the constant word itself
    BC_NEW_TEMP = 2055,         // type index: as BC_NEW_LOCAL
    BC_FREE_SLOT = 2056,        // slot: free the heap block whose address the slot holds
    BC_POP = 2057,              // lower the stack index by one
    BC_CALL = 2058,             // function index, references, BC_END_ARGS: call a script function
    BC_CALL_NATIVE = 2059,      // function index, references, BC_END_ARGS: call a native
    BC_GLOBAL = 2060,           // global index: tag inside an operand reference
    BC_END_ARGS = 2061,         // end of a call's references
    BC_JUMP = 2062,             // code index
    BC_JUMP_IF_FALSE = 2063,    // reference, code index: jump when the first byte is 0 (kxBool conditions)
    BC_JUMP_REL = 2064,         // offset from the word after the offset
    BC_JUMP_REL_IF_FALSE = 2065, // reference, offset
    BC_YIELD = 2066,            // suspend; resume at the next word
    BC_YIELD2 = 2067,           // as BC_YIELD
    BC_JUMP_IF_ZERO = 2068,     // reference, code index: jump when the 32-bit integer is 0 (s32 conditions)
    BC_JUMP_IF_ZERO_F32 = 2069, // reference, code index: jump when the f32 equals 0 (f32 conditions)
};

// The last instruction word.
constexpr int32_t mscBC_LAST_OPCODE = BC_JUMP_IF_ZERO_F32;

// Words below this are operands (slots, type and function indices) as far as debug records go.
constexpr int32_t mscBC_FIRST_OPCODE = 2048;
// Jump target emitted before the target is known, then patched with SetWord.
constexpr int32_t mscBC_PLACEHOLDER = 2222;

struct mscCodeLine;

class mscByteCodeCtrl : public kxGlobalObject
{
public:
    mscByteCodeCtrl();
    ~mscByteCodeCtrl() override;

    // Appends a word. With a node, its line record holds the node's line and the compiler's current
    // source file; when the watch flag is set, the word is below 2048 and the node names a local
    // variable (not a call), a local-watch record (name, type, slot = word) is filed for the current
    // function and the flag cleared. Without a node the line record is zero.
    void Emit(int32_t word, const mscSyntNode* node);
    // BC_STRING_BEGIN, the packed text, BC_STRING_END (no node); returns GetSize() after them.
    int32_t EmitString(const kxString& text);
    int32_t GetSize() const { return static_cast<int32_t>(m_code.size()); }
    void SetWord(int32_t index, int32_t value); // line record unchanged
    int32_t GetWord(int32_t index) const { return m_code[index]; }
    const int32_t* GetWordAddress(int32_t index) const { return m_code.data() + index; }
    const mscCodeLine* GetLineRecord(int32_t index) const;
    // The breakpoints controller resets its debug tables, then the code is emptied.
    void Clear();

    void SetCurrentFunction(int32_t function) { m_currentFunction = function; }
    int32_t GetCurrentFunction() const { return m_currentFunction; }
    void SetWatch(uint8_t watch) { m_watch = watch; }

private:
    int32_t m_currentFunction;
    uint8_t m_watch;
    kxVector<int32_t> m_code;
};

extern mscByteCodeCtrl* g_mscByteCodeCtrl; // the one store, made at start-up
