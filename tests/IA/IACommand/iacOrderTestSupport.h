#pragma once
// Shared pieces of the tests of the rescue, movement, supply and object work orders: the fire
// attack fixture (a whole simulation with stand-in tasks) with stand-ins for the tasks these orders
// build as well. The stand-ins that change the world do it as the real tasks would: the property
// effect fills or drains a unit or item reserve at its rate and ends at its limit when asked, the
// agent change and the carry act in Start, and "TskMoveToDummy" ends after a few steps as if the
// unit had arrived.
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "iacFireTestSupport.h"

#include <algorithm>

class iacOrderStandIn : public iacStandInTask
{
public:
    using iacStandInTask::iacStandInTask;

    void Start() override
    {
        iacStandInTask::Start();
        if (Name() == "TskChangeFireAgent")
        {
            if (sacCapacityReserve* r = Reserve(std::get<uint32_t>(Args()[0])))
                r->fireAgent = std::get<int32_t>(Args()[1]);
            Stop();
        }
        else if (Name() == "TskSetCarry")
            Stop();
        else if (Name() == "TskCondition")
            TestCondition();
    }
    void Process(const cglSFrameInfo* step) override
    {
        if (Name() == "TskCondition")
        {
            TestCondition();
            return;
        }
        if (Name() != "TskPropertyEffect")
        {
            iacStandInTask::Process(step);
            return;
        }
        sacCapacityReserve* r = Reserve(std::get<uint32_t>(Args()[0]));
        if (!r)
            return;
        const float rate = float(std::get<double>(Args()[3]));
        const bool stopAtLimit = std::get<int32_t>(Args()[4]) == 1;
        const float limit = float(std::get<double>(Args()[5]));
        float next = r->reservePoints + rate * (step ? step->dt : 0.0f);
        if (stopAtLimit && ((rate < 0.0f && next <= limit) || (rate > 0.0f && next >= limit)))
        {
            r->reservePoints = limit;
            Stop();
            return;
        }
        r->reservePoints = std::max(0.0f, next);
    }
    // The condition's test as the real task makes it: a byte of the command, or an entity's life
    // points (an entity that has gone ends it).
    void TestCondition()
    {
        const int32_t comparison = std::get<int32_t>(Args()[0]);
        float value = 0.0f, reference = 0.0f;
        if (std::get<int32_t>(Args()[1]) == 0)
        {
            value = *static_cast<const uint8_t*>(std::get<const void*>(Args()[2]));
            reference = float(std::get<int32_t>(Args()[3]));
        }
        else
        {
            weEntity* e = s_FindEntity(std::get<uint32_t>(Args()[2]));
            auto* damage = e ? static_cast<sacCoDamageState*>(e->GetComponent(weCOMP_SAC_DAMAGE_STATE)) : nullptr;
            if (!damage)
            {
                Stop();
                return;
            }
            value = damage->GetLifePoints();
            reference = std::get<float>(Args()[3]);
        }
        if ((comparison == 0 && value == reference) || (comparison == 1 && value >= reference) ||
            (comparison == 2 && value <= reference))
            Stop();
    }
    static sacCapacityReserve* Reserve(uint32_t uid)
    {
        weEntity* e = s_FindEntity(uid);
        auto* capacity = e ? static_cast<sacCoCapacity*>(e->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
        return capacity ? capacity->GetReserve() : nullptr;
    }
};

class iacOrderFixture : public iacFireFixture
{
protected:
    void SetUp() override
    {
        iacFireFixture::SetUp();
        s_steps["TskMoveToDummy"] = 3;
        s_steps["TskEscapeVehicle"] = 0;
        s_steps["TskBreak"] = 0;
        s_steps["TskRepair"] = 0;
        s_steps["TskSave"] = 1;
        s_steps["TskSwitchState"] = 1;
        s_steps["TskTeleport"] = 1;
    }
    static sbTaskOwner s_MakeOrderTask(const char* name, void*, const sbArgList& args)
    {
        auto* task = new iacOrderStandIn(name, args, s_steps.count(name) ? s_steps[name] : 0);
        s_made.push_back(task);
        return sbTaskOwner(task);
    }
    void RegisterTestCommands() override
    {
        for (const char* name : {"TskCondition", "TskMoveToDummy", "TskEscapeVehicle", "TskChangeFireAgent", "TskSetCarry", "TskSave",
                                 "TskBreak", "TskRepair", "TskSwitchState", "TskTeleport", "TskPropertyEffect", "TskGrapplin"})
            simu->GetTaskFactory()->Register(sbTaskCallback{kxString(name), &s_MakeOrderTask, nullptr});
        iacFireFixture::RegisterTestCommands();
    }

    static sacCoDamageState* Damage(const weEntity* e)
    {
        return static_cast<sacCoDamageState*>(e->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    }
    static sacCoItem* Item(const weEntity* e) { return static_cast<sacCoItem*>(e->GetComponent(weCOMP_SAC_ITEM)); }
    static sacCoCivil* Civil(const weEntity* e) { return static_cast<sacCoCivil*>(e->GetComponent(weCOMP_SAC_CIVIL)); }
    // Life and stamina of a person (or the life of anything with a damage state).
    static void SetHealth(const weEntity* e, float life, float stamina, float max = 100.0f)
    {
        Damage(e)->SetMaxLifePoints(max);
        Damage(e)->SetLifePoints(life);
        if (sacUnitCapacitiesSet* set = Set(e))
            set->staminaPoints = stamina;
    }
    // The fire fixture's unit in full health (a carrier out of life drops his load by himself).
    weEntity* MakeUnit(uint16_t type, float x, float y)
    {
        weEntity* e = iacFireFixture::MakeUnit(type, x, y);
        SetHealth(e, 100.0f, 100.0f);
        return e;
    }
    // A door or a window at (x, y) with 100 life points of 100.
    weEntity* MakeOpening(uint32_t itemType, float x, float y)
    {
        weEntity* e = Make(sbENTITY_ITEM, x, y, 0, false);
        Item(e)->SetItemType(itemType);
        SetHealth(e, 100.0f, 0.0f);
        return e;
    }
    // A living fire vehicle that can heal.
    weEntity* MakeAmbulance(float x, float y)
    {
        weEntity* e = MakeUnit(sbENTITY_FIREVEHICLE, x, y);
        Set(e)->actions.canHeal = true;
        SetHealth(e, 100.0f, 100.0f);
        return e;
    }
    // Steps the actors until the unit's stack is empty (or n steps); the steps taken.
    int RunUntilIdle(weEntity* unit, int n = 200)
    {
        int i = 0;
        for (; i < n && !Stack(unit)->IsEmpty(); ++i)
            Step();
        return i;
    }
    // Takes an entity out of the level and deletes it, as a level does with a destroyed item.
    void Destroy(weEntity* e)
    {
        ia->OnEntityLeaveLevel(0, e);
        simu->OnEntityLeaveLevel(0, e);
        ia->DestroyComponents(e);
        simu->DestroyComponents(e);
        entities.erase(std::find_if(entities.begin(), entities.end(), [e](const auto& p) { return p.get() == e; }));
    }
    static std::vector<std::string> QueuedNames(const weEntity* unit)
    {
        std::vector<std::string> out;
        for (const iacCommandOwner& c : Stack(unit)->GetCommands())
            out.push_back(c->GetName().GetText());
        return out;
    }
    static std::string Text(const sbArgList::Value& v)
    {
        const char* s = std::holds_alternative<const char*>(v) ? std::get<const char*>(v) : nullptr;
        return s ? s : "";
    }
};
