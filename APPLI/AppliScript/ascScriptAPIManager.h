#pragma once
// The twelve native families of the mission scripting API, created once with the game in a fixed
// order and registered in that order, so that every native's function index is the same in every run:
// IA_, TRG_, FIR_, SCR_, UTL_, ENT_, SND_, ANM_, widgets and panels, cameras, LEV_, DSP_. It owns the
// families and keeps the main controller through which handlers reach the game. Main thread only.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class amaMainController;
class ascScriptAPIBase;
class awdWorldManager;
class cglScheduler;

class ascScriptAPIManager
{
public:
    static constexpr uint32_t FAMILY_COUNT = 12;

    ascScriptAPIManager() = default;
    ~ascScriptAPIManager(); // the families, last created first; the controller is forgotten
    ascScriptAPIManager(const ascScriptAPIManager&) = delete;
    ascScriptAPIManager& operator=(const ascScriptAPIManager&) = delete;

    // Keeps the controller for the handlers (null: the handlers find no game), creates the twelve
    // families in their order and calls SetInstance on each. A second call does nothing.
    void Init(amaMainController* controller);
    // RegisterNatives of every family, in creation order.
    void RegisterAll();

    const kxVector<ascScriptAPIBase*>& GetFamilies() const { return m_families; }
    static amaMainController* s_GetController() { return s_controller; }

    // The controller's scheduler and world manager, which the handlers read (the controller hands
    // them over once it has made them; null: none).
    static void s_SetGame(cglScheduler* scheduler, awdWorldManager* world)
    {
        s_scheduler = scheduler;
        s_world = world;
    }
    static cglScheduler* s_GetScheduler() { return s_scheduler; }
    static awdWorldManager* s_GetWorld() { return s_world; }

private:
    kxVector<ascScriptAPIBase*> m_families;

    static inline amaMainController* s_controller = nullptr;
    static inline cglScheduler* s_scheduler = nullptr;
    static inline awdWorldManager* s_world = nullptr;
};
