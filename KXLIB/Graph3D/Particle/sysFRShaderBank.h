#pragma once
// One particle shader per path (upper-cased), made on first request and shared by every system.
#include "KXLIB/Core/kxStringBasic.h"

#include <memory>
#include <string>
#include <unordered_map>

class sysFRShader;

class sysFRShaderBank
{
public:
    std::shared_ptr<sysFRShader> Get(const kxString& path, bool fireBlend, bool flag);
    void RemoveUnused(); // every shader only the bank holds
    void Clear() { m_shaders.clear(); }
    size_t GetCount() const { return m_shaders.size(); }

private:
    std::unordered_map<std::string, std::shared_ptr<sysFRShader>> m_shaders;
};
