#include "KXLIB/Graph3D/Light/lgtBank.h"

std::shared_ptr<lgtLight> lgtBank::Load(const kxString& path, const kxString& key)
{
    auto light = std::make_shared<lgtLight>();
    (void)light->Load(path); // a light whose file failed keeps its defaults
    (*this)[key] = light;
    return light;
}

lgtBank& lgtBank::s_GetEngine()
{
    static lgtBank bank;
    return bank;
}
