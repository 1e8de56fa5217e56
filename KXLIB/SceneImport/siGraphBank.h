#pragma once
// The process-wide cache of scene files: each file is loaded once and handed out as a shared graph.
// The key is the lower-cased file title (file name without folder and extension), so two scene files
// of one name in different folders share an entry. Graphs stay until the bank is destroyed at
// shut-down (it lives in the library's global object list); a file that failed to load stays cached too.
#include "KXLIB/Core/kxGlobalObject.h"
#include "KXLIB/Core/kxStringHashMap.h"
#include "KXLIB/SceneImport/siGraph.h"

#include <memory>

class siGraphBank : public kxGlobalObject
{
public:
    // The bank, made and registered in the global object list on first use (null when the library's
    // globals are not up).
    static siGraphBank* GetInstance();

    siGraphBank();
    ~siGraphBank() override; // releases the graphs; the next GetInstance makes a new bank

    // The graph of the scene file. A file that cannot be opened is reported ("failed to open file
    // <path>" on 0x80000020) and gives a graph holding one empty root "Root"; a damaged one is
    // reported with its path and keeps what could be read.
    std::shared_ptr<siGraph> GetGraph(const kxString& path);
    uint32_t GetCount() const { return m_graphs.Size(); }

private:
    static inline siGraphBank* s_instance = nullptr;
    kxStringHashMap<std::shared_ptr<siGraph>> m_graphs;
};
