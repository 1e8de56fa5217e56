#pragma once
// The smoke-point component (weCOMP_SFI_SMOKE_POINT) of a smoke entity (sbENTITY_SMOKEPOINT): one
// volume of smoke. Its intensity is an amount of smoke. Smoke enters the network of smoke points at
// a generator (a point fed by a burning hot point through a generator link), flows along the
// neighbour set 1 (the influencers set of a smoke point holds the points it gives smoke to), leaves
// the level through extractors (points at an open door or a destroyed opening), hurts actors
// within its heat range and, when a room is full of hot smoke, flashes over: it sets fire to the hot
// points it covers.
//
// Every point knows its generator source and its extract source with their distances in hops over
// set 1 (1 for the source itself, NO_DISTANCE when none), kept by recursive propagations guarded by
// visit flags. While activated it paints its heat disc (cell flag 16) into the grid.
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuFire/sfiCoPoint.h"

class sacCoItem;
class sfiCoHotPoint;

class sfiCoSmokePoint : public sfiCoPoint
{
public:
    static constexpr uint8_t VERSION = 16;      // smoke point block written
    static constexpr uint8_t STATE_VERSION = 4; // state record written
    static constexpr uint32_t NO_DISTANCE = 0xFFFFFFFFu;
    static constexpr uint32_t FAR_FROM_EXTRACTOR = 5; // hops beyond which a point is far from an extractor

    sfiCoSmokePoint(); // the class defaults: every range and rate 0, accumulation threshold 50

    // Declares the properties (groups SMOKEPOINT_PROPS, SMOKEPOINT_DAMAGE, SMOKEPOINT_TAGS,
    // SMOKEPOINT_DEBUG) and observes "Enable" and "CurrentIntensity".
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    void Release() override;
    // The point block, then the smoke point block (version 16; every older version is read). Both
    // distances become NO_DISTANCE and Extractor 0 on reading: the sources are rebuilt at run time.
    bool Serialize(kxStreamIO& stream, uint32_t version) override;
    // Back to the initial intensity; no source, no extraction, flashover times cleared.
    void Reset() override;
    // The point's base state, then BEGIN, version 4, the covered hot points (count and owner UIDs,
    // resolved on reading), END. Older versions' source UIDs are read and resolved.
    bool SerializeState(kxStreamIO& stream, uint32_t version) override;
    // Reads past one state record (the layout of SerializeState) without applying it: a record the
    // level holds no point for. False when the stream ended before the record did.
    static bool s_SkipState(kxStreamIO& stream);
    // One step: the extractor state from its opening, then the flows and the flashover while active.
    void Update(const cglSFrameInfo* frame, weEntity* wind) override;
    // Erases or paints the heat disc and tells the manager; Enable is not looked at.
    void Activate(bool on) override;
    // Below 0 becomes 0; a change activates the point when positive and enabled.
    void SetIntensity(float intensity) override;
    // min(current + delta, maximum), or 0 when that would be negative.
    void AddIntensity(float delta) override;
    float GetRadius() const override { return m_influenceRange; }

    // Source propagation over set 1.
    void SetGeneratorSource(sfiCoSmokePoint* source, uint32_t distance);
    void ClearGeneratorSource(sfiCoSmokePoint* source, uint32_t distance);
    void SetExtractSource(sfiCoSmokePoint* source, uint32_t distance);
    void ClearExtractSource(sfiCoSmokePoint* source, uint32_t distance);
    sfiCoSmokePoint* GetGeneratorSource() const { return m_generatorSource; }
    uint32_t GetGeneratorSourceDistance() const { return m_generatorSourceDistance; }
    sfiCoSmokePoint* GetExtractSource() const { return m_extractSource; }
    uint32_t GetExtractSourceDistance() const { return m_extractSourceDistance; }
    bool HasExtractionPath() const { return m_extractionPath != 0; }
    float GetGenerationRate() const { return m_generationRate; }
    void SetGenerationRate(float rate) { m_generationRate = rate; }

    // The hot points within the heat range: the targets of a flashover.
    void AddCoveredHotPoint(sfiCoHotPoint* hot); // no duplicates
    void RemoveCoveredHotPoint(const sfiCoHotPoint* hot);
    void ClearCoveredHotPoints() { m_coveredHotPoints.clear(); }
    const kxVector<sfiCoHotPoint*>& GetCoveredHotPoints() const { return m_coveredHotPoints; }
    // A point leaves the level: it stops being a source or a covered hot point of this one.
    void ForgetPoint(const sfiCoPoint* point);

    float GetHeatRange() const { return m_heatRange; }           // cm
    float GetInfluenceRange() const { return m_influenceRange; } // cm
    void SetHeatRange(float range) { m_heatRange = range; }
    void SetInfluenceRange(float range) { m_influenceRange = range; }
    // What the smoke does to actors within its heat range, per second: stamina (or, when corrosive,
    // life) from UnitHeatDamage, breathing reserve from UnitOxygenDamage.
    float GetUnitHeatDamage() const { return m_unitHeatDamage; }
    float GetUnitOxygenDamage() const { return m_unitOxygenDamage; }
    bool IsCorrosive() const { return m_corrosive; }
    void SetUnitDamage(float heat, float oxygen)
    {
        m_unitHeatDamage = heat;
        m_unitOxygenDamage = oxygen;
    }
    void SetCorrosive(bool on) { m_corrosive = on; }

    // Raw readers and setters (tools, tests and the links).
    bool IsExtractor() const { return m_extractor; }
    float GetExtractionRate() const { return m_extractionRate; }
    void SetExtractionRate(float rate) { m_extractionRate = rate; }
    uint32_t GetExtractorEntityUID() const { return m_extractorEntityUID; }
    void SetExtractorEntityUID(uint32_t uid) { m_extractorEntityUID = uid; }
    float GetMinThresholdBeforeExtraction() const { return m_minThresholdBeforeExtraction; }
    void SetMinThresholdBeforeExtraction(float v) { m_minThresholdBeforeExtraction = v; }
    float GetAccumulationThreshold() const { return m_accumulationThreshold; }
    void SetAccumulationThreshold(float v) { m_accumulationThreshold = v; }
    float GetFlashoverThreshold() const { return m_flashoverThreshold; }
    void SetFlashoverThreshold(float v) { m_flashoverThreshold = v; }
    float GetFlashoverTempo() const { return m_flashoverTempo; }
    void SetFlashoverTempo(float v) { m_flashoverTempo = v; }
    float GetFlashoverDtTempo() const { return m_flashoverDtTempo; }
    float GetFirstFlashoverTempo() const { return m_firstFlashoverTempo; }
    void SetFirstFlashoverTempo(float v) { m_firstFlashoverTempo = v; }
    float GetFirstFlashoverDtTempo() const { return m_firstFlashoverDtTempo; }
    void SetFirstFlashoverDtTempo(float v) { m_firstFlashoverDtTempo = v; }
    float GetHotPointIntensityDamage() const { return m_hotPointIntensityDamage; }
    void SetHotPointIntensityDamage(float v) { m_hotPointIntensityDamage = v; }

private:
    void Disc(bool paint);
    // The distribution step of every flow: amount shared among the chosen neighbours.
    void Distribute(float amount, const kxVector<sfiCoSmokePoint*>& chosen);
    void UpdateExtractor();
    void Dispersion(float dt);
    void Accumulation(float dt);
    void Spreading(float dt);
    void Extraction(float dt);
    void Flashover(float dt);
    bool FarFromExtractor() const
    {
        return !m_extractSource || m_extractSourceDistance > FAR_FROM_EXTRACTOR;
    }
    static bool s_OnEnable(const kxString*, const kxString*, const void* value, void* user);
    static bool s_OnCurrentIntensity(const kxString*, const kxString*, const void* value, void* user);

    float m_unitHeatDamage = 0.0f;
    float m_heatRange = 0.0f;
    float m_influenceRange = 0.0f;
    float m_flashoverThreshold = 0.0f;
    float m_unitOxygenDamage = 0.0f;
    float m_hotPointIntensityDamage = 0.0f;
    uint32_t m_generatorSourceDistance = NO_DISTANCE;
    float m_generationRate = 0.0f;
    uint8_t m_extractionPath = 0;
    bool m_extractor = false;
    uint32_t m_extractSourceDistance = NO_DISTANCE;
    float m_extractionRate = 0.0f;
    float m_flashoverTempo = 0.0f;
    float m_flashoverDtTempo = 0.0f;
    float m_firstFlashoverTempo = 0.0f;
    float m_firstFlashoverDtTempo = 0.0f;
    float m_accumulationThreshold = 50.0f;
    uint32_t m_extractorEntityUID = 0;
    float m_minThresholdBeforeExtraction = 0.0f;
    kxVector<sfiCoHotPoint*> m_coveredHotPoints; // not owned
    sfiCoSmokePoint* m_extractSource = nullptr;
    sfiCoSmokePoint* m_generatorSource = nullptr;
    bool m_addVisited = false;
    bool m_removeVisited = false;
    bool m_corrosive = false;
};
