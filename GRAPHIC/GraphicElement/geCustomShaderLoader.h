#pragma once
// The game's first loader of the shader bank: it can hand a queued shader name in place of the next
// main-material loads (each queued name, put after the prefix, is loaded through the bank and used
// once). The world display adds it to the engine's shader bank ahead of the game's other loaders;
// while its queue is empty it makes no shader, and the bank's next loaders decide.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"

class shdBank;

class geCustomShaderLoader : public shdLoader
{
public:
    geCustomShaderLoader();                      // loads queued names through the engine's shader bank
    explicit geCustomShaderLoader(shdBank& bank); // through this bank (not owned)

    // Context 1, an empty queue or a request for the queued name itself: no shader. Otherwise the
    // shader of prefix + the first queued name from the bank (context 0, first loader, shared), and
    // that name leaves the queue.
    void Load(std::shared_ptr<shdShader>& out, const kxString& path, int32_t context, shdLoadDesc* desc) override;
    bool CanLoad(const kxString&) override { return false; }          // never an additional material
    bool IsUnique(const kxString&) override { return false; }         // never asks for a shader of its own

    void QueueName(const kxString& name) { m_pending.push_back(name); }
    void SetPrefix(const kxString& prefix) { m_prefix = prefix; }
    const kxVector<kxString>& GetPending() const { return m_pending; }
    const kxString& GetPrefix() const { return m_prefix; }

private:
    kxVector<kxString> m_pending; // consumed from the front
    kxString m_prefix;
    shdBank* m_bank = nullptr;    // null: the engine's
};
