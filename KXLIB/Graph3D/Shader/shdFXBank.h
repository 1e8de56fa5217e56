#pragma once
// The effect bank: effects shared by the file name (without folder, upper-cased) and the macros they
// were made with. All their state changes go through the display device's state manager.
#include "KXLIB/Graph3D/LowLevel/mgBank.h"
#include "PLATFORM/Device3D/pl3DEffect.h"

#include <memory>

class dispDev;
class pl3DInclude;

class shdFXBank : public mgBank<pl3DEffect>
{
public:
    explicit shdFXBank(dispDev* dev = nullptr) : m_dev(dev) {}
    void SetDispDev(dispDev* dev) { m_dev = dev; }

    // The effect of the file with the macros (a list ending with a null name; the key stops at the
    // first macro without a definition). `unique`: a new entry under the key's unique form. A file
    // whose text does not compile is reported ("D3DXCreateEffect has failed.\n\n<messages>\n" on
    // 0x80004005 and the debug output) and gives null, not stored.
    std::shared_ptr<pl3DEffect> Get(const kxString& path, const pl3DEffectMacro* macros, pl3DInclude* include,
                                    void* pool, bool unique);
    void OnLostDevice();
    void OnResetDevice();

private:
    dispDev* m_dev;
    int32_t m_counter = 0;
};
