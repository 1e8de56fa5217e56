#include "DISPLAY/DisplayEditor/dedCoShape.h"
