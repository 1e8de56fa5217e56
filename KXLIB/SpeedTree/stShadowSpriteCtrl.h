#pragma once
// The shadow sprites of shadow mode 1: in the shadow-map pass each tree stands as one quad facing the
// shadow camera, the size of its crown, textured with the tree's shadow texture. Sprites are batched
// in one dynamic buffer of 200 quads; a 201st flushes the batch and starts a new one. The quads rock
// gently about the vertical with time.
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>
#include <memory>

class mgVBDx;
class shdShader;

class stShadowSpriteCtrl
{
public:
    static constexpr uint32_t kMaxSprites = 200;
    static constexpr uint32_t kVerticesPerSprite = 6;

    struct Vertex
    {
        float position[3];
        float texCoord[2];
    };
    static_assert(sizeof(Vertex) == 20);

    // The buffer and the sprite shader (the shadow-map pixel program on floating-point shadow maps),
    // on the engine's device.
    stShadowSpriteCtrl();
    virtual ~stShadowSpriteCtrl();
    stShadowSpriteCtrl(const stShadowSpriteCtrl&) = delete;
    stShadowSpriteCtrl& operator=(const stShadowSpriteCtrl&) = delete;

    // A new batch: the buffer locked with discard; the orientation is the inverse view turned about
    // the vertical by sin(time x 0.5) x 6 degrees.
    void Begin();
    // A quad over the crown box (its x extent wide, its z extent high) centred on box centre +
    // position; a full batch is drawn and a new one begun first.
    void AddSprite(const mmPnt3<float>& position, const mmAABB& box);
    void Unlock();
    // Draws the batch (nothing when empty) as a triangle list with the texture already on stage 0.
    void Flush();

    void SetTime(float seconds) { m_time = seconds; }
    float GetTime() const { return m_time; }
    uint32_t GetCount() const { return m_count; }
    const mmMatrix44& GetOrientation() const { return m_orientation; }
    const std::shared_ptr<shdShader>& GetShader() const { return m_shader; }
    const std::shared_ptr<mgVBDx>& GetVertices() const { return m_vertices; }

private:
    std::shared_ptr<mgVBDx> m_vertices;
    Vertex* m_cursor = nullptr; // write position in the locked buffer; null when not locked
    uint32_t m_count = 0;
    mmMatrix44 m_orientation;
    float m_time = 0.0f;
    std::shared_ptr<shdShader> m_shader;
};
