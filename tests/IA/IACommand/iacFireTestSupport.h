#pragma once
// Shared pieces of the fire attack tests: the whole simulation of the AI fixture, with stand-ins for
// the movement, turning, effect and electrocution tasks (which record their arguments; the effect
// stand-ins change the intensity or the property at their rate), a navigator placeholder on the
// units, a burning hot point and an armed fireman, and the unit feedback codes heard.
#include "IA/IACommand/iacCommand.h"
#include "IA/IACommand/iacTask.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbTaskFactory.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "tests/IA/IAWorld/iawTestWorld.h"

#include <map>
#include <string>
#include <vector>

struct iacMadeTask
{
    std::string name;
    std::vector<sbArgList::Value> args;
    sbTask* task;
};

// A stand-in task: records its arguments; finishes after `steps` steps (never with 0). The effect
// names change what they act on by rate x dt each step: "TskFireIntensityEffect" the hot point's
// intensity (stop flag 1: finishes at the limit), "TskPropertyEffect" the actor's ReservePoints (not
// below 0).
class iacStandInTask : public iacTask
{
public:
    iacStandInTask(std::string name, const sbArgList& args, int32_t steps) : m_name(std::move(name)), m_steps(steps)
    {
        for (uint32_t i = 0; i < args.GetCount(); ++i)
            m_args.push_back(args.Get(i));
        if (!m_args.empty() && std::holds_alternative<int32_t>(m_args.back()) && std::get<int32_t>(m_args.back()) == 1)
            SetFlags(sbTASK_BLOCKING);
    }
    void Process(const cglSFrameInfo* step) override
    {
        const float dt = step ? step->dt : 0.0f;
        if (m_name == "TskFireIntensityEffect")
        {
            weEntity* e = s_FindEntity(std::get<uint32_t>(m_args[0]));
            auto* hot = e ? static_cast<sfiCoHotPoint*>(e->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
            const float rate = float(std::get<double>(m_args[1]));
            const float limit = float(std::get<double>(m_args[3]));
            if (!hot)
                return;
            float next = hot->GetIntensity() + rate * dt;
            const bool stopAtLimit = std::get<int32_t>(m_args[2]) == 1;
            if (stopAtLimit && next <= limit)
                next = limit;
            hot->SetIntensity(next);
            if (stopAtLimit && next <= limit)
                Stop();
            return;
        }
        if (m_name == "TskPropertyEffect")
        {
            weEntity* e = s_FindEntity(std::get<uint32_t>(m_args[0]));
            auto* capacity = e ? static_cast<sacCoCapacity*>(e->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
            if (sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr)
                set->reserve.reservePoints =
                    std::max(0.0f, set->reserve.reservePoints + float(std::get<double>(m_args[3])) * dt);
            return;
        }
        if (m_steps > 0 && ++m_done >= m_steps)
            Stop();
    }
    const std::string& Name() const { return m_name; }
    const std::vector<sbArgList::Value>& Args() const { return m_args; }

private:
    std::string m_name;
    std::vector<sbArgList::Value> m_args;
    int32_t m_steps;
    int32_t m_done = 0;
};

class iacFireFixture : public iawWorldFixture
{
protected:
    static inline std::vector<iacStandInTask*> s_made;
    static inline std::vector<int32_t> s_feedback;
    static inline std::map<std::string, int32_t> s_steps; // steps of each stand-in (0: never ends)

    void SetUp() override
    {
        s_made.clear();
        s_feedback.clear();
        s_steps = {{"TskMoveToHotPoint", 2}, {"TskMoveToPosition", 2}, {"TskRotateToEntity", 1},
                   {"TskRotate", 1}, {"TskRotateSprinkler", 1}, {"TskElectrocut", 25}, {"TskPlayAnim", 0},
                   {"TskSound", 1}, {"TskWaiting", 15}, {"TskPlayAnimFile", 10}, {"TskCondition", 0}};
        iawWorldFixture::SetUp();
        sbGetHooks().unitFeedback = [](int32_t code, void*) { s_feedback.push_back(code); };
    }
    void TearDown() override
    {
        sbGetHooks().unitFeedback = nullptr;
        for (auto& [entity, navigator] : navigators)
            entity->RemoveComponent(navigator.get());
        iawWorldFixture::TearDown();
        navigators.clear();
        s_made.clear();
    }
    static sbTaskOwner s_Make(const char* name, void*, const sbArgList& args)
    {
        auto* task = new iacStandInTask(name, args, s_steps.count(name) ? s_steps[name] : 0);
        s_made.push_back(task);
        return sbTaskOwner(task);
    }
    void RegisterTestCommands() override
    {
        for (const char* name : {"TskMoveToHotPoint", "TskMoveToPosition", "TskRotateToEntity", "TskRotate",
                                 "TskRotateSprinkler", "TskElectrocut", "TskPropertyEffect", "TskFireIntensityEffect",
                                 "TskCondition", "TskPlayAnim", "TskSound", "TskWaiting", "TskPlayAnimFile"})
            simu->GetTaskFactory()->Register(sbTaskCallback{kxString(name), &s_Make, nullptr});
    }
    static std::vector<std::string> MadeNames()
    {
        std::vector<std::string> out;
        for (const iacStandInTask* t : s_made)
            out.push_back(t->Name());
        return out;
    }
    static const iacStandInTask* Made(const std::string& name, int32_t nth = 0)
    {
        for (const iacStandInTask* t : s_made)
            if (t->Name() == name && nth-- == 0)
                return t;
        return nullptr;
    }

    static sacUnitCapacitiesSet* Set(const weEntity* e)
    {
        return static_cast<sacCoCapacity*>(e->GetComponent(weCOMP_SAC_CAPACITY))->GetUnitSet();
    }
    static sacCoUnit* Unit(const weEntity* e) { return static_cast<sacCoUnit*>(e->GetComponent(weCOMP_SAC_UNIT)); }
    static sfiCoHotPoint* Hot(const weEntity* e)
    {
        return static_cast<sfiCoHotPoint*>(e->GetComponent(weCOMP_SFI_HOT_POINT));
    }

    // A fireman (or vehicle) with water, 100 reserve points, power 2, cost 1, range 100 to 800 cm,
    // splash 0, every efficiency 1, and a navigator (a placeholder where the navigator manager gives none).
    weEntity* MakeUnit(uint16_t type, float x, float y, wpPropertySet* cls = nullptr)
    {
        weEntity* e = Make(type, x, y, 0, true, cls);
        sacUnitCapacitiesSet* set = Set(e);
        set->reserve.fireAgent = sacAGENT_WATER;
        set->reserve.reservePoints = 100.0f;
        set->reserve.reserveMax = 100.0f;
        set->reserve.efficiencies.assign(sacCapacityReserve::EFFICIENCY_COUNT, 1.0f);
        set->fireAttack.fireAttackPower = 2.0f;
        set->fireAttack.fireAttackCost = 1.0f;
        set->fireAttack.fireAttackRangeMin = 100.0f;
        set->fireAttack.fireAttackRangeMax = 800.0f;
        set->fireAttack.fireAttackSplash = 0.0f;
        sacUnitAim& aim = Unit(e)->GetAim();
        aim.baseRangeCm = 800.0f;
        aim.reachCm = 100.0f;
        if (!e->GetComponent(weCOMP_IAP_NAVIGATOR))
        {
            auto navigator = std::make_unique<weComponent>();
            navigator->Init(e, nullptr, weCOMP_IAP_NAVIGATOR);
            e->AddComponent(navigator.get());
            navigators.emplace_back(e, std::move(navigator));
        }
        return e;
    }
    // A burning hot point of the fire type at intensity 50 of 100, attacked standing or kneeling
    // from every cell of its attack zone.
    weEntity* MakeFire(float x, float y, int32_t type = 0, float intensity = 50.0f)
    {
        weEntity* e = Make(sbENTITY_HOTPOINT, x, y, 0, false);
        sfiCoHotPoint* hot = Hot(e);
        constexpr int32_t half = sfiAttackZone::HALF_WIDTH;
        for (int32_t dy = -half; dy <= half; ++dy)
            for (int32_t dx = -half; dx <= half; ++dx)
                hot->GetAttackZone().SetFlag(dx, dy, 0, true); // postures 0 and 1
        hot->SetIntensityMax(100.0f);
        hot->SetFireType(type);
        hot->SetActivated(true);
        hot->SetIntensity(intensity);
        return e;
    }
    // Pushes the order as the player would (feedback 1) through the unit's actor.
    sbCommand* Order(weEntity* unit, const char* name, const sbArgList& args)
    {
        return Actor(unit)->PushCommand(name, args);
    }

    std::vector<std::pair<weEntity*, std::unique_ptr<weComponent>>> navigators;
};
