/*
 * Fetches textures by name from the engine's texture manager and binds them, with a texture
 * matrix, to a numbered device stage. The single-texture setters replace the current texture; the
 * frame setters fill a list from which SetFrame later picks the current one. Apply reads only the
 * current texture, the mode and the transform, so a new frame or transform must be set before it
 * to show in the next draw. Textures are held through shared pointers and may be used by several
 * stages at once.
 */
#include "KXLIB/Graph3D/Shader/shdStage.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgUtils.h"
#include "KXLIB/math/mmMatrix44.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

#include <cstring>

namespace
{
// Null while there is no engine, so each setter below has to test the result before creating a
// texture.
mgTextureCtrl* TextureCtrl()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetTextureCtrl() : nullptr;
}

// A frame's file below the folder; a colour text stays as it is.
kxString Join(const kxString& folder, const kxString& name)
{
    // The two texts are joined without a separator, so the folder must end with its own. A colour
    // text is no file and would stop being recognised with a folder in front.
    if (mgUtils::IsColorText(name))
        return name;
    kxString path(folder);
    path.Append(name);
    return path;
}
} // namespace

void shdStage::SetTexture(const kxString& name, const kxString& alphaName, uint32_t flags)
{
    (void)flags;
    // Dropped before the manager is looked up, so without an engine the stage ends up empty
    // instead of showing the old texture.
    m_texture.reset();
    mgTextureCtrl* textures = TextureCtrl();
    if (!textures)
        return;
    if (!alphaName.IsEmpty() || name.GetText()[0] == '@' || alphaName.GetText()[0] == '@')
        m_texture = textures->Create2(name, alphaName, 0, false);
    else
        m_texture = textures->Create1(name, 0, false);
}

void shdStage::SetBumpTexture(const kxString& name, uint32_t)
{
    m_texture.reset();
    if (mgTextureCtrl* textures = TextureCtrl())
        m_texture = textures->CreateBumpMap(name, 0, false);
}

void shdStage::SetLuminanceTexture(const kxString& name, uint32_t)
{
    m_texture.reset();
    if (mgTextureCtrl* textures = TextureCtrl())
        m_texture = textures->CreateLuminance(name, 0, false);
}

void shdStage::SetCubeTexture(const std::vector<kxString>& faces, uint32_t)
{
    m_texture.reset();
    mgTextureCtrl* textures = TextureCtrl();
    // With fewer than six faces the stage keeps no texture, because the old one is already
    // released. Faces after the sixth are ignored.
    if (!textures || faces.size() < 6)
        return;
    kxString six[6];
    for (int i = 0; i < 6; ++i)
        six[i] = faces[size_t(i)];
    m_texture = textures->CreateCube(six, 0, false);
}

void shdStage::SetFramesWithAlphas(const kxString& folder, const std::vector<kxString>& names,
                                   const std::vector<kxString>& alphas)
{
    mgTextureCtrl* textures = TextureCtrl();
    // Unlike the single-texture setters, an empty list or a missing engine leaves the previous
    // texture and frames in place.
    if (names.empty() || !textures)
        return;
    m_frames.resize(names.size());
    // The alpha list may be shorter than the name list: with three names and one alpha, frames 1
    // and 2 are created with an empty alpha name.
    for (size_t i = 0; i < names.size(); ++i)
        m_frames[i] = textures->Create2(Join(folder, names[i]), i < alphas.size() ? Join(folder, alphas[i]) : kxString(""),
                                        0, false);
    m_texture = m_frames[0];
}

void shdStage::SetFramesWithAlpha(const kxString& folder, const std::vector<kxString>& names, const kxString& alpha)
{
    mgTextureCtrl* textures = TextureCtrl();
    if (names.empty() || !textures)
        return;
    m_frames.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        m_frames[i] = textures->Create2(Join(folder, names[i]), alpha, 0, false);
    m_texture = m_frames[0];
}

void shdStage::SetFramesOverAlphas(const kxString& folder, const kxString& name, const std::vector<kxString>& alphas)
{
    mgTextureCtrl* textures = TextureCtrl();
    if (alphas.empty() || !textures)
        return;
    m_frames.resize(alphas.size());
    // Here the colour image stays the same and only the alpha changes, so the frame count is that
    // of the alpha list. The colour name is used as given, without the folder.
    for (size_t i = 0; i < alphas.size(); ++i)
        m_frames[i] = textures->Create2(name, Join(folder, alphas[i]), 0, false);
    m_texture = m_frames[0];
}

void shdStage::SetFrame(uint32_t n)
{
    // With 3 frames, n = 7 selects frame 1. The emptiness test also keeps the modulo from dividing
    // by zero.
    if (!m_frames.empty())
        m_texture = m_frames[n % m_frames.size()];
}

void shdStage::Apply(uint32_t i) const
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    // A stage without a texture binds null explicitly; otherwise the device would go on using
    // whatever an earlier draw left at this index.
    if (m_texture)
        m_texture->SetTexture(i);
    else if (device)
        device->SetTexture(i, nullptr);
    if (!device)
        return;
    mmMatrix44 matrix;
    // Row 3 carries the offsets. A normal facing the camera with x = y = 0 lands on the texture's
    // centre (0.5, 0.5), and y = 1 gives v = 0 because of the negative scale.
    if (m_mode == MODE_SPHERE)
    {
        // A camera-space normal (x, y, z) becomes (0.5x + 0.5, 0.5 - 0.5y, 0.5z + 0.5).
        matrix.SetIdentity();
        matrix.m[0][0] = 0.5f;
        matrix.m[1][1] = -0.5f;
        matrix.m[2][2] = 0.5f;
        matrix.m[3][0] = matrix.m[3][1] = matrix.m[3][2] = 0.5f;
    }
    else if (m_mode == MODE_CUBE)
    {
        // The inverse view matrix turns camera space back into world space, with identity as the
        // fallback when no inverse exists. The engine pointer is valid here because the device
        // came from it.
        if (!matrix.SetInverse(engine->GetViewMatrix()))
            matrix.SetIdentity();
        // A reflection vector is a direction, so the camera's position must not shift it.
        matrix.m[3][0] = matrix.m[3][1] = matrix.m[3][2] = 0;
    }
    else
    {
        if (m_transform.IsIdentity())
            return;
        m_transform.BuildMatrix(matrix);
    }
    // The device takes its own matrix type, so the 16 floats are copied over as bytes; the
    // assertion stops the build if the sizes ever differ.
    pl3DMatrix out;
    static_assert(sizeof(out) == sizeof(matrix.m), "a texture matrix is 16 floats");
    std::memcpy(&out, matrix.m, sizeof(out));
    device->SetTransform(pl3DTS_TEXTURE0 + i, &out);
}

// The textures themselves are shared, but the frame list and current pointer are the copy's own,
// so a later SetFrame on one stage does not change the other.
void shdStage::CopyFrom(const shdStage& source)
{
    m_name = source.m_name;
    m_texture = source.m_texture;
    m_frames = source.m_frames;
    m_mode = source.m_mode;
    m_transform.m_set = source.m_transform.m_set;
    m_transform.m_offsetU = source.m_transform.m_offsetU;
    m_transform.m_offsetV = source.m_transform.m_offsetV;
    m_transform.m_tilingU = source.m_transform.m_tilingU;
    m_transform.m_tilingV = source.m_transform.m_tilingV;
    m_transform.m_angle = source.m_transform.m_angle;
}

void shdStage::Dump(kxString& out) const
{
    kxString line;
    out += "Name : ";
    out.Append(m_name);
    out += "\n";
    // The count includes this stage's own references: an animated stage holds its current frame
    // twice, once as the current texture and once in the list, so it shows at least 2.
    line.Format("Texture : %s  Count : %u\n", m_texture ? m_texture->GetName().GetText() : "",
                uint32_t(m_texture.use_count()));
    out.Append(line);
    out += m_transform.IsIdentity() ? "UVXForm : 0\n" : "UVXForm : 1\n";
    line.Format("Movie : %u Frames\n", uint32_t(m_frames.size()));
    out.Append(line);
}
