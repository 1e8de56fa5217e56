/*
 * Float-only operations of the vector: normalising by dividing by the length, with zero length
 * tested first so that no division by zero happens, and streaming the components as one block.
 */
#include "KXLIB/math/mmPnt3.h"

#include "KXLIB/Core/kxStreamIO.h"

mmPnt3<float> mmNormalize(const mmPnt3<float>& v)
{
    const float length = v.Length();
    if (length == 0.0f) // nothing to point along: stays the zero vector
        return mmPnt3<float>();
    return mmPnt3<float>(v.x / length, v.y / length, v.z / length);
}

template <>
bool mmPnt3<float>::Serialize(kxStreamIO& stream)
{
    static_assert(sizeof(mmPnt3<float>) == 12, "the stream form is the three floats in memory order");
    return stream.Serialize(&x, sizeof(mmPnt3<float>), 1) == 1;
}
