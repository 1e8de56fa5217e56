#include "IA/IAPath/iapNavigatorManager.h"

#include "WORLD/WorldBase/wbTag.h"

iapNavigatorManager::iapNavigatorManager()
{
    SetName("NavigatorManager");
}

void iapNavigatorManager::Init(const iacTaskCreationContext* context)
{
    Create();
    m_context = context;
}

void iapNavigatorManager::Update(float /*dt*/)
{
    ++m_updates;
}

bool iapNavigatorManager::Serialize(kxStreamIO& stream, uint32_t /*version*/)
{
    uint8_t stored = 0;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}

bool iapNavigatorManager::LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = 0;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wmBaseManager::LevelSerialize(levelType, stream, version) && wbSerializeTag(stream, wbTAG_END);
}
