// Scene files: the graph and node records both ways, the old node version, the name index and the
// level-of-detail list, nodes added in memory, damaged files, and the bank that loads each file once.
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneImport/siGraphBank.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// The value is above the int32_t maximum, so it is written as unsigned and cast, which keeps the
// bit pattern and gives a negative channel number.
constexpr int32_t kStreamChannel = static_cast<int32_t>(0x80000020u);

// Little-endian record writer for hand-made files.
struct Bytes
{
    std::vector<uint8_t> data;
    // Shifting out the low byte first fixes the file's byte order whatever the host's: 102 becomes
    // 66 00 00 00 in hex. Returning the object lets a record be written as one chain of calls.
    Bytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& F32(float f)
    {
        // The float's bits are copied, not converted: 1.0f becomes 0x3F800000 and lands in the
        // file as 00 00 80 3F.
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    Bytes& Text(const char* s)
    {
        // The stored length counts the terminating zero, so "Top" is written as 4 followed by four
        // bytes, and an empty string as 1 followed by a single zero byte.
        const uint32_t n = uint32_t(std::strlen(s)) + 1;
        U32(n);
        data.insert(data.end(), s, s + n);
        return *this;
    }
    // A childless node's fields after its child count, translation (x, 0, 0), vectors and rotation marked.
    Bytes& Fields(int32_t classId, const char* name, const char* parent, float x)
    {
        // Callers write the version and child count before this, with any child records in
        // between, and add the cast-shadow byte afterwards where the node version has one. The
        // order of these fields is the file format itself.
        U32(uint32_t(classId)).Text(name).Text(parent);
        // Rows are written one after another, with the translation in row 3, so x is the
        // thirteenth float and reads back as localMatrix.m[3][0].
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                F32(r == 3 && c == 0 ? x : (r == c ? 1.0f : 0.0f));
        F32(1).F32(2).F32(3);          // extraVector1
        F32(0).F32(0).F32(0).F32(1);   // extraRotation
        F32(4).F32(5).F32(6);          // extraVector2
        return *this;
    }
};

// Returns a bare pointer that nobody owns yet. The caller passes it to AddNode or puts it in a
// parent's `children`, and from then on the tree frees it.
siNode* NewNode(const char* name, int32_t classId = 1, const char* parent = "")
{
    auto* node = new siNode;
    node->name = name;
    node->parentName = parent;
    node->classId = classId;
    return node;
}

std::vector<uint8_t> Write(siGraph& graph)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    // Serialize writes when its second argument is false and reads when it is true. EXPECT is used
    // because gtest's ASSERT macros cannot return from a function that has a result.
    EXPECT_TRUE(graph.Serialize(out, false));
    // The bytes are copied out because the stream and its buffer end with this function.
    return {out.GetBuffer(), out.GetBuffer() + out.GetSize()};
}

// The result is passed on without a check, so tests with damaged data can expect false.
bool Read(siGraph& graph, const std::vector<uint8_t>& bytes)
{
    kxStreamBin in;
    in.CopyFrom(bytes.data(), uint32_t(bytes.size()), 0);
    return graph.Serialize(in, true);
}
} // namespace

TEST(siGraphTest, WritingGivesGraphVersion102AndNode101WithTheRotationBeforeTheSecondVector)
{
    siGraph graph;
    siNode* root = NewNode("Root", 3);
    root->extraVector1 = mmPnt3<float>(1, 2, 3);
    root->extraVector2 = mmPnt3<float>(4, 5, 6);
    // The root goes in first, so that the child's parent name "Root" can be found when it is
    // added.
    graph.AddNode(root);
    siNode* child = NewNode("Body", 5, "Root");
    child->extraVector1 = mmPnt3<float>(1, 2, 3);
    child->extraVector2 = mmPnt3<float>(4, 5, 6);
    child->extraRotation = mmQuaternion(0, 0, 0, 1);
    child->localMatrix.SetTranslationMatrix(mmPnt3<float>(7, 0, 0));
    child->castShadow = 0;
    graph.AddNode(child);

    // A node's children stand between its child count and its own fields, so the root's name comes
    // after the whole child record. The root's rotation and cast-shadow flag were never set above,
    // so the 0, 0, 0, 1 and the 1 expected for it are the defaults of siNode.
    Bytes expected;
    expected.U32(102);
    expected.U32(101).U32(1);                                     // the root: version, one child
    expected.U32(101).U32(0).Fields(5, "Body", "Root", 7);       // the child first
    expected.data.push_back(0);                                  // its cast-shadow byte
    expected.Fields(3, "Root", "", 0);
    expected.data.push_back(1);
    EXPECT_EQ(Write(graph), expected.data);

    // Reading the hand-made bytes, not the output of Write, checks the reader against the same
    // fixed layout as the writer.
    siGraph back;
    ASSERT_TRUE(Read(back, expected.data));
    ASSERT_NE(back.GetRoot(), nullptr);
    ASSERT_EQ(back.GetRoot()->children.size(), 1u);
    const siNode* body = back.GetRoot()->children[0].get();
    EXPECT_EQ(body->classId, 5);
    EXPECT_STREQ(body->parentName.GetText(), "Root");
    EXPECT_EQ(body->castShadow, 0);
    EXPECT_EQ(body->extraVector2.z, 6.0f);
    EXPECT_EQ(body->extraRotation.w, 1.0f);
    EXPECT_EQ(body->localMatrix.m[3][0], 7.0f);
    EXPECT_EQ(Write(back), expected.data) << "written back byte for byte";
}

// Each node is owned once: a second AddNode of a node the graph holds is refused, whatever way it
// came in, and the graph's teardown frees every node once (a double link frees one twice under ASan).
TEST(siGraphTest, ANodeTheGraphHoldsIsNotAddedASecondTime)
{
    // The four ways a node can have come into the graph: as its first node, through AddNode under
    // a parent, inside another node's children, or from a file.
    enum Source { ROOT, CHILD, CARRIED, READ };
    const struct
    {
        const char* what;
        Source source;
    } cases[] = {
        {"the root again", ROOT},
        {"a linked child again", CHILD},
        {"a node that came in under another", CARRIED},
        {"a node read from a file", READ},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        siGraph graph;
        siNode* again = nullptr;
        if (c.source == READ)
        {
            // The source graph ends with this block, but `again` points into `graph`, whose nodes
            // were made from the bytes.
            siGraph source;
            source.AddNode(NewNode("Root"));
            source.AddNode(NewNode("Body", 5, "Root"));
            ASSERT_TRUE(Read(graph, Write(source)));
            again = graph.FindNode("Body");
        }
        else
        {
            siNode* root = NewNode("Root");
            ASSERT_TRUE(graph.AddNode(root));
            siNode* child = NewNode("Body", 5, "Root");
            siNode* carried = NewNode("Hand", 5, "Body");
            // "Hand" is linked to "Body" before "Body" is added, so the graph receives it without
            // an AddNode call of its own.
            child->children.emplace_back(carried);
            ASSERT_TRUE(graph.AddNode(child));
            again = c.source == ROOT ? root : c.source == CHILD ? child : carried;
        }
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(graph.Holds(again));
        // The refusal raises an assert report, which is captured here so that it can be counted:
        // one refusal, one report.
        kxErrorCapture capture{kxERR_ASSERT};
        EXPECT_FALSE(graph.AddNode(again));
        EXPECT_EQ(capture.Texts(kxERR_ASSERT).size(), 1u);
        size_t links = 0;
        // The tree is at most Root, Body, Hand, so these two parents cover every possible link.
        // The root must have none, the other nodes exactly one; a count of 2 would mean two
        // unique_ptrs owning the same node.
        for (const siNode* parent : {graph.GetRoot(), graph.FindNode("Body")})
            for (const std::unique_ptr<siNode>& child : parent->children)
                links += child.get() == again ? 1 : 0;
        EXPECT_EQ(links, again == graph.GetRoot() ? 0u : 1u) << "still linked once";
    }
}

TEST(siGraphTest, NodesLiveOnTheDefaultHeapAndGoBackWithTheGraphAlsoWhenARereadReplacesThem)
{
    siGraph source;
    source.AddNode(NewNode("Root"));
    source.AddNode(NewNode("Body", 5, "Root"));
    source.AddNode(NewNode("Hand", 5, "Body"));
    source.AddNode(NewNode("Lod", 21, "Root"));
    const std::vector<uint8_t> bytes = Write(source);

    // Taken after `source` and `bytes` exist, and both outlive the last check, so their own blocks
    // are part of the baseline and cancel out.
    const int32_t before = kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT);
    {
        siGraph graph;
        ASSERT_TRUE(Read(graph, bytes));
        const int32_t once = kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT);
        // This is a lower bound because other allocations of the graph may share the heap with its
        // nodes.
        EXPECT_GE(once, before + 4) << "the four nodes read";
        // Reading into a filled graph must release the old children. If they stayed, the count
        // would rise above `once`, which is why the next check asks for equality.
        ASSERT_TRUE(Read(graph, bytes));
        EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT), once) << "the children read again replace the old";
        ASSERT_EQ(graph.GetLodNodes().size(), 1u) << "the replaced level node is no longer listed";
        // The list holds plain pointers, so after the second read it must point to the new node;
        // an entry kept from the first read would dangle.
        EXPECT_EQ(graph.GetLodNodes()[0], graph.FindNode("Lod"));
        EXPECT_STREQ(graph.GetLodNodes()[0]->name.GetText(), "Lod");
    }
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT), before) << "given back with the graph";
}

TEST(siGraphTest, AVersion100NodeHasNoCastShadowByteAndTheNextRecordFollowsItsSecondVector)
{
    Bytes file;
    file.U32(77); // the graph version is not checked
    file.U32(101).U32(2);
    // The record ends with its second vector, and the next four bytes are already the version of
    // "New". A reader that took a cast-shadow byte here would shift everything after it by one
    // byte, so the correct values of "New" below prove that it did not.
    file.U32(100).U32(0).Fields(24, "Old", "Top", 1);            // no cast-shadow byte
    file.U32(101).U32(0).Fields(5, "New", "Top", 2);
    file.data.push_back(0);
    file.Fields(1, "Top", "", 0);
    file.data.push_back(1);
    siGraph graph;
    ASSERT_TRUE(Read(graph, file.data));
    ASSERT_EQ(graph.GetRoot()->children.size(), 2u);
    EXPECT_EQ(graph.GetRoot()->children[0]->castShadow, 1) << "keeps its default";
    EXPECT_STREQ(graph.GetRoot()->children[1]->name.GetText(), "New");
    EXPECT_EQ(graph.GetRoot()->children[1]->castShadow, 0);
    EXPECT_EQ(graph.GetRoot()->children[1]->localMatrix.m[3][0], 2.0f);
    EXPECT_STREQ(graph.GetRoot()->name.GetText(), "Top");
}

TEST(siGraphTest, TheIndexIsCaseSensitiveTheLastNodeInPreOrderWinsAndOnlyIndexedLevelsAreListed)
{
    // In pre-order the nodes are Root, Ground, Lod, Branch, the second Lod and Other. Three of
    // them have class 21, but the two named "Lod" share one index entry, so two levels are listed.
    siGraph source;
    source.AddNode(NewNode("Root"));
    source.AddNode(NewNode("Ground", 5, "Root"));
    source.AddNode(NewNode("Lod", 21, "Root"));
    source.AddNode(NewNode("Branch", 1, "Root"));
    // A repeated name is accepted, since AddNode refuses only a node that it already holds.
    source.AddNode(NewNode("Lod", 21, "Branch")); // same name, later in pre-order
    source.AddNode(NewNode("Other", 21, "Branch"));
    siGraph graph;
    // The checks run on a graph that was read, so they test the index built on loading.
    ASSERT_TRUE(Read(graph, Write(source)));
    EXPECT_EQ(graph.FindNode("GROUND"), nullptr);
    ASSERT_NE(graph.FindNode("Ground"), nullptr);
    EXPECT_EQ(graph.FindNode(""), nullptr);
    const siNode* lod = graph.FindNode("Lod");
    ASSERT_NE(lod, nullptr);
    // The root's children are Ground at 0, Lod at 1 and Branch at 2, and the second Lod is
    // Branch's first child.
    EXPECT_EQ(lod, graph.GetRoot()->children[2]->children[0].get()) << "the one under Branch, visited last";
    ASSERT_EQ(graph.GetLodNodes().size(), 2u);
    for (const siNode* node : graph.GetLodNodes())
        EXPECT_NE(node, graph.GetRoot()->children[1].get()) << "the replaced level is not listed";
}

TEST(siGraphTest, AddNodeHangsAnUnknownParentsChildUnderTheRootOrMakesItTheRoot)
{
    siGraph graph;
    siNode* orphan = NewNode("Orphan", 1, "Nowhere");
    graph.AddNode(orphan);
    EXPECT_EQ(graph.GetRoot(), orphan) << "an empty graph takes it as root";
    siNode* second = NewNode("Second", 1, "Nowhere");
    graph.AddNode(second);
    ASSERT_EQ(orphan->children.size(), 1u);
    EXPECT_EQ(orphan->children[0].get(), second);
    siNode* self = NewNode("Self", 1, "Self"); // its own parent: under the root, never in a loop
    graph.AddNode(self);
    EXPECT_EQ(orphan->children.size(), 2u);
    EXPECT_TRUE(self->children.empty());
    // Here the parent name is known, so the node hangs under "Second" and the root keeps its two
    // children.
    graph.AddNode(NewNode("Grandchild", 1, "Second"));
    EXPECT_EQ(second->children.size(), 1u);
    EXPECT_EQ(graph.FindNode("Grandchild"), second->children[0].get());
}

TEST(siGraphTest, DamagedFilesStopWithAReportAndKeepWhatWasRead)
{
    // One capture on the stream channel serves all the cases and is cleared at the start of each,
    // so a report from one case cannot satisfy the next.
    kxErrorCapture capture({kStreamChannel});
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // How many children must still hang under the root after the read has failed.
        size_t rootChildren;
    };
    Bytes huge; // a child count far beyond the bytes that follow
    // The count announces 1,073,741,824 children and no byte of them follows, so the read has to
    // fail at the first child.
    huge.U32(102).U32(101).U32(0x40000000);
    Bytes cut; // two whole children, then the root's own fields cut short inside its matrix
    cut.U32(102).U32(101).U32(2);
    for (const char* name : {"A", "B"})
    {
        cut.U32(101).U32(0).Fields(1, name, "", 0);
        cut.data.push_back(1);
    }
    cut.Fields(1, "Top", "", 0);
    // The last 50 bytes are the 40 of the two vectors and the rotation plus 10 of the matrix, so
    // 54 of the matrix's 64 bytes remain. The records of "A" and "B" lie before the cut and stay
    // whole, hence two children.
    cut.data.resize(cut.data.size() - 50);
    Bytes deep; // nodes nested 1000 levels deep, each with one child
    deep.U32(102);
    // Each pass opens one more level before any node's fields appear, as children precede their
    // parent's fields. The 300 field blocks after them mean that the data does not end right
    // behind the headers. The root must still keep the one child it announced.
    for (int i = 0; i < 1000; ++i)
        deep.U32(101).U32(1);
    for (int i = 0; i < 300; ++i)
        deep.Fields(1, "x", "", 0);
    const Case cases[] = {
        {"empty", {}, 0},
        {"child count beyond the data", huge.data, 0},
        {"cut inside a child", cut.data, 2},
        {"nested too deep", deep.data, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        capture.Clear();
        siGraph graph;
        EXPECT_FALSE(Read(graph, c.bytes));
        EXPECT_FALSE(capture.Texts(kStreamChannel).empty()) << "reported";
        ASSERT_NE(graph.GetRoot(), nullptr) << "the bank's root is made first";
        EXPECT_EQ(graph.GetRoot()->children.size(), c.rootChildren);
    }
}

TEST(siGraphTest, TheBankLoadsOneGraphPerFileTitleAndCachesAnEmptyRootForAMissingFile)
{
    std::filesystem::create_directories("a");
    siGraph source;
    source.AddNode(NewNode("Trunk", 24));
    source.AddNode(NewNode("Leaves", 5, "Trunk"));
    const std::vector<uint8_t> bytes = Write(source);
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // the bank opens the file.
    std::ofstream("a/Tree.sg", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    siGraphBank* bank = siGraphBank::GetInstance();
    ASSERT_NE(bank, nullptr);
    kxErrorCapture capture({kStreamChannel});
    std::shared_ptr<siGraph> tree = bank->GetGraph("a/Tree.sg");
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(tree->FindNode("Leaves"), nullptr);
    // No folder "b" is made here, so this request can only be met from the cache: neither the
    // folder nor the letter case is part of the key.
    EXPECT_EQ(bank->GetGraph("b/tree.SG"), tree) << "one entry per lower-cased file title";
    EXPECT_TRUE(capture.Reports().empty());

    // A file that cannot be opened still gives a usable graph with a root named "Root" that its
    // index finds, so a caller gets a tree and not a null pointer. The report quotes the path as
    // it was asked for, not the lower-cased key.
    std::shared_ptr<siGraph> missing = bank->GetGraph("Data/Gfx/Nowhere.sg");
    EXPECT_TRUE(capture.Has(kStreamChannel, "failed to open file <Data/Gfx/Nowhere.sg>"));
    ASSERT_NE(missing->GetRoot(), nullptr);
    EXPECT_STREQ(missing->GetRoot()->name.GetText(), "Root");
    EXPECT_TRUE(missing->GetRoot()->children.empty());
    EXPECT_EQ(missing->FindNode("Root"), missing->GetRoot());
    // The first report is dropped, so the empty list checked below proves that the second request
    // was silent.
    capture.Clear();
    EXPECT_EQ(bank->GetGraph("nowhere.sg"), missing) << "cached, not reported again";
    EXPECT_TRUE(capture.Reports().empty());

    // Twenty bytes hold the graph version, the version and child count of "Trunk", and the version
    // and child count of "Leaves". The data ends just before the class id of "Leaves".
    std::ofstream("a/Broken.sg", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 20);
    bank->GetGraph("a/Broken.sg");
    bool named = false;
    // The path may stand in any one of the reports, so the loop looks through them all without
    // relying on their number or order.
    for (const std::string& text : capture.Texts(kStreamChannel))
        named = named || text.find("a/Broken.sg") != std::string::npos;
    EXPECT_TRUE(named) << "a damaged file is reported with its path";
}
