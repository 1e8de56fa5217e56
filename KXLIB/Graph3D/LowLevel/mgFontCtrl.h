#pragma once
// The engine's font manager: creates the texture fonts the game asks for and owns them until it is
// destroyed with the engine (mgEngineDx::GetFontCtrl). The controller loads the debug font once the
// device exists and makes it the engine's debug font and the global debug font.
//
// Glyph pages and the font file's contents come with the graphics device layer: a font loaded here
// knows its file and its parameters and draws nothing yet. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureFont.h"

#include <cstdint>
#include <memory>

class shdBank;
class shdShader;

// The process-wide debug font (null until the game loads it; owned by the engine's font manager).
extern mgFontDx* mgGlobalDebugFont;

class mgFontCtrl
{
public:
    mgFontCtrl() = default;
    ~mgFontCtrl(); // deletes every font it made; clears the global debug font when it is one of them
    mgFontCtrl(const mgFontCtrl&) = delete;
    mgFontCtrl& operator=(const mgFontCtrl&) = delete;

    // Creates a texture font for the file (the game passes 256, 1, 3 for the debug font) and keeps it.
    // Null for an empty path.
    mgFontDx* LoadFont(const char* path, int32_t glyphCount, int32_t pages, int32_t style);
    bool Owns(const mgFontDx* font) const;
    uint32_t GetFontCount() const { return static_cast<uint32_t>(m_fonts.size()); }

    // Size of the text cache's textures, texels: the request, at most the device's largest texture
    // (the request alone without a device). 1024 x 32 at construction.
    void SetCacheSize(uint32_t width, uint32_t height);
    uint32_t GetCacheWidth() const { return m_cacheWidth; }
    uint32_t GetCacheHeight() const { return m_cacheHeight; }

    // Makes the shader texts are drawn with (alpha-tested, blended, unlit, point-sampled) and enters it
    // in the bank under a unique name made from "DefaultShaderObject". When the device starts.
    void InitShader(shdBank& bank);
    const std::shared_ptr<shdShader>& GetShader() const { return m_shader; }

    // The manager's flag, which the controller clears before it loads the debug font.
    bool GetFlag() const { return m_flag; }
    void SetFlag(bool flag) { m_flag = flag; }

private:
    kxVector<mgTextureFont*> m_fonts; // owned
    bool m_flag = true;
    uint32_t m_cacheWidth = 1024, m_cacheHeight = 32;
    std::shared_ptr<shdShader> m_shader;
};
