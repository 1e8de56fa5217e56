/*
 * Creates the native families, gives them their instance pointers and registers their natives,
 * each in the order of one list. Init has to come before RegisterAll, which otherwise walks an
 * empty list and declares nothing. The destructor deletes the families and then clears the static
 * game pointers.
 */
#include "APPLI/AppliScript/ascScriptAPIManager.h"

#include "APPLI/AppliScript/ascAnimScriptAPI.h"
#include "APPLI/AppliScript/ascCameraScriptAPI.h"
#include "APPLI/AppliScript/ascDisplayScriptAPI.h"
#include "APPLI/AppliScript/ascEntityScriptAPI.h"
#include "APPLI/AppliScript/ascFireScriptAPI.h"
#include "APPLI/AppliScript/ascIAScriptAPI.h"
#include "APPLI/AppliScript/ascLevelScriptAPI.h"
#include "APPLI/AppliScript/ascScriptScriptAPI.h"
#include "APPLI/AppliScript/ascSoundScriptAPI.h"
#include "APPLI/AppliScript/ascTriggerScriptAPI.h"
#include "APPLI/AppliScript/ascUtilsScriptAPI.h"
#include "APPLI/AppliScript/ascWidgetScriptAPI.h"

ascScriptAPIManager::~ascScriptAPIManager()
{
    while (!m_families.empty())
    {
        delete m_families.back();
        m_families.pop_back();
    }
    s_controller = nullptr;
    s_SetGame(nullptr, nullptr);
}

void ascScriptAPIManager::Init(amaMainController* controller)
{
    // The filled list marks a finished Init, so a later call also leaves the first controller in
    // place.
    if (!m_families.empty())
        return;
    s_controller = controller;
    // This order decides the function indices: a family inserted in the middle shifts the natives
    // of all families after it.
    m_families.push_back(new ascIAScriptAPI);
    m_families.push_back(new ascTriggerScriptAPI);
    m_families.push_back(new ascFireScriptAPI);
    m_families.push_back(new ascScriptScriptAPI);
    m_families.push_back(new ascUtilsScriptAPI);
    m_families.push_back(new ascEntityScriptAPI);
    m_families.push_back(new ascSoundScriptAPI);
    m_families.push_back(new ascAnimScriptAPI);
    m_families.push_back(new ascWidgetScriptAPI);
    m_families.push_back(new ascCameraScriptAPI);
    m_families.push_back(new ascLevelScriptAPI);
    m_families.push_back(new ascDisplayScriptAPI);
    for (ascScriptAPIBase* family : m_families)
        family->SetInstance();
}

void ascScriptAPIManager::RegisterAll()
{
    // The engine's function table must exist by now, as DeclareNative binds nothing without it.
    for (ascScriptAPIBase* family : m_families)
        family->RegisterNatives();
}
