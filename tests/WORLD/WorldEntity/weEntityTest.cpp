/*
 * Exercises weEntity alone: its names and UIDs, its declared type property, components keyed by
 * id, observers, and its binary form. The fixture sets up new statics and UID groups for each
 * test, so the first id handed out in group 2 is 5000001. The serialisation tests write an entity
 * through Write, then compare bytes at offsets from CountOffset or read them into a second entity
 * that was given its components beforehand. Older layouts and broken streams are built by hand
 * with Block. A test that leaves components in an entity calls DestroyComponents before that
 * entity goes out of scope.
 */
#include "WORLD/WorldBase/wbEnumProperty.h"
#include "WORLD/WorldBase/wbU32Property.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "weTestSupport.h"

#include <cstring>
#include <memory>

namespace
{
// Builds the bytes of a block by hand, little-endian.
struct Block
{
    std::vector<uint8_t> b;
    Block& U8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    // The low half goes out first whatever the host's byte order: 0xA001 becomes the bytes 01 A0,
    // and U32 splits its value the same way.
    Block& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    Block& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Block& Begin() { return U32(0xFFFFAAAAu); }
    Block& End() { return U32(0xBBBBCCCCu); }
    // The stored length counts the terminating zero, so "x" becomes the length 2, the letter and a
    // zero byte: six bytes in all.
    Block& Str(const std::string& s)
    {
        U32(static_cast<uint32_t>(s.size() + 1));
        for (char c : s)
            U8(static_cast<uint8_t>(c));
        return U8(0);
    }
    Block& Add(const std::vector<uint8_t>& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // Takes 17 bytes: tag 4, version 1, UID 4, group 4, tag 4. A group of -1 would be stored as
    // 0xFFFFFFFF.
    Block& Object(uint32_t uid, int32_t group) { return Begin().U8(1).U32(uid).U32(static_cast<uint32_t>(group)).End(); }
    // Takes 13 bytes: tag 4, version 1, a zero count 4, tag 4. CountOffset relies on both this
    // size and the 17 of Object.
    Block& EmptyPropertySet() { return Begin().U8(2).U32(0).End(); }
    // A weTestComponent block of version 2 with one payload word.
    Block& Component(uint16_t id, uint32_t owner, uint16_t entityType, uint32_t value)
    {
        // The payload word follows the END tag because weTestComponent serialises its words after
        // the base class has finished its own block.
        return Begin().U8(2).U16(id).U32(owner).U16(entityType).End().U32(value);
    }
};

// The sum is 21: 17 bytes of base block and 4 of payload. It holds only while payloadWords is 1,
// and it is the size an entity stores in front of such a component.
constexpr uint32_t kComponentBlockSize = 4 + 1 + 2 + 4 + 2 + 4 + 4; // base block and one payload word

// Records the names the hook saw and the name the entity had meanwhile.
struct HookLog
{
    std::vector<std::string> newNames;
    std::vector<std::string> formerNames;
};

// Matches the naming hook's signature; user is the HookLog given to s_SetNamingHook. Reading the
// entity's name here, inside the call, is what shows whether the entity has already taken the new
// one.
void RecordName(weEntity* entity, const char* newName, void* user)
{
    auto* log = static_cast<HookLog*>(user);
    log->newNames.push_back(newName);
    log->formerNames.push_back(entity->GetName().GetText());
}

class weEntityTest : public weWorldFixture
{
protected:
    // An entity with UID 5000001 in group 2, as the entity manager leaves a level entity.
    void MakeLevelEntity(weEntity& entity)
    {
        // The group has to come before AssignUID, which fails while the group is still the initial
        // -1.
        entity.SetGroup(2);
        ASSERT_TRUE(entity.AssignUID("Truck_A"));
        // Holds only for the first id taken from group 2. A test that makes a second level entity
        // this way must reset the group first. A failed ASSERT leaves this helper only, and the
        // calling test runs on.
        ASSERT_EQ(entity.GetUID(), 5000001u);
    }

    // A failed write is recorded by EXPECT and the bytes so far are still returned, so callers
    // check the size with ASSERT before they index into the result.
    static std::vector<uint8_t> Write(weEntity& entity)
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        EXPECT_TRUE(entity.Serialize(out, 18));
        return Bytes(out);
    }

    // Offset of the component count in a written entity without saved properties, named name, of the
    // current version.
    static size_t CountOffset(const std::string& name) { return 5 + 17 + 4 + name.size() + 1 + 4 + 1 + 13; }

    // Copies the bytes because a field can start at an odd offset, where a cast pointer would be
    // misaligned. The caller keeps at + 4 within the vector.
    static uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
    {
        uint32_t v = 0;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    static uint16_t U16At(const std::vector<uint8_t>& b, size_t at)
    {
        uint16_t v = 0;
        std::memcpy(&v, b.data() + at, 2);
        return v;
    }
};
} // namespace

TEST(weEntityTypeTest, NamesEveryTypeAndCallsTheRestUnknown)
{
    // The cases take in both edges: 20 is the last type with a name, 21 the first without one, and
    // 0 has a name of its own.
    const struct
    {
        uint32_t type;
        const char* name;
    } cases[] = {{0, "INVALID"},      {1, "CHARACTER"}, {7, "LEVEL"},  {13, "FIREMAN"}, {14, "FIREVEHICLE"},
                 {15, "GROUP"},       {19, "STATIC_ITEM"}, {20, "SOUND"}, {21, "Unknown"}, {0xFFFF, "Unknown"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_STREQ(weGetEntityTypeName(c.type), c.name);
    }
}

TEST_F(weEntityTest, StartsReleasedUnnamedAndSavedAlways)
{
    weEntity entity;
    EXPECT_EQ(entity.GetType(), sbENTITY_INVALID);
    EXPECT_EQ(entity.GetBuildState(), weBUILD_RELEASED);
    EXPECT_EQ(entity.GetSaveMode(), weSAVE_ALWAYS);
    EXPECT_STREQ(entity.GetName().GetText(), "NO NAME");
    EXPECT_TRUE(entity.GetComponents().empty());
}

// ---------------------------------------------------------------------------------------------------
// Names and UID

TEST_F(weEntityTest, AssignUIDTakesTheGroupsNextIdAndTheLowerCasedName)
{
    HookLog log;
    // The hook is static and would outlive the test along with its pointer to the local log; the
    // fixture's TearDown takes it off again.
    weEntity::s_SetNamingHook(&RecordName, &log);
    weEntity entity;
    MakeLevelEntity(entity);
    EXPECT_STREQ(entity.GetName().GetText(), "truck_a");
    EXPECT_EQ(entity.GetBuildState(), weBUILD_WITH_UID);
    EXPECT_EQ(uids->FindObject(2, 5000001), &entity);
    // The hook gets the name as the caller spelled it, while the entity stores it in lower case.
    EXPECT_EQ(log.newNames, std::vector<std::string>{"Truck_A"});
    EXPECT_EQ(log.formerNames, std::vector<std::string>{"NO NAME"}) << "the hook runs before the name is taken";
}

TEST_F(weEntityTest, AssignUIDAgainForgetsTheFormerId)
{
    weEntity entity;
    MakeLevelEntity(entity);
    // The second call draws the next id of the group instead of keeping the first, and the
    // controller's entry moves along: 5000001 finds nothing, 5000002 finds the entity.
    ASSERT_TRUE(entity.AssignUID("other"));
    EXPECT_EQ(entity.GetUID(), 5000002u);
    EXPECT_EQ(uids->FindObject(2, 5000001), nullptr);
    EXPECT_EQ(uids->FindObject(2, 5000002), &entity);
}

TEST_F(weEntityTest, AssignUIDWithoutAValidGroupFailsAndChangesNothing)
{
    weEntity entity; // group -1
    HookLog log;
    weEntity::s_SetNamingHook(&RecordName, &log);
    EXPECT_FALSE(entity.AssignUID("Truck_A"));
    EXPECT_EQ(entity.GetUID(), 0u);
    EXPECT_STREQ(entity.GetName().GetText(), "NO NAME");
    EXPECT_EQ(entity.GetBuildState(), weBUILD_RELEASED);
    // The group is checked before the hook runs, so a refused name never reaches the hook.
    EXPECT_TRUE(log.newNames.empty());
    EXPECT_FALSE(Reports(kxERR_FAILED).empty());
}

TEST_F(weEntityTest, SetNamePassesTheNameToTheHookAndKeepsTheUID)
{
    weEntity entity;
    MakeLevelEntity(entity);
    HookLog log;
    // Installed after MakeLevelEntity, so the log holds the SetName calls alone and not the
    // "Truck_A" from AssignUID.
    weEntity::s_SetNamingHook(&RecordName, &log);
    entity.SetName("Ladder_B");
    EXPECT_STREQ(entity.GetName().GetText(), "ladder_b");
    EXPECT_EQ(entity.GetUID(), 5000001u);
    // A null name reaches the hook as an empty string; RecordName depends on that, since it builds
    // a std::string from the pointer.
    entity.SetName(nullptr);
    EXPECT_STREQ(entity.GetName().GetText(), "");
    EXPECT_EQ(log.newNames, (std::vector<std::string>{"Ladder_B", ""}));
    EXPECT_EQ(log.formerNames, (std::vector<std::string>{"truck_a", "ladder_b"}));
}

// ---------------------------------------------------------------------------------------------------
// Properties

TEST_F(weEntityTest, DeclaringKeepsOnlyTheTypeAndSetsTheTypeAndBuildState)
{
    weEntity entity;
    // Of the base properties only entity/type stays in the set, hence the count of 1 below.
    entity.DeclareProperties("data\\design\\unit\\fireman.class", sbENTITY_FIREMAN);
    EXPECT_EQ(entity.GetType(), sbENTITY_FIREMAN);
    EXPECT_EQ(entity.GetBuildState(), weBUILD_DECLARED);
    wpPropertySet* props = entity.GetPropertySet();
    EXPECT_EQ(props->GetCount(), 1u);
    wpProperty* type = props->GetProperty("entity", "type");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetTypeCode(), wpPROPERTY_ENUM);
    EXPECT_EQ(type->GetFlags(), 0x11);
    // The kept property is bound to the entity's type.
    kxString text;
    type->ToString(&text);
    EXPECT_STREQ(text.GetText(), "13");
    kxString fourteen("14");
    // Writing through the property changes the entity itself: the text "14" turns the fireman, 13,
    // into a fire vehicle without a call to SetType.
    type->FromString(&fourteen);
    EXPECT_EQ(entity.GetType(), sbENTITY_FIREVEHICLE);
}

TEST_F(weEntityTest, DeclaringAGroupDeclaresNothingButStillSetsTypeAndBuildState)
{
    weEntity entity;
    // For a group the property set stays empty, yet the type and build state change as they do for
    // any other type here. Code that sees weBUILD_DECLARED can therefore not count on finding
    // entity/type.
    entity.DeclareProperties(nullptr, sbENTITY_GROUP);
    EXPECT_EQ(entity.GetPropertySet()->GetCount(), 0u);
    EXPECT_EQ(entity.GetType(), sbENTITY_GROUP);
    EXPECT_EQ(entity.GetBuildState(), weBUILD_DECLARED);

    weEntity all;
    all.DeclareAllProperties(nullptr, sbENTITY_GROUP);
    EXPECT_EQ(all.GetPropertySet()->GetCount(), 1u) << "DeclareAllProperties declares for groups too";
}

TEST_F(weEntityTest, DeclaringWithTypeZeroKeepsTheClassFilesType)
{
    // The class file (the template) gives Type 14 and a UID value that a bound member would take.
    wpPropertySet classFile;
    classFile.SetName("firetruck");
    uint32_t classType = sbENTITY_FIREVEHICLE;
    classFile.DeclareEnum("ENTITY", "Type", &classType, 0x11);

    weEntity entity;
    // The template has to be attached before the declaration, because the declared type takes its
    // value from it: argument 0 leaves the choice to the template, which gives 14.
    entity.GetPropertySet()->SetTemplate(&classFile);
    entity.DeclareProperties(nullptr, 0);
    EXPECT_EQ(entity.GetType(), sbENTITY_FIREVEHICLE);
    EXPECT_STREQ(entity.GetPropertySet()->GetName().GetText(), "firetruck") << "Class is the set's name";

    // With the template gone and 0 passed again, nothing supplies a type, so the ITEM set here has
    // to survive the second declaration.
    entity.SetType(sbENTITY_ITEM);
    entity.GetPropertySet()->SetTemplate(nullptr);
    entity.DeclareProperties(nullptr, 0);
    EXPECT_EQ(entity.GetType(), sbENTITY_ITEM) << "without a class value, type 0 keeps the current type";
}

// ---------------------------------------------------------------------------------------------------
// Components

TEST_F(weEntityTest, ComponentsAreStoredFoundAndRemovedByTheirId)
{
    weEntity entity;
    weTestComponent* position = AddTestComponent(entity, weCOMP_SB_ENTITY_POSITION);
    EXPECT_EQ(entity.GetComponent(0xA001), position);
    EXPECT_EQ(entity.GetComponent(0xA000), nullptr);
    EXPECT_EQ(position->GetState(), weCOMPONENT_INITIALISED);
    EXPECT_EQ(position->GetPropertySet(), entity.GetPropertySet());

    // A second component under the same id replaces the first, which comes back to the caller.
    auto* other = new weTestComponent;
    other->Init(&entity, entity.GetPropertySet(), 0xA001);
    // AddComponent does not delete the component it replaces: the old pointer is returned and
    // belongs to the caller from then on.
    EXPECT_EQ(entity.AddComponent(other), position);
    // Removal compares the pointer as well as the id, so a component that was already replaced
    // cannot throw out its successor.
    EXPECT_FALSE(entity.RemoveComponent(position)) << "the entry holds the other component";
    EXPECT_EQ(entity.GetComponent(0xA001), other);
    EXPECT_TRUE(entity.RemoveComponent(other));
    EXPECT_FALSE(entity.RemoveComponent(other));
    EXPECT_EQ(entity.GetComponent(0xA001), nullptr);
    // RemoveComponent only detaches, so both components are still alive here and the test has to
    // delete them itself.
    delete position;
    delete other;
}

TEST_F(weEntityTest, InitCopiesTheEntitysType)
{
    weEntity entity;
    entity.SetType(sbENTITY_FIREMAN);
    weTestComponent component;
    // Init stores nothing in the entity, so this component can live on the stack. The type is
    // copied at this moment, which is why SetType comes first.
    component.Init(&entity, entity.GetPropertySet(), 0xA025);
    EXPECT_EQ(component.GetTypeId(), 0xA025);
    EXPECT_EQ(component.GetEntityType(), sbENTITY_FIREMAN);
    component.Link(5000001);
    EXPECT_EQ(component.GetOwnerUID(), 5000001u);
    EXPECT_EQ(component.GetState(), weCOMPONENT_LINKED);
    component.Release();
    EXPECT_EQ(component.GetState(), weCOMPONENT_RELEASED);
}

TEST_F(weEntityTest, DestroyComponentsReleasesAndDeletesInIdOrderKeepingEmptyEntries)
{
    std::vector<uint16_t> log;
    weEntity entity;
    entity.DeclareProperties(nullptr, sbENTITY_ITEM);
    // Added out of order on purpose: the log must come out sorted by id, not by insertion.
    AddTestComponent(entity, 0xD006, 0, true, &log);
    AddTestComponent(entity, 0x0C09, 0, true, &log);
    AddTestComponent(entity, 0xA020, 0, true, &log);
    entity.DestroyComponents();
    // Each component logs its id on release and the id with the top bit set on deletion. For
    // 0x0C09 these differ, giving 0x0C09 and 0x8C09. The other two ids already have that bit, so
    // 0xA020 and 0xD006 simply appear twice.
    EXPECT_EQ(log, (std::vector<uint16_t>{0x0C09, 0x8C09, 0xA020, 0xA020 | 0x8000, 0xD006, 0xD006 | 0x8000}));
    EXPECT_EQ(entity.GetComponents().size(), 3u) << "the entries stay";
    EXPECT_EQ(entity.GetComponent(0xA020), nullptr);
    EXPECT_EQ(entity.GetBuildState(), weBUILD_RELEASED);
    // Writing an entity with emptied entries writes no component.
    std::vector<uint8_t> written = Write(entity);
    // The 8 bytes after the offset are a component count of zero and the closing END tag; entries
    // without a component are not counted.
    ASSERT_EQ(written.size(), CountOffset("NO NAME") + 8);
    EXPECT_EQ(U32At(written, CountOffset("NO NAME")), 0u);
}

// ---------------------------------------------------------------------------------------------------
// Observers

namespace
{
// Shared by all observers of one case as their user pointer. A null callback in toRemove or toAdd
// means there is nothing to remove or add.
struct ObserverCase
{
    std::vector<int> calls;
    weEntityObserver self[3];
    weEntityObserver toRemove{nullptr, nullptr};
    weEntityObserver toAdd{nullptr, nullptr};
    int acting = -1; // the observer that acts when called
};

// Each N makes a separate function with its own address, so the observers stay distinct although
// they share one user pointer, and calls shows who ran and in what order.
template <int N>
void Observe(weEntity* entity, void* user)
{
    auto* c = static_cast<ObserverCase*>(user);
    // Recorded before acting, so an observer that removes itself still counts as called in that
    // round.
    c->calls.push_back(N);
    if (c->acting != N)
        return;
    if (c->toRemove.callback)
        entity->RemoveObserver(c->toRemove);
    if (c->toAdd.callback)
        entity->AddObserver(c->toAdd);
}
} // namespace

TEST_F(weEntityTest, ObserversChangingTheListDuringANotificationDisturbNoOtherObserver)
{
    // The first round shows what the change does to the notification under way, the second what it
    // leaves in the list. When observer 0 removes observer 2, the round gives 0, 1: a removed
    // observer is not called even if its turn was still to come. When observer 2 adds a fourth,
    // the round stays 0, 1, 2 and the newcomer is first called in the next one.
    struct
    {
        const char* what;
        int acting;
        int removes; // index of the observer removed, -1 none
        bool adds;
        std::vector<int> firstRound;
        std::vector<int> secondRound;
    } cases[] = {
        {"one removes itself", 0, 0, false, {0, 1, 2}, {1, 2}},
        {"the middle one removes itself", 1, 1, false, {0, 1, 2}, {0, 2}},
        {"one removes a later one", 0, 2, false, {0, 1}, {0, 1}},
        {"one adds another", 2, -1, true, {0, 1, 2}, {0, 1, 2, 3}},
    };
    for (const auto& t : cases)
    {
        SCOPED_TRACE(t.what);
        weEntity entity;
        ObserverCase c;
        c.self[0] = {&Observe<0>, &c};
        c.self[1] = {&Observe<1>, &c};
        c.self[2] = {&Observe<2>, &c};
        for (const weEntityObserver& o : c.self)
            entity.AddObserver(o);
        c.acting = t.acting;
        if (t.removes >= 0)
            c.toRemove = c.self[t.removes];
        if (t.adds)
            c.toAdd = {&Observe<3>, &c};
        entity.NotifyObservers();
        EXPECT_EQ(c.calls, t.firstRound);
        c.calls.clear();
        // Without this the acting observer would change the list again in the second round.
        c.acting = -1;
        entity.NotifyObservers();
        EXPECT_EQ(c.calls, t.secondRound);
    }
}

TEST_F(weEntityTest, RemoveObserverNeedsTheSameCallbackAndUser)
{
    weEntity entity;
    ObserverCase c;
    int other = 0;
    entity.AddObserver({&Observe<0>, &c});
    // Same callback with another user, then another callback with the same user: neither matches,
    // and removing an absent observer does nothing.
    entity.RemoveObserver({&Observe<0>, &other});
    entity.RemoveObserver({&Observe<1>, &c});
    EXPECT_EQ(entity.GetObserverCount(), 1u);
    entity.RemoveObserver({&Observe<0>, &c});
    EXPECT_EQ(entity.GetObserverCount(), 0u);
}

// ---------------------------------------------------------------------------------------------------
// Serialisation

TEST_F(weEntityTest, WritesOnlyComponentsWithTheSaveFlag)
{
    weEntity entity;
    MakeLevelEntity(entity);
    AddTestComponent(entity, 0xA001, 0x11223344, true)->Link(5000001);
    AddTestComponent(entity, 0xB050, 0x55667788, false)->Link(5000001);
    const std::vector<uint8_t> written = Write(entity);

    // For the seven letters of "truck_a" this is 52: 5 for tag and version, 17 for the object
    // block, 12 for the name, 4 for the save mode, 1 for the features flag and 13 for the property
    // set.
    const size_t at = CountOffset("truck_a");
    // After the count comes one record, made of a 2-byte id, a 4-byte size and the 21-byte
    // component, and then the END tag. The component without the save flag leaves no trace, not
    // even in the count.
    ASSERT_EQ(written.size(), at + 4 + 2 + 4 + kComponentBlockSize + 4);
    EXPECT_EQ(U32At(written, at), 1u);
    EXPECT_EQ(U16At(written, at + 4), 0xA001);
    EXPECT_EQ(U32At(written, at + 6), kComponentBlockSize);
    const std::vector<uint8_t> block(written.begin() + static_cast<long>(at + 10),
                                     written.begin() + static_cast<long>(at + 10 + kComponentBlockSize));
    // The entity type is 0 because this entity was never given one before its components were
    // initialised.
    EXPECT_EQ(block, Block().Component(0xA001, 5000001, 0, 0x11223344).b);
    EXPECT_EQ(U32At(written, written.size() - 4), 0xBBBBCCCCu);
    entity.DestroyComponents();
}

TEST_F(weEntityTest, AWrittenEntityReadsBackWhole)
{
    weEntity source;
    source.DeclareProperties(nullptr, sbENTITY_FIREMAN);
    uint32_t crew = 4;
    source.GetPropertySet()->DeclareU32("UNIT", "Crew", &crew, 0x12);
    MakeLevelEntity(source);
    source.SetSaveMode(weSAVE_OCCASION_1);
    source.SetFeaturesAuto(true);
    AddTestComponent(source, 0xA001, 7)->Link(5000001);
    AddTestComponent(source, 0xFA10, 9)->Link(5000001);
    const std::vector<uint8_t> written = Write(source);

    HookLog log;
    weEntity::s_SetNamingHook(&RecordName, &log);
    weEntity copy;
    uint32_t copyCrew = 0;
    // The reader needs the same property and component ids in place before it reads: values go
    // into what is already there, and reading creates no components.
    copy.GetPropertySet()->DeclareU32("UNIT", "Crew", &copyCrew, 0x12);
    weTestComponent* position = AddTestComponent(copy, 0xA001);
    weTestComponent* display = AddTestComponent(copy, 0xFA10);
    kxStreamBin in;
    ForReading(in, written);
    // The source is still alive under 5000001: the copy reads the same id.
    ASSERT_TRUE(copy.Serialize(in, 18));
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_TRUE(capture.Reports().empty());
    EXPECT_EQ(copy.GetUID(), 5000001u);
    EXPECT_EQ(copy.GetGroup(), 2);
    EXPECT_STREQ(copy.GetName().GetText(), "truck_a");
    // The stream carries the name already in lower case, so the hook sees "truck_a" here and not
    // the spelling first given to the source.
    EXPECT_EQ(log.newNames, std::vector<std::string>{"truck_a"});
    EXPECT_EQ(log.formerNames, std::vector<std::string>{"NO NAME"});
    EXPECT_EQ(copy.GetBuildState(), weBUILD_WITH_UID);
    EXPECT_EQ(copy.GetSaveMode(), weSAVE_OCCASION_1);
    EXPECT_TRUE(copy.GetFeaturesAuto());
    EXPECT_EQ(copyCrew, 4u);
    EXPECT_EQ(position->value, 7u);
    EXPECT_EQ(display->value, 9u);
    EXPECT_EQ(position->GetOwnerUID(), 5000001u);
    EXPECT_EQ(position->GetState(), weCOMPONENT_LINKED);
    source.DestroyComponents();
    copy.DestroyComponents();
}

TEST_F(weEntityTest, AnUnknownComponentIsTracedAndSkippedByItsStoredSize)
{
    weEntity source;
    MakeLevelEntity(source);
    AddTestComponent(source, 0xA001, 1)->Link(5000001);
    weTestComponent* big = AddTestComponent(source, 0xB051, 2);
    // The record's component is 17 + 700 * 4 = 2817 bytes long, all of which the reader has to
    // step over.
    big->payloadWords = 700; // larger than the reader's chunks and the scratch stream's first buffer
    big->Link(5000001);
    AddTestComponent(source, 0xD006, 3)->Link(5000001);
    const std::vector<uint8_t> written = Write(source);

    weEntity reader;
    weTestComponent* first = AddTestComponent(reader, 0xA001);
    weTestComponent* last = AddTestComponent(reader, 0xD006);
    kxStreamBin in;
    ForReading(in, written);
    ASSERT_TRUE(reader.Serialize(in, 18));
    EXPECT_EQ(Reports(kxERR_TRACE), std::vector<std::string>{"Component 0xb051 not found in entity 5000001"});
    EXPECT_TRUE(Reports(kxERR_FAILED).empty()) << "the END tag is where it belongs";
    EXPECT_EQ(first->value, 1u);
    // This component lies behind the skipped one, so its value is right only if the skip ended
    // exactly at the next record.
    EXPECT_EQ(last->value, 3u);
    source.DestroyComponents();
    reader.DestroyComponents();
}

TEST_F(weEntityTest, AComponentThatReadsAnotherLengthIsPutBackAtItsRecordsEnd)
{
    // The stored component is 21 bytes long. Reading 0 words stops 4 bytes short of its end;
    // reading 2 words runs 4 bytes over, into the id and size of the next record. Both have to end
    // at the same place.
    for (int32_t readWords : {0, 2})
    {
        SCOPED_TRACE(readWords);
        capture.Clear();
        // Starts the group's ids over, since MakeLevelEntity expects 5000001 in the second round
        // too.
        uids->ResetGroup(2);
        weEntity source;
        MakeLevelEntity(source);
        AddTestComponent(source, 0xA001, 1)->Link(5000001);
        AddTestComponent(source, 0xA020, 2)->Link(5000001);
        const std::vector<uint8_t> written = Write(source);

        weEntity reader;
        weTestComponent* odd = AddTestComponent(reader, 0xA001);
        odd->readWords = readWords;
        weTestComponent* next = AddTestComponent(reader, 0xA020);
        kxStreamBin in;
        ForReading(in, written);
        ASSERT_TRUE(reader.Serialize(in, 18));
        EXPECT_EQ(next->value, 2u) << "the next record is read from its own start";
        const std::vector<std::string> failures = Reports(kxERR_FAILED);
        // One report for the odd component and no more: after the correction, the next record and
        // the END tag are read without complaint.
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find("Component 0xa001 of entity 5000001 read"), std::string::npos) << failures[0];
        source.DestroyComponents();
        reader.DestroyComponents();
    }
}

TEST_F(weEntityTest, ReadingLinksTheComponentsTheStreamDidNotCarry)
{
    weEntity source;
    MakeLevelEntity(source);
    // The differing owner is what tells the two cases apart: had the reader linked this component
    // again, 777 would have become 5000001.
    AddTestComponent(source, 0xA001, 1)->Link(777); // stored with another owner
    const std::vector<uint8_t> written = Write(source);

    weEntity reader;
    weTestComponent* read = AddTestComponent(reader, 0xA001);
    weTestComponent* absent = AddTestComponent(reader, 0xA004);
    kxStreamBin in;
    ForReading(in, written);
    ASSERT_TRUE(reader.Serialize(in, 18));
    EXPECT_EQ(read->GetOwnerUID(), 777u) << "a component read from the stream is not linked again";
    EXPECT_EQ(absent->GetOwnerUID(), 5000001u);
    EXPECT_EQ(absent->GetState(), weCOMPONENT_LINKED);
    source.DestroyComponents();
    reader.DestroyComponents();
}

TEST_F(weEntityTest, ReadsEveryStoredVersionByItsLayout)
{
    // Fields are not stored in the order they were introduced: the save mode, from version 5,
    // stands before the property set, from version 2. The shortest block, version 1, holds just
    // the object and the name and is 37 bytes long; version 7 comes to 86.
    for (uint8_t v = 1; v <= 7; ++v)
    {
        SCOPED_TRACE(static_cast<int>(v));
        capture.Clear();
        Block b;
        b.Begin().U8(v).Object(5000009, 2).Str("Pump_C");
        if (v >= 5)
            b.U32(weSAVE_OCCASION_0);
        // Version 6 alone has this extra word between save mode and features flag. No getter is
        // checked for it; the flag and everything after it come out right only if it is consumed.
        if (v == 6)
            b.U32(0xDEADBEEF);
        if (v >= 6)
            b.U8(1);
        if (v >= 2)
            b.EmptyPropertySet();
        if (v >= 3)
        {
            b.U32(1).U16(0xA001);
            // Version 3 records have no size, so the end of such a component is known only from
            // what the component itself reads.
            if (v >= 4)
                b.U32(kComponentBlockSize);
            b.Component(0xA001, 5000009, 2, 42);
        }
        b.End();

        weEntity entity;
        weTestComponent* position = AddTestComponent(entity, 0xA001);
        kxStreamBin in;
        ForReading(in, b.b);
        ASSERT_TRUE(entity.Serialize(in, v));
        EXPECT_EQ(in.GetRemaining(), 0u);
        EXPECT_TRUE(capture.Reports().empty());
        EXPECT_STREQ(entity.GetName().GetText(), "pump_c");
        // Fields a version lacks keep the entity's initial values: weSAVE_ALWAYS below version 5,
        // features flag off below version 6.
        EXPECT_EQ(entity.GetSaveMode(), v >= 5 ? weSAVE_OCCASION_0 : weSAVE_ALWAYS);
        EXPECT_EQ(entity.GetFeaturesAuto(), v >= 6);
        EXPECT_EQ(position->value, v >= 3 ? 42u : 0u);
        EXPECT_EQ(position->GetOwnerUID(), 5000009u) << "read, or linked with the entity's UID";
        entity.DestroyComponents();
    }
}

TEST_F(weEntityTest, ATruncatedBlockEndsTheReadAtEveryCut)
{
    weEntity source;
    source.DeclareProperties(nullptr, sbENTITY_FIREMAN);
    MakeLevelEntity(source);
    AddTestComponent(source, 0xA001, 1)->Link(5000001);
    AddTestComponent(source, 0xB051, 2)->Link(5000001);
    const std::vector<uint8_t> written = Write(source);

    // Stops one byte short of the whole block, so even a cut inside the closing END tag must fail
    // the read.
    for (size_t cut = 0; cut < written.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        weEntity reader;
        // Only the first component is given to the reader, so the cuts fall both in a component
        // that is read and in one that is skipped by its size.
        AddTestComponent(reader, 0xA001);
        kxStreamBin in;
        ForReading(in, std::vector<uint8_t>(written.begin(), written.begin() + static_cast<long>(cut)));
        EXPECT_FALSE(reader.Serialize(in, 18));
        reader.DestroyComponents();
    }
    source.DestroyComponents();
}

TEST_F(weEntityTest, AHugeComponentCountStopsAtTheEndOfTheStream)
{
    Block b;
    // The count promises 4294967295 records but just one follows, with an unknown id and 4 bytes
    // of content. The reader skips it, finds no second record and has to give up there instead of
    // running through the count.
    b.Begin().U8(7).Object(5000001, 2).Str("x").U32(1).U8(0).EmptyPropertySet().U32(0xFFFFFFFFu).U16(0xB051).U32(4).U32(0);
    weEntity entity;
    kxStreamBin in;
    ForReading(in, b.b);
    EXPECT_FALSE(entity.Serialize(in, 18));
}

namespace
{
// A component that writes a whole entity of its own inside its block.
class NestingComponent : public weComponent
{
public:
    // Base block first, then the inner entity, in both directions. If the base block fails, the
    // inner entity is left untouched.
    bool Serialize(kxStreamIO& stream, uint32_t version) override
    {
        return weComponent::Serialize(stream, version) && inner.Serialize(stream, version);
    }
    weEntity inner;
};
} // namespace

TEST_F(weEntityTest, AComponentWritingAnEntityOfItsOwnKeepsBothRecordsWhole)
{
    weEntity outer;
    MakeLevelEntity(outer);
    auto* nesting = new NestingComponent;
    nesting->Init(&outer, outer.GetPropertySet(), 0xA006);
    nesting->inner.SetName("inner");
    // The inner entity has records with sizes of their own, so writing it happens while the outer
    // record around it is still unfinished. The outer 0xD006 behind it shows whether that record's
    // size came out right.
    AddTestComponent(nesting->inner, 0xA001, 5);
    outer.AddComponent(nesting);
    AddTestComponent(outer, 0xD006, 6);
    const std::vector<uint8_t> written = Write(outer);

    weEntity reader;
    auto* readNesting = new NestingComponent;
    readNesting->Init(&reader, reader.GetPropertySet(), 0xA006);
    weTestComponent* innerPosition = AddTestComponent(readNesting->inner, 0xA001);
    reader.AddComponent(readNesting);
    weTestComponent* last = AddTestComponent(reader, 0xD006);
    kxStreamBin in;
    ForReading(in, written);
    ASSERT_TRUE(reader.Serialize(in, 18));
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
    EXPECT_EQ(innerPosition->value, 5u);
    EXPECT_EQ(last->value, 6u);
    // The inner entities have to be emptied first: DestroyComponents on the outer ones deletes the
    // nesting components, and with them the entities reached through these pointers.
    nesting->inner.DestroyComponents();
    readNesting->inner.DestroyComponents();
    outer.DestroyComponents();
    reader.DestroyComponents();
}
