/*
 * Checks that copying a string vector copies each string into a buffer of its own, and that
 * deleting one returns its strings and storage to their heaps. The heap test compares block counts
 * before, during and after the vector's life.
 */
#include "KXLIB/Core/kxVString.h"

#include "KXLIB/Core/Base/kxMem.h"

#include <gtest/gtest.h>

#include <memory>

TEST(kxVString, CopiesHaveTheirOwnBuffers)
{
    kxVString words;
    words.push_back("fire");
    words.push_back("water");
    words.push_back("foam");
    kxVString copy(words);
    ASSERT_EQ(3u, copy.size());
    EXPECT_EQ(3u, copy.capacity()); // exactly the count
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NE(words[i].GetBuffer(), copy[i].GetBuffer());
        EXPECT_STREQ(words[i].GetText(), copy[i].GetText());
    }
    copy[1] += "fall";
    copy[0].MakeUpper();
    EXPECT_STREQ("fire", words[0].GetText());
    EXPECT_STREQ("water", words[1].GetText());
    EXPECT_STREQ("FIRE", copy[0].GetText());
    EXPECT_STREQ("waterfall", copy[1].GetText());

    kxVString empty;
    kxVString emptyCopy(empty);
    EXPECT_TRUE(emptyCopy.empty());
    EXPECT_EQ(1u, emptyCopy.capacity()); // at least one element
}

TEST(kxVString, DestroyingThroughTheBaseFreesEveryString)
{
    kxMem* mem = kxGetMem();
    const int32_t strings = mem->GetHeapBlocks(kxHEAP_STRINGS);
    const int32_t stl = mem->GetHeapBlocks(kxHEAP_STL);
    {
        // The delete goes through a base class pointer, so the strings are only freed if the
        // destructor call reaches the derived part.
        std::unique_ptr<kxVector<kxString>> list = std::make_unique<kxVString>();
        // Nothing is reserved, so the storage is replaced several times on the way to 20.
        for (int i = 0; i < 20; ++i)
            list->push_back("Data\\Config\\Start.ini");
        EXPECT_EQ(strings + 20, mem->GetHeapBlocks(kxHEAP_STRINGS));
    }
    EXPECT_EQ(strings, mem->GetHeapBlocks(kxHEAP_STRINGS));
    EXPECT_EQ(stl, mem->GetHeapBlocks(kxHEAP_STL));
}
