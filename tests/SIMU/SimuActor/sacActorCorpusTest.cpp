// Writes the seed corpus of the actor records' fuzz target (tests/fuzz/fuzzActorRecords.cpp) into
// the folder named by BRIGADE_ACTOR_CORPUS_DIR. Disabled in normal runs; from the repository's root:
//   BRIGADE_ACTOR_CORPUS_DIR=$PWD/tests/fuzz/corpus/actor build/<dir>/tests/SIMU/SimuActor/test_sacSimuActor
//   --gtest_also_run_disabled_tests --gtest_filter='sacActorCorpus.DISABLED_WriteTheSeeds'
// Each seed is a reader byte followed by a record the code writes; the older unit versions are the
// same record with its version byte set back.
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCanon.h"
#include "SIMU/SimuActor/sacUnitHelico.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbU32Property.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
// Turns live actor objects into seed files: components are put together by hand or by an actor
// manager, serialized into a memory stream, and written to disk behind one selector byte. Older
// records are derived by patching the version byte, by cutting bytes near the end, or by moving
// the fields one at a time. The folder must be read from the environment before the first seed is
// written. Component objects belong to the fixture's list or to the manager, while the entities
// hold plain pointers to them.
class sacActorCorpus : public sbSpatialFixture
{
protected:
    // The folder has to exist already, because opening an output stream creates the file but no
    // directories. Binary mode keeps bytes equal to a newline from being translated on platforms
    // that do so.
    void Seed(const std::string& name, uint8_t reader, const std::vector<uint8_t>& record)
    {
        std::ofstream out(std::string(m_dir) + "/" + name, std::ios::binary);
        out.put(static_cast<char>(reader));
        out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    }
    // Builds a unit without the manager: capacity first, then the unit, each added to the entity
    // as a plain pointer and then moved into the fixture's list, which keeps it alive after this
    // method returns.
    sacCoUnit* Unit(uint16_t type)
    {
        weEntity* e = nullptr;
        MakePositioned(type, sbTestPose(120, 340, 0), &e);
        auto capacity = std::make_unique<sacCoCapacity>();
        capacity->Init(e, e->GetPropertySet(), weCOMP_SAC_CAPACITY);
        e->AddComponent(capacity.get());
        if (sacUnitCapacitiesSet* set = capacity->GetUnitSet())
            set->embarkCapacity = 3;
        components.push_back(std::move(capacity));
        auto unit = std::make_unique<sacCoUnit>();
        unit->Setup(e, e->GetPropertySet(), weCOMP_SAC_UNIT, nullptr);
        unit->Link(e->GetUID());
        e->AddComponent(unit.get());
        sacCoUnit* raw = unit.get();
        components.push_back(std::move(unit));
        return raw;
    }
    const char* m_dir = nullptr;
};
} // namespace

TEST_F(sacActorCorpus, DISABLED_WriteTheSeeds)
{
    m_dir = std::getenv("BRIGADE_ACTOR_CORPUS_DIR");
    // Stops here when the variable is unset, since Seed builds a string from this pointer and a
    // null one would be undefined behaviour.
    ASSERT_NE(m_dir, nullptr);
    sacCoUnit* truck = Unit(sbENTITY_FIREVEHICLE);
    sacCoUnit* fireman = Unit(sbENTITY_FIREMAN);
    ASSERT_TRUE(truck->Embark(fireman->GetEntity()));
    truck->SetCarriedEntity(0);
    truck->SetSprinklerTarget(mmPnt3<float>(10, 20, 30));
    // Copies the bytes out because the stream ends with the lambda. EXPECT is used since the fatal
    // ASSERT form needs a function returning void, and this one returns the bytes.
    auto write = [](auto&& f) {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        EXPECT_TRUE(f(out));
        return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    };
    // The qualified name skips the unit's own Serialize and writes the base class part alone.
    Seed("actor_vehicle", 0, write([&](kxStreamBin& s) { return truck->sacCoSimuActor::Serialize(s, 19); }));
    const std::vector<uint8_t> unitRecord = write([&](kxStreamBin& s) { return truck->Serialize(s, 19); });
    const std::vector<uint8_t> firemanRecord = write([&](kxStreamBin& s) { return fireman->Serialize(s, 19); });
    // Both ends are included, from 0 to UNIT_VERSION. Each pass starts from a fresh copy, so byte
    // 4 is the one difference between these records.
    for (int v = 0; v <= sacCoUnit::UNIT_VERSION; ++v)
    {
        std::vector<uint8_t> record = unitRecord;
        record[4] = static_cast<uint8_t>(v); // the version byte after BEGIN
        Seed("unit_vehicle_v" + std::to_string(v), 1, record);
    }
    Seed("unit_fireman", 2, firemanRecord);

    // A civilian's record, and the manager's level record over the fuzz target's level: a fireman
    // ("passenger") and two civilians, the first attached to him.
    weEntity* man = MakeEntity(sbENTITY_FIREMAN, "passenger");
    weEntity* a = MakeEntity(sbENTITY_CIVIL, "civilian0");
    weEntity* b = MakeEntity(sbENTITY_CIVIL, "civilian1");
    sacActorManager manager;
    manager.Init(nullptr);
    for (weEntity* e : {man, a, b})
    {
        manager.CreateComponents(e, e->GetPropertySet());
        manager.OnEntityEnterLevel(0, e);
    }
    auto* civil = static_cast<sacCoCivil*>(a->GetComponent(weCOMP_SAC_CIVIL));
    civil->SetVitalState(sacVITAL_FAINTED);
    civil->SetAttachedUnit(man->GetUID());
    Seed("civil", 3, write([&](kxStreamBin& s) { return civil->Serialize(s, 19); }));
    manager.GetDamageTotals() = sacDamageTotals{3.5f, 7.0f};
    const std::vector<uint8_t> level = write([&](kxStreamBin& s) { return manager.LevelSerialize(0, s, 19); });
    manager.GetDamageTotals() = sacDamageTotals();
    Seed("level_v3", 4, level);
    std::vector<uint8_t> v2 = level; // without the totals
    v2[4] = 2;
    // The last 12 bytes are two four-byte totals and the four-byte END tag; erasing the first 8 of
    // them keeps the tag at the end.
    v2.erase(v2.end() - 12, v2.end() - 4);
    Seed("level_v2", 4, v2);
    std::vector<uint8_t> v1 = v2; // without the civilians' links
    v1[4] = 1;
    // With the totals gone, the 8 bytes before END are the links, four for each of the two
    // civilians; another civilian in the level would change this count.
    v1.erase(v1.end() - 12, v1.end() - 4);
    Seed("level_v1", 4, v1);
    for (weEntity* e : {man, a, b})
    {
        manager.OnEntityLeaveLevel(0, e);
        manager.DestroyComponents(e);
    }
    manager.LevelRelease(0);
    manager.Release();

    // The unit parts: a canon unit's record with a helicopter part at every version, the canon's
    // own record at every version (built field by field, newest first), the helicopter's record and
    // one with a version byte it never had.
    wpPropertySet canonClass;
    canonClass.DeclareU32("UNIT", "Type", nullptr, 0x10)->SetRaw(sacUNIT_KIND_WATER_CANON);
    weEntity* c = nullptr;
    MakePositioned(sbENTITY_FIREMAN, sbTestPose(500, 500, 0), &c);
    // The template carrying the canon kind goes in before Setup, as the canon part must exist
    // right after it for the assertion below.
    c->GetPropertySet()->SetTemplate(&canonClass);
    auto canonCapacity = std::make_unique<sacCoCapacity>();
    canonCapacity->Init(c, c->GetPropertySet(), weCOMP_SAC_CAPACITY);
    c->AddComponent(canonCapacity.get());
    components.push_back(std::move(canonCapacity));
    auto canonUnit = std::make_unique<sacCoUnit>();
    canonUnit->Setup(c, c->GetPropertySet(), weCOMP_SAC_UNIT, nullptr);
    c->AddComponent(canonUnit.get());
    ASSERT_NE(canonUnit->GetCanonPart(), nullptr);
    canonUnit->GiveHelicopterPart();
    canonUnit->GetCanonPart()->GetProps().splashWidth = 200.0f;
    canonUnit->GetCanonPart()->GetProps().splashEffect = 4.0f;
    const std::vector<uint8_t> canonRecord = write([&](kxStreamBin& st) { return canonUnit->Serialize(st, 19); });
    for (int v = 0; v <= sacCoUnit::UNIT_VERSION; ++v)
    {
        std::vector<uint8_t> record = canonRecord;
        record[4] = static_cast<uint8_t>(v);
        Seed("unit_canon_v" + std::to_string(v), 0xC0, record);
    }
    // Moved away this late because the calls above still go through canonUnit, which is empty
    // after the move.
    components.push_back(std::move(canonUnit));
    // Version 1 holds a single float. Version 2 puts a flag and a float before it, version 3 two
    // flags and five floats before those, version 4 one more float, version 5 five more; above
    // version 5 the two flags of version 3 are left out. Between the version byte and END that
    // makes 4, 9, 31, 35 and 55 bytes for versions 1 to 5.
    for (uint8_t v = 1; v <= sacUnitCanon::VERSION; ++v)
        Seed("canon_v" + std::to_string(v), 0xC1, write([&](kxStreamBin& st) {
                 bool ok = wbSerializeTag(st, wbTAG_BEGIN) && st.Move(v);
                 float f = 300.0f;
                 uint8_t flag = 1;
                 if (v >= 5)
                     for (int i = 0; i < 5; ++i)
                         ok = ok && st.Move(f);
                 if (v >= 4)
                     ok = ok && st.Move(f);
                 if (v >= 3)
                 {
                     if (v <= 5)
                         ok = ok && st.Move(flag) && st.Move(flag);
                     for (int i = 0; i < 5; ++i)
                         ok = ok && st.Move(f);
                 }
                 if (v >= 2)
                     ok = ok && st.Move(flag) && st.Move(f);
                 return ok && st.Move(f) && wbSerializeTag(st, wbTAG_END);
             }));
    sacUnitHelico helicopter;
    const std::vector<uint8_t> helico = write([&](kxStreamBin& st) { return helicopter.Serialize(st); });
    Seed("helicopter", 0xC2, helico);
    std::vector<uint8_t> wrong = helico;
    wrong[4] = 1;
    Seed("helicopter_v1", 0xC2, wrong);
}
