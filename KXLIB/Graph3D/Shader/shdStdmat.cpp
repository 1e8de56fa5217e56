/*
 * Reads and writes the standard material through one set of Serialize methods, where the stream's
 * direction decides whether a field is filled or stored. The material moves its own fields, then
 * its slots; a slot creates the map its stored kind asks for and passes control to that map, which
 * may hold further slots or maps. One reader context travels down this recursion to limit nesting.
 * Fields carry no tags, so the order of the Move calls is the file format, and a failed step
 * returns false up to the material. After a read, the typed getters hand out maps that the slots
 * still own.
 */
#include "KXLIB/Graph3D/Shader/shdStdmat.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"

#include <string>

namespace
{
constexpr uint32_t kMaxText = 4096;   // bytes of one name in a material
constexpr uint32_t kMaxDepth = 8;     // maps nested in maps
constexpr uint32_t kMaxMaps = 256;    // sub-maps of one composite

// Stops at the first value that fails; the values already moved stay changed.
bool MoveFloats(kxStreamIO& stream, float* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!stream.Move(values[i]))
            return false;
    return true;
}

// A count and that many texts.
bool MoveTexts(kxStreamIO& stream, std::vector<kxString>& texts, const char* name)
{
    uint32_t count = uint32_t(texts.size());
    if (!stream.Move(count))
        return false;
    // The count comes from the file, so it is checked against the bytes left before the list is
    // sized. A count of 1000 needs at least 5000 bytes. When writing, the list is already right
    // and must not be reset.
    if (stream.GetDirection() == kxSTREAM_READ)
    {
        // Every text takes at least its 4-byte count and a zero.
        if (!stream.CanRead(5, count, name))
            return false;
        texts.assign(count, kxString(""));
    }
    for (kxString& text : texts)
        if (!stream.MoveText(text, kMaxText, name))
            return false;
    return true;
}

bool Reading(kxStreamIO& stream)
{
    return stream.GetDirection() == kxSTREAM_READ;
}
} // namespace

// Defined here because the header declares the slot while the map type is still incomplete, and
// deleting through the unique pointer needs the full type.
shdStdmatSlot::~shdStdmatSlot() = default;

bool shdStdmatSlot::IsKind(uint32_t kind) const
{
    return m_map && m_map->GetKind() == kind;
}

bool shdStdmatSlot::UsesVertexColor() const
{
    if (IsKind(2))
        return true;
    // Looks one level down only: a vertex colour map inside a multi map that itself sits in a
    // sub-slot is not found.
    if (IsKind(1))
    {
        const auto* multi = static_cast<const shdTexmapMulti*>(m_map.get());
        return multi->m_slots[0].IsKind(2) || multi->m_slots[1].IsKind(2);
    }
    return false;
}

bool shdStdmatSlot::Serialize(kxStreamIO& stream, shdStdmatReader& reader)
{
    uint32_t version = 100;
    // When writing, the flag tells whether a map record follows; when reading, the stored value
    // replaces it.
    bool hasMap = m_map != nullptr;
    if (!stream.Move(version) || !stream.Move(m_amount) || !stream.MoveBool(hasMap))
        return false;
    if (!hasMap)
        return true;
    uint32_t kind = m_map ? m_map->GetKind() : 0;
    if (!stream.Move(kind))
        return false;
    if (Reading(stream))
    {
        m_map.reset(shdTexmapUtil::Create(kind));
        // The record holds no length, so the bytes of an unknown kind cannot be skipped and
        // nothing after them could be located.
        if (!m_map)
        {
            kxERROR(kxERR_STREAM, "material: unknown texture map kind %u, the material stops here", kind);
            reader.failed = true;
            return false;
        }
        // A map directly in a material slot is met at depth 0, so the eighth nested map, at depth
        // 7, still loads and the ninth is refused. The limit keeps a file from driving the
        // recursion without end.
        if (reader.depth >= kMaxDepth)
        {
            kxERROR(kxERR_STREAM, "material: texture maps nested more than %u deep", kMaxDepth);
            m_map.reset();
            reader.failed = true;
            return false;
        }
    }
    // Raised only around the nested call, so both sub-slots of a multi map start at the same
    // depth.
    ++reader.depth;
    const bool ok = m_map->Serialize(stream, reader);
    --reader.depth;
    return ok;
}

bool shdTexmap::SerializeBase(kxStreamIO& stream)
{
    // Moved through a local so that a differing value in the file cannot change m_kind. The typed
    // getters cast by that kind, so it has to keep matching the object's real class.
    uint32_t kind = m_kind;
    if (!stream.MoveText(m_name, kMaxText, "texture map name") || !stream.Move(kind))
        return false;
    return true; // the kind stored is the one the slot named
}

bool shdTexmap::Serialize(kxStreamIO& stream, shdStdmatReader&)
{
    return SerializeBase(stream);
}

bool shdTexmapBitmap::Serialize(kxStreamIO& stream, shdStdmatReader&)
{
    // Writing uses 104 and so stores every field. When reading, the stored version decides what
    // follows: m_value3 and m_value4 from 101, m_byte from 103 and the frame names from 104.
    // Fields that are absent keep their present values.
    uint32_t version = 104;
    if (!SerializeBase(stream) || !stream.Move(version) || !stream.MoveText(m_fileName, kMaxText, "bitmap file name") ||
        !stream.Move(m_value1) || !stream.Move(m_value2) || !stream.Move(m_set) || !m_transform.Serialize(stream))
        return false;
    if (version > 100 && (!stream.Move(m_value3) || !stream.Move(m_value4)))
        return false;
    // The older records still contain this value, so it has to be read to keep the position, but
    // it is then replaced by 0.
    if (version < 102)
        m_value1 = 0;
    if (version > 102 && !stream.Move(m_byte))
        return false;
    if (version > 103 && !MoveTexts(stream, m_frames, "bitmap frames"))
        return false;
    return true;
}

void shdTexmapBitmap::GetFrameFileName(kxString& out, uint32_t n) const
{
    if (n == 0)
    {
        out = m_fileName;
        return;
    }
    const std::string name(m_fileName.GetText());
    const size_t separator = name.find_last_of("/\\");
    // A dot counts as the start of an extension only after the last separator, so the dot in
    // "a.b/fire" is left alone.
    const size_t dot = name.rfind('.');
    std::string base = name, extension;
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
    {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    // "fire.tga" with n = 2 becomes "fire002.tga". A name without an extension still gets the dot,
    // so "fire" gives "fire002.", and n = 1000 takes four digits.
    out.Format("%s%03u.%s", base.c_str(), n, extension.c_str());
}

bool shdTexmapMulti::Serialize(kxStreamIO& stream, shdStdmatReader& reader)
{
    return SerializeBase(stream) && m_slots[0].Serialize(stream, reader) && m_slots[1].Serialize(stream, reader);
}

shdTexmap* shdTexmapMulti::GetSubMap(uint32_t kind, uint32_t n) const
{
    uint32_t seen = 0;
    // n counts matching maps, not slots: if slot 0 holds kind 3 and slot 1 kind 0, asking for kind
    // 0 with n = 0 returns slot 1's map. The counter advances only on a match, because && skips it
    // otherwise. The slot keeps ownership.
    for (const shdStdmatSlot& slot : m_slots)
        if (slot.IsKind(kind) && seen++ == n)
            return slot.m_map.get();
    return nullptr;
}

shdTexmapNamed* shdTexmapMulti::GetSubNamed(uint32_t n) const
{
    return static_cast<shdTexmapNamed*>(GetSubMap(3, n));
}

// This record has no base part: neither the map name nor a second copy of the kind is stored, so
// calling SerializeBase here would shift everything after it.
bool shdTexmapNamed::Serialize(kxStreamIO& stream, shdStdmatReader&)
{
    uint32_t version = 100;
    return stream.Move(version) && stream.MoveText(m_text, kMaxText, "named map");
}

// The full bitmap record comes first, with its own version, followed by a separate version for the
// cube part.
bool shdTexmapCube::Serialize(kxStreamIO& stream, shdStdmatReader& reader)
{
    uint32_t version = 100;
    return shdTexmapBitmap::Serialize(stream, reader) && stream.Move(version) && MoveTexts(stream, m_faces, "cube faces");
}

void shdTexmapCube::GetFacePaths(const kxString& folder, std::vector<kxString>& out) const
{
    out.clear();
    for (size_t i = 0; i < 6; ++i)
    {
        // Missing faces are filled with the bare folder so that the list still has six entries.
        if (i >= m_faces.size())
        {
            out.push_back(folder);
            continue;
        }
        const kxString path = shdTexturePath(folder, m_faces[i]);
        if (path.IsEmpty())
        {
            out.clear(); // a face outside the folder (reported): no cube
            return;
        }
        out.push_back(path);
    }
}

bool shdComposite::Serialize(kxStreamIO& stream, shdStdmatReader& reader)
{
    uint32_t version = 100;
    uint32_t count = uint32_t(m_maps.size());
    if (!stream.Move(version) || !stream.Move(count))
        return false;
    if (Reading(stream))
    {
        // Each entry takes at least the 4 bytes of its kind, so the count is held to both the
        // bytes left and 256 before the list is sized.
        if (count > kMaxMaps || !stream.CanRead(4, count, "composite maps"))
        {
            reader.failed = true;
            return false;
        }
        // Clearing first destroys the old maps, so every entry starts out null. If the read stops
        // early, the entries not reached stay null and the list keeps its stated length.
        m_maps.clear();
        m_maps.resize(count);
    }
    for (std::unique_ptr<shdTexmap>& map : m_maps)
    {
        // All bits set marks a null entry. Such an entry consists of this marker alone, and its
        // place in the list is kept in both directions.
        uint32_t kind = map ? map->GetKind() : 0xFFFFFFFFu;
        if (!stream.Move(kind))
            return false;
        if (Reading(stream))
        {
            if (kind == 0xFFFFFFFFu)
                continue;
            map.reset(shdTexmapUtil::Create(kind));
            if (!map)
            {
                kxERROR(kxERR_STREAM, "material: unknown texture map kind %u in a composite, the material stops here", kind);
                reader.failed = true;
                return false;
            }
            if (reader.depth >= kMaxDepth)
            {
                kxERROR(kxERR_STREAM, "material: texture maps nested more than %u deep", kMaxDepth);
                reader.failed = true;
                return false;
            }
        }
        if (!map)
            continue;
        ++reader.depth;
        const bool ok = map->Serialize(stream, reader);
        --reader.depth;
        if (!ok)
            return false;
    }
    return true;
}

bool shdTexmapMix::Serialize(kxStreamIO& stream, shdStdmatReader& reader)
{
    uint32_t version = 100;
    if (!stream.Move(version) || !stream.Move(m_value) || !MoveFloats(stream, m_colour1, 4) ||
        !MoveFloats(stream, m_colour2, 4))
        return false;
    // Each flag comes directly before its slot, and a slot's record exists only when the flag is
    // non-zero. A map in a disabled slot is therefore not written.
    for (int i = 0; i < 3; ++i)
    {
        if (!stream.Move(m_enabled[i]))
            return false;
        if (m_enabled[i] && !m_slots[i].Serialize(stream, reader))
            return false;
    }
    return true;
}

shdTexmapBitmap* shdTexmapMix::GetSubBitmap(uint32_t i) const
{
    // The range test must come first, since m_slots has only three elements.
    return i < 3 && m_slots[i].IsBitmap() ? static_cast<shdTexmapBitmap*>(m_slots[i].m_map.get()) : nullptr;
}

shdTexmap* shdTexmapUtil::Create(uint32_t kind)
{
    // Each number must equal the kind that the class passes to its constructor, because the
    // getters choose their cast by it. A new kind needs both, and the callers here put the result
    // straight into a unique pointer.
    switch (kind)
    {
    case 0: return new shdTexmapBitmap();
    case 1: return new shdTexmapMulti();
    case 2: return new shdTexmapVertexColor();
    case 3: return new shdTexmapNamed();
    case 4: return new shdTexmapCube();
    case 5: return new shdComposite();
    case 6: return new shdTexmapMix();
    default: return nullptr;
    }
}

bool shdStdmat::Serialize(kxStreamIO& stream)
{
    uint32_t version = VERSION;
    if (!stream.Move(version))
        return false;
    // A later version is read with the 103 layout; anything it may store after that is not read.
    if (version > VERSION)
        version = VERSION;
    if (!stream.MoveText(m_name, kMaxText, "material name") || !MoveFloats(stream, m_ambient, 4) ||
        !MoveFloats(stream, m_diffuse, 4) || !MoveFloats(stream, m_specular, 4) || !stream.Move(m_specularLevel) ||
        !stream.Move(m_glossiness) || !MoveFloats(stream, m_selfIllumColor, 4) || !stream.Move(m_selfIllumAmount) ||
        !stream.Move(m_transparencyMode) || !stream.Move(m_float) || !stream.Move(m_byte))
        return false;
    // Fields added by later versions are read only when the version has them; for version 100 the
    // mode keeps its present value.
    if (version >= 101 && !stream.Move(m_selfIllumColorMode))
        return false;
    shdStdmatReader reader;
    // Versions 100 and 101 store six slots, 0 to 5, so the lightmap slot is not read from them.
    // Reading a seventh would take bytes that are not a slot.
    const uint32_t slots = version >= 102 ? SLOT_COUNT : SLOT_COUNT - 1;
    for (uint32_t i = 0; i < slots; ++i)
        if (!m_slots[i].Serialize(stream, reader))
            return false;
    if (version >= 103 && !stream.MoveText(m_secondName, kMaxText, "material second name"))
        return false;
    return true;
}

shdTexmapBitmap* shdStdmat::GetBitmap(uint32_t slot) const
{
    // Tests the exact kind, not the class: a cube map derives from the bitmap map but has kind 4,
    // so it gives null here and is reached through GetCube.
    return slot < SLOT_COUNT && m_slots[slot].IsBitmap() ? static_cast<shdTexmapBitmap*>(m_slots[slot].m_map.get()) : nullptr;
}

shdTexmapMulti* shdStdmat::GetMulti(uint32_t slot) const
{
    return slot < SLOT_COUNT && m_slots[slot].IsMulti() ? static_cast<shdTexmapMulti*>(m_slots[slot].m_map.get()) : nullptr;
}

shdTexmapNamed* shdStdmat::GetNamed(uint32_t slot) const
{
    return slot < SLOT_COUNT && m_slots[slot].IsNamed() ? static_cast<shdTexmapNamed*>(m_slots[slot].m_map.get()) : nullptr;
}

shdTexmapCube* shdStdmat::GetCube(uint32_t slot) const
{
    if (slot >= SLOT_COUNT || !m_slots[slot].IsCube())
        return nullptr;
    auto* cube = static_cast<shdTexmapCube*>(m_slots[slot].m_map.get());
    return cube->m_faces.size() == 6 ? cube : nullptr; // fewer faces make no cube
}

shdTexmapMix* shdStdmat::GetMix(uint32_t slot) const
{
    return slot < SLOT_COUNT && m_slots[slot].IsMix() ? static_cast<shdTexmapMix*>(m_slots[slot].m_map.get()) : nullptr;
}

std::array<float, 4> shdStdmat::GetSelfIllumColor() const
{
    if (m_selfIllumColorMode)
        return {m_selfIllumColor[0], m_selfIllumColor[1], m_selfIllumColor[2], m_selfIllumColor[3]};
    // Without the colour mode the single amount fills all four components, alpha included: 0.25
    // gives (0.25, 0.25, 0.25, 0.25).
    return {m_selfIllumAmount, m_selfIllumAmount, m_selfIllumAmount, m_selfIllumAmount};
}
