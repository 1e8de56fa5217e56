#include "DISPLAY/DisplayUnit/duCoUnit.h"
