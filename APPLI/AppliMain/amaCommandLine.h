#pragma once
// One option of the command line: "-name value".
#include "KXLIB/Core/kxStringBasic.h"

struct amaCommandLine
{
    kxString name;  // the option word without its leading "-"
    kxString value; // the one word that followed it; empty when none
};
