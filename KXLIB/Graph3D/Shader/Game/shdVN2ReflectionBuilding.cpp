#include "KXLIB/Graph3D/Shader/Game/shdVN2ReflectionBuilding.h"
