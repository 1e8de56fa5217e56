/*
 * Finds the game objects that script natives act on by walking from a manager or interface
 * singleton down to the wanted object, answering null when an owner tested on the way is missing.
 * Messages and Minimap go through PanelGame, and that through GameInterface, so without an
 * interface all of them answer null. Nothing is kept between calls: each one walks its chain
 * again.
 */
#include "APPLI/AppliScript/ascGameAccess.h"

#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliGame/agGameManager.h"
#include "APPLI/AppliScript/ascScriptAPIManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewWorld/vwMainInterface.h"

namespace ascGame
{
aenEntity* Entity(int32_t id)
{
    aenEntityManager* entities = aenEntityManager::s_Get();
    if (id == 0 || !entities)
        return nullptr;
    const uint32_t uid = static_cast<uint32_t>(id);
    aenEntity* entity = entities->FindEntityByUID(uid);
    // An entity in the trash list can still be found by its UID, so this second lookup is what
    // hides it from scripts.
    return entity && !entities->GetTrashList().FindByUID(uid) ? entity : nullptr;
}

swMission* Mission()
{
    awdWorldManager* world = ascScriptAPIManager::s_GetWorld();
    swSimuManager* simu = world ? world->GetSimuManager() : nullptr;
    swCampaignManager* campaign = simu ? simu->GetCampaignManager() : nullptr;
    return campaign ? campaign->GetMission() : nullptr;
}

vgGameInterface* GameInterface()
{
    vwMainInterface* main = vwMainInterface::s_GetInstance();
    return main ? main->GetGameInterface() : nullptr;
}

vpPanelGame* PanelGame()
{
    vgGameInterface* game = GameInterface();
    return game ? game->GetMainPanel()->GetPanelGame() : nullptr;
}

vpMessagesManager* Messages()
{
    vpPanelGame* panel = PanelGame();
    return panel ? panel->GetMessagesManager() : nullptr;
}

vpMinimapRenderView* Minimap()
{
    vpPanelGame* panel = PanelGame();
    return panel ? panel->GetMinimapView() : nullptr;
}

void Announce(const char* voice, const char* textKey)
{
    if (vpMessagesManager* messages = Messages())
        messages->AddMessage(voice, textKey, 0.0f, 0.0f, 5.2f);
}

void PlayerText(const char* text, kxWString& out)
{
    // A null text becomes an empty one, so that the first-character test below is valid.
    text = text ? text : "";
    if (text[0] == '&')
    {
        agGetLocalizedText(text, out);
        // Runs after the lookup because it works on the localised text, not on the key.
        vbaServices::s_ReplaceTextTags(out);
        return;
    }
    out = kxToWideString(kxString(text));
}
} // namespace ascGame
