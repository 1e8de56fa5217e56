// The brigade program.
#include "APPLI/AppliMain/amaEntry.h"

int main(int argc, char** argv)
{
    return amaEntry(argc, argv);
}
