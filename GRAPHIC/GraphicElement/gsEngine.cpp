#include "GRAPHIC/GraphicElement/gsEngine.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxGlobals.h"

#include <new>

gsEngine::gsEngine() = default;

gsEngine::~gsEngine() = default;

gsEngine* gsEngine::s_Create()
{
    kxGlobals* globals = kxGetGlobals();
    if (!globals)
        return nullptr;
    void* block = kxALLOC(sizeof(gsEngine), 1, kxHEAP_GRAPHIC, kxMEM_OBJECT);
    if (!block)
        return nullptr;
    gsEngine* engine = new (block) gsEngine;
    if (!globals->AddGlobalObject(engine))
    {
        engine->~gsEngine();
        kxFREE(block, kxMEM_OBJECT);
        return nullptr;
    }
    return engine;
}
