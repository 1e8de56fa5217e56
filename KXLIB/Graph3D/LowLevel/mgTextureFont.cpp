/*
 * Keeps the path and parameters for the getters; nothing is loaded here.
 */
#include "KXLIB/Graph3D/LowLevel/mgTextureFont.h"

mgTextureFont::mgTextureFont(const char* path, int32_t glyphCount, int32_t pages, int32_t style)
    : m_path(path)
    , m_glyphCount(glyphCount)
    , m_pages(pages)
    , m_style(style)
{
}
