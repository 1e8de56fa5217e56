// Animation entries: how the player makes them, how the play list plays them one after the other,
// and the motion cache.
#include "KXLIB/Motion/motActorMotionBank.h"
#include "KXLIB/Sound/msSoundDatabase.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "SIMU/SimuAnim/sanMotionCache.h"
#include "tests/SIMU/SimuAnim/sanAnimTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class sanAnimPlaybackTest : public sanAnimFixture
{
};

// Advances one actor by count steps of dt seconds. The list goes first so that the player, updated
// after it, sees in the same step which entry now plays and can drop a finished one. A single step
// of 0 s starts a waiting entry without using up any of its time.
void Frames(const sanTestActor& a, int count, float dt)
{
    const cglSFrameInfo frame = sanTestFrame(dt);
    for (int i = 0; i < count; ++i)
    {
        a.list->Update(&frame);
        a.player->Update(&frame);
    }
}
} // namespace

TEST_F(sanAnimPlaybackTest, AMissingFileIsReportedAndQueuesNothing)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    // Ids run from 1, and 0 means failure. The failed call between the two good ones uses up no
    // id, so the three results are 1, 0 and 2.
    EXPECT_EQ(a.player->PlayAnim(sanTestDscr("WALK", "Char\\walk", 0, 0), 100.0f), 1);
    EXPECT_EQ(a.player->PlayAnim(sanTestDscr("GHOST", "Char\\none", 0, 0), 100.0f), 0);
    EXPECT_EQ(Reports(kxERR_FAILED).back(), "Anim 'Data\\Gfx\\Anim\\Char\\none.anim' not found\nEntity '" +
                                                std::string(a.entity->GetName().GetText()) + "'(" +
                                                std::to_string(a.entity->GetUID()) + ")");
    EXPECT_EQ(a.player->GetEntryCounter(), 1) << "the entry counter is kept";
    EXPECT_EQ(a.player->GetEntries().size(), 1u);
    EXPECT_EQ(a.list->GetQueuedCount(), 1u);
    EXPECT_EQ(a.player->PlayAnim(sanTestDscr("WALK", "Char\\walk", 0, 0), 100.0f), 2);
}

TEST_F(sanAnimPlaybackTest, FlagsGiveThePlayModeAndTheHold)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    struct Case
    {
        uint32_t flags;
        int32_t mode;
        uint8_t hold;
    };
    // Bit 0 of the flags sets the hold and bit 1 selects the loop, each on its own: 3 gives a loop
    // with hold 1.
    const Case cases[] = {{0, sanPLAY_ONCE, 0}, {1, sanPLAY_ONCE, 1}, {2, sanPLAY_LOOP, 0}, {3, sanPLAY_LOOP, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        const int32_t id = a.player->PlayAnim(sanTestDscr("X", "Char\\walk", c.flags, 1), 80.0f);
        ASSERT_NE(id, 0);
        // No frame runs in this test, so the entries of earlier cases stay in the player and the
        // one just made is the last.
        const sanAnimEntry* entry = a.player->GetEntries().back();
        EXPECT_EQ(entry->entryId, id);
        EXPECT_EQ(entry->playMode, c.mode);
        EXPECT_EQ(entry->hold, c.hold);
        EXPECT_EQ(entry->rootMotion, 1);
        EXPECT_FLOAT_EQ(entry->blendTime, 80.0f);
        EXPECT_FLOAT_EQ(entry->speed, 1.0f);
    }
}

TEST_F(sanAnimPlaybackTest, EntriesPlayInTurnAndThePlayerDropsEachOneOnceItHasPlayed)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    EXPECT_EQ(a.player->PlayAnim(sanTestDscr("WALK", "Char\\walk", 0, 0), 100.0f), 1);
    EXPECT_TRUE(a.list->GetInspection(0).IsEmpty()) << "an idle list starts its entry at the next update";
    EXPECT_EQ(a.player->PlayAnim(sanTestDscr("WAIT1", "Char\\wait", 0, 0), 100.0f), 2);
    Frames(a, 1, 0.0f);
    // The H goes with the play-once mode, not with the hold: both descriptors have flags 0.
    EXPECT_STREQ(a.list->GetInspection(0).GetText(), "H 1 Char\\walk");
    EXPECT_STREQ(a.list->GetInspection(1).GetText(), "H 1 Char\\wait");
    EXPECT_EQ(a.list->GetEntry(0)->entryId, 1);
    EXPECT_FLOAT_EQ(a.list->GetEntry(0)->expectedDuration, 1.0f);
    Frames(a, 9, 0.1f); // 0.9 s of the 1 s walk
    EXPECT_EQ(a.player->GetEntries().size(), 2u) << "still walking";
    // These two steps bring the time to 1.1 s, past the walk's end at 1 s. The list moves on to
    // entry 2, and the player drops entry 1 together with its id.
    Frames(a, 2, 0.1f);
    EXPECT_EQ(a.list->GetEntry(0)->entryId, 2);
    ASSERT_EQ(a.player->GetEntryIds().size(), 1u) << "exactly one entry and one id went";
    EXPECT_EQ(a.player->GetEntryIds()[0], 2u);
    Frames(a, 10, 0.1f);
    EXPECT_EQ(a.list->GetEntry(0), nullptr);
    EXPECT_TRUE(a.player->GetEntries().empty());
}

TEST_F(sanAnimPlaybackTest, ALoopingEntryCountsItsLoopsInItsInspectionString)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    ASSERT_NE(a.player->PlayAnim(sanTestDscr("RUN", "Char\\run", 2, 0), 100.0f), 0); // a 0.5 s loop
    Frames(a, 1, 0.1f);
    EXPECT_STREQ(a.list->GetInspection(0).GetText(), "L 0 Char\\run");
    // The time is now 0.5 s, one length of the run, and the count is still 0. By 0.7 s, two steps
    // on, it has turned to 1.
    Frames(a, 4, 0.1f);
    EXPECT_STREQ(a.list->GetInspection(0).GetText(), "L 0 Char\\run");
    Frames(a, 2, 0.1f);
    EXPECT_STREQ(a.list->GetInspection(0).GetText(), "L 1 Char\\run");
    // A loop has no end of its own, so its expected duration is 100 s and not the 0.5 s of the
    // motion.
    EXPECT_FLOAT_EQ(a.list->GetEntry(0)->expectedDuration, 100.0f);
    Frames(a, 30, 0.1f);
    EXPECT_EQ(a.list->GetEntry(0)->entryId, 1) << "a loop plays until it is stopped";
    // No frame follows the drop: the entry must leave both the list and the player within the call
    // itself.
    a.player->DropCurrent();
    EXPECT_EQ(a.list->GetEntry(0), nullptr);
    EXPECT_TRUE(a.player->GetEntries().empty());
}

TEST_F(sanAnimPlaybackTest, ClearLeavesNoEntryAndClearQueueDeletesThemAll)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(a.player->PlayAnim(sanTestDscr("WALK", "Char\\walk", 0, 0), 100.0f), 0);
    Frames(a, 1, 0.0f);
    // Clear makes the list forget its entries without deleting them; these belong to the player,
    // whose ClearQueue then deletes them. The test of the repeating entries relies on this, as its
    // entries are on the stack.
    a.list->Clear();
    EXPECT_EQ(a.list->GetEntry(0), nullptr);
    a.player->ClearQueue();
    EXPECT_TRUE(a.player->GetEntries().empty());
    EXPECT_TRUE(a.player->GetEntryIds().empty());
    EXPECT_EQ(a.player->GetCurrentRequest(), 0);
}

TEST_F(sanAnimPlaybackTest, DroppingThePlayingEntryEndsTheCurrentRequest)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    ASSERT_NE(a.player->PlayAnim(sanTestDscr("WALK", "Char\\walk", 0, 0), 100.0f), 0);
    ASSERT_NE(a.player->PlayAnim(sanTestDscr("WAIT1", "Char\\wait", 0, 0), 100.0f), 0);
    Frames(a, 2, 0.1f);
    a.player->SetCurrentRequest(7); // as the synchroniser does when it starts a request
    a.player->DropCurrent();
    Frames(a, 1, 0.1f);
    ASSERT_EQ(a.player->GetEntries().size(), 1u);
    EXPECT_STREQ(a.player->GetEntries()[0]->tag.GetText(), "WAIT1");
    EXPECT_EQ(a.player->GetCurrentRequest(), 0) << "the oldest animation ended: no current request";
}

TEST_F(sanAnimPlaybackTest, DroppingAnEntryThatHadNotStartedLeavesThePlayListWithoutIt)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    ASSERT_NE(a.player->PlayAnim(sanTestDscr("WALK", "Char\\walk", 0, 0), 100.0f), 0);
    ASSERT_NE(a.player->PlayAnim(sanTestDscr("WAIT1", "Char\\wait", 0, 0), 100.0f), 0);
    a.player->DropCurrent(); // before any update: the walk had not started
    ASSERT_EQ(a.player->GetEntries().size(), 1u);
    // GetEntry returns null past the last entry, which ends the loop. The list holds plain
    // pointers, so one left to the dropped walk would be used after its deletion by the frames
    // below.
    for (uint32_t i = 0; a.list->GetEntry(i); ++i)
        EXPECT_EQ(a.list->GetEntry(i), a.player->GetEntries()[0]) << "no entry that was deleted";
    Frames(a, 3, 0.1f);
    EXPECT_STREQ(a.list->GetInspection(0).GetText(), "H 1 Char\\wait");
}

TEST_F(sanAnimPlaybackTest, BothSpellingsOfAnAnimationFindOneMotion)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    ASSERT_NE(a.player->PlayAnim(sanTestDscr("WALK", "Char\\Walk", 0, 0), 100.0f), 0);
    motActorMotionBank& bank = geMotionManager::GetMotionBank();
    // The player looks the motion up with a capital W, the list in lower case. If the bank told
    // the two apart it would hold two motions, and the list would play a different one from the
    // one the entry carries.
    EXPECT_EQ(bank.GetCount(), 1u);
    EXPECT_EQ(a.player->GetEntries()[0]->motion, bank.Find(kxString("Data\\Gfx\\Anim\\Char\\Walk.anim")))
        << "the player's path and the play list's lower-cased one name one motion";
    EXPECT_FLOAT_EQ(a.player->GetEntries()[0]->motion->GetEndFrame(), 30.0f) << "and it was read";
}

TEST_F(sanAnimPlaybackTest, RootMotionAndDummyRootsTakeTheSharedBank)
{
    struct Case
    {
        const char* node;
        uint8_t rootMotion;
        bool shared;
    };
    // Either reason is enough for the shared bank: the second case has root motion on an ordinary
    // node, the third a dummy root without root motion. The first has neither, and its motion is
    // not the shared one.
    const Case cases[] = {{"Fireman", 0, false}, {"Fireman", 1, true}, {"DumP_Truck", 0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.node);
        sanTestActor a = Actor(sbENTITY_FIREVEHICLE, sbTestPose(0, 0));
        sgGraphic* node = MakeNode(mmAABB());
        node->SetName(kxString(c.node));
        const bool dummy = std::string(c.node) == "DumP_Truck";
        node->SetMotionEnabled(dummy); // the opposite of what a queued entry leaves
        a.position->AttachNode(node);
        ASSERT_NE(a.player->PlayAnim(sanTestDscr("WALK", "Char\\walk", 0, c.rootMotion), 100.0f), 0);
        EXPECT_EQ(node->IsMotionEnabled(), !dummy)
            << "the motion drives the root node unless it is a dummy root";
        const auto& motion = a.player->GetEntries()[0]->motion;
        ASSERT_NE(geMotionManager::GetBank(), nullptr) << "the play lists hold the shared bank";
        // When the entry's motion is not from the shared bank, Find gives nothing or another
        // motion and the comparison is false. Motions of the shared bank keep their root in place,
        // hence the same expected value in the next check.
        EXPECT_EQ(motion == geMotionManager::GetBank()->Find(kxString("data/gfx/anim/char/walk.anim")), c.shared);
        EXPECT_EQ(motion->IsRootInPlace(), c.shared);
        a.position->AttachNode(nullptr);
    }
}

TEST_F(sanAnimPlaybackTest, CollectErasesUnheldMotionsOnlyAfterTwentySeconds)
{
    sanMotionCache cache;
    motActorMotionBank& bank = geMotionManager::GetMotionBank();
    cache.Add(kxString("Data\\Gfx\\Anim\\Char\\walk.anim")); // kept by the cache
    (void)bank.Get(kxString("Data\\Gfx\\Anim\\Char\\run.anim")); // held by the bank alone
    ASSERT_EQ(bank.GetCount(), 2u);
    const cglSFrameInfo half = sanTestFrame(0.5f);
    // 40 calls of 0.5 s add up to exactly 20 s, which is not yet past the limit. The 41st makes it
    // 20.5 s and erases the run, held by the bank alone; the walk survives because the cache holds
    // it too.
    for (int call = 1; call <= 40; ++call)
        cache.Collect(&half);
    EXPECT_EQ(bank.GetCount(), 2u) << "nothing before the 41st call";
    cache.Collect(&half);
    EXPECT_EQ(bank.GetCount(), 1u);
    EXPECT_TRUE(bank.Find(kxString("data/gfx/anim/char/walk.anim")));
    cache.Purge();
    EXPECT_EQ(bank.GetCount(), 0u) << "a purge lets the cache's motions go too";
}

TEST_F(sanAnimPlaybackTest, PreloadingATagKeepsItsMotion)
{
    sanMotionCache cache;
    sanMotionCache::s_Register(&cache);
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    // The tag is found in lower case as well, and a tag that does not exist adds nothing, so the
    // count is 1 after both calls.
    a.player->PreloadTag("walk");
    a.player->PreloadTag("NOSUCHTAG");
    EXPECT_EQ(cache.GetKeptCount(), 1u);
    a.player->PreloadTag("WALK");
    EXPECT_EQ(cache.GetKeptCount(), 1u) << "a motion the bank holds is not loaded again";
    // The registration outlives this test and points at a local, so it is taken back before the
    // cache goes out of scope.
    sanMotionCache::s_Register(nullptr);
}

TEST_F(sanAnimPlaybackTest, RecordsAreFramedForTheSaveVersionsThatFrameThem)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    a.player->Link(a.entity->GetUID());
    a.list->Link(a.entity->GetUID());
    struct Case
    {
        weComponent* component;
        uint32_t version;
        bool framed;
    };
    // The player frames its record for save version 19 and writes a bare one for version 1; the
    // list frames its record for both.
    const Case cases[] = {{a.player, 19, true}, {a.player, 1, false}, {a.list, 1, true}, {a.list, 19, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(c.component->Serialize(out, c.version));
        const std::vector<uint8_t> bytes = Bytes(out);
        ASSERT_GE(bytes.size(), 5u);
        // A framed record begins with AA AA FF FF and its own version, 1, so bytes 0, 3 and 4 tell
        // it from a bare one. The size check above makes sure that byte 4 exists.
        EXPECT_EQ(bytes[0] == 0xAA && bytes[3] == 0xFF && bytes[4] == 1, c.framed);
        kxStreamBin in;
        ForReading(in, bytes);
        // Emptied so that the last check sees the reports of this read only. The read takes the
        // same save version as the write, since that version decides whether the player expects a
        // frame.
        capture.Clear();
        EXPECT_TRUE(c.component->Serialize(in, c.version));
        EXPECT_EQ(in.GetRemaining(), 0u);
        EXPECT_TRUE(Reports(kxERR_FAILED).empty());
    }
    std::vector<uint8_t> newer;
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(a.list->Serialize(out, 19));
        newer = Bytes(out);
    }
    // Byte 4 is the record's own version, apart from the save version 19 passed to Serialize.
    // Raised from 1 to 2 it is reported, yet the read still succeeds.
    newer[4] = 2;
    kxStreamBin in;
    ForReading(in, newer);
    EXPECT_TRUE(a.list->Serialize(in, 19));
    EXPECT_EQ(Reports(kxERR_FAILED).back(), "Incompatible file version. Unable to load file");
}

TEST_F(sanAnimPlaybackTest, AnAnimationPlaysTheLoopedSoundOfItsTagOrElseOfItsFile)
{
    msSoundDatabase database;
    database.AddElement("WALK");
    database.AddElement("run");
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    snwSound3DObject* sound = Give<snwSound3DObject>(a.entity, weCOMP_SNW_SOUND3D_OBJECT);
    ASSERT_NE(a.player->PlayAnim(sanTestDscr("WALK", "Char\\walk", 0, 0), 100.0f), 0);
    EXPECT_TRUE(sound->GetPlayRequests().empty()) << "no sound database, no sound";

    msSoundDatabase::s_Register(&database);
    struct Case
    {
        const char* tag;
        const char* file;
        const char* label; // null: no sound
    };
    // The tag is tried first: walk matches the element WALK whatever the case, and the request
    // carries the tag's own spelling. SPRINT has no element, so the name at the end of its file,
    // run, gives the sound. Neither WAIT1 nor wait has one.
    const Case cases[] = {{"walk", "Char\\wait", "walk"}, {"SPRINT", "Char\\run", "run"}, {"WAIT1", "Char\\wait", nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tag);
        const size_t before = sound->GetPlayRequests().size();
        ASSERT_NE(a.player->PlayAnim(sanTestDscr(c.tag, c.file, 0, 0), 100.0f), 0);
        if (!c.label)
        {
            EXPECT_EQ(sound->GetPlayRequests().size(), before);
            continue;
        }
        ASSERT_EQ(sound->GetPlayRequests().size(), before + 1);
        EXPECT_STREQ(sound->GetPlayRequests().back().GetText(), c.label);
        EXPECT_EQ(sound->GetPlayLooped().back(), 1);
    }
    // Four animations are queued by now, yet clearing them raises the count by one only.
    const uint32_t stops = sound->GetLoopStopCount();
    a.player->ClearQueue();
    EXPECT_EQ(sound->GetLoopStopCount(), stops + 1) << "clearing the queue stops the animation's sound";
    msSoundDatabase::s_Register(nullptr);
}

// Entries of the repeating and special modes, queued as they come: their inspection strings ("R" with
// the repeats, "P", nothing for the quiet repeat) and the time each is expected to take, at least 1 s.
TEST_F(sanAnimPlaybackTest, RepeatingAndSpecialEntriesShowAndTimeTheirPlay)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    // The list keeps the pointers it is given, so these entries must stay alive for as long as
    // they are queued.
    sanAnimEntry repeat, special, quiet, once;
    const struct
    {
        sanAnimEntry* entry;
        int32_t mode, repeats;
        const char* file;
    } queued[] = {{&repeat, sanPLAY_REPEAT, 3, "Char\\wait"},
                  {&special, sanPLAY_SPECIAL, 0, "Char\\walk"},
                  {&quiet, sanPLAY_REPEAT_QUIET, 2, "Char\\wait"},
                  {&once, sanPLAY_ONCE, 0, "Char\\wait"}};
    int32_t id = 100; // ids the player never gave: it leaves them alone
    for (const auto& q : queued)
    {
        q.entry->entryId = id++;
        q.entry->playMode = q.mode;
        q.entry->repeatCount = q.repeats;
        q.entry->file = q.file;
        a.list->Queue(q.entry, nullptr);
    }
    Frames(a, 1, 0.0f);
    ASSERT_EQ(a.list->GetEntry(0), &repeat);
    EXPECT_STREQ(a.list->GetInspection(0).GetText(), "R 3 Char\\wait");
    EXPECT_STREQ(a.list->GetInspection(1).GetText(), "P 1 Char\\walk");
    EXPECT_STREQ(a.list->GetInspection(2).GetText(), "");
    EXPECT_STREQ(a.list->GetInspection(3).GetText(), "H 1 Char\\wait");
    EXPECT_FLOAT_EQ(repeat.expectedDuration, 1.5f) << "three times the half-second wait";
    // 0.6 s goes past the first half-second round, so the same entry stays in front while its
    // string counts down from R 3 to R 2.
    Frames(a, 6, 0.1f);
    EXPECT_EQ(a.list->GetEntry(0), &repeat);
    EXPECT_STREQ(a.list->GetInspection(0).GetText(), "R 2 Char\\wait");

    // Played once, the half-second wait is still expected to take a second.
    const sanTestActor b = Actor(sbENTITY_FIREMAN, sbTestPose(500, 0));
    ASSERT_NE(b.player->PlayAnim(sanTestDscr("WAIT1", "Char\\wait", 0, 0), 100.0f), 0);
    Frames(b, 1, 0.0f);
    ASSERT_NE(b.list->GetEntry(0), nullptr);
    // The motion's 0.5 s is raised to the least duration of 1 s; the three repeats above, at 1.5
    // s, are over it and keep their own sum.
    EXPECT_FLOAT_EQ(b.list->GetEntry(0)->expectedDuration, 1.0f);
    a.list->Clear(); // the entries are this test's
}

// An entry of id 0 playing (one the player did not make) is not taken for the end of the player's
// oldest animation, which waits behind it.
TEST_F(sanAnimPlaybackTest, AForeignEntryOfIdZeroKeepsThePlayersEntries)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    sanAnimEntry foreign;
    foreign.file = "Char\\walk";
    a.list->Queue(&foreign, nullptr);
    ASSERT_EQ(a.player->PlayAnim(sanTestDscr("WAIT1", "Char\\wait", 0, 0), 100.0f), 1);
    // After 0.3 s of the 1 s walk the foreign entry still plays. The player's oldest id is 1, and
    // finding 0 in front instead must not count as entry 1 having finished.
    Frames(a, 3, 0.1f);
    ASSERT_EQ(a.list->GetEntry(0), &foreign);
    ASSERT_EQ(a.player->GetEntries().size(), 1u) << "the wait is still queued";
    EXPECT_EQ(a.list->GetEntry(1), a.player->GetEntries()[0]);
    a.player->ClearQueue();
}
