/*
 * Moves a node and its subtree through a stream with one routine for both directions. Each record
 * opens with its version and child count, then holds the children's whole records and only then
 * the node's own fields, so the recursion finishes a subtree before its parent's name is handled.
 * The first failure clears ok and unwinds every level.
 */
#include "KXLIB/SceneImport/siNode.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/proBase.h"

namespace
{
constexpr uint32_t kMaxNameBytes = 0x10000; // names are short; a longer one is damage

// Stops a read with the reason, once per record.
bool Stop(const char* what)
{
    kxERROR(kxERR_STREAM, "Scene file: %s; the rest of the scene is not read", what);
    return false;
}

// Reads one field of the record; false (reported) when the stream is short.
template <class T>
bool Field(kxStreamIO& stream, T& value, const char* name)
{
    if (stream.Move(value))
        return true;
    if (stream.GetDirection() == kxSTREAM_READ)
        kxERROR(kxERR_STREAM, "Scene file: <%s> runs past the end of the data", name);
    return false;
}
} // namespace

siNode::siNode() : classId(0), castShadow(1) { localMatrix.SetIdentity(); }

siNode::~siNode() { DeleteChildren(); }

void siNode::DeleteChildren()
{
    for (std::unique_ptr<siNode>& child : children)
        child.reset();
    children.clear();
}

bool siNode::Serialize(kxStreamIO& stream, uint32_t depth)
{
    proBase::s_Begin("siNode::Serialize");
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    bool ok = true;
    uint32_t version = VERSION;
    uint32_t count = static_cast<uint32_t>(children.size());
    if (!Field(stream, version, "node version") || !Field(stream, count, "child count"))
        ok = false;
    if (ok && reading)
    {
        DeleteChildren();
        // The root has depth 0, so a node at depth 255 can be read but not its children: 255 + 1
        // reaches 256. CanRead then weighs the count before any child is made; 1000 children need
        // at least 126000 bytes.
        if (count > 0 && depth + 1 >= MAX_DEPTH)
            ok = Stop("nodes nest deeper than 256 levels");
        else if (count > 0 && !stream.CanRead(MIN_RECORD_BYTES, count, "scene node children"))
            ok = false;
        else
            for (uint32_t i = 0; i < count; ++i)
                children.push_back(std::make_unique<siNode>());
    }
    for (size_t i = 0; ok && i < children.size(); ++i)
    {
        proBase::s_Begin("Serialize_Child");
        ok = children[i]->Serialize(stream, depth + 1);
        proBase::s_End();
    }
    if (ok)
    {
        ok = Field(stream, classId, "class id") && stream.MoveText(name, kMaxNameBytes, "node name") &&
             stream.MoveText(parentName, kMaxNameBytes, "parent name");
        if (ok && !(localMatrix.Serialize(stream) && extraVector1.Serialize(stream) &&
                    extraRotation.Serialize(stream) && extraVector2.Serialize(stream)))
        {
            ok = false;
            if (reading)
                Stop("the transform of a node runs past the end of the data");
        }
        // A version 100 record ends before this byte, so a newly made node keeps castShadow at 1.
        // Writing uses version 101 and stores the byte.
        if (ok && version >= 101)
            ok = Field(stream, castShadow, "cast shadow");
    }
    proBase::s_End();
    return ok;
}
