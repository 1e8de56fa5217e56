#include "KXLIB/script/mscWrapKXString.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscWrapValue.h"

#include <climits>
#include <cstdio>
#include <new>

// A kxString value lives in place in 12 / 4 = 3 stack words.
static_assert(sizeof(kxString) <= 3 * mscSTACK_WORD_BYTES, "a script string must fit its stack words");

namespace
{
void* New()
{
    void* block = kxALLOC(sizeof(kxString), 1, kxHEAP_SCRIPT, kxMEM_OBJECT);
    return block ? new (block) kxString() : nullptr;
}

void Construct(void* place)
{
    new (place) kxString();
}

void Destroy(void* value)
{
    // Gives the buffer back and leaves an empty string without buffer.
    kxString* text = static_cast<kxString*>(value);
    text->~kxString();
    new (text) kxString();
}

void ToText(const void* value, kxString& out)
{
    out = *static_cast<const kxString*>(value);
}

kxString& Str(void** top, int32_t offset)
{
    return mscArg<kxString>(top, offset);
}

// Equal without regard to case; a string without buffer equals only another without buffer.
bool Equal(const kxString& a, const kxString& b)
{
    if (!a.GetBuffer() || !b.GetBuffer())
        return !a.GetBuffer() && !b.GetBuffer();
    return kxStrICmp(a.GetText(), b.GetText()) == 0;
}

// The C library's atoi: leading blanks, a sign, digits up to the first other character; the value
// is held to the 32-bit range.
int32_t ToS32(const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    while (*text >= '0' && *text <= '9')
    {
        value = value * 10 + (*text++ - '0');
        if (value > static_cast<int64_t>(INT_MAX) + 1)
            value = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int32_t>(value);
}

// Assignment: destination top[-1], source top[-2]. Others: result top[-1], arguments from top[-2].
void OpAssign(void** top) { Str(top, -1) = Str(top, -2); }
void OpAdd(void** top)
{
    kxString& result = Str(top, -1);
    result = Str(top, -2);
    result.Append(Str(top, -3));
}
void OpAddS32(void** top)
{
    char number[16];
    std::snprintf(number, sizeof(number), "%d", mscArg<int32_t>(top, -3));
    kxString& result = Str(top, -1);
    result = Str(top, -2);
    result += number;
}
void TestEqual(void** top) { mscSetBool(top, -1, Equal(Str(top, -2), Str(top, -3))); }
void TestNotEqual(void** top) { mscArg<int32_t>(top, -1) = Equal(Str(top, -2), Str(top, -3)) ? 0 : 1; } // a whole s32
void StrToS32(void** top) { mscArg<int32_t>(top, -1) = ToS32(Str(top, -2).GetText()); }
void StrIsEmpty(void** top)
{
    const kxString& text = Str(top, -2);
    mscSetBool(top, -1, !text.GetBuffer() || text.GetBuffer()[0] == '\0');
}
void StrLength(void** top) { mscArg<int32_t>(top, -1) = Str(top, -2).GetBuffer() ? Str(top, -2).GetLength() : 0; }
void PrintStr(void** top)
{
    // Written as it is (a percent sign included); the result is not written.
    std::fputs(Str(top, -2).GetText(), stdout);
    std::fflush(stdout);
}
}

void mscWrapKXString::CreateType(mscTypeCtrl& types)
{
    types.CreateType(kxString("kxString"), 0, ToText);
    types.AddAlias(kxString("kxString"), kxString("Str"));
}

void mscWrapKXString::DeclareNatives(mscTypeCtrl& types, mscFunctionCtrl& functions)
{
    mscTypeRecord& record = types.GetType(types.GetTypeIndex("kxString"));
    record.New = New;
    record.Construct = Construct;
    record.Destroy = Destroy;
    record.size = 12;

    struct Native
    {
        const char* name;
        const char* result;
        const char* param0;
        const char* param1; // null for one parameter
        uint8_t isOperator;
        mscNativeHandler handler;
    };
    static const Native natives[] = {
        {"OpAssign", "kxString", "kxString", "kxString", 1, OpAssign},
        {"OpAdd", "kxString", "kxString", "kxString", 1, OpAdd},
        {"OpAdd", "kxString", "kxString", "s32", 1, OpAddS32},
        {"TestEqual", "kxBool", "kxString", "kxString", 1, TestEqual},
        {"TestNotEqual", "s32", "kxString", "kxString", 1, TestNotEqual},
        {"StrToS32", "s32", "kxString", nullptr, 0, StrToS32},
        {"StrIsEmpty", "kxBool", "kxString", nullptr, 0, StrIsEmpty},
        {"StrLength", "s32", "kxString", nullptr, 0, StrLength},
        {"PrintStr", "s32", "kxString", nullptr, 0, PrintStr},
    };
    for (const Native& n : natives)
    {
        const int32_t index = n.param1 ? functions.Declare(n.name, n.result, n.param0, n.param1, n.isOperator)
                                       : functions.Declare(n.name, n.result, n.param0, n.isOperator);
        functions.SetNative(index, n.handler);
    }
}
