// The movie player's start: its memory heap and whether movies play sound.
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/Base/kxMemAllocator.h"
#include "KXLIB/Video/mvVideoEngine.h"

#include <gtest/gtest.h>

TEST(mvVideoEngineTest, InitNamesTheMovieHeap)
{
    mvVideoEngine video;
    EXPECT_FALSE(video.IsInitialised());
    video.Init(false, nullptr);
    EXPECT_TRUE(video.IsInitialised());
    // The heap is looked up by its number after Init, which has to have set it up by then.
    const kxMemAllocator* heap = kxGetMem()->GetHeap(mvVideoEngine::MOVIE_HEAP);
    ASSERT_NE(heap, nullptr);
    EXPECT_STREQ(heap->GetName(), "Video");
    // 32-byte nodes, 64 per growth: small blocks stay off the C heap.
    EXPECT_EQ(heap->GetNodeAlloc().GetNodeSize(), 32u);
    EXPECT_EQ(heap->GetNodeAlloc().GetGrowCount(), 64u);
    // Blocks of the heap are tracked on it.
    void* frame = kxALLOC(4096, 1, mvVideoEngine::MOVIE_HEAP, kxMEM_RAW);
    // 4096 bytes are far above the node size of 32, so the block can't come from a node, yet the
    // heap must still count it. The count of exactly 1 also shows that Init leaves no block of its
    // own there.
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(mvVideoEngine::MOVIE_HEAP), 1);
    kxFREE(frame, kxMEM_RAW);
}

TEST(mvVideoEngineTest, MoviesPlaySoundOnlyWhenAskedAndTheDriverOnlyWithSound)
{
    // Only its address is used, as a non-null pointer to compare; it is no real driver.
    int driver = 0;
    struct Case
    {
        bool sound;
        void* driver;
        bool videoSound;
        void* kept;
    };
    // Sound without a driver keeps the flag set, but a driver without sound is dropped.
    const Case cases[] = {{true, &driver, true, &driver},
                          {true, nullptr, true, nullptr},
                          {false, &driver, false, nullptr},
                          {false, nullptr, false, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sound << " " << c.driver);
        {
            // The inner block destroys the engine before the flag is checked again: the flag is
            // static, so it would otherwise outlive it.
            mvVideoEngine video;
            video.Init(c.sound, c.driver);
            EXPECT_EQ(mvVideoEngine::s_GetVideoSound(), c.videoSound);
            EXPECT_EQ(video.GetSoundDriver(), c.kept);
        }
        EXPECT_FALSE(mvVideoEngine::s_GetVideoSound()) << "the flag goes with the engine";
    }
}
