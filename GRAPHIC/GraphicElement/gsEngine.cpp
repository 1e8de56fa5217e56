#include "GRAPHIC/GraphicElement/gsEngine.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxGlobals.h"

#include <new>

gsEngine::gsEngine() = default;

gsEngine::~gsEngine() = default;

gsEngine* gsEngine::s_Create()
{
    return kxCreateGlobalObject<gsEngine>(kxHEAP_GRAPHIC);
}
