#include "DISPLAY/DisplayFire/dfCoFire.h"
