#include "KXLIB/Graph3D/Light/lgtLight.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

lgtLight::~lgtLight()
{
    if (m_deviceLightIndex < 0)
        return;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    dispDev* dev = engine ? engine->GetDispDev() : nullptr;
    if (dev && dev->GetSerial() == m_deviceSerial) // a slot of a device since released is no longer ours
        dev->FreeLightIndex(m_deviceLightIndex);
}

bool lgtLight::Load(const kxString& path)
{
    kxFile file(path, "rb");
    if (!file.IsOpen())
    {
        kxERROR(kxERR_ASSERT, "kxBool sgLight::Load(const kxString & _Filename<%s>)", path.GetText());
        return false;
    }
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
