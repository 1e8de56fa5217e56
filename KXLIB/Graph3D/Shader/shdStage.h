#pragma once
// One texture stage of a pass: its texture (or the frames of an animated texture), how its
// coordinates are made (the mesh's set through a transform, a sphere or a cube environment) and the
// name the mesh's texture animation finds it by.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/Shader/shdUVTransform.h"

#include <cstdint>
#include <memory>
#include <vector>

class mgTextureDx;

class shdStage
{
public:
    // Coordinate modes.
    enum : uint32_t
    {
        MODE_SPHERE = 1,  // camera-space normal mapped into the texture
        MODE_CUBE = 7,    // camera-space reflection turned back into world space
        MODE_UV = 8,      // the mesh's coordinates through the stage's transform
    };

    void SetName(const kxString& name) { m_name = name; }
    const kxString& GetName() const { return m_name; }

    // The current texture from the texture manager: both images when the alpha name is given or
    // either name is a colour ("@ r g b a"), else the colour name alone. Null without an engine.
    void SetTexture(const kxString& name, const kxString& alphaName, uint32_t flags);
    void SetBumpTexture(const kxString& name, uint32_t flags);
    void SetLuminanceTexture(const kxString& name, uint32_t flags);
    void SetCubeTexture(const std::vector<kxString>& faces, uint32_t flags); // six faces
    void SetTextureObject(const std::shared_ptr<mgTextureDx>& texture) { m_texture = texture; }
    const std::shared_ptr<mgTextureDx>& GetTexture() const { return m_texture; }

    // Animated textures (lists of at least one name); frame 0 becomes current.
    void SetFramesWithAlphas(const kxString& folder, const std::vector<kxString>& names, const std::vector<kxString>& alphas);
    void SetFramesWithAlpha(const kxString& folder, const std::vector<kxString>& names, const kxString& alpha);
    void SetFramesOverAlphas(const kxString& folder, const kxString& name, const std::vector<kxString>& alphas);
    // Frame n modulo the frame count becomes current; nothing without frames.
    void SetFrame(uint32_t n);
    size_t GetFrameCount() const { return m_frames.size(); }

    void SetMode(uint32_t mode) { m_mode = mode; }
    uint32_t GetMode() const { return m_mode; }
    shdUVTransform& GetTransform() { return m_transform; }
    const shdUVTransform& GetTransform() const { return m_transform; }

    // Binds the texture to stage i and sets the stage's texture matrix by its mode (none for a
    // coordinate stage whose transform is the identity).
    void Apply(uint32_t i) const;
    // Name, texture and frames (shared), mode and transform.
    void CopyFrom(const shdStage& source);
    // "Name : ...\nTexture : ...  Count : n\nUVXForm : 0|1\nMovie : n Frames\n".
    void Dump(kxString& out) const;

private:
    kxString m_name;
    uint32_t m_mode = MODE_UV;
    shdUVTransform m_transform;
    std::shared_ptr<mgTextureDx> m_texture;
    std::vector<std::shared_ptr<mgTextureDx>> m_frames;
};
