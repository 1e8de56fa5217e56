#pragma once
// "CmdForceWatering" (actor UID, aim x, y, z (real), standing x, y (real), feedback, -1): the unit
// waters a chosen point until its reserve is empty or the command is cleared. When it cannot water
// from where it stands it walks to the standing point first. Every hot point within its splash of the
// aim point loses intensity at the unit's efficiency while it waters. A command that cannot build
// anything to do (empty reserve, unreachable point) ends at once instead of holding the stack.
#include "IA/IACommand/iacCommand.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class sacActiveEntityList;
class sacCoUnit;
class sacUnitCapacitiesSet;
class swSimuManager;
class weComponent;

class iacCommandForceWatering : public iacCommand
{
public:
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Process(const cglSFrameInfo* frame) override;
    void Stop() override;
    void Reset() override;

    bool IsInPosition() const { return m_inPosition != 0; }
    bool IsWatering() const { return m_wateringStarted != 0; }
    int32_t GetAttackVariant() const { return m_attackVariant; }
    const kxVector<weEntity*>& GetHotPoints() const { return m_hotPoints; }

private:
    // Adds the watering tasks once the unit stands where it can water.
    void BeginWatering();

    sacUnitCapacitiesSet* m_capacities = nullptr;
    sacActiveEntityList* m_active = nullptr;
    weComponent* m_navigator = nullptr;
    swSimuManager* m_simu = nullptr;
    uint8_t m_inPosition = 0;
    uint8_t m_wateringStarted = 0;
    sbTask* m_rotationTask = nullptr;
    bool m_rotationDone = false;
    int32_t m_attackVariant = -1; // the posture the unit waters in (-1: none, the sprinkler dummy)
    kxString m_animation;
    mmPnt3<float> m_aim{0.0f, 0.0f, 0.0f};
    kxVector<weEntity*> m_hotPoints;
    sacCoUnit* m_unit = nullptr;
    bool m_startedInPosition = false; // in position at creation: watering begins with the first step
};
