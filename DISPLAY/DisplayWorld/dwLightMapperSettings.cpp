#include "DISPLAY/DisplayWorld/dwLightMapperSettings.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"

namespace
{
template <typename T> bool Move(kxStreamIO& stream, T& value)
{
    return stream.Serialize(&value, sizeof(T), 1) == 1;
}
} // namespace

bool dwLightMapperSettings::LevelSerialize(kxStreamIO& stream)
{
    uint8_t stored = 0;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, 0, &stored) && Move(stream, m_param1) &&
           Move(stream, m_param2) && Move(stream, m_switch) && Move(stream, m_param3) && Move(stream, m_param4) &&
           Move(stream, m_param5) && Move(stream, m_param6) && Move(stream, m_groundWidth) &&
           Move(stream, m_groundHeight) && wbSerializeTag(stream, wbTAG_END);
}
