#include "VIEW/ViewGame/vgGameInterface.h"

#include "KXLIB/Core/kxError.h"
#include "VIEW/ViewBase/vbaPanel.h"
#include "WORLD/WorldBase/wbTag.h"

vgGameInterface::~vgGameInterface()
{
    delete m_main;
}

bool vgGameInterface::Create(vbaServices* services, vbaPanelList* panels)
{
    m_services = services;
    m_panels = panels;
    if (!m_main)
        m_main = new vpMainPanel;
    return true;
}

bool vgGameInterface::Init(ckKeyMapper* keyMapper)
{
    kxERROR(kxERR_TRACE, "GameInterface - Init");
    if (!m_main)
        return false;
    const bool result = m_main->Init(m_services, keyMapper);
    m_options = m_panels ? m_panels->FindById(OPTIONS_PAGE_ID) : nullptr;
    m_loading = m_panels ? m_panels->FindById(LOADING_PAGE_ID) : nullptr;
    m_initialised = true;
    return result;
}

void vgGameInterface::Release()
{
    if (m_main)
        m_main->Release();
    m_initialised = false;
}

void vgGameInterface::Reset()
{
    if (m_main)
        m_main->Reset();
}

void vgGameInterface::InitMission()
{
    if (m_main)
        m_main->GetPanelGame()->InitMission();
    ++m_missionStarts;
}

void vgGameInterface::Update(const cglSFrameInfo* frame)
{
    if (m_main)
        m_main->Update(frame);
    if (m_options && m_options->IsActive())
        m_options->Update(frame);
    if (m_loading && m_loading->IsActive())
        m_loading->Update(frame);
}

bool vgGameInterface::Serialize(kxStreamIO& stream, uint32_t)
{
    uint8_t stored = VERSION;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}
