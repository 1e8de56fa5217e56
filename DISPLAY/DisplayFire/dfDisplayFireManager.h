#pragma once
// The display of the fires: draws the hot and smoke points and decides whether fire nodes can be
// picked. What exists so far is the fire-picking switch, which the entity manager sets after it has
// read a level's entities (from the cursor mode), the display switches the display's property set
// binds (the six particle categories, the smoke points and the alpha reference), its particle counters
// and its place in the display's routing (the hooks are virtual so that the routing can be followed).
// Created by the display manager.
#include "KXLIB/Core/kxHeapObject.h"

#include <cstdint>

struct cglSFrameInfo;
class sgGraphEngine;
class weEntity;
class wpPropertySet;

class dfDisplayFireManager : public kxHeapObject<kxHEAP_GRAPHIC>
{
public:
    static constexpr int CATEGORY_COUNT = 6; // fire 1, fire 2, fire smoke, ashes, ember, heat

    dfDisplayFireManager() = default; // fire picking off
    virtual ~dfDisplayFireManager() = default;

    // Traces "change the geFire picking to %s" ("true" or "false") on channel -2 and sets the switch;
    // while it is off, picking ignores fire nodes.
    void SetFirePicking(bool on);
    bool GetFirePicking() const { return m_firePicking; }

    virtual bool Init(sgGraphEngine* graph)
    {
        m_graph = graph;
        return true;
    }
    virtual bool Start() { return true; }
    virtual void Release() {}
    virtual void Update(const cglSFrameInfo* frame) { (void)frame; }
    virtual void LevelCreate(uint32_t levelType, wpPropertySet* level) { (void)levelType, (void)level; }
    virtual void LevelRelease() { m_selectedPoint = nullptr; }
    virtual void CreateComponents(weEntity* entity, wpPropertySet* props) { (void)entity, (void)props; }
    virtual void DestroyComponents(weEntity* entity) { (void)entity; }
    virtual void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) { (void)levelType, (void)entity; }
    virtual void RemoveEntity(weEntity* entity) { (void)entity; }

    bool* GetCategorySwitch(int category) { return &m_categories[category]; } // 0 to 5
    bool* GetSmokeSwitch() { return &m_smoke; }
    bool* GetAlphaRefSwitch() { return &m_alphaRef; }
    // The alpha-ref value last applied to the emitters; set to the opposite of the switch so that the
    // next update applies the switch to every emitter.
    void SetPreviousAlphaRef(bool value) { m_previousAlphaRef = value; }
    bool GetPreviousAlphaRef() const { return m_previousAlphaRef; }
    uint32_t GetMaxParticles() const { return m_maxParticles; }           // in view, last frame
    uint32_t GetRenderedParticles() const { return m_renderedParticles; } // drawn, last frame
    weEntity* GetSelectedPoint() const { return m_selectedPoint; }
    void SetSelectedPoint(weEntity* entity) { m_selectedPoint = entity; }

private:
    bool m_firePicking = false;
    sgGraphEngine* m_graph = nullptr;
    bool m_categories[CATEGORY_COUNT] = {true, true, true, true, true, true};
    bool m_smoke = true;
    bool m_alphaRef = true;
    bool m_previousAlphaRef = true;
    uint32_t m_maxParticles = 0;
    uint32_t m_renderedParticles = 0;
    weEntity* m_selectedPoint = nullptr;
};
