/*
 * Checks the process-wide services that exist before main runs: the memory manager, the error
 * registry, the start directory, the clocks and the list that destroys global objects. A static
 * object allocates during static initialisation, and a later test inspects what it captured. Small
 * helper types append a letter to a shared vector when they are destroyed, so a test can read the
 * order of destruction as a string. Objects handed to the list are built by placement new in
 * blocks of the library's own heap, since that is where the list gives them back.
 */
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobalObject.h"
#include "KXLIB/Core/kxGlobalObjectList.h"
#include "KXLIB/Core/kxGlobals.h"
#include "PLATFORM/System/plFileSystem.h"
#include "PLATFORM/System/plLocalTime.h"
#include "kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif

namespace
{
// The vector is a function-local static, built on first use, so a destructor can append to it
// without depending on the order of static initialisation. Nothing empties it between tests; a
// test that reads it must clear it first.
std::vector<char>& Deaths()
{
    static std::vector<char> deaths;
    return deaths;
}

struct Named : kxGlobalObject
{
    explicit Named(char name) : name(name) {}
    ~Named() override { Deaths().push_back(name); }
    char name;
};

// kxGlobalObject as a second base: the list must free the whole object, not the base's address.
struct Payload
{
    virtual ~Payload() = default;
    // Gives this base a size of its own, so the kxGlobalObject part of SecondBase starts at an
    // offset and its address differs from that of the allocated block.
    double data[3] = {1, 2, 3};
};
struct SecondBase : Payload, kxGlobalObject
{
    ~SecondBase() override { Deaths().push_back('S'); }
};

// A static object of the program: built after the library's global block and destroyed before it,
// so it may allocate in its constructor and free in its destructor (after main has returned).
struct StaticUser
{
    StaticUser() : block(kxALLOC(100, 1, kxHEAP_DEFAULT, kxMEM_RAW)), registryAtStart(kxGetErrorRegistry()) {}
    ~StaticUser() { kxFREE(block, kxMEM_RAW); }
    void* block;
    // Kept for comparison with the registry seen once main runs: equal pointers show that it was
    // not built a second time.
    kxErrorRegistry* registryAtStart;
};
StaticUser s_staticUser;

template <class T, class... A>
T* NewGlobal(A... args)
{
    // The block holds exactly one T, and the object is then built in place. The caller hands the
    // pointer to a list, which destroys the object and frees the block.
    void* p = kxALLOC(sizeof(T), 1, kxHEAP_DEFAULT, kxMEM_OBJECT);
    return new (p) T(args...);
}
} // namespace

TEST(kxGlobals, TheGlobalBlockExistsBeforeMain)
{
    kxGlobals* globals = kxGetGlobals();
    ASSERT_NE(globals, nullptr);
    EXPECT_NE(kxGetMem(), nullptr);
    EXPECT_NE(kxGetErrorRegistry(), nullptr);
    ASSERT_NE(globals->GetStartDirectory(), nullptr);
    // The test main moves each test process into a folder of its own below the one it started in.
    std::string cwd;
    ASSERT_TRUE(plGetCurrentDirectory(cwd));
    // With a current directory of /tmp/run/t1, cutting at the last slash leaves /tmp/run, which
    // must be the recorded start directory.
    EXPECT_EQ(std::string(globals->GetStartDirectory()->GetText()), cwd.substr(0, cwd.find_last_of('/')));
    EXPECT_NE(globals->GetDataPaths(), nullptr);
    EXPECT_NE(globals->GetZipFiles(), nullptr);
}

TEST(kxGlobals, StaticObjectsFindTheManagerAndTheRegistryBuilt)
{
    ASSERT_NE(s_staticUser.block, nullptr);
    // The expected 1 is the element count passed to kxALLOC as its second argument, not the size
    // of 100.
    EXPECT_EQ(kxGetMem()->GetBlockCount(s_staticUser.block, "t.cpp", 1), 1u);
    EXPECT_EQ(s_staticUser.registryAtStart, kxGetErrorRegistry());
}

TEST(kxGlobals, CreateClocksMakesTheSharedClockAndTheChronoManagerOnce)
{
    kxGlobals* globals = kxGetGlobals();
    globals->CreateClocks();
    kxClock* clock = globals->GetClock();
    kxChronoManager* chronos = globals->GetChronoManager();
    ASSERT_NE(clock, nullptr);
    ASSERT_NE(chronos, nullptr);
    // A second call must keep both pointers, so code that already holds them is not left with
    // stale ones.
    globals->CreateClocks();
    EXPECT_EQ(globals->GetClock(), clock);
    EXPECT_EQ(globals->GetChronoManager(), chronos);
}

#if defined(__i386__) || defined(__x86_64__)
TEST(kxGlobals, TheFloatingPointUnitRunsAtDoublePrecision)
{
    fpu_control_t cw;
    _FPU_GETCW(cw);
    // _FPU_EXTENDED has both precision bits set (0x300), so it serves as the mask; a result of
    // 0x200 then rules out single as well as extended precision.
    EXPECT_EQ(cw & _FPU_EXTENDED, _FPU_DOUBLE);
}
#endif

TEST(kxGlobalObjectList, ObjectsAreDestroyedInReverseOrderOfRegistration)
{
    Deaths().clear();
    // Taken before the first allocation, so equality at the end shows that all four blocks went
    // back to the heap.
    const uint32_t heapBytes = kxGetMem()->GetHeapBytes(kxHEAP_DEFAULT);
    {
        kxGlobalObjectList list;
        list.Add(NewGlobal<Named>('A'));
        list.Add(NewGlobal<Named>('B'));
        list.Add(NewGlobal<SecondBase>());
        list.Add(NewGlobal<Named>('C'));
        kxErrorCapture capture;
        list.DestroyAll();
        EXPECT_TRUE(capture.Reports().empty()); // every object was found and freed
        EXPECT_EQ(list.GetCount(), 0);
    }
    // Registration ran A, B, S, C; destroying from the last to the first spells CSBA.
    EXPECT_EQ(std::string(Deaths().begin(), Deaths().end()), "CSBA");
    EXPECT_EQ(kxGetMem()->GetHeapBytes(kxHEAP_DEFAULT), heapBytes);
}

TEST(kxGlobalObjectList, TheThirtyFirstRegistrationDoublesTheCapacity)
{
    kxGlobalObjectList list;
    EXPECT_EQ(list.GetCapacity(), 32);
    for (int i = 0; i < 30; ++i)
        list.Add(NewGlobal<Named>('x'));
    EXPECT_EQ(list.GetCapacity(), 32);
    // The list grows when the new count reaches the capacity less one: 30 objects fit in 32, the
    // 31st gives 64, 62 objects still fit in 64, and the 63rd gives 128.
    list.Add(NewGlobal<Named>('y'));
    EXPECT_EQ(list.GetCapacity(), 64);
    EXPECT_EQ(list.GetCount(), 31);
    for (int i = 0; i < 31; ++i)
        list.Add(NewGlobal<Named>('z'));
    EXPECT_EQ(list.GetCapacity(), 64);
    list.Add(NewGlobal<Named>('w')); // 63 of 64
    EXPECT_EQ(list.GetCapacity(), 128);
    // Index 30 is the object whose registration caused the first growth; it must still be
    // reachable after the second one.
    EXPECT_NE(list.Get(30), nullptr);
}

TEST(kxGlobalObjectList, ANullObjectIsRefused)
{
    kxGlobalObjectList list;
    kxErrorCapture capture({kxERR_FAILED});
    EXPECT_EQ(list.Add(nullptr), nullptr);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(capture.Reports().size(), 1u);
}

TEST(kxGlobals, AnErrorLogAboveTheLimitIsDeletedAtStart)
{
    struct Case
    {
        uint64_t size;
        bool deleted;
    };
    // The limit is 200 * 1024 = 204800 bytes: a file of exactly that size stays, and one byte more
    // gets it deleted.
    const Case cases[] = {{204801, true}, {204800, false}, {0, false}};
    const std::string path = testing::TempDir() + "kxGlobalsErrorLog.txt";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        {
            // The inner scope closes the stream, so the bytes have left its buffer before
            // TrimErrorLog looks at the size.
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f << std::string(c.size, 'e');
        }
        EXPECT_EQ(kxGlobals::TrimErrorLog(path.c_str()), c.deleted);
        EXPECT_EQ(std::filesystem::exists(path), !c.deleted);
    }
    std::filesystem::remove(path);
    EXPECT_FALSE(kxGlobals::TrimErrorLog(path.c_str())); // a missing file is left alone
}

TEST(kxGlobals, TheStartBannerGoesToTheSilentWarningChannel)
{
    kxErrorCapture capture({kxERR_WARNING_SILENT});
    // Fields not set below are zero. Day comes before month in the banner and each is padded to
    // two digits: 7 March gives 07/03. The year set here does not appear in the text.
    plSystemTime t{};
    t.year = 2024;
    t.month = 3;
    t.day = 7;
    t.hour = 9;
    t.minute = 5;
    t.second = 1;
    kxGlobals::ReportStartBanner(t);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].text,
              "\n\n**************************************************\nStart : RELEASE version 21Fev2002 , 07/03 "
              "09:05:01\n**************************************************");
}
