#pragma once
// The settings of light maps: the name of a mesh's light-map texture, its size, and which light is
// the sun and which node the ground. The game derives its own settings, which the game shaders ask
// for light-map paths. The numeric fields are read only by the light-map generator.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class sgINode;

class lmSettings
{
public:
    virtual ~lmSettings() = default;

    // folder + nodeName + "_lm.dds", nothing put between folder and name.
    virtual kxString GetLightMapFileName(const kxString& nodeName, void* object, const kxString& folder);
    virtual void GetLightMapSize(const kxString& nodeName, int32_t& width, int32_t& height);
    virtual bool IsLit(void* object) { (void)object; return true; }
    virtual bool IsShadowed(void* object) { (void)object; return true; }
    // The first light whose name contains "SUN" becomes the sun for the settings' lifetime.
    virtual bool IsSun(sgINode& light);
    // Whether the node's name contains "GROUND".
    virtual bool IsGround(sgINode& node);

    float m_texelSize = 8.0f;
    float m_maxDistance = 50.0f;
    int32_t m_int1 = 1;
    int32_t m_int2 = 0;
    int32_t m_int3 = 0;
    int32_t m_int4 = 0;
    float m_float1 = 1.0f;
    float m_float2 = 0.2f;
    float m_float3 = 0.5f;
    float m_float4 = 0.7f;
    float m_float5 = 1.0f;
    int32_t m_int5 = 100;
    float m_float6 = 0.5f;
    int32_t m_int6 = 8;
    int32_t m_int7 = 2;
    sgINode* m_sun = nullptr;
};
