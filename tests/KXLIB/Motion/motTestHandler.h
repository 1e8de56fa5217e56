/*
 * Turns the untyped records given to CreateKey into keys of plain text and stores the texts of an
 * OnEvents call as one list in calls, so a test can compare whole calls by value. The
 * constructor's flag fixes the record type for the handler's whole life.
 */
#pragma once
// Test helper: an event handler that records what it is handed.
#include "KXLIB/Motion/motSeqEventHandler.h"
#include "KXLIB/Motion/motSeqEventKey.h"
#include "KXLIB/Motion/motSeqTrack.h"
#include "KXLIB/Motion/motTrackRecord.h"

#include <string>
#include <vector>

struct motTestKey : motSeqEventKey
{
    std::string text;   // an event's text, or a link target's owner and parent
    int id = 0;         // the order of creation
};

class motTestHandler : public motSeqEventHandler
{
public:
    explicit motTestHandler(const char* name, bool linkTargets = false)
        : motSeqEventHandler(name), m_linkTargets(linkTargets)
    {
    }
    motSeqEventKey* CreateKey(const void* record) override
    {
        auto* key = new motTestKey;
        // Counted up before use, so the first key gets 1.
        key->id = ++m_created;
        // The record's type is not checked: the flag must match what the track passes.
        if (m_linkTargets)
        {
            const auto* target = static_cast<const motLinkTarget*>(record);
            key->text = std::string(target->ownerName.GetText()) + ">" + target->parentName.GetText();
        }
        else
            key->text = static_cast<const kxString*>(record)->GetText();
        return key;
    }
    void OnEvents(sgActor*, const kxVector<motSeqEventKey*>& keys) override
    {
        std::vector<std::string> call;
        // Texts are copied, so the log outlives the keys.
        for (motSeqEventKey* k : keys)
            call.push_back(static_cast<motTestKey*>(k)->text);
        calls.push_back(call);
    }

    std::vector<std::vector<std::string>> calls;

private:
    bool m_linkTargets;
    int m_created = 0;
};
