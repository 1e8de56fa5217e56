#include "DISPLAY/DisplayItem/diCoItem.h"
