#pragma once
// Base of the native families of the mission scripting API. Each family declares its natives in the
// script engine's function table, in a fixed order, so that the natives' function indices are the
// same in every run; the handlers follow the engine's native convention (mscFunctionCtrl.h): for a
// native with a result, top[-1] is the result and top[-2 - i] argument i.
//
// Rules every handler keeps: an EntityID is a level entity's UID (0: none); a bad argument, an
// unknown entity or a missing game object is reported on channel -1 with a message that begins with
// the native's name (where the script stands is added, see ascReportNative) and the native returns
// without effect; no native stops or blocks a script. Natives that only act are declared with an s32
// result that they never write.
#include "KXLIB/script/mscFunctionCtrl.h"

#include <cstdint>
#include <initializer_list>

class kxStreamIO;

class ascScriptAPIBase
{
public:
    virtual ~ascScriptAPIBase() = default;
    // Stores the family object in the family's static instance pointer (empty when the handlers need
    // no object).
    virtual void SetInstance() {}
    // Declares every native of the family and binds its handler.
    virtual void RegisterNatives() = 0;
    // Clears the family's per-mission state; nothing unless a family keeps some.
    virtual void Reset() {}
    // Nothing in any family: a family with saved state is saved by the script manager directly.
    virtual void Serialize(kxStreamIO&, uint32_t) {}

    // Declares a native (result and parameter type names such as "s32", "f32", "kxString", "kxBool";
    // operator flag 0) and binds the handler. A native already in the table with these parameter
    // types (a second game in one process) keeps its index and is bound again, silently. Its function
    // index; -1 without a function table or for an unknown type name (reported by the table).
    static int32_t DeclareNative(const char* name, const char* result, std::initializer_list<const char*> params,
                                 mscNativeHandler handler);

    // Declares a native that changes the simulation. In a network game every peer runs the mission
    // scripts in the same locked steps and so makes the same changes; work this machine alone does (an
    // interface callback, a console "Exec") must not change it: there the native is refused with a
    // report, does nothing and gives 0 (an s32, f32 or kxBool result).
    template <mscNativeHandler handler>
    static int32_t DeclareSimulationNative(const char* name, const char* result,
                                           std::initializer_list<const char*> params)
    {
        SimulationNative<handler>::s_name = name;
        SimulationNative<handler>::s_result = ResultKind(result);
        return DeclareNative(name, result, params, &SimulationNative<handler>::Call);
    }

private:
    enum class Result : uint8_t
    {
        NONE,  // not written on refusal
        WORD,  // s32 or f32: 4 bytes of 0
        BOOL,  // kxBool: one byte 0
    };
    static Result ResultKind(const char* result);
    // True (after the report) when a simulation native is called from this machine's own work in a
    // network game; then the result word, if any, is zeroed.
    static bool RefusedHere(const char* native, Result result, void** top);

    template <mscNativeHandler handler>
    struct SimulationNative
    {
        static inline const char* s_name = "";
        static inline Result s_result = Result::NONE;
        static void Call(void** top)
        {
            if (!RefusedHere(s_name, s_result, top))
                handler(top);
        }
    };
};

// A native's report on channel -1: the formatted message (which begins with the native's name),
// followed, when a script function is running, by " (script '<file>', line <n>)".
void ascReportNative(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
