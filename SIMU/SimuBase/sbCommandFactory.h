#pragma once
// Creates commands by name. The AI registers one creator per command class ("CmdAttackFire",
// "CmdMoveTo", "CmdWalk", ...); players' orders and mission scripts reach them through the AI, which
// creates a command from its name and its typed creation arguments (sbArgList; their meaning belongs
// to each creator). Names are compared without regard to (ASCII) case. The simulation manager owns
// the factory. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuBase/sbArgList.h"
#include "SIMU/SimuBase/sbCommand.h"


// A creator gets the name it was called by, its user word and the arguments; it returns a new
// command in its owner, handed on to the caller of Create, or null.
using sbCommandCreator = sbCommandOwner (*)(const char* name, void* user, const sbArgList& args);

struct sbCommandCallback
{
    kxString name;
    sbCommandCreator creator;
    void* user; // passed back unchanged
};

class sbCommandFactory
{
public:
    sbCommandFactory() = default;
    ~sbCommandFactory() = default; // the records go with it
    sbCommandFactory(const sbCommandFactory&) = delete;
    sbCommandFactory& operator=(const sbCommandFactory&) = delete;

    // Appends a record with a copy of the name. Names are not checked for duplicates: the first
    // record of a name wins.
    void Register(const sbCommandCallback& record);
    // Erases every record registered with this user word (a creator whose object goes away must not
    // stay callable) and answers how many went.
    uint32_t Unregister(const void* user);
    // Calls the first record whose name equals `name` (ASCII case ignored) and returns its result,
    // which keeps the name and the arguments it was made from (sbCommand::KeepCreation).
    // Null when no record matches (or name is null, or the record has no creator); nothing is
    // reported: callers report.
    sbCommandOwner Create(const char* name, const sbArgList& args) const;

    uint32_t GetCount() const { return static_cast<uint32_t>(m_records.size()); }

private:
    kxVector<sbCommandCallback> m_records;
};
