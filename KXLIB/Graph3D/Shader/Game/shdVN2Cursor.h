#pragma once
// The ground cursor: flat opaque yellow, drawn over everything (cursor pass mode 1) or with the normal
// depth test (mode 2); nothing while the display's cursor pass mode is 0 or its display switch clear.
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

class shdVN2Cursor : public shdShader
{
public:
    using shdShader::shdShader;
    std::shared_ptr<shdShader> CreateInstance() const override { return kxMakeHeapShared<shdVN2Cursor>(mgHEAP_GRAPH, m_defaults); }
    int32_t Begin(dispPluginList* context) override;
    void End() override {}
    // Pass 0 in cursor pass mode 1, else pass 1, whatever is asked.
    void RenderPass(int32_t k) override;
    // The two passes, a position-only declaration and the buffers of the piece.
    void Build(void* unused, shdLoadDesc* desc, void* unused2, void* unused3);

    // Cleared by the cinematics while they run: no cursor is drawn.
    static uint8_t s_display;
};
