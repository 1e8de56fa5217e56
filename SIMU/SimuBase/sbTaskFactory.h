#pragma once
// Creates tasks by name. The AI registers one creator per task class ("TskWalk", "TskPlayAnim",
// "TskWaiting", ...); its commands create their tasks from a name and typed creation arguments
// (sbArgList; their meaning belongs to each creator). Names are compared without regard to (ASCII)
// case. The simulation manager owns the factory. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuBase/sbArgList.h"
#include "SIMU/SimuBase/sbTask.h"


// A creator gets the name it was called by, its user word and the arguments; it returns a new task
// in its owner, handed on to the caller of Create, or null.
using sbTaskCreator = sbTaskOwner (*)(const char* name, void* user, const sbArgList& args);

struct sbTaskCallback
{
    kxString name;
    sbTaskCreator creator;
    void* user; // passed back unchanged
};

class sbTaskFactory
{
public:
    static constexpr uint32_t RECORD_ROOM = 50; // records reserved for at construction

    sbTaskFactory();
    ~sbTaskFactory() = default; // the records go with it
    sbTaskFactory(const sbTaskFactory&) = delete;
    sbTaskFactory& operator=(const sbTaskFactory&) = delete;

    // Appends a record with a copy of the name. Names are not checked for duplicates: the first
    // record of a name wins.
    void Register(const sbTaskCallback& record);
    // Erases every record registered with this user word (a creator whose object goes away must not
    // stay callable) and answers how many went.
    uint32_t Unregister(const void* user);
    // Calls the first record whose name equals `name` (ASCII case ignored) and returns its result.
    // Null when no record matches (or name is null, or the record has no creator); nothing is
    // reported: callers report.
    sbTaskOwner Create(const char* name, const sbArgList& args) const;

    uint32_t GetCount() const { return static_cast<uint32_t>(m_records.size()); }

private:
    kxVector<sbTaskCallback> m_records;
};
