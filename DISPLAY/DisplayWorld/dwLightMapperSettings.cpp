/*
 * Builds the light-map file name of a mesh, decides which meshes take part in lighting, and moves
 * the parameters to or from the level stream. File name, size and ground queries share one name
 * test, so they agree on what counts as ground. The path is built afresh from the mission's
 * background at each call, so a new mission needs no reset here.
 */
#include "DISPLAY/DisplayWorld/dwLightMapperSettings.h"

#include "DISPLAY/DisplayItem/diCoItem.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cstring>

namespace
{
// Moves the raw bytes of the value in the stream's own direction, so T must be a plain type of
// fixed size.
template <typename T> bool Move(kxStreamIO& stream, T& value)
{
    return stream.Serialize(&value, sizeof(T), 1) == 1;
}

// The entity of a mesh's user word: small words are kind masks, not addresses.
const weEntity* EntityOf(void* object)
{
    // The comparison comes before the cast, so a kind mask is never dereferenced as an entity;
    // null falls below the limit too.
    return reinterpret_cast<uintptr_t>(object) >= sgUSER_DATA_ENTITY_MIN ? static_cast<const weEntity*>(object)
                                                                          : nullptr;
}

// A name from the data that would climb out of the data folder names no light map.
kxString Checked(const kxString& path)
{
    const char* text = path.GetText() ? path.GetText() : "";
    // Two dots are refused anywhere, even inside a name such as "a..b".
    if (!std::strstr(text, "..") && !std::strchr(text, ':'))
        return path;
    kxERROR(kxERR_FAILED, "Light map <%s> is outside the data folder: not loaded", text);
    return kxString(dwLightMapperSettings::NO_LIGHT_MAP);
}

// The match is case-sensitive and may sit anywhere in the name; a null name is not ground.
bool IsGroundName(const kxString& name)
{
    return name.GetText() && std::strstr(name.GetText(), "VGD_") != nullptr;
}
} // namespace

dwLightMapperSettings::dwLightMapperSettings()
{
    m_texelSize = 8.0f;
    m_maxDistance = 400.0f;
    m_int1 = 1;
    m_int2 = m_int3 = m_int4 = 0; // the first colour (0, 0, 0, 1)
    m_float1 = 1.0f;
    m_float2 = 0.2f, m_float3 = 0.5f, m_float4 = 0.7f, m_float5 = 1.0f; // the second colour
    m_int5 = 100;
    m_float6 = 0.5f;
    m_int6 = 8;
    m_int7 = 2;
    m_sun = nullptr;
}

kxString dwLightMapperSettings::GetLightMapFileName(const kxString& meshName, void* object, const kxString&)
{
    // Without a settings object, loading counts as switched on.
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    if (settings && !settings->GetBool("LightmapsLoading"))
        return kxString(NO_LIGHT_MAP);
    const sbMissionSettings* mission = sbMissionSettings::s_GetInstance();
    kxString scene;
    // Background "Town/Night" gives directory "Data/Gfx/Town" and title "Night", so mesh "Wall" of
    // an entity with UID 12 gets "Data/Gfx/Town/lightmaps/VLM_Night_Wall_12.dds".
    scene.Format("Data/Gfx/%s.sg", mission ? mission->background.GetText() : "");
    kxString directory, title;
    kxGetDirectory(directory, scene);
    kxGetFileTitle(title, scene);
    kxString out;
    if (IsGroundName(meshName))
    {
        out.Format("%s/lightmaps/VLM_%s_GROUND.dds", directory.GetText(), title.GetText());
        return Checked(out);
    }
    const weEntity* entity = EntityOf(object);
    // With number 0, static items of the same mesh name share one map, while other entities get
    // one each.
    const uint32_t number = entity && entity->GetType() != sbENTITY_STATIC_ITEM ? entity->GetUID() : 0;
    out.Format("%s/lightmaps/VLM_%s_%s_%d.dds", directory.GetText(), title.GetText(), meshName.GetText(),
               int32_t(number));
    return Checked(out);
}

void dwLightMapperSettings::GetLightMapSize(const kxString& meshName, int32_t& width, int32_t& height)
{
    const bool ground = IsGroundName(meshName);
    width = ground ? m_groundWidth : 0;
    height = ground ? m_groundHeight : 0;
}

bool dwLightMapperSettings::IsLit(void* object)
{
    const weEntity* entity = EntityOf(object);
    if (!entity || entity->GetType() == sbENTITY_STATIC_ITEM)
        return true;
    // The item display is asked first; a unit display counts only when there is none.
    if (const auto* item = dynamic_cast<const diCoItem*>(entity->GetComponent(weCOMP_DI_ITEM)))
        return item->GetNode() == nullptr;
    if (const auto* unit = dynamic_cast<const duCoUnit*>(entity->GetComponent(weCOMP_DU_UNIT)))
        return unit->GetActor() == nullptr;
    return false;
}

bool dwLightMapperSettings::IsGround(sgINode& node)
{
    return IsGroundName(node.GetName());
}

bool dwLightMapperSettings::LevelSerialize(kxStreamIO& stream)
{
    uint8_t stored = 0;
    uint8_t enabled = uint8_t(m_int1 != 0);
    // The order is the stored layout. The chain stops at the first failure, leaving later fields
    // at their former values.
    const bool ok = wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, BLOCK_VERSION, &stored) &&
                    Move(stream, m_texelSize) && Move(stream, m_maxDistance) && Move(stream, enabled) &&
                    Move(stream, m_int5) && Move(stream, m_float6) && Move(stream, m_int6) && Move(stream, m_int7) &&
                    Move(stream, m_groundWidth) && Move(stream, m_groundHeight) && wbSerializeTag(stream, wbTAG_END);
    // Runs after a failure as well: if the byte was not reached, the switch keeps its state,
    // reduced to 0 or 1.
    m_int1 = enabled;
    return ok;
}
