#pragma once
// Parser of the mission script language (an LALR(1) parser generated into the build folder by
// bison). It reads the tokens of one file, declares globals and functions as it recognises them and
// hands each function definition's syntax tree to the driver. Syntax errors are reported through the
// driver's error output with the scanner's current line, in the classic generator's words ("parse
// error, expecting `';''"), and recovered at the next ';' ("Syntaxe element inconnue" at file level,
// "Syntaxe statement inconnue" inside a function).
#include <cstdint>

class mscCompilator;

class mscParser
{
public:
    // Parses the text the scanner was started on. 0 accepted, 1 aborted (input ended while
    // recovering), 2 parser stack overflow ("parser stack overflow" is reported).
    static int32_t Parse(mscCompilator& driver);
};
