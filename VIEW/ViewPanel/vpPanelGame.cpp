#include "VIEW/ViewPanel/vpPanelGame.h"

#include "WORLD/WorldBase/wbTag.h"

bool vpPanelGame::Init(v3CameraManager* cameras, v3CursorManager* cursors, dwCursorManager* displayCursor,
                       ckKeyMapper* keys)
{
    m_cameras = cameras;
    m_cursors = cursors;
    m_displayCursor = displayCursor;
    m_keys = keys;
    return true;
}

void vpPanelGame::Release()
{
    m_cameras = nullptr;
    m_cursors = nullptr;
    m_displayCursor = nullptr;
    m_keys = nullptr;
}

bool vpPanelGame::Serialize(kxStreamIO& stream, uint32_t)
{
    uint8_t stored = VERSION;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}
