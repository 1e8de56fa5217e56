#pragma once
// The function table of the script engine: every callable thing by index, natives of the engine and
// of the game bound to a handler, and functions defined in mission scripts bound to a code index.
// A function is identified by its name (without regard to case) and its exact list of parameter type
// indices; overloads share a name. Entries are never removed.
//
// Native handler convention. The interpreter pushes one stack word per operand, each the ADDRESS of a
// value, and calls handler(top) with top just past the last word:
//   - a native returning a value: top[-1] = result, top[-2 - i] = argument i;
//   - a void native: top[-1 - i] = argument i;
//   - two-operand operators and comparisons: top[-1] = result, top[-2] = left, top[-3] = right;
//     unary minus: top[-1] = result, top[-2] = operand;
//   - assignments (=, +=, -=, *=, /=) and the value of a return: top[-1] = destination,
//     top[-2] = source, no result word (declared with parameters (destination, source)).
// A handler writes 4 bytes for s32 and f32, the first byte (0 or 1) for kxBool, and assigns a kxString
// result (built empty by the caller). Arguments are the caller's: writing through one changes the
// variable, temporary or byte-code literal it names. A handler must not keep the addresses.
#include "KXLIB/script/mscTypeCtrl.h"

#include <cstdint>

using mscNativeHandler = void (*)(void** top);

// What an entry is bound to.
enum : uint32_t
{
    mscFUNC_DECLARED = 0, // declared only
    mscFUNC_NATIVE = 1,
    mscFUNC_SCRIPT = 2,
};

struct mscFunctionEntry
{
    kxString name;                // as declared
    int32_t returnType;           // type index; void = no result
    kxVector<uint32_t> paramTypes; // type indices, in order
    kxVString paramNames;         // filled only for functions defined in scripts
    uint8_t isOperator;           // 1 for operator natives
    uint32_t kind;                // mscFUNC_DECLARED, mscFUNC_NATIVE or mscFUNC_SCRIPT
    uint32_t entryPoint;          // code index of a script function's first instruction
    mscNativeHandler handler;     // a native's handler, else null
    uint8_t unboundByReset = 0;   // a script function a reset unbound: its next declaration rebinds it silently
};

class mscFunctionCtrl : public kxGlobalObject
{
public:
    mscFunctionCtrl();
    ~mscFunctionCtrl() override;

    void Link(mscTypeCtrl* types) { m_types = types; }

    // Declares, or re-declares, by type names. An existing entry of the same name and parameter
    // types gets the new return type and a warning "Fonction %s déjà déclarée" and keeps its binding;
    // its index is returned. The first declaration of a script function since ResetScriptFunctions
    // unbound it is the recompilation of its file and gives no warning. Otherwise a new entry is appended. -1 and the warning "Type %s inconnu"
    // on an unknown type name (a new entry then stays in the table, unbound). Warnings go to the
    // compiler's warning output with line 0.
    int32_t Declare(const kxString& name, const kxString& returnType, const kxVString& paramTypes,
                    uint8_t isOperator);
    int32_t Declare(const char* name, const char* returnType, uint8_t isOperator); // no parameter
    int32_t Declare(const char* name, const char* returnType, const char* param0, uint8_t isOperator);
    int32_t Declare(const char* name, const char* returnType, const char* param0, const char* param1,
                    uint8_t isOperator);
    // Declare, then the parameter names replace the entry's; -1 (nothing stored) when Declare fails.
    int32_t DeclareDefinition(const kxString& name, const kxString& returnType, const kxVString& paramTypes,
                              const kxVString& paramNames, uint8_t isOperator);
    void SetNative(int32_t index, mscNativeHandler handler); // kind native; index -1 is ignored
    void SetScript(int32_t index, uint32_t entryPoint);      // kind script

    // Lookups by name (without regard to case) and exact parameter types; -1 when absent. The operator
    // flag takes no part; an unknown type name matches no entry.
    int32_t Find(const kxString& name, const kxVString& paramTypes, uint8_t isOperator) const;
    int32_t FindByTypes(const kxString& name, const kxVector<uint32_t>& paramTypes) const;
    int32_t FindByTypes(const char* name, const uint32_t* paramTypes, uint32_t count) const;

    bool IsScript(int32_t index) const { return m_entries[index].kind != mscFUNC_NATIVE; } // declared counts
    int32_t GetReturnType(int32_t index) const { return m_entries[index].returnType; }
    int32_t GetParamCount(int32_t index) const { return static_cast<int32_t>(m_entries[index].paramTypes.size()); }
    uint32_t GetParamType(int32_t index, int32_t i) const { return m_entries[index].paramTypes[i]; }
    const kxString& GetParamName(int32_t index, int32_t i) const { return m_entries[index].paramNames[i]; }
    uint32_t GetEntryPoint(int32_t index) const { return m_entries[index].entryPoint; }
    const mscFunctionEntry& GetEntry(int32_t index) const { return m_entries[index]; }
    const mscFunctionEntry* GetEntries() const { return m_entries.data(); } // GetCount() of them; moves on Declare
    int32_t GetCount() const { return static_cast<int32_t>(m_entries.size()); }

    // The handler of a native; null for an entry that is not native. An index outside the table is
    // reported through the compiler's error output ("Attention! Risque important de mauvaise exécution
    // lié aux erreurs de compilation!", line 1, which marks the compilation failed) and gives null.
    mscNativeHandler GetNative(uint32_t index) const;

    // Name, "_R_" and the return type's name, "_M" for an operator, then "_" and each parameter's type
    // name (own names, never aliases): s32 Hit(EntityID, f32) gives Hit_R_s32_s32_f32.
    void BuildDecoratedName(kxString& out, int32_t index) const;

    // Every script function becomes a plain declaration (entry point 0, no handler, operator flag 0);
    // names and types stay. Natives are untouched.
    void ResetScriptFunctions();

private:
    // Type indices of type names (an unknown one gives -1).
    void ResolveTypes(const kxVString& names, kxVector<int32_t>& out) const;

    mscTypeCtrl* m_types;
    kxVector<mscFunctionEntry> m_entries;
};

extern mscFunctionCtrl* g_mscFunctionCtrl; // the one table, made at start-up
