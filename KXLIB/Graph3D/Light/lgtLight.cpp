/*
 * Reads a light from its file and returns its device slot at the end of its life.
 */
#include "KXLIB/Graph3D/Light/lgtLight.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPath.h"

lgtLight::~lgtLight()
{
    if (m_deviceLightIndex >= 0 && s_slotRelease)
        s_slotRelease(m_deviceSerial, m_deviceLightIndex);
}

bool lgtLight::Load(const kxString& path)
{
    kxFile file(path, "rb");
    if (!file.IsOpen())
    {
        kxERROR(kxERR_ASSERT, "kxBool sgLight::Load(const kxString & _Filename<%s>)", path.GetText());
        return false;
    }
    // Must come before the texture test, because the texture's name is read from the file.
    Serialize(file);
    file.Close();
    if (HasTexture())
    {
        kxString directory;
        kxGetDirectory(directory, path);
        directory += "/Textures/";
        LoadTexture(directory);
    }
    return true;
}
