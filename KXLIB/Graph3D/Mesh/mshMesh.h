#pragma once
// One drawable use of a ".mesh" file: the shared triangle mesh from the mesh bank and one shader per
// material from the shader bank, drawn in the render passes its shaders' flags name.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Mesh/mshLoadParams.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"

#include <cstdint>
#include <memory>

class dispPluginList;
class motController;
class mshBank;
class shdBank;
class shdModifyPlugin;
class shdShader;
class shdShaderMotion;

// What the game's shaders read of the mesh being drawn: the render context's display record.
using mshDisplayRecord = dispSelection;

class mshMesh
{
public:
    // Loads `path` at once: its triangle mesh through `meshes`, its shaders through `shaders`.
    mshMesh(const kxString& path, shdBank* shaders, mshBank* meshes, mshLoadParams& params);
    virtual ~mshMesh();
    mshMesh(const mshMesh&) = delete;
    mshMesh& operator=(const mshMesh&) = delete;

    bool Load(const kxString& path, mshLoadParams& params);
    // One shader per material from `directory`; the params' replacement names serve this load only.
    bool LoadShader(const kxString& directory, mshLoadParams& params);

    // The shaders matching the context's pass bit draw in order; the first one sets the world matrix
    // and refreshes the modifiers.
    void Draw(dispPluginList& context, const mmMatrix44& world);
    void PreRender();
    void SetWorldMatrix(const mmMatrix44& world) { m_triMesh->SetWorldMatrix(world); }

    bool HasSkin() const { return m_triMesh->GetSkin() != nullptr; }
    uint32_t GetBoneCount() const { return m_triMesh->GetSkinBoneCount(); }
    mshSkinBone& GetBone(uint32_t i) { return m_triMesh->GetSkinBone(i); }
    void SetSkeleton(const kxVector<mmMatrix44>* matrices) { m_triMesh->SetSkeleton(matrices); }
    const kxString& GetMorphTargetName(uint32_t i) const { return m_triMesh->GetMorphTargetName(i); }

    // Kind 4 (morph weights) goes to the morph modifiers; other kinds are offered to every shader's
    // texture animation (created on first need).
    void SetController(const std::shared_ptr<motController>& controller);
    void EvalController();
    void ClearController();

    void SetShaderParameter(const shdModifyPlugin& parameter);

    bool HasModifiers() const { return m_triMesh->HasModifiers(); }
    mgTriMeshdata* GetMeshData() const { return m_triMesh->GetCurrentMeshData(); }
    const mmSphere* GetBoundingSphere() const { return &m_triMesh->GetBoundingSphere(); }
    const mmAABB* GetBoundingBox() const { return &m_triMesh->GetBoundingBox(); }
    mshDisplayRecord& GetDisplayRecord() { return m_display; }
    uint32_t GetPassMask() const { return m_passMask; }
    bool NeedsFixedFunction() const { return m_fixedFunction != 0; }
    const kxVector<std::shared_ptr<shdShader>>& GetShaders() const { return m_shaders; }
    const std::shared_ptr<mshTriMesh>& GetTriMesh() const { return m_triMesh; }
    const std::shared_ptr<shdShaderMotion>& GetShaderMotion() const { return m_shaderMotion; }

    void GetStats(kxString& out) const { m_triMesh->GetStats(out); }
    void GetShaderDumps(kxVector<kxString>& out) const;

private:
    shdBank* m_shaderBank;
    mshBank* m_meshBank;
    std::shared_ptr<mshTriMesh> m_triMesh;
    kxVector<std::shared_ptr<shdShader>> m_shaders;
    std::shared_ptr<shdShaderMotion> m_shaderMotion; // empty until a texture-animation controller comes
    uint8_t m_fixedFunction = 0;
    mshDisplayRecord m_display;
    uint32_t m_passMask = 0;
    kxVector<void*> m_modifierList; // what the shaders' build descriptor sees of the modifiers
};
