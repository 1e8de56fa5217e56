#pragma once
// Scanner of the mission script language: cuts the text of one script file into tokens for the
// parser, longest match first, the earlier rule between matches of equal length. It keeps the current
// line, which every message and every syntax node carries, and copies the texts of names, strings and
// operator pairs through the compiler driver (which owns and counts them).
//
// One text is scanned at a time (the scanner's state is global, like the parser's); main thread only.
#include <cstdint>

class mscCompilator;

// Token codes: the parser's messages show them by these names. Single-character tokens (';', ',',
// '=', '(', ')', '{', '}', '>', '<', '+', '-', '*', '/', '!', '.') use their character code.
enum mscEToken : int32_t
{
    TOKEN_END = 0, // end of the input
    TOKEN_ERROR = 258,
    TOKEN_IF = 259,
    TOKEN_ELSE = 260,
    TOKEN_WHILE = 261,
    TOKEN_FOR = 262,
    TOKEN_EXTERN = 263,
    TOKEN_INCLUDE = 264,
    TOKEN_RETURN = 265,
    TOKEN_WAIT_TRAME = 266,
    TOKEN_PARALLEL = 267,
    TOKEN_ADD_ASSIGN = 268,
    TOKEN_SUB_ASSIGN = 269,
    TOKEN_MUL_ASSIGN = 270,
    TOKEN_DIV_ASSIGN = 271,
    TOKEN_AND_OP = 272,
    TOKEN_OR_OP = 273,
    TOKEN_ADDONE_UNARYOP = 274,
    TOKEN_SUBONE_UNARYOP = 275,
    TOKEN_EQUAL_TEST = 276,
    TOKEN_NOTEQUAL_TEST = 277,
    TOKEN_SUPEQUAL_TEST = 278,
    TOKEN_INFEQUAL_TEST = 279,
    TOKEN_OPERATOR = 280,
    TOKEN_IDENTIFIER = 281,
    TOKEN_STRING = 282,
    TOKEN_ENTIER = 283,
    TOKEN_FLOAT = 284,
};

// Value a token carries for the parser: the integer of TOKEN_ENTIER, the f32 of TOKEN_FLOAT, and for
// TOKEN_IDENTIFIER, TOKEN_STRING (without its quotes) and TOKEN_OPERATOR a copy of the text owned by
// the compiler driver.
struct mscTokenValue
{
    int32_t entier;
    float reel;
    char* text;
};

class mscScanner
{
public:
    // Starts scanning a text of length bytes (a whole file, CR LF line ends already turned into LF);
    // the text must outlive the scan. owner receives the copied token texts (null: texts are not
    // copied and carry null). The line counter is not touched: the driver sets it.
    static void Begin(mscCompilator* owner, const char* text, uint32_t length);
    // Releases the scan buffer, so that the next Begin starts at the start of its own text.
    static void End();
    // Next token code (TOKEN_END at the end of the input, and again on every later call); its value,
    // when it has one, is in GetValue().
    static int32_t Next();
    static const mscTokenValue& GetValue();

    static int32_t GetLine();          // current line, from 1
    static void SetLine(int32_t line); // the driver sets 1 before each file
};
