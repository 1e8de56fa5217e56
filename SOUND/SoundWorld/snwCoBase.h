#pragma once
// What the sound components share: the entity and its 3D sound object, found at Init, through which
// every sound plays; the common way of playing one sound; and the release that stops the sounds
// (unless the whole level goes, when the sound manager closes every channel at once).
#include "KXLIB/Core/kxStringBasic.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class snwSound3DObject;
class weEntity;

class snwCoBase : public weComponent
{
public:
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    void Release() override;
    void Stop(); // every sound of the 3D object ends

    snwSound3DObject* GetSound3D() const { return m_sound; }
    weEntity* GetEntity() const { return m_entity; }

protected:
    // Opens the label (openRange for its distance priority; fixed: the element's whole priority), then
    // replaces the 3D object's sounds by it, applies volume and the ranges rangeMin to rangeMax and
    // starts it.
    void PlayOne(const char* label, float openRange, bool fixed, int32_t volume, float rangeMin, float rangeMax);
    // The keys every positioned sound shares, "Range_Min" and "Range_Max" (cm) and "Volume": takes the
    // proposed value into the matching field; false when the name is none of them.
    static bool s_TakeRangeOrVolume(const kxString& name, const void* proposed, float& rangeMin, float& rangeMax,
                                    int8_t& volume);
    // Sizes the entity's editor shape (cm), the sphere the designers' views draw for the sound; nothing
    // when the entity has no shape.
    void SetShapeSize(float size);
    // One value of a block in the stream's direction; false when the stream ended.
    template <class T>
    [[nodiscard]] static bool Move(kxStreamIO& stream, T& value);

    snwSound3DObject* m_sound = nullptr;
    weEntity* m_entity = nullptr;
};

#include "KXLIB/Core/kxStreamIO.h"

template <class T>
bool snwCoBase::Move(kxStreamIO& stream, T& value)
{
    return stream.Serialize(&value, sizeof(T), 1) == 1;
}
