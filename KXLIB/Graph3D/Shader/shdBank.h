#pragma once
// The shader bank: shaders by name, with the render-state cache whose default states decide which
// values the passes store (its device state table).
#include "KXLIB/Graph3D/LowLevel/mgBank.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"

class shdBank : public mgBank<shdShader>
{
public:
    explicit shdBank(dispDev* dev) : m_dev(dev) {}
    dispDev* GetDispDev() const { return m_dev; }
    // The device state table: the cache's defaults; null without a cache.
    const dispStateSet* GetStateTable() const { return m_dev ? &m_dev->GetDefaults() : nullptr; }

private:
    dispDev* m_dev;
};
