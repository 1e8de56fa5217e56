/*
 * Runs the entity manager through the life of an entity: creation and naming, the trash, groups,
 * hiding, per-step events and release. An entity that is live, in the trash or hidden counts in
 * the total, and moves between these places must keep the counters, the name table, the group
 * memberships and the observers in step. The tests act through the manager, its static hide
 * function or the console, then compare those records with the observer calls gathered in s_seen.
 * Many of them clear s_seen or the captured reports halfway, so that the setup does not count.
 */
#include "tests/APPLI/AppliEntity/aenManagerTestSupport.h"


// ---------------------------------------------------------------------------------------------------
// Creation and names

TEST_F(aenEntityManagerTest, CreatedEntitiesGetTheirLayersUIDGroupNameAndPlace)
{
    aenEntity* bob = Create("Bob", "Data\\Design\\Unit\\Fireman.class", 0, 150, 250);
    aenEntity* civ = Create("Anna", "Data\\Design\\Civilian.class", 1);
    aenEntity* crate = Create("Crate_M", "Data\\Design\\Crate.class", 1);
    // The layer decides the UID group for ordinary entities: layer 0 gives group 2 and layer 1
    // gives group 3. The character was made in layer 1 too, but gets group 1.
    EXPECT_EQ(bob->GetGroup(), 2);
    EXPECT_EQ(civ->GetGroup(), 1) << "characters whatever their layer";
    EXPECT_EQ(crate->GetGroup(), 3);
    EXPECT_GE(bob->GetUID(), 5000000u);
    EXPECT_STREQ(bob->GetName().GetText(), "bob");
    EXPECT_EQ(bob->GetLevelType(), 0u);
    EXPECT_EQ(crate->GetLevelType(), 1u);
    // Names are kept in lower case and the lookup ignores case, so "Bob", "BOB" and "bob" lead to
    // one entity.
    EXPECT_EQ(manager->FindEntityByName("BOB"), bob);
    EXPECT_EQ(manager->FindEntityByUID(bob->GetUID()), bob);
    // Anna is alive and found by name, yet this lookup returns null: null does not prove that a
    // UID is unused.
    EXPECT_EQ(manager->FindEntityByUID(civ->GetUID()), nullptr) << "group 2 only";

    auto* position = static_cast<sbCoEntityPosition*>(bob->GetComponent(weCOMP_SB_ENTITY_POSITION));
    sbSPosition pose;
    position->GetPosition(pose);
    EXPECT_EQ(pose.position.x, 150.0f);
    EXPECT_EQ(pose.position.y, 250.0f);
    // Once created, every component must be linked and carry the final UID; a component set up
    // before the UID was assigned would fail the second check.
    for (const auto& entry : bob->GetComponents())
    {
        EXPECT_EQ(entry.second->GetState(), weCOMPONENT_LINKED);
        EXPECT_EQ(entry.second->GetOwnerUID(), bob->GetUID());
    }
    EXPECT_EQ(s_seen, (std::vector<std::string>{"created bob", "created anna", "created crate_m"}));
    EXPECT_EQ(manager->GetTotal(), 3);
    EXPECT_EQ(manager->GetTypeCount(sbENTITY_FIREMAN), 1);
    EXPECT_EQ(manager->GetTypeCount(sbENTITY_CHARACTER), 1);
}

TEST_F(aenEntityManagerTest, GeneratedNamesSkipNamesThatAreTaken)
{
    Fireman("Fireman1");
    // A null name and an empty name both ask for a generated one. The plain stem with 1 is taken
    // by the first fireman, so the search moves on to 2.
    aenEntity* second = Fireman(nullptr);
    EXPECT_STREQ(second->GetName().GetText(), "fireman2");
    aenEntity* third = Fireman("");
    EXPECT_STREQ(third->GetName().GetText(), "fireman3");

    // Static items named at their node take generated names through the same check.
    Create("base_StaticItem4", "Data\\Design\\Crate.class");
    // Making the entity and placing it are two steps here. The name comes with SetupEntityAtNode,
    // so the entity is not yet known by it when this call returns.
    aenEntity* item = manager->NewEntityFromNode("Data/Design/base_StaticItem.class", nullptr, true);
    EXPECT_EQ(item->GetType(), sbENTITY_STATIC_ITEM);
    EXPECT_EQ(item->GetFeatureFlags(), 0xFFFFu);
    ASSERT_TRUE(manager->SetupEntityAtNode(nullptr, item, 0));
    // The name base_staticitem1 would be free, yet 5 is given: the number does not start again for
    // every stem, and 4 is taken by the crate.
    EXPECT_STREQ(item->GetName().GetText(), "base_staticitem5");
    EXPECT_EQ(manager->FindEntityByName("base_staticitem5"), item);
}

TEST_F(aenEntityManagerTest, ASecondEntityOfANameIsTracedAndTakesTheName)
{
    aenEntity* first = Create("Truck_A", "Data\\Design\\Unit\\Truck.class");
    capture.Clear();
    aenEntity* second = Create("Truck_A", "Data\\Design\\Unit\\Truck.class");
    char expected[128];
    // The entity that held the name comes first in the text, the newcomer second.
    std::snprintf(expected, sizeof expected, "Duplicate entity name found : truck_a, Entities %d and %d",
                  int(first->GetUID()), int(second->GetUID()));
    EXPECT_EQ(Reports(kxERR_TRACE), std::vector<std::string>{expected});
    // The table keeps one entity for each name and the latest one wins. The first truck still
    // carries the name but can no longer be found by it.
    EXPECT_EQ(manager->FindEntityByName("truck_a"), second);

    // Renaming the first entity leaves the second's entry alone; deleting the second forgets it.
    first->SetName("Truck_B");
    // Before an old name is removed, its entry has to be checked against the entity being renamed.
    // Otherwise this renaming would have thrown out the second truck.
    EXPECT_EQ(manager->FindEntityByName("truck_a"), second);
    EXPECT_EQ(manager->FindEntityByName("truck_b"), first);
    manager->DeleteEntity(second);
    EXPECT_EQ(manager->FindEntityByName("truck_a"), nullptr) << "no name leads to a deleted entity";
    first->SetName("No Name");
    // With no new entry made, the former one is left in place and still leads to the entity,
    // although it is no longer called that.
    EXPECT_EQ(manager->FindEntityByName("truck_b"), first) << "\"no name\" is not entered";
}

TEST_F(aenEntityManagerTest, CollectorsFollowSaveModesLayersAndTypes)
{
    aenEntity* always = Fireman("always");
    aenEntity* never = Fireman("never");
    aenEntity* zero = Fireman("zero");
    aenEntity* one = Fireman("one");
    // This mode keeps the entity out of every occasion tried below, while the next two each match
    // a single one. Entity "always" stays at its default mode and is in all three.
    never->SetSaveMode(weSAVE_NONE);
    zero->SetSaveMode(weSAVE_OCCASION_0);
    one->SetSaveMode(weSAVE_OCCASION_1);
    Fireman("mission", 1);
    Create("wall", "Data\\Design\\base_StaticItem.class");
    aenEntity* clone = Fireman("clone");
    // The mission fireman, the wall and this clone must be missing from every result: the first
    // for its layer, the other two for their types.
    clone->SetType(sbENTITY_CLONE);
    const struct
    {
        uint32_t occasion;
        std::vector<std::string> names;
    } cases[] = {{0, {"always", "zero"}}, {1, {"always", "one"}}, {2, {"always"}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.occasion);
        kxVector<aenEntity*> out;
        EXPECT_EQ(manager->CollectEntitiesOfLevel(0, &out, c.occasion), int32_t(c.names.size()));
        EXPECT_EQ(Names(out), c.names);
        // With a null vector the call just counts, and the count must agree with the collecting
        // call above.
        EXPECT_EQ(manager->CollectEntitiesOfLevel(0, nullptr, c.occasion), int32_t(c.names.size()));
    }
    (void)always;
}

// ---------------------------------------------------------------------------------------------------
// Removal

TEST_F(aenEntityManagerTest, DestroyByUIDKeepsStaticItemsTrashesUnitsAndDeletesCharacters)
{
    const struct
    {
        const char* classPath;
        bool staysLive;
        bool inTrash;
    } cases[] = {
        {"Data\\Design\\base_StaticItem.class", true, false},
        {"Data\\Design\\Unit\\Fireman.class", false, true},
        {"Data\\Design\\Crate.class", false, true},
        {"Data\\Design\\Civilian.class", false, false},
        {"Data\\Design\\Wire.class", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.classPath);
        aenEntity* entity = Create(nullptr, c.classPath);
        // Copied before the destruction, because in the last two cases the entity no longer exists
        // afterwards.
        const uint32_t uid = entity->GetUID();
        const int32_t total = manager->GetTotal();
        EXPECT_TRUE(manager->DestroyEntityByUID(uid));
        EXPECT_EQ(manager->FindLiveEntity(uid) != nullptr, c.staysLive);
        EXPECT_EQ(manager->GetTrashList().FindByUID(uid) != nullptr, c.inTrash);
        // The total falls only for an entity that is really deleted. The static item is left where
        // it is, although the call still reports success, and trashed entities go on counting.
        const bool deleted = !c.staysLive && !c.inTrash;
        EXPECT_EQ(manager->GetTotal(), deleted ? total - 1 : total);
    }
    // The fireman and the crate.
    EXPECT_EQ(manager->GetTrashCount(), 2);
    EXPECT_FALSE(manager->DestroyEntityByUID(4242)) << "nobody has it";
}

TEST_F(aenEntityManagerTest, TrashingTellsTheInterfaceAndObserversAndRestoringBringsItBack)
{
    aenEntity* bob = Fireman("bob");
    const uint32_t uid = bob->GetUID();
    components->calls.clear();
    ASSERT_TRUE(manager->MoveToTrash(bob));
    // The second call succeeds without repeating anything: the observer list at the end has a
    // single "trashed bob".
    EXPECT_TRUE(manager->MoveToTrash(bob)) << "already there";
    EXPECT_TRUE(InTrash(bob));
    EXPECT_FALSE(Live(bob));
    EXPECT_EQ(DeselectedUIDs(), std::vector<int32_t>{int32_t(uid)});
    EXPECT_EQ(components->calls, std::vector<std::string>{"Leave 0 bob"});
    // The count for a type covers live entities alone, while the total below still includes the
    // trashed one.
    EXPECT_EQ(manager->GetTypeCount(sbENTITY_FIREMAN), 0);
    EXPECT_EQ(manager->GetTrashCount(), 1);
    EXPECT_EQ(manager->GetTotal(), 1);

    EXPECT_FALSE(manager->RestoreFromTrash(4242, 0));
    // The second argument is the layer to return to, which need not be the old one: bob was made
    // in layer 0 and comes back in layer 1.
    ASSERT_TRUE(manager->RestoreFromTrash(uid, 1));
    EXPECT_TRUE(Live(bob));
    EXPECT_EQ(bob->GetLevelType(), 1u);
    EXPECT_EQ(manager->GetTrashCount(), 0);
    EXPECT_EQ(manager->GetTypeCount(sbENTITY_FIREMAN), 1);
    EXPECT_EQ(manager->GetTotal(), 1);
    // For observers a restored entity is announced like a new one, so they have to expect
    // "created" twice for the same entity.
    EXPECT_EQ(s_seen, (std::vector<std::string>{"created bob", "trashed bob", "created bob"}));
}

TEST_F(aenEntityManagerTest, TheConsoleDestroysAllOrOneEntity)
{
    kxScreenLog screen;
    Fireman("a");
    Fireman("b");
    aenEntity* c = Fireman("c");
    manager->MoveToTrash(Fireman("trashed"));
    aenEntityManager::s_SetEntityHidden(Fireman("hidden")->GetUID(), true);
    kxInstruction* console = kxInstruction::s_GetInstance();

    ASSERT_TRUE(console->Execute(kxString("Destroy 4242")));
    // The write position points to the next free line, so the last printed line is one before it.
    EXPECT_STREQ(screen.GetText(screen.GetWritePosition() - 1).GetText(), "Unknown Entity (4242)");

    kxString line;
    line.Format("Destroy %u", c->GetUID());
    // Taken before the command runs, because the command deletes the entity and c must not be
    // touched afterwards.
    const uint32_t uid = c->GetUID();
    ASSERT_TRUE(console->Execute(line));
    char expected[64];
    std::snprintf(expected, sizeof expected, "Destroy Entity c (%d)", int(uid));
    EXPECT_STREQ(screen.GetText(screen.GetWritePosition() - 1).GetText(), expected);
    EXPECT_EQ(manager->FindLiveEntity(uid), nullptr);
    EXPECT_EQ(manager->GetTrashList().FindByUID(uid), nullptr) << "deleted, not trashed";

    Fireman("d");
    ASSERT_TRUE(console->Execute(kxString("Destroy ALL")));
    // The number printed covers the live entities a, b and d. The trashed and the hidden one are
    // deleted as well, as the checks below show, but they are not in this figure.
    EXPECT_STREQ(screen.GetText(screen.GetWritePosition() - 1).GetText(), "Destroy All Entities (nb : 3)");
    EXPECT_EQ(manager->GetLiveList().GetCount(), 0u);
    EXPECT_EQ(manager->GetTrashList().GetCount(), 0u);
    EXPECT_EQ(hidden.GetCount(), 0u);
    EXPECT_EQ(manager->GetNameCount(), 0u);
    EXPECT_EQ(manager->GetTotal(), 0);
    EXPECT_EQ(manager->GetTrashCount(), 0);
    EXPECT_EQ(manager->GetHiddenCount(), 0);

    ASSERT_TRUE(console->Execute(kxString("ShowPickingTrace TRUE")));
    EXPECT_TRUE(aenEntityManager::s_GetPickingTrace());
    ASSERT_TRUE(console->Execute(kxString("ShowPickingTrace maybe")));
    EXPECT_TRUE(aenEntityManager::s_GetPickingTrace()) << "other words change nothing";
    ASSERT_TRUE(console->Execute(kxString("ShowPickingTrace false")));
    EXPECT_FALSE(aenEntityManager::s_GetPickingTrace());
}

TEST_F(aenEntityManagerTest, ConsoleCommandsOutliveTheirManagerHarmlessly)
{
    // The commands stay registered in the console after the manager is gone, so they have to look
    // for a manager each time they run and do nothing when there is none.
    aenEntityManager::s_Destroy();
    kxScreenLog screen;
    const int32_t before = screen.GetWritePosition();
    EXPECT_TRUE(kxInstruction::s_GetInstance()->Execute(kxString("Destroy all")));
    EXPECT_EQ(screen.GetWritePosition(), before);
    // The pointer of the fixture now refers to a destroyed object; clearing it keeps the teardown
    // from using it.
    manager = nullptr;
}

TEST_F(aenEntityManagerTest, EntitiesCarriedByATrashedEntityGoToTheTrashWithIt)
{
    aenEntity* truck = Create("truck", "Data\\Design\\Unit\\Truck.class");
    aenEntity* bob = Fireman("bob");
    auto* position = static_cast<sbCoEntityPosition*>(truck->GetComponent(weCOMP_SB_ENTITY_POSITION));
    // Carrying is recorded by UID, not by pointer, so a link has to be removed when the carried
    // entity leaves the world.
    position->AttachEntity(bob->GetUID());
    ASSERT_EQ(position->GetLinkedEntities().size(), 1u);
    ASSERT_TRUE(manager->MoveToTrash(truck));
    EXPECT_TRUE(InTrash(bob));
    EXPECT_TRUE(position->GetLinkedEntities().empty()) << "the component is emptied of them";
}

// ---------------------------------------------------------------------------------------------------
// Groups

TEST_F(aenEntityManagerTest, GroupMembersLeaveTheirGroupWhenTheyLeaveTheWorld)
{
    aenEntityGroup* squad = Group("squad");
    aenEntity* bob = Fireman("bob");
    aenEntity* joe = Fireman("joe");
    ASSERT_TRUE(manager->AddToGroup(squad, bob));
    ASSERT_TRUE(manager->AddToGroup(squad, joe));
    // The refusal must not add a second observer on joe; the check at the end that he has none
    // left relies on it.
    EXPECT_FALSE(manager->AddToGroup(squad, joe));
    EXPECT_EQ(manager->GetGroups().size(), 1u);
    s_seen.clear();

    manager->MoveToTrash(bob);
    EXPECT_FALSE(squad->Contains(bob));
    // The trashing is announced first and the removal from the group follows from it, so an
    // observer that hears "trashed" cannot assume that the group has already let go.
    EXPECT_EQ(s_seen, (std::vector<std::string>{"trashed bob", "removed bob from squad"}));

    // A hidden member stays; trashing it then takes it out of the group.
    aenEntityManager::s_SetEntityHidden(joe->GetUID(), true);
    EXPECT_TRUE(squad->Contains(joe));
    s_seen.clear();
    manager->MoveToTrash(joe);
    EXPECT_FALSE(squad->Contains(joe));
    // Trashing works on a hidden entity as well, and has to take it out of the hidden set, or it
    // would be in two places at once.
    EXPECT_FALSE(hidden.IsHidden(joe->GetUID()));
    EXPECT_EQ(s_seen, (std::vector<std::string>{"trashed joe", "removed joe from squad"}));
    EXPECT_EQ(joe->GetObserverCount(), 0u) << "no member observer is left on it";
}

TEST_F(aenEntityManagerTest, ATrashedGroupLosesNoMemberToDeletionAndComesBackWhole)
{
    aenEntityGroup* squad = Group("squad");
    aenEntity* bob = Fireman("bob");
    aenEntity* joe = Fireman("joe");
    manager->AddToGroup(squad, bob);
    manager->AddToGroup(squad, joe);
    manager->MoveToTrash(squad);
    EXPECT_TRUE(manager->GetGroups().empty());
    // A group in the trash stops observing its members but keeps its list of them. That list is
    // what lets it come back whole.
    EXPECT_EQ(bob->GetObserverCount(), 0u);
    EXPECT_TRUE(Live(bob)) << "the members stay in the world";

    manager->DeleteEntity(joe); // the trashed group must not keep a deleted member
    // Joe is gone from the list even though no observer linked him to the group any more, so
    // deletion has to clean trashed groups by another way. Bob is the one left.
    EXPECT_EQ(squad->GetMemberCount(), 1u);

    ASSERT_TRUE(manager->RestoreFromTrash(squad->GetUID(), 0));
    EXPECT_EQ(manager->GetGroups().size(), 1u);
    s_seen.clear();
    // Removing bob now works only if restoring the group has put the observers back on its
    // members.
    manager->MoveToTrash(bob);
    EXPECT_FALSE(squad->Contains(bob)) << "its members are followed again";
    manager->ClearGroup(squad);
    manager->DestroyAll();
    EXPECT_EQ(manager->GetTotal(), 0);
}

// ---------------------------------------------------------------------------------------------------
// Hiding

TEST_F(aenEntityManagerTest, HidingTakesAnEntityOutOfTheWorldAndCountsIt)
{
    aenEntity* bob = Fireman("bob");
    const uint32_t uid = bob->GetUID();
    components->calls.clear();
    aenEntityManager::s_SetEntityHidden(uid, true);
    EXPECT_TRUE(hidden.IsHidden(uid));
    EXPECT_FALSE(Live(bob));
    EXPECT_EQ(manager->GetHiddenCount(), 1);
    EXPECT_EQ(manager->GetTypeCount(sbENTITY_FIREMAN), 0);
    EXPECT_EQ(manager->GetTotal(), 1);
    EXPECT_EQ(DeselectedUIDs(), std::vector<int32_t>{int32_t(uid)});
    EXPECT_EQ(components->calls, std::vector<std::string>{"Leave 0 bob"});
    aenEntityManager::s_SetEntityHidden(uid, true);
    EXPECT_EQ(manager->GetHiddenCount(), 1) << "hiding twice counts once";

    // Bob was hidden from layer 0. Making layer 1 active first lets the check below tell the
    // active layer from the one he came from.
    manager->SetActiveLevelType(1);
    aenEntityManager::s_SetEntityHidden(uid, false);
    EXPECT_TRUE(Live(bob));
    EXPECT_FALSE(hidden.IsHidden(uid));
    EXPECT_EQ(bob->GetLevelType(), 1u) << "shown in the manager's active layer";
    EXPECT_EQ(manager->GetHiddenCount(), 0);
    EXPECT_EQ(manager->GetTypeCount(sbENTITY_FIREMAN), 1);

    aenEntityManager::s_SetEntityHidden(4242, true);
    // An unknown UID is reported and changes nothing.
    EXPECT_EQ(Reports(kxERR_FAILED), std::vector<std::string>{"Entity 4242 doesn't exist"});
    EXPECT_EQ(aenEntityManager::s_GetHideHook(), &aenEntityManager::s_SetEntityHidden);
}

TEST_F(aenEntityManagerTest, HidingAGroupOrACarrierHidesWhatItHolds)
{
    aenEntityGroup* squad = Group("squad");
    aenEntity* bob = Fireman("bob");
    aenEntity* truck = Create("truck", "Data\\Design\\Unit\\Truck.class");
    aenEntity* joe = Fireman("joe");
    aenEntity* wall = Create("wall", "Data\\Design\\base_StaticItem.class");
    // Joe is carried by the truck and is not a member of squad, so he can be hidden only by way of
    // the truck.
    static_cast<sbCoEntityPosition*>(truck->GetComponent(weCOMP_SB_ENTITY_POSITION))->AttachEntity(joe->GetUID());
    manager->AddToGroup(squad, bob);
    manager->AddToGroup(squad, truck);
    manager->AddToGroup(squad, wall);

    aenEntityManager::s_SetEntityHidden(squad->GetUID(), true);
    for (aenEntity* e : {bob, truck, joe})
        EXPECT_TRUE(hidden.IsHidden(e->GetUID())) << e->GetName().GetText();
    EXPECT_FALSE(hidden.IsHidden(wall->GetUID())) << "without a grid position nothing is hidden";
    EXPECT_FALSE(hidden.IsHidden(squad->GetUID()));
    EXPECT_EQ(squad->GetMemberCount(), 3u) << "hidden members stay in their group";
    // Bob, the truck and joe. The group passes the request on to its members but is not hidden
    // itself, so it does not count.
    EXPECT_EQ(manager->GetHiddenCount(), 3);

    kxVector<aenEntity*> collected;
    manager->CollectHiddenEntities(0, &collected, 0);
    EXPECT_EQ(Names(collected), (std::vector<std::string>{"bob", "truck", "joe"})) << "increasing UIDs";

    // Showing takes the same two ways as hiding: through the group to the truck, and through the
    // truck to joe.
    aenEntityManager::s_SetEntityHidden(squad->GetUID(), false);
    for (aenEntity* e : {bob, truck, joe})
        EXPECT_TRUE(Live(e)) << e->GetName().GetText();
    EXPECT_EQ(manager->GetHiddenCount(), 0);
}

// ---------------------------------------------------------------------------------------------------
// Per step

TEST_F(aenEntityManagerTest, EachStepEndsRemovalRequestsAndTheTemporaryStatesItHandles)
{
    aenEntity* bob = Fireman("bob");
    aenEntity* joe = Fireman("joe");
    aenEntity* ann = Fireman("ann");
    aenEntity* civ = Create("civ", "Data\\Design\\Civilian.class");
    // The character is deleted during the step, so its UID is copied for the checks afterwards.
    const uint32_t civUID = civ->GetUID();
    aenEntityManager::s_SetEntityHidden(joe->GetUID(), true);
    sbSimuEvents::s_Get()->PushEvent(sbSIMU_EVENT_REMOVE_ENTITY, 0, int32_t(bob->GetUID()), "NONAME");
    sbSimuEvents::s_Get()->PushEvent(sbSIMU_EVENT_REMOVE_ENTITY, 0, int32_t(civ->GetUID()), "NONAME");
    // An event of another type with ann's UID: it must not remove her, and the later look at her
    // position needs her alive.
    sbSimuEvents::s_Get()->PushEvent(7, 0, int32_t(ann->GetUID()), "NONAME");
    // Two states for ann and one for joe. The moving out and the showing are carried out and ended
    // in the step; the countdown is not handled here and must stay as the one entry left.
    active.Add(ann, sacACTIVE_MOVE_OUT, 0);
    active.Add(joe, sacACTIVE_SHOW, 0);
    active.Add(ann, sacACTIVE_COUNTDOWN, 3);

    manager->ProcessEvents();
    EXPECT_TRUE(InTrash(bob));
    EXPECT_EQ(manager->FindLiveEntity(civUID), nullptr) << "a character is deleted at once";
    EXPECT_EQ(manager->GetTrashList().FindByUID(civUID), nullptr);
    EXPECT_TRUE(Live(joe)) << "kind 11 shows it";
    sbSPosition pose;
    static_cast<sbCoEntityPosition*>(ann->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
    // The state for moving out puts ann far off the map. The grid position in pose.x has to follow
    // the world position, not just the float coordinates.
    EXPECT_EQ(pose.position.x, -1000.0f);
    EXPECT_EQ(pose.position.y, -1000.0f);
    EXPECT_EQ(pose.position.z, 500000.0f);
    EXPECT_EQ(pose.x, -1000.0f);
    ASSERT_EQ(active.GetCount(), 1u);
    EXPECT_EQ(active.GetEntries()[0].kind, sacACTIVE_COUNTDOWN);

    // The events are read once.
    manager->RestoreFromTrash(bob->GetUID(), 0);
    manager->ProcessEvents();
    // Had the removal event been kept after the first step, this second one would have sent bob
    // straight back to the trash.
    EXPECT_TRUE(Live(bob));
}

TEST_F(aenEntityManagerTest, FeaturesComeFromTheExplosionParticleAndLogicalStateComponents)
{
    // The list has to be filled before the entity is made, since its components are created from
    // it.
    components->componentsByType[sbENTITY_ITEM] = {weCOMP_SAC_EXPLOSION, weCOMP_SAC_LOGICAL_STATE,
                                                   weCOMP_DI_PARTICLES};
    aenEntity* item = manager->NewEntity({"Data\\Design\\Crate.class", 0, 0, 0, true});
    auto* explosion = static_cast<sacCoExplosion*>(item->GetComponent(weCOMP_SAC_EXPLOSION));
    auto* states = static_cast<sacCoLogicalState*>(item->GetComponent(weCOMP_SAC_LOGICAL_STATE));
    auto* particles = static_cast<diCoParticles*>(item->GetComponent(weCOMP_DI_PARTICLES));
    // All three components exist but have nothing to do, so they give no bits: having a component
    // is not enough.
    EXPECT_EQ(manager->ComputeFeatures(item), 0xFFF1u);
    ASSERT_NE(particles->GetEffect(0), nullptr);
    particles->GetEffect(0)->SetName(kxString(""));
    EXPECT_EQ(manager->ComputeFeatures(item), 0xFFF1u) << "a particle effect without name does not count";
    particles->GetEffect(2)->SetName(kxString("smoke"));
    // One named effect is enough, and it need not be the first: 0xFFF1 with the bit 0x2 gives
    // 0xFFF3.
    EXPECT_EQ(manager->ComputeFeatures(item), 0xFFF3u);
    explosion->SetCanExplode(true);
    states->AddLogicalState("open");
    // An explosion that can go off and one logical state add the last two bits, 0x4 and 0x8:
    // 0xFFF3 becomes 0xFFFF.
    EXPECT_EQ(manager->ComputeFeatures(item), 0xFFFFu);
    // The computed value is also stored in the entity, so the call is more than a query.
    EXPECT_EQ(item->GetFeatureFlags(), 0xFFFFu);

    aenEntity* plain = Fireman("plain");
    EXPECT_EQ(manager->ComputeFeatures(plain), 0xFFF1u) << "missing components clear their bits";
}

TEST_F(aenEntityManagerTest, LevelReleaseDeletesEveryEntityWhateverItsLayer)
{
    Fireman("a", 0);
    Fireman("b", 1);
    manager->MoveToTrash(Fireman("c"));
    aenEntityManager::s_SetEntityHidden(Fireman("d")->GetUID(), true);
    Group("g");
    s_seen.clear();
    // The argument names layer 0, but the entity in layer 1 goes too, and so do the trash, the
    // hidden set and the groups.
    manager->LevelRelease(0);
    EXPECT_EQ(manager->GetLiveList().GetCount(), 0u);
    EXPECT_EQ(manager->GetTrashList().GetCount(), 0u);
    EXPECT_EQ(hidden.GetCount(), 0u);
    EXPECT_TRUE(manager->GetGroups().empty());
    EXPECT_EQ(manager->GetNameCount(), 0u);
    EXPECT_EQ(manager->GetTotal(), 0);
    EXPECT_EQ(manager->GetHiddenCount(), 0);
    EXPECT_TRUE(s_seen.empty()) << "no observer is told";
}

TEST_F(aenEntityManagerTest, AnEntityThatGetsNoUIDIsNotSetUp)
{
    uids->SetRange(2, 6000000, 6000001); // no id left below the top of the range
    capture.Clear();
    EXPECT_EQ(manager->CreateEntity("late", "Data\\Design\\Unit\\Fireman.class", 0, false, 0, 0, 0, 0, 0, 0),
              nullptr);
    // One report for the failed creation, with no further ones from steps that went on without a
    // UID.
    EXPECT_EQ(Reports(kxERR_FAILED).size(), 1u);
    EXPECT_EQ(manager->GetLiveList().GetCount(), 0u);
    EXPECT_EQ(manager->GetTotal(), 0) << "the entity is not kept";
    EXPECT_TRUE(s_seen.empty());
}

TEST_F(aenEntityManagerTest, ReleaseTakesBackTheNamingAndHideHooks)
{
    EXPECT_NE(weEntity::s_GetNamingHook(), nullptr);
    manager->Release();
    EXPECT_EQ(weEntity::s_GetNamingHook(), nullptr);
    EXPECT_EQ(aenEntityManager::s_GetHideHook(), nullptr);
    // Entities can still be created after Release; what stops is the following of their names, as
    // the hook was taken back.
    aenEntity* bob = Fireman("bob");
    EXPECT_EQ(manager->FindEntityByName("bob"), nullptr) << "names are no longer followed";
    EXPECT_NE(bob, nullptr);
}

TEST_F(aenEntityManagerTest, CyclesOfGroupsAndCarriersEndWhenHidingAndTrashing)
{
    aenEntity* a = Fireman("a");
    aenEntity* b = Fireman("b");
    auto positionOf = [](aenEntity* e) {
        return static_cast<sbCoEntityPosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION));
    };
    positionOf(a)->AttachEntity(b->GetUID());
    positionOf(b)->AttachEntity(a->GetUID()); // a file or a script can close the ring
    aenEntityGroup* ring = Group("ring");
    manager->AddToGroup(ring, ring);
    manager->AddToGroup(ring, a);

    // The walk meets itself twice: ring holds ring, and a leads to b and back to a. It ends
    // because what has been dealt with is not entered again, and the count of 2 shows that each
    // entity was hidden once.
    aenEntityManager::s_SetEntityHidden(ring->GetUID(), true);
    EXPECT_TRUE(hidden.IsHidden(a->GetUID()));
    EXPECT_TRUE(hidden.IsHidden(b->GetUID()));
    EXPECT_EQ(manager->GetHiddenCount(), 2);
    aenEntityManager::s_SetEntityHidden(a->GetUID(), false);
    // Showing a also shows b, because b is carried by a, so one call brings the count from 2 to 0.
    EXPECT_EQ(manager->GetHiddenCount(), 0);

    manager->MoveToTrash(a);
    EXPECT_EQ(manager->GetTrashList().GetCount(), 2u) << "each entity once";
    EXPECT_EQ(manager->GetTrashCount(), 2);
    manager->DestroyAll();
    EXPECT_EQ(manager->GetTotal(), 0);
}
