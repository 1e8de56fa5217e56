/*
 * Supplies the species text and the device fixture that the tree tests build on: a test writes the
 * text to a file, lets a controller load it and reads vertex shader constants back.
 */
#pragma once
// A real device with a tree file written into the test's working folder.
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgSquareDeviceFixture.h"

#include <fstream>
#include <string>

inline const char* const kTestSpecies = "BrigadeTree 1\n"
                                        "trunk 10 0.5 0.6 8 6\n"
                                        "branches 1 6 60 0.5 0.5\n"
                                        "branches 2 3 40 0.5 0.5\n"
                                        "fronds 12 1.5 0.8\n"
                                        "leaves 200 4 0.6 0.5\n"
                                        "lods 3 3 3\n"
                                        "wind 1 2\n";

class stTreeDevice : public mgSquareDevice
{
protected:
    stTreeDevice() : mgSquareDevice(64) {}
    static void WriteFile(const std::string& name, const std::string& text)
    {
        std::ofstream(name, std::ios::binary) << text;
    }
    float VSConstant(uint32_t reg, int component)
    {
        // Filled with -1, so that a read which leaves the array alone gives a value none of the
        // tests expects.
        float v[4] = {-1, -1, -1, -1};
        device->GetVertexShaderConstantF(reg, v, 1);
        return v[component];
    }
};
