/*
 * Exercises a tree that owns its objects, registers them by id and links them to parents. An id
 * holds the type in its upper 16 bits and a running number in the lower 16, and most checks follow
 * from that split: lookup order, destruction order and what happens when the numbers run out.
 * Probes write their names into a shared list as they die, which makes the destruction order
 * visible. Error reports are captured where a refusal is expected.
 */
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxTree.h"
#include "KXLIB/Core/kxTreeNode.h"
#include "kxErrorCapture.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace
{
// A tree object that records its destruction.
struct Probe : kxTreeNode
{
    // A null list means that nobody watches this object's death, as in the tests that check ids or
    // links alone.
    Probe(std::vector<char>* deaths, char name, uint32_t handle = 0) : deaths(deaths), name(name)
    {
        SetHandle(handle);
    }
    ~Probe() override
    {
        if (deaths)
            deaths->push_back(name);
    }
    std::vector<char>* deaths;
    char name;
};

// kxTreeNode as a second base: the tree must free the whole object, not the base's address.
struct Payload
{
    virtual ~Payload() = default;
    double data[3] = {1, 2, 3};
};
struct SecondBase : Payload, kxTreeNode
{
    explicit SecondBase(std::vector<char>* deaths) : deaths(deaths) {}
    ~SecondBase() override { deaths->push_back('S'); }
    std::vector<char>* deaths;
};

// Pairs with DeleteObject, which runs the destructor by hand and frees with the same kxMEM_OBJECT
// flag. Objects given to the tree are made this way because the tree destroys and frees them
// itself.
template <class T, class... A>
T* NewObject(A&&... args)
{
    void* memory = kxALLOC(sizeof(T), 1, kxHEAP_DEFAULT, kxMEM_OBJECT);
    return new (memory) T(std::forward<A>(args)...);
}

template <class T>
void DeleteObject(T* object)
{
    // Detach returns a kxTreeNode pointer, so T is often the base and the virtual destructor
    // reaches the full object. The pointer is then freed as it is, which fits Probe, whose first
    // base is kxTreeNode, but not SecondBase, where the node lies behind the Payload.
    object->~T();
    kxFREE(object, kxMEM_OBJECT);
}
} // namespace

TEST(kxTree, IdsJoinTheTypeAndOneRunningNumberSharedByAllTypes)
{
    kxTree tree;
    EXPECT_EQ(tree.Add(nullptr, NewObject<Probe>(nullptr, 'a'), 3), 196609); // 3 x 65536 + 1
    EXPECT_EQ(tree.Add(nullptr, NewObject<Probe>(nullptr, 'b'), 5), 327682); // 5 x 65536 + 2
    EXPECT_EQ(tree.Add(nullptr, NewObject<Probe>(nullptr, 'c'), 0), 3);
    EXPECT_EQ(tree.GetRunningNumber(), 3);
}

TEST(kxTree, AddingNullReturnsMinusOneAndDoesNotAdvanceTheRunningNumber)
{
    kxTree tree;
    EXPECT_EQ(tree.Add(nullptr, nullptr, 3), -1);
    EXPECT_EQ(tree.GetRunningNumber(), 0);
    // 3 x 65536 + 1: the refused null did not use up number 1.
    EXPECT_EQ(tree.Add(nullptr, NewObject<Probe>(nullptr, 'a'), 3), 196609);
}

TEST(kxTree, AddWithParentAppendsToItsChildListAndSetsTheParent)
{
    kxTree tree;
    auto* root = NewObject<Probe>(nullptr, 'r');
    auto* first = NewObject<Probe>(nullptr, '1');
    auto* second = NewObject<Probe>(nullptr, '2');
    tree.Add(nullptr, root, 1);
    tree.Add(root, first, 2);
    tree.Add(root, second, 2);

    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(first->GetParent(), root);
    EXPECT_EQ(second->GetParent(), root);
    const std::vector<kxTreeNode*> children(root->GetChildren().begin(), root->GetChildren().end());
    EXPECT_EQ(children, (std::vector<kxTreeNode*>{first, second}));
    EXPECT_TRUE(first->GetChildren().empty());
}

TEST(kxTree, FindsObjectsByIdAndUnknownIdsGiveNull)
{
    kxTree tree;
    auto* a = NewObject<Probe>(nullptr, 'a');
    const int32_t id = tree.Add(nullptr, a, 7);
    EXPECT_EQ(tree.FindNode(id), a);
    EXPECT_EQ(tree.GetNode(id), a);
    // The type matches, but running number 2 was not given out yet.
    EXPECT_EQ(tree.FindNode(id + 1), nullptr);
    EXPECT_EQ(tree.FindNode(-1), nullptr);
    EXPECT_EQ(tree.GetNode(0), nullptr);
}

TEST(kxTree, FindByHandleGivesTheFirstObjectInIdOrder)
{
    kxTree tree;
    auto* high = NewObject<Probe>(nullptr, 'h', 0x1234u);
    auto* low = NewObject<Probe>(nullptr, 'l', 0x1234u);
    auto* other = NewObject<Probe>(nullptr, 'o', 0x99u);
    auto* none = NewObject<Probe>(nullptr, 'n');
    tree.Add(nullptr, none, 1);
    // The ids are 9 x 65536 + 2 = 589826 for high and 2 x 65536 + 3 = 131075 for low. The type
    // outweighs the running number, so low comes first although it was added later.
    tree.Add(nullptr, high, 9); // added before low but with the higher id
    tree.Add(nullptr, low, 2);
    tree.Add(nullptr, other, 2);

    EXPECT_EQ(tree.FindByHandle(0x1234u), low);
    EXPECT_EQ(tree.FindByHandle(0x99u), other);
    EXPECT_EQ(tree.FindByHandle(0x55u), nullptr);
    EXPECT_EQ(tree.FindByHandle(0), nullptr) << "objects without a handle are not found by handle";
}

TEST(kxTree, DestructionDestroysEveryObjectFromTheHighestIdDown)
{
    std::vector<char> deaths;
    // Counted before the tree exists, so its own allocations must be gone again too.
    const uint32_t liveBefore = kxGetMem()->GetLiveBlockCount();
    {
        kxTree tree;
        auto* a = NewObject<Probe>(&deaths, 'A');
        EXPECT_EQ(tree.Add(nullptr, a, 1), 65537);
        EXPECT_EQ(tree.Add(a, NewObject<Probe>(&deaths, 'B'), 1), 65538);
        EXPECT_EQ(tree.Add(nullptr, NewObject<Probe>(&deaths, 'C'), 0), 3);
        tree.Add(nullptr, NewObject<SecondBase>(&deaths), 4);
    }
    // The ids are 262148 for S, 65538 for B, 65537 for A and 3 for C. The order follows the ids
    // and not the order of adding: C came third but dies last because its type is 0.
    EXPECT_EQ(std::string(deaths.begin(), deaths.end()), "SBAC");
    EXPECT_EQ(kxGetMem()->GetLiveBlockCount(), liveBefore) << "objects, child lists and map nodes are freed";
}

TEST(kxTree, RefusesAdditionsOnceTheRunningNumberWouldReachTheTypeBits)
{
    kxErrorCapture capture({kxERR_FAILED});
    kxTree tree;
    // Stops one short of 65535, so exactly one new number is left for the checks below.
    for (int32_t i = 1; i <= 65534; ++i)
        ASSERT_EQ(tree.Add(nullptr, NewObject<Probe>(nullptr, 'x'), 0), i);
    EXPECT_TRUE(capture.Reports().empty());

    // Type 0xFFFF with running number 0xFFFF would be id -1, the failure value itself.
    auto* refused = NewObject<Probe>(nullptr, 'r');
    EXPECT_EQ(tree.Add(nullptr, refused, 0xFFFF), -1);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].code, kxERR_FAILED);

    // 0x1FFFF is type 1 with number 0xFFFF, so the refusal above did not spend that number.
    EXPECT_EQ(tree.Add(nullptr, NewObject<Probe>(nullptr, 'y'), 1), 0x1FFFF); // the last running number

    // The next one would be (1 << 16) + 65536 = 0x20000, the first id of type 2: refused, not collided.
    auto* parent = static_cast<Probe*>(tree.FindNode(1));
    // A real parent is passed here to show that the refusal comes before any linking: its child
    // list stays empty and the object gets no parent.
    EXPECT_EQ(tree.Add(parent, refused, 1), -1);
    EXPECT_EQ(capture.Reports().size(), 2u);
    EXPECT_EQ(tree.GetRunningNumber(), 0xFFFF);
    EXPECT_EQ(tree.FindNode(0x20000), nullptr);
    EXPECT_TRUE(parent->GetChildren().empty()) << "a refused object is not linked";
    EXPECT_EQ(refused->GetParent(), nullptr);
    DeleteObject(refused); // the caller keeps a refused object
}

TEST(kxTree, OnceTheNewNumbersAreSpentTheNumbersFreedLongestAgoAreUsedAgain)
{
    kxErrorCapture capture({kxERR_FAILED});
    kxTree tree;
    // Spends all 65535 new numbers, since freed ones are taken up only after that.
    for (int32_t i = 1; i <= 0xFFFF; ++i)
        ASSERT_EQ(tree.Add(nullptr, NewObject<Probe>(nullptr, 'x'), 0), i);
    // Freed while new numbers remained: they wait, in the order they were freed.
    DeleteObject(tree.Detach(200));
    DeleteObject(tree.Detach(50));
    // Detached and attached again: not free.
    kxTreeNode* kept = tree.Detach(70);
    ASSERT_TRUE(tree.Attach(70, kept));
    // The number 200 returns, but the type comes from the new call: the object had id 200 and its
    // successor gets 196808.
    EXPECT_EQ(tree.Add(nullptr, NewObject<Probe>(nullptr, 'a'), 3), (3 << 16) + 200) << "freed first, used first";
    EXPECT_EQ(tree.Add(nullptr, NewObject<Probe>(nullptr, 'b'), 0), 50);
    EXPECT_EQ(tree.GetRunningNumber(), 0xFFFF);
    EXPECT_TRUE(capture.Reports().empty());

    // Every number registered: refused, reported, nothing changed.
    auto* refused = NewObject<Probe>(nullptr, 'r');
    // Numbers 200 and 50 are taken again and 70 went back with Attach, so nothing is free. Had
    // Attach left 70 in the queue, this call would succeed.
    EXPECT_EQ(tree.Add(nullptr, refused, 0), -1);
    EXPECT_EQ(capture.Reports().size(), 1u);
    // A number in use under another id cannot be attached twice.
    EXPECT_FALSE(tree.Attach((5 << 16) + 200, refused));
    DeleteObject(refused);

    // Objects made and dropped without end never run the tree dry.
    DeleteObject(tree.Detach(1));
    // More rounds than there are numbers, all living on the single number 1 freed above; the
    // changing type gives ids such as 1, 65537 and 131073.
    for (int32_t round = 0; round < 100000; ++round)
    {
        const int32_t id = tree.Add(nullptr, NewObject<Probe>(nullptr, 'c'), static_cast<uint16_t>(round % 7));
        ASSERT_NE(id, -1) << round;
        DeleteObject(tree.Detach(id));
    }
    // Still the one report from the refusal before the loop.
    EXPECT_EQ(capture.Reports().size(), 1u);
    // Each round takes the waiting number and gives it back, so the queue must not grow with the
    // rounds.
    EXPECT_LE(tree.GetFreedNumberCount(), 1);
}
