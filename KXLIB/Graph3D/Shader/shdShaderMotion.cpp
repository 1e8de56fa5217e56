/*
 * Ties motion controllers to texture stages by name and pushes their evaluated values into those
 * stages. AddController fills the shared binding list, and Eval walks it to refresh each bound
 * stage's transform or current frame. Names are compared only while AddController runs, so the
 * shader's passes and stages must be in place and named before it. A binding shares ownership of
 * its stage and controllers, which therefore live at least until Clear.
 */
#include "KXLIB/Graph3D/Shader/shdShaderMotion.h"

#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/Motion/motController.h"
#include "KXLIB/Motion/motMovieController.h"
#include "KXLIB/Motion/motUVXForm.h"

#include <strings.h>

namespace
{
// Ignores case and treats a null text and an empty one as equal, so a controller without a map
// name matches stages without a name.
bool SameName(const kxString& a, const kxString& b)
{
    const char* x = a.GetText();
    const char* y = b.GetText();
    if (!x || !y)
        return (!x || !*x) && (!y || !*y);
    return strcasecmp(x, y) == 0;
}
} // namespace

void shdShaderMotion::AddController(const std::shared_ptr<shdShader>& shader,
                                    const std::shared_ptr<motController>& controller)
{
    if (!controller)
        return;
    const uint32_t kind = controller->GetKind();
    kxString match;
    if (kind == motCONTROLLER_UVXFORM)
        match = static_cast<const motUVXForm&>(*controller).GetTextureName();
    else if (kind == motCONTROLLER_MOVIE)
        match = static_cast<const motMovieController&>(*controller).GetMovieName();
    else
        return;
    auto slot = [&](Binding& b) -> std::shared_ptr<motController>& {
        return kind == motCONTROLLER_UVXFORM ? b.transform : b.movie;
    };

    bool bound = false;
    // A controller of the same kind replaces the earlier one, while one of the other kind joins
    // the same binding, so a stage can have both a moving transform and a movie.
    for (Binding& b : m_bindings)
        if (b.stage && SameName(b.stage->GetName(), match))
        {
            slot(b) = controller;
            bound = true;
        }
    // The search above covers the stages of every shader added so far. One match there is enough
    // to leave this shader's passes unsearched.
    if (bound || !shader)
        return;
    for (uint32_t p = 0; p < shader->GetPassCount(); ++p)
    {
        std::shared_ptr<shdPass> pass = shader->GetPass(p);
        if (!pass)
            continue;
        for (const auto& stage : pass->GetStages())
            if (stage && SameName(stage->GetName(), match))
            {
                Binding b;
                b.stage = stage;
                slot(b) = controller;
                m_bindings.push_back(std::move(b));
            }
    }
}

void shdShaderMotion::Eval()
{
    for (Binding& b : m_bindings)
    {
        if (b.transform)
        {
            b.transform->Eval(true);
            const auto& form = static_cast<const motUVXForm&>(*b.transform);
            shdUVTransform fresh;
            fresh.m_offsetU = form.GetParameter(0);
            fresh.m_offsetV = form.GetParameter(1);
            fresh.m_tilingU = form.GetParameter(2);
            fresh.m_tilingV = form.GetParameter(3);
            fresh.m_angle = form.GetParameter(4);
            b.stage->GetTransform() = fresh;
        }
        if (b.movie)
        {
            b.movie->Eval(true);
            // SetFrame wraps the index, so a movie running past the stage's frame list starts
            // over.
            b.stage->SetFrame(uint32_t(static_cast<const motMovieController&>(*b.movie).GetFrameIndex()));
        }
    }
}
