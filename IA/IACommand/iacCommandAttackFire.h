#pragma once
// "CmdAttackFire" (actor UID, target hot point UID, standing x (real), y (real), feedback, -1): sends
// a fireman or a fire vehicle against one hot point. When the unit cannot attack from where it
// stands it first walks to the standing point (which must itself allow the attack); then it turns
// to the fire and pours its agent: the target and every hot point in its splash lose intensity at
// the unit's efficiency while the reserve drains. The command ends when the target reaches its limit
// (0, or 0.4 x IntensityMin for foam on a type-1 fire), when the reserve runs out, or when cleared.
// A fireman with water or foam against an electrical fire (type 2) is electrocuted instead.
#include "IA/IACommand/iacCommand.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class sacActiveEntityList;
class sacCoUnit;
class sacUnitCapacitiesSet;
class sbTask;
class weComponent;

class iacCommandAttackFire : public iacCommand
{
public:
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Process(const cglSFrameInfo* frame) override;
    void Stop() override;

    // Replaces the standing point and hands it to the move task as its new destination.
    void SetAttackPosition(float x, float y);

    float GetAttackX() const { return m_attackX; }
    float GetAttackY() const { return m_attackY; }
    int32_t GetPositionCode() const { return m_positionCode; }
    int32_t GetAttackVariant() const { return m_attackVariant; }
    sbTask* GetMoveTask() const { return m_moveTask; }
    const kxVector<weEntity*>& GetHotPoints() const { return m_hotPoints; }
    const kxString& GetAnimationName() const { return m_animation; }

private:
    void Fail();
    bool ReserveEmpty() const;

    sacUnitCapacitiesSet* m_capacities = nullptr;
    kxVector<weEntity*> m_hotPoints;
    sacActiveEntityList* m_active = nullptr;
    weComponent* m_navigator = nullptr;
    sbTask* m_rotationTask = nullptr;
    float m_attackX = 0.0f;
    float m_attackY = 0.0f;
    int32_t m_positionCode = 5;
    uint8_t m_electrocutionReported = 0;
    uint8_t m_wrongAgent = 0;
    int32_t m_attackVariant = -1; // the posture the unit attacks in (-1: none, the sprinkler dummy)
    sacCoUnit* m_unit = nullptr;
    sbTask* m_electrocutionTask = nullptr;
    int32_t m_fireType = 0;
    sbTask* m_moveTask = nullptr;
    bool m_rotationDone = false;
    kxString m_animation;
    mmPnt3<float> m_aim{0.0f, 0.0f, 0.0f};
};
