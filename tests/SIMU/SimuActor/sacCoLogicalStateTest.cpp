// The logical states of an entity: naming from the class file, entering and forcing states (any
// case), the next state with and without looping, the dummy's animation name, the observers and the
// saved record.
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Fixture that hangs a logical state component and an animation player on a fresh item. The
// inherited components list owns both objects, while the entity holds only raw pointers, so the
// pointers Make returns stay usable as long as that list is kept.
class sacCoLogicalStateTest : public sbSpatialFixture
{
protected:
    // An item with an animation player and the named states ("" leaves a record unnamed).
    sacCoLogicalState* Make(std::vector<const char*> names, weEntity** out = nullptr)
    {
        weEntity* e = MakeEntity(sbENTITY_ITEM);
        auto player = std::make_unique<sanCoAnimPlayer>();
        player->Init(e, e->GetPropertySet(), weCOMP_SAN_ANIM_PLAYER);
        e->AddComponent(player.get());
        components.push_back(std::move(player));
        auto states = std::make_unique<sacCoLogicalState>();
        states->Init(e, e->GetPropertySet(), weCOMP_SAC_LOGICAL_STATE);
        states->Link(e->GetUID());
        e->AddComponent(states.get());
        // Record numbers start at 1, so names[0] goes to record 1. GetCurrentIndex counts from 0
        // instead: the second name is record 2 but index 1.
        for (uint32_t n = 0; n < names.size(); ++n)
            states->SetStateName(n + 1, names[n]);
        if (out)
            *out = e;
        // Moving the unique_ptr hands over ownership without moving the object, so the raw pointer
        // already given to the entity still points to it.
        components.push_back(std::move(states));
        // The local pointer is empty after the move, hence the way back through the list.
        return static_cast<sacCoLogicalState*>(components.back().get());
    }
    // The cast is unchecked and relies on Make having registered a sanCoAnimPlayer under this
    // component id.
    static sanCoAnimPlayer* Player(weEntity* e)
    {
        return static_cast<sanCoAnimPlayer*>(e->GetComponent(weCOMP_SAN_ANIM_PLAYER));
    }
};

// Observer that counts its notifications; user must point to an int that is still alive when the
// state changes.
void CountCalls(sacCoLogicalState*, void* user)
{
    ++*static_cast<int*>(user);
}
} // namespace

TEST_F(sacCoLogicalStateTest, StatesAreFoundWithoutRegardToCaseAndTheLastOfEqualNamesWins)
{
    weEntity* e = nullptr;
    sacCoLogicalState* states = Make({"close", "open"}, &e);
    EXPECT_STREQ((states->GetCurrentStateName()).GetText(), "close") << "the first named state is current";
    int calls = 0;
    states->AddObserver(&CountCalls, &calls);
    EXPECT_TRUE(states->EnterState("Open"));
    EXPECT_STREQ((states->GetCurrentStateName()).GetText(), "open");
    EXPECT_EQ(states->GetCurrentIndex(), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(states->EnterState("ajar")) << "unknown: silent";
    EXPECT_STREQ((states->GetCurrentStateName()).GetText(), "open");
    EXPECT_EQ(calls, 1);

    // Record 3 now equals record 1 apart from case. The search settles on the later one, so asking
    // for "close" gives index 2, and the current name is shown in that record's own spelling.
    states->SetStateName(3, "CLOSE");
    EXPECT_TRUE(states->EnterState("close"));
    EXPECT_EQ(states->GetCurrentIndex(), 2) << "the last of equal names";
    EXPECT_STREQ((states->GetCurrentStateName()).GetText(), "CLOSE");
}

TEST_F(sacCoLogicalStateTest, TheNextStateLoopsOnlyWhenAsked)
{
    // With a single named state the successor is that state itself, looping or not, and the
    // unnamed record 1 is skipped. With three states, "c" stays on "c" without looping and wraps
    // to "a" with it, while "a" moves on to "b" in the ordinary way.
    struct Case
    {
        std::vector<const char*> names;
        bool loop;
        const char* current;
        const char* next;
    } cases[] = {
        {{"", "only"}, false, "only", "only"},
        {{"", "only"}, true, "only", "only"},
        {{"a", "b", "c"}, false, "c", "c"},
        {{"a", "b", "c"}, true, "c", "a"},
        {{"a", "b", "c"}, false, "a", "b"},
    };
    for (const Case& c : cases)
    {
        sacCoLogicalState* states = Make(c.names);
        states->SetLoopStates(c.loop);
        ASSERT_TRUE(states->EnterState(c.current));
        // A fatal check, because the next line reads the name through this pointer.
        ASSERT_NE(states->GetNextState(), nullptr);
        EXPECT_STREQ((states->GetNextState()->name).GetText(), c.next) << c.current << " loop " << c.loop;
        // The observer joins after EnterState, so the count covers the GoToNextState call alone.
        int calls = 0;
        states->AddObserver(&CountCalls, &calls);
        EXPECT_TRUE(states->GoToNextState());
        EXPECT_STREQ((states->GetCurrentStateName()).GetText(), c.next);
        EXPECT_EQ(calls, 1) << "the state is entered again even when it stays";
    }
    // Without any named state there is no successor: the pointer is null and the move reports
    // false.
    sacCoLogicalState* none = Make({});
    EXPECT_EQ(none->GetNextState(), nullptr);
    EXPECT_FALSE(none->GoToNextState());
}

TEST_F(sacCoLogicalStateTest, ClearingAndRenamingTheCurrentState)
{
    sacCoLogicalState* states = Make({"close", "open"});
    ASSERT_TRUE(states->EnterState("open"));
    states->SetStateName(2, "Opened");
    EXPECT_STREQ((states->GetCurrentStateName()).GetText(), "Opened") << "the current name follows a rename";
    // An empty name removes the state: the count drops from 2 to 1. As it was the current one, the
    // index becomes -1 and the current name empty; the remaining "close" does not take over.
    states->SetStateName(2, "");
    EXPECT_EQ(states->GetCurrentIndex(), -1);
    EXPECT_TRUE(states->GetCurrentStateName().IsEmpty());
    EXPECT_EQ(states->GetLogicalStateCount(), 1u);
    // A record number of 7 is ignored, so the count stays at 1.
    states->SetStateName(7, "ignored");
    EXPECT_EQ(states->GetLogicalStateCount(), 1u);
}

TEST_F(sacCoLogicalStateTest, WritingCurrentStateEntersOnlyAnotherState)
{
    weEntity* e = nullptr;
    sacCoLogicalState* states = Make({"close", "open"}, &e);
    int calls = 0;
    states->AddObserver(&CountCalls, &calls);
    // The state is written through the property set here, the way that takes text instead of
    // calling EnterState directly.
    wpProperty* property = e->GetPropertySet()->GetProperty("LOGICAL_STATE", "CurrentState");
    ASSERT_NE(property, nullptr);
    const kxString close("CLOSE"), open("open");
    // "CLOSE" matches the current "close" when case is ignored, so nothing is entered and the
    // observer stays silent. GoToNextState differs: it notifies even when the state stays the
    // same.
    property->FromString(&close);
    EXPECT_EQ(calls, 0) << "the current name in another case";
    property->FromString(&open);
    EXPECT_EQ(calls, 1);
    EXPECT_STREQ((states->GetCurrentStateName()).GetText(), "open");
}

TEST_F(sacCoLogicalStateTest, TheDummyNamesTheAnimationOfTheState)
{
    // The dummy's name counts only when the file name has a '$'. It loses its "dum_" prefix, is
    // put in lower case and replaces whatever follows the '$': "open_$x" with "Door02" gives
    // "open_$door02". Without a dummy the file name is left as it is.
    const struct
    {
        const char* file;
        const char* dummy;
        const char* played;
    } cases[] = {
        {"open_$", "dum_Door01", "open_$door01"},
        {"open_$", nullptr, "open_$"},
        {"open", "dum_Door01", "open"},
        {"open_$x", "Door02", "open_$door02"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ((sacCoLogicalState::s_AnimForDummy(kxString(c.file), c.dummy)).GetText(), c.played) << c.file;

    weEntity* e = nullptr;
    sacCoLogicalState* states = Make({"close", "open"}, &e);
    // Record 2 is "open". Entering it with a dummy has to carry both the completed file name and
    // the flag through to the player's request.
    states->GetRecord(2)->anim = "open_$";
    states->GetRecord(2)->animFlag = 1;
    ASSERT_TRUE(states->EnterState("open", "dum_Door01"));
    EXPECT_STREQ((Player(e)->GetRequestedAnim().file).GetText(), "open_$door01");
    EXPECT_EQ(Player(e)->GetRequestedAnim().flags, 1u);
}

TEST_F(sacCoLogicalStateTest, ForcingReportsUnknownNamesAndPlaysNothingForClose)
{
    kxErrorCapture capture({kxERR_TRACE, kxERR_FAILED});
    weEntity* e = nullptr;
    sacCoLogicalState* states = Make({"close", "open"}, &e);
    int calls = 0;
    states->AddObserver(&CountCalls, &calls);
    // Neither animation exists, so any attempt to play one leaves a kxERR_FAILED report. That
    // makes the absence of a report proof that "close" asked for nothing.
    states->GetRecord(1)->anim = "missing_close";
    states->GetRecord(2)->anim = "missing_open";

    EXPECT_FALSE(states->ForceState("ajar"));
    EXPECT_TRUE(capture.Has(kxERR_TRACE, "sacCoLogicalState::ForceState - unknown LogicalState 'ajar'. Entity (" +
                                             std::to_string(e->GetUID()) + ") "));
    // Drops the report about the unknown name, so that the next checks see only what the later
    // calls produce.
    capture.Clear();
    EXPECT_TRUE(states->ForceState("CLOSE"));
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty()) << "no animation is even looked for";
    EXPECT_TRUE(states->ForceState("open"));
    EXPECT_EQ(capture.Texts(kxERR_FAILED).size(), 1u) << "the (missing) animation was asked for";
    EXPECT_EQ(calls, 0) << "forcing tells nobody";
}

TEST_F(sacCoLogicalStateTest, TheRecordKeepsTheStatesAndForgetsAnUnknownCurrentState)
{
    sacCoLogicalState* states = Make({"close", "open", "broken"});
    states->GetRecord(2)->anim = "open_$";
    states->GetRecord(2)->script = "OnOpen";
    states->SetLoopStates(true);
    ASSERT_TRUE(states->EnterState("open"));
    kxStreamBin out;
    // Serialize works both ways; the direction of the stream decides whether it writes or reads.
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(states->Serialize(out, 2));
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());

    // Reads the first size bytes of the record into the given component. For size 0 the copy is
    // skipped and the stream stays empty.
    auto read = [&](sacCoLogicalState* into, size_t size) {
        kxStreamBin in;
        if (size)
            in.CopyFrom(bytes.data(), static_cast<uint32_t>(size), 0);
        in.SetDirection(kxSTREAM_READ);
        return into->Serialize(in, 2);
    };
    // The copy starts without names, so whatever it holds afterwards came from the record.
    sacCoLogicalState* copy = Make({});
    ASSERT_TRUE(read(copy, bytes.size()));
    EXPECT_EQ(copy->GetLogicalStateCount(), 3u);
    EXPECT_STREQ((copy->GetCurrentStateName()).GetText(), "open");
    EXPECT_TRUE(copy->GetLoopStates());
    ASSERT_NE(copy->FindState("OPEN"), nullptr);
    EXPECT_STREQ((copy->FindState("open")->script).GetText(), "OnOpen");

    // Cut anywhere, the record is refused, reported, and never read beyond its end.
    kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE});
    // Each length gets a new component, so nothing left by one refused read can influence the
    // next.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(read(Make({}), size)) << size;
}

TEST_F(sacCoLogicalStateTest, ASavedStateTheClassNoLongerNamesIsCleared)
{
    sacCoLogicalState* states = Make({"close", "open"});
    ASSERT_TRUE(states->EnterState("open"));
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(states->Serialize(out, 2));
    // The same record with the state's name (the last "open"; the first is the current name) changed.
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    size_t last = 0;
    // The bound i + 4 keeps the comparison inside the buffer, and later matches overwrite earlier
    // ones, so the last occurrence remains.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, "open", 4) == 0)
            last = i;
    // Zero would mean that no name was found, and the patch below would then overwrite the start
    // of the record.
    ASSERT_NE(last, 0u);
    // "shut" has as many letters as "open", so the layout of the record is unchanged and only the
    // name differs. The saved current name "open" then matches no state.
    std::memcpy(bytes.data() + last, "shut", 4);
    kxStreamBin in;
    in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    in.SetDirection(kxSTREAM_READ);
    sacCoLogicalState* copy = Make({});
    ASSERT_TRUE(copy->Serialize(in, 2));
    EXPECT_TRUE(copy->GetCurrentStateName().IsEmpty());
    EXPECT_NE(copy->FindState("shut"), nullptr);
}
