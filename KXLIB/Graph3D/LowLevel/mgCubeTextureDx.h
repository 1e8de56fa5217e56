#pragma once
// A cube texture: six square faces in the device's order (+X, -X, +Y, -Y, +Z, -Z). Its base device
// texture stays null; the operations below use the cube.
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"

class pl3DCubeTexture;
struct pl3DXImageInfo;

class mgCubeTextureDx : public mgTextureDx
{
public:
    mgCubeTextureDx();
    ~mgCubeTextureDx() override; // releases the cube

    // From a cube DDS in memory, or from one square image that fills every face; edge = image width.
    // False, the cube left empty and the refusal reported, for an image of another shape or one whose
    // six faces and their levels would hold more pixels than an image may have.
    bool CreateFromStream(kxStreamBin& stream, uint32_t levels) override;
    // Six image files: edge = the larger side of the first (its ".info" side file counts) times the
    // scale; DXT1; each face stretched to a square and turned to its place in the cube.
    bool CreateFromFaces(const kxString faces[6], float scale, uint32_t levels);
    void Destroy() override;
    pl3DBaseTexture* GetD3DTexture() const override;
    bool SaveSurfaceBMP(const kxString& fileName, const pl3DRect* rect, uint32_t level) override;
    bool SaveSurfaceDDS(const kxString& fileName, const pl3DRect* rect, uint32_t level) override;
    const pl3DSurfaceDesc& GetLevel0Desc() const { return m_desc; }

private:
    // True when a plain image (no cube DDS) may make the cube; else reported.
    bool CheckImageLayout(const pl3DXImageInfo& info, uint32_t levels) const;

    pl3DSurfaceDesc m_desc{};
    pl3DCubeTexture* m_cube = nullptr;
};
