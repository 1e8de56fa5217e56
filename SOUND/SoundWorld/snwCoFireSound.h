#pragma once
// The fire sound of a sound entity whose SOUND.SoundType is "1" (component 0xD005): up to four looping
// fire sounds, one per fire type (A to D), whose level follows the summed intensity of the hot points
// it listens to. The label of type t at level n is Label followed by the letter of t, '_', n in two
// digits and "_1" (level 5 of type A: "<Label>A_05_1").
#include "SOUND/SoundWorld/snwCoBase.h"

#include "KXLIB/Core/kxVector.h"

#include <unordered_map>

class msSoundDatabase;
class msSoundDatabaseElement;

class snwCoFireSound : public snwCoBase
{
public:
    static constexpr uint8_t VERSION = 4;
    static constexpr uint32_t MAX_LEVEL = 99; // levels are written in two digits

    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    void Release() override;
    // BEGIN, version 4, the component's block, [>=1: UID count, UIDs], [>=2: Range_Min, Range_Max,
    // Sphere_HP, [2 and 3: one ignored byte]], [>=3: Intensity_Coeff], END. Reading resolves the UIDs
    // to hot points and drops those without one; a count beyond the bytes left ends the block.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    void Update();   // the fire rule, then the 3D object is no longer restored
    void FireRule(); // levels from the hot points; a change of any replaces the sounds
    // Enters (or erases) each hot point UID of this sound in the table.
    void RegisterHotPoints(bool add, std::unordered_map<uint32_t, snwCoFireSound*>& table);
    void RemoveHotPoint(weComponent* hotPoint); // from the hot points and its entity from the UIDs
    void AddHotPoint(uint32_t uid);             // a UID to listen to (level data), resolved at once
    void ShowDebug(bool showMinimum, bool showMaximum);

    const uint32_t* GetLevels() const { return m_levels; }
    const kxVector<uint32_t>& GetHotPointUIDs() const { return m_uids; }
    const kxVector<weComponent*>& GetHotPoints() const { return m_hotPoints; }
    // The label of fire type (0..3) at level (1..99).
    static kxString s_LevelLabel(const kxString& base, int32_t type, uint32_t level);

    kxString m_label;
    float m_rangeMin = 500.0f;
    float m_rangeMax = 1000.0f;
    float m_sphereHP = 500.0f;
    int8_t m_volume = 100;
    bool m_active = false;
    float m_intensityCoeff = 1.0f;
    float m_debugIntensity[4] = {};

private:
    static bool s_OnProperty(const kxString* group, const kxString* name, const void* proposed, void* user);
    // The label of a fire type at its level, made again only when the level or the base label changed:
    // a sound that found no free channel asks for the same labels every frame.
    const kxString& LevelLabel(int32_t type, uint32_t level);
    // The database element of the current level's label of a fire type (null when the database lacks
    // it), found once and kept while the label and the database's revision stay.
    const msSoundDatabaseElement* LevelElement(const msSoundDatabase& database, int32_t type);
    // With the levels unchanged: what reopening the listed sounds would do, answered without opening.
    enum class Retry
    {
        UNKNOWN,  // some sound has a channel or the list differs: the full rule decides
        IDLE,     // no listed sound loops: nothing to reopen
        HOPELESS, // each would fail to open now
    };
    Retry ClassifyRetry();

    kxVector<uint32_t> m_uids;
    uint32_t m_levels[4] = {};
    kxString m_levelLabels[4];
    uint32_t m_labelLevels[4] = {};
    kxString m_labelBase;
    const msSoundDatabaseElement* m_levelElements[4] = {};
    uint32_t m_elementLevels[4] = {}; // the level each element was found for; 0: not found yet
    const msSoundDatabase* m_elementsDatabase = nullptr;
    uint32_t m_elementsRevision = 0;
    kxVector<weComponent*> m_hotPoints;
};
