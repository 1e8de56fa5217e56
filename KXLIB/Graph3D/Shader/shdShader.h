#pragma once
// The engine's unit of drawing: a named list of passes with the vertex and index buffers of one mesh
// piece, their vertex declaration and the render-pass flags it draws in. Every shader kind derives
// from it. A client draws with n = Begin(context); RenderPass(j) for j below n; End() when n > 0.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgVBDeclaration.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"

#include <cstdint>
#include <memory>
#include <vector>

class dispPluginList;
class mgIBDx;
class mgTriMeshdata;
class mgVBDx;
class shdModifyPlugin;

// What the mesh hands the shader bank for one material: its vertex and index range.
struct shdLoadDesc
{
    kxString parameters;                      // the load parameters' string
    const kxString* objectSuffix = nullptr;   // appended to shader object names by the bank
    mgTriMeshdata* meshData = nullptr;
    const kxVector<uint16_t>* indices = nullptr; // the mesh's whole index list
    uint32_t firstIndex = 0, endIndex = 0;    // positions in the index list, end exclusive
    uint32_t firstVertex = 0, lastVertex = 0; // inclusive vertex range
    const kxVector<void*>* modifiers = nullptr; // non-empty: the vertices change at run time
    int32_t parameter = 0;
    void* ownerUserData = nullptr;            // the owning node's user data (the game's entity)
    bool meshDataNameCleared = false;         // set by ClearMeshDataName: this piece reads no name

    uint32_t GetVertexCount() const { return lastVertex - firstVertex + 1; }
    uint32_t GetIndexCount() const { return endIndex - firstIndex; }
    // The game shader name stored with the mesh data ("" once cleared for this piece).
    kxString GetMeshDataName() const;
    // This piece reads "" from now on; the mesh data is shared by other meshes and keeps its name.
    void ClearMeshDataName();
};

class shdShader
{
public:
    // Render-pass ids (bits): a shader draws in a pass when its flags and the id share a bit.
    enum : uint32_t { PASS_OPAQUE = 1, PASS_ALPHA = 2, PASS_ADDITIVE = 4, PASS_SHADOW = 8 };

    // An empty shader, flags 1. `defaults`: the device state table for the passes it makes (null: the
    // engine's cache).
    explicit shdShader(const dispStateSet* defaults = nullptr);
    virtual ~shdShader();
    shdShader(const shdShader&) = delete;
    shdShader& operator=(const shdShader&) = delete;

    virtual std::shared_ptr<shdShader> CreateInstance() const;
    // Refreshes a dynamic vertex buffer; the number of enabled passes.
    virtual int32_t Begin(dispPluginList* context);
    virtual void End() {}
    // Applies the k-th enabled pass and draws buffer 0; beyond the enabled passes: reported, nothing.
    virtual void RenderPass(int32_t k);
    virtual void Hook0() {}
    virtual void Hook1() {}
    virtual bool NeedsFixedFunction() { return true; }
    // Parameter hooks of the standard-material shader; nothing here.
    virtual void SetAmbient(const uint8_t bgra[4]) { (void)bgra; }
    virtual void SetDiffuse(const uint8_t bgra[4]) { (void)bgra; }
    virtual void SetEmissive(const uint8_t bgra[4]) { (void)bgra; }
    virtual void SetTextureFactor(const uint32_t* colour) { (void)colour; }
    virtual void SetBaseTexture(const kxString& name, const kxString& alphaName) { (void)name, (void)alphaName; }
    virtual void SetMainPass(const std::shared_ptr<shdPass>& pass) { (void)pass; }
    virtual void SetReflectionPass(const std::shared_ptr<shdPass>& pass) { (void)pass; }
    virtual void EnableReflectionPass(bool on) { (void)on; }
    virtual void Hook2(uint32_t) {}
    virtual void SetExtraPass(const std::shared_ptr<shdPass>& pass) { (void)pass; }
    virtual void EnableExtraPass(bool on) { (void)on; }
    // Id 4: render states set on the listed passes that exist; id 5: the flags replaced.
    virtual void SetParameter(const shdModifyPlugin& plugin);
    virtual void FillVertexBuffer(const mgTriMeshdata* data);
    virtual void FillIndexBuffer(const kxVector<uint16_t>* indices);
    // Vertices first..last of the data into `out` at the declaration's stride and offsets.
    virtual void FillBuffer(const mgTriMeshdata* data, uint32_t first, uint32_t last, uint8_t* out);
    // Checks the descriptor's ranges and indices against the mesh data, then makes and fills one index
    // and one vertex buffer; a bad descriptor is reported and makes none.
    virtual void CreateBuffer(const shdLoadDesc& desc);
    // Draws the descriptor's piece from buffers another shader already made for it.
    void UseBuffers(const std::shared_ptr<mgVBDx>& vertexBuffer, const std::shared_ptr<mgIBDx>& indexBuffer,
                    const shdLoadDesc& desc);
    virtual void DrawBuffer(int32_t i);
    virtual void CopyFrom(const std::shared_ptr<shdShader>& source);
    virtual bool IsValid() { return true; }
    virtual void Dump(kxString& out);

    void AddPass(const std::shared_ptr<shdPass>& pass) { m_passes.push_back(pass); }
    std::shared_ptr<shdPass> GetPass(uint32_t index) const { return index < m_passes.size() ? m_passes[index] : nullptr; }
    uint32_t GetPassCount() const { return uint32_t(m_passes.size()); }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    bool MatchesPassMask(uint32_t passId) const { return (m_flags & passId) != 0; }
    mgVBDeclaration& GetDeclaration() { return m_declaration; }
    const kxString& GetName() const { return m_name; }
    void SetName(const kxString& name) { m_name = name; }
    void SetDynamic(bool dynamic) { m_dynamic = dynamic; }
    bool IsDynamic() const { return m_dynamic; }
    void SetSharedBuffers(bool shared) { m_sharedBuffers = shared; }
    uint8_t* GetTexCoordMap() { return m_texCoordMap; }
    // Distinct coordinate sets of every stage of every pass (-1 ignored).
    uint32_t CountTexCoordSets() const;
    const std::vector<std::shared_ptr<mgVBDx>>& GetVertexBuffers() const { return m_vertexBuffers; }
    const std::vector<std::shared_ptr<mgIBDx>>& GetIndexBuffers() const { return m_indexBuffers; }
    const dispStateSet* GetDefaults() const { return m_defaults; }

    // Starts pass `index` (states and material) through `dev`: the drawers that bind their own
    // geometry and textures. Nothing for a missing or disabled pass.
    void RenderPass(dispDev* dev, uint32_t index) const;

protected:
    const dispStateSet* m_defaults;
    kxString m_name;
    uint8_t m_texCoordMap[8] = {};
    uint32_t m_flags = 1;
    std::vector<std::shared_ptr<shdPass>> m_passes;
    mgTriMeshdata* m_meshData = nullptr;
    mgVBDeclaration m_declaration;
    bool m_dynamic = false;
    bool m_sharedBuffers = false;
    std::vector<std::shared_ptr<mgVBDx>> m_vertexBuffers;
    std::vector<std::shared_ptr<mgIBDx>> m_indexBuffers;
    uint32_t m_firstVertex = 0, m_lastVertex = 0;
    uint32_t m_firstIndex = 0, m_endIndex = 0;
};
