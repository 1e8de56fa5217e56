#pragma once
// The helicopter part of a unit: it holds no data and its step does nothing; the unit's setup never
// makes one, the rest of the program gives it to the units that fly. Its record is BEGIN, a version
// byte (0; any other value is reported and reading goes on) and END.
#include <cstdint>

class kxStreamIO;
struct cglSFrameInfo;

class sacUnitHelico
{
public:
    static constexpr uint8_t VERSION = 0;

    void Update(const cglSFrameInfo*) {}
    // False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);
};
