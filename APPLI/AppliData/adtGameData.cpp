/*
 * Owns the campaign status and the multiplayer profile, publishes the object that holds them, and
 * gives both a common way to read and write their files. The caller constructs the object, calls
 * Init to create the two parts and then Load to fill them. Each part passes its own serializer as
 * a callback, and the direction set on the stream decides whether it reads or writes.
 */
#include "APPLI/AppliData/adtGameData.h"

#include "APPLI/AppliData/adtCampaignAccess.h"
#include "APPLI/AppliData/adtCampaignStatus.h"
#include "APPLI/AppliData/adtMultiplayerProfile.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Core/kxPath.h"

namespace
{
adtCampaignAccess g_campaignAccess; // the menu pages' view of the current game data's status
} // namespace

adtGameData::adtGameData()
{
    s_instance = this;
    vmCampaignAccess::s_Set(&g_campaignAccess);
}

adtGameData::~adtGameData()
{
    delete m_profile;
    delete m_status;
    // When a newer object has published itself, its pointers must survive the end of this one.
    if (s_instance == this)
    {
        s_instance = nullptr;
        vmCampaignAccess::s_Set(nullptr);
    }
}

void adtGameData::Init(int32_t highestVersion, int32_t lowestVersion)
{
    m_highestVersion = highestVersion;
    m_lowestVersion = lowestVersion;
    delete m_profile;
    delete m_status;
    m_status = new adtCampaignStatus();
    m_profile = new adtMultiplayerProfile();
}

bool adtGameData::Load()
{
    if (m_status)
        m_status->Load();
    if (m_profile)
        m_profile->Load();
    return true;
}

bool adtReadSaveFile(const char* path, const std::function<bool(kxStreamIO&)>& read)
{
    const kxString name(path);
    if (!kxFileExists(name, false))
        return false;
    kxFile file;
    if (!file.Open(name, "rb"))
        return false;
    file.SetDirection(kxSTREAM_READ);
    return read(file);
}

bool adtWriteSaveFile(const char* path, const std::function<bool(kxStreamIO&)>& write)
{
    const kxString name(path);
    // A fresh installation has no save folder yet: without one, no progress could ever be kept.
    if (!kxIsDirectory(kxString(adtSAVE_FOLDER)))
        kxCreateDirectory(kxString(adtSAVE_FOLDER));
    kxHDFile file;
    bool saved = file.OpenReplace(name);
    if (saved)
    {
        file.SetDirection(kxSTREAM_WRITE);
        // Commit comes only after the callback has succeeded; its own answer counts as well, so a
        // failure at that late point is reported too.
        if (write(file))
            saved = file.Commit();
        else
        {
            file.Close(); // abandons the temporary file
            saved = false;
        }
    }
    if (!saved)
        kxERROR(kxERR_FAILED, "Unable to save file '%s'", path);
    return saved;
}
