/*
 * Brackets a pass's drawing with its render target and callback. End reverses Begin's order, so
 * both callback calls fall between the target's Begin and End.
 */
#include "KXLIB/SceneGraph/sgRenderPass.h"

#include "KXLIB/Core/proBase.h"
#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"

void sgRenderPass::Begin()
{
    proBase::s_Begin("RenderPass:Begin");
    if (renderTarget)
        renderTarget->Begin(clearColour, clearDepth, clearStencil);
    if (callback)
        callback->OnPassBegin(passId);
    proBase::s_End();
}

void sgRenderPass::End()
{
    proBase::s_Begin("RenderPass:End");
    if (callback)
        callback->OnPassEnd(passId);
    if (renderTarget)
        renderTarget->End();
    proBase::s_End();
}
