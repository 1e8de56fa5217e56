/*
 * Turns the text of a motion event into a key once, in CreateKey, so that OnEvents only has to
 * look up the named node and restart it.
 */
#include "KXLIB/SceneObject/sysEventHandler.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgIGraphHost.h"
#include "KXLIB/SceneObject/sgParticle.h"

#include <string>

namespace
{
// The next word of text from at (blanks skipped); a word in double quotes is taken without them.
std::string NextWord(const std::string& text, size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    if (at < text.size() && text[at] == '"')
    {
        // A missing closing quote makes the word run to the end of the text.
        const size_t close = text.find('"', at + 1);
        const size_t end = close == std::string::npos ? text.size() : close;
        std::string word = text.substr(at + 1, end - at - 1);
        at = end == text.size() ? end : end + 1;
        return word;
    }
    const size_t start = at;
    while (at < text.size() && text[at] != ' ' && text[at] != '\t')
        ++at;
    return text.substr(start, at - start);
}
} // namespace

sysEventHandler::sysEventHandler() : motSeqEventHandler("Particle") {}

motSeqEventKey* sysEventHandler::CreateKey(const void* record)
{
    auto* key = new sysEventKey;
    key->kind = 3;
    const auto* text = static_cast<const kxString*>(record);
    // Null text becomes an empty line, whose first word fails the test below and yields the key of
    // type 0.
    const std::string line = text ? text->GetText() : "";
    size_t at = 0;
    const std::string first = NextWord(line, at);
    if (kxStrICmp(first.c_str(), "Restart") != 0)
    {
        kxERROR(kxERR_ASSERT, "unknown particle event type");
        return key;
    }
    key->type = 1;
    key->name = NextWord(line, at).c_str();
    return key;
}

void sysEventHandler::OnEvents(sgActor* actor, const kxVector<motSeqEventKey*>& keys)
{
    if (!IsEnabled() || !m_graph)
        return;
    for (const motSeqEventKey* event : keys)
    {
        // The cast relies on the keys having come from CreateKey.
        const auto* key = static_cast<const sysEventKey*>(event);
        if (key->type != 1)
            continue;
        // A missing node, or one of another class, gives null and is skipped.
        auto* particle = dynamic_cast<sgParticle*>(m_graph->FindNodeByName(key->name, actor));
        if (particle)
            particle->Start(0);
    }
}
