/*
 * Implements the default life-cycle steps of a manager as plain assignments to state words, one
 * for the manager and one for each level layer. The layer steps reach their word through
 * LayerState, so an unknown layer is ignored without an error. Two of the state words and the name
 * buffer are also declared as properties by address.
 */
#include "WORLD/WorldEntity/wmBaseManager.h"

#include <cstring>

wmBaseManager::wmBaseManager()
    : m_buildState(wmBUILD_RELEASED)
    , m_levelBuildState(wmBUILD_RELEASED)
    , m_missionBuildState(wmBUILD_RELEASED)
    , m_activeLevelType(sbLEVEL_LEVEL)
    , m_name()
{
    std::strcpy(m_name, "NO NAME");
    m_properties.DeclareU32("BASE", "BuildState", &m_buildState, wpFLAG_LABEL,
                            "Internal manager build state");
    m_properties.DeclareU32("BASE", "Level_BuildState", &m_levelBuildState, wpFLAG_LABEL,
                            "Internal level build state");
    // The property never stores more than the buffer holds.
    m_properties.DeclareCString(m_name, NAME_SIZE, "Name", "BASE", "Manager name",
                                wpFLAG_LABEL | wpFLAG_HIDDEN);
}

wmBaseManager::~wmBaseManager() = default;

// Callers write through the returned pointer; null, as for sbLEVEL_NONE, makes them skip the
// write.
uint32_t* wmBaseManager::LayerState(uint32_t levelType)
{
    if (levelType == sbLEVEL_LEVEL)
        return &m_levelBuildState;
    if (levelType == sbLEVEL_MISSION)
        return &m_missionBuildState;
    return nullptr;
}

void wmBaseManager::Create()
{
    m_buildState = wmBUILD_CREATED;
}

void wmBaseManager::Release()
{
    m_buildState = wmBUILD_RELEASED;
}

bool wmBaseManager::Start()
{
    m_buildState = wmBUILD_STARTED;
    return true;
}

bool wmBaseManager::Serialize(kxStreamIO& /*stream*/, uint32_t /*version*/)
{
    return true;
}

void wmBaseManager::Update()
{
}

bool wmBaseManager::LevelCreate(uint32_t levelType)
{
    if (uint32_t* state = LayerState(levelType))
        *state = wmBUILD_CREATED;
    return true;
}

void wmBaseManager::LevelRelease(uint32_t levelType)
{
    if (uint32_t* state = LayerState(levelType))
        *state = wmBUILD_RELEASED;
}

bool wmBaseManager::LevelStart(uint32_t levelType)
{
    if (uint32_t* state = LayerState(levelType))
        *state = wmBUILD_STARTED;
    return true;
}

bool wmBaseManager::LevelSerialize(uint32_t /*levelType*/, kxStreamIO& stream, uint32_t version)
{
    m_descriptors.LevelSerialize(stream, version);
    return true;
}

void wmBaseManager::LevelReset(uint32_t levelType)
{
    // Back to created rather than released, so the layer can be started again without another
    // LevelCreate.
    if (uint32_t* state = LayerState(levelType))
        *state = wmBUILD_CREATED;
}

void wmBaseManager::SetActiveLevelType(uint32_t levelType)
{
    m_activeLevelType = levelType;
}

bool wmBaseManager::SetName(const char* name)
{
    if (!name)
        name = "";
    // Up to 15 bytes are copied, then the terminator at index 14 cuts the fifteenth. A name of 14
    // characters is kept whole; one of 15 loses its last character and gives false.
    std::strncpy(m_name, name, NAME_SIZE - 1);
    m_name[NAME_KEPT] = '\0';
    return std::strlen(name) <= NAME_KEPT;
}
