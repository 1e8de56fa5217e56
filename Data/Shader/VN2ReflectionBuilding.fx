// Buildings with reflections: diffuse with burn and its glow, light map, reflection cube masked
// by the specular map, received shadows.
float4x4 WorldViewProj;
float4x4 World;
float4x4 ShadowProj;
float4 Ambient;
float4 EyePos;
float4 BurnOffset;
float4 ShadowDensity = {0.5, 0.5, 0.5, 0.5};
float4 ShadowAmbientColor = {0.5, 0.5, 0.5, 1};
float4 ShadowCasterPos;
float R9700ShadowMapBias = 1;
float GF3ShadowMapZBias = 0;
texture DiffTex;
texture LightmapTex;
texture DirtTex;
texture BurnTex;
texture ReflTex;
texture ShadowTex;
vertexshader MainVS = glsl {
in vec3 POSITION;
in vec3 NORMAL;
in vec2 TEXCOORD0;
in vec2 TEXCOORD1;
in vec2 TEXCOORD2;
in vec4 COLOR0;
out vec2 vUV;
out vec2 vLightUV;
out vec2 vThirdUV;
out float vBurn;
out vec3 vReflect;
void main()
{
    gl_Position = WorldViewProj * vec4(POSITION, 1.0);
    vUV = TEXCOORD0;
    vLightUV = TEXCOORD1;
    vThirdUV = TEXCOORD2;
    vBurn = COLOR0.a;
    vec3 worldPosition = (World * vec4(POSITION, 1.0)).xyz;
    vec3 normal = normalize(mat3(World) * NORMAL);
    vReflect = reflect(normalize(worldPosition - EyePos.xyz), normal);
}
};
pixelshader MainPS = glsl {
in vec2 vUV;
in vec2 vLightUV;
in vec2 vThirdUV;
in float vBurn;
in vec3 vReflect;
uniform sampler2D uStage0;
uniform sampler2D uStage1;
uniform sampler2D uStage2;
uniform sampler2D uStage3;
uniform samplerCube uStage4;
out vec4 oColor;
void main()
{
    vec4 diffuse = texture(uStage0, vUV);
    vec3 colour = diffuse.rgb;
    colour += texture(uStage4, vReflect).rgb * diffuse.a * 0.5;
    vec3 burnt = texture(uStage3, vThirdUV).rgb;
    // Burnt parts glow with the pulse.
    colour = mix(colour, burnt + burnt * BurnOffset.rgb, vBurn);
    colour *= texture(uStage1, vLightUV).rgb * 2.0 + Ambient.rgb;
    oColor = vec4(colour, 1.0);
}
};
vertexshader ShadowVS = glsl {
in vec3 POSITION;
out vec4 vShadow;
void main()
{
    gl_Position = WorldViewProj * vec4(POSITION, 1.0);
    vShadow = ShadowProj * vec4(POSITION, 1.0);
}
};
pixelshader ShadowColourPS = glsl {
in vec4 vShadow;
uniform sampler2D uStage0;
out vec4 oColor;
void main()
{
    vec2 uv = vShadow.xy / vShadow.w;
    float lit = texture(uStage0, uv).r * R9700ShadowMapBias >= vShadow.z / vShadow.w ? 1.0 : 0.0;
    oColor = mix(vec4(1.0), ShadowAmbientColor, ShadowDensity * (1.0 - lit));
}
};
pixelshader ShadowDepthPS = glsl {
in vec4 vShadow;
uniform sampler2DShadow uStage0;
out vec4 oColor;
void main()
{
    float lit = textureProj(uStage0, vShadow + vec4(0.0, 0.0, GF3ShadowMapZBias, 0.0));
    oColor = mix(vec4(1.0), ShadowAmbientColor, ShadowDensity * (1.0 - lit));
}
};
technique t0
{
    pass Main { VertexShader = MainVS; PixelShader = MainPS; Texture[0] = DiffTex; Texture[1] = LightmapTex;
                Texture[3] = BurnTex; Texture[4] = ReflTex; }
    pass ShadowColour { VertexShader = ShadowVS; PixelShader = ShadowColourPS; Texture[0] = ShadowTex;
                        AlphaBlendEnable = true; SrcBlend = DestColor; DestBlend = Zero; }
    pass ShadowDepth { VertexShader = ShadowVS; PixelShader = ShadowDepthPS; Texture[0] = ShadowTex;
                       AlphaBlendEnable = true; SrcBlend = DestColor; DestBlend = Zero; }
}
// Below pixel shader 1.1: the shader's own fixed-function pass (diffuse darkened by the burn, then
// twice the light map).
technique t1
{
    pass Main { Texture[0] = DiffTex; Texture[1] = LightmapTex; }
}
