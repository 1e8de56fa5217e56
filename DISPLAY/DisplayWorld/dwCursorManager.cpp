#include "DISPLAY/DisplayWorld/dwCursorManager.h"
