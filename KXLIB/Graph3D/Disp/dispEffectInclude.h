#pragma once
// Opens the files that effects include through the engine's file layer, relative to a base folder.
// Each open include keeps its bytes until its own Close, so nested includes stay valid. The path is the
// base folder followed by the name as the effect gives it (the file layer refuses one that leaves the
// data folder).
#include "KXLIB/Core/kxStringBasic.h"
#include "PLATFORM/Device3D/pl3DInclude.h"

#include <memory>
#include <vector>

class kxStreamBin;

class dispEffectInclude : public pl3DInclude
{
public:
    dispEffectInclude();
    ~dispEffectInclude() override;
    void SetBaseFolder(const kxString& folder) { m_base = folder; } // joined to names as it is
    const kxString& GetBaseFolder() const { return m_base; }

    // A file not found (or refused) reports "include fx file not found <name>" on the stream channel
    // with the name as the effect gives it, and fails.
    pl3DResult Open(uint32_t type, const char* fileName, const void* parentData, const void** data,
                    uint32_t* bytes) override;
    pl3DResult Close(const void* data) override;
    size_t GetOpenCount() const { return m_open.size(); }

private:
    kxString m_base;
    std::vector<std::shared_ptr<kxStreamBin>> m_open;
};
