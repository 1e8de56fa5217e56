#pragma once
// Effect files in our own format, in D3DX's place: typed parameters (float, float2-4, float4x4, int,
// bool, texture, structs of those, arrays), arrays of GLSL 330 bodies chosen per pass by int
// parameters, techniques of passes whose state assignments use Direct3D names and values. The text
// goes through `#include "name"` (the include handler) and the macros (NAME replaced by its value in
// the effect text, and given to every body as a #define). Errors name the file and line.
//
//   struct Light { float4 PosObjSpace; float4 Color; };
//   float4x4 WorldViewProj;
//   Light LightArray[3];
//   int Variant = 0;
//   texture Diffuse;
//   vertexshader VS[2] = { glsl { ... }, glsl { ... } };
//   pixelshader PS = glsl { ... };
//   technique Main { pass P0 { VertexShader = VS[Variant]; PixelShader = PS; Texture[0] = Diffuse;
//                              ZWriteEnable = false; SrcBlend = SrcAlpha; MinFilter[0] = Point; } }
//
// Bodies are GLSL 330 text holding main(): every parameter is a uniform of the same name (matrices as
// set: with SetMatrixTranspose a body writes `WorldViewProj * vec4(POSITION, 1.0)`), stage textures
// are the samplers uStage0 to uStage7 the body declares, the device's vertex constants are `c[32]`, its pixel constants `cPS[32]`,
// vertex inputs are named by their semantics (POSITION, NORMAL, COLOR0, COLOR1, TEXCOORD0-7, TANGENT,
// BLENDWEIGHT, BLENDINDICES, PSIZE) and a pixel body writes `oColor`.
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class pl3DBaseTexture;
class pl3DDevice;
class pl3DEffectStateManager;
class pl3DInclude;

struct pl3DEffectMacro
{
    const char* name;       // null ends the list
    const char* definition;
};

using pl3DHandle = const void*; // null: none

struct pl3DParameterDesc
{
    std::string name;
    uint32_t type;     // pl3DEffect::TYPE_*
    uint32_t elements; // array size, 0 for a single value
    uint32_t members;  // struct members
};

class pl3DEffect
{
public:
    enum : uint32_t { TYPE_FLOAT = 1, TYPE_INT, TYPE_BOOL, TYPE_TEXTURE, TYPE_STRUCT, TYPE_ARRAY };

    uint32_t AddRef() { return ++m_refs; }
    uint32_t Release(); // 0 destroys it and its programs

    uint32_t GetParameterCount() const { return uint32_t(m_roots.size()); }
    // `parent` null: the top-level parameter `index`; else element or member `index` of parent.
    pl3DHandle GetParameter(pl3DHandle parent, uint32_t index) const;
    // A path such as "LightArray[2].PosObjSpace" (from `parent` when given); null when unknown.
    pl3DHandle GetParameterByName(pl3DHandle parent, const char* name) const;
    pl3DResult GetParameterDesc(pl3DHandle handle, pl3DParameterDesc* out) const;

    uint32_t GetTechniqueCount() const { return uint32_t(m_techniques.size()); }
    pl3DHandle GetTechnique(uint32_t index) const;
    pl3DHandle GetTechniqueByName(const char* name) const;
    pl3DResult SetTechnique(pl3DHandle technique);
    pl3DHandle GetCurrentTechnique() const;
    uint32_t GetPassCount(pl3DHandle technique) const;
    // The vertex inputs (usage, usage index) of pass `pass` of the technique's vertex body as chosen now.
    pl3DResult GetPassInputSemantics(pl3DHandle technique, uint32_t pass,
                                     std::vector<std::pair<uint8_t, uint8_t>>& out) const;

    // Values. A float value of n floats takes the first n given; pl3DERR_INVALIDCALL for a handle of
    // another type or a struct or array.
    pl3DResult SetFloat(pl3DHandle handle, float value);
    pl3DResult SetVector(pl3DHandle handle, const float value[4]);
    pl3DResult SetMatrix(pl3DHandle handle, const pl3DMatrix* matrix);
    pl3DResult SetMatrixTranspose(pl3DHandle handle, const pl3DMatrix* matrix);
    pl3DResult SetInt(pl3DHandle handle, int32_t value);
    pl3DResult SetBool(pl3DHandle handle, bool value);
    pl3DResult SetTexture(pl3DHandle handle, pl3DBaseTexture* texture);
    pl3DResult GetFloatArray(pl3DHandle handle, float* out, uint32_t count) const;
    pl3DResult GetInt(pl3DHandle handle, int32_t* out) const;

    void SetStateManager(pl3DEffectStateManager* manager) { m_stateManager = manager; }
    pl3DEffectStateManager* GetStateManager() const { return m_stateManager; }

    // Drawing: Begin answers the technique's pass count; BeginPass sets the pass's states and
    // textures, chooses and binds its program and uploads the values; CommitChanges uploads values
    // changed since; EndPass gives the device back its fixed function.
    pl3DResult Begin(uint32_t* passes, uint32_t flags);
    pl3DResult BeginPass(uint32_t pass);
    pl3DResult CommitChanges();
    pl3DResult EndPass();
    pl3DResult End();
    void OnLostDevice() {}
    void OnResetDevice() {}

    // Parsing only (no device, no GL): for tools and the fuzzer. False with "file(line): message".
    static bool Parse(const void* data, uint32_t size, const pl3DEffectMacro* macros, pl3DInclude* include,
                      std::string& errors, std::unique_ptr<pl3DEffect>& out);

    struct Node;      // a parameter, an array element or a struct member
    struct Body;      // one GLSL body
    struct Shader;    // a named body or array of bodies
    struct Assignment;
    struct Pass;
    struct Technique;
    struct Program;

    ~pl3DEffect();
    pl3DEffect();

private:
    friend struct pl3DEffectParser;
    friend pl3DResult pl3DXCreateEffect(pl3DDevice*, const void*, uint32_t, const pl3DEffectMacro*, pl3DInclude*,
                                        uint32_t, void*, pl3DEffect**, std::string*);
    const Node* NodeOf(pl3DHandle handle) const;
    Node* Leaf(pl3DHandle handle, uint32_t type);
    Program* ProgramFor(const Pass& pass);
    // Compiles a body once (kept until the effect goes); false with the compiler's log the first
    // time it fails, false with an empty log after.
    bool CompileBody(Body& body, bool vertex, std::string& log);
    std::string BodySource(const Body& body, bool vertex) const; // a kind line, then the compiled text
    // Compiles every body a pass may use; false with "file(line): technique T, pass P: ..." and the
    // compiler's log per failed body appended to errors.
    bool CompileAll(std::string& errors);
    void Upload(Program& program);
    int32_t ChooseBody(const Shader* shader, const Node* indexNode, int32_t fixedIndex) const;
    const Node* Root(std::string_view name) const; // the top-level parameter of that name, else null

    pl3DDevice* m_device = nullptr;
    uint32_t m_refs = 1;
    // Every node, in one array made once: a handle is checked against it, not trusted.
    std::vector<Node> m_nodes;
    std::vector<Node*> m_roots;
    std::unordered_map<std::string_view, Node*> m_rootsByName; // names viewed in the nodes
    std::vector<std::unique_ptr<Shader>> m_shaders;
    std::vector<std::unique_ptr<Technique>> m_techniques;
    std::string m_structDeclarations; // GLSL struct types
    std::string m_uniformDeclarations;
    std::string m_defines;
    std::map<std::string, std::unique_ptr<Program>> m_programs; // by chosen body pair
    Technique* m_technique = nullptr;
    Program* m_current = nullptr;
    pl3DEffectStateManager* m_stateManager = nullptr;
    bool m_inPass = false;
    uint64_t m_changes = 1; // grows with each value changed: a program that saw the count has every value
};

// D3DXCreateEffect's place: the effect from its text, or pl3DERR_INVALIDCALL (0x80004005 kind of
// failure for the caller) with the compiler's messages in `errors`. Bodies compile when first drawn;
// a body that does not compile is reported then ("file(line): ..." of the body) and the pass draws
// nothing. `flags` and `pool` are accepted and unused.
pl3DResult pl3DXCreateEffect(pl3DDevice* device, const void* data, uint32_t size, const pl3DEffectMacro* macros,
                             pl3DInclude* include, uint32_t flags, void* pool, pl3DEffect** out, std::string* errors);
