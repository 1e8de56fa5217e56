/*
 * Checks a shader loader that can swap the next requested material for a queued one. The fixture
 * puts it in a bank ahead of a recording loader, so a request it leaves unanswered falls through,
 * and the recorded paths show which material was finally asked for. Requests go either through the
 * bank or straight to the custom loader, which separates its own answer from the bank's.
 */
#include "GRAPHIC/GraphicElement/geCustomShaderLoader.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A later loader of the bank: makes a shader for every main material and records the paths asked.
class RecordingLoader : public shdLoader
{
public:
    RecordingLoader() : shdLoader(nullptr, kxString("")) {}
    void Load(std::shared_ptr<shdShader>& out, const kxString& path, int32_t, shdLoadDesc*) override
    {
        paths.push_back(path.GetText());
        out = std::make_shared<shdShader>();
    }
    bool CanLoad(const kxString&) override { return false; }
    std::vector<std::string> paths;
};

class geCustomShaderLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        custom = std::make_shared<geCustomShaderLoader>(bank);
        later = std::make_shared<RecordingLoader>();
        // The order of adding matters: the custom loader has to be asked before the recording one,
        // which answers every main material and would leave the queue untouched.
        bank.AddLoader(custom);
        bank.AddLoader(later);
        bank.SetFallback(std::make_shared<shdShader>());
    }
    std::shared_ptr<shdShader> Load(const char* path, bool unique = false)
    {
        std::shared_ptr<shdShader> shader;
        return bank.Load(shader, kxString(path), 0, 0, unique, nullptr);
    }

    // Declared first, so it is built before the bank and destroyed after it, and catches reports
    // from the bank's whole life.
    kxErrorCapture errors; // the material files do not exist
    shdBank bank{nullptr};
    std::shared_ptr<geCustomShaderLoader> custom;
    std::shared_ptr<RecordingLoader> later;
};
} // namespace

TEST_F(geCustomShaderLoaderTest, WithAnEmptyQueueTheBanksNextLoaderDecides)
{
    std::shared_ptr<shdShader> own;
    custom->Load(own, kxString("Data/Gfx/Wall.stdmat"), 0, nullptr);
    EXPECT_EQ(own, nullptr);
    const std::shared_ptr<shdShader> shader = Load("Data/Gfx/Wall.stdmat");
    ASSERT_NE(shader, nullptr);
    EXPECT_NE(shader, bank.GetFallback());
    EXPECT_EQ(later->paths, std::vector<std::string>{"DATA/GFX/WALL.STDMAT"});
    EXPECT_FALSE(custom->CanLoad(kxString("Data/Gfx/Wall.stdmat")));
    EXPECT_FALSE(custom->IsUnique(kxString("Wall")));
}

TEST_F(geCustomShaderLoaderTest, TwoUniqueRequestsGetTwoNumberedObjects)
{
    // Unique shader names take the engine-wide counter that every unique name of the run shares.
    kxString probe("probe.name");
    kxMakeUniqueName(probe);
    // Skips the six characters of "probe<" and reads the number behind them. Counting from it
    // keeps the test independent of how many unique names were taken earlier.
    const int32_t before = std::atoi(probe.GetText() + std::strlen("probe<"));
    const std::shared_ptr<shdShader> first = Load("Data/Gfx/Wall.stdmat", true);
    const std::shared_ptr<shdShader> second = Load("Data/Gfx/Wall.stdmat", true);
    EXPECT_NE(first, second);
    for (int32_t n : {before + 1, before + 2})
    {
        // The directory is dropped, the name is in capitals and the number replaces the dot. With
        // a probe of 7, the two requests are stored as WALL<8>STDMATMain0 and WALL<9>STDMATMain0.
        const std::string name = "WALL<" + std::to_string(n) + ">STDMATMain0";
        auto found = bank.Find(kxString(name.c_str()));
        ASSERT_NE(found, bank.end()) << name;
        EXPECT_EQ(found->value, n == before + 1 ? first : second);
    }
}

TEST_F(geCustomShaderLoaderTest, AQueuedNameStandsInForTheNextRequestOnce)
{
    custom->SetPrefix(kxString("Data/Gfx/"));
    custom->QueueName(kxString("Red.stdmat"));
    // Asking for the queued name itself gets nothing from the custom loader and keeps the queue.
    std::shared_ptr<shdShader> own;
    custom->Load(own, kxString("DATA/GFX/RED.STDMAT"), 0, nullptr);
    EXPECT_EQ(own, nullptr);
    ASSERT_EQ(custom->GetPending().size(), 1u);
    // Index 1 must leave the queued name in place, since the main request below still has to find
    // it.
    custom->Load(own, kxString("Data/Gfx/Blue.stdmat"), 1, nullptr);
    EXPECT_EQ(own, nullptr) << "never an additional material";

    const std::shared_ptr<shdShader> blue = Load("Data/Gfx/Blue.stdmat");
    EXPECT_TRUE(custom->GetPending().empty());
    EXPECT_EQ(later->paths, std::vector<std::string>{"DATA/GFX/RED.STDMAT"}) << "the queued name was loaded instead";
    EXPECT_EQ(blue, Load("Data/Gfx/Red.stdmat")) << "shared under the queued name's object";
    // With the queue empty, the third material is loaded under its own path, so the swap happened
    // once only.
    const std::shared_ptr<shdShader> again = Load("Data/Gfx/Green.stdmat");
    EXPECT_NE(again, blue);
    EXPECT_EQ(later->paths.back(), "DATA/GFX/GREEN.STDMAT");
}
