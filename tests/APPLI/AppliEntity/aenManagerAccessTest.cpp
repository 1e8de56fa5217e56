/*
 * Checks how aenManagerAccess passes calls on to the component managers registered with it, and
 * how it frames their save data. The fixture registers five recording managers with a real hub;
 * the managers a call reaches append a line to one shared log, which the tests compare with an
 * expected order. For serialisation the managers move a one-byte marker, so the place of a byte in
 * the stream tells which manager wrote or read it. Registration order matters throughout: names,
 * markers, direct pointers and expected logs are built on it.
 */
#include "APPLI/AppliEntity/aenManagerAccess.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A component manager that records every call it receives as "<name>.<operation>", answers the
// operations that return a result with its configured answer, and moves one marker byte in each of
// its serialisations.
class RecordingManager : public weComponentManager
{
public:
    RecordingManager(const char* name, uint8_t marker, std::vector<std::string>* log)
        : marker(marker)
        , log(log)
    {
        // The hub tells managers apart by this name when it reads old level blocks, so it has to
        // be the real manager name and not a free label.
        SetName(name);
    }

    void Create() override { Note("Create"); }
    void Release() override
    {
        Note("Release");
        weComponentManager::Release();
    }
    bool Start() override
    {
        Note("Start");
        // The base call moves the build state to wmBUILD_STARTED, which a test reads back. Its
        // result is dropped so that the configured answer alone decides what the hub sees.
        weComponentManager::Start();
        return answer;
    }
    bool Serialize(kxStreamIO& stream, uint32_t) override
    {
        Note("Serialize");
        return MoveMarker(stream);
    }
    void Update() override { Note("Update"); }
    bool LevelCreate(uint32_t levelType) override
    {
        // Logged under a name of its own, so that the one-argument overload can't be mistaken for
        // the two-argument LevelCreate below.
        Note("LevelCreate1");
        return weComponentManager::LevelCreate(levelType);
    }
    void LevelRelease(uint32_t) override { Note("LevelRelease"); }
    bool LevelStart(uint32_t) override
    {
        Note("LevelStart");
        return answer;
    }
    bool LevelSerialize(uint32_t, kxStreamIO& stream, uint32_t) override
    {
        Note("LevelSerialize");
        return MoveMarker(stream);
    }
    void LevelReset(uint32_t) override { Note("LevelReset"); }
    void SetActiveLevelType(uint32_t levelType) override
    {
        Note("SetActiveLevelType");
        weComponentManager::SetActiveLevelType(levelType);
    }
    bool LevelCreate(uint32_t, wpPropertySet*) override
    {
        Note("LevelCreate");
        return answer;
    }
    void CreateComponents(weEntity*, wpPropertySet*) override { Note("CreateComponents"); }
    void DestroyComponents(weEntity*) override { Note("DestroyComponents"); }
    void OnEntityEnterLevel(uint32_t, weEntity*) override { Note("Enter"); }
    void OnEntityLeaveLevel(uint32_t, weEntity*) override { Note("Leave"); }
    void OnEntityChangeLevel(uint32_t, weEntity*) override { Note("Change"); }

    // Returned by Start, LevelStart and the two-argument LevelCreate; the serialisers ignore it
    // and report whether their byte moved.
    bool answer = true;
    uint8_t marker;
    // Stays 0 until a marker has moved, so 0 means "read nothing". A successful write sets it too,
    // to the manager's own marker.
    uint8_t readMarker = 0;

private:
    void Note(const char* what) { log->push_back(std::string(GetName()) + "." + what); }
    // Works in both directions: on writing, the marker goes out from value; on reading, the stream
    // overwrites value. A count other than 1 means the stream had no byte to give, and readMarker
    // then keeps its old value.
    bool MoveMarker(kxStreamIO& stream)
    {
        uint8_t value = marker;
        if (stream.Serialize(&value, 1, 1) != 1)
            return false;
        readMarker = value;
        return true;
    }

    // Points to the fixture's log, which the managers share; one common list is what makes the
    // order between managers visible.
    std::vector<std::string>* log;
};

// Builds the hub with the five managers in a fixed order. The hub gets plain pointers, and the
// fixture keeps ownership of the managers.
class aenManagerAccessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The property statics come up before the hub and go down after it, in reverse order, in
        // TearDown.
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        hub = std::make_unique<aenManagerAccess>();
        // The world manager's order.
        const char* names[] = {"SimuManager", "IAManager", "DisplayManager", "SoundManager", "NetworkManager"};
        for (uint8_t i = 0; i < 5; ++i)
        {
            // The marker encodes the place in the list: manager 0 gets 0x10 and manager 4 gets
            // 0x14. The index is also what the tests use, so managers[2] is the display manager.
            managers.push_back(std::make_unique<RecordingManager>(names[i], static_cast<uint8_t>(0x10 + i), &log));
            hub->AddManager(managers.back().get());
        }
        // The direct pointers are set apart from the list. The IA manager at index 1 is given none
        // here.
        hub->SetSimuManager(managers[0].get());
        hub->SetDisplayManager(managers[2].get());
        hub->SetSoundManager(managers[3].get());
        hub->SetNetworkManager(managers[4].get());
    }
    void TearDown() override
    {
        // The hub goes first because it holds raw pointers to the managers.
        hub.reset();
        managers.clear();
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
    }

    // Builds the log expected when one operation reaches the named managers in the given order,
    // for example "SimuManager.Start", "IAManager.Start" and so on.
    static std::vector<std::string> Calls(const char* what, std::initializer_list<const char*> order)
    {
        std::vector<std::string> calls;
        for (const char* name : order)
            calls.push_back(std::string(name) + "." + what);
        return calls;
    }

    std::vector<std::string> log;
    std::vector<std::unique_ptr<RecordingManager>> managers;
    std::unique_ptr<aenManagerAccess> hub;
    kxErrorCapture capture{kxERR_FAILED};
};

// The storage behind a namespace-scope initializer_list lives as long as the list itself, so
// passing copies of it to Calls is fine.
const std::initializer_list<const char*> kForward = {"SimuManager", "IAManager", "DisplayManager", "SoundManager",
                                                     "NetworkManager"};
const std::initializer_list<const char*> kBackward = {"NetworkManager", "SoundManager", "DisplayManager",
                                                      "IAManager", "SimuManager"};
} // namespace

TEST_F(aenManagerAccessTest, ForwardsBuildingUpFirstToLastAndTearingDownLastToFirst)
{
    weEntity entity;
    wpPropertySet settings;
    // Operations that build something up are expected first to last, those that tear down last to
    // first, so that a manager is released before the ones registered ahead of it.
    const struct
    {
        const char* what;
        std::function<void()> call;
        bool forward;
    } cases[] = {
        {"Start", [&] { hub->Start(); }, true},
        {"Update", [&] { hub->Update(); }, true},
        {"LevelStart", [&] { hub->LevelStart(0); }, true},
        {"LevelReset", [&] { hub->LevelReset(0); }, true},
        {"SetActiveLevelType", [&] { hub->SetActiveLevelType(1); }, true},
        {"LevelCreate", [&] { hub->LevelCreate(0, &settings); }, true},
        {"CreateComponents", [&] { hub->CreateComponents(&entity, entity.GetPropertySet()); }, true},
        {"Enter", [&] { hub->OnEntityEnterLevel(0, &entity); }, true},
        {"Change", [&] { hub->OnEntityChangeLevel(1, &entity); }, true},
        {"Release", [&] { hub->Release(); }, false},
        {"LevelRelease", [&] { hub->LevelRelease(0); }, false},
        {"DestroyComponents", [&] { hub->DestroyComponents(&entity); }, false},
        {"Leave", [&] { hub->OnEntityLeaveLevel(0, &entity); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cases share one log; without clearing it, each comparison would also see the calls
        // of the cases before.
        log.clear();
        c.call();
        EXPECT_EQ(log, Calls(c.what, c.forward ? kForward : kBackward));
    }
}

TEST_F(aenManagerAccessTest, CreateAndTheOneArgumentLevelCreateStayWithTheHub)
{
    hub->Create();
    EXPECT_TRUE(hub->LevelCreate(1));
    // Had the hub passed these calls on, the managers would have logged "Create" and
    // "LevelCreate1". The empty log together with the two build states shows that the hub handles
    // them alone.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(hub->GetBuildState(), wmBUILD_CREATED);
    EXPECT_EQ(hub->GetMissionBuildState(), wmBUILD_CREATED);
}

TEST_F(aenManagerAccessTest, SetActiveLevelTypeIsStoredByTheHubToo)
{
    hub->SetActiveLevelType(1);
    EXPECT_EQ(hub->GetActiveLevelType(), 1u);
    // The last manager is checked as well, which shows that the value got through the whole list
    // and not just into the hub.
    EXPECT_EQ(managers[4]->GetActiveLevelType(), 1u);
}

TEST_F(aenManagerAccessTest, StartIsFalseWhenOneManagerFailsAndStillStartsTheOthers)
{
    managers[2]->answer = false; // the display manager
    EXPECT_FALSE(hub->Start());
    EXPECT_EQ(log, Calls("Start", kForward));
    // The network manager comes after the failing display manager, so its started state proves
    // that the loop went on past the failure.
    EXPECT_EQ(managers[4]->GetBuildState(), wmBUILD_STARTED);

    managers[2]->answer = true;
    EXPECT_TRUE(hub->Start());
    wpPropertySet settings;
    // Now the first manager fails while the later ones succeed, so a result taken from the last
    // manager alone would wrongly be true.
    managers[0]->answer = false;
    EXPECT_FALSE(hub->LevelStart(0));
    EXPECT_FALSE(hub->LevelCreate(0, &settings));

    aenManagerAccess empty;
    EXPECT_TRUE(empty.Start()) << "true for an empty list";
    EXPECT_TRUE(empty.LevelStart(0));
}

TEST_F(aenManagerAccessTest, RemoveManagerKeepsTheOrderAndForgetsItsDirectPointer)
{
    EXPECT_TRUE(hub->RemoveManager(managers[2].get()));
    // The second removal finds nothing in the list any more and says so with false.
    EXPECT_FALSE(hub->RemoveManager(managers[2].get()));
    EXPECT_EQ(hub->GetDisplayManager(), nullptr);
    EXPECT_EQ(hub->GetSoundManager(), managers[3].get());
    ASSERT_EQ(hub->GetManagerCount(), 4u);
    // Removing index 2 closes the gap: the sound manager moves from 3 to 2, while its direct
    // pointer stays as it was.
    EXPECT_EQ(hub->GetManager(2), managers[3].get());
    hub->Update();
    EXPECT_EQ(log, Calls("Update", {"SimuManager", "IAManager", "SoundManager", "NetworkManager"}));
}

TEST_F(aenManagerAccessTest, TheSaveGameBlockWrapsEveryManagersBlock)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(hub->Serialize(out, 18));
    // Four opening bytes, the version byte 3, one marker for each manager in list order, then four
    // closing bytes: 14 in all.
    const std::vector<uint8_t> expected = {0xAA, 0xAA, 0xFF, 0xFF, 3,    0x10, 0x11,
                                           0x12, 0x13, 0x14, 0xCC, 0xCC, 0xBB, 0xBB};
    EXPECT_EQ(std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize()), expected);
}

// Save games of version 1 were written while the display manager's block moved nothing, those of
// versions 1 and 2 while the network manager's did.
TEST_F(aenManagerAccessTest, OlderSaveGameBlocksLeaveOutTheBlocksTheyPredate)
{
    // The markers in the data start at 0x20 while the managers' own start at 0x10, so a value that
    // was read can't be confused with one a manager held already.
    const struct
    {
        uint8_t version;
        std::vector<uint8_t> data; // the markers the block carries
    } cases[] = {
        {1, {0x20, 0x21, 0x23}},
        {2, {0x20, 0x21, 0x22, 0x23}},
        {3, {0x20, 0x21, 0x22, 0x23, 0x24}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.version));
        // The same managers serve all the cases, so a marker left from the previous version would
        // look like one read now.
        for (auto& m : managers)
            m->readMarker = 0;
        std::vector<uint8_t> bytes = {0xAA, 0xAA, 0xFF, 0xFF, c.version};
        bytes.insert(bytes.end(), c.data.begin(), c.data.end());
        bytes.insert(bytes.end(), {0xCC, 0xCC, 0xBB, 0xBB});
        kxStreamBin in;
        in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        ASSERT_TRUE(hub->Serialize(in, 18));
        // Nothing remaining means the closing bytes were consumed too; a manager wrongly skipped
        // or wrongly read would shift the position in the block.
        EXPECT_EQ(in.GetRemaining(), 0u);
        EXPECT_TRUE(capture.Reports().empty());
        for (size_t i = 0; i < managers.size(); ++i)
        {
            // For version 1 the display manager (i = 2) would need 0x22, which the data lacks, so
            // 0 is expected; the sound manager (i = 3) must hold 0x23.
            const bool carried = std::find(c.data.begin(), c.data.end(), uint8_t(0x20 + i)) != c.data.end();
            EXPECT_EQ(managers[i]->readMarker, carried ? 0x20 + i : 0) << "manager " << i;
        }
    }
}

TEST_F(aenManagerAccessTest, TheLevelBlockIsWrittenAtVersionSixWithEveryManager)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(hub->LevelSerialize(0, out, 18));
    // Same frame as the save-game block, but the level block counts its versions separately and
    // stands at 6.
    const std::vector<uint8_t> expected = {0xAA, 0xAA, 0xFF, 0xFF, 6,    0x10, 0x11,
                                           0x12, 0x13, 0x14, 0xCC, 0xCC, 0xBB, 0xBB};
    EXPECT_EQ(std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize()), expected);
}

TEST_F(aenManagerAccessTest, OlderLevelBlocksLeaveOutTheManagersTheyPredate)
{
    const struct
    {
        uint8_t version;
        std::vector<uint8_t> data; // the markers the block carries
        // The managers expected to be called, in call order. Comparing them with the log shows
        // that a manager missing from the block isn't called at all, rather than called without
        // effect.
        std::vector<std::string> readers;
    } cases[] = {
        {1, {0x20, 0x21}, {"SimuManager", "IAManager"}},
        // Versions 2 to 4 were written while the display's level block moved nothing.
        {2, {0x20, 0x21}, {"SimuManager", "IAManager"}},
        {3, {0x20, 0x21, 0x23}, {"SimuManager", "IAManager", "SoundManager"}},
        // Versions 4 and 5 were written while the network manager's level block moved nothing.
        {4, {0x20, 0x21, 0x23}, {"SimuManager", "IAManager", "SoundManager"}},
        {5, {0x20, 0x21, 0x22, 0x23}, {"SimuManager", "IAManager", "DisplayManager", "SoundManager"}},
        {6, {0x20, 0x21, 0x22, 0x23, 0x24}, {"SimuManager", "IAManager", "DisplayManager", "SoundManager",
                                             "NetworkManager"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.version));
        log.clear();
        for (auto& m : managers)
            m->readMarker = 0;
        std::vector<uint8_t> bytes = {0xAA, 0xAA, 0xFF, 0xFF, c.version};
        bytes.insert(bytes.end(), c.data.begin(), c.data.end());
        bytes.insert(bytes.end(), {0xCC, 0xCC, 0xBB, 0xBB});
        kxStreamBin in;
        in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        ASSERT_TRUE(hub->LevelSerialize(0, in, 18));
        EXPECT_EQ(in.GetRemaining(), 0u);
        EXPECT_TRUE(capture.Reports().empty());
        std::vector<std::string> expected;
        for (const std::string& name : c.readers)
            expected.push_back(name + ".LevelSerialize");
        EXPECT_EQ(log, expected);
        // Each marker went to the manager it names (0x20 + its place); the others read nothing.
        for (size_t i = 0; i < managers.size(); ++i)
        {
            const bool carried = std::find(c.data.begin(), c.data.end(), uint8_t(0x20 + i)) != c.data.end();
            EXPECT_EQ(managers[i]->readMarker, carried ? 0x20 + i : 0) << "manager " << i;
        }
    }
}

// A version 2 level block leaves out the display, sound and network managers by name. With the
// names changed here, the hub must still skip "SOUNDMANAGER" but must read "NetManager", so the
// third marker, 0x24, has to land in managers[4]. A case-sensitive comparison would hand it to
// managers[3].
TEST_F(aenManagerAccessTest, ManagersAreRecognisedByNameWithoutRegardToCase)
{
    managers[3]->SetName("SOUNDMANAGER");
    managers[4]->SetName("NetManager"); // no longer the network manager: always serialised
    std::vector<uint8_t> bytes = {0xAA, 0xAA, 0xFF, 0xFF, 2, 0x20, 0x21, 0x24, 0xCC, 0xCC, 0xBB, 0xBB};
    kxStreamBin in;
    in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    in.SetDirection(kxSTREAM_READ);
    ASSERT_TRUE(hub->LevelSerialize(0, in, 18));
    EXPECT_EQ(managers[3]->readMarker, 0) << "the sound manager reads nothing before version 3";
    EXPECT_EQ(managers[4]->readMarker, 0x24);
    EXPECT_EQ(in.GetRemaining(), 0u);
}

TEST_F(aenManagerAccessTest, AShortStreamStopsTheLevelBlock)
{
    // Version 5 expects a display marker after 0x20 and 0x21, but the data ends there.
    std::vector<uint8_t> bytes = {0xAA, 0xAA, 0xFF, 0xFF, 5, 0x20, 0x21};
    kxStreamBin in;
    in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    in.SetDirection(kxSTREAM_READ);
    EXPECT_FALSE(hub->LevelSerialize(0, in, 18));
    // The display manager is in the log because it notes the call before it tries to read. Its
    // failure ends the loop, so unlike Start, the sound manager is never reached.
    EXPECT_EQ(log, (std::vector<std::string>{"SimuManager.LevelSerialize", "IAManager.LevelSerialize",
                                             "DisplayManager.LevelSerialize"}));
}
