/*
 * Joins the main panel and the two menu pages to the game's life cycle and save format. Create
 * stores the pointers, makes the panel and hooks up the scoring result; Init then hands the
 * services to the panel and looks up the pages, so it must come after Create. The per-frame, reset
 * and mission calls pass straight on to the panel and do nothing while there is none.
 */
#include "VIEW/ViewGame/vgGameInterface.h"

#include "APPLI/AppliData/adtCampaignStatus.h"
#include "APPLI/AppliData/adtGameData.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "VIEW/ViewBase/vbaPanel.h"
#include "VIEW/ViewPanel/vpPageScoring.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbTag.h"

vgGameInterface::~vgGameInterface()
{
    // The recorder is set through a static call, so deleting the panel alone would leave it in
    // place.
    vpPageScoring::s_SetResultRecorder(nullptr);
    delete m_main;
}

bool vgGameInterface::Create(vbaServices* services, vbaPanelList* panels)
{
    m_services = services;
    m_panels = panels;
    // A repeated Create replaces the services and the panel list but keeps this panel, which is
    // handed the new services at the next Init.
    if (!m_main)
        m_main = new vpMainPanel;
    // A won mission confirmed on the scoring page goes into the player's campaign status.
    vpPageScoring::s_SetResultRecorder([](const char* mission, uint32_t medals, int32_t difficulty) {
        // Looked up at the moment of confirmation, so the result goes to whichever campaign is
        // current then; without game data or a status it is dropped.
        const adtGameData* data = adtGameData::s_Get();
        if (adtCampaignStatus* status = data ? data->GetCampaignStatus() : nullptr)
            status->RecordResult(mission, medals, difficulty);
    });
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
    // Records that Init has run; whether the panel succeeded is told by the returned value alone.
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

bool vgGameInterface::Serialize(kxStreamIO& stream, uint32_t version)
{
    const wbGlobalSettings* global = wbGlobalSettings::s_Get();
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    const bool saveGame = global && global->saveGameMode == 1;
    // A level save writes 1, so stored stays 1 and the panel block below is skipped; a save game
    // writes 2 and includes it. When reading, the version found in the stream decides instead, so
    // both kinds load through the same path.
    const uint8_t current = reading || saveGame ? VERSION : LEVEL_VERSION;
    uint8_t stored = current;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, current, &stored))
        return false;
    if (stored >= 2)
    {
        if (!m_main)
        {
            kxERROR(kxERR_FAILED, "GameInterface - no main panel for the saved view");
            return false;
        }
        if (!m_main->Serialize(stream, version))
            return false;
    }
    return wbSerializeTag(stream, wbTAG_END);
}
