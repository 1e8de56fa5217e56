/*
 * Serves scene graphs from a map and fills the map on a miss. GetGraph turns the path into a key,
 * returns the stored graph if there is one, and otherwise builds a graph from the file or, when
 * the file cannot be opened, with a bare root. Either result is stored before it is returned, so a
 * later request for that key does not touch the file.
 */
#include "KXLIB/SceneImport/siGraphBank.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/proBase.h"

siGraphBank* siGraphBank::GetInstance()
{
    if (!s_instance)
        s_instance = kxCreateGlobalObject<siGraphBank>(kxHEAP_DEFAULT);
    return s_instance;
}

siGraphBank::siGraphBank() : m_graphs(100) {}

siGraphBank::~siGraphBank()
{
    m_graphs.Clear();
    if (s_instance == this)
        s_instance = nullptr;
}

std::shared_ptr<siGraph> siGraphBank::GetGraph(const kxString& path)
{
    proBase::s_Begin("siGraphBank::GetGraph");
    kxString key;
    kxGetFileTitle(key, path);
    key.MakeLower();
    auto found = m_graphs.Find(key);
    if (found != m_graphs.end())
    {
        proBase::s_End();
        return found->value;
    }
    auto graph = kxMakeHeapShared<siGraph>(kxHEAP_DEFAULT);
    kxFile file;
    const bool open = file.Open(path, "rb");
    if (!open)
        kxERROR(kxERR_STREAM, "failed to open file <%s>", path.GetText());
    file.SetDirection(kxSTREAM_READ);
    if (open)
    {
        if (!graph->Serialize(file, true))
            kxERROR(kxERR_STREAM, "Scene file <%s> is damaged or cut short: only its first nodes were read",
                    path.GetText());
    }
    else
    {
        // Nothing to read: the empty root "Root", indexed as a read would.
        kxOwner<siNode> root = kxMakeOwner<siNode>();
        // The name is set before AddNode, which indexes the node by it; release passes ownership
        // to the graph.
        root->name = "Root";
        graph->AddNode(root.release());
    }
    m_graphs.Insert(key, graph);
    file.Close();
    proBase::s_End();
    return m_graphs.Find(key)->value;
}
