#pragma once
// The standard material of a mesh piece (".stdmat", in the "Shaders" folder beside the mesh): name,
// colours, factors, a transparency mode and seven texture slots, each of which may hold a texture map
// of one of seven kinds. Files of versions 100 to 103 read; a later version reads as 103.
//
// Reading checks what the file claims: an unknown map kind is reported and stops the material (the
// slot stays empty), maps nest at most 8 deep, counts are bounded by the bytes left, and a cube that
// lists other than six faces is no cube (GetCube answers null).
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"
#include "KXLIB/Graph3D/Shader/shdUVTransform.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class kxStreamIO;

class shdTexmap;

// The context of one read: nesting depth and whether the material has to stop.
struct shdStdmatReader
{
    uint32_t depth = 0;
    bool failed = false;
};

class shdStdmatSlot
{
public:
    shdStdmatSlot() = default;
    virtual ~shdStdmatSlot();
    shdStdmatSlot(const shdStdmatSlot&) = delete;
    shdStdmatSlot& operator=(const shdStdmatSlot&) = delete;

    bool IsEmpty() const { return !m_map; }
    bool IsKind(uint32_t kind) const;
    bool IsBitmap() const { return IsKind(0); }
    bool IsMulti() const { return IsKind(1); }
    bool IsNamed() const { return IsKind(3); }
    bool IsCube() const { return IsKind(4); }
    bool IsMix() const { return IsKind(6); }
    // Kind 2, or kind 1 with a kind-2 map in either sub-slot.
    bool UsesVertexColor() const;
    // Version 100, amount, has-map byte, then the kind and the map's record. False: stop reading.
    bool Serialize(kxStreamIO& stream, shdStdmatReader& reader);

    float m_amount = 1.0f;
    std::unique_ptr<shdTexmap> m_map; // null: an empty slot
};

// Texture maps live on the "Graph" heap, whoever makes them.
class shdTexmap : public kxHeapObject<mgHEAP_GRAPH>
{
public:
    explicit shdTexmap(uint32_t kind) : m_kind(kind) {}
    virtual ~shdTexmap() = default;
    virtual bool Serialize(kxStreamIO& stream, shdStdmatReader& reader);
    uint32_t GetKind() const { return m_kind; }

    kxString m_name;

protected:
    bool SerializeBase(kxStreamIO& stream);
    uint32_t m_kind;
};

class shdTexmapBitmap : public shdTexmap
{
public:
    shdTexmapBitmap() : shdTexmap(0) {}
    explicit shdTexmapBitmap(uint32_t kind) : shdTexmap(kind) {}
    bool Serialize(kxStreamIO& stream, shdStdmatReader& reader) override;
    // n = 0: the file name; else "<file name without extension><n, 3 digits>.<extension>".
    void GetFrameFileName(kxString& out, uint32_t n) const;

    kxString m_fileName;
    uint32_t m_value1 = 1;
    uint32_t m_value2 = 0;
    uint32_t m_set = 1; // the mesh's coordinate set, 1 for the first
    shdUVTransform m_transform;
    uint32_t m_value3 = 0, m_value4 = 0;
    uint8_t m_byte = 0;
    std::vector<kxString> m_frames;
};

class shdTexmapMulti : public shdTexmap
{
public:
    shdTexmapMulti() : shdTexmap(1) {}
    bool Serialize(kxStreamIO& stream, shdStdmatReader& reader) override;
    // The n-th non-empty sub-slot map of that kind, or null.
    shdTexmap* GetSubMap(uint32_t kind, uint32_t n) const;
    shdTexmapBitmap* GetSubBitmap(uint32_t n) const { return static_cast<shdTexmapBitmap*>(GetSubMap(0, n)); }
    class shdTexmapNamed* GetSubNamed(uint32_t n) const;

    shdStdmatSlot m_slots[2];
};

class shdTexmapVertexColor : public shdTexmap
{
public:
    shdTexmapVertexColor() : shdTexmap(2) {}
};

class shdTexmapNamed : public shdTexmap
{
public:
    shdTexmapNamed() : shdTexmap(3) {}
    bool Serialize(kxStreamIO& stream, shdStdmatReader& reader) override;
    kxString m_text;
};

class shdTexmapCube : public shdTexmapBitmap
{
public:
    shdTexmapCube() : shdTexmapBitmap(4) {}
    bool Serialize(kxStreamIO& stream, shdStdmatReader& reader) override;
    // Six paths: folder followed by face name i (shdTexturePath); none when a face leaves the folder
    // (reported).
    void GetFacePaths(const kxString& folder, std::vector<kxString>& out) const;
    std::vector<kxString> m_faces;
};

class shdComposite : public shdTexmap
{
public:
    shdComposite() : shdTexmap(5) {}
    bool Serialize(kxStreamIO& stream, shdStdmatReader& reader) override;
    std::vector<std::unique_ptr<shdTexmap>> m_maps; // null entries allowed
};

class shdTexmapMix : public shdTexmap
{
public:
    shdTexmapMix() : shdTexmap(6) {}
    bool Serialize(kxStreamIO& stream, shdStdmatReader& reader) override;
    shdTexmapBitmap* GetSubBitmap(uint32_t i) const;

    uint32_t m_value = 0;
    float m_colour1[4] = {0, 0, 0, 0};
    float m_colour2[4] = {0, 0, 0, 0};
    shdStdmatSlot m_slots[3];
    uint8_t m_enabled[3] = {0, 0, 0};
};

class shdTexmapUtil
{
public:
    static shdTexmap* Create(uint32_t kind); // a new map the caller owns; null for a kind outside 0..6
};

class shdStdmat
{
public:
    static constexpr uint32_t VERSION = 103;
    enum : uint32_t { SLOT_DIFFUSE, SLOT_OPACITY, SLOT_BUMP, SLOT_REFLECTION, SLOT_SELFILLUM, SLOT_SPECULAR, SLOT_LIGHTMAP, SLOT_COUNT };

    virtual ~shdStdmat() = default;
    // The whole file in the stream's direction (written as version 103). False when a read came up
    // short or met a bad record: what was read stays, the rest keeps its defaults.
    bool Serialize(kxStreamIO& stream);

    bool HasOpacityMap() const { return !m_slots[1].IsEmpty(); }
    bool HasBumpMap() const { return !m_slots[2].IsEmpty(); }
    bool HasSelfIllumMap() const { return !m_slots[4].IsEmpty(); }
    bool HasSpecularMap() const { return !m_slots[5].IsEmpty(); }
    shdTexmapBitmap* GetBitmap(uint32_t slot) const;
    shdTexmapMulti* GetMulti(uint32_t slot) const;
    shdTexmapNamed* GetNamed(uint32_t slot) const;
    shdTexmapCube* GetCube(uint32_t slot) const; // null too for a cube without six faces
    shdTexmapMix* GetMix(uint32_t slot) const;
    bool IsSelfIllumColorMode() const { return m_selfIllumColorMode != 0; }
    bool HasSelfIllumAmount() const { return m_selfIllumAmount > 0 && !m_selfIllumColorMode; }
    std::array<float, 4> GetSelfIllumColor() const;

    kxString m_name;
    float m_ambient[4] = {0, 0, 0, 1};
    float m_diffuse[4] = {1, 1, 1, 1};
    float m_specular[4] = {1, 1, 1, 1};
    float m_specularLevel = 50.0f;
    float m_glossiness = 1.0f;
    float m_selfIllumColor[4] = {0, 0, 0, 0};
    float m_selfIllumAmount = 0;
    shdStdmatSlot m_slots[SLOT_COUNT];
    uint32_t m_transparencyMode = 0;
    float m_float = 1.0f;
    uint8_t m_byte = 0;
    uint8_t m_selfIllumColorMode = 0;
    kxString m_secondName;
};
