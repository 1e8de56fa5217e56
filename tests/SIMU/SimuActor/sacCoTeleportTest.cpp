// Teleports: the strap between their two ends follows activation and the item's presence in the
// level, the lower and higher ends, the script functions and the saved record.
#include "CORE/CoreScript/cscScript.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/script/mscInit.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoTeleport.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuPath/spGraphStrap.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/SIMU/SimuPath/spPathTestSupport.h"
#include "WORLD/WorldBase/wbU32Property.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace
{
// The fixture makes teleport items on one small level and watches, through the route calculator of
// the path manager, whether a strap is registered under the item's UID. A test positions the item,
// attaches its ends to that position, then sets up and links the teleport component. From there
// EnterLevel, LeaveLevel and the active flag decide whether a strap exists, and the record carries
// the flag and the ends' last places to another teleport. The vectors of entities and components
// own what the helpers make, so the raw pointers they hand out hold for the whole test.
class sacCoTeleportTest : public spPathFixture
{
protected:
    // The manager has to be started here, after the level is built, because Teleport() passes it
    // to every component it sets up. The row has six characters, so cells 0 and 5, where the
    // helper puts the ends, are its two edges.
    void SetUp() override
    {
        spPathFixture::SetUp();
        BuildLevel({"11..22"}, false);
        StartManager();
    }

    // An entity with an entity position at the centre of cell (x, 0), raised to z.
    weEntity* Positioned(uint16_t type, int32_t x, float z)
    {
        auto entity = std::make_unique<weEntity>();
        entity->SetType(type);
        entity->SetGroup(2);
        // The name takes the number of entities made so far, "tp0", "tp1" and so on. The vector
        // grows with each call, so no two entities of a test get the same name.
        EXPECT_TRUE(entity->AssignUID(("tp" + std::to_string(entities.size())).c_str()));
        auto position = std::make_unique<sbCoEntityPosition>();
        position->Init(entity.get(), entity->GetPropertySet(), weCOMP_SB_ENTITY_POSITION);
        position->Link(entity->GetUID());
        sbSPosition pose;
        pose.position = spCentre(x, 0);
        pose.position.z = z;
        // The pose holds the plane coordinates twice, in position and in x and y. Both are filled
        // from the same centre so that no reader of either pair sees another place.
        pose.x = pose.position.x;
        pose.y = pose.position.y;
        position->Place(pose);
        // The entity gets a bare pointer while ownership goes to the vector on the next line.
        // Moving the unique_ptr does not move the component, so the pointer stays good.
        entity->AddComponent(position.get());
        components.push_back(std::move(position));
        entities.push_back(std::move(entity));
        return entities.back().get();
    }
    // A teleport item with the ends attached (cells 0 and 5 at the heights given; none when count 0).
    sacCoTeleport* Teleport(float zA = 0.0f, float zB = 0.0f, int ends = 2)
    {
        weEntity* item = Positioned(sbENTITY_ITEM, 2, 0.0f);
        std::vector<weEntity*> made;
        // With ends at 1 just the end in cell 0 is made, and with 0 none. The tests use this to
        // get teleports that lack a full pair.
        if (ends > 0)
            made.push_back(Positioned(sbENTITY_ITEM, 0, zA));
        if (ends > 1)
            made.push_back(Positioned(sbENTITY_ITEM, 5, zB));
        auto* position = static_cast<sbCoEntityPosition*>(item->GetComponent(weCOMP_SB_ENTITY_POSITION));
        // The order of attaching decides which end is which: the tests expect cell 0 as end A and
        // cell 5 as end B. Attaching comes before Setup and Link, so the ends can be asked for as
        // soon as the helper returns.
        for (weEntity* end : made)
            position->AttachEntity(end->GetUID());
        auto teleport = std::make_unique<sacCoTeleport>();
        teleport->Setup(item, item->GetPropertySet(), manager.get(), weCOMP_SAC_TELEPORT);
        teleport->Link(item->GetUID());
        item->AddComponent(teleport.get());
        components.push_back(std::move(teleport));
        return static_cast<sacCoTeleport*>(components.back().get());
    }
    // Looks the strap up anew at each call and gives null when none is registered. Tests call it
    // again after each change, since a pointer from before may belong to a strap that has been
    // dropped.
    const spGraphStrap* Strap(const sacCoTeleport* t)
    {
        return manager->GetSectorRouteCalculator().FindStrap(t->GetOwnerUID());
    }
};
} // namespace

// A strap needs both the active flag and the item in the level. The steps take each of the two
// away in turn, and the strap has to vanish and come back without any other call.
TEST_F(sacCoTeleportTest, TheStrapFollowsActivationAndTheLevel)
{
    sacCoTeleport* teleport = Teleport();
    ASSERT_NE(teleport->GetEndA(), nullptr);
    // No class file or record has touched this teleport, so 5 and inactive are the values a new
    // component starts with.
    EXPECT_EQ(teleport->GetDuration(), 5.0f);
    EXPECT_FALSE(teleport->IsActive());

    // Activated before its item entered the level: only the flag.
    teleport->SetActive(true);
    EXPECT_EQ(Strap(teleport), nullptr);
    teleport->EnterLevel();
    const spGraphStrap* strap = Strap(teleport);
    ASSERT_NE(strap, nullptr) << "registered on entry, between the ends' places";
    EXPECT_EQ(strap->kind, spSTRAP_TELEPORT);

    // Through the property, off drops the strap at once; on brings it back.
    wpProperty* active = teleport->GetPropertySet()->GetProperty("TELEPORT", "Active");
    const kxString zero("0"), one("1");
    // Setting the text has to act on the strap as SetActive does, not just store the value,
    // because nothing else is called before the checks below.
    ASSERT_TRUE(active && active->FromString(&zero));
    EXPECT_FALSE(teleport->IsActive());
    EXPECT_EQ(Strap(teleport), nullptr);
    ASSERT_TRUE(active->FromString(&one));
    EXPECT_NE(Strap(teleport), nullptr);

    // Leaving the level drops it and saves where the ends were; entering again uses those places.
    teleport->LeaveLevel();
    EXPECT_EQ(Strap(teleport), nullptr);
    // End B is the one attached second, in cell 5. The active flag was not cleared by leaving,
    // which is why the next entry registers the strap with no new activation.
    EXPECT_EQ(teleport->GetSavedEndB().position.x, spCentre(5, 0).x);
    teleport->EnterLevel();
    EXPECT_NE(Strap(teleport), nullptr);
}

TEST_F(sacCoTeleportTest, LowerAndHigherEnds)
{
    struct Case
    {
        const char* name;
        float zA, zB;
        bool lowerIsA, higherIsA;
    };
    // On a tie the lower end is A and the higher end is B, so the two questions never give the
    // same end. At heights 0 and 300 A is the lower, and at 300 and 0 it is the higher.
    const Case cases[] = {
        {"same height: A lower, B higher", 100.0f, 100.0f, true, false},
        {"A below", 0.0f, 300.0f, true, false},
        {"A above", 300.0f, 0.0f, false, true},
    };
    for (const Case& c : cases)
    {
        sacCoTeleport* teleport = Teleport(c.zA, c.zB);
        sbSPosition a, lower, higher;
        teleport->GetEndA()->GetPosition(a);
        ASSERT_TRUE(teleport->GetLowerEnd(lower)) << c.name;
        ASSERT_TRUE(teleport->GetHigherEnd(higher)) << c.name;
        // Comparing x is enough to tell the ends apart, as A stands in cell 0 and B in cell 5
        // whatever their heights.
        EXPECT_EQ(lower.position.x == a.position.x, c.lowerIsA) << c.name;
        EXPECT_EQ(higher.position.x == a.position.x, c.higherIsA) << c.name;
    }
    // Without exactly two ends: no ends, no strap.
    for (int ends : {0, 1})
    {
        sacCoTeleport* teleport = Teleport(0.0f, 0.0f, ends);
        sbSPosition out;
        EXPECT_FALSE(teleport->GetLowerEnd(out));
        EXPECT_FALSE(teleport->GetHigherEnd(out));
        // Entry comes before activation here, the reverse of the first test, so SetActive is the
        // step that would register a strap if the ends were complete.
        teleport->EnterLevel();
        teleport->SetActive(true);
        EXPECT_EQ(Strap(teleport), nullptr);
    }
}

TEST_F(sacCoTeleportTest, ScriptFunctionsAreFoundByNameAndReportedWhenMissing)
{
    mscInit();
    cscScript* script = cscScript::s_Create("Data\\Script");
    script->Reset();
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // when Compile opens the file. Gone takes the two numbers a teleport function needs, while Bad
    // takes one.
    std::ofstream("teleport.scp", std::ios::binary) << "void Gone(s32 e, s32 t)\n{\n}\nvoid Bad(s32 e)\n{\n}\n";
    ASSERT_TRUE(script->Compile(kxString("teleport.scp")));
    sacCoTeleport* teleport = Teleport();
    // The capture starts before the names are set, so a report raised either by setting a name or
    // by looking its function up is caught.
    kxErrorCapture capture({kxERR_FAILED});
    const kxString gone("Gone"), bad("Bad");
    teleport->GetPropertySet()->GetProperty("TELEPORT", "ON_ENTER")->FromString(&gone);
    teleport->GetPropertySet()->GetProperty("TELEPORT", "ON_LEAVE")->FromString(&bad);
    EXPECT_STREQ(teleport->onEnter.GetText(), "Gone");
    // The name is kept although no function fits it. The failed lookup shows as index -1 and as a
    // report, not as an empty name.
    EXPECT_STREQ(teleport->onLeave.GetText(), "Bad");
    EXPECT_GE(teleport->GetEnterFunction(), 0);
    EXPECT_EQ(teleport->GetLeaveFunction(), -1) << "takes one entity only";
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "Function Bad(EntityID,nEntityID) not found"));
    EXPECT_FALSE(capture.Has(kxERR_FAILED, "Function Gone(EntityID,nEntityID) not found"));
    cscScript::s_Destroy();
}

TEST_F(sacCoTeleportTest, TheRecordRegistersTheStrapWhereTheEndsWere)
{
    sacCoTeleport* teleport = Teleport();
    teleport->onEnter = "In";
    teleport->onLeave = "Out";
    teleport->SetDuration(2.5f);
    teleport->EnterLevel();
    teleport->SetActive(true);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(teleport->Serialize(out, 2));
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    // Reads the first size bytes of a record into a teleport and returns whether that worked. Zero
    // bytes skip the copy and leave the stream empty. The 2 passed is the same for the older
    // record below, whose own version byte decides what is read.
    auto read = [](sacCoTeleport* into, const std::vector<uint8_t>& data, size_t size) {
        kxStreamBin in;
        if (size)
            in.CopyFrom(data.data(), static_cast<uint32_t>(size), 0);
        in.SetDirection(kxSTREAM_READ);
        return into->Serialize(in, 2);
    };

    // The copy's own ends lie elsewhere; the saved places (cells 0 and 5) give the strap.
    sacCoTeleport* copy = Teleport();
    // The copy enters while inactive, so the strap found after reading comes from the record's
    // active flag and not from the entry.
    copy->EnterLevel();
    ASSERT_TRUE(read(copy, bytes, bytes.size()));
    EXPECT_TRUE(copy->IsActive());
    EXPECT_EQ(copy->GetDuration(), 2.5f);
    EXPECT_STREQ(copy->onEnter.GetText(), "In");
    EXPECT_STREQ(copy->onLeave.GetText(), "Out");
    EXPECT_EQ(copy->GetSavedEndB().position.x, spCentre(5, 0).x);
    EXPECT_NE(Strap(copy), nullptr);

    // Version 1: no script names; the class file's stay.
    std::vector<uint8_t> old;
    sacCoTeleport* older = Teleport();
    older->onEnter = "Class";
    {
        // BEGIN, version, the component block, Active, Duration: everything before the two texts.
        const size_t texts = bytes.size() - 4 - 72 - (4 + 3) - (4 + 4);
        old.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(texts));
        old.insert(old.end(), bytes.end() - 4 - 72, bytes.end());
        // The version byte follows the 4 bytes of BEGIN. Without this change the reader would look
        // for the two texts that have been cut out.
        old[4] = 1;
    }
    ASSERT_TRUE(read(older, old, old.size()));
    EXPECT_STREQ(older->onEnter.GetText(), "Class");
    EXPECT_EQ(older->GetDuration(), 2.5f);

    kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE});
    // Each proper beginning of the record, from no bytes to all but one, must be refused. A new
    // teleport is used each time, so nothing half read is carried into the next try.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(read(Teleport(), bytes, size)) << size;
}

TEST_F(sacCoTeleportTest, TheActorManagerGivesTeleportItemsTheirComponent)
{
    sacActorManager actors;
    actors.Init(nullptr);
    ASSERT_TRUE(actors.LevelCreate(0, nullptr, nullptr, manager.get()));
    weEntity* item = Positioned(sbENTITY_ITEM, 2, 0.0f);
    weEntity* endA = Positioned(sbENTITY_ITEM, 0, 0.0f);
    weEntity* endB = Positioned(sbENTITY_ITEM, 5, 0.0f);
    auto* position = static_cast<sbCoEntityPosition*>(item->GetComponent(weCOMP_SB_ENTITY_POSITION));
    position->AttachEntity(endA->GetUID());
    position->AttachEntity(endB->GetUID());
    wpPropertySet* props = item->GetPropertySet();
    actors.CreateComponents(item, props);
    auto* itemComponent = static_cast<sacCoItem*>(item->GetComponent(weCOMP_SAC_ITEM));
    ASSERT_NE(itemComponent, nullptr);
    // This item has no type from a class file, so it gets the plain item component and no
    // teleport, even with two ends attached.
    EXPECT_EQ(item->GetComponent(weCOMP_SAC_TELEPORT), nullptr) << "only teleport items";
    actors.DestroyComponents(item);

    weEntity* hatch = Positioned(sbENTITY_ITEM, 2, 0.0f);
    auto* hatchPosition = static_cast<sbCoEntityPosition*>(hatch->GetComponent(weCOMP_SB_ENTITY_POSITION));
    // The ends are taken off the first item before the hatch gets them, so each end hangs on one
    // item at a time.
    position->DetachEntity(endA->GetUID());
    position->DetachEntity(endB->GetUID());
    hatchPosition->AttachEntity(endA->GetUID());
    hatchPosition->AttachEntity(endB->GetUID());
    // The class file makes it a teleport item.
    auto set = std::make_unique<wpPropertySet>();
    wbU32Property* type = set->DeclareU32("ITEM", "Type", nullptr, 0x10, "");
    const kxString five("5");
    ASSERT_TRUE(type && type->FromString(&five));
    // The item takes its type from this template, so it must be set before CreateComponents picks
    // the components. The set then moves into templates, which keeps it alive at the same address.
    hatch->GetPropertySet()->SetTemplate(set.get());
    templates.push_back(std::move(set));
    actors.CreateComponents(hatch, hatch->GetPropertySet());
    auto* teleport = dynamic_cast<sacCoTeleport*>(hatch->GetComponent(weCOMP_SAC_TELEPORT));
    ASSERT_NE(teleport, nullptr);
    teleport->Link(hatch->GetUID());
    teleport->SetActive(true);
    EXPECT_EQ(Strap(teleport), nullptr);
    // The teleport's own EnterLevel is not called by the test. The strap showing up here proves
    // that the actor manager passes the entity's entry on, and below its leaving too.
    actors.OnEntityEnterLevel(0, hatch);
    EXPECT_NE(Strap(teleport), nullptr);
    actors.OnEntityLeaveLevel(0, hatch);
    EXPECT_EQ(Strap(teleport), nullptr);
    actors.DestroyComponents(hatch);
    actors.LevelRelease(0);
    actors.Release();
}
