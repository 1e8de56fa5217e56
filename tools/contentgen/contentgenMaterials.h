#pragma once
// The demo materials and textures of the content generator.
#include <cstdint>
#include <string>
#include <vector>

struct contentgenFile
{
    std::string path; // below the output folder
    std::vector<uint8_t> bytes;
    bool material;    // a ".stdmat" (else a TGA or DDS image)
};

const std::vector<contentgenFile>& contentgenMaterialFiles();
bool contentgenWriteMaterials(const std::string& folder);
// Whether the committed bytes read back as what they are (a material reads and writes back equal).
bool contentgenReadsBack(const contentgenFile& file, const std::vector<char>& committed);
